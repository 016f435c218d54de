// Parser set-up over the request's input, through the input layer.
#include "reader_input.h"

#include <cerrno>
#include <cstring>

#include "io/line_skip_source.h"
#include "io/transcode_source.h"

namespace {

// The parser's read function: the stages, a slice at a time. The input
// layer's report is taken after every read, so that row intake learns of a
// failure from it, not by asking the layer.
size_t stages_read(void *dest, size_t size, size_t count, void *stream) {
  ReadInput *input = (ReadInput *)stream;
  if (size == 0) return 0;
  size_t n = input->stages->read(dest, size * read_slice_count(size, count));
  if (input->stages->failure() != nullptr) input->read_failed = true;
  input->invalid_at = input->stages->invalid_text_offset();
  return n / size;
}

// Stacks the stages the options ask for over the pass: the conversion to
// UTF-8 (or only the look for a byte-order mark), then the dropping of
// leading lines, so that lines are counted in the converted text.
bool open_stages(ReadRequest *request, const ReadOptions *options) {
  ReadInput *input = &request->input;
  input->read_failed = false;
  input->invalid_at = NO_OFFSET;
  ByteSource *top = new_pass_reader(&input->source);
  if (top != nullptr && (options->encoding != nullptr || options->detect_bom)) {
    bool unknown_encoding;
    top = input->transcoder = new_transcode_source(top, options->encoding, &unknown_encoding);
    if (unknown_encoding) {
      fail(&request->fault, FaultKind::unknown_encoding);
      request->fault.text = options->encoding;
      return false;
    }
  }
  if (top != nullptr && options->skip_lines > 0)
    top = new_line_skip_source(top, options->skip_lines);
  input->stages = top;
  return top != nullptr || fail(&request->fault, FaultKind::out_of_memory);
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
  delete input->stages;
  input->stages = nullptr;
  input->transcoder = nullptr;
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

  if (!open_stages(request, options)) return false;
  vex_options parser_options;
  set_reader_parser_options(&parser_options, options->delimiter, stages_read, input);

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

const char *input_encoding(const ReadInput *input) {
  return input->transcoder != nullptr ? transcode_encoding(input->transcoder) : nullptr;
}
