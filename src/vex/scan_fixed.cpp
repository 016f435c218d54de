// Fixed-width engine: placeholder until fixed-width mode lands. The mode
// cannot be selected yet (vex_set_fixed_offsets refuses), so these are never
// reached with fixed offsets in force.
#include "parser.h"

vex_parse_status scan_fixed(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  return scan_compat(parser, data, count);
}

vex_parse_status deliver_fixed_row(vex_csv_parser *parser, uint64_t, uint64_t) {
  parser->cell_count = 0;
  return (parser->parser_flags & abort_requested) ? VEX_PARSE_CANCELLED : VEX_PARSE_OK;
}
