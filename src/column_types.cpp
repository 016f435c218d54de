/*
 * Looks up rows of one constant table by code or by name; an unknown code yields the character
 * row, an unknown name null.
 */
#include "column_types.h"

#include <cstring>

namespace {

// Character first: it is also the type of every unknown code.
const ColumnType column_types[] = {
    {TOLVAR_CHARACTER, "character", STRSXP, ColumnStorage::string},
    {TOLVAR_LOGICAL, "logical", LGLSXP, ColumnStorage::logical},
    {TOLVAR_INTEGER, "integer", INTSXP, ColumnStorage::integer},
    {TOLVAR_DOUBLE, "double", REALSXP, ColumnStorage::real},
};

}  // namespace

const ColumnType &column_type(int32_t code) {
  for (const ColumnType &type : column_types)
    if (type.code == code) return type;
  return column_types[0];
}

// Names match exactly and case matters: "integer" finds a row, "Integer" does not.
const ColumnType *find_column_type(const char *name) {
  for (const ColumnType &type : column_types)
    if (strcmp(type.name, name) == 0) return &type;
  return nullptr;
}
