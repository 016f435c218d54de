// The current row's cells as one array, for callers inside this library that
// read every cell of every row: one call per row instead of one per cell.
// Not exported; other code uses vex_cell_count and vex_get_cell.
#ifndef VEX_ROW_CELLS_H
#define VEX_ROW_CELLS_H

#include "vex.h"

// vex_cell_count(parser) cells, valid until the next row is pulled.
const vex_cell_info *vex_row_cells(const vex_csv_parser *parser);

#endif
