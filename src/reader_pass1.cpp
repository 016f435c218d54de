// The reader's first pass.
#include "reader_pass1.h"

#include <cstdio>
#include <cstring>

#include <R_ext/Error.h>

#include "column_types.h"
#include "infer_kernels.h"
#include "reader_cells.h"
#include "reader_errors.h"
#include "reader_parser.h"
#include "reader_rows.h"

namespace {

// Data frames number their rows with R integers.
constexpr double MAX_DATA_ROWS = 2147483647.0;
constexpr size_t EXCERPT_BYTES = 40;

const char *cell_text(const vex_cell_info &cell) { return (const char *)cell.str; }

bool is_quoted(const vex_cell_info &cell) { return (cell.quoted & QS_CLOSED) != 0; }

// Either infer the types (no col_types) or take the given ones, whose one
// element applies to every column when there is only one.
void set_up_column_types(const ReadOptions *options, FirstPass *pass) {
  int64_t ncol = pass->ncol;
  if (options->col_types == nullptr) {
    pass->inference = (tolvar_infer *)R_alloc((size_t)ncol, sizeof(tolvar_infer));
    for (int64_t j = 0; j < ncol; j++) tolvar_infer_init(&pass->inference[j]);
    return;
  }
  int64_t given = options->col_types_count;
  if (given != 1 && given != ncol)
    Rf_error("col_types has length %d but the CSV has %d columns", (int)given, (int)ncol);
  for (int64_t j = 0; j < ncol; j++) pass->types[j] = options->col_types[given == 1 ? 0 : j];
}

// A row is taken for a header unless one of its unquoted cells reads as a
// logical or a number; quoted cells are text whatever they hold.
int is_header_row(vex_csv_parser *parser, int64_t ncol, int32_t header) {
  if (header != NA_INTEGER) return header != 0;
  for (int64_t j = 0; j < ncol; j++) {
    vex_cell_info cell = vex_get_cell(parser, j);
    if (is_quoted(cell)) continue;
    if (tolvar_is_logical(cell_text(cell), cell.len) || tolvar_is_double(cell_text(cell), cell.len))
      return 0;
  }
  return 1;
}

// Sets up the columns from the first non-blank row. Returns 1 when that
// row is the header and so is done, 0 when it is the first data row.
int set_up_columns(const ReadOptions *options, ReadInput *input, FirstPass *pass,
                   const RowCursor *cursor) {
  int64_t ncol = (int64_t)cursor->cell_count;
  pass->ncol = ncol;
  REPROTECT(pass->names = Rf_allocVector(STRSXP, ncol), pass->names_slot);
  pass->types = (int32_t *)R_alloc((size_t)ncol, sizeof(int32_t));
  set_up_column_types(options, pass);

  pass->effective_header = is_header_row(input->parser, ncol, options->header);
  if (pass->effective_header) {
    for (int64_t j = 0; j < ncol; j++) {
      vex_cell_info cell = vex_get_cell(input->parser, j);
      check_cell_bytes(cell_text(cell), cell.len, cursor->row, j, R_NilValue);
      SET_STRING_ELT(pass->names, j, Rf_mkCharLenCE(cell_text(cell), (int)cell.len, CE_UTF8));
    }
    return 1;
  }
  char name[COLUMN_LABEL_SIZE];
  for (int64_t j = 0; j < ncol; j++) {
    snprintf(name, sizeof name, "V%lld", (long long)(j + 1));
    SET_STRING_ELT(pass->names, j, Rf_mkCharCE(name, CE_UTF8));
  }
  return 0;
}

// Every non-blank row must have cells, no more than the reader's column
// limit, and as many as the first non-blank row.
void check_row_shape(const FirstPass *pass, const RowCursor *cursor) {
  uint64_t cells = cursor->cell_count;
  // A row whose bytes fill the parser's buffer reaches us without cells.
  if (cells == 0) raise_record_too_long(cursor->row);
  if (cells > READER_MAX_COLUMNS)
    Rf_error("CSV exceeds tolvar's maximum of %d columns", (int)READER_MAX_COLUMNS);
  if (pass->ncol != 0 && cells != (uint64_t)pass->ncol)
    Rf_error("CSV row %.0f has %d %s; expected %d", cursor->row, (int)cells,
             cells == 1 ? "field" : "fields", (int)pass->ncol);
}

// A cell that does not fit its given type, shown by its first bytes with
// tabs, line breaks and NULs blanked so that the message stays on one line.
[[noreturn]] void raise_value_error(double row, int64_t index, SEXP names, int type,
                                    const char *text, size_t len) {
  char excerpt[EXCERPT_BYTES + 4];
  size_t shown = len < EXCERPT_BYTES ? len : EXCERPT_BYTES;
  for (size_t k = 0; k < shown; k++) {
    char c = text[k];
    excerpt[k] = (c == '\0' || c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  if (len > EXCERPT_BYTES) {
    memcpy(excerpt + shown, "...", 3);
    shown += 3;
  }
  excerpt[shown] = '\0';
  char label[COLUMN_LABEL_SIZE];
  Rf_error("Cannot parse row %.0f, column %d (\"%s\") as %s: \"%s\"", row, (int)(index + 1),
           column_label(names, index, label), column_type(type).name, excerpt);
}

// Feeds one data row's cells to the inference. A column turns to text at
// the cell that fits no other type, so that cell and every later one is
// kept as text and has its bytes checked; cells that still fit a number or
// logical type are plain ASCII.
void infer_data_row(const NaMatcher &na, FirstPass *pass, const vex_cell_info *cells, double row) {
  tolvar_infer *inference = pass->inference;
  for (int64_t j = 0; j < pass->ncol; j++) {
    const char *text = cell_text(cells[j]);
    size_t len = (size_t)cells[j].len;
    if (is_na_cell(na, text, len)) continue;
    if (!tolvar::infer_update(&inference[j], text, len) && !is_plain_ascii(text, len))
      check_cell_bytes(text, len, row, j, pass->names);
  }
}

// Checks one data row's cells against the given column types; a cell kept
// as text has its bytes checked before any type error is raised.
void check_data_row(const NaMatcher &na, FirstPass *pass, const vex_cell_info *cells, double row) {
  for (int64_t j = 0; j < pass->ncol; j++) {
    const char *text = cell_text(cells[j]);
    size_t len = (size_t)cells[j].len;
    if (is_na_cell(na, text, len)) continue;
    int type = pass->types[j];
    if (tolvar::accepts(type, text, len)) continue;
    if (!is_plain_ascii(text, len)) check_cell_bytes(text, len, row, j, pass->names);
    if (column_type(type).storage != ColumnStorage::string)
      raise_value_error(row, j, pass->names, type, text, len);
  }
}

void take_data_row(const NaMatcher &na, FirstPass *pass, const RowCursor *cursor) {
  if (pass->inference != nullptr)
    infer_data_row(na, pass, cursor->cells, cursor->row);
  else
    check_data_row(na, pass, cursor->cells, cursor->row);
  if (pass->data_rows >= MAX_DATA_ROWS)
    Rf_error("CSV has more than %d rows, which is more than a data frame can hold",
             (int)MAX_DATA_ROWS);
  pass->data_rows += 1;
}

}  // namespace

void first_pass_start(FirstPass *pass, PROTECT_INDEX names_slot) {
  memset(pass, 0, sizeof *pass);
  pass->names = R_NilValue;
  pass->names_slot = names_slot;
}

void run_first_pass(const ReadOptions *options, ReadInput *input, FirstPass *pass) {
  const NaMatcher na = make_na_matcher(&options->na);
  RowCursor cursor;
  row_cursor_start(&cursor);
  for (;;) {
    RowKind kind = pull_row(input, &cursor, pass->names);
    if (kind == ROW_END) break;
    if (kind == ROW_BLANK) continue;
    check_row_shape(pass, &cursor);
    if (pass->ncol == 0 && set_up_columns(options, input, pass, &cursor)) continue;
    take_data_row(na, pass, &cursor);
  }
  check_end_of_input(input, &cursor);
  if (pass->inference != nullptr)
    for (int64_t j = 0; j < pass->ncol; j++) pass->types[j] = tolvar_infer_result(&pass->inference[j]);
}
