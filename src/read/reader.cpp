// The reader's flow. Each parse has a parser of its own over the input,
// opened and closed here; when a step fails, whatever is still open stays
// for release_read.
#include "reader.h"

#include <sys/stat.h>

#include <cstring>

#include "reader_delimiter.h"
#include "reader_input.h"

namespace {

// Looking at the first records with other delimiters parses the input
// again from its start, which only text and regular files allow.
bool can_read_again(const ReadInput *input) {
  struct stat status;
  const char *path = input->open_path != nullptr ? input->open_path : input->path;
  return path == nullptr || (stat(path, &status) == 0 && S_ISREG(status.st_mode));
}

}  // namespace

void select_input(ReadRequest *request, int64_t index) {
  if (request->inputs == nullptr || index == request->current_input) return;
  request->inputs[request->current_input] = request->input;
  request->input = request->inputs[index];
  request->current_input = index;
}

namespace {

// The first pass over every input in turn, into one pass, up to the row
// limit: the inputs after it are not read at all.
bool check_inputs(ReadRequest *request, FirstPass *pass) {
  const ReadOptions *options = &request->options;
  int64_t count = request->inputs != nullptr ? request->input_count : 1;
  pass->input_rows = (double *)read_alloc(request, (size_t)count, sizeof(double));
  pass->input_stops_early = (int32_t *)read_alloc(request, (size_t)count, sizeof(int32_t));
  if (pass->input_rows == nullptr || pass->input_stops_early == nullptr) return false;
  for (int64_t k = 0; k < count; k++) {
    if (pass->ncol != 0 && row_limit_reached(options, pass)) break;
    select_input(request, k);
    ReadInput *input = &request->input;
    double rows_before = pass->data_rows;
    // A read-once input (a pipe, compressed data) keeps what the first pass
    // reads, for the second pass; compressed data is checked whole through
    // that copy before it is parsed, for a sniff too.
    input->spool_next_pass = true;
    if (!open_parser(request, options)) return false;
    start_pass_progress(request, "Checking CSV", -1);
    if (!check_whole_input(request) || !run_first_pass(request, pass)) return false;
    close_input(input);
    // One input alone may be empty (the table then is); among several,
    // every input must have its columns.
    if (count > 1 && !pass->input_started) {
      fail(&request->fault, FaultKind::empty_input);
      request->fault.path = input->path;
      return false;
    }
    pass->input_rows[k] = pass->data_rows - rows_before;
    pass->input_stops_early[k] = pass->stopped_early;
    pass->inputs_read = k + 1;
  }
  first_pass_finish(pass);
  return true;
}

}  // namespace

bool plan_read(ReadRequest *request, FirstPass *pass, unsigned char *other_delimiter) {
  ReadOptions *options = &request->options;
  *other_delimiter = 0;
  memset(pass, 0, sizeof *pass);
  // Every input is read with the delimiter of the first.
  select_input(request, 0);
  if (options->delimiter == 0) {
    options->delimiter = ',';
    if (can_read_again(&request->input) && !detect_delimiter(request, &options->delimiter))
      return false;
  }
  if (!check_inputs(request, pass)) return false;
  select_input(request, 0);
  if (options->suggest_delimiter && pass->ncol == 1 && can_read_again(&request->input))
    return other_splitting_delimiter(request, other_delimiter);
  return true;
}

void release_read(ReadRequest *request) {
  if (request->inputs != nullptr) {
    // The current input's state is in `input` alone; the others wait in the list.
    request->inputs[request->current_input] = request->input;
    memset(&request->input, 0, sizeof request->input);
    for (int64_t k = 0; k < request->input_count; k++) release_input(&request->inputs[k]);
  }
  release_input(&request->input);
  arena_release(&request->arena);
}
