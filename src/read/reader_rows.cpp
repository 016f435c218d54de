// Row intake shared by the reader's passes.
#include "reader_rows.h"

#include <cstring>

#include "reader_cells.h"
#include "reader_input.h"
#include "vex/quoted_text.h"
#include "vex/row_cells.h"

namespace {

constexpr uint64_t INTERRUPT_ROWS = 16384;
constexpr uint64_t INTERRUPT_BYTES = 67108864;  // 64 MiB

// Long reads stay interruptible without paying for a check on every row:
// one every INTERRUPT_ROWS rows, and one per INTERRUPT_BYTES scanned, for
// files of few, very long rows.
// The progress bar moves at the same points.
void check_interrupt(ReadRequest *request, RowCursor *cursor) {
  if ((uint64_t)cursor->row % INTERRUPT_ROWS == 0 ||
      cursor->scanned >= cursor->next_interrupt_check) {
    cursor->next_interrupt_check = cursor->scanned + INTERRUPT_BYTES;
    poll_host(request, cursor->row);
  }
}

bool is_space(unsigned char byte) { return byte == ' ' || byte == '\t'; }

// Removes the spaces and tabs around an unquoted cell. What is left may be
// a quoted cell that spaces kept the parser from seeing as one: it loses its
// quotes, and its doubled quotes and escapes are rewritten, as the parser
// would do. Quoted cells come without the spaces after their closing quote
// already.
vex_cell_info trim_cell(vex_cell_info cell, const RowCursor *cursor) {
  if (cell.quoted & QS_CLOSED) return cell;
  unsigned char *text = cell.str;
  uint64_t len = cell.len;
  while (len > 0 && is_space(text[0])) text++, len--;
  while (len > 0 && is_space(text[len - 1])) len--;
  const unsigned char quote = (unsigned char)cursor->quote;
  if (quote != 0 && len >= 2 && text[0] == quote && text[len - 1] == quote) {
    bool bad = false;
    text++;
    len = cursor->escapes ? unescape_quoted(text, len - 2, quote, &bad)
                          : collapse_doubled_quotes(text, len - 2, quote);
    cell.quoted = bad ? QS_CLOSED | QS_BAD_ESCAPE : QS_CLOSED;
  }
  cell.str = text;
  cell.len = len;
  return cell;
}

// With escapes, the first cell of the row whose backslash escapes nothing.
bool check_escapes(ReadRequest *request, const RowCursor *cursor, const ColumnNames *names) {
  for (uint64_t j = 0; j < cursor->cell_count && j < READER_MAX_CELLS; j++) {
    if (cursor->cells[j].quoted & QS_BAD_ESCAPE) {
      fail_at(&request->fault, FaultKind::bad_escape, cursor->row, (int64_t)j, names);
      request->fault.count = cursor->quote;
      return false;
    }
  }
  return true;
}

vex_cell_info missing_cell() {
  vex_cell_info cell;
  memset(&cell, 0, sizeof cell);
  cell.str = missing_cell_text;
  return cell;
}

// A short row made as wide as the table: its own cells, then missing ones.
void pad_short_row(RowCursor *cursor) {
  memcpy(cursor->padded, cursor->cells, (size_t)cursor->cell_count * sizeof(vex_cell_info));
  for (int64_t j = (int64_t)cursor->cell_count; j < cursor->width; j++)
    cursor->padded[j] = missing_cell();
  cursor->cells = cursor->padded;
  cursor->cell_count = (uint64_t)cursor->width;
}

// A blank line kept as a row: every cell missing.
void make_blank_row(RowCursor *cursor) {
  cursor->cell_count = 0;
  pad_short_row(cursor);
}

bool fail_bad_encoding(ReadRequest *request, double row, int64_t column, const ColumnNames *names) {
  fail_at(&request->fault, FaultKind::bad_encoding, row, column, names);
  request->fault.text = input_encoding(&request->pass);
  return false;
}

}  // namespace

void row_cursor_init(RowCursor *cursor, const ReadOptions *options, vex_cell_info *trimmed) {
  cursor->row = options->skip_lines;
  cursor->next_interrupt_check = INTERRUPT_BYTES;
  cursor->cell_count = 0;
  cursor->cells = nullptr;
  cursor->scanned = 0;
  cursor->status = VEX_PARSE_OK;
  cursor->comment = options->comment;
  cursor->quote = options->quote;
  cursor->escapes = options->escape_backslash;
  cursor->trimmed = options->trim_ws ? trimmed : nullptr;
  cursor->fill_short = options->fill;
  cursor->blank_rows_as_na = options->keep_blank_rows;
  cursor->started = 0;
  cursor->width = 0;
  cursor->padded = nullptr;
}

