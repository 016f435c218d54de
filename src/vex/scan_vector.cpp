// Vectorised engine: placeholder until the 64-byte engine lands; the
// compatible engine finds the same rows and cells on standard input.
#include "parser.h"

vex_parse_status scan_vector(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  return scan_compat(parser, data, count);
}
