// Fuzzes fixed-width mode: the offsets, the input and its cutting come from
// the fuzz input. The parser must refuse bad offsets with a status, never
// touch memory outside its buffer and cell array, and deliver the same rows
// whichever way the bytes arrive.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "collect.h"

using fuzz::Driver;

namespace {

struct FixedRows {
  std::vector<fuzz::Row> rows;
  bool truncated = false;
};

FixedRows parse_fixed(const std::vector<uint64_t> &offsets, uint32_t max_cells,
                      uint32_t max_row_size, const uint8_t *input, size_t size, uint32_t seed,
                      bool push) {
  FixedRows out;
  fuzz::Parse parse;
  fuzz::HandlerContext handler{nullptr, &parse};
  fuzz::ReadSource source{input, size, 0, fuzz::Cutter(seed)};
  vex_options options{};
  options.max_cells = max_cells;
  options.max_row_size = max_row_size;
  options.row_handler = fuzz::on_row;
  options.context = &handler;
  options.read = fuzz::read_pieces;
  options.input = &source;
  options.warn = fuzz::record_warning;
  options.warn_context = &parse;
  vex_csv_parser *parser = vex_new(&options);
  if (parser == nullptr) std::abort();
  handler.parser = parser;
  if (vex_set_fixed_offsets(parser, offsets.size(), offsets.data()) == VEX_PARSE_OK) {
    if (push) {
      fuzz::Cutter cutter(seed);
      size_t pos = 0;
      while (pos < size) {
        size_t n = cutter.next(size - pos);
        if (vex_parse_bytes(parser, input + pos, n) != VEX_PARSE_OK) break;
        pos += n;
      }
    } else {
      while (vex_parse_more(parser) == VEX_PARSE_OK) {
      }
    }
    vex_finish(parser);
  }
  vex_delete(parser);
  out.rows = parse.rows;
  out.truncated = parse.truncated;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  size_t count = data[0] % 12;
  uint32_t max_cells = (data[1] & 0x80) ? 1 + (data[1] & 7) : 0;
  uint32_t max_row_size = (data[1] & 0x40) ? 8 + (data[1] & 0x3f) : 0;
  uint32_t seed = data[2];
  size_t pos = 3;
  std::vector<uint64_t> offsets;
  for (size_t i = 0; i < count && pos < size; i++, pos++) {
    // Mostly increasing small offsets, sometimes anything at all.
    uint64_t step = data[pos];
    uint64_t offset = (step & 0x80) ? step * 0x1000003ull : (offsets.empty() ? 0 : offsets.back()) + (step & 0x1f);
    offsets.push_back(offset);
  }
  const uint8_t *input = data + pos;
  size_t input_size = size - pos;
  FixedRows read = parse_fixed(offsets, max_cells, max_row_size, input, input_size, seed, false);
  FixedRows again = parse_fixed(offsets, max_cells, max_row_size, input, input_size, seed + 7, false);
  if (!read.truncated && !again.truncated && read.rows != again.rows) std::abort();
  parse_fixed(offsets, max_cells, max_row_size, input, input_size, seed, true);
  return 0;
}
