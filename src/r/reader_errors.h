// The reader's error messages that both passes raise. Every function that
// raises ends in Rf_error and does not return.
#ifndef TOLVAR_READER_ERRORS_H
#define TOLVAR_READER_ERRORS_H

#include <cstddef>
#include <cstdint>

#include <Rinternals.h>

#include "vex.h"

// The most bytes of a name or a text that a message quotes: R cuts a
// message longer than its limit, which would lose its end.
constexpr size_t QUOTED_TEXT_BYTES = 200;

// Size of the buffer column_label writes the name into.
constexpr size_t COLUMN_LABEL_SIZE = QUOTED_TEXT_BYTES + 4;

// Copies `text` into `buffer` (COLUMN_LABEL_SIZE bytes) as a message quotes
// it: at most QUOTED_TEXT_BYTES bytes, cut before a character that would
// not fit whole, with "..." added when cut. Returns buffer.
const char *quotable_text(const char *text, char *buffer);

// The name of 0-based column `index` for messages: its element of `names`
// in the native encoding when there is one, else "V<index + 1>", written
// into `buffer` as quotable_text writes it.
const char *column_label(SEXP names, int64_t index, char *buffer);

// Raises "CSV contains ..." when the cell holds a NUL byte or is not valid
// UTF-8. With names other than R_NilValue the message names the column.
void check_cell_bytes(const char *text, size_t len, double row, int64_t index, SEXP names);

[[noreturn]] void raise_record_too_long(double row);
[[noreturn]] void raise_unclosed_quote_row(double row);
// column is 1-based; the column is named when `names` has that element.
[[noreturn]] void raise_unclosed_quote(double row, int column, SEXP names);
[[noreturn]] void raise_changed_input(const char *path);
// A byte that is not valid in `encoding`, in the given row and 1-based column.
[[noreturn]] void raise_bad_encoding(const char *encoding, double row, int column, SEXP names);

// Returns for VEX_PARSE_NO_MORE_ROWS; raises for every other status.
void check_parse_status(vex_parse_status status, const char *path);

#endif
