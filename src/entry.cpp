// Argument checks of the read and sniff routines, the request they build,
// and the unwind protection under which the reader runs.
#include "entry.h"

#include <cstring>

#include "read_request.h"
#include "reader_input.h"
#include "reader_pass1.h"

namespace {

bool is_single_string(SEXP x) {
  return TYPEOF(x) == STRSXP && XLENGTH(x) == 1 && STRING_ELT(x, 0) != NA_STRING;
}

// Checks the arguments that need no translation, in the order users see
// their messages; returns the delimiter byte.
unsigned char check_arguments(SEXP file, SEXP text, SEXP delimiter, SEXP na, SEXP col_types) {
  if ((file == R_NilValue) == (text == R_NilValue))
    Rf_error("Supply exactly one of 'file' and 'text'");
  if (file != R_NilValue && !is_single_string(file))
    Rf_error("'file' must be a single non-missing file path");
  if (text != R_NilValue && !is_single_string(text))
    Rf_error("'text' must be a single non-missing string");
  if (!is_single_string(delimiter)) Rf_error("'delimiter' must be a single character");
  if (na != R_NilValue && TYPEOF(na) != STRSXP)
    Rf_error("'na' must be a character vector or NULL");
  if (col_types != R_NilValue && TYPEOF(col_types) != STRSXP)
    Rf_error("'col_types' must be a character vector or NULL");

  // The bytes R stores, untranslated: a multi-byte character is refused
  // whatever the session's encoding.
  SEXP delimiter_string = STRING_ELT(delimiter, 0);
  unsigned char byte = (unsigned char)CHAR(delimiter_string)[0];
  if (LENGTH(delimiter_string) != 1 || byte >= 0x80)
    Rf_error("'delimiter' must be a single ASCII byte");
  if (byte == '\n' || byte == '\f' || byte == '\r' || byte == '"')
    Rf_error("'delimiter' may not be a newline, carriage return, form feed or quote");
  return byte;
}

// Fills the NA set from `na`; its arrays live until the .Call returns.
void build_na_set(SEXP na, tolvar_na_set *set) {
  set->strings = nullptr;
  set->lengths = nullptr;
  set->count = 0;
  if (na == R_NilValue || XLENGTH(na) == 0) return;
  R_xlen_t count = XLENGTH(na);
  set->strings = (const char **)R_alloc((size_t)count, sizeof(const char *));
  set->lengths = (uint64_t *)R_alloc((size_t)count, sizeof(uint64_t));
  for (R_xlen_t i = 0; i < count; i++) {
    SEXP element = STRING_ELT(na, i);
    if (element == NA_STRING) Rf_error("'na' may not contain NA");
    const char *utf8 = Rf_translateCharUTF8(element);
    set->strings[i] = utf8;
    set->lengths[i] = strlen(utf8);
  }
  set->count = (int64_t)count;
}

void cleanup_request(void *data, Rboolean jump) {
  (void)jump;
  close_input((ReadRequest *)data);
}

SEXP read_or_sniff(SEXP file, SEXP text, int header, SEXP delimiter, SEXP na, SEXP col_types,
                   int sniff) {
  unsigned char delimiter_byte = check_arguments(file, text, delimiter, na, col_types);

  ReadRequest request;
  memset(&request, 0, sizeof request);
  if (text != R_NilValue) {
    request.text = Rf_translateCharUTF8(STRING_ELT(text, 0));
    request.text_len = strlen(request.text);
  } else {
    request.path = Rf_translateChar(STRING_ELT(file, 0));
  }
  request.header = header;
  request.delimiter = delimiter_byte;
  request.sniff = sniff;
  request.col_types = col_types;
  build_na_set(na, &request.na);

  // From here on a parser or a file may be open: every R error and every
  // interrupt inside the reader passes through cleanup_request.
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP result = R_UnwindProtect(read_csv_body, &request, cleanup_request, &request, token);
  UNPROTECT(1);
  return result;
}

}  // namespace

extern "C" SEXP C_read_csv(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na,
                           SEXP col_types) {
  if (TYPEOF(header) != LGLSXP || XLENGTH(header) != 1)
    Rf_error("'header' must be TRUE, FALSE or NA");
  int choice = LOGICAL(header)[0];
  if (choice != NA_LOGICAL && choice != 0) choice = 1;
  return read_or_sniff(file, text, choice, delimiter, na, col_types, 0);
}

extern "C" SEXP C_sniff_csv(SEXP file, SEXP text, SEXP delimiter, SEXP na) {
  return read_or_sniff(file, text, NA_INTEGER, delimiter, na, R_NilValue, 1);
}
