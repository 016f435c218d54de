// The reader's second pass.
#include "reader_pass2.h"

#include <cstring>

#include "column_values.h"
#include "parallel/parallel_fill.h"
#include "reader_cells.h"
#include "reader_input.h"
#include "reader_rows.h"

namespace {

// The memory of result column k, for store_value.
inline void *column_memory(const ColumnSinks *sinks, int64_t k) { return sinks->data[k]; }

// Stores one data row's cells into row i of the result columns: the
// strings through the sink; the other cells here, or, when `parallel` is
// set, through the batch a worker converts. Sets *out_of_memory when a
// conversion could not copy its cell; false, with the fault, when a batch
// could not take the row.
bool store_row(ReadRequest *request, const NaMatcher &na, const ColumnStorage *storage,
               const FirstPass *pass, const ColumnSinks *sinks, const vex_cell_info *cells,
               int64_t i, bool *out_of_memory) {
  const int32_t mode = request->options.conversion_mode;
  for (int64_t k = 0; k < pass->result_count; k++) {
    const vex_cell_info &cell = cells[pass->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    if (storage[k] == ColumnStorage::string) {
      sinks->strings.put(sinks->strings.context, k, i, is_na_cell(na, text, len) ? nullptr : text,
                         len);
    } else if (request->parallel == nullptr) {
      store_value(storage[k], column_memory(sinks, k), i, text, len, is_na_cell(na, text, len),
                  mode, out_of_memory);
    }
  }
  return request->parallel == nullptr || parallel_fill_row(request, cells, i);
}

bool fail_changed_input(ReadRequest *request) {
  fail(&request->fault, FaultKind::changed_input);
  request->fault.path = request->input.path;
  return false;
}

// A fault of this thread at a later row than any batch handed over: an
// earlier row's fault in a batch comes first, as one thread would meet it.
bool fail_after_batches(ReadRequest *request) {
  if (request->parallel != nullptr) {
    ReadFault own = request->fault;
    if (!parallel_fill_finish(request)) return false;
    request->fault = own;
  }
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
  RowCursor cursor;
  if (!row_cursor_start(request, &cursor, options)) return false;
  if (!parallel_fill_start(request, pass, sinks, storage, &na)) return false;
  int header_pending = pass->effective_header;
  double rows_filled = 0;
  bool out_of_memory = false;
  // A first pass that stopped at the row limit stops this one there too.
  while (!(pass->stopped_early && rows_filled == pass->data_rows && !header_pending)) {
    RowKind kind = pull_row(request, &cursor, nullptr);
    if (kind == ROW_FAULT) return fail_after_batches(request);
    if (kind == ROW_END) break;
    if (kind == ROW_BLANK) continue;
    if (header_pending) {
      header_pending = 0;
      continue;
    }
    if (cursor.cell_count != (uint64_t)pass->ncol || rows_filled >= pass->data_rows) {
      fail_changed_input(request);
      return fail_after_batches(request);
    }
    if (!store_row(request, na, storage, pass, sinks, cursor.cells, (int64_t)rows_filled,
                   &out_of_memory))
      return false;
    if (out_of_memory) {
      fail(&request->fault, FaultKind::conversion_out_of_memory);
      request->fault.count = (int64_t)longest_real_cell(
          storage, pass->result_count,
          [&](int64_t k) { return cursor.cells[pass->result_columns[k]].len; });
      return false;
    }
    rows_filled += 1;
  }
  if (request->parallel != nullptr && !parallel_fill_finish(request)) return false;
  if (pass->stopped_early && rows_filled == pass->data_rows) return true;
  if (!check_end_of_input(request, &cursor, nullptr)) return false;
  if (rows_filled != pass->data_rows) return fail_changed_input(request);
  return true;
}

bool fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  bool filled = fill_rows(request, pass, sinks);
  parallel_fill_release(request);
  if (!filled) return false;
  close_input(&request->input);
  return true;
}
