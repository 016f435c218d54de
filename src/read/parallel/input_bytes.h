// The input's bytes as worker threads read them: straight from the input
// file, or the copy of an input read once, by offset (every thread through
// the one descriptor, which offset reads leave in place), or from the
// in-memory text. Only a pass whose parser reads those bytes as they are
// (not while they are decompressed or copied, nor converted to UTF-8) is
// read this way; any other is read by one parser on R's thread.
#ifndef TOLVAR_INPUT_BYTES_H
#define TOLVAR_INPUT_BYTES_H

#include <cstddef>
#include <cstdint>

#include "read/read_request.h"

struct InputBytes {
  int fd;            // the input file's descriptor, or -1 for text
  const char *text;  // the text when fd is -1
  uint64_t size;     // bytes of the input when the pass was opened
};

// The input of the request's open pass, read by offset; false when its
// bytes cannot be read so (then nothing is split). `*base` is set to the
// input offset of the first byte the pass's parser read.
bool open_input_bytes(const ReadRequest *request, InputBytes *bytes, uint64_t *base);

// Copies up to `size` bytes at `offset` into `dest`; returns how many (0 at
// the end). On a read error returns 0 and sets *error to errno.
size_t input_bytes_at(const InputBytes *bytes, uint64_t offset, void *dest, size_t size,
                      int *error);

// Where the row after a row whose line end the parser reported at
// `line_end` (a CR, an LF, or the CR of a CR LF) starts; NO_ROW_START when
// the byte there ends no line (the input's last row, without a line end).
constexpr uint64_t NO_ROW_START = UINT64_MAX;
uint64_t row_start_after(const InputBytes *bytes, uint64_t line_end);

// Whether `at` lies inside quotes, as the quotes after it tell. Where
// quotes open and close cells (doubled inside them), taking each quote to
// flip the state, a quote with a byte after it that ends no cell (no
// delimiter, line end, quote or the input's end) was met outside quotes,
// for it opens a cell or is the second of a doubled pair; a quote after a
// byte that ends no cell was met inside, for it closes one or starts a
// pair. The first such quote among the GUESS_BYTES bytes from `at`, and
// how many come before it, give the guess; with none there, `at` is taken
// to lie outside. Only a guess: the read checks each chunk's start against
// where the chunk before it ended. No quote byte: false.
constexpr uint64_t GUESS_BYTES = 65536;
bool guess_inside_quotes(const InputBytes *bytes, uint64_t at, unsigned char quote,
                         unsigned char delimiter);

// The first place at or after `at` that follows a line end (an LF, or a CR
// not followed by an LF) outside quotes, or the input's end: where a row
// starts, when `inside` tells whether `at` lies inside quotes. That holds
// for quotes that open and close cells, doubled inside them; not always
// otherwise (a backslash escape, a quote inside an unquoted cell), so the
// read checks the guess.
// A failed read gives the input's end.
uint64_t guess_row_start(const InputBytes *bytes, uint64_t at, unsigned char quote, bool inside);

// A parser's read function over the input from `position` on. It hands
// over at most one slice at a time, and only a small one beyond
// `soft_end`, up to where the parser's last row ends, so that a chunk's
// parse reads little of the next chunk. Its first read hands over one
// byte: bytes that look like a byte-order mark in the middle of the input
// are data, as they are to the parser that reads the input from its start.
struct RangeReader {
  const InputBytes *bytes;
  uint64_t position;
  uint64_t soft_end;
  bool started;
  int error;  // errno of a failed read, else 0
};
size_t range_read(void *dest, size_t size, size_t count, void *stream);

#endif
