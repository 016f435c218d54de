// The reader's second pass.
#include "reader_pass2.h"

#include <cstring>

#include "cells/classify_kernels.h"
#include "cells/column_types.h"
#include "reader_input.h"
#include "numeric/numeric_internal.h"
#include "reader_cells.h"
#include "reader_rows.h"

namespace {

// Stores one data row's cells into row i of the result columns. Sets
// *out_of_memory when a conversion could not copy its cell.
void store_row(const NaMatcher &na, const ColumnStorage *storage, int32_t conversion_mode,
               double na_double, const FirstPass *pass, const ColumnSinks *sinks,
               const vex_cell_info *cells, int64_t i, bool *out_of_memory) {
  for (int64_t k = 0; k < pass->result_count; k++) {
    const vex_cell_info &cell = cells[pass->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    bool is_na = is_na_cell(na, text, len);
    switch (storage[k]) {
      case ColumnStorage::integer: {
        int32_t value = NA_INT32;  // stays NA unless the text is an integer
        if (!is_na) tolvar::is_integer(text, len, &value);
        ((int32_t *)sinks->data[k])[i] = value;
        break;
      }
      case ColumnStorage::real:
        ((double *)sinks->data[k])[i] =
            is_na ? na_double : tolvar::convert_in_mode(conversion_mode, text, len, out_of_memory);
        break;
      case ColumnStorage::logical:
        ((int32_t *)sinks->data[k])[i] = is_na ? NA_INT32 : tolvar_as_logical(text, len);
        break;
      case ColumnStorage::date: {
        double days = na_double;  // stays NA unless the text is a date
        if (!is_na) tolvar_is_date(text, len, &days);
        ((double *)sinks->data[k])[i] = days;
        break;
      }
      case ColumnStorage::datetime: {
        double seconds = na_double;
        if (!is_na) tolvar_is_datetime(text, len, &seconds);
        ((double *)sinks->data[k])[i] = seconds;
        break;
      }
      case ColumnStorage::integer64: {
        int64_t value = INT64_MIN;  // bit64's NA
        if (!is_na) tolvar_is_integer64(text, len, &value);
        memcpy((double *)sinks->data[k] + i, &value, sizeof value);
        break;
      }
      case ColumnStorage::string:
        sinks->strings.put(sinks->strings.context, k, i, is_na ? nullptr : text, len);
    }
  }
}

bool fail_changed_input(ReadRequest *request) {
  fail(&request->fault, FaultKind::changed_input);
  request->fault.path = request->input.path;
  return false;
}

}  // namespace

// The second pass trusts the first pass's checks of bytes and types; it
// only makes sure that the input still has the same shape.
static bool fill_rows(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  const ReadOptions *options = &request->options;
  if (!open_parser(request, options)) return false;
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
    store_row(na, storage, options->conversion_mode, na_double, pass, sinks, cursor.cells,
              (int64_t)rows_filled, &out_of_memory);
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
  if (pass->stopped_early && rows_filled == pass->data_rows) return true;
  if (!check_end_of_input(request, &cursor, nullptr)) return false;
  if (rows_filled != pass->data_rows) return fail_changed_input(request);
  return true;
}

bool fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  if (!fill_rows(request, pass, sinks)) return false;
  close_input(&request->input);
  return true;
}
