// Malformed UTF-8: repair in place or only count. Well-formed is structural
// here: a lead byte followed by the right number of continuation bytes,
// whatever value they encode (overlong forms and 5- and 6-byte forms pass).
#include "parser.h"

namespace {

// Length of the sequence that the byte starts: 1 for ASCII, 2 to 6 for a
// lead byte, 0 for a byte that cannot start one (continuation, FE, FF).
inline unsigned sequence_length(unsigned char byte) {
  if (byte < 0x80) return 1;
  if (byte < 0xC0) return 0;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  if (byte < 0xF8) return 4;
  if (byte < 0xFC) return 5;
  if (byte < 0xFE) return 6;
  return 0;
}

inline bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the unit that starts at k: well-formed sequences give their
// length with *bad false; otherwise the bad unit's length with *bad true.
inline uint64_t next_unit(const unsigned char *text, uint64_t len, uint64_t k, bool *bad) {
  unsigned length = sequence_length(text[k]);
  *bad = true;
  if (length == 0) return 1;
  if (length == 1) {
    *bad = false;
    return 1;
  }
  if (k + length > len) return 1;
  unsigned continued = 0;
  while (continued < length - 1 && is_continuation(text[k + 1 + continued])) continued++;
  if (continued == length - 1) *bad = false;
  return continued + 1;
}

// The report function of the per-cell check only counts.
int count_bad_unit(void *context, const unsigned char *, uint64_t, uint64_t) {
  ++*static_cast<uint64_t *>(context);
  return 0;
}

}  // namespace

extern "C" {

VEX_API uint64_t vex_strencode(unsigned char *text, uint64_t len, unsigned char replacement,
                               vex_bad_utf8_report_fn report, void *context) {
  uint64_t k = 0, w = 0;
  while (k < len) {
    if (text[k] < 0x80) {  // the common case, byte for byte
      text[w++] = text[k++];
      continue;
    }
    bool bad;
    uint64_t unit = next_unit(text, len, k, &bad);
    if (!bad) {
      if (w != k)
        for (uint64_t i = 0; i < unit; i++) text[w + i] = text[k + i];
      w += unit;
    } else {
      if (report) report(context, text, len, w);
      if (replacement)
        for (uint64_t i = 0; i < unit; i++) text[w + i] = replacement;
      if (replacement) w += unit;
    }
    k += unit;
  }
  return w;
}

VEX_API uint64_t vex_strencode_validate(const unsigned char *text, uint64_t len,
                                        vex_bad_utf8_report_fn report, void *context) {
  uint64_t k = 0, good = 0, bad_units = 0;
  while (k < len) {
    bool bad;
    uint64_t unit = text[k] < 0x80 ? (bad = false, 1) : next_unit(text, len, k, &bad);
    if (bad) {
      bad_units++;
      if (report) report(context, text, len, good);
    } else {
      good += unit;
    }
    k += unit;
  }
  return bad_units;
}

}  // extern "C"

uint64_t check_cell_utf8(vex_csv_parser *parser, unsigned char *text, uint64_t len) {
  unsigned char replacement = parser->options.bad_utf8_replacement;
  unsigned char repair_byte = replacement < 128 ? replacement : 0;
  bool reported = parser->options.bad_utf8_handler && parser->cell_count < parser->max_cells;
  if (!reported) return replacement ? vex_strencode(text, len, repair_byte, nullptr, nullptr) : len;

  uint64_t bad_units = 0;
  if (replacement)
    len = vex_strencode(text, len, repair_byte, count_bad_unit, &bad_units);
  else
    bad_units = vex_strencode_validate(text, len, nullptr, nullptr);
  if (bad_units > 0)
    parser->options.bad_utf8_handler(parser->options.bad_utf8_context, parser->cell_count,
                                     bad_units);
  return len;
}
