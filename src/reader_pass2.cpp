// The reader's second pass and the assembly of the data frame.
#include "reader_pass2.h"

#include <cstring>

#include "classify_kernels.h"
#include "memory_advice.h"
#include "numeric_internal.h"
#include "reader_cells.h"
#include "reader_errors.h"
#include "reader_input.h"
#include "reader_rows.h"
#include "reader_strings.h"

namespace {

// Where each column's values go: numbers and logicals straight into the
// vector's memory; text through R, with each column's recent strings kept
// so that repeated values reuse their R string.
struct ColumnSinks {
  SEXP result;                // the list of column vectors
  SEXP *columns;              // each column vector, for the string setter
  void **data;                // data pointer of each logical, integer or double column
  StringCache *string_cache;  // recent strings of each character column
  int32_t conversion_mode;    // how double cells are converted, fixed for the pass
};

SEXP allocate_column(int type, R_xlen_t length) {
  switch (type) {
    case TOLVAR_LOGICAL: return Rf_allocVector(LGLSXP, length);
    case TOLVAR_INTEGER: return Rf_allocVector(INTSXP, length);
    case TOLVAR_DOUBLE: return Rf_allocVector(REALSXP, length);
    default: return Rf_allocVector(STRSXP, length);
  }
}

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

void store_row(const NaMatcher &na, const FirstPass *pass, const ColumnSinks *sinks,
               const vex_cell_info *cells, R_xlen_t i) {
  for (int64_t j = 0; j < pass->ncol; j++) {
    const char *text = (const char *)cells[j].str;
    size_t len = (size_t)cells[j].len;
    bool is_na = is_na_cell(na, text, len);
    switch (pass->types[j]) {
      case TOLVAR_INTEGER: {
        int32_t value = NA_INTEGER;  // stays NA unless the text is an integer
        if (!is_na) tolvar::is_integer(text, len, &value);
        ((int *)sinks->data[j])[i] = value;
        break;
      }
      case TOLVAR_DOUBLE:
        ((double *)sinks->data[j])[i] =
            is_na ? NA_REAL : tolvar::convert_in_mode(sinks->conversion_mode, text, len);
        break;
      case TOLVAR_LOGICAL:
        ((int *)sinks->data[j])[i] = is_na ? NA_LOGICAL : tolvar_as_logical(text, len);
        break;
      default:
        SET_STRING_ELT(sinks->columns[j], i,
                       is_na ? NA_STRING : column_string(&sinks->string_cache[j], text, len));
    }
  }
}

// Parses the input again and fills the columns. The second pass trusts the
// first pass's checks of bytes and types; it only makes sure that the
// input still has the same shape, so that no write lands outside a column.
void fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  open_parser(request, request->path, request->delimiter);
  const NaMatcher na = make_na_matcher(&request->na);
  RowCursor cursor;
  row_cursor_start(&cursor);
  int header_pending = pass->effective_header;
  double rows_filled = 0;
  for (;;) {
    RowKind kind = pull_row(request, &cursor, R_NilValue);
    if (kind == ROW_END) break;
    if (kind == ROW_BLANK) continue;
    if (header_pending) {
      header_pending = 0;
      continue;
    }
    if (cursor.cell_count != (uint64_t)pass->ncol || rows_filled >= pass->data_rows)
      raise_changed_input(request->path);
    store_row(na, pass, sinks, cursor.cells, (R_xlen_t)rows_filled);
    rows_filled += 1;
  }
  check_end_of_input(request, &cursor);
  if (rows_filled != pass->data_rows) raise_changed_input(request->path);
  close_input(request);
}

// Names, R's compact automatic row names (NA, -n) and the class.
void make_data_frame(SEXP result, SEXP names, double nrow) {
  Rf_setAttrib(result, R_NamesSymbol, names);
  SEXP row_names;
  if (nrow == 0) {
    row_names = PROTECT(Rf_allocVector(INTSXP, 0));
  } else {
    row_names = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(row_names)[0] = NA_INTEGER;
    INTEGER(row_names)[1] = -(int)nrow;
  }
  Rf_setAttrib(result, R_RowNamesSymbol, row_names);
  Rf_classgets(result, PROTECT(Rf_mkString("data.frame")));
  UNPROTECT(2);
}

}  // namespace

SEXP read_second_pass(ReadRequest *request, const FirstPass *pass) {
  int64_t ncol = pass->ncol;
  R_xlen_t nrow = (R_xlen_t)pass->data_rows;
  ColumnSinks sinks;
  sinks.result = PROTECT(Rf_allocVector(VECSXP, ncol));
  sinks.columns = (SEXP *)R_alloc((size_t)ncol, sizeof(SEXP));
  sinks.data = (void **)R_alloc((size_t)ncol, sizeof(void *));
  sinks.string_cache = (StringCache *)R_alloc((size_t)ncol, sizeof(StringCache));
  int64_t text_columns = 0;
  for (int64_t j = 0; j < ncol; j++) {
    SEXP column = allocate_column(pass->types[j], nrow);
    SET_VECTOR_ELT(sinks.result, j, column);
    sinks.columns[j] = column;
    sinks.data[j] = column_data(column);
    if (sinks.data[j] == nullptr) text_columns++;
  }
  advise_column_memory(&sinks, ncol);
  // Only the character columns get string tables, handed out in column order.
  StringCache *text_caches = allocate_string_caches(text_columns);
  for (int64_t j = 0, k = 0; j < ncol; j++)
    if (sinks.data[j] == nullptr) sinks.string_cache[j] = text_caches[k++];

  // tolvar_as_double reads the mode for every cell; it cannot change
  // during the pass, so it is read once.
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  sinks.conversion_mode = tolvar_strtod_mode;

  fill_columns(request, pass, &sinks);

  make_data_frame(sinks.result, pass->names, pass->data_rows);
  UNPROTECT(pass->protected_count + 1);
  return sinks.result;
}

SEXP make_empty_data_frame(void) {
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 0));
  make_data_frame(result, PROTECT(Rf_allocVector(STRSXP, 0)), 0);
  UNPROTECT(2);
  return result;
}
