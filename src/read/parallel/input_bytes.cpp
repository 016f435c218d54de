#include "read/parallel/input_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "read/reader_parser.h"

bool open_input_bytes(const ReadRequest *request, InputBytes *bytes, uint64_t *base) {
  const ReadSource *input = &request->input;
  const ByteSource *stages = request->pass.stages;
  if (stages == nullptr) return false;
  *base = stages->input_offset(0);
  if (*base == NO_OFFSET) return false;
  if (input->path == nullptr) {
    if (input->text == nullptr || input->source.file != nullptr) return false;
    bytes->fd = -1;
    bytes->text = input->text;
    bytes->size = input->text_len;
    return true;
  }
  // The bottom of the pass's chain is the file itself, or, for an input
  // read once, the copy the first pass made of it (compressed data is
  // copied whole before the first pass parses it).
  FILE *file = input->source.spool != nullptr  ? input->source.spool->file
               : input->source.file != nullptr ? input->source.file->file()
                                               : nullptr;
  if (file == nullptr) return false;
  int fd = fileno(file);
  struct stat status;
  // A pipe or terminal fails here: it has no fixed size and cannot be read at an offset. The
  // descriptor still belongs to the FILE, so it is valid only while that stays open.
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  bytes->fd = fd;
  bytes->text = nullptr;
  bytes->size = (uint64_t)status.st_size;
  return true;
}

size_t input_bytes_at(const InputBytes *bytes, uint64_t offset, void *dest, size_t size,
                      int *error) {
  if (bytes->fd < 0) {
    // Tested first because the subtraction below is unsigned and would wrap for an offset past the
    // end.
    if (offset >= bytes->size) return 0;
    size_t n = bytes->size - offset < size ? (size_t)(bytes->size - offset) : size;
    memcpy(dest, bytes->text + offset, n);
    return n;
  }
  for (;;) {
    ssize_t n = pread(bytes->fd, dest, size, (off_t)offset);
    if (n >= 0) return (size_t)n;
    if (errno == EINTR) continue;
    *error = errno;
    return 0;
  }
}

namespace {

// The byte at `offset`, or -1 past the end or on a failed read.
int byte_at(const InputBytes *bytes, uint64_t offset) {
  // Unsigned, so that a byte 0xFF comes back as 255 and not as the -1 that means no byte.
  unsigned char byte;
  int error = 0;
  return input_bytes_at(bytes, offset, &byte, 1, &error) == 1 ? byte : -1;
}

}  // namespace

uint64_t row_start_after(const InputBytes *bytes, uint64_t line_end) {
  int byte = byte_at(bytes, line_end);
  if (byte == '\n') return line_end + 1;
  if (byte != '\r') return NO_ROW_START;
  return byte_at(bytes, line_end + 1) == '\n' ? line_end + 2 : line_end + 1;
}

namespace {

// A byte that ends a cell, for the guess below; -1 is the input's end.
bool ends_cell(int byte, unsigned char quote, unsigned char delimiter) {
  return byte < 0 || byte == quote || byte == delimiter || byte == '\n' || byte == '\r';
}

}  // namespace

bool guess_inside_quotes(const InputBytes *bytes, uint64_t at, unsigned char quote,
                         unsigned char delimiter) {
  if (quote == 0 || at == 0) return false;
  // Only the quotes in [at, end) are looked at.
  const uint64_t end = at + GUESS_BYTES;
  // The window starts a byte early, so that every quote in it has the
  // byte before it at hand.
  unsigned char window[4096];
  uint64_t offset = at - 1;
  bool flipped = false;  // an odd number of quotes from `at` so far
  while (offset + 1 < end) {
    int error = 0;
    const size_t want = end - offset < sizeof window ? (size_t)(end - offset) : sizeof window;
    const size_t n = input_bytes_at(bytes, offset, window, want, &error);
    if (n < 2) return false;
    for (size_t i = 1; i < n; i++) {
      if (window[i] != quote) continue;
      const int after = i + 1 < n ? window[i + 1] : byte_at(bytes, offset + i + 1);
      if (!ends_cell(after, quote, delimiter)) return flipped;
      if (!ends_cell(window[i - 1], quote, delimiter)) return !flipped;
      flipped = !flipped;
    }
    // The window's last byte is the next one's first, seen again only as
    // the byte before.
    offset += n - 1;
  }
  return false;
}

// Flips `inside` at each quote byte and skips line ends while it is set. In a,"x\ny"\nb with `at`
// 4 and `inside` true, the LF at 4 is passed over, the quote at 6 ends the quoted part, and the LF
// at 7 gives 8.
uint64_t guess_row_start(const InputBytes *bytes, uint64_t at, unsigned char quote, bool inside) {
  if (at == 0) return 0;
  // Outside quotes, a line end just before `at` makes `at` a row start.
  if (!inside) {
    int before = byte_at(bytes, at - 1);
    if (before == '\n' || (before == '\r' && byte_at(bytes, at) != '\n')) return at;
  }
  unsigned char window[4096];
  uint64_t offset = at;
  for (;;) {
    int error = 0;
    size_t n = input_bytes_at(bytes, offset, window, sizeof window, &error);
    // A file that grew after it was opened can be scanned past its recorded size, hence the larger
    // of the two.
    if (n == 0) return offset > bytes->size ? offset : bytes->size;
    for (size_t i = 0; i < n; i++) {
      const unsigned char byte = window[i];
      if (quote != 0 && byte == quote) inside = !inside;
      if (inside) continue;
      if (byte == '\n') return offset + i + 1;
      if (byte != '\r') continue;
      // A CR ends a line unless an LF follows, which then ends it.
      int next = i + 1 < n ? window[i + 1] : byte_at(bytes, offset + i + 1);
      // A CR as the input's last byte also ends here, since byte_at gives -1 past the end.
      if (next != '\n') return offset + i + 1;
    }
    offset += n;
  }
}

size_t range_read(void *dest, size_t size, size_t count, void *stream) {
  RangeReader *reader = (RangeReader *)stream;
  if (size == 0) return 0;
  size_t want = size * read_slice_count(size, count);
  if (!reader->started) {
    reader->started = true;
    want = size;
  } else if (reader->position >= reader->soft_end) {
    constexpr size_t BEYOND_BYTES = 16384;
    if (want > BEYOND_BYTES) want = BEYOND_BYTES;
  } else if (reader->soft_end - reader->position < want) {
    // With `size` 1, position 1000, soft_end 1500 and 65536 bytes wanted, this asks for 500 + 4096
    // = 4596.
    want = (size_t)(reader->soft_end - reader->position) + 4096;
    if (want > size * count) want = size * count;
  }
  // Whole items only, because the parser is told a count of items, not bytes.
  want -= want % size;
  if (want == 0) return 0;
  size_t n = input_bytes_at(reader->bytes, reader->position, dest, want, &reader->error);
  reader->position += n;
  return n / size;
}
