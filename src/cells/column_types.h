// The column types of the reader, in one table: each type's code, the name
// R users give and see, how a pass stores a cell (and so the R vector that
// holds it) and the class that makes R see it as a date, a time or a
// 64-bit integer. Sniff results, col_types, both passes and the messages
// all look types up here, so a new type is one more row.
#ifndef TOLVAR_COLUMN_TYPES_H
#define TOLVAR_COLUMN_TYPES_H

#include <cstdint>

#include "infer.h"

// Codes of the types beyond the four of the C API, which the reader alone
// knows: the C API's inference and type checks treat them as character.
enum { COLUMN_DATE = 4, COLUMN_DATETIME = 5, COLUMN_INTEGER64 = 6, COLUMN_TIME = 7 };

// How the second pass writes a cell into its column.
enum class ColumnStorage {
  logical,    // int, TRUE/FALSE from the text's first byte
  integer,    // int, from integer text
  real,       // double, from decimal text
  string,     // an R string, through R's element setter
  date,       // double, days since 1970-01-01
  datetime,   // double, seconds since 1970-01-01 UTC
  integer64,  // double whose bits are the int64 value, as bit64 stores it
  time        // double, seconds since midnight
};

struct ColumnType {
  int32_t code;            // TOLVAR_LOGICAL, ...
  const char *name;        // as users write it in col_types and see it in sniff results
  ColumnStorage storage;   // how cells are stored
  const char *r_class[3];  // the column's class attribute: at most two names, then null
  bool zoned;              // the column's tzone attribute is the read's time zone
  const char *units;       // the column's units attribute, or null
};

// The type of a code; every code not in the table is character, as the
// codes of the C API promise.
const ColumnType &column_type(int32_t code);

// The type named `name`, or null when no type has that name.
const ColumnType *find_column_type(const char *name);

#endif
