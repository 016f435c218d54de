// Fixed-width set-up: checks the cells' end offsets and switches the parser
// into fixed-width mode. The checks run in a fixed order and the first that
// fails ends the call with nothing changed; warnings are given on the way.
#include <stdlib.h>

#include "parser.h"

namespace {

// Offsets are kept as 32-bit values; a larger one would wrap and break the
// order the fixed-width engine relies on.
const uint64_t largest_offset = UINT32_MAX;

vex_parse_status check_fixed_offsets(vex_csv_parser *parser, uint64_t count,
                                     const uint64_t *offsets) {
  if (count == 0) {
    vex_warn(parser, "Fixed offset count must be greater than zero\n");
    return VEX_PARSE_INVALID_OPTION;
  }
  if (offsets == nullptr) {
    vex_warn(parser, "vex_set_fixed_offsets: invalid NULL offsets argument\n");
    return VEX_PARSE_INVALID_OPTION;
  }
  if (offsets[0] == 0) vex_warn(parser, "Warning: first cell width is zero\n");
  for (uint64_t i = 1; i < count; i++) {
    if (offsets[i] < offsets[i - 1]) {
      vex_warn(parser, "Invalid offset %zu may not exceed prior offset %zu\n",
               static_cast<size_t>(offsets[i]), static_cast<size_t>(offsets[i - 1]));
      return VEX_PARSE_INVALID_OPTION;
    }
    if (offsets[i] == offsets[i - 1])
      vex_warn(parser, "Warning: offset %zu repeated, will always yield empty cell\n",
               static_cast<size_t>(offsets[i]));
  }
  uint64_t last = offsets[count - 1];
  if (last > parser->buffer_size) {
    vex_warn(parser, "Offset %zu exceeds total buffer size %zu\n", static_cast<size_t>(last),
             static_cast<size_t>(parser->buffer_size));
    return VEX_PARSE_INVALID_OPTION;
  }
  if (last > largest_offset) {
    vex_warn(parser, "Offset %zu exceeds the largest supported offset %zu\n",
             static_cast<size_t>(last), static_cast<size_t>(largest_offset));
    return VEX_PARSE_INVALID_OPTION;
  }
  // Pulled rows come from the compatible engine's pulling form: once
  // vex_next_row has begun, the mode is that form's and stays so.
  if (parser->input_offset != 0 || parser->mode == VEX_MODE_PULL_ROWS) {
    vex_warn(parser, "Scanner mode cannot be changed after parsing has begun\n");
    return VEX_PARSE_INVALID_OPTION;
  }
  return VEX_PARSE_OK;
}

}  // namespace

extern "C" VEX_API vex_parse_status vex_set_fixed_offsets(vex_csv_parser *parser, uint64_t count,
                                                          const uint64_t *offsets) {
  vex_parse_status status = check_fixed_offsets(parser, count, offsets);
  if (status != VEX_PARSE_OK) return status;

  // fixed_count is 32 bits wide: a larger count cannot be kept either.
  uint32_t *stored =
      count <= UINT32_MAX ? static_cast<uint32_t *>(malloc(count * sizeof *stored)) : nullptr;
  if (stored == nullptr) {
    vex_warn(parser, "Out of memory!\n");
    return VEX_PARSE_OUT_OF_MEMORY;
  }
  for (uint64_t i = 0; i < count; i++) stored[i] = static_cast<uint32_t>(offsets[i]);
  free(parser->fixed_offsets);
  parser->fixed_offsets = stored;
  parser->fixed_count = static_cast<uint32_t>(count);

  // In fixed-width mode a leading byte-order mark is data: no test for it.
  parser->parser_flags |= first_read_done;
  parser->mode = VEX_MODE_FIXED_WIDTH;
  select_row_handler(parser);
  return VEX_PARSE_OK;
}
