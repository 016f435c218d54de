// Fuzzes the delimited parser: options, driver and the cutting of the input
// into pieces all come from the fuzz input. Whatever the bytes, the three
// drivers must deliver the same rows where they are defined to, and the
// vectorised engine must agree with the compatible one wherever it does not
// give up on non-standard quoting.
#include <cstdint>
#include <cstdlib>

#include <string_view>

#include "vex_driver_agreement.h"

using vex_harness::driver;
using vex_harness::parse_result;

namespace {

const unsigned char kDelimiters[] = {',', ';', '\t', '|', ' ', 'a'};
const unsigned char kReplacements[] = {0, '?', 200, 254};
const char *const kInsertTexts[] = {"x,y", "\"open", "h1,h2\n"};
// The quote byte and backslash escapes: the default, then the others.
const struct { int32_t quote, escapes; } kQuotings[] = {{'"', 0}, {'\'', 1}, {'"', 1}, {0, 0}};

struct Setup {
  vex_options options;
  uint32_t cut_seed;
  int32_t quote, escapes;

  // Sets the quoting on a new parser; a quote the delimiter refuses ends
  // the parse alike for every driver.
  vex_parse_status prepare(vex_csv_parser *parser) const {
    vex_parse_status status = vex_set_quote(parser, quote);
    return status != VEX_PARSE_OK ? status : vex_set_escape_backslash(parser, escapes);
  }
};

Setup decode(const uint8_t *data) {
  Setup setup{};
  vex_options &o = setup.options;
  o.delimiter = kDelimiters[data[0] % sizeof kDelimiters];
  o.quotes_as_data = data[1] & 1;
  o.crlf_rows_only = (data[1] >> 1) & 1;
  o.deliver_leading_blank_rows = (data[1] >> 2) & 1;
  o.mode = ((data[1] >> 3) & 1) ? VEX_MODE_VECTOR : VEX_MODE_COMPAT;
  if ((data[1] >> 4) & 1) o.insert_text = kInsertTexts[(data[1] >> 5) % 3];
  o.skip_head = data[2] & 3;
  o.header_join_rows = (data[2] >> 2) & 3;
  o.bad_utf8_replacement = kReplacements[(data[2] >> 4) & 3];
  setup.quote = kQuotings[data[2] >> 6].quote;
  setup.escapes = kQuotings[data[2] >> 6].escapes;
  // Tiny sizes make rows overflow the cell array and the buffer.
  o.max_cells = (data[3] & 0x80) ? 1 + (data[3] & 7) : 0;
  o.max_row_size = (data[3] & 0x40) ? 8 + (data[3] & 0x3f) * 4 : 0;
  setup.cut_seed = data[4];
  return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  Setup setup = decode(data);
  const std::string_view input(reinterpret_cast<const char *>(data) + 5, size - 5);
  const vex_harness::cutting cut = vex_harness::seeded(setup.cut_seed);

  const auto prepare = [&setup](vex_csv_parser *parser) { return setup.prepare(parser); };
  if (!vex_harness::driver_mismatch(setup.options, input, setup.cut_seed, prepare).empty())
    std::abort();

  if (setup.options.mode == VEX_MODE_VECTOR && !setup.options.crlf_rows_only) {
    // Leading rows whose cells are all empty are skipped by their text, and
    // the two engines give different texts for the same cell (raw against
    // unquoted: "" is two bytes to one, empty to the other). So both engines
    // deliver those rows here, and only then must the shapes agree.
    vex_options vectorised = setup.options;
    vectorised.deliver_leading_blank_rows = 1;
    vex_options compat = vectorised;
    compat.mode = VEX_MODE_COMPAT;
    parse_result vector = vex_harness::parse(driver::read, input, vectorised, cut, prepare);
    if (vector.status != VEX_PARSE_NON_STANDARD && !vector.truncated()) {
      parse_result reference = vex_harness::parse(driver::read, input, compat, cut, prepare);
      // The vectorised engine leaves cells raw, so compare the shape: the
      // same rows with the same number of cells each.
      if (!reference.truncated()) {
        if (vector.rows.size() != reference.rows.size()) std::abort();
        for (size_t i = 0; i < vector.rows.size(); i++)
          if (vector.rows[i].size() != reference.rows[i].size()) std::abort();
      }
    }
  }
  return 0;
}
