/*
 * Finishes R vectors into what a read returns, by setting attributes on columns and data frames or
 * by filling the sniff list. New objects are protected, or stored at once in a protected one,
 * because a later allocation may run the garbage collector.
 */
#include "reader_results.h"

void set_column_class(SEXP column, const ColumnType &type, const char *time_zone) {
  int classes = 0;
  while (type.r_class[classes] != nullptr) classes++;
  // r_class ends at a null pointer; a type with no entry before it stays a plain vector and gets
  // no attributes at all.
  if (classes == 0) return;
  PROTECT(column);
  SEXP class_names = PROTECT(Rf_allocVector(STRSXP, classes));
  for (int k = 0; k < classes; k++) SET_STRING_ELT(class_names, k, Rf_mkChar(type.r_class[k]));
  Rf_classgets(column, class_names);
  if (type.zoned) {
    SEXP zone = PROTECT(Rf_ScalarString(Rf_mkCharCE(time_zone, CE_UTF8)));
    Rf_setAttrib(column, Rf_install("tzone"), zone);
    UNPROTECT(1);
  }
  if (type.units != nullptr) {
    SEXP units = PROTECT(Rf_mkString(type.units));
    Rf_setAttrib(column, Rf_install("units"), units);
    UNPROTECT(1);
  }
  UNPROTECT(2);
}

// Callers must keep columns protected, as make_empty_data_frame does, since the row names are
// allocated here.
void make_data_frame(SEXP columns, SEXP names, double nrow) {
  Rf_setAttrib(columns, R_NamesSymbol, names);
  SEXP row_names;
  // Five rows are stored as the pair NA, -5; zero rows take an empty integer vector instead. The
  // count must fit an int.
  if (nrow == 0) {
    row_names = PROTECT(Rf_allocVector(INTSXP, 0));
  } else {
    row_names = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(row_names)[0] = NA_INTEGER;
    INTEGER(row_names)[1] = -(int)nrow;
  }
  Rf_setAttrib(columns, R_RowNamesSymbol, row_names);
  Rf_classgets(columns, PROTECT(Rf_mkString("data.frame")));
  UNPROTECT(2);
}

SEXP make_empty_data_frame(void) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 0));
  make_data_frame(result, PROTECT(Rf_allocVector(STRSXP, 0)), 0);
  UNPROTECT(2);
  return result;
}

SEXP make_sniff_result(int header, int64_t ncol, double nrow, SEXP names, const int32_t *types,
                       unsigned char delimiter) {
  static const char *const element_names[] = {"header",    "ncol",      "nrow",
                                              "col_names", "col_types", "delim"};
  // Delimiter 0 drops the last name and its element together, so names and list stay equally long.
  int elements = delimiter != 0 ? 6 : 5;
  SEXP result = PROTECT(Rf_allocVector(VECSXP, elements));
  SEXP result_names = PROTECT(Rf_allocVector(STRSXP, elements));
  for (int k = 0; k < elements; k++) SET_STRING_ELT(result_names, k, Rf_mkChar(element_names[k]));
  SEXP type_names = PROTECT(Rf_allocVector(STRSXP, ncol));
  for (int64_t j = 0; j < ncol; j++)
    SET_STRING_ELT(type_names, j, Rf_mkChar(column_type(types[j]).name));

  SET_VECTOR_ELT(result, 0, Rf_ScalarLogical(header ? TRUE : FALSE));
  SET_VECTOR_ELT(result, 1, Rf_ScalarInteger((int)ncol));
  SET_VECTOR_ELT(result, 2, Rf_ScalarInteger((int)nrow));
  // With no columns, col_names becomes an empty character vector, not NULL. Otherwise names must
  // be protected by the caller, as several allocations come before this store.
  SET_VECTOR_ELT(result, 3, names == R_NilValue ? Rf_allocVector(STRSXP, 0) : names);
  SET_VECTOR_ELT(result, 4, type_names);
  if (delimiter != 0) {
    char text[2] = {(char)delimiter, '\0'};
    SET_VECTOR_ELT(result, 5, Rf_mkString(text));
  }
  Rf_setAttrib(result, R_NamesSymbol, result_names);
  UNPROTECT(3);
  return result;
}
