// Row intake shared by the reader's passes: pulling the next row, the
// parser's events, the interrupt cadence, comment, blank rows and trimmed
// cells, and the checks once the parser reports the end of the input.
#ifndef TOLVAR_READER_ROWS_H
#define TOLVAR_READER_ROWS_H

#include <cstdint>

#include "read_request.h"

// Position of a pass in its input, and the row rules of the read.
struct RowCursor {
  double row;                     // number of the current row, from 1, counting skipped lines
  uint64_t next_interrupt_check;  // scanned-byte mark of the next interrupt check
  uint64_t cell_count;            // cells of the current row
  const vex_cell_info *cells;     // the current row's cells, cell_count of them
  uint64_t scanned;               // vex_cum_scanned_length once the current row was pulled
  vex_parse_status status;        // what vex_next_row last answered
  int32_t comment;                // byte that starts a comment line, or -1
  int32_t quote;                  // byte that quotes a cell, or 0 for none
  int32_t escapes;                // backslash escapes inside quotes
  vex_cell_info *trimmed;         // room for a row's trimmed cells; null when not trimming
  // Rows of another shape than the table's, made whole once the input's
  // first row has been taken (rows before it are not data, and blank lines
  // before it are skipped).
  int32_t fill_short;        // a short row gets missing cells up to `width`
  int32_t blank_rows_as_na;  // a blank line is a row of `width` missing cells
  int32_t started;           // the input's first non-blank row has been pulled
  int64_t width;             // the table's columns, once known; 0 before
  vex_cell_info *padded;     // room for a made-whole row; null while not needed
};

enum RowKind { ROW_WITH_CELLS, ROW_BLANK, ROW_END, ROW_FAULT };

// A cursor at the start of a pass; `trimmed` is room for READER_MAX_CELLS
// cells, needed when the options trim cells.
void row_cursor_init(RowCursor *cursor, const ReadOptions *options, vex_cell_info *trimmed);

// row_cursor_init with room from the read's memory. False, with the fault,
// when memory runs out.
bool row_cursor_start(ReadRequest *request, RowCursor *cursor, const ReadOptions *options);

// Tells the cursor the table's width, once known, so that it pads short
// rows (with fill) and makes blank lines rows (when they are kept) after
// the input's first row. False, with the fault, when memory runs out.
bool row_cursor_set_width(ReadRequest *request, RowCursor *cursor, int64_t width);

// A row counts as blank when it is one unquoted empty cell, and is skipped
// like one when its first cell starts, unquoted, with the comment byte
// (-1 for none).
inline bool is_comment_row(const vex_cell_info &first, int32_t comment) {
  return comment >= 0 && first.len > 0 && first.str[0] == comment &&
         (first.quoted & QS_CLOSED) == 0;
}
inline bool is_blank_row(const vex_cell_info *cells, uint64_t count) {
  return count == 1 && cells[0].len == 0 && (cells[0].quoted & QS_CLOSED) == 0;
}

// Pulls the next row. ROW_FAULT, with the request's fault, for a read error,
// a truncated row, a quote left open at the end of the input, a backslash
// that escapes nothing (with escapes) and a byte not valid in the input's
// encoding (the fault names the column from `names` when it has one; pass
// null to name none). A blank row is a single unquoted empty cell (after
// trimming); a comment line counts as blank. With fill, a row after the
// input's first that is shorter than the table comes with missing cells
// after its own; with blank rows kept, a blank line after the first row
// comes as a row of missing cells (comment lines stay blank). At ROW_END
// the status is in the cursor. Polls the host now and then.
RowKind pull_row(ReadRequest *request, RowCursor *cursor, const ColumnNames *names);

// The checks once the parser has stopped returning rows: a bad byte in the
// encoding, truncation, an unclosed quote after the last row, the parser's
// status, read errors. False, with the fault, when one fails.
bool check_end_of_input(ReadRequest *request, const RowCursor *cursor, const ColumnNames *names);

#endif
