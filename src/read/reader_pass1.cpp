// The reader's first pass.
#include "reader_pass1.h"

#include <cstring>

#include "cells/column_types.h"
#include "cells/infer_kernels.h"
#include "cells/plain_decimal.h"
#include "cells/whole_numbers.h"
#include "column_values.h"
#include "reader_cells.h"
#include "reader_columns.h"
#include "reader_parser.h"
#include "reader_rows.h"
#include "parallel/input_bytes.h"
#include "parallel/parallel_scan.h"

namespace {

// Every non-blank row must have cells, no more than the reader's column
// limit, and as many as the first non-blank row.
bool check_row_shape(ReadFault *fault, const ReadPlan *plan, const RowCursor *cursor) {
  uint64_t cells = cursor->cell_count;
  // A row whose bytes fill the parser's buffer reaches us without cells.
  if (cells == 0) return fail_at(fault, FaultKind::record_too_long, cursor->row);
  if (cells > READER_MAX_COLUMNS) {
    fail(fault, FaultKind::too_many_columns);
    fault->expected = READER_MAX_COLUMNS;
    return false;
  }
  if (plan->ncol != 0 && cells != (uint64_t)plan->ncol) {
    fail_at(fault, FaultKind::wrong_field_count, cursor->row);
    fault->count = (int64_t)cells;
    fault->expected = plan->ncol;
    return false;
  }
  return true;
}

}  // namespace

// A cell that does not fit its given type, shown by its first bytes.
bool fail_value(ReadFault *fault, double row, int64_t index, const ColumnNames *names, int type,
                const char *text, size_t len) {
  fail_at(fault, FaultKind::value_error, row, index, names);
  fault->text = column_type(type).name;
  set_fault_excerpt(fault, text, len);
  return false;
}

