// The reader's second pass.
#include "reader_pass2.h"

#include <cstring>

#include "cells/classify_kernels.h"
#include "cells/column_types.h"
#include "reader.h"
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
    bool is_na = is_na_cell(na, cell);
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

// Only a cell of 256 bytes or more needs a copy to be converted; the
// message names the longest number cell of the row, which is that one.
bool fail_conversion(ReadRequest *request, const FirstPass *pass, const InputFill *fill) {
  uint64_t longest = 0;
  for (int64_t k = 0; k < pass->result_count; k++)
    if (fill->storage[k] == ColumnStorage::real) {
      uint64_t len = fill->cursor.cells[pass->result_columns[k]].len;
      if (len > longest) longest = len;
    }
  fail(&request->fault, FaultKind::conversion_out_of_memory);
  request->fault.count = (int64_t)longest;
  return false;
}

}  // namespace

bool start_input_fill(ReadRequest *request, const FirstPass *pass, int64_t index, InputFill *fill) {
  const ReadOptions *options = &request->options;
  select_input(request, index);
  if (!open_parser(request, options)) return false;
  fill->rows_expected = pass->input_rows[index];
  fill->stops_early = pass->input_stops_early[index];
  start_pass_progress(request, "Reading CSV", fill->rows_expected);
  fill->na = make_na_matcher(&options->na, options->quoted_na);
  fill->storage =
      (ColumnStorage *)read_alloc(request, (size_t)pass->result_count + 1, sizeof(ColumnStorage));
  if (fill->storage == nullptr) return false;
  for (int64_t k = 0; k < pass->result_count; k++)
    fill->storage[k] = column_type(pass->types[pass->result_columns[k]]).storage;
  memcpy(&fill->na_double, &NA_DOUBLE_BITS, sizeof fill->na_double);
  fill->rows_filled = 0;
  fill->header_pending = pass->effective_header;
  fill->done = 0;
  return row_cursor_start(request, &fill->cursor, options);
}

// The second pass trusts the first pass's checks of bytes and types; it
// only makes sure that the input still has the same shape.
bool fill_rows(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks,
               InputFill *fill, int64_t at, int64_t count, int64_t *stored) {
  const ReadOptions *options = &request->options;
  RowCursor *cursor = &fill->cursor;
  int64_t taken = 0;
  bool out_of_memory = false;
  while (!fill->done) {
    // A first pass that stopped at the row limit stops this one there too.
    if (fill->stops_early && fill->rows_filled == fill->rows_expected && !fill->header_pending) {
      fill->done = 1;
      break;
    }
    // Rows are pulled only while there is room for them, except past the
    // last expected one, where any further row means the input changed.
    if (taken == count && fill->rows_filled < fill->rows_expected) break;
    RowKind kind = pull_row(request, cursor, nullptr);
    if (kind == ROW_FAULT) return false;
    if (kind == ROW_END) {
      if (!check_end_of_input(request, cursor, nullptr)) return false;
      if (fill->rows_filled != fill->rows_expected) return fail_changed_input(request);
      fill->done = 1;
      break;
    }
    if (kind == ROW_BLANK) continue;
    if (fill->header_pending) {
      fill->header_pending = 0;
      continue;
    }
    if (cursor->cell_count != (uint64_t)pass->ncol || fill->rows_filled >= fill->rows_expected)
      return fail_changed_input(request);
    store_row(fill->na, fill->storage, options->conversion_mode, fill->na_double, pass, sinks,
              cursor->cells, at + taken, &out_of_memory);
    if (out_of_memory) return fail_conversion(request, pass, fill);
    taken++;
    fill->rows_filled += 1;
  }
  if (fill->done) close_input(&request->input);
  *stored += taken;
  return true;
}

bool fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  int64_t filled = 0;
  for (int64_t k = 0; k < pass->inputs_read; k++) {
    InputFill fill;
    if (!start_input_fill(request, pass, k, &fill)) return false;
    while (!fill.done)
      if (!fill_rows(request, pass, sinks, &fill, filled, (int64_t)pass->data_rows - filled,
                     &filled))
        return false;
  }
  return true;
}
