// One cell's value stored into its column's memory: the one body of
// conversion that the second pass runs, on R's thread or on a worker.
#ifndef TOLVAR_COLUMN_VALUES_H
#define TOLVAR_COLUMN_VALUES_H

#include <cstdint>
#include <cstring>

#include "cells/classify_kernels.h"
#include "cells/column_types.h"
#include "cells/whole_numbers.h"
#include "numeric/numeric_internal.h"
#include "read/reader_cells.h"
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
// memory is `column`. Every cell fitted its column's type in the first
// pass; false at one that no longer does, which was changed in between and
// must not become a value. A whole number that a double column cannot hold
// exactly adds 1 to *inexact_wholes. Sets *out_of_memory when a conversion
// could not copy its cell.
// Numbers are read through the read's marks, dates and date-times through
// its formats. A date-time column in a zone other than UTC has `fractions`:
// its cells written without an offset keep their wall-clock time in the
// column, as if it were UTC, and the fraction of their seconds there, for
// the zone's rules to place; the rest have -1 there. In line: every
// row loop of the second pass calls it for every cell, and a call there
// cost 7% of a number read.
TOLVAR_ALWAYS_INLINE bool store_value(ColumnStorage storage, void *column, int64_t i,
                                      const char *text, size_t len, bool is_na,
                                      int32_t conversion_mode, double *inexact_wholes,
                                      bool *out_of_memory, const CellForms &forms,
                                      double *fractions) {
  bool fits = true;
  switch (storage) {
    case ColumnStorage::integer: {
      int32_t value = NA_INT32;
      // Marks are never digits or signs: an integer's own text is its plain
      // form under any marks, and most cells of an integer column are one.
      if (!is_na && !tolvar::is_integer(text, len, &value)) {
        const ShortMarkedNumber marked = read_marked_number(forms, text, len);
        if (marked.form >= 0) {
          fits = marked.is_int32();
          const int32_t magnitude = static_cast<int32_t>(fits ? marked.mantissa() : 0);
          value = !fits ? NA_INT32 : marked.negative ? -magnitude : magnitude;
        } else {
          fits = !forms.plain_marks && as_plain_number(forms, text, len) &&
                 tolvar::is_integer(text, len, &value);
        }
      }
      ((int32_t *)column)[i] = value;
      break;
    }
    case ColumnStorage::real: {
      double value = na_double();
      if (!is_na) {
        // A marked number read from its masks is converted from its parts;
        // with at most 15 digits a whole number is always exact.
        const ShortMarkedNumber marked = read_marked_number(forms, text, len);
        if (marked.form == 0) {
          fits = false;
        } else if (!(marked.has_value && marked.digits <= tolvar::kAlwaysExactDigits &&
                     tolvar::convert_decimal_parts(conversion_mode, marked.negative,
                                                   marked.mantissa(), marked.exp10, &value))) {
          fits = as_plain_number(forms, text, len) &&
                 tolvar::convert_if_double(conversion_mode, text, len, &value, out_of_memory);
          if (tolvar::counts_as_inexact_whole(text, len, value)) *inexact_wholes += 1;
        }
      }
      ((double *)column)[i] = value;
      break;
    }
    case ColumnStorage::logical:
      if (!is_na) fits = tolvar::is_logical(text, len);
      ((int32_t *)column)[i] = is_na ? NA_INT32 : tolvar_as_logical(text, len);
      break;
    case ColumnStorage::date: {
      double days = na_double();
      if (!is_na && !(fits = read_date(forms.dates, text, len, &days))) days = na_double();
      ((double *)column)[i] = days;
      break;
    }
    case ColumnStorage::datetime: {
      LocalTime local;
      double value = na_double();
      double fraction = -1;
      if (!is_na && (fits = read_datetime(forms.dates, text, len, &local))) {
        if (fractions != nullptr && !local.has_offset) {
          value = (double)local.whole;
          fraction = local.fraction;
        } else {
          value = (double)local.whole + local.fraction;
        }
      }
      ((double *)column)[i] = value;
      if (fractions != nullptr) fractions[i] = fraction;
      break;
    }
    case ColumnStorage::time: {
      double seconds = na_double();
      if (!is_na && !(fits = read_time_of_day(text, len, &seconds))) seconds = na_double();
      ((double *)column)[i] = seconds;
      break;
    }
    case ColumnStorage::integer64: {
      int64_t value = INT64_MIN;  // bit64's NA
      if (!is_na)
        fits = as_plain_number(forms, text, len) && tolvar_is_integer64(text, len, &value);
      memcpy((double *)column + i, &value, sizeof value);
      break;
    }
    case ColumnStorage::string: break;  // made by the caller, through R
  }
  return fits;
}

// Whether a conversion mode calls R's own converter, which only R's thread
// may run: double columns are then converted there.
inline bool conversion_calls_r(int32_t mode) {
  return mode != TOLVAR_STRTOD_DOUBLE_FAST && mode != TOLVAR_STRTOD_LONG_FAST &&
         mode != TOLVAR_STRTOD_LONG && mode != TOLVAR_STRTOD_DOUBLE;
}

// The length of the longest cell of a row's double columns, which names
// the cell a conversion could not copy (only long cells need a copy);
// `cell_length(k)` is the length of result column k's cell.
template <class CellLength>
uint64_t longest_real_cell(const ColumnStorage *storage, int64_t count, CellLength cell_length) {
  uint64_t longest = 0;
  for (int64_t k = 0; k < count; k++)
    if (storage[k] == ColumnStorage::real && cell_length(k) > longest) longest = cell_length(k);
  return longest;
}

#endif
