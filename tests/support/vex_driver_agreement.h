// The property that the three drivers deliver the same rows from the same
// bytes, however the bytes are cut, wherever the parser defines them to:
// checked by the parser's fuzz target and by the corpus test.
#ifndef VEX_DRIVER_AGREEMENT_H
#define VEX_DRIVER_AGREEMENT_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "vex_harness.h"

namespace vex_harness {

inline bool starts_with_bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

// Rows of two parses must match; where a row was truncated only the number
// of rows is defined, since a truncated row's cells are damaged in pull mode.
inline bool rows_agree(const parse_result &a, const parse_result &b) {
  if (a.truncated() || b.truncated()) return a.rows.size() == b.rows.size();
  return a.rows == b.rows;
}

// Parses the same bytes with all three drivers, each with its own cutting,
// and returns what disagreed, or an empty string. Pushed input is compared
// only where it is defined to match: it skips the byte-order-mark test and
// the inserted text. Pulling always runs the compatible engine, so with the
// vectorised engine only the push and read drivers are compared here, and
// not once the engine has given up on non-standard quoting.
// `prepare` runs between vex_new and the first driver call of every parse.
inline std::string driver_mismatch(
    const vex_options &options, std::string_view input, uint32_t cut_seed,
    const std::function<vex_parse_status(vex_csv_parser *)> &prepare = nullptr) {
  bool vector = options.mode == VEX_MODE_VECTOR && !options.crlf_rows_only;
  parse_result read = parse(driver::read, input, options, seeded(cut_seed), prepare);
  if (!read.created) return "";
  if (!vector) {
    parse_result pull = parse(driver::pull, input, options, seeded(cut_seed + 1), prepare);
    if (!rows_agree(read, pull)) return "pull and read-driven parses differ";
  }
  if (options.insert_text == nullptr && !starts_with_bom(input)) {
    parse_result push = parse(driver::push, input, options, seeded(cut_seed + 2), prepare);
    bool gave_up = push.status == VEX_PARSE_NON_STANDARD || read.status == VEX_PARSE_NON_STANDARD;
    if (!gave_up && !rows_agree(push, read)) return "pushed and read-driven parses differ";
  }
  return "";
}

}  // namespace vex_harness

#endif  // VEX_DRIVER_AGREEMENT_H