namespace {

// Whether a cell is a value of its column's given type. Character takes
// none, as tolvar_accepts answers: its cells are kept as text.
inline int fits_column_type(const CellForms &forms, int type, const char *text, size_t len) {
  double value;
  LocalTime local;
  switch (type) {
    case COLUMN_DATE: return read_date(forms.dates, text, len, &value);
    case COLUMN_DATETIME: return read_datetime(forms.dates, text, len, &local);
    case COLUMN_TIME: return read_time_of_day(text, len, &value);
    case TOLVAR_INTEGER:
    case TOLVAR_DOUBLE:
    case COLUMN_INTEGER64: {
      const ShortMarkedNumber marked =
          type == COLUMN_INTEGER64 ? kUndecidedNumber : read_marked_number(forms, text, len);
      if (marked.form >= 0) return type == TOLVAR_DOUBLE ? marked.form : marked.is_int32();
      if (!as_plain_number(forms, text, len)) return 0;
      if (type == COLUMN_INTEGER64) return tolvar_is_integer64(text, len, nullptr);
      return tolvar::accepts(type, text, len);
    }
    default: return tolvar::accepts(type, text, len);
  }
}

// Feeds a cell of a column that can still hold a number to its inference,
// under other marks than the plain ones, from the cell's bytes: -1 when
// they do not tell, and the plain text must.
inline int infer_under_marks(const CellForms &forms, tolvar_infer *state, const char *text,
                             size_t len) {
  // Marks are never digits or signs: an integer's own text is its plain
  // form, and most cells of an integer column are one.
  if (state->integer_ok && tolvar::is_integer(text, len, nullptr))
    return tolvar::infer_known_number(state, true, true);
  const ShortMarkedNumber marked = read_marked_number(forms, text, len);
  if (marked.form < 0) return -1;
  return tolvar::infer_known_number(state, marked.form == 1, marked.is_int32());
}

// The value of a cell that is an integer's text, as a double: a column that
// turns to double later holds -0 where the text says so.
inline double whole_value(int32_t whole, const char *text) {
  return whole == 0 && text[0] == '-' ? -0.0 : (double)whole;
}

// A double cell's value, counted when it is a whole number of more than 15
// digits that the double does not hold exactly; false for no double.
TOLVAR_ALWAYS_INLINE bool keep_double(KeptNumbers *kept, int64_t k, const char *text, size_t len,
                                      double *value) {
  if (!tolvar::convert_if_double(kept->conversion_mode, text, len, value, nullptr)) return false;
  if (tolvar::counts_as_inexact_whole(text, len, *value)) kept->inexact_wholes[k] += 1;
  return true;
}

// Feeds a cell of an inferred column that can still hold a number or a
// logical to its inference, and keeps its value: one reading of the digits
// does both. -1 when the cell is neither, and the cell's own inference
// must tell.
TOLVAR_ALWAYS_INLINE int infer_and_keep(KeptNumbers *kept, int64_t k, tolvar_infer *state,
                                        const char *text, size_t len, double *value) {
  int32_t whole;
  if (state->integer_ok && tolvar::read_int32(text, len, &whole)) {
    *value = whole_value(whole, text);
    return tolvar::infer_known_number(state, true, true);
  }
  if (!keep_double(kept, k, text, len, value)) {
    // A logical is kept as 1 or 0, which the column's integers take.
    if (!state->logical_ok || !tolvar::is_logical(text, len)) return -1;
    *value = (double)tolvar_as_logical(text, len);
    return tolvar::infer_update(state, text, len);
  }
  return tolvar::infer_known_number(state, true, false);
}

// Whether a cell fits its column's given number or logical type, keeping
// its value.
inline bool fits_and_keep(KeptNumbers *kept, int64_t k, int type, const char *text, size_t len,
                          double *value) {
  if (type == TOLVAR_LOGICAL) {
    if (!tolvar::is_logical(text, len)) return false;
    *value = (double)tolvar_as_logical(text, len);
    return true;
  }
  if (type == TOLVAR_INTEGER) {
    int32_t whole;
    if (!tolvar::read_int32(text, len, &whole)) return false;
    *value = (double)whole;
    return true;
  }
  return keep_double(kept, k, text, len, value);
}

// Feeds a cell that fits no logical or number type to a column's date
// guess. In the ISO forms a date is also a date-time, so only a cell that
// is no date needs the date-time test; once a flag has fallen its test
// never runs again.
inline void guess_date(const CellForms &forms, DateGuess *guess, const char *text, size_t len) {
  double value;
  LocalTime local;
  const bool is_date = guess->dates && read_date(forms.dates, text, len, &value);
  if (!is_date) guess->dates = 0;
  const bool iso = forms.dates.date == nullptr && forms.dates.datetime == nullptr;
  if (guess->datetimes && !(is_date && iso) && !read_datetime(forms.dates, text, len, &local))
    guess->datetimes = 0;
  if (guess->times && !read_time_of_day(text, len, &value)) guess->times = 0;
}

// Feeds a cell to a column's decimal-comma guess.
void guess_decimal_comma(const CellForms &forms, DecimalCommaGuess *guess, const char *text,
                         size_t len) {
  static const NumberMarks kCommaMarks[2] = {{',', 0}, {',', '.'}};
  int32_t *flags[2] = {&guess->plain, &guess->grouped};
  for (int k = 0; k < 2; k++) {
    if (!*flags[k]) continue;
    long plain_len = plain_number_text(kCommaMarks[k], text, len, forms.scratch);
    if (plain_len <= 0 || !tolvar_is_double(forms.scratch, (size_t)plain_len)) *flags[k] = 0;
  }
}

// Feeds a cell to a column's integer64 guess, while it still stands.
inline void guess_integer64(Integer64Guess *guess, const char *text, size_t len) {
  if (!guess->wholes) return;
  int64_t value;
  if (!tolvar_is_integer64(text, len, &value)) {
    guess->wholes = 0;
    return;
  }
  const int64_t largest_exact = (int64_t)tolvar::kLargestExactWhole;
  if (value > largest_exact || value < -largest_exact) guess->beyond = 1;
}

// An inferred column that would be character is a date column when every
// cell fed was a date, a date-time column when every one was a date-time
// (or, in the ISO forms, a date), and a time column when every one was a
// time of day. Dates and times never look like logicals or numbers, so no
// other type is ever taken from a column. A column of whole numbers, one of
// them beyond 2^53, is integer64 when that is guessed: a double would lose
// digits.
int32_t guessed_type(const ReadPlan *plan, int64_t j) {
  int32_t type = tolvar_infer_result(&plan->inference[j]);
  if (type == TOLVAR_DOUBLE && plan->integer64_guesses != nullptr &&
      plan->integer64_guesses[j].wholes && plan->integer64_guesses[j].beyond)
    return COLUMN_INTEGER64;
  if (type != TOLVAR_CHARACTER || plan->date_guesses == nullptr || plan->inference[j].unseen)
    return type;
  if (plan->date_guesses[j].dates) return COLUMN_DATE;
  if (plan->date_guesses[j].datetimes) return COLUMN_DATETIME;
  if (plan->date_guesses[j].times) return COLUMN_TIME;
  return type;
}

// Checks one data row's kept cells. An inferred column turns to text at the
// cell that fits no other type, so that cell and every later one is kept as
// text and has its bytes checked; cells that still fit a number or logical
// type are plain ASCII. A cell of a given type that is kept as text has its
// bytes checked before any type error is raised.
// While the read keeps its numbers, every checked cell's value goes into
// the row reserved for it, and the first cell that is no number stops the
// keeping.
// A row of a table that keeps no text is taken by a copy without the
// text's tests, which a row of many number cells would otherwise pay for
// in every cell.
template <bool KEEPS_TEXT>
bool take_cells(ReadFault *fault, const NaMatcher &na, ReadPlan *plan, const vex_cell_info *cells,
                double row) {
  double *kept_row = plan->kept != nullptr && plan->kept->active ? plan->kept->row : nullptr;
  const int64_t stride = kept_row != nullptr ? plan->kept->stride : 0;
  KeptText *kept_text = KEEPS_TEXT ? plan->text : nullptr;
  for (int64_t k = 0; k < plan->checked_count; k++) {
    int64_t j = plan->checked[k];
    const char *text = (const char *)cells[j].str;
    size_t len = (size_t)cells[j].len;
    const bool is_na = is_na_cell(na, cells[j]);
    if (KEEPS_TEXT && kept_text->columns[j]) {
      // Text for good: checked as every text cell is, and kept.
      if (!is_na && !is_plain_ascii(text, len) &&
          !check_cell_bytes(fault, text, len, row, j, &plan->names))
        return false;
      keep_text(kept_text, is_na ? nullptr : text, len);
      continue;
    }
    if (is_na) {
      if (kept_row != nullptr) kept_row[k * stride] = na_double();
      continue;
    }
    int type = plan->types[j];
    // A column may be kept as text from the first data row, when its cell
    // there makes it text for good.
    const bool may_start_text = KEEPS_TEXT && kept_text->open;
    if (type == COLUMN_GUESS && kept_row != nullptr) {
      tolvar_infer *state = &plan->inference[j];
      const int fits = infer_and_keep(plan->kept, k, state, text, len, &kept_row[k * stride]);
      if (fits > 0) {
        if (plan->date_guesses != nullptr) plan->date_guesses[j] = {0, 0, 0};
        continue;
      }
      // No number: the column is kept no more (unless it turns to text),
      // and the cell is fed as every cell is without keeping.
      if (!may_start_text) {
        stop_kept_numbers(plan->kept);
        kept_row = nullptr;
      }
    }
    if (type == COLUMN_GUESS) {
      // A number's misplaced marks make it no number, and no logical. Once
      // the column can hold no number only the logical test is left, and
      // logicals have no marks.
      const char *number = text;
      size_t number_len = len;
      const tolvar_infer &state = plan->inference[j];
      // While the column can still hold a number, a marked cell is told
      // from its bytes without rewriting it (the integer64 guess wants the
      // plain text).
      int fits_another_type = !plan->forms.plain_marks && (state.integer_ok || state.double_ok) &&
                                      plan->integer64_guesses == nullptr
                                  ? infer_under_marks(plan->forms, &plan->inference[j], text, len)
                                  : -1;
      if (fits_another_type < 0) {
        if ((state.integer_ok || state.double_ok) &&
            !as_plain_number(plan->forms, number, number_len))
          number_len = 0;
        fits_another_type = tolvar::infer_update(&plan->inference[j], number, number_len);
      }
      if (!fits_another_type && !is_plain_ascii(text, len) &&
          !check_cell_bytes(fault, text, len, row, j, &plan->names))
        return false;
      if (may_start_text && !fits_another_type) {
        start_text_column(kept_text, j);
        keep_text(kept_text, text, len);
        continue;
      }
      if (may_start_text && kept_row != nullptr) {
        stop_kept_numbers(plan->kept);  // a logical: no number, and no text for good
        kept_row = nullptr;
      }
      if (plan->comma_guesses != nullptr)
        guess_decimal_comma(plan->forms, &plan->comma_guesses[j], text, len);
      if (plan->integer64_guesses != nullptr)
        guess_integer64(&plan->integer64_guesses[j], number, number_len);
      if (plan->date_guesses == nullptr) continue;
      if (fits_another_type)
        plan->date_guesses[j] = {0, 0, 0};
      else
        guess_date(plan->forms, &plan->date_guesses[j], text, len);
      continue;
    }
    if (kept_row != nullptr ? fits_and_keep(plan->kept, k, type, text, len, &kept_row[k * stride])
                            : fits_column_type(plan->forms, type, text, len))
      continue;
    if (!is_plain_ascii(text, len) && !check_cell_bytes(fault, text, len, row, j, &plan->names))
      return false;
    if (column_type(type).storage != ColumnStorage::string)
      return fail_value(fault, row, j, &plan->names, type, text, len);
  }
  return true;
}

}  // namespace

