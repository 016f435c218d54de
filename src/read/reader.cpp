// The reader's flow. Each parse has a parser of its own over the input,
// opened and closed here; when a step fails, whatever is still open stays
// for release_read.
#include "reader.h"

#include <sys/stat.h>

#include <cstring>

#include "reader_delimiter.h"
#include "reader_input.h"
#include "parallel/parallel_copy.h"
#include "parallel/parallel_fill.h"
#include "parallel/parallel_read.h"
#include "parallel/parallel_scan.h"

namespace {

// Looking at the first records again after the first pass parses the
// input again from its start, which only text and regular files allow.
bool can_read_again(const ReadSource *input) {
  struct stat status;
  const char *path = input->open_path != nullptr ? input->open_path : input->path;
  return path == nullptr || (stat(path, &status) == 0 && S_ISREG(status.st_mode));
}

// A read that found one column with the delimiter it was given: a
// delimiter on which the first records split evenly, else 0.
bool look_for_other_delimiter(ReadRequest *request, unsigned char given,
                              unsigned char *other_delimiter) {
  Sample sample;
  if (!open_pass(request, false) || !take_sample(request, &sample)) return false;
  close_pass(request);
  *other_delimiter = other_splitting_delimiter(&sample, &request->options, given);
  return true;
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
bool check_inputs(ReadRequest *request, ReadPlan *plan) {
  const ReadOptions *options = &request->options;
  int64_t count = request->inputs != nullptr ? request->input_count : 1;
  plan->input_rows = (double *)read_alloc(request, (size_t)count, sizeof(double));
  plan->input_stops_early = (int32_t *)read_alloc(request, (size_t)count, sizeof(int32_t));
  plan->input_chunks = (InputChunks *)read_alloc(request, (size_t)count, sizeof(InputChunks));
  if (plan->input_rows == nullptr || plan->input_stops_early == nullptr ||
      plan->input_chunks == nullptr)
    return false;
  memset(plan->input_chunks, 0, (size_t)count * sizeof(InputChunks));
  for (int64_t k = 0; k < count; k++) {
    if (plan->ncol != 0 && row_limit_reached(options, plan)) break;
    select_input(request, k);
    const ReadSource *input = &request->input;
    double rows_before = plan->data_rows;
    // A read-once input (a pipe, compressed data) keeps what the first pass
    // reads, for the second pass; compressed data is checked whole through
    // that copy before it is parsed, for a sniff too.
    if (!open_pass(request, true)) return false;
    if (plan->delimiter == 0) {
      // One sample of the first records, taken once as the first pass
      // starts and then parsed by it: read-once inputs are looked at too.
      Sample sample;
      if (!take_sample(request, &sample)) return false;
      plan->delimiter = detect_delimiter(&sample, options);
      if (!start_parser(request, plan->delimiter, &sample)) return false;
    } else if (!start_parser(request, plan->delimiter, nullptr)) {
      return false;
    }
    if (!run_first_pass(request, plan)) return false;
    close_pass(request);
    // One input alone may be empty (the table then is); among several,
    // every input must have its columns.
    if (count > 1 && !plan->input_started) {
      fail(&request->fault, FaultKind::empty_input);
      request->fault.path = input->path;
      return false;
    }
    plan->input_rows[k] = plan->data_rows - rows_before;
    plan->input_stops_early[k] = plan->stopped_early;
    plan->inputs_read = k + 1;
  }
  first_pass_finish(plan);
  return true;
}

}  // namespace

bool plan_read(ReadRequest *request, ReadPlan *plan, unsigned char *other_delimiter) {
  const ReadOptions *options = &request->options;
  *other_delimiter = 0;
  memset(plan, 0, sizeof *plan);
  // Every input is read with the delimiter of the first: given, or
  // detected from the first input's first records.
  plan->delimiter = options->delimiter;
  if (!check_inputs(request, plan)) return false;
  select_input(request, 0);
  if (options->suggest_delimiter && options->delimiter != 0 && plan->ncol == 1 &&
      can_read_again(&request->input))
    return look_for_other_delimiter(request, plan->delimiter, other_delimiter);
  return true;
}

void release_read(ReadRequest *request) {
  // The workers go first: they write into the columns and read the batches.
  parallel_fill_release(request);
  parallel_scan_release(request);
  parallel_read_release(request);
  parallel_copy_release(request);
  // Both live in the read's memory, handed back below: a release repeated
  // (R's unwind protection releases the read again after its own release)
  // must not find them.
  if (request->kept != nullptr) stop_kept_numbers(request->kept);
  if (request->kept_text != nullptr) release_kept_text(request->kept_text);
  request->kept = nullptr;
  request->kept_text = nullptr;
  // The pass reads the current input where it stands.
  close_pass(request);
  if (request->inputs != nullptr) {
    // The current input's state is in `input` alone; the others wait in the list.
    request->inputs[request->current_input] = request->input;
    memset(&request->input, 0, sizeof request->input);
    for (int64_t k = 0; k < request->input_count; k++) input_close(&request->inputs[k].source);
  }
  release_input(request);
  arena_release(&request->arena);
}
