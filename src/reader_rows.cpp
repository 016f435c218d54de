// Row intake shared by the reader's two passes.
#include "reader_rows.h"

#include <R_ext/Error.h>
#include <R_ext/Utils.h>

#include "reader_errors.h"
#include "reader_input.h"
#include "vex/row_cells.h"

namespace {

constexpr uint64_t INTERRUPT_ROWS = 16384;
constexpr uint64_t INTERRUPT_BYTES = 67108864;  // 64 MiB

// Long reads stay interruptible without paying for a check on every row:
// one every INTERRUPT_ROWS rows, and one per INTERRUPT_BYTES scanned, for
// files of few, very long rows.
// The progress bar moves at the same points.
void check_interrupt(ReadInput *input, RowCursor *cursor) {
  uint64_t scanned = vex_cum_scanned_length(input->parser);
  if ((uint64_t)cursor->row % INTERRUPT_ROWS == 0 || scanned >= cursor->next_interrupt_check) {
    cursor->next_interrupt_check = scanned + INTERRUPT_BYTES;
    R_CheckUserInterrupt();
    update_pass_progress(input, cursor->row);
  }
}

}  // namespace

void row_cursor_start(RowCursor *cursor) {
  cursor->row = 0;
  cursor->next_interrupt_check = INTERRUPT_BYTES;
  cursor->cell_count = 0;
  cursor->cells = nullptr;
  cursor->status = VEX_PARSE_OK;
}

RowKind pull_row(ReadInput *input, RowCursor *cursor, SEXP names) {
  vex_csv_parser *parser = input->parser;
  cursor->row += 1;
  vex_parse_status status = vex_next_row(parser);
  check_input_read(input);
  if (status != VEX_PARSE_ROW_PULLED) {
    cursor->status = status;
    return ROW_END;
  }
  // The cells of a truncated row are damaged: stop before looking at them.
  // Both events come before the row they concern is returned.
  uint32_t events = input_events(input);
  if (events & VEX_EVENT_ROW_TRUNCATED) raise_record_too_long(cursor->row);
  uint64_t cells = vex_cell_count(parser);
  cursor->cell_count = cells;
  cursor->cells = vex_row_cells(parser);
  if (events & VEX_EVENT_QUOTE_UNCLOSED) {
    if (cells == 0) raise_unclosed_quote_row(cursor->row);
    raise_unclosed_quote(cursor->row, (int)cells, names);
  }
  check_interrupt(input, cursor);
  if (cells == 1 && cursor->cells[0].len == 0 && (cursor->cells[0].quoted & QS_CLOSED) == 0)
    return ROW_BLANK;
  return ROW_WITH_CELLS;
}

void check_end_of_input(const ReadInput *input, const RowCursor *cursor) {
  uint32_t events = input_events(input);
  if (events & VEX_EVENT_ROW_TRUNCATED) raise_record_too_long(cursor->row);
  if (events & VEX_EVENT_QUOTE_UNCLOSED) raise_unclosed_quote_row(cursor->row - 1);
  check_input_read(input);
  check_parse_status(cursor->status, input->path);
}
