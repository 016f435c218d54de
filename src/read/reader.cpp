// The reader's flow: the delimiter, when it is to be found, comes from the
// first records; the first pass settles the shape and the types; then
// either the sniff list reports them or the second pass fills the columns
// of the data frame. Each parse has a parser of its own over the input,
// opened and closed here; an error or an interrupt in between unwinds
// through cleanup_request, which closes whatever is still open.
#include "reader.h"

#include <sys/stat.h>

#include <R_ext/Error.h>

#include "read_request.h"
#include "reader_delimiter.h"
#include "reader_input.h"
#include "reader_pass1.h"
#include "reader_pass2.h"
#include "r/chunk_delivery.h"
#include "r/reader_results.h"

namespace {

// What the first pass read of each input, for the second pass to check.
struct InputRows {
  double rows;          // data rows
  int32_t stops_early;  // the row limit ended the first pass inside this input
};

// The names of the result's columns, in the result's order, after the id
// column's when there is one.
SEXP result_names(const FirstPass *pass, const char *id_name) {
  int64_t first = id_name != nullptr ? 1 : 0;
  SEXP names = PROTECT(Rf_allocVector(STRSXP, pass->result_count + first));
  if (first) SET_STRING_ELT(names, 0, Rf_mkCharCE(id_name, CE_UTF8));
  for (int64_t k = 0; k < pass->result_count; k++)
    SET_STRING_ELT(names, k + first, STRING_ELT(pass->names, pass->result_columns[k]));
  UNPROTECT(1);
  return names;
}

// The first pass over every input in turn, into one pass, up to the row
// limit: the inputs after it are not read at all. Returns how many were read.
int64_t check_inputs(ReadRequest *request, FirstPass *pass, InputRows *input_rows) {
  const ReadOptions *options = &request->options;
  int64_t read = 0;
  for (; read < request->input_count; read++) {
    if (pass->ncol != 0 && row_limit_reached(options, pass)) break;
    ReadInput *input = &request->inputs[read];
    mark_current_input(request->input_state, read);
    double rows_before = pass->data_rows;
    // A read-once input (a pipe, compressed data) keeps what the first pass
    // reads, for the second pass; compressed data is checked whole through
    // that copy before it is parsed, for a sniff too.
    input->spool_next_pass = true;
    open_parser(input, options);
    start_pass_progress(input, "Checking CSV", -1);
    check_whole_input(input);
    run_first_pass(options, input, pass);
    close_input(input);
    // One input alone may be empty (the table then is); among several,
    // every input must have its columns.
    if (request->input_count > 1 && !pass->input_started) Rf_error("\"%s\" is empty", input->path);
    input_rows[read] = {pass->data_rows - rows_before, pass->stopped_early};
  }
  first_pass_finish(pass);
  return read;
}

// The second pass over one input, storing its rows into the table's
// columns from row `at` on. Returns the rows stored.
R_xlen_t fill_input(ReadRequest *request, ReadInput *input, const InputRows &rows,
                    const FirstPass *pass, const ColumnSinks *sinks, R_xlen_t at) {
  open_parser(input, &request->options);
  start_pass_progress(input, "Reading CSV", rows.rows);
  InputFill fill;
  input_fill_start(&fill, &request->options, pass, rows.rows, rows.stops_early);
  R_xlen_t stored = 0;
  while (!fill.done)
    stored += fill_rows(&request->options, input, pass, sinks, &fill, at + stored,
                        (R_xlen_t)rows.rows - stored);
  close_input(input);
  return stored;
}

SEXP read_data_frame(ReadRequest *request, const FirstPass *pass, int64_t inputs_read,
                     const InputRows *input_rows) {
  ColumnSinks sinks;
  set_up_sinks(pass, request->options.id_name != nullptr, &sinks);
  SEXP columns = PROTECT(allocate_columns(pass, &sinks, (R_xlen_t)pass->data_rows));
  R_xlen_t filled = 0;
  for (int64_t k = 0; k < inputs_read; k++) {
    mark_current_input(request->input_state, k);
    filled += fill_input(request, &request->inputs[k], input_rows[k], pass, &sinks, filled);
  }
  SEXP names = PROTECT(result_names(pass, request->options.id_name));
  make_data_frame(columns, names, pass->data_rows);
  UNPROTECT(2);
  return columns;
}

// Rows in the chunk that starts after `delivered` rows of the table.
R_xlen_t chunk_rows(const FirstPass *pass, double chunk_size, double delivered) {
  double left = pass->data_rows - delivered;
  return (R_xlen_t)(left < chunk_size ? left : chunk_size);
}

// The second pass in chunks: one chunk's columns at a time, filled across
// the inputs and handed to the callback once full. An empty table is
// handed on as one chunk without rows, so that the callback sees its
// columns. Stops early when the callback returns FALSE.
void deliver_chunks(ReadRequest *request, const FirstPass *pass, int64_t inputs_read,
                    const InputRows *input_rows) {
  const ReadOptions *options = &request->options;
  const ChunkDelivery &chunks = request->chunks;
  ColumnSinks sinks;
  set_up_sinks(pass, options->id_name != nullptr, &sinks);
  SEXP names = PROTECT(result_names(pass, options->id_name));
  double delivered = 0;
  R_xlen_t length = chunk_rows(pass, chunks.chunk_size, delivered), in_chunk = 0;
  PROTECT_INDEX slot;
  PROTECT_WITH_INDEX(allocate_columns(pass, &sinks, length), &slot);
  for (int64_t k = 0; k < inputs_read; k++) {
    ReadInput *input = &request->inputs[k];
    mark_current_input(request->input_state, k);
    open_parser(input, options);
    start_pass_progress(input, "Reading CSV", input_rows[k].rows);
    InputFill fill;
    input_fill_start(&fill, options, pass, input_rows[k].rows, input_rows[k].stops_early);
    while (!fill.done) {
      if (in_chunk == length && fill.rows_filled < fill.rows_expected) {
        if (!deliver_chunk(chunks.callback, sinks.result, names, (double)length, delivered + 1)) {
          close_input(input);
          UNPROTECT(2);
          return;
        }
        delivered += (double)length;
        length = chunk_rows(pass, chunks.chunk_size, delivered);
        in_chunk = 0;
        REPROTECT(allocate_columns(pass, &sinks, length), slot);
      }
      in_chunk += fill_rows(options, input, pass, &sinks, &fill, in_chunk, length - in_chunk);
    }
    close_input(input);
  }
  deliver_chunk(chunks.callback, sinks.result, names, (double)length, delivered + 1);
  UNPROTECT(2);
}

// One column, although the first records split evenly on another delimiter.
void suggest_delimiter(ReadRequest *request) {
  unsigned char other = other_splitting_delimiter(&request->options, &request->inputs[0]);
  if (other == 0) return;
  char buffer[3];
  const char *text = delimiter_text(other, buffer);
  Rf_warning("read 1 column; the first rows split evenly on \"%s\": use delim = \"%s\"?", text,
             text);
}

// Looking at the first records with other delimiters parses the input
// again from its start, which only text and regular files allow.
bool can_read_again(const ReadInput *input) {
  struct stat status;
  const char *path = input->open_path != nullptr ? input->open_path : input->path;
  return path == nullptr || (stat(path, &status) == 0 && S_ISREG(status.st_mode));
}

void release_inputs(ReadRequest *request) {
  for (int64_t k = 0; k < request->input_count; k++) release_input(&request->inputs[k]);
}

}  // namespace