static bool take_data_row(ReadFault *fault, const NaMatcher &na, ReadPlan *plan,
                          const RowCursor *cursor) {
  KeptNumbers *kept = plan->kept;
  if (kept != nullptr && kept->active) reserve_kept_row(kept);
  // Once no column is kept as text, nor may start being, none is tested.
  const KeptText *text = plan->text;
  const bool keeps_text = text != nullptr && text->active && (text->count > 0 || text->open);
  if (keeps_text ? !take_cells<true>(fault, na, plan, cursor->cells, cursor->row)
                 : !take_cells<false>(fault, na, plan, cursor->cells, cursor->row))
    return false;
  if (kept != nullptr && kept->active) finish_kept_row(kept);
  if (plan->data_rows >= MAX_DATA_ROWS) {
    fail(fault, FaultKind::too_many_rows);
    fault->expected = (int64_t)MAX_DATA_ROWS;
    return false;
  }
  plan->data_rows += 1;
  if (plan->text != nullptr && plan->text->active) end_kept_text_row(plan->text, plan->data_rows);
  return true;
}

bool take_row(ReadFault *fault, const NaMatcher &na, ReadPlan *plan, const RowCursor *cursor) {
  return check_row_shape(fault, plan, cursor) && take_data_row(fault, na, plan, cursor);
}

