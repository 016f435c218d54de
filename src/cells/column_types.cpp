#include "column_types.h"

#include <cstring>

namespace {

// Character first: it is also the type of every unknown code.
const ColumnType column_types[] = {
    {TOLVAR_CHARACTER, "character", STRSXP, ColumnStorage::string, {}, nullptr},
    {TOLVAR_LOGICAL, "logical", LGLSXP, ColumnStorage::logical, {}, nullptr},
    {TOLVAR_INTEGER, "integer", INTSXP, ColumnStorage::integer, {}, nullptr},
    {TOLVAR_DOUBLE, "double", REALSXP, ColumnStorage::real, {}, nullptr},
    {COLUMN_DATE, "date", REALSXP, ColumnStorage::date, {"Date"}, nullptr},
    {COLUMN_DATETIME, "datetime", REALSXP, ColumnStorage::datetime, {"POSIXct", "POSIXt"}, "UTC"},
    {COLUMN_INTEGER64, "integer64", REALSXP, ColumnStorage::integer64, {"integer64"}, nullptr},
};

}  // namespace

const ColumnType &column_type(int32_t code) {
  for (const ColumnType &type : column_types)
    if (type.code == code) return type;
  return column_types[0];
}

const ColumnType *find_column_type(const char *name) {
  for (const ColumnType &type : column_types)
    if (strcmp(type.name, name) == 0) return &type;
  return nullptr;
}

void set_column_class(SEXP column, const ColumnType &type) {
  int classes = 0;
  while (type.r_class[classes] != nullptr) classes++;
  if (classes == 0) return;
  PROTECT(column);
  SEXP class_names = PROTECT(Rf_allocVector(STRSXP, classes));
  for (int k = 0; k < classes; k++) SET_STRING_ELT(class_names, k, Rf_mkChar(type.r_class[k]));
  Rf_classgets(column, class_names);
  if (type.time_zone != nullptr) {
    SEXP zone = PROTECT(Rf_mkString(type.time_zone));
    Rf_setAttrib(column, Rf_install("tzone"), zone);
    UNPROTECT(1);
  }
  UNPROTECT(2);
}
