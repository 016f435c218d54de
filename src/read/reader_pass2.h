// The reader's second pass: a fresh parse that stores every data cell into
// columns allocated at their final length by the caller.
#ifndef TOLVAR_READER_PASS2_H
#define TOLVAR_READER_PASS2_H

#include <cstddef>
#include <cstdint>

#include "read_request.h"
#include "reader_pass1.h"

// Where the text of the character columns goes: the caller makes each
// string (in R, an R string set into the column's vector).
struct StringSink {
  void *context;
  // Stores `len` bytes of UTF-8 as row `row` of result column `column`, or
  // NA when `text` is null.
  void (*put)(void *context, int64_t column, int64_t row, const char *text, size_t len);
};

// Where each result column's values go: numbers, dates and logicals
// straight into memory (int32_t for logical and integer columns, double for
// the rest, data_rows of them), text through the sink.
struct ColumnSinks {
  void **data;  // each result column's memory; null for character columns
  StringSink strings;
};

// NA as the columns hold it: R's NA_integer_ and NA_real_ bits.
constexpr int32_t NA_INT32 = INT32_MIN;
constexpr uint64_t NA_DOUBLE_BITS = 0x7FF00000000007A2u;

// Parses the input again, through a new parser on the request's input,
// stores every data cell into its column, then closes the parser. False,
// with the fault, when the input no longer has the first pass's shape (so
// that no write lands outside a column) or the input fails.
bool fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks);

#endif
