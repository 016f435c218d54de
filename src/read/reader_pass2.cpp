// The reader's second pass.
#include "reader_pass2.h"

#include <cstring>

#include "cells/classify_kernels.h"
#include "cells/column_types.h"
#include "cells/whole_numbers.h"
#include "reader_input.h"
#include "numeric/numeric_internal.h"
#include "reader_cells.h"
#include "reader_rows.h"

namespace {

// Stores one data row's cells into row i of the result columns. Every
// cell fitted its column's type in the first pass; false at one that no
// longer does, which was changed in between and must not become a value.
// Sets *out_of_memory when a conversion could not copy its cell.
bool store_row(const NaMatcher &na, const ColumnStorage *storage, int32_t conversion_mode,
               double na_double, const FirstPass *pass, const ColumnSinks *sinks,
               const vex_cell_info *cells, int64_t i, bool *out_of_memory) {
  for (int64_t k = 0; k < pass->result_count; k++) {
    const vex_cell_info &cell = cells[pass->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    bool is_na = is_na_cell(na, text, len);
    bool fits = true;
    switch (storage[k]) {
      case ColumnStorage::integer: {
        int32_t value = NA_INT32;
        if (!is_na) fits = tolvar::is_integer(text, len, &value);
        ((int32_t *)sinks->data[k])[i] = value;
        break;
      }
      case ColumnStorage::real: {
        double value = na_double;
        if (!is_na) {
          fits = tolvar::convert_if_double(conversion_mode, text, len, &value, out_of_memory);
          if (len > tolvar::kAlwaysExactDigits && tolvar::whole_number_is_inexact(text, len, value))
            sinks->inexact_wholes[k] += 1;
        }
        ((double *)sinks->data[k])[i] = value;
        break;
      }
      case ColumnStorage::logical:
        if (!is_na) fits = tolvar::is_logical(text, len);
        ((int32_t *)sinks->data[k])[i] = is_na ? NA_INT32 : tolvar_as_logical(text, len);
        break;
      case ColumnStorage::date: {
        double days = na_double;
        if (!is_na) fits = tolvar_is_date(text, len, &days);
        ((double *)sinks->data[k])[i] = days;
        break;
      }
      case ColumnStorage::datetime: {
        double seconds = na_double;
        if (!is_na) fits = tolvar_is_datetime(text, len, &seconds);
        ((double *)sinks->data[k])[i] = seconds;
        break;
      }
      case ColumnStorage::integer64: {
        int64_t value = INT64_MIN;  // bit64's NA
        if (!is_na) fits = tolvar_is_integer64(text, len, &value);
        memcpy((double *)sinks->data[k] + i, &value, sizeof value);
        break;
      }
      case ColumnStorage::string:
        if (!is_na)
          fits = is_plain_ascii(text, len) || tolvar_check_bytes(text, len) == TOLVAR_BYTES_OK;
        if (fits) sinks->strings.put(sinks->strings.context, k, i, is_na ? nullptr : text, len);
    }
    if (!fits) return false;
  }
  return true;
}

}  // namespace

// The second pass takes the first pass's types; it makes sure that the
// input still has the same shape and that every cell still fits, and that
// the file is still the one the first pass read when the pass ends.
static bool fill_rows(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  const ReadOptions *options = &request->options;
  if (!open_parser(request, options)) return false;
  if (request->host.reached != nullptr)
    request->host.reached(request->host.context, "second pass opened");
  start_pass_progress(request, "Reading CSV", pass->data_rows);
  const NaMatcher na = make_na_matcher(&options->na);
  ColumnStorage *storage =
      (ColumnStorage *)read_alloc(request, (size_t)pass->result_count + 1, sizeof(ColumnStorage));
  if (storage == nullptr) return false;
  for (int64_t k = 0; k < pass->result_count; k++)
    storage[k] = column_type(pass->types[pass->result_columns[k]]).storage;
  double na_double;
  memcpy(&na_double, &NA_DOUBLE_BITS, sizeof na_double);
  RowCursor cursor;
  if (!row_cursor_start(request, &cursor, options)) return false;
  int header_pending = pass->effective_header;
  double rows_filled = 0;
  bool out_of_memory = false;
  // A first pass that stopped at the row limit stops this one there too.
  while (!(pass->stopped_early && rows_filled == pass->data_rows && !header_pending)) {
    RowKind kind = pull_row(request, &cursor, nullptr);
    if (kind == ROW_FAULT) return false;
    if (kind == ROW_END) break;
    if (kind == ROW_BLANK) continue;
    if (header_pending) {
      header_pending = 0;
      continue;
    }
    if (cursor.cell_count != (uint64_t)pass->ncol || rows_filled >= pass->data_rows)
      return fail_changed_input(request);
    bool fits = store_row(na, storage, options->conversion_mode, na_double, pass, sinks,
                          cursor.cells, (int64_t)rows_filled, &out_of_memory);
    if (!fits && !out_of_memory) return fail_changed_input(request);
    if (out_of_memory) {
      // Only a cell of 256 bytes or more needs a copy; find it for the message.
      uint64_t longest = 0;
      for (int64_t k = 0; k < pass->result_count; k++)
        if (storage[k] == ColumnStorage::real) {
          uint64_t len = cursor.cells[pass->result_columns[k]].len;
          if (len > longest) longest = len;
        }
      fail(&request->fault, FaultKind::conversion_out_of_memory);
      request->fault.count = (int64_t)longest;
      return false;
    }
    rows_filled += 1;
  }
  if (!(pass->stopped_early && rows_filled == pass->data_rows)) {
    if (!check_end_of_input(request, &cursor, nullptr)) return false;
    if (rows_filled != pass->data_rows) return fail_changed_input(request);
  }
  return check_input_unchanged(request);
}

bool fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  if (!fill_rows(request, pass, sinks)) return false;
  close_input(&request->input);
  return true;
}