SEXP read_csv_body(void *data) {
  ReadRequest *request = (ReadRequest *)data;
  ReadOptions *options = &request->options;
  ReadInput *first = &request->inputs[0];
  // Every input is read with the delimiter of the first.
  if (options->delimiter == 0)
    options->delimiter = can_read_again(first) ? detect_delimiter(options, first) : ',';

  PROTECT_INDEX names_slot, header_slot;
  PROTECT_WITH_INDEX(R_NilValue, &names_slot);
  PROTECT_WITH_INDEX(R_NilValue, &header_slot);
  FirstPass pass;
  first_pass_start(&pass, names_slot, header_slot);
  InputRows *input_rows = (InputRows *)R_alloc((size_t)request->input_count, sizeof(InputRows));
  int64_t inputs_read = check_inputs(request, &pass, input_rows);
  if (options->suggest_delimiter && pass.ncol == 1 && can_read_again(first))
    suggest_delimiter(request);

  SEXP result = R_NilValue;
  bool chunked = request->chunks.callback != R_NilValue;
  if (options->sniff)
    result = make_sniff_result(pass.effective_header, pass.ncol, pass.data_rows, pass.names,
                               pass.types, options->report_delimiter ? options->delimiter : 0);
  else if (pass.ncol == 0)  // nothing but blank rows, or nothing at all
    result = make_empty_data_frame();
  else if (chunked)
    deliver_chunks(request, &pass, inputs_read, input_rows);
  else
    result = read_data_frame(request, &pass, inputs_read, input_rows);
  PROTECT(result);
  // An empty input is one chunk, without columns.
  if (chunked && pass.ncol == 0)
    deliver_chunk(request->chunks.callback, result, PROTECT(Rf_allocVector(STRSXP, 0)), 0, 1);
  release_inputs(request);
  UNPROTECT(chunked && pass.ncol == 0 ? 4 : 3);
  return chunked ? R_NilValue : result;
}

void cleanup_request(void *data, Rboolean jump) {
  (void)jump;
  release_inputs((ReadRequest *)data);
}