void start_type_evidence(ReadPlan *plan) {
  for (int64_t k = 0; k < plan->checked_count; k++) {
    int64_t j = plan->checked[k];
    if (plan->types[j] != COLUMN_GUESS) continue;
    tolvar_infer_init(&plan->inference[j]);
    if (plan->date_guesses != nullptr) plan->date_guesses[j] = {1, 1, 1};
    if (plan->comma_guesses != nullptr) plan->comma_guesses[j] = {1, 1};
    if (plan->integer64_guesses != nullptr) plan->integer64_guesses[j] = {1, 0};
  }
}

void add_type_evidence(ReadPlan *plan, const ReadPlan *later) {
  for (int64_t k = 0; k < plan->checked_count; k++) {
    int64_t j = plan->checked[k];
    if (plan->types[j] != COLUMN_GUESS) continue;
    tolvar_infer &state = plan->inference[j];
    const tolvar_infer &more = later->inference[j];
    state.logical_ok &= more.logical_ok;
    state.integer_ok &= more.integer_ok;
    state.double_ok &= more.double_ok;
    state.unseen &= more.unseen;
    if (plan->date_guesses != nullptr) {
      plan->date_guesses[j].dates &= later->date_guesses[j].dates;
      plan->date_guesses[j].datetimes &= later->date_guesses[j].datetimes;
      plan->date_guesses[j].times &= later->date_guesses[j].times;
    }
    if (plan->comma_guesses != nullptr) {
      plan->comma_guesses[j].plain &= later->comma_guesses[j].plain;
      plan->comma_guesses[j].grouped &= later->comma_guesses[j].grouped;
    }
    if (plan->integer64_guesses != nullptr) {
      plan->integer64_guesses[j].wholes &= later->integer64_guesses[j].wholes;
      plan->integer64_guesses[j].beyond |= later->integer64_guesses[j].beyond;
    }
  }
}

