// Parser set-up over the request's input, through the input layer.
#include "reader_input.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "io/line_skip_source.h"
#include "io/replay_source.h"
#include "io/transcode_source.h"

namespace {

// The parser's read function: the stages, a slice at a time. The input
// layer's report is taken after every read, so that row intake learns of a
// failure from it, not by asking the layer.
size_t stages_read(void *dest, size_t size, size_t count, void *stream) {
  ReadPass *pass = (ReadPass *)stream;
  if (size == 0) return 0;
  size_t n = pass->stages->read(dest, size * read_slice_count(size, count));
  if (pass->stages->failure() != nullptr) pass->read_failed = true;
  pass->invalid_at = pass->stages->invalid_text_offset();
  return n / size;
}

// Stacks the stages the options ask for over the pass: the conversion to
// UTF-8 (or only the look for a byte-order mark), then the dropping of
// leading lines, so that lines are counted in the converted text.
bool open_stages(ReadRequest *request) {
  const ReadOptions *options = &request->options;
  ReadPass *pass = &request->pass;
  pass->read_failed = false;
  pass->invalid_at = NO_OFFSET;
  ByteSource *top = new_pass_reader(&request->input.source);
  if (top != nullptr && (options->encoding != nullptr || options->detect_bom)) {
    bool unknown_encoding;
    top = pass->transcoder = new_transcode_source(top, options->encoding, &unknown_encoding);
    if (unknown_encoding) {
      fail(&request->fault, FaultKind::unknown_encoding);
      request->fault.text = options->encoding;
      return false;
    }
  }
  if (top != nullptr && options->skip_lines > 0)
    top = new_line_skip_source(top, options->skip_lines);
  pass->stages = top;
  return top != nullptr || fail(&request->fault, FaultKind::out_of_memory);
}

bool open_input_pass(ReadRequest *request, bool keep_copy) {
  ReadSource *input = &request->input;
  InputOrigin origin;
  origin.path = input->open_path != nullptr ? input->open_path : input->path;
  origin.text = input->text;
  origin.text_len = input->text_len;
  bool may_spool = input->path != nullptr && keep_copy;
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
    case INPUT_CHANGED: return fail_changed_input(request);
  }
  return true;
}

}  // namespace

bool fail_changed_input(ReadRequest *request) {
  fail(&request->fault, FaultKind::changed_input);
  request->fault.path = request->input.path;
  return false;
}

bool check_input_unchanged(ReadRequest *request) {
  const ReadSource *input = &request->input;
  const char *path = input->open_path != nullptr ? input->open_path : input->path;
  return input_file_unchanged(&input->source, path) || fail_changed_input(request);
}

void *read_alloc(ReadRequest *request, size_t count, size_t size) {
  void *memory = arena_alloc(&request->arena, count, size);
  if (memory == nullptr) fail(&request->fault, FaultKind::out_of_memory);
  return memory;
}

bool open_pass(ReadRequest *request, bool keep_copy) {
  close_pass(request);
  if (!open_input_pass(request, keep_copy)) return false;
  // The first pass: compressed data is checked whole before anything reads it.
  if (keep_copy) {
    start_pass_progress(request, "Checking CSV", -1);
    if (!check_whole_input(request)) return false;
  }
  return open_stages(request);
}

bool take_sample(ReadRequest *request, Sample *sample) {
  ReadPass *pass = &request->pass;
  unsigned char *bytes = (unsigned char *)read_alloc(request, SAMPLE_BYTES, 1);
  if (bytes == nullptr) return false;
  size_t len = 0;
  bool whole = false;
  while (len < SAMPLE_BYTES) {
    size_t n = pass->stages->read(bytes + len, SAMPLE_BYTES - len);
    if (n == 0) {
      whole = true;
      break;
    }
    len += n;
  }
  if (pass->stages->failure() != nullptr) {
    pass->read_failed = true;
    return check_input_read(request);
  }
  // The sample is replayed whole; only the records it holds whole count.
  sample->bytes = bytes;
  sample->len = len;
  sample->whole = whole;
  return true;
}

