// One cell's value stored into its column's memory: the one body of
// conversion that the second pass runs, on R's thread or on a worker.
#ifndef TOLVAR_COLUMN_VALUES_H
#define TOLVAR_COLUMN_VALUES_H

#include <cstdint>
#include <cstring>

#include "cells/classify_kernels.h"
#include "cells/column_types.h"
#include "numeric/numeric_internal.h"
#include "tolvar.h"

// NA as the columns hold it: R's NA_integer_ and NA_real_ bits.
constexpr int32_t NA_INT32 = INT32_MIN;
constexpr uint64_t NA_DOUBLE_BITS = 0x7FF00000000007A2u;

inline double na_double() {
  double value;
  memcpy(&value, &NA_DOUBLE_BITS, sizeof value);
  return value;
}

// Stores the cell as row i of a column of `storage` (any but string), whose
// memory is `column`. Sets *out_of_memory when a conversion could not copy
// its cell.
inline void store_value(ColumnStorage storage, void *column, int64_t i, const char *text,
                        size_t len, bool is_na, int32_t conversion_mode, bool *out_of_memory) {
  switch (storage) {
    case ColumnStorage::integer: {
      int32_t value = NA_INT32;  // stays NA unless the text is an integer
      if (!is_na) tolvar::is_integer(text, len, &value);
      ((int32_t *)column)[i] = value;
      break;
    }
    case ColumnStorage::real:
      ((double *)column)[i] =
          is_na ? na_double() : tolvar::convert_in_mode(conversion_mode, text, len, out_of_memory);
      break;
    case ColumnStorage::logical:
      ((int32_t *)column)[i] = is_na ? NA_INT32 : tolvar_as_logical(text, len);
      break;
    case ColumnStorage::date: {
      double days = na_double();  // stays NA unless the text is a date
      if (!is_na) tolvar_is_date(text, len, &days);
      ((double *)column)[i] = days;
      break;
    }
    case ColumnStorage::datetime: {
      double seconds = na_double();
      if (!is_na) tolvar_is_datetime(text, len, &seconds);
      ((double *)column)[i] = seconds;
      break;
    }
    case ColumnStorage::integer64: {
      int64_t value = INT64_MIN;  // bit64's NA
      if (!is_na) tolvar_is_integer64(text, len, &value);
      memcpy((double *)column + i, &value, sizeof value);
      break;
    }
    case ColumnStorage::string: break;  // made by the caller, through R
  }
}

// The length of the longest cell of a row's double columns, which names
// the cell a conversion could not copy (only long cells need a copy);
// `length(k)` is the length of result column k's cell.
template <class CellLength>
uint64_t longest_real_cell(const ColumnStorage *storage, int64_t count, CellLength length) {
  uint64_t longest = 0;
  for (int64_t k = 0; k < count; k++)
    if (storage[k] == ColumnStorage::real && length(k) > longest) longest = length(k);
  return longest;
}

#endif