bool check_cell_bytes(ReadFault *fault, const char *text, size_t len, double row, int64_t index,
                      const ColumnNames *names) {
  int code = tolvar_check_bytes(text, len);
  if (code == TOLVAR_BYTES_OK) return true;
  return fail_at(fault,
                 code == TOLVAR_BYTES_NUL ? FaultKind::embedded_nul : FaultKind::invalid_utf8, row,
                 index, names);
}

bool row_limit_reached(const ReadOptions *options, const ReadPlan *plan) {
  return options->max_rows != ALL_ROWS && plan->data_rows >= options->max_rows;
}

// The room is made for as many rows as the input's bytes can hold: each
// row has a delimiter between each two cells and a line end, but the last,
// which may lack its line end; when short or blank rows are kept, a row
// has at least a byte.
void keep_into_host_room(ReadRequest *request, const ReadPlan *plan) {
  KeptNumbers *kept = plan->kept;
  InputBytes bytes;
  uint64_t base;
  if (kept == nullptr || !kept->active || request->host.kept_room == nullptr ||
      !open_input_bytes(request, &bytes, &base))
    return;
  const ReadOptions *options = &request->options;
  const uint64_t row_bytes =
      options->fill || options->keep_blank_rows ? 1 : (uint64_t)plan->checked_count;
  const double rows = (double)(bytes.size / row_bytes) + 2;
  int64_t stride = 0;
  double *room = request->host.kept_room(request->host.context, plan->checked_count, rows, &stride);
  if (room != nullptr) move_kept_into(kept, room, stride, rows);
}

