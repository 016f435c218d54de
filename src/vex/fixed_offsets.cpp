// Fixed-width set-up: placeholder until fixed-width mode lands.
#include "parser.h"

extern "C" VEX_API vex_parse_status vex_set_fixed_offsets(vex_csv_parser *, uint64_t,
                                                          const uint64_t *) {
  return VEX_PARSE_INVALID_OPTION;
}
