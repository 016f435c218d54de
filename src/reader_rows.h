// Row intake shared by the reader's two passes: pulling the next row,
// the parser's warning flags, the interrupt cadence, blank rows, and the
// checks once the parser reports the end of the input.
#ifndef TOLVAR_READER_ROWS_H
#define TOLVAR_READER_ROWS_H

#include <cstdint>

#include <Rinternals.h>

#include "read_request.h"

// Position of a pass in its input.
struct RowCursor {
  double row;                     // number of the current parser row, from 1
  uint64_t next_interrupt_check;  // scanned-byte mark of the next interrupt check
  uint64_t cell_count;            // cells of the current row
  const vex_cell_info *cells;     // the current row's cells, cell_count of them
  vex_parse_status status;        // what vex_next_row last answered
};

enum RowKind { ROW_WITH_CELLS, ROW_BLANK, ROW_END };

void row_cursor_start(RowCursor *cursor);

// Pulls the next row. Raises for a truncated row and for a quote left open
// at the end of the input (naming the column from `names` when it has
// one; pass R_NilValue to name none). A blank row is a single unquoted
// empty cell. At ROW_END the status is in the cursor.
RowKind pull_row(ReadInput *input, RowCursor *cursor, SEXP names);

// The checks once the parser has stopped returning rows: truncation, an
// unclosed quote after the last row, the parser's status, read errors.
void check_end_of_input(const ReadInput *input, const RowCursor *cursor);

#endif
