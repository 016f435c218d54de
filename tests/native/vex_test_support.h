// Helpers for the parser tests, on top of the parser-driving harness: the
// options the tests start from, and short names for parsing with each
// driver.
#ifndef VEX_TEST_SUPPORT_H
#define VEX_TEST_SUPPORT_H

#include <string>
#include <string_view>
#include <vector>

#include "vex.h"
#include "vex_harness.h"

namespace vextest {

using namespace vex_harness;

// Options that deliver leading blank rows, so that every row is seen.
inline vex_options delivering_blank_rows() {
  vex_options options = vex_options();
  options.deliver_leading_blank_rows = 1;
  return options;
}

// Options with the recording printer installed.
inline vex_options options_with(std::vector<warning> *warnings,
                                vex_options options = vex_options()) {
  options.warn = record_warning;
  options.warn_context = warnings;
  return options;
}

// A parser that reads `in` through read_memory.
inline vex_csv_parser *new_reading_parser(memory_input *in,
                                          vex_options options = delivering_blank_rows()) {
  options.read = read_memory;
  options.input = in;
  return vex_new(&options);
}

inline parse_result parse_read(std::string_view input, const vex_options &options = vex_options(),
                               cutting cut = whole()) {
  return parse(driver::read, input, options, std::move(cut));
}

inline parse_result parse_pushed(std::string_view input, const vex_options &options = vex_options(),
                                 cutting cut = whole()) {
  return parse(driver::push, input, options, std::move(cut));
}

inline parse_result parse_pulled(std::string_view input, const vex_options &options = vex_options(),
                                 cutting cut = whole()) {
  return parse(driver::pull, input, options, std::move(cut));
}

// Plain text of rows for readable failure messages: cells joined by '|',
// rows by '/'.
inline std::string show(const std::vector<row> &rows) {
  std::string out;
  for (const row &r : rows) {
    if (!out.empty()) out += " / ";
    for (size_t i = 0; i < r.size(); i++) {
      if (i) out += "|";
      out += r[i].text;
    }
  }
  return out;
}

}  // namespace vextest

#endif  // VEX_TEST_SUPPORT_H
