/*
 * Turns the row under the cursor into the plan's columns. set_up_columns counts the cells, decides
 * whether they are a header, then settles names, types, selection and inference state, in that
 * order, since the later steps read what the earlier ones left in the plan. For a later input,
 * check_input_columns compares its first row with the kept header or, without one, with the column
 * count. The arrays come from the read's memory, so nothing is freed here, and a step that fails
 * leaves its fault in the request and ends the setup.
 */
#include "reader_columns.h"

#include <cstdio>
#include <cstring>

#include "classify.h"
#include "datetime.h"
#include "reader_parser.h"

namespace {

const char *cell_text(const vex_cell_info &cell) { return (const char *)cell.str; }

bool is_quoted(const vex_cell_info &cell) { return (cell.quoted & QS_CLOSED) != 0; }

// A row is taken for a header unless one of its unquoted cells reads as a
// logical or a number, or, when dates are guessed, as a date, a date-time
// or a time; quoted cells are text whatever they hold.
int is_header_row(const CellForms &forms, const vex_cell_info *cells, int64_t ncol, int32_t header,
                  int32_t guess_dates) {
  // A header option of 1 or 0 settles it without looking at the cells.
  if (header != HEADER_DETECT) return header != 0;
  for (int64_t j = 0; j < ncol; j++) {
    if (is_quoted(cells[j])) continue;
    const char *text = cell_text(cells[j]);
    size_t len = cells[j].len;
    if (tolvar_is_logical(text, len)) return 0;
    // as_plain_number may point its arguments at the scratch, so it gets copies, and the date
    // tests below still see the cell as written.
    const char *number = text;
    size_t number_len = len;
    if (as_plain_number(forms, number, number_len) && tolvar_is_double(number, number_len))
      return 0;
    if (!guess_dates) continue;
    double value;
    LocalTime local;
    if (read_date(forms.dates, text, len, &value) ||
        read_datetime(forms.dates, text, len, &local) || read_time_of_day(text, len, &value))
      return 0;
  }
  // Unquoted cells id and 7 make a data row, because 7 reads as a number; with the 7 quoted, the
  // same row gets here and is a header.
  return 1;
}

// Copies `len` bytes into the read's memory, NUL-terminated.
const char *copy_text(ReadRequest *request, const char *text, size_t len) {
  char *copy = (char *)read_alloc(request, len + 1, 1);
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

// The first input's header cells, for later inputs' headers to be compared
// with: the names themselves unless names were given instead.
bool keep_header(ReadRequest *request, ReadPlan *plan, const RowCursor *cursor) {
  // Without a header row there is nothing to keep: check_input_columns then goes by the number of
  // cells alone.
  if (!plan->effective_header) return true;
  if (request->options.col_names == nullptr) {
    // This copies the struct, not the arrays: header and names then share the same texts and
    // lengths.
    plan->header = plan->names;
    return true;
  }
  int64_t ncol = plan->ncol;
  ColumnNames *header = &plan->header;
  header->text = (const char **)read_alloc(request, (size_t)ncol, sizeof(const char *));
  header->length = (size_t *)read_alloc(request, (size_t)ncol, sizeof(size_t));
  if (header->text == nullptr || header->length == nullptr) return false;
  for (int64_t j = 0; j < ncol; j++) {
    const vex_cell_info &cell = cursor->cells[j];
    // When names are given, set_up_names never looks at the header's cells, so their bytes are
    // checked here.
    if (!check_cell_bytes(&request->fault, cell_text(cell), cell.len, cursor->row, j, nullptr))
      return false;
    header->text[j] = copy_text(request, cell_text(cell), cell.len);
    if (header->text[j] == nullptr) return false;
    header->length[j] = cell.len;
  }
  header->count = ncol;
  return true;
}

// The header's cells, or V1, V2, ...; then the names given instead.
bool set_up_names(ReadRequest *request, ReadPlan *plan, const RowCursor *cursor) {
  const ReadOptions *options = &request->options;
  int64_t ncol = plan->ncol;
  ColumnNames *names = &plan->names;
  if (options->col_names != nullptr && options->col_names_count != ncol) {
    fail(&request->fault, FaultKind::col_names_length);
    request->fault.count = options->col_names_count;
    request->fault.expected = ncol;
    return false;
  }
  names->text = (const char **)read_alloc(request, (size_t)ncol, sizeof(const char *));
  names->length = (size_t *)read_alloc(request, (size_t)ncol, sizeof(size_t));
  if (names->text == nullptr || names->length == nullptr) return false;
  for (int64_t j = 0; j < ncol; j++) {
    const char *name;
    size_t len;
    char numbered[32];
    if (options->col_names != nullptr) {
      // Given names are not copied: the plan points at the options' own strings, which must
      // outlive it.
      name = options->col_names[j];
      len = strlen(name);
    } else if (plan->effective_header) {
      const vex_cell_info &cell = cursor->cells[j];
      // The bytes are checked before the cell becomes a name, so a bad one is reported by row and
      // column number; no names are passed, as they are still being built.
      if (!check_cell_bytes(&request->fault, cell_text(cell), cell.len, cursor->row, j, nullptr))
        return false;
      len = cell.len;
      name = copy_text(request, cell_text(cell), len);
    } else {
      // The largest 64-bit number has 19 digits, so the V, the digits and the NUL take at most 21
      // of the 32 bytes. Column 0 becomes V1.
      len = (size_t)snprintf(numbered, sizeof numbered, "V%lld", (long long)(j + 1));
      name = copy_text(request, numbered, len);
    }
    if (name == nullptr) return false;
    names->text[j] = name;
    names->length[j] = len;
  }
  // The count is set only once every entry is filled, so code that goes by it finds no half-built
  // name.
  names->count = ncol;
  return keep_header(request, plan, cursor);
}

// The column named `name` (UTF-8), or -1.
int64_t find_column(const ReadPlan *plan, const char *name) {
  size_t len = strlen(name);
  // The first match wins: with columns a, b, a, the name a finds column 0, and the third column
  // can be reached by position only.
  for (int64_t j = 0; j < plan->ncol; j++)
    if (plan->names.length[j] == len && memcmp(plan->names.text[j], name, len) == 0) return j;
  return -1;
}

bool fail_unknown_name(ReadFault *fault, const char *argument, const char *name) {
  // fail clears the whole record, so it has to run before the fields are set. Both strings are
  // kept as pointers, not copied.
  fail(fault, FaultKind::unknown_name);
  fault->text = argument;
  fault->name = name;
  return false;
}

// Every column is inferred unless col_types says otherwise: one type for
// all, one per column, or types by column name.
bool set_up_types(ReadRequest *request, ReadPlan *plan) {
  const ReadOptions *options = &request->options;
  int64_t ncol = plan->ncol;
  plan->types = (int32_t *)read_alloc(request, (size_t)ncol, sizeof(int32_t));
  if (plan->types == nullptr) return false;
  // Columns that a list of named types does not mention keep this value and are inferred.
  for (int64_t j = 0; j < ncol; j++) plan->types[j] = COLUMN_GUESS;
  if (options->col_types == nullptr) return true;
  int64_t given = options->col_types_count;
  if (options->col_type_names != nullptr) {
    for (int64_t k = 0; k < given; k++) {
      int64_t j = find_column(plan, options->col_type_names[k]);
      if (j < 0) return fail_unknown_name(&request->fault, "col_types", options->col_type_names[k]);
      // A name listed twice takes the later of its types.
      plan->types[j] = options->col_types[k];
    }
    return true;
  }
  // check_type_count has already run, so there is either one type, used for every column, or
  // exactly one per column; any other count would read past the array here.
  for (int64_t j = 0; j < ncol; j++) plan->types[j] = options->col_types[given == 1 ? 0 : j];
  return true;
}

// Types by position must match the columns; told before anything else.
bool check_type_count(ReadRequest *request, int64_t ncol) {
  const ReadOptions *options = &request->options;
  if (options->col_types == nullptr || options->col_type_names != nullptr) return true;
  int64_t given = options->col_types_count;
  if (given == 1 || given == ncol) return true;
  fail(&request->fault, FaultKind::col_types_length);
  request->fault.count = given;
  request->fault.expected = ncol;
  return false;
}

// Negative positions in col_select: every column but those, in input
// order, as without a selection. `left_out` is ncol zero bytes.
bool leave_out_columns(ReadRequest *request, ReadPlan *plan, char *left_out) {
  int64_t ncol = plan->ncol;
  for (int64_t k = 0; k < request->options.select_count; k++) {
    int64_t j = request->options.select_positions[k];
    if (j >= ncol) {
      fail(&request->fault, FaultKind::select_out_of_range);
      // The fault shows the position as the caller wrote it, negative and counted from 1: j = 4
      // with 3 columns is reported as -5.
      request->fault.count = -(j + 1);
      request->fault.expected = ncol;
      return false;
    }
    // Leaving a column out twice does no harm, unlike selecting one twice.
    left_out[j] = 1;
  }
  for (int64_t j = 0; j < ncol; j++) {
    // The mark has to come before the test below, so that left-out columns and those col_types
    // already skips are dropped by the same check.
    if (left_out[j]) plan->types[j] = COLUMN_SKIP;
    if (plan->types[j] != COLUMN_SKIP) plan->result_columns[plan->result_count++] = j;
  }
  return true;
}

// The result's columns: the selected ones in the order given, or every
// column that col_types does not skip. Columns left out become skipped.
bool set_up_selection(ReadRequest *request, ReadPlan *plan) {
  const ReadOptions *options = &request->options;
  ReadFault *fault = &request->fault;
  int64_t ncol = plan->ncol;
  plan->result_columns = (int64_t *)read_alloc(request, (size_t)ncol + 1, sizeof(int64_t));
  if (plan->result_columns == nullptr) return false;
  plan->result_count = 0;
  if (options->select_positions == nullptr && options->select_names == nullptr) {
    for (int64_t j = 0; j < ncol; j++)
      if (plan->types[j] != COLUMN_SKIP) plan->result_columns[plan->result_count++] = j;
    return true;
  }
  char *selected = (char *)read_alloc(request, (size_t)ncol, 1);
  if (selected == nullptr) return false;
  // One byte per column, where 0 means not named so far; both ways of selecting depend on starting
  // from that.
  memset(selected, 0, (size_t)ncol);
  if (options->select_leaves_out) return leave_out_columns(request, plan, selected);
  for (int64_t k = 0; k < options->select_count; k++) {
    int64_t j;
    if (options->select_names != nullptr) {
      j = find_column(plan, options->select_names[k]);
      if (j < 0) return fail_unknown_name(fault, "col_select", options->select_names[k]);
    } else {
      j = options->select_positions[k];
      if (j >= ncol) {
        fail(fault, FaultKind::select_out_of_range);
        fault->count = j + 1;
        fault->expected = ncol;
        return false;
      }
    }
    // Result columns must be distinct. With columns a, b, a, selecting the name a twice fails
    // here, because both lookups find column 0. The row is 0 because the fault lies in the
    // arguments, not in the input.
    if (selected[j]) return fail_at(fault, FaultKind::select_twice, 0, j, &plan->names);
    if (plan->types[j] == COLUMN_SKIP)
      return fail_at(fault, FaultKind::select_skipped, 0, j, &plan->names);
    selected[j] = 1;
    if (plan->result_count < ncol) plan->result_columns[plan->result_count++] = j;
  }
  // This waits until the whole selection is read: skipping columns any earlier would make a later,
  // valid choice fail as select_skipped.
  for (int64_t j = 0; j < ncol; j++)
    if (!selected[j]) plan->types[j] = COLUMN_SKIP;
  return true;
}

// The columns whose cells are looked at, in input order, and inference for
// those whose type is to be inferred.
bool set_up_checks(ReadRequest *request, ReadPlan *plan) {
  int64_t ncol = plan->ncol;
  plan->checked = (int64_t *)read_alloc(request, (size_t)ncol + 1, sizeof(int64_t));
  plan->checked_count = 0;
  plan->inference = (tolvar_infer *)read_alloc(request, (size_t)ncol, sizeof(tolvar_infer));
  if (plan->checked == nullptr || plan->inference == nullptr) return false;
  // Each guess array is allocated only when its option asks for it. plan_read zeroes the plan, so
  // a null pointer means that guess is off, which the loop below tests.
  if (request->options.guess_dates) {
    plan->date_guesses = (DateGuess *)read_alloc(request, (size_t)ncol, sizeof(DateGuess));
    if (plan->date_guesses == nullptr) return false;
  }
  if (request->options.guess_integer64) {
    plan->integer64_guesses =
        (Integer64Guess *)read_alloc(request, (size_t)ncol, sizeof(Integer64Guess));
    if (plan->integer64_guesses == nullptr) return false;
  }
  // A decimal comma is suggested only when ";" was found, not given.
  if (request->options.suggest_decimal_comma && plan->delimiter == ';') {
    plan->comma_guesses =
        (DecimalCommaGuess *)read_alloc(request, (size_t)ncol, sizeof(DecimalCommaGuess));
    if (plan->comma_guesses == nullptr) return false;
  }
  for (int64_t j = 0; j < ncol; j++) {
    // Only inferred columns are ever suggested another mark.
    if (plan->comma_guesses != nullptr) plan->comma_guesses[j] = {0, 0};
    if (plan->types[j] == COLUMN_SKIP) continue;
    // Columns with a given type are checked too, but get no inference. Types of guess, skip and a
    // fixed type give checked columns 0 and 2, with inference set up for column 0 alone.
    plan->checked[plan->checked_count++] = j;
    // The inference, date and integer64 entries of a column with a given type stay unset, so
    // nothing may read them without looking at the type first.
    if (plan->types[j] != COLUMN_GUESS) continue;
    tolvar_infer_init(&plan->inference[j]);
    if (plan->date_guesses != nullptr) plan->date_guesses[j] = {1, 1, 1};
    if (plan->comma_guesses != nullptr) plan->comma_guesses[j] = {1, 1};
    if (plan->integer64_guesses != nullptr) plan->integer64_guesses[j] = {1, 0};
  }
  return true;
}

// The cells of a row joined by ", ", in the read's memory; null when it runs out.
const char *joined_cells(ReadRequest *request, const vex_cell_info *cells, int64_t count) {
  // One byte for the NUL, and two per cell for the separator, though the first cell has none:
  // cells a and bc reserve 8 bytes and use 6.
  size_t total = 1;
  for (int64_t j = 0; j < count; j++) total += cells[j].len + 2;
  char *joined = (char *)read_alloc(request, total, 1);
  if (joined == nullptr) return nullptr;
  char *end = joined;
  for (int64_t j = 0; j < count; j++) {
    if (j > 0) *end++ = ',', *end++ = ' ';
    memcpy(end, cells[j].str, cells[j].len);
    end += cells[j].len;
  }
  *end = '\0';
  return joined;
}

// The names joined by ", " into `buffer` (FAULT_REASON_SIZE bytes), cut
// when they do not fit.
void join_names(const ColumnNames *names, char *buffer) {
  size_t used = 0;
  for (int64_t j = 0; j < names->count && used + 1 < FAULT_REASON_SIZE; j++) {
    // snprintf returns the length it wanted, not what fitted. With used at 2046 only the comma
    // fits, yet used becomes 2048, so the next line must test it before room is computed, or the
    // subtraction would wrap around.
    if (j > 0) used += (size_t)snprintf(buffer + used, FAULT_REASON_SIZE - used, ", ");
    if (used + 1 >= FAULT_REASON_SIZE) break;
    size_t room = FAULT_REASON_SIZE - 1 - used;
    size_t len = names->length[j] < room ? names->length[j] : room;
    memcpy(buffer + used, names->text[j], len);
    used += len;
  }
  buffer[used < FAULT_REASON_SIZE ? used : FAULT_REASON_SIZE - 1] = '\0';
}

bool same_header(const ColumnNames *header, const vex_cell_info *cells, int64_t count) {
  // Equal counts keep the loop inside the header's arrays, and equal lengths keep memcmp inside
  // both texts.
  if (header->count != count) return false;
  for (int64_t j = 0; j < count; j++)
    if (header->length[j] != cells[j].len ||
        memcmp(header->text[j], cells[j].str, cells[j].len) != 0)
      return false;
  return true;
}

}  // namespace

bool check_input_columns(ReadRequest *request, const ReadPlan *plan, const RowCursor *cursor) {
  ReadFault *fault = &request->fault;
  int64_t cells = (int64_t)cursor->cell_count;
  // A row without cells is reported as a record that is too long, before anything is compared.
  if (cells == 0) return fail_at(fault, FaultKind::record_too_long, cursor->row);
  if (!plan->effective_header) {
    if (cells == plan->ncol) return true;
    fail(fault, FaultKind::input_column_count_differs);
    fault->count = cells;
    fault->expected = plan->ncol;
  } else {
    // Only this many cells are checked and joined for the message, while same_header gets the full
    // count, so a wider row is compared at its true width.
    int64_t shown = cells < (int64_t)READER_MAX_COLUMNS ? cells : (int64_t)READER_MAX_COLUMNS;
    for (int64_t j = 0; j < shown; j++)
      if (!check_cell_bytes(fault, cell_text(cursor->cells[j]), cursor->cells[j].len, cursor->row,
                            j, nullptr))
        return false;
    if (same_header(&plan->header, cursor->cells, cells)) return true;
    // The text is joined before fail is called, so that if memory runs out, the out-of-memory
    // fault is the one that stays.
    const char *these = joined_cells(request, cursor->cells, shown);
    if (these == nullptr) return false;
    fail(fault, FaultKind::input_columns_differ);
    fault->text = these;
    join_names(&plan->header, fault->reason);
  }
  // Both kinds of mismatch end here, after fail has cleared the record: path is the input at
  // fault, name the first input it is compared with.
  fault->path = request->input.path;
  fault->name = plan->first_path;
  return false;
}

int set_up_columns(ReadRequest *request, ReadPlan *plan, const RowCursor *cursor) {
  const ReadOptions *options = &request->options;
  plan->ncol = (int64_t)cursor->cell_count;
  // A wrong number of types is told before the header test and before any allocation.
  if (!check_type_count(request, plan->ncol)) return -1;
  // plan->forms must be filled before this call, and set_up_names needs the answer to choose
  // between the cells and V1, V2.
  plan->effective_header =
      is_header_row(plan->forms, cursor->cells, plan->ncol, options->header, options->guess_dates);
  if (!set_up_names(request, plan, cursor) || !set_up_types(request, plan) ||
      !set_up_selection(request, plan) || !set_up_checks(request, plan))
    return -1;
  // 1 means the row was the header and 0 that it is data; is_header_row gives nothing else, so -1
  // is left to mean a fault.
  return plan->effective_header;
}
