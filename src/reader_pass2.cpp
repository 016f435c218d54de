// The reader's second pass and the assembly of the data frame.
#include "reader_pass2.h"

#include <cstring>

#include "reader_errors.h"
#include "reader_input.h"
#include "reader_rows.h"

namespace {

// Where each column's values go: numbers and logicals straight into the
// vector's memory; text through R, with the column's last string kept so
// that runs of equal values reuse one R string.
struct ColumnSinks {
  SEXP result;          // the list of column vectors
  void **data;          // data pointer of each logical, integer or double column
  SEXP *string_cache;   // last string made for each character column, or null
};

SEXP allocate_column(int type, R_xlen_t length) {
  switch (type) {
    case TOLVAR_LOGICAL: return Rf_allocVector(LGLSXP, length);
    case TOLVAR_INTEGER: return Rf_allocVector(INTSXP, length);
    case TOLVAR_DOUBLE: return Rf_allocVector(REALSXP, length);
    default: return Rf_allocVector(STRSXP, length);
  }
}

void *column_data(SEXP column) {
  switch (TYPEOF(column)) {
    case LGLSXP: return LOGICAL(column);
    case INTSXP: return INTEGER(column);
    case REALSXP: return REAL(column);
    default: return nullptr;
  }
}

// The R string for a cell of a character column, reused from the cache
// when the cell repeats the column's last string.
SEXP cell_string(SEXP *cache, const char *text, size_t len) {
  SEXP cached = *cache;
  if (cached != nullptr && (size_t)LENGTH(cached) == len &&
      (len == 0 || memcmp(R_CHAR(cached), text, len) == 0))
    return cached;
  SEXP made = Rf_mkCharLenCE(text, (int)len, CE_UTF8);
  *cache = made;  // kept alive by the column it is stored in next
  return made;
}

void store_row(const ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks,
               R_xlen_t i) {
  vex_csv_parser *parser = request->parser;
  for (int64_t j = 0; j < pass->ncol; j++) {
    vex_cell_info cell = vex_get_cell(parser, j);
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    int is_na = tolvar_is_na(&request->na, text, len);
    switch (pass->types[j]) {
      case TOLVAR_INTEGER: {
        int32_t value = NA_INTEGER;  // stays NA unless the text is an integer
        if (!is_na) tolvar_is_integer(text, len, &value);
        ((int *)sinks->data[j])[i] = value;
        break;
      }
      case TOLVAR_DOUBLE:
        ((double *)sinks->data[j])[i] = is_na ? NA_REAL : tolvar_as_double(text, len);
        break;
      case TOLVAR_LOGICAL:
        ((int *)sinks->data[j])[i] = is_na ? NA_LOGICAL : tolvar_as_logical(text, len);
        break;
      default:
        SET_STRING_ELT(VECTOR_ELT(sinks->result, j), i,
                       is_na ? NA_STRING : cell_string(&sinks->string_cache[j], text, len));
    }
  }
}

// Parses the input again and fills the columns. The second pass trusts the
// first pass's checks of bytes and types; it only makes sure that the
// input still has the same shape, so that no write lands outside a column.
void fill_columns(ReadRequest *request, const FirstPass *pass, const ColumnSinks *sinks) {
  open_parser(request, request->path, request->delimiter);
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
    store_row(request, pass, sinks, (R_xlen_t)rows_filled);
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
  sinks.data = (void **)R_alloc((size_t)ncol, sizeof(void *));
  sinks.string_cache = (SEXP *)R_alloc((size_t)ncol, sizeof(SEXP));
  for (int64_t j = 0; j < ncol; j++) {
    SEXP column = allocate_column(pass->types[j], nrow);
    SET_VECTOR_ELT(sinks.result, j, column);
    sinks.data[j] = column_data(column);
    sinks.string_cache[j] = nullptr;
  }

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
