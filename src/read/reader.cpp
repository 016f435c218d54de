// The reader's flow. Each parse has a pass of its own over the input,
// opened and closed here; when a step fails, whatever is still open stays
// for release_read.
#include "reader.h"

#include <sys/stat.h>

#include "reader_delimiter.h"
#include "reader_input.h"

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
  *other_delimiter = other_splitting_delimiter(&sample, request->options.comment, given);
  return true;
}

}  // namespace

bool plan_read(ReadRequest *request, ReadPlan *plan, unsigned char *other_delimiter) {
  const ReadOptions *options = &request->options;
  *other_delimiter = 0;
  // The first pass keeps a copy of a read-once input (a pipe, compressed
  // data) for the second; compressed data is checked whole through that
  // copy before it is parsed, for a sniff too.
  if (!open_pass(request, true)) return false;
  unsigned char delimiter = options->delimiter;
  bool detected = delimiter == 0;
  if (detected) {
    // One sample of the first records, taken once as the first pass starts
    // and then parsed by it: read-once inputs are looked at too.
    Sample sample;
    if (!take_sample(request, &sample)) return false;
    delimiter = detect_delimiter(&sample, options->comment);
    if (!start_parser(request, delimiter, &sample)) return false;
  } else if (!start_parser(request, delimiter, nullptr)) {
    return false;
  }
  if (!run_first_pass(request, plan)) return false;
  plan->delimiter = delimiter;
  close_pass(request);
  if (options->suggest_delimiter && !detected && plan->ncol == 1 && can_read_again(&request->input))
    return look_for_other_delimiter(request, delimiter, other_delimiter);
  return true;
}

void release_read(ReadRequest *request) {
  release_input(request);
  arena_release(&request->arena);
}
