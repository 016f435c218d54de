// Messages shared by the reader's two passes. Row numbers are doubles
// printed with "%.0f"; column numbers are 1-based.
#include "reader_errors.h"

#include <cstdio>
#include <cstring>

#include <R_ext/Error.h>

#include "read/reader_parser.h"
#include "tolvar.h"

const char *quotable_text(const char *text, char *buffer) {
  size_t len = strlen(text);
  if (len <= QUOTED_TEXT_BYTES) {
    memcpy(buffer, text, len + 1);
    return buffer;
  }
  // Back off over UTF-8 continuation bytes to the start of the character
  // that does not fit.
  size_t cut = QUOTED_TEXT_BYTES;
  while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) cut--;
  memcpy(buffer, text, cut);
  memcpy(buffer + cut, "...", 4);
  return buffer;
}

const char *column_label(SEXP names, int64_t index, char *buffer) {
  if (names != R_NilValue && index < XLENGTH(names))
    return quotable_text(Rf_translateChar(STRING_ELT(names, index)), buffer);
  snprintf(buffer, COLUMN_LABEL_SIZE, "V%lld", (long long)(index + 1));
  return buffer;
}

void check_cell_bytes(const char *text, size_t len, double row, int64_t index, SEXP names) {
  int code = tolvar_check_bytes(text, len);
  if (code == TOLVAR_BYTES_OK) return;
  const char *what = code == TOLVAR_BYTES_NUL ? "an embedded NUL" : "invalid UTF-8";
  int column = (int)(index + 1);
  if (names == R_NilValue) Rf_error("CSV contains %s at row %.0f, column %d", what, row, column);
  char label[COLUMN_LABEL_SIZE];
  Rf_error("CSV contains %s at row %.0f, column %d (\"%s\")", what, row, column,
           column_label(names, index, label));
}

void raise_record_too_long(double row) {
  Rf_error("CSV row %.0f exceeds tolvar's maximum record size of %u bytes", row,
           READER_MAX_RECORD_BYTES);
}

void raise_unclosed_quote_row(double row) {
  Rf_error("CSV row %.0f opens a quote that is never closed", row);
}

void raise_unclosed_quote(double row, int column, SEXP names) {
  if (names == R_NilValue || (R_xlen_t)column - 1 >= XLENGTH(names))
    Rf_error("CSV row %.0f, column %d opens a quote that is never closed", row, column);
  char label[COLUMN_LABEL_SIZE];
  Rf_error("CSV row %.0f, column %d (\"%s\") opens a quote that is never closed", row, column,
           column_label(names, column - 1, label));
}

void raise_changed_input(const char *path) {
  if (path != nullptr) Rf_error("CSV file changed while it was being read: %s", path);
  Rf_error("Internal error: CSV text parsed differently on the second pass");
}

void raise_bad_encoding(const char *encoding, double row, int column, SEXP names) {
  if (names == R_NilValue || (R_xlen_t)column - 1 >= XLENGTH(names))
    Rf_error("CSV contains bytes that are not valid %s at row %.0f, column %d", encoding, row,
             column);
  char label[COLUMN_LABEL_SIZE];
  Rf_error("CSV contains bytes that are not valid %s at row %.0f, column %d (\"%s\")", encoding,
           row, column, column_label(names, column - 1, label));
}

void check_parse_status(vex_parse_status status, const char *path) {
  if (status == VEX_PARSE_NO_MORE_ROWS) return;
  if (status == VEX_PARSE_OUT_OF_MEMORY) {
    if (path != nullptr) Rf_error("Ran out of memory while parsing CSV file: %s", path);
    Rf_error("Ran out of memory while parsing CSV text");
  }
  if (path != nullptr) Rf_error("CSV parser failed while reading file: %s", path);
  Rf_error("CSV parser failed while reading text");
}
