// Parser set-up over a file or over the text of the request.
#include "reader_input.h"

#include <cstring>

#include <R_ext/Error.h>

#include "input_stages.h"

namespace {

// The parser's read function over a file: fread, a slice at a time.
size_t file_read(void *dest, size_t size, size_t count, void *stream) {
  return fread(dest, size, read_slice_count(size, count), (FILE *)stream);
}

// fread-like read function over the input's text: copies the next bytes
// straight into the parser's buffer, so the text is never copied whole.
size_t text_read(void *dest, size_t size, size_t count, void *stream) {
  ReadInput *input = (ReadInput *)stream;
  uint64_t available = input->text_len - input->text_pos;
  uint64_t wanted = (uint64_t)size * read_slice_count(size, count);
  uint64_t n = wanted < available ? wanted : available;
  if (n != 0) {
    memcpy(dest, input->text + input->text_pos, n);
    input->text_pos += n;
  }
  return size == 0 ? 0 : (size_t)(n / size);
}

}  // namespace

void close_input(ReadInput *input) {
  if (input->parser != nullptr) {
    vex_finish(input->parser);
    vex_delete(input->parser);
    input->parser = nullptr;
  }
  close_input_stages(input);
  if (input->file != nullptr) {
    fclose(input->file);
    input->file = nullptr;
  }
}

vex_csv_parser *open_parser(ReadInput *input, const ReadOptions *options) {
  close_input(input);

  ByteReader source;
  if (input->path != nullptr) {
    // Opened anew for each pass: the second pass sees the file as it is then.
    input->file = fopen(input->path, "rb");
    if (input->file == nullptr) Rf_error("Cannot open CSV file: %s", input->path);
    source = {file_read, input->file};
  } else {
    input->text_pos = 0;
    source = {text_read, input};
  }
  ByteReader reader = chain_input_stages(input, options, source);
  vex_options parser_options;
  set_reader_parser_options(&parser_options, options->delimiter, reader.read, reader.stream);

  input->parser = vex_new(&parser_options);
  if (input->parser == nullptr) Rf_error("Cannot create CSV parser");
  if (options->trim_ws) vex_set_trim_after_quote(input->parser, 1);
  return input->parser;
}