namespace {

// Whether the read keeps the first pass's text: a read into a table of one
// input, with no guess that a text cell may end up as something else (a
// date, a number with a decimal comma, an integer64).
void start_keeping_text(ReadRequest *request, ReadPlan *plan) {
  const ReadOptions *options = &request->options;
  if (!options->keep_numbers || request->inputs != nullptr || plan->date_guesses != nullptr ||
      plan->comma_guesses != nullptr || plan->integer64_guesses != nullptr ||
      plan->checked_count == 0)
    return;
  KeptText *kept = (KeptText *)arena_alloc(&request->arena, 1, sizeof(KeptText));
  TextCells *cells = (TextCells *)arena_alloc(&request->arena, 1, sizeof(TextCells));
  bool *columns = (bool *)arena_alloc(&request->arena, (size_t)plan->ncol, sizeof(bool));
  int64_t *list = (int64_t *)arena_alloc(&request->arena, (size_t)plan->ncol, sizeof(int64_t));
  if (kept == nullptr || cells == nullptr || columns == nullptr || list == nullptr) return;
  memset(kept, 0, sizeof *kept);
  memset(cells, 0, sizeof *cells);
  memset(columns, 0, (size_t)plan->ncol * sizeof(bool));
  kept->active = kept->open = true;
  kept->columns = columns;
  kept->list = list;
  kept->cells = cells;
  for (int64_t k = 0; k < plan->checked_count; k++) {
    const int64_t j = plan->checked[k];
    if (plan->types[j] != COLUMN_GUESS &&
        column_type(plan->types[j]).storage == ColumnStorage::string)
      start_text_column(kept, j);
  }
  plan->text = kept;
  request->kept_text = kept;  // the read's release hands its memory back
}

// Whether the read keeps the first pass's numbers: a read into a table (not
// a sniff, nor chunks handed on) of one input whose checked columns may all
// be numbers or logicals (but those kept as text), read with the plain
// marks, converted off R's thread, with no guess that wants the cells'
// text. Memory that cannot be had only means the values are read by the
// second pass.
void start_keeping_numbers(ReadRequest *request, ReadPlan *plan) {
  const ReadOptions *options = &request->options;
  if (!options->keep_numbers || request->inputs != nullptr || !plan->forms.plain_marks ||
      conversion_calls_r(options->conversion_mode) || plan->comma_guesses != nullptr ||
      plan->integer64_guesses != nullptr || plan->checked_count == 0)
    return;
  for (int64_t k = 0; k < plan->checked_count; k++) {
    const int type = plan->types[plan->checked[k]];
    if (plan->text != nullptr && plan->text->columns[plan->checked[k]]) continue;
    if (type != COLUMN_GUESS && type != TOLVAR_INTEGER && type != TOLVAR_DOUBLE &&
        type != TOLVAR_LOGICAL)
      return;
  }
  KeptNumbers *kept = (KeptNumbers *)arena_alloc(&request->arena, 1, sizeof(KeptNumbers));
  double *inexact =
      (double *)arena_alloc(&request->arena, (size_t)plan->checked_count, sizeof(double));
  if (kept == nullptr || inexact == nullptr) return;
  start_kept_numbers(kept, plan->checked_count, options->conversion_mode, inexact);
  plan->kept = kept;
  request->kept = kept;  // the read's release hands its memory back
}

}  // namespace

