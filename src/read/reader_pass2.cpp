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

// Huge pages for the memory of the number and logical columns. The list of
// blocks is released at once, since a chunked read comes here per chunk.
void advise_column_memory(const ColumnSinks *sinks, int64_t ncol) {
  const void *transient = vmaxget();
  MemoryBlock *blocks = (MemoryBlock *)R_alloc((size_t)ncol + 1, sizeof(MemoryBlock));
  size_t count = 0;
  for (int64_t j = 0; j < ncol; j++) {
    if (sinks->data[j] == nullptr) continue;
    SEXP column = sinks->columns[j];
    size_t element = TYPEOF(column) == REALSXP ? sizeof(double) : sizeof(int);
    blocks[count++] = {(char *)sinks->data[j], (size_t)XLENGTH(column) * element};
  }
  advise_huge_pages(blocks, count);
  vmaxset(transient);
}

// Stores one data row's cells into row i of the result columns.
void store_row(const NaMatcher &na, const ColumnStorage *storage, const FirstPass *pass,
               const ColumnSinks *sinks, const vex_cell_info *cells, R_xlen_t i) {
  for (int64_t k = 0; k < sinks->count; k++) {
    const vex_cell_info &cell = cells[pass->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    bool is_na = is_na_cell(na, text, len);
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

void set_up_sinks(const FirstPass *pass, bool with_id, ColumnSinks *sinks) {
  int64_t ncol = pass->result_count;
  sinks->result = R_NilValue;
  sinks->with_id = with_id;
  sinks->id_column = R_NilValue;
  sinks->count = ncol;
  sinks->storage = (ColumnStorage *)R_alloc((size_t)ncol + 1, sizeof(ColumnStorage));
  sinks->columns = (SEXP *)R_alloc((size_t)ncol + 1, sizeof(SEXP));
  sinks->data = (void **)R_alloc((size_t)ncol + 1, sizeof(void *));
  sinks->string_cache = (StringCache *)R_alloc((size_t)ncol + 1, sizeof(StringCache));
  sinks->text_columns = 0;
  for (int64_t k = 0; k < ncol; k++) {
    sinks->storage[k] = column_type(pass->types[pass->result_columns[k]]).storage;
    if (sinks->storage[k] == ColumnStorage::string) sinks->text_columns++;
  }
  // Only the character columns get string tables, handed out in column order.
  StringCache *text_caches = allocate_string_caches(sinks->text_columns);
  for (int64_t k = 0, t = 0; k < ncol; k++)
    if (sinks->storage[k] == ColumnStorage::string) sinks->string_cache[k] = text_caches[t++];
  // tolvar_as_double reads the mode for every cell; it cannot change
  // during the pass, so it is read once.
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  sinks->conversion_mode = tolvar_strtod_mode;
}

SEXP allocate_columns(const FirstPass *pass, ColumnSinks *sinks, R_xlen_t nrow) {
  int64_t ncol = sinks->count;
  int64_t first = sinks->with_id ? 1 : 0;
  SEXP result = PROTECT(Rf_allocVector(VECSXP, ncol + first));
  sinks->result = result;
  if (first) {
    sinks->id_column = Rf_allocVector(STRSXP, nrow);
    SET_VECTOR_ELT(result, 0, sinks->id_column);
  }
  for (int64_t j = 0; j < ncol; j++) {
    const ColumnType &type = column_type(pass->types[pass->result_columns[j]]);
    SEXP column = Rf_allocVector(type.vector_type, nrow);
    SET_VECTOR_ELT(result, j + first, column);
    set_column_class(column, type);
    sinks->columns[j] = column;
    sinks->data[j] = column_data(column);
  }
  advise_column_memory(sinks, ncol);
  // The strings the tables hold were kept alive by the columns of an
  // earlier chunk, which R may since have collected.
  for (int64_t j = 0; j < ncol; j++)
    if (sinks->storage[j] == ColumnStorage::string) clear_string_cache(&sinks->string_cache[j]);
  UNPROTECT(1);
  return result;
}

void input_fill_start(InputFill *fill, const ReadOptions *options, const FirstPass *pass,
                      double rows_expected, bool stops_early) {
  row_cursor_start(&fill->cursor, options);
  fill->rows_expected = rows_expected;
  fill->rows_filled = 0;
  fill->header_pending = pass->effective_header;
  fill->stops_early = stops_early;
  fill->done = 0;
}

// The second pass trusts the first pass's checks of bytes and types; it
// only makes sure that the input still has the same shape.
R_xlen_t fill_rows(const ReadOptions *options, ReadInput *input, const FirstPass *pass,
                   const ColumnSinks *sinks, InputFill *fill, R_xlen_t at, R_xlen_t count) {
  const NaMatcher na = make_na_matcher(&options->na);
  RowCursor *cursor = &fill->cursor;
  R_xlen_t stored = 0;
  while (!fill->done) {
    // A first pass that stopped at the row limit stops this one there too.
    if (fill->stops_early && fill->rows_filled == fill->rows_expected && !fill->header_pending) {
      fill->done = 1;
      break;
    }
    // Rows are pulled only while there is room for them, except past the
    // last expected one, where any further row means the input changed.
    if (stored == count && fill->rows_filled < fill->rows_expected) break;
    RowKind kind = pull_row(input, cursor, R_NilValue);
    if (kind == ROW_END) {
      check_end_of_input(input, cursor, R_NilValue);
      if (fill->rows_filled != fill->rows_expected) raise_changed_input(input->path);
      fill->done = 1;
      break;
    }
    if (kind == ROW_BLANK) continue;
    if (fill->header_pending) {
      fill->header_pending = 0;
      continue;
    }
    if (cursor->cell_count != (uint64_t)pass->ncol || fill->rows_filled >= fill->rows_expected)
      raise_changed_input(input->path);
    store_row(na, sinks->storage, pass, sinks, cursor->cells, at + stored);
    if (sinks->id_column != R_NilValue) SET_STRING_ELT(sinks->id_column, at + stored, input->name);
    stored++;
    fill->rows_filled += 1;
  }
  return stored;
}
