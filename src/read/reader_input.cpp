// Parser set-up over the request's input, through the input layer.
#include "reader_input.h"

#include <cerrno>
#include <cstring>

#include "io/input_stages.h"

namespace {

// The parser's read function: the input layer, a slice at a time.
size_t source_read(void *dest, size_t size, size_t count, void *stream) {
  return input_read(dest, size, read_slice_count(size, count), stream);
}

bool open_pass(ReadRequest *request) {
  ReadInput *input = &request->input;
  InputOrigin origin;
  origin.path = input->open_path != nullptr ? input->open_path : input->path;
  origin.text = input->text;
  origin.text_len = input->text_len;
  // Only the reader's first pass over a file starts a spool: a look at the
  // first records (for the delimiter) reads without one.
  bool may_spool = input->path != nullptr && input->spool_next_pass;
  input->spool_next_pass = false;
  origin.spool_directory = may_spool ? input->spool_directory : nullptr;
  origin.read_twice = may_spool;
  switch (input_open_pass(&input->source, &origin)) {
    case INPUT_OPENED: return true;
    case INPUT_CANNOT_OPEN:
      fail(&request->fault, FaultKind::cannot_open);
      request->fault.path = input->path;
      snprintf(request->fault.reason, sizeof request->fault.reason, "%s",
               strerror(input->source.open_errno));
      return false;
    case INPUT_REFUSED:
      fail(&request->fault, FaultKind::cannot_read);
      request->fault.path = input->path;
      snprintf(request->fault.reason, sizeof request->fault.reason, "%s", input->source.problem);
      return false;
  }
  return true;
}

}  // namespace

void *read_alloc(ReadRequest *request, size_t count, size_t size) {
  void *memory = arena_alloc(&request->arena, count, size);
  if (memory == nullptr) fail(&request->fault, FaultKind::out_of_memory);
  return memory;
}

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
}

void start_pass_progress(ReadRequest *request, const char *name, double rows) {
  ReadInput *input = &request->input;
  input->progress_in_rows = rows >= 0;
  double total = rows;
  if (rows < 0) {
    if (input->path == nullptr)
      total = (double)input->text_len;
    else
      total = input->source.file_size >= 0 ? (double)input->source.file_size : -1;
  }
  if (request->host.start_progress != nullptr)
    request->host.start_progress(request->host.context, name, total);
}

void poll_host(ReadRequest *request, double row) {
  if (request->host.poll == nullptr) return;
  ReadInput *input = &request->input;
  double done = row;
  if (!input->progress_in_rows) {
    // A compressed file's progress is the compressed bytes read.
    FileSource *file = input->source.file;
    done =
        file != nullptr ? (double)file->consumed() : (double)vex_cum_scanned_length(input->parser);
  }
  request->host.poll(request->host.context, done);
}

bool check_whole_input(ReadRequest *request) {
  ReadInput *input = &request->input;
  if (!input->source.check_whole) return true;
  constexpr size_t CHUNK = 1048576;
  void *buffer = read_alloc(request, CHUNK, 1);
  if (buffer == nullptr) return false;
  while (input_check_step(&input->source, buffer, CHUNK) != 0) poll_host(request, 0);
  if (!check_input_read(request)) return false;
  // The progress goes on over the decompressed bytes.
  start_pass_progress(request, "Checking CSV", -1);
  return true;
}

bool open_parser(ReadRequest *request, const ReadOptions *options) {
  ReadInput *input = &request->input;
  close_input(input);
  if (!open_pass(request)) return false;

  ByteReader reader = {source_read, &input->source};
  if (!chain_input_stages(request, options, &reader)) return false;
  vex_options parser_options;
  set_reader_parser_options(&parser_options, options->delimiter, reader.read, reader.stream);

  input->parser = vex_new(&parser_options);
  if (input->parser == nullptr) return fail(&request->fault, FaultKind::parser_not_created);
  if (options->trim_ws) vex_set_trim_after_quote(input->parser, 1);
  return true;
}

bool check_input_read(ReadRequest *request) {
  const char *problem = input_failure(&request->input.source);
  if (problem == nullptr) return true;
  fail(&request->fault, FaultKind::cannot_read);
  request->fault.path = request->input.path;
  snprintf(request->fault.reason, sizeof request->fault.reason, "%s", problem);
  return false;
}
