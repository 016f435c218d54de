// The reader's first pass.
#include "reader_pass1.h"

#include <cstring>

#include <R_ext/Error.h>

#include "cells/column_types.h"
#include "cells/infer_kernels.h"
#include "reader_cells.h"
#include "reader_columns.h"
#include "r/reader_errors.h"
#include "reader_parser.h"
#include "reader_rows.h"

namespace {

// Data frames number their rows with R integers.
constexpr double MAX_DATA_ROWS = 2147483647.0;
constexpr size_t EXCERPT_BYTES = 40;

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

// Whether a cell is a value of its column's given type. Character takes
// none, as tolvar_accepts answers: its cells are kept as text.
inline int fits_column_type(int type, const char *text, size_t len) {
  switch (type) {
    case COLUMN_DATE: return tolvar_is_date(text, len, nullptr);
    case COLUMN_DATETIME: return tolvar_is_datetime(text, len, nullptr);
    case COLUMN_INTEGER64: return tolvar_is_integer64(text, len, nullptr);
    default: return tolvar::accepts(type, text, len);
  }
}

// Feeds a cell that fits no logical or number type to a column's date
// guess. A date is also a date-time, so only a cell that is no date needs
// the date-time test; once both flags have fallen no test runs.
inline void guess_date(DateGuess *guess, const char *text, size_t len) {
  if (guess->dates && tolvar_is_date(text, len, nullptr)) return;
  guess->dates = 0;
  if (guess->datetimes && !tolvar_is_datetime(text, len, nullptr)) guess->datetimes = 0;
}

// An inferred column that would be character is a date column when every
// cell fed was a date, and a date-time column when every one was a date or
// a date-time. Dates never look like logicals or numbers, so no other type
// is ever taken from a column.
int32_t guessed_type(const FirstPass *pass, int64_t j) {
  int32_t type = tolvar_infer_result(&pass->inference[j]);
  if (type != TOLVAR_CHARACTER || pass->date_guesses == nullptr || pass->inference[j].unseen)
    return type;
  if (pass->date_guesses[j].dates) return COLUMN_DATE;
  if (pass->date_guesses[j].datetimes) return COLUMN_DATETIME;
  return type;
}

// Checks one data row's kept cells. An inferred column turns to text at the
// cell that fits no other type, so that cell and every later one is kept as
// text and has its bytes checked; cells that still fit a number or logical
// type are plain ASCII. A cell of a given type that is kept as text has its
// bytes checked before any type error is raised.
void take_cells(const NaMatcher &na, FirstPass *pass, const vex_cell_info *cells, double row) {
  for (int64_t k = 0; k < pass->checked_count; k++) {
    int64_t j = pass->checked[k];
    const char *text = (const char *)cells[j].str;
    size_t len = (size_t)cells[j].len;
    if (is_na_cell(na, cells[j])) continue;
    int type = pass->types[j];
    if (type == COLUMN_GUESS) {
      const int fits_another_type = tolvar::infer_update(&pass->inference[j], text, len);
      if (!fits_another_type && !is_plain_ascii(text, len))
        check_cell_bytes(text, len, row, j, pass->names);
      if (pass->date_guesses == nullptr) continue;
      if (fits_another_type)
        pass->date_guesses[j] = {0, 0};
      else
        guess_date(&pass->date_guesses[j], text, len);
      continue;
    }
    if (fits_column_type(type, text, len)) continue;
    if (!is_plain_ascii(text, len)) check_cell_bytes(text, len, row, j, pass->names);
    if (column_type(type).storage != ColumnStorage::string)
      raise_value_error(row, j, pass->names, type, text, len);
  }
}

void take_data_row(const NaMatcher &na, FirstPass *pass, const RowCursor *cursor) {
  take_cells(na, pass, cursor->cells, cursor->row);
  if (pass->data_rows >= MAX_DATA_ROWS)
    Rf_error("CSV has more than %d rows, which is more than a data frame can hold",
             (int)MAX_DATA_ROWS);
  pass->data_rows += 1;
}

bool row_limit_reached(const ReadOptions *options, const FirstPass *pass) {
  return options->max_rows != ALL_ROWS && pass->data_rows >= options->max_rows;
}

}  // namespace

void first_pass_start(FirstPass *pass, PROTECT_INDEX names_slot) {
  memset(pass, 0, sizeof *pass);
  pass->names = R_NilValue;
  pass->names_slot = names_slot;
}

void run_first_pass(const ReadOptions *options, ReadInput *input, FirstPass *pass) {
  const NaMatcher na = make_na_matcher(&options->na, options->quoted_na);
  RowCursor cursor;
  row_cursor_start(&cursor, options);
  // Once the limit is reached nothing more is pulled, so nothing after the
  // rows read is checked.
  while (!(pass->ncol != 0 && row_limit_reached(options, pass))) {
    RowKind kind = pull_row(input, &cursor, pass->names);
    if (kind == ROW_END) {
      check_end_of_input(input, &cursor, pass->names);
      break;
    }
    if (kind == ROW_BLANK) continue;
    check_row_shape(pass, &cursor);
    if (pass->ncol == 0 && set_up_columns(options, pass, &cursor)) continue;
    if (row_limit_reached(options, pass)) break;  // a limit of 0 rows
    take_data_row(na, pass, &cursor);
  }
  pass->stopped_early = cursor.status != VEX_PARSE_NO_MORE_ROWS;
  for (int64_t j = 0; j < pass->ncol; j++)
    if (pass->types[j] == COLUMN_GUESS) pass->types[j] = guessed_type(pass, j);
}
