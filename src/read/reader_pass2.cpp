// The reader's second pass.
#include "reader_pass2.h"

#include <cstring>

#include "cells/classify_kernels.h"
#include "cells/column_types.h"
#include "memory_advice.h"
#include "numeric/numeric_internal.h"
#include "reader_cells.h"
#include "r/reader_errors.h"
#include "reader_rows.h"

namespace {

// The memory of a logical, integer or double column, which the pass writes
// from first row to last; character columns are filled through R.
void *column_data(SEXP column) {
  switch (TYPEOF(column)) {
    case LGLSXP: return LOGICAL(column);
    case INTSXP: return INTEGER(column);
    case REALSXP: return REAL(column);
    default: return nullptr;
  }
}

// Huge pages for the memory of the number and logical columns.
void advise_column_memory(const ColumnSinks *sinks, int64_t ncol) {
  MemoryBlock *blocks = (MemoryBlock *)R_alloc((size_t)ncol, sizeof(MemoryBlock));
  size_t count = 0;
  for (int64_t j = 0; j < ncol; j++) {
    if (sinks->data[j] == nullptr) continue;
    SEXP column = sinks->columns[j];
    size_t element = TYPEOF(column) == REALSXP ? sizeof(double) : sizeof(int);
    blocks[count++] = {(char *)sinks->data[j], (size_t)XLENGTH(column) * element};
  }
  advise_huge_pages(blocks, count);
}

// Stores one data row's cells into row i of the result columns.
void store_row(const NaMatcher &na, const ColumnStorage *storage, const FirstPass *pass,
               const ColumnSinks *sinks, const vex_cell_info *cells, R_xlen_t i) {
  for (int64_t k = 0; k < pass->result_count; k++) {
    const vex_cell_info &cell = cells[pass->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    bool is_na = is_na_cell(na, cell);
    switch (storage[k]) {
      case ColumnStorage::integer: {
        int32_t value = NA_INTEGER;  // stays NA unless the text is an integer
        if (!is_na) tolvar::is_integer(text, len, &value);
        ((int *)sinks->data[k])[i] = value;
        break;
      }
      case ColumnStorage::real:
        ((double *)sinks->data[k])[i] =
            is_na ? NA_REAL : tolvar::convert_in_mode(sinks->conversion_mode, text, len);
        break;
      case ColumnStorage::logical:
        ((int *)sinks->data[k])[i] = is_na ? NA_LOGICAL : tolvar_as_logical(text, len);
        break;
      case ColumnStorage::date: {
        double days = NA_REAL;  // stays NA unless the text is a date
        if (!is_na) tolvar_is_date(text, len, &days);
        ((double *)sinks->data[k])[i] = days;
        break;
      }
      case ColumnStorage::datetime: {
        double seconds = NA_REAL;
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
        SET_STRING_ELT(sinks->columns[k], i,
                       is_na ? NA_STRING : column_string(&sinks->string_cache[k], text, len));
    }
  }
}

}  // namespace

SEXP allocate_columns(const FirstPass *pass, ColumnSinks *sinks) {
  int64_t ncol = pass->result_count;
  R_xlen_t nrow = (R_xlen_t)pass->data_rows;
  SEXP result = PROTECT(Rf_allocVector(VECSXP, ncol));
  sinks->result = result;
  sinks->columns = (SEXP *)R_alloc((size_t)ncol, sizeof(SEXP));
  sinks->data = (void **)R_alloc((size_t)ncol, sizeof(void *));
  sinks->string_cache = (StringCache *)R_alloc((size_t)ncol, sizeof(StringCache));
  int64_t text_columns = 0;
  for (int64_t j = 0; j < ncol; j++) {
    const ColumnType &type = column_type(pass->types[pass->result_columns[j]]);
    SEXP column = Rf_allocVector(type.vector_type, nrow);
    SET_VECTOR_ELT(result, j, column);
    set_column_class(column, type);
    sinks->columns[j] = column;
    sinks->data[j] = column_data(column);
    if (sinks->data[j] == nullptr) text_columns++;
  }
  advise_column_memory(sinks, ncol);
  // Only the character columns get string tables, handed out in column order.
  StringCache *text_caches = allocate_string_caches(text_columns);
  for (int64_t j = 0, k = 0; j < ncol; j++)
    if (sinks->data[j] == nullptr) sinks->string_cache[j] = text_caches[k++];

  // tolvar_as_double reads the mode for every cell; it cannot change
  // during the pass, so it is read once.
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  sinks->conversion_mode = tolvar_strtod_mode;
  UNPROTECT(1);
  return result;
}

// The second pass trusts the first pass's checks of bytes and types; it
// only makes sure that the input still has the same shape.
void fill_columns(const ReadOptions *options, ReadInput *input, const FirstPass *pass,
                  const ColumnSinks *sinks) {
  const NaMatcher na = make_na_matcher(&options->na, options->quoted_na);
  ColumnStorage *storage =
      (ColumnStorage *)R_alloc((size_t)pass->result_count + 1, sizeof(ColumnStorage));
  for (int64_t k = 0; k < pass->result_count; k++)
    storage[k] = column_type(pass->types[pass->result_columns[k]]).storage;
  RowCursor cursor;
  row_cursor_start(&cursor, options);
  int header_pending = pass->effective_header;
  double rows_filled = 0;
  // A first pass that stopped at the row limit stops this one there too.
  while (!(pass->stopped_early && rows_filled == pass->data_rows && !header_pending)) {
    RowKind kind = pull_row(input, &cursor, R_NilValue);
    if (kind == ROW_END) break;
    if (kind == ROW_BLANK) continue;
    if (header_pending) {
      header_pending = 0;
      continue;
    }
    if (cursor.cell_count != (uint64_t)pass->ncol || rows_filled >= pass->data_rows)
      raise_changed_input(input->path);
    store_row(na, storage, pass, sinks, cursor.cells, (R_xlen_t)rows_filled);
    rows_filled += 1;
  }
  if (pass->stopped_early && rows_filled == pass->data_rows) return;
  check_end_of_input(input, &cursor, R_NilValue);
  if (rows_filled != pass->data_rows) raise_changed_input(input->path);
}