bool start_parser(ReadRequest *request, unsigned char delimiter, const Sample *replay) {
  const ReadOptions *options = &request->options;
  ReadPass *pass = &request->pass;
  if (replay != nullptr) {
    pass->stages = new_replay_source(replay->bytes, replay->len, pass->stages);
    if (pass->stages == nullptr) return fail(&request->fault, FaultKind::out_of_memory);
  }
  pass->parser = new_reader_parser(options, delimiter, stages_read, pass);
  return pass->parser != nullptr || fail(&request->fault, FaultKind::parser_not_created);
}

vex_csv_parser *new_reader_parser(const ReadOptions *options, unsigned char delimiter,
                                  vex_read_fn read, void *input, unsigned char *buffer) {
  vex_options parser_options;
  set_reader_parser_options(&parser_options, delimiter, read, input);
  if (buffer != nullptr) {
    parser_options.buffer = buffer;
    parser_options.buff_size = READER_BUFFER_BYTES;
  }
  vex_csv_parser *parser = vex_new(&parser_options);
  if (parser == nullptr) return nullptr;
  if (options->trim_ws) vex_set_trim_after_quote(parser, 1);
  // The reader never writes cells out again, so whether a cell holds a
  // comma is of no use to it, and finding out costs time where commas are
  // data (decimal commas in ';'-separated files).
  vex_set_comma_marks(parser, 0);
  if (!set_reader_quoting(parser, options->quote, options->escape_backslash)) {
    vex_delete(parser);
    return nullptr;
  }
  return parser;
}

bool open_parser(ReadRequest *request, unsigned char delimiter) {
  return open_pass(request, false) && start_parser(request, delimiter, nullptr);
}

void close_pass(ReadRequest *request) {
  ReadPass *pass = &request->pass;
  if (pass->parser != nullptr) {
    vex_finish(pass->parser);
    vex_delete(pass->parser);
    pass->parser = nullptr;
  }
  delete pass->stages;
  pass->stages = nullptr;
  pass->transcoder = nullptr;
  input_close_pass(&request->input.source);
}

void release_input(ReadRequest *request) {
  close_pass(request);
  input_close(&request->input.source);
}

void start_pass_progress(ReadRequest *request, const char *name, double rows) {
  const ReadSource *input = &request->input;
  request->pass.progress_in_rows = rows >= 0;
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

void poll_host_at(ReadRequest *request, double done) {
  if (request->host.poll != nullptr) request->host.poll(request->host.context, done);
}

void poll_host_quietly(ReadRequest *request) { poll_host_at(request, NAN); }

void poll_host(ReadRequest *request, double row) {
  if (request->host.poll == nullptr) return;
  double done = row;
  if (!request->pass.progress_in_rows) {
    // A compressed file's progress is the compressed bytes read.
    FileSource *file = request->input.source.file;
    done = file != nullptr                   ? (double)file->consumed()
           : request->pass.parser != nullptr ? (double)vex_cum_scanned_length(request->pass.parser)
                                             : 0;
  }
  request->host.poll(request->host.context, done);
}

bool check_whole_input(ReadRequest *request) {
  InputSource *source = &request->input.source;
  if (!source->check_whole) return true;
  constexpr size_t CHUNK = 1048576;
  void *buffer = read_alloc(request, CHUNK, 1);
  if (buffer == nullptr) return false;
  while (input_check_step(source, buffer, CHUNK) != 0) poll_host(request, 0);
  if (!check_input_read(request)) return false;
  // The progress goes on over the decompressed bytes.
  start_pass_progress(request, "Checking CSV", -1);
  return true;
}

bool check_input_read(ReadRequest *request) {
  const char *problem = input_failure(&request->input.source);
  if (problem == nullptr && request->pass.read_errno != 0)
    problem = strerror(request->pass.read_errno);
  if (problem == nullptr) return true;
  fail(&request->fault, FaultKind::cannot_read);
  request->fault.path = request->input.path;
  snprintf(request->fault.reason, sizeof request->fault.reason, "%s", problem);
  return false;
}

const char *input_encoding(const ReadPass *pass) {
  return pass->transcoder != nullptr ? transcode_encoding(pass->transcoder) : nullptr;
}
