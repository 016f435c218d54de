// The column types of the reader, in one table: each type's code, the name
// R users give and see, the R vector that holds it and how a pass stores a
// cell into it. Sniff results, col_types, both passes and the messages all
// look types up here, so a new type is one more row.
#ifndef TOLVAR_COLUMN_TYPES_H
#define TOLVAR_COLUMN_TYPES_H

#include <cstdint>

#include <Rinternals.h>

#include "infer.h"

// How the second pass writes a cell into its column.
enum class ColumnStorage {
  logical,  // int, TRUE/FALSE from the text's first byte
  integer,  // int, from integer text
  real,     // double, from decimal text
  string    // an R string, through R's element setter
};

struct ColumnType {
  int32_t code;           // TOLVAR_LOGICAL, ...
  const char *name;       // as users write it in col_types and see it in sniff results
  SEXPTYPE vector_type;   // the R vector of the column
  ColumnStorage storage;  // how cells are stored
};

// The type of a code; every code not in the table is character, as the
// codes of the C API promise.
const ColumnType &column_type(int32_t code);

// The type named `name`, or null when no type has that name.
const ColumnType *find_column_type(const char *name);

#endif
