// Cell access: the cells of the current row, read from inside a row handler
// or after vex_next_row has returned a row. Every function is a lookup; none
// changes the parser.
#include "parser.h"
#include "row_cells.h"

const vex_cell_info *vex_row_cells(const vex_csv_parser *parser) { return parser->cells; }

vex_pulled_row vex_pulled_row_view(vex_csv_parser *parser) {
  return vex_pulled_row{parser->cells, parser->cell_count, vex_cum_scanned_length(parser),
                        parser->events};
}

int64_t vex_cell_at_offset(const vex_csv_parser *parser, uint64_t offset) {
  // The buffer's first byte is at input_offset in the input, after the
  // byte-order mark that never entered it.
  uint64_t base = parser->input_offset + ((parser->parser_flags & bom_skipped) ? 3 : 0);
  int64_t found = -1;
  uint64_t end = 0;
  for (uint64_t k = 0; k < parser->cell_count; k++) {
    const vex_cell_info &cell = parser->cells[k];
    if (cell.str < parser->buffer || cell.str > parser->buffer + parser->buffer_size) continue;
    uint64_t start = base + (uint64_t)(cell.str - parser->buffer);
    if (start > offset) break;
    found = (int64_t)k;
    // A closed quote stands after the cell's text.
    end = start + cell.len + ((cell.quoted & QS_CLOSED) ? 1 : 0);
  }
  return found >= 0 && offset <= end ? found : -1;
}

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
