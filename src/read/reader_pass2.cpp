// The reader's second pass.
#include "reader_pass2.h"

#include <cstring>

#include "cells/column_types.h"
#include "column_values.h"
#include "parallel/parallel_copy.h"
#include "parallel/parallel_fill.h"
#include "parallel/parallel_read.h"
#include "reader.h"
#include "reader_input.h"
#include "reader_cells.h"
#include "reader_rows.h"

namespace {

// Stores one data row's cells into row i of the result columns: the
// strings through the sink; the other cells here, or, while workers run,
// into the batch they convert. Every cell fitted its column's type in the
// first pass; false at one that no longer does, which was changed in
// between and must not become a value. Sets *out_of_memory when a
// conversion could not copy its cell, and *batch_failed when a batch could
// not take the row (the fault is then set).
bool store_row(ReadRequest *request, const InputFill *fill, const ReadPlan *plan,
               const ColumnSinks *sinks, const vex_cell_info *cells, int64_t i, bool *out_of_memory,
               bool *batch_failed) {
  const int32_t mode = request->options.conversion_mode;
  for (int64_t k = 0; k < plan->result_count; k++) {
    const vex_cell_info &cell = cells[plan->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    bool is_na = is_na_cell(fill->na, cell);
    bool fits = true;
    if (fill->storage[k] == ColumnStorage::string) {
      // Text the first pass made is still checked: bytes no longer text
      // are an input changed in between, as in any other column.
      if (!is_na) fits = is_valid_text(text, len);
      if (fits && !fill->made[k])
        sinks->strings.put(sinks->strings.context, k, i, is_na ? nullptr : text, len);
    } else if (request->parallel == nullptr) {
      fits = store_value(fill->storage[k], sinks->data[k], i, text, len, is_na, mode,
                         &sinks->inexact_wholes[k], out_of_memory, plan->forms,
                         sinks->zone_fractions[k]);
    }
    if (!fits) return false;
  }
  if (request->parallel != nullptr && !parallel_fill_row(request, cells, i)) *batch_failed = true;
  return true;
}

// Only a cell of 256 bytes or more needs a copy to be converted; the
// message names the longest number cell of the row, which is that one.
bool fail_conversion(ReadRequest *request, const ReadPlan *plan, const InputFill *fill) {
  fail(&request->fault, FaultKind::conversion_out_of_memory);
  request->fault.count = (int64_t)longest_real_cell(
      fill->storage, plan->result_count,
      [&](int64_t k) { return fill->cursor.cells[plan->result_columns[k]].len; });
  return false;
}

}  // namespace

bool start_input_fill(ReadRequest *request, const ReadPlan *plan, int64_t index, InputFill *fill) {
  const ReadOptions *options = &request->options;
  select_input(request, index);
  if (!open_parser(request, plan->delimiter)) return false;
  if (request->host.reached != nullptr)
    request->host.reached(request->host.context, "second pass opened");
  fill->rows_expected = plan->input_rows[index];
  fill->stops_early = plan->input_stops_early[index];
  start_pass_progress(request, "Reading CSV", fill->rows_expected);
  fill->na = make_na_matcher(&options->na, options->quoted_text);
  fill->storage =
      (ColumnStorage *)read_alloc(request, (size_t)plan->result_count + 1, sizeof(ColumnStorage));
  fill->made = (bool *)read_alloc(request, (size_t)plan->result_count + 1, sizeof(bool));
  if (fill->storage == nullptr || fill->made == nullptr) return false;
  for (int64_t k = 0; k < plan->result_count; k++) {
    fill->storage[k] = column_type(plan->types[plan->result_columns[k]]).storage;
    fill->made[k] = text_kept(plan, plan->result_columns[k]);
  }
  fill->rows_filled = 0;
  fill->header_pending = plan->effective_header;
  fill->done = 0;
  return row_cursor_start(request, &fill->cursor, options) &&
         row_cursor_set_width(request, &fill->cursor, plan->ncol);
}

// The second pass takes the first pass's types; it makes sure that the
// input still has the same shape and that every cell still fits, and that
// the file is still the one the first pass read when the pass ends.
static bool store_rows(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
                       InputFill *fill, int64_t at, int64_t count, int64_t *stored) {
  RowCursor *cursor = &fill->cursor;
  int64_t taken = 0;
  bool out_of_memory = false;
  while (!fill->done) {
    // A first pass that stopped at the row limit stops this one there too.
    if (fill->stops_early && fill->rows_filled == fill->rows_expected && !fill->header_pending) {
      if (!check_input_unchanged(request)) return false;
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
      if (!check_input_unchanged(request)) return false;
      fill->done = 1;
      break;
    }
    if (kind == ROW_BLANK) continue;
    if (fill->header_pending) {
      fill->header_pending = 0;
      continue;
    }
    if (cursor->cell_count != (uint64_t)plan->ncol || fill->rows_filled >= fill->rows_expected)
      return fail_changed_input(request);
    bool batch_failed = false;
    bool fits = store_row(request, fill, plan, sinks, cursor->cells, at + taken, &out_of_memory,
                          &batch_failed);
    if (batch_failed) return false;
    if (out_of_memory) return fail_conversion(request, plan, fill);
    if (!fits) return fail_changed_input(request);
    taken++;
    fill->rows_filled += 1;
  }
  if (fill->done) close_pass(request);
  *stored += taken;
  return true;
}

// The workers, if any, serve one call of fill_rows: the sinks may change
// between calls.
bool fill_rows(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
               InputFill *fill, int64_t at, int64_t count, int64_t *stored) {
  if (!parallel_fill_start(request, plan, sinks, fill->storage, &fill->na, count)) return false;
  bool stored_all = store_rows(request, plan, sinks, fill, at, count, stored);
  if (request->parallel != nullptr) {
    // A fault of this thread lies after every row handed over: a batch's
    // fault, at an earlier row, comes first, as with one thread.
    ReadFault own = request->fault;
    if (!parallel_fill_finish(request))
      stored_all = false;
    else if (!stored_all)
      request->fault = own;
  }
  parallel_fill_release(request);
  return stored_all;
}

namespace {

// The columns from the numbers the first pass kept, when it kept them for
// the whole result: 1 when filled, 0 when the second pass must read them,
// -1 (with the fault) when the file is no longer the one the first pass
// read or memory runs out.
int fill_from_kept_numbers(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks) {
  if (!fills_from_kept_numbers(plan)) return 0;
  KeptNumbers *kept = plan->kept;
  const size_t count = (size_t)plan->result_count + 1;
  int64_t *position = (int64_t *)read_alloc(request, count, sizeof(int64_t));
  KeptStorage *storage = (KeptStorage *)read_alloc(request, count, sizeof(KeptStorage));
  int64_t *checked_position =
      (int64_t *)read_alloc(request, (size_t)plan->ncol + 1, sizeof(int64_t));
  if (position == nullptr || storage == nullptr || checked_position == nullptr) return -1;
  // Where each column's values lie in a kept row: its place among the
  // checked columns, found once for all (a table may have 65,536 columns).
  for (int64_t c = 0; c < plan->checked_count; c++) checked_position[plan->checked[c]] = c;
  for (int64_t k = 0; k < plan->result_count; k++) {
    position[k] = checked_position[plan->result_columns[k]];
    kept_column_storage(plan, plan->result_columns[k], &storage[k]);
  }
  // As the second pass would at its end: a file changed since is refused.
  select_input(request, 0);
  if (!check_input_unchanged(request)) return -1;
  const size_t blocks = kept_block_count(kept);
  KeptBlock **block_list = (KeptBlock **)read_alloc(request, blocks + 1, sizeof(KeptBlock *));
  int64_t *first_rows = (int64_t *)read_alloc(request, blocks + 1, sizeof(int64_t));
  int64_t *group_starts = (int64_t *)read_alloc(request, count + 1, sizeof(int64_t));
  if (block_list == nullptr || first_rows == nullptr || group_starts == nullptr) return -1;
  for (int64_t k = 0; k < plan->result_count; k++)
    if (storage[k] == KeptStorage::real)
      sinks->inexact_wholes[k] += kept->inexact_wholes[position[k]];
  const KeptCopy copy = {plan->result_count,
                         position,
                         storage,
                         sinks->data,
                         kept->direct,
                         kept->direct_stride,
                         kept->direct != nullptr ? (int64_t)kept->rows : 0};
  const KeptBlocks listed = {block_list, first_rows, blocks};
  copy_kept_numbers(request, kept, copy, listed, group_starts);
  for (int64_t k = 0; k < plan->result_count; k++)
    if (storage[k] == KeptStorage::missing_text)
      for (int64_t i = 0; i < (int64_t)plan->data_rows; i++)
        sinks->strings.put(sinks->strings.context, k, i, nullptr, 0);
  stop_kept_numbers(kept);
  return 1;
}

}  // namespace

namespace {

// The strings of the text the first pass kept, into their result columns.
bool fill_from_kept_text(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks) {
  KeptText *kept = plan->text;
  if (kept == nullptr) return true;
  if (kept->active) {
    // Each kept column's result column, found once for all (a table may
    // have 65,536 columns): -1 for one left out of the result.
    int64_t *result_of = (int64_t *)read_alloc(request, (size_t)kept->count + 1, sizeof(int64_t));
    int64_t *result_column =
        (int64_t *)read_alloc(request, (size_t)plan->ncol + 1, sizeof(int64_t));
    if (result_of == nullptr || result_column == nullptr) return false;
    for (int64_t j = 0; j < plan->ncol; j++) result_column[j] = -1;
    for (int64_t k = 0; k < plan->result_count; k++) result_column[plan->result_columns[k]] = k;
    for (int64_t m = 0; m < kept->count; m++) result_of[m] = result_column[kept->list[m]];
    // Making the strings is the larger part of such a read: it shows its
    // progress, and stays interruptible, run by run.
    start_pass_progress(request, "Reading CSV", plan->data_rows);
    const TextPoll poll = {
        request, [](void *context, double row) { poll_host_at((ReadRequest *)context, row); }};
    for (size_t r = 0; r < kept->run_count; r++) {
      put_kept_text_run(kept, r, result_of, sinks->strings, poll);
      poll_host_at(request,
                   r + 1 < kept->run_count ? (double)kept->first_rows[r + 1] : plan->data_rows);
    }
  }
  release_kept_text(kept);
  return true;
}

}  // namespace

bool fill_columns(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks) {
  if (!fill_from_kept_text(request, plan, sinks)) return false;
  const int kept = fill_from_kept_numbers(request, plan, sinks);
  if (kept != 0) return kept > 0;
  int64_t filled = 0;
  for (int64_t k = 0; k < plan->inputs_read; k++) {
    InputFill fill;
    if (!start_input_fill(request, plan, k, &fill)) return false;
    if (can_read_chunks_in_parallel(request, plan, k)) {
      // The rows before the first chunk on this thread, as the first pass
      // read them; then the chunks on every thread.
      const int64_t prefix = (int64_t)plan->input_chunks[k].prefix_data_rows;
      int64_t stored = 0;
      if (!store_rows(request, plan, sinks, &fill, filled, prefix, &stored)) return false;
      if (stored != prefix || fill.done) return fail_changed_input(request);
      if (!read_chunks_in_parallel(request, plan, sinks, &fill, filled + prefix)) return false;
      filled += (int64_t)fill.rows_filled;
      continue;
    }
    while (!fill.done)
      if (!fill_rows(request, plan, sinks, &fill, filled, (int64_t)plan->data_rows - filled,
                     &filled))
        return false;
  }
  return true;
}

bool fail_cell_value(ReadRequest *request, const ReadPlan *plan, int64_t result_column,
                     double data_row) {
  // The input that holds the row, and the row's place in it.
  int64_t index = 0;
  while (index + 1 < plan->inputs_read && data_row >= plan->input_rows[index])
    data_row -= plan->input_rows[index++];
  select_input(request, index);
  if (!open_parser(request, plan->delimiter)) return false;
  RowCursor cursor;
  if (!row_cursor_start(request, &cursor, &request->options) ||
      !row_cursor_set_width(request, &cursor, plan->ncol))
    return false;
  int header_pending = plan->effective_header;
  double rows_seen = 0;
  const int64_t j = plan->result_columns[result_column];
  for (;;) {
    RowKind kind = pull_row(request, &cursor, nullptr);
    if (kind == ROW_FAULT) return false;
    if (kind == ROW_END) return fail_changed_input(request);
    if (kind == ROW_BLANK) continue;
    if (header_pending) {
      header_pending = 0;
      continue;
    }
    if (cursor.cell_count != (uint64_t)plan->ncol) return fail_changed_input(request);
    if (rows_seen++ < data_row) continue;
    const vex_cell_info &cell = cursor.cells[j];
    return fail_value(&request->fault, cursor.row, j, &plan->names, plan->types[j],
                      (const char *)cell.str, (size_t)cell.len);
  }
}