bool row_cursor_start(ReadRequest *request, RowCursor *cursor, const ReadOptions *options) {
  vex_cell_info *trimmed = nullptr;
  if (options->trim_ws) {
    trimmed = (vex_cell_info *)read_alloc(request, READER_MAX_CELLS, sizeof(vex_cell_info));
    if (trimmed == nullptr) return false;
  }
  row_cursor_init(cursor, options, trimmed);
  return true;
}

bool row_cursor_set_width(ReadRequest *request, RowCursor *cursor, int64_t width) {
  cursor->width = width;
  if (!cursor->fill_short && !cursor->blank_rows_as_na) return true;
  cursor->padded = (vex_cell_info *)read_alloc(request, (size_t)width, sizeof(vex_cell_info));
  return cursor->padded != nullptr;
}

RowKind pull_row(ReadRequest *request, RowCursor *cursor, const ColumnNames *names) {
  ReadPass *pass = &request->pass;
  vex_csv_parser *parser = pass->parser;
  cursor->row += 1;
  vex_parse_status status = vex_next_row(parser);
  // No row from a damaged input is used.
  if (pass->read_failed) {
    check_input_read(request);
    return ROW_FAULT;
  }
  if (status != VEX_PARSE_ROW_PULLED) {
    cursor->status = status;
    return ROW_END;
  }
  ReadFault *fault = &request->fault;
  // The input's text stopped at a bad byte: the row that reaches it is cut,
  // in the cell the parser puts the byte in.
  if (pass->invalid_at != NO_OFFSET) {
    int64_t column = vex_cell_at_offset(parser, pass->invalid_at);
    if (column >= 0) {
      fail_bad_encoding(request, cursor->row, column, names);
      return ROW_FAULT;
    }
  }
  // The cells of a truncated row are damaged: stop before looking at them.
  // Both events come before the row they concern is returned.
  const vex_pulled_row pulled = vex_pulled_row_view(parser);
  uint32_t events = pulled.events;
  if (events & VEX_EVENT_ROW_TRUNCATED) {
    fail_at(fault, FaultKind::record_too_long, cursor->row);
    return ROW_FAULT;
  }
  uint64_t cells = pulled.cell_count;
  cursor->cell_count = cells;
  cursor->cells = pulled.cells;
  cursor->scanned = pulled.scanned;
  if (events & VEX_EVENT_QUOTE_UNCLOSED) {
    // The quote opens in the last cell of the row.
    fail_at(fault, FaultKind::unclosed_quote, cursor->row, (int64_t)cells - 1, names);
    return ROW_FAULT;
  }
  check_interrupt(request, cursor);
  if (cells == 0) return ROW_WITH_CELLS;  // refused as too long by the passes
  if (is_comment_row(cursor->cells[0], cursor->comment)) return ROW_BLANK;
  if (cursor->trimmed != nullptr) {
    uint64_t kept = cells < READER_MAX_CELLS ? cells : READER_MAX_CELLS;
    for (uint64_t j = 0; j < kept; j++) cursor->trimmed[j] = trim_cell(cursor->cells[j], cursor);
    cursor->cells = cursor->trimmed;
  }
  if (cursor->escapes && !check_escapes(request, cursor, names)) return ROW_FAULT;
  // Until the input's first row is taken (a header, or the row that sets
  // the width) blank lines are skipped and no row is padded.
  const bool in_data = cursor->started && cursor->padded != nullptr;
  if (is_blank_row(cursor->cells, cells)) {
    if (!(in_data && cursor->blank_rows_as_na)) return ROW_BLANK;
    make_blank_row(cursor);
    return ROW_WITH_CELLS;
  }
  if (in_data && cursor->fill_short && cells < (uint64_t)cursor->width) pad_short_row(cursor);
  cursor->started = 1;
  return ROW_WITH_CELLS;
}

bool check_end_of_input(ReadRequest *request, const RowCursor *cursor, const ColumnNames *names) {
  const ReadPass *pass = &request->pass;
  ReadFault *fault = &request->fault;
  // A bad byte that no row reached starts a line of its own.
  if (pass->invalid_at != NO_OFFSET) return fail_bad_encoding(request, cursor->row, 0, names);
  uint32_t events = pass_events(pass);
  if (events & VEX_EVENT_ROW_TRUNCATED)
    return fail_at(fault, FaultKind::record_too_long, cursor->row);
  if (events & VEX_EVENT_QUOTE_UNCLOSED)
    return fail_at(fault, FaultKind::unclosed_quote, cursor->row - 1);
  if (!check_input_read(request)) return false;
  if (cursor->status == VEX_PARSE_NO_MORE_ROWS) return true;
  fail(fault, cursor->status == VEX_PARSE_OUT_OF_MEMORY ? FaultKind::parser_out_of_memory
                                                        : FaultKind::parser_failed);
  fault->path = request->input.path;
  return false;
}
