// The reader's flow. Each parse has a parser of its own over the input,
// opened and closed here; when a step fails, whatever is still open stays
// for release_read.
#include "reader.h"

#include <sys/stat.h>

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

bool plan_read(ReadRequest *request, FirstPass *pass, unsigned char *other_delimiter) {
  ReadOptions *options = &request->options;
  ReadInput *input = &request->input;
  *other_delimiter = 0;
  if (options->delimiter == 0) {
    options->delimiter = ',';
    if (can_read_again(input) && !detect_delimiter(request, &options->delimiter)) return false;
  }

  // A read-once input (a pipe, compressed data) keeps what the first pass
  // reads, for the second pass; compressed data is checked whole through
  // that copy before it is parsed, for a sniff too.
  input->spool_next_pass = true;
  if (!open_parser(request, options)) return false;
  start_pass_progress(request, "Checking CSV", -1);
  if (!check_whole_input(request) || !run_first_pass(request, pass)) return false;
  close_input(input);
  if (options->suggest_delimiter && pass->ncol == 1 && can_read_again(input))
    return other_splitting_delimiter(request, other_delimiter);
  return true;
}

void release_read(ReadRequest *request) {
  release_input(&request->input);
  arena_release(&request->arena);
}
