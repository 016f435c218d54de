// Fuzzes fixed-width mode: the offsets, the input and its cutting come from
// the fuzz input. The parser must refuse bad offsets with a status, never
// touch memory outside its buffer and cell array, and deliver the same rows
// whichever way the bytes arrive.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vex_harness.h"

using vex_harness::driver;
using vex_harness::parse_result;

namespace {

parse_result parse_fixed(const std::vector<uint64_t> &offsets, uint32_t max_cells,
                         uint32_t max_row_size, std::string_view input, uint32_t seed, driver how) {
  vex_harness::parse_request request;
  request.options.max_cells = max_cells;
  request.options.max_row_size = max_row_size;
  request.how = how;
  request.cut = vex_harness::seeded(seed);
  request.prepare = [&](vex_csv_parser *parser) {
    return vex_set_fixed_offsets(parser, offsets.size(), offsets.data());
  };
  parse_result result = vex_harness::parse(input, request);
  if (!result.created) std::abort();
  return result;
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
    uint64_t offset = (step & 0x80) ? step * 0x1000003ull
                                    : (offsets.empty() ? 0 : offsets.back()) + (step & 0x1f);
    offsets.push_back(offset);
  }
  const std::string_view input(reinterpret_cast<const char *>(data) + pos, size - pos);
  parse_result read = parse_fixed(offsets, max_cells, max_row_size, input, seed, driver::read);
  parse_result again = parse_fixed(offsets, max_cells, max_row_size, input, seed + 7, driver::read);
  if (!read.truncated() && !again.truncated() && read.rows != again.rows) std::abort();
  parse_fixed(offsets, max_cells, max_row_size, input, seed, driver::push);
  return 0;
}
