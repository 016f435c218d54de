#include "column_types.h"

#include <cstring>

namespace {

// Character first: it is also the type of every unknown code.
const ColumnType column_types[] = {
    {TOLVAR_CHARACTER, "character", ColumnStorage::string, {}, false, nullptr},
    {TOLVAR_LOGICAL, "logical", ColumnStorage::logical, {}, false, nullptr},
    {TOLVAR_INTEGER, "integer", ColumnStorage::integer, {}, false, nullptr},
    {TOLVAR_DOUBLE, "double", ColumnStorage::real, {}, false, nullptr},
    {COLUMN_DATE, "date", ColumnStorage::date, {"Date"}, false, nullptr},
    {COLUMN_DATETIME, "datetime", ColumnStorage::datetime, {"POSIXct", "POSIXt"}, true, nullptr},
    {COLUMN_INTEGER64, "integer64", ColumnStorage::integer64, {"integer64"}, false, nullptr},
    // What the hms package makes, which need not be installed to hold one.
    {COLUMN_TIME, "time", ColumnStorage::time, {"hms", "difftime"}, false, "secs"},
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
