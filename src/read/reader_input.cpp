// Parser set-up over the request's input, through the input layer.
#include "reader_input.h"

#include <cerrno>
#include <cstring>

#include <R_ext/Error.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include "io/input_stages.h"

namespace {

// The parser's read function: the input layer, a slice at a time.
size_t source_read(void *dest, size_t size, size_t count, void *stream) {
  return input_read(dest, size, read_slice_count(size, count), stream);
}

// R's session temporary directory, where a spool goes so that it is
// removed with the session whatever happens.
const char *spool_directory() {
  SEXP call = PROTECT(Rf_lang1(Rf_install("tempdir")));
  SEXP dir = PROTECT(Rf_eval(call, R_BaseEnv));
  const char *native = Rf_translateChar(STRING_ELT(dir, 0));
  char *path = R_alloc(strlen(native) + 1, 1);
  strcpy(path, native);
  UNPROTECT(2);
  return path;
}

void open_pass(ReadInput *input) {
  InputOrigin origin;
  origin.path = input->open_path != nullptr ? input->open_path : input->path;
  origin.text = input->text;
  origin.text_len = input->text_len;
  // Only the reader's first pass over a file starts a spool: a look at the
  // first records (for the delimiter) reads without one.
  bool may_spool = input->path != nullptr && input->spool_next_pass;
  input->spool_next_pass = false;
  origin.spool_directory = may_spool ? spool_directory() : nullptr;
  origin.read_twice = may_spool;
  switch (input_open_pass(&input->source, &origin)) {
    case INPUT_OPENED: return;
    case INPUT_CANNOT_OPEN: Rf_error("Cannot open CSV file: %s", input->path);
    case INPUT_REFUSED:
      Rf_error("Cannot read CSV file: %s: %s", input->path, input->source.problem);
  }
}

}  // namespace

void close_input(ReadInput *input) {
  if (input->parser != nullptr) {
    vex_finish(input->parser);
    vex_delete(input->parser);
    input->parser = nullptr;
  }
  close_input_stages(input);
  input_close_pass(&input->source);
}

void release_input(ReadInput *input) {
  close_input(input);
  input_close(&input->source);
  progress_finish(&input->progress);
}

void start_pass_progress(ReadInput *input, const char *name, double rows) {
  input->progress_in_rows = rows >= 0;
  double total = rows;
  if (rows < 0) {
    if (input->path == nullptr)
      total = (double)input->text_len;
    else
      total = input->source.file_size >= 0 ? (double)input->source.file_size : NA_REAL;
  }
  progress_start(&input->progress, name, total);
}

void update_pass_progress(ReadInput *input, double row) {
  if (input->progress_in_rows) {
    progress_update(&input->progress, row);
  } else {
    // A compressed file's progress is the compressed bytes read.
    FileSource *file = input->source.file;
    progress_update(&input->progress, file != nullptr
                                          ? (double)file->consumed()
                                          : (double)vex_cum_scanned_length(input->parser));
  }
}

void check_whole_input(ReadInput *input) {
  if (!input->source.check_whole) return;
  constexpr size_t CHUNK = 1048576;
  void *buffer = R_alloc(CHUNK, 1);
  while (input_check_step(&input->source, buffer, CHUNK) != 0) {
    R_CheckUserInterrupt();
    update_pass_progress(input, 0);
  }
  check_input_read(input);
  // The bar goes on over the decompressed bytes.
  start_pass_progress(input, "Checking CSV", -1);
}

vex_csv_parser *open_parser(ReadInput *input, const ReadOptions *options) {
  close_input(input);
  open_pass(input);

  ByteReader source = {source_read, &input->source};
  ByteReader reader = chain_input_stages(input, options, source);
  vex_options parser_options;
  set_reader_parser_options(&parser_options, options->delimiter, reader.read, reader.stream);

  input->parser = vex_new(&parser_options);
  if (input->parser == nullptr) Rf_error("Cannot create CSV parser");
  if (options->trim_ws) vex_set_trim_after_quote(input->parser, 1);
  return input->parser;
}

void check_input_read(const ReadInput *input) {
  const char *problem = input_failure(&input->source);
  if (problem == nullptr) return;
  if (input->path != nullptr) Rf_error("Cannot read CSV file: %s: %s", input->path, problem);
  Rf_error("Cannot read CSV text: %s", problem);
}