bool run_first_pass(ReadRequest *request, ReadPlan *plan) {
  const ReadOptions *options = &request->options;
  ReadFault *fault = &request->fault;
  const NaMatcher na = make_na_matcher(&options->na, options->quoted_text);
  // Numbers with marks are rewritten into room for the longest cell, taken
  // with the first input.
  plan->forms.marks = options->marks;
  plan->forms.plain_marks = marks_are_plain(options->marks);
  plan->forms.dates = options->date_forms;
  if ((!plan->forms.plain_marks || options->suggest_decimal_comma) &&
      plan->forms.scratch == nullptr) {
    plan->forms.scratch = (char *)read_alloc(request, READER_MAX_RECORD_BYTES + 1, 1);
    if (plan->forms.scratch == nullptr) return false;
  }
  RowCursor cursor;
  if (!row_cursor_start(request, &cursor, options)) return false;
  if (plan->ncol != 0 && !row_cursor_set_width(request, &cursor, plan->ncol)) return false;
  plan->input_started = 0;
  bool split_tried = false;
  const double before_input = plan->data_rows;
  // Once the limit is reached nothing more is pulled, so nothing after the
  // rows read is checked.
  while (!(plan->ncol != 0 && row_limit_reached(options, plan))) {
    const ColumnNames *names = plan->ncol != 0 ? &plan->names : nullptr;
    RowKind kind = pull_row(request, &cursor, names);
    if (kind == ROW_FAULT) return false;
    if (kind == ROW_END) {
      if (!check_end_of_input(request, &cursor, names)) return false;
      break;
    }
    if (kind == ROW_BLANK) continue;
    if (!plan->input_started && plan->ncol != 0) {
      plan->input_started = 1;
      if (!check_input_columns(request, plan, &cursor)) return false;
      if (plan->effective_header) continue;
    }
    if (!check_row_shape(fault, plan, &cursor)) return false;
    if (plan->ncol == 0) {
      plan->input_started = 1;
      plan->first_path = request->input.path;
      int header = set_up_columns(request, plan, &cursor);
      if (header < 0 || !row_cursor_set_width(request, &cursor, plan->ncol)) return false;
      start_keeping_text(request, plan);
      start_keeping_numbers(request, plan);
      if (header) continue;
    }
    if (row_limit_reached(options, plan)) break;  // a limit of 0 rows
    if (!take_data_row(fault, na, plan, &cursor)) return false;
    // Once the columns are set up, the rest of a large input may be read
    // on several threads.
    if (!split_tried) {
      split_tried = true;
      if (plan->text != nullptr) close_kept_text(plan->text);
      int split = scan_rest_in_parallel(request, plan, &cursor, na, before_input);
      if (split < 0) return false;
      if (split > 0) {
        plan->stopped_early = 0;
        return true;
      }
      keep_into_host_room(request, plan);  // the rest is read on this thread
    }
  }
  plan->stopped_early = cursor.status != VEX_PARSE_NO_MORE_ROWS;
  if (plan->text != nullptr)
    take_text_run(plan->text, plan->text->cells, (int64_t)plan->text->run_start);
  return true;
}

bool kept_column_storage(const ReadPlan *plan, int64_t column, KeptStorage *storage) {
  switch (column_type(plan->types[column]).storage) {
    // R's logicals are integers: 1, 0 and NA.
    case ColumnStorage::logical:
    case ColumnStorage::integer: *storage = KeptStorage::integer; return true;
    case ColumnStorage::real: *storage = KeptStorage::real; return true;
    // An inferred column kept to the end is text only when it was all NA.
    case ColumnStorage::string:
      if (text_kept(plan, column)) {
        *storage = KeptStorage::made_text;
        return true;
      }
      *storage = KeptStorage::missing_text;
      return plan->inference[column].unseen != 0;
    default: return false;
  }
}

namespace {

// The kept numbers serve the read only when they are every data row's and
// give every result column; else they are handed back now, and the second
// pass reads the values.
void settle_kept_numbers(ReadPlan *plan) {
  KeptNumbers *kept = plan->kept;
  if (kept == nullptr || !kept->active) return;
  bool serves = plan->inputs_read == 1 && kept->rows == plan->data_rows;
  KeptStorage storage;
  for (int64_t k = 0; serves && k < plan->result_count; k++)
    serves = kept_column_storage(plan, plan->result_columns[k], &storage);
  if (!serves) stop_kept_numbers(kept);
}

}  // namespace

void first_pass_finish(ReadPlan *plan) {
  for (int64_t j = 0; j < plan->ncol; j++)
    if (plan->types[j] == COLUMN_GUESS) plan->types[j] = guessed_type(plan, j);
  // The kept text is every row's: only one input is ever kept. Text
  // columns it does not give are read by the second pass, which then reads
  // the numbers as well.
  KeptText *text = plan->text;
  if (text != nullptr && plan->inputs_read != 1) text->active = false;
  if (text != nullptr && !text->active && text->count > 0 && plan->kept != nullptr)
    stop_kept_numbers(plan->kept);
  settle_kept_numbers(plan);
}
