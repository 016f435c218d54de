// Cell access: the cells of the current row, read from inside a row handler
// or after vex_next_row has returned a row. Every function is a lookup; none
// changes the parser.
#include "parser.h"
#include "row_cells.h"

const vex_cell_info *vex_row_cells(const vex_csv_parser *parser) { return parser->cells; }

extern "C" {

VEX_API uint64_t vex_cell_count(vex_csv_parser *parser) { return parser->cell_count; }

VEX_API vex_cell_info vex_get_cell(vex_csv_parser *parser, uint64_t index) {
  if (index < parser->cell_count) return parser->cells[index];
  return vex_cell_info{nullptr, 0, 0};
}

VEX_API uint64_t vex_get_cell_len(vex_csv_parser *parser, uint64_t index) {
  return index < parser->cell_count ? parser->cells[index].len : 0;
}

// An empty cell gives null, not an empty text.
VEX_API unsigned char *vex_get_cell_str(vex_csv_parser *parser, uint64_t index) {
  if (index < parser->cell_count && parser->cells[index].len > 0) return parser->cells[index].str;
  return nullptr;
}

VEX_API int vex_quoted(vex_csv_parser *parser) {
  return (parser->quote_state & QS_CELL_BITS) != 0 || parser->options.quotes_as_data;
}

VEX_API int vex_row_is_blank(vex_csv_parser *parser) {
  for (uint64_t i = 0; i < parser->cell_count; i++)
    if (parser->cells[i].len != 0) return 0;
  return 1;
}

VEX_API uint64_t vex_row_length_raw_bytes(vex_csv_parser *parser) {
  return parser->scanned_length - parser->row_begin;
}

}  // extern "C"
