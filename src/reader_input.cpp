// Parser set-up over a file or over the text of the request.
#include "reader_input.h"

#include <cstring>

#include <R_ext/Error.h>

namespace {

// The parser asks to fill all the free room of its buffer (megabytes) on
// every read. Handing it a slice at a time instead keeps each slice in the
// processor's cache from the copy to the scan, and leaves the pages of the
// buffer that no slice reaches untouched. Rows are cut the same either way:
// a row is truncated only when it alone fills the whole buffer.
constexpr size_t READ_SLICE_BYTES = 262144;

size_t sliced(size_t size, size_t count) {
  if (size == 0) return count;
  size_t most = READ_SLICE_BYTES / size;
  if (most == 0) most = 1;
  return count < most ? count : most;
}

// The parser's read function over a file: fread, a slice at a time.
size_t file_read(void *dest, size_t size, size_t count, void *stream) {
  return fread(dest, size, sliced(size, count), (FILE *)stream);
}

// fread-like read function over the request's text: copies the next bytes
// straight into the parser's buffer, so the text is never copied whole.
size_t text_read(void *dest, size_t size, size_t count, void *stream) {
  ReadRequest *request = (ReadRequest *)stream;
  uint64_t available = request->text_len - request->text_pos;
  uint64_t wanted = (uint64_t)size * sliced(size, count);
  uint64_t n = wanted < available ? wanted : available;
  if (n != 0) {
    memcpy(dest, request->text + request->text_pos, n);
    request->text_pos += n;
  }
  return size == 0 ? 0 : (size_t)(n / size);
}

// The parser's warning callback. It receives the unformatted format
// string; the two warnings the reader must act on are recognised by their
// text and become flags of the request. Everything else is dropped.
int capture_warning(void *context, const char *format, ...) {
  if (context == nullptr || format == nullptr) return 0;
  ReadRequest *request = (ReadRequest *)context;
  if (strcmp(format, "Warning: row %zu truncated\n") == 0)
    request->row_truncated = 1;
  else if (strcmp(format, "Warning: unclosed quote at end of input\n") == 0)
    request->quote_unclosed = 1;
  return 0;
}

}  // namespace

void close_input(ReadRequest *request) {
  if (request->parser != nullptr) {
    vex_finish(request->parser);
    vex_delete(request->parser);
    request->parser = nullptr;
  }
  if (request->file != nullptr) {
    fclose(request->file);
    request->file = nullptr;
  }
}

vex_csv_parser *open_parser(ReadRequest *request, const char *path, unsigned char delimiter) {
  close_input(request);

  vex_options options;
  memset(&options, 0, sizeof options);
  if (path != nullptr) {
    // Opened anew for each pass: the second pass sees the file as it is then.
    request->file = fopen(path, "rb");
    if (request->file == nullptr) Rf_error("Cannot open CSV file: %s", path);
    options.read = file_read;
    options.input = request->file;
  } else {
    request->text_pos = 0;
    options.read = text_read;
    options.input = request;
  }
  request->row_truncated = 0;
  request->quote_unclosed = 0;

  options.delimiter = delimiter;
  // One cell more than the reader accepts, so a wider row arrives with
  // exactly READER_MAX_CELLS cells and is refused by the reader.
  options.max_cells = READER_MAX_CELLS;
  options.max_row_size = READER_MAX_ROW_SIZE;
  // Blank rows, leading ones too, are the reader's business.
  options.deliver_leading_blank_rows = 1;
  options.warn = capture_warning;
  options.warn_context = request;

  request->parser = vex_new(&options);
  if (request->parser == nullptr) Rf_error("Cannot create CSV parser");
  return request->parser;
}
