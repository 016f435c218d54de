// The routines' arguments, checked and settled into the read's options.
#include "read_options.h"

#include <cstring>

#include "column_types.h"

namespace {

bool is_single_string(SEXP x) {
  return TYPEOF(x) == STRSXP && XLENGTH(x) == 1 && STRING_ELT(x, 0) != NA_STRING;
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

// The code of a type name as C_read_csv has always taken it: a name it does
// not know, and NA, mean character.
int32_t lenient_type_code(SEXP type_name) {
  if (type_name == NA_STRING) return TOLVAR_CHARACTER;
  const ColumnType *type = find_column_type(Rf_translateChar(type_name));
  return type != nullptr ? type->code : TOLVAR_CHARACTER;
}

}  // namespace

unsigned char check_read_arguments(SEXP file, SEXP text, SEXP delimiter, SEXP na,
                                   SEXP col_types) {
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

void settle_read_options(ReadOptions *options, int32_t header, unsigned char delimiter, SEXP na,
                         SEXP col_types, int32_t sniff) {
  options->header = header;
  options->delimiter = delimiter;
  options->sniff = sniff;
  build_na_set(na, &options->na);
  options->col_types = nullptr;
  options->col_types_count = 0;
  if (col_types == R_NilValue) return;
  // An empty col_types is refused at the first row, by its length.
  R_xlen_t count = XLENGTH(col_types);
  int32_t *codes = (int32_t *)R_alloc((size_t)count + 1, sizeof(int32_t));
  for (R_xlen_t j = 0; j < count; j++) codes[j] = lenient_type_code(STRING_ELT(col_types, j));
  options->col_types = codes;
  options->col_types_count = (int64_t)count;
}
