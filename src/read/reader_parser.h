// The parser the reader runs over its input: the limits it sets and the
// slices in which it hands the parser its bytes. Free of R, so that native
// tests drive the parser exactly as the reader does.
#ifndef TOLVAR_READER_PARSER_H
#define TOLVAR_READER_PARSER_H

#include <cstddef>
#include <cstdint>

#include "vex.h"

// Buffer, cell and record limits the reader sets on every parser.
constexpr uint32_t READER_MAX_COLUMNS = 65536;
constexpr uint32_t READER_MAX_CELLS = READER_MAX_COLUMNS + 1;
constexpr uint32_t READER_MAX_ROW_SIZE = 4194304;  // buffer is twice this
constexpr unsigned READER_MAX_RECORD_BYTES = 2 * READER_MAX_ROW_SIZE - 1;
constexpr size_t READER_BUFFER_BYTES = 2 * (size_t)READER_MAX_ROW_SIZE;

// The parser asks to fill all the free room of its buffer (megabytes) on
// every read. Handing it a slice at a time instead keeps each slice in the
// processor's cache from the copy to the scan, and leaves the pages of the
// buffer that no slice reaches untouched. Rows are cut the same either way:
// a row is truncated only when it alone fills the whole buffer.
constexpr size_t READ_SLICE_BYTES = 262144;

// How many items of `size` bytes one read hands over when `count` are asked for.
size_t read_slice_count(size_t size, size_t count);

// The options of a reader's parser over `read` and `input`: all defaults
// but the delimiter, the limits above, and leading blank rows delivered.
// The parser prints nothing; the reader learns of truncated rows and
// unclosed quotes from vex_events.
void set_reader_parser_options(vex_options *options, unsigned char delimiter, vex_read_fn read,
                               void *input);

// Sets the read's quote byte (0 for none) and backslash escapes on a new
// parser; false when the parser refuses them, which the R functions have
// checked already.
bool set_reader_quoting(vex_csv_parser *parser, int32_t quote, int32_t escape_backslash);

#endif
