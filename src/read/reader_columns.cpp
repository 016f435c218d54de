#include "reader_columns.h"

#include <cstdio>
#include <cstring>

#include <R_ext/Error.h>

#include "classify.h"
#include "datetime.h"
#include "r/reader_errors.h"

namespace {

const char *cell_text(const vex_cell_info &cell) { return (const char *)cell.str; }

bool is_quoted(const vex_cell_info &cell) { return (cell.quoted & QS_CLOSED) != 0; }

// A row is taken for a header unless one of its unquoted cells reads as a
// logical or a number, or, when dates are guessed, as a date or date-time;
// quoted cells are text whatever they hold.
int is_header_row(const vex_cell_info *cells, int64_t ncol, int32_t header, int32_t guess_dates) {
  if (header != NA_INTEGER) return header != 0;
  for (int64_t j = 0; j < ncol; j++) {
    if (is_quoted(cells[j])) continue;
    const char *text = cell_text(cells[j]);
    size_t len = cells[j].len;
    if (tolvar_is_logical(text, len) || tolvar_is_double(text, len)) return 0;
    if (guess_dates && tolvar_is_datetime(text, len, nullptr)) return 0;
  }
  return 1;
}

// The header's cells, or V1, V2, ...; then the names given instead.
void set_up_names(const ReadOptions *options, FirstPass *pass, const RowCursor *cursor) {
  int64_t ncol = pass->ncol;
  if (options->col_names != R_NilValue) {
    if (XLENGTH(options->col_names) != ncol)
      Rf_error("col_names has length %d but the CSV has %d columns",
               (int)XLENGTH(options->col_names), (int)ncol);
    REPROTECT(pass->names = Rf_duplicate(options->col_names), pass->names_slot);
    return;
  }
  REPROTECT(pass->names = Rf_allocVector(STRSXP, ncol), pass->names_slot);
  if (pass->effective_header) {
    for (int64_t j = 0; j < ncol; j++) {
      const vex_cell_info &cell = cursor->cells[j];
      check_cell_bytes(cell_text(cell), cell.len, cursor->row, j, R_NilValue);
      SET_STRING_ELT(pass->names, j, Rf_mkCharLenCE(cell_text(cell), (int)cell.len, CE_UTF8));
    }
    return;
  }
  char name[COLUMN_LABEL_SIZE];
  for (int64_t j = 0; j < ncol; j++) {
    snprintf(name, sizeof name, "V%lld", (long long)(j + 1));
    SET_STRING_ELT(pass->names, j, Rf_mkCharCE(name, CE_UTF8));
  }
}

// The column named `name` (UTF-8), or -1.
int64_t find_column(const FirstPass *pass, const char *name) {
  for (int64_t j = 0; j < pass->ncol; j++)
    if (strcmp(Rf_translateCharUTF8(STRING_ELT(pass->names, j)), name) == 0) return j;
  return -1;
}

[[noreturn]] void raise_unknown_name(const char *argument, const char *name) {
  char label[COLUMN_LABEL_SIZE];
  Rf_error("%s names \"%s\", which is not a column of the CSV", argument,
           quotable_text(name, label));
}

// Every column is inferred unless col_types says otherwise: one type for
// all, one per column, or types by column name.
void set_up_types(const ReadOptions *options, FirstPass *pass) {
  int64_t ncol = pass->ncol;
  pass->types = (int32_t *)R_alloc((size_t)ncol, sizeof(int32_t));
  for (int64_t j = 0; j < ncol; j++) pass->types[j] = COLUMN_GUESS;
  if (options->col_types == nullptr) return;
  int64_t given = options->col_types_count;
  if (options->col_type_names != nullptr) {
    for (int64_t k = 0; k < given; k++) {
      int64_t j = find_column(pass, options->col_type_names[k]);
      if (j < 0) raise_unknown_name("col_types", options->col_type_names[k]);
      pass->types[j] = options->col_types[k];
    }
    return;
  }
  for (int64_t j = 0; j < ncol; j++) pass->types[j] = options->col_types[given == 1 ? 0 : j];
}

// Types by position must match the columns; told before anything else.
void check_type_count(const ReadOptions *options, int64_t ncol) {
  if (options->col_types == nullptr || options->col_type_names != nullptr) return;
  int64_t given = options->col_types_count;
  if (given != 1 && given != ncol)
    Rf_error("col_types has length %d but the CSV has %d columns", (int)given, (int)ncol);
}

// The result's columns: the selected ones in the order given, or every
// column that col_types does not skip. Columns left out become skipped.
void set_up_selection(const ReadOptions *options, FirstPass *pass) {
  int64_t ncol = pass->ncol;
  pass->result_columns = (int64_t *)R_alloc((size_t)ncol + 1, sizeof(int64_t));
  pass->result_count = 0;
  if (options->select_positions == nullptr && options->select_names == nullptr) {
    for (int64_t j = 0; j < ncol; j++)
      if (pass->types[j] != COLUMN_SKIP) pass->result_columns[pass->result_count++] = j;
    return;
  }
  char *selected = (char *)R_alloc((size_t)ncol, 1);
  memset(selected, 0, (size_t)ncol);
  char label[COLUMN_LABEL_SIZE];
  for (int64_t k = 0; k < options->select_count; k++) {
    int64_t j;
    if (options->select_names != nullptr) {
      j = find_column(pass, options->select_names[k]);
      if (j < 0) raise_unknown_name("col_select", options->select_names[k]);
    } else {
      j = options->select_positions[k];
      if (j >= ncol)
        Rf_error("col_select has position %d, but the CSV has %d columns", (int)(j + 1), (int)ncol);
    }
    if (selected[j])
      Rf_error("col_select selects column %d (\"%s\") twice", (int)(j + 1),
               column_label(pass->names, j, label));
    if (pass->types[j] == COLUMN_SKIP)
      Rf_error("col_select selects column %d (\"%s\"), which col_types skips", (int)(j + 1),
               column_label(pass->names, j, label));
    selected[j] = 1;
    if (pass->result_count < ncol) pass->result_columns[pass->result_count++] = j;
  }
  for (int64_t j = 0; j < ncol; j++)
    if (!selected[j]) pass->types[j] = COLUMN_SKIP;
}

// The columns whose cells are looked at, in input order, and inference for
// those whose type is to be inferred.
void set_up_checks(const ReadOptions *options, FirstPass *pass) {
  int64_t ncol = pass->ncol;
  pass->checked = (int64_t *)R_alloc((size_t)ncol + 1, sizeof(int64_t));
  pass->checked_count = 0;
  pass->inference = (tolvar_infer *)R_alloc((size_t)ncol, sizeof(tolvar_infer));
  if (options->guess_dates)
    pass->date_guesses = (DateGuess *)R_alloc((size_t)ncol, sizeof(DateGuess));
  for (int64_t j = 0; j < ncol; j++) {
    if (pass->types[j] == COLUMN_SKIP) continue;
    pass->checked[pass->checked_count++] = j;
    if (pass->types[j] != COLUMN_GUESS) continue;
    tolvar_infer_init(&pass->inference[j]);
    if (pass->date_guesses != nullptr) pass->date_guesses[j] = {1, 1};
  }
}

}  // namespace

int set_up_columns(const ReadOptions *options, FirstPass *pass, const RowCursor *cursor) {
  pass->ncol = (int64_t)cursor->cell_count;
  check_type_count(options, pass->ncol);
  pass->effective_header =
      is_header_row(cursor->cells, pass->ncol, options->header, options->guess_dates);
  set_up_names(options, pass, cursor);
  set_up_types(options, pass);
  set_up_selection(options, pass);
  set_up_checks(options, pass);
  return pass->effective_header;
}
