// Fixed-width engine: every line is cut into cells at the same byte offsets.
// Quotes and the delimiter play no part; a cell is the bytes that stand
// between two offsets of its line, each offset cut down to the line's
// length. CR LF, a lone LF and a lone CR each end one line.
#include "parser.h"
#include "vector_kernels.h"

namespace {

enum : unsigned char { CR = '\r', LF = '\n' };

// Cuts the len bytes of the line at `begin` into fixed_count cells. Cells
// beyond max_cells reach the cell handler and are counted in overflow_cells,
// like the delimited engines' extra cells, but are never stored.
void record_fixed_cells(vex_csv_parser *parser, uint64_t begin, uint64_t len) {
  unsigned char *line = parser->buffer + begin;
  const vex_options &options = parser->options;
  uint64_t cell_start = 0;
  for (uint32_t i = 0; i < parser->fixed_count; i++) {
    uint64_t cell_end = parser->fixed_offsets[i] < len ? parser->fixed_offsets[i] : len;
    if (options.cell_handler)
      options.cell_handler(options.context, line + cell_start, cell_end - cell_start);
    record_cell(parser, line + cell_start, cell_end - cell_start, 1);
    cell_start = cell_end;
  }
}

// The byte at `at` is CR or LF.
vex_parse_status take_line_end(vex_csv_parser *parser, const unsigned char *data, uint64_t at) {
  unsigned char before = at > 0 ? data[at - 1] : parser->prev_byte;
  if (data[at] == LF && before == CR) {
    // The second half of CR LF: its CR already ended the line.
    parser->row_begin = at + 1;
    return VEX_PARSE_OK;
  }
  parser->scanned_length = at;
  vex_parse_status status = deliver_fixed_row(parser, parser->row_begin, at - parser->row_begin);
  if (status != VEX_PARSE_OK) return status;
  parser->row_begin = at + 1;
  return VEX_PARSE_OK;
}

}  // namespace

vex_parse_status deliver_fixed_row(vex_csv_parser *parser, uint64_t begin, uint64_t len) {
  record_fixed_cells(parser, begin, len);
  vex_parse_status status = deliver_row(parser);
  parser->cell_count = 0;
  return status;
}

vex_parse_status scan_fixed(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  // The carried bytes are the start of an unfinished line and hold no line
  // end, so scanning goes on right after them.
  uint64_t at = parser->carried_bytes;
  uint64_t end = at + count;
  parser->carried_bytes = 0;

  for (; end - at >= 16; at += 16) {
    for (uint32_t line_ends = vex::line_end_mask16(data + at); line_ends != 0;
         line_ends = static_cast<uint32_t>(vex::clear_lowest_bit(line_ends))) {
      vex_parse_status status = take_line_end(parser, data, at + vex::lowest_bit(line_ends));
      if (status != VEX_PARSE_OK) return status;
    }
  }
  for (; at < end; at++) {
    if (data[at] != CR && data[at] != LF) continue;
    vex_parse_status status = take_line_end(parser, data, at);
    if (status != VEX_PARSE_OK) return status;
  }

  // Leave the position at the end of the data, as the delimited engines do,
  // so that the input position counts every byte scanned.
  parser->scanned_length = parser->fill_end = end;
  return VEX_PARSE_OK;
}
