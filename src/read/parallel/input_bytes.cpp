#include "read/parallel/input_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "read/reader_parser.h"
#include "simd/simd.h"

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
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  bytes->fd = fd;
  bytes->text = nullptr;
  bytes->size = (uint64_t)status.st_size;
  return true;
}

size_t input_bytes_at(const InputBytes *bytes, uint64_t offset, void *dest, size_t size,
                      int *error) {
  if (bytes->fd < 0) {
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

// How many of the n bytes at p are `byte`, 64 at a time.
uint64_t count_in(const unsigned char *p, size_t n, unsigned char byte) {
  namespace simd = vex::simd;
  const simd::bytes16 wanted = simd::splat(byte);
  uint64_t count = 0;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const uint64_t found = simd::to_mask64(
        simd::equal(simd::load16(p + i), wanted), simd::equal(simd::load16(p + i + 16), wanted),
        simd::equal(simd::load16(p + i + 32), wanted), simd::equal(simd::load16(p + i + 48), wanted));
    count += (uint64_t)__builtin_popcountll(found);
  }
  for (; i < n; i++) count += p[i] == byte;
  return count;
}

}  // namespace

uint64_t count_byte(const InputBytes *bytes, uint64_t from, uint64_t to, unsigned char byte) {
  if (bytes->fd < 0) {
    // Text is counted where it lies.
    if (to > bytes->size) to = bytes->size;
    return from < to ? count_in((const unsigned char *)bytes->text + from, (size_t)(to - from), byte)
                     : 0;
  }
  unsigned char window[65536];
  uint64_t count = 0;
  while (from < to) {
    int error = 0;
    size_t want = to - from < sizeof window ? (size_t)(to - from) : sizeof window;
    size_t n = input_bytes_at(bytes, from, window, want, &error);
    if (n == 0) break;
    count += count_in(window, n, byte);
    from += n;
  }
  return count;
}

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
    if (n == 0) return offset > bytes->size ? offset : bytes->size;
    for (size_t i = 0; i < n; i++) {
      const unsigned char byte = window[i];
      if (quote != 0 && byte == quote) inside = !inside;
      if (inside) continue;
      if (byte == '\n') return offset + i + 1;
      if (byte != '\r') continue;
      // A CR ends a line unless an LF follows, which then ends it.
      int next = i + 1 < n ? window[i + 1] : byte_at(bytes, offset + i + 1);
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
    want = (size_t)(reader->soft_end - reader->position) + 4096;
    if (want > size * count) want = size * count;
  }
  want -= want % size;
  if (want == 0) return 0;
  size_t n = input_bytes_at(reader->bytes, reader->position, dest, want, &reader->error);
  reader->position += n;
  return n / size;
}
