// The current row's cells as one array, for callers inside this library that
// read every cell of every row: one call per row instead of one per cell.
// Not exported; other code uses vex_cell_count and vex_get_cell.
#ifndef VEX_ROW_CELLS_H
#define VEX_ROW_CELLS_H

#include "vex.h"

// vex_cell_count(parser) cells, valid until the next row is pulled.
const vex_cell_info *vex_row_cells(const vex_csv_parser *parser);

// The current row's cell that holds the byte at `offset`, a position in the
// whole input as the read function handed it over (a UTF-8 byte-order mark
// counted): the last cell that starts at or before it, when the row reaches
// that far (a cell's end counts as its own, so an offset just past the
// row's last byte falls in its last cell). -1 when the row ends before the
// offset, or has no cells.
int64_t vex_cell_at_offset(const vex_csv_parser *parser, uint64_t offset);

// What a caller looks at after every pulled row, in one call instead of
// four: the row's cells and their count, the events so far, and
// vex_cum_scanned_length (where the row ends).
struct vex_pulled_row {
  const vex_cell_info *cells;
  uint64_t cell_count;
  uint64_t scanned;
  uint32_t events;
};
vex_pulled_row vex_pulled_row_view(vex_csv_parser *parser);

#endif
