// Numbers written with other decimal and grouping marks ("1.234,56"),
// rewritten into the plain form ("1234.56") that the recognisers and the
// exact conversion read, so that a marked number has the very value of its
// plain text and no second converter exists.
#ifndef TOLVAR_NUMBER_MARKS_H
#define TOLVAR_NUMBER_MARKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify_kernels.h"

struct NumberMarks {
  char decimal;   // the decimal mark: '.' by default
  char grouping;  // the mark between groups of three integer digits; 0 for none
};

constexpr NumberMarks kPlainMarks = {'.', 0};

// Whether numbers are written in the plain form, which needs no rewriting.
inline bool marks_are_plain(const NumberMarks &marks) {
  return marks.decimal == '.' && marks.grouping == 0;
}

// Rewrites `text` into `out` (room for `len` bytes; the plain form is never
// longer) with the grouping marks taken out and the decimal mark made '.',
// and returns the plain length; or returns -1 when the marks are misplaced,
// so that the text can be no number: a grouping mark anywhere but between
// the integer digits (first group of one to three digits, every later group
// of exactly three, as in "1.234.567"), or a '.' that is neither mark. A
// text without marks comes out as it is; whether the plain text is a number
// is for the recognisers to say.
// Inline: the reader calls it for every number cell of a read with marks.
inline long plain_number_text(const NumberMarks &marks, const char *text, size_t len, char *out) {
  size_t n = 0;
  size_t i = 0;
  if (i < len && tolvar::is_sign(text[i])) out[n++] = text[i++];
  // The integer digits: plain, or in groups of three after a first group
  // of one to three.
  const size_t first = i;
  while (i < len && tolvar::is_digit(text[i])) out[n++] = text[i++];
  if (i < len && marks.grouping != 0 && text[i] == marks.grouping) {
    if (i == first || i - first > 3) return -1;
    do {
      if (len - i < 4 || !tolvar::is_digit(text[i + 1]) || !tolvar::is_digit(text[i + 2]) ||
          !tolvar::is_digit(text[i + 3]))
        return -1;
      out[n] = text[i + 1];
      out[n + 1] = text[i + 2];
      out[n + 2] = text[i + 3];
      n += 3;
      i += 4;
    } while (i < len && text[i] == marks.grouping);
    if (i < len && tolvar::is_digit(text[i])) return -1;
  }
  // The fraction after the decimal mark, made '.'.
  if (i < len && text[i] == marks.decimal) {
    out[n++] = '.';
    ++i;
    while (i < len && tolvar::is_digit(text[i])) out[n++] = text[i++];
  }
  // The rest (an exponent, a word): no grouping mark or stray '.'; a second
  // decimal mark is left for the recognisers to refuse.
  for (; i < len; ++i) {
    const char c = text[i];
    if (c == marks.decimal) {
      out[n++] = '.';
      continue;
    }
    if (c == '.' || (marks.grouping != 0 && c == marks.grouping)) return -1;
    out[n++] = c;
  }
  return static_cast<long>(n);
}

namespace tolvar {

// Sixteen bytes of text as two words, the first byte lowest. Byte places
// vary from cell to cell, so the word a place falls in is chosen by masks
// rather than by branches, which would be mispredicted.
struct ShortText {
  uint64_t low, high;
  // Flips the bits `flip` of byte `at`.
  void flip_byte(unsigned at, uint64_t flip) {
    const uint64_t shifted = flip << (8 * (at & 7));
    low ^= at < 8 ? shifted : 0;
    high ^= at < 8 ? 0 : shifted;
  }
  // Takes byte `at` out, moving the bytes after it down by one.
  void remove_byte(unsigned at) {
    const uint64_t below = (uint64_t(1) << (8 * (at & 7))) - 1;
    const uint64_t keep_low = at < 8 ? below : ~uint64_t(0);
    const uint64_t keep_high = at < 8 ? 0 : below;
    low = (low & keep_low) | (((low >> 8) | (high << 56)) & ~keep_low);
    high = (high & keep_high) | ((high >> 8) & ~keep_high);
  }
};

}  // namespace tolvar

// The room a short number cell is rewritten into: plain_short_number
// writes sixteen bytes whatever the cell's length.
constexpr size_t kShortNumberRoom = 16;

// Where the marks of a text of 1 to 16 bytes are, from bit masks: one bit
// per byte.
struct ShortMarks {
  unsigned decimals;   // the decimal marks
  unsigned groupings;  // the grouping marks
  bool unmarked;       // no mark and no '.': the text is its own plain form
  bool misplaced;      // a stray '.' or a grouping mark out of place
  unsigned first_grouping, groups;  // where the chain of grouping marks starts; how many
};

// One bit for each byte of the text (the lanes in `in_text`) that is `c`.
TOLVAR_ALWAYS_INLINE unsigned lanes_of(vex::simd::bytes16 bytes, unsigned in_text, char c) {
  namespace simd = vex::simd;
  return simd::to_mask16(simd::equal(bytes, simd::splat(static_cast<unsigned char>(c)))) &
         in_text;
}

TOLVAR_ALWAYS_INLINE ShortMarks short_marks(const NumberMarks &marks, vex::simd::bytes16 bytes,
                                            const char *text, size_t len) {
  namespace simd = vex::simd;
  const unsigned in_text = (1u << len) - 1;
  ShortMarks m = {};
  m.decimals = lanes_of(bytes, in_text, marks.decimal);
  m.groupings = marks.grouping == 0 ? 0u : lanes_of(bytes, in_text, marks.grouping);
  // A '.' that is neither mark can be nowhere.
  const bool point_is_mark = marks.decimal == '.' || marks.grouping == '.';
  const unsigned stray_points = point_is_mark ? 0u : lanes_of(bytes, in_text, '.');
  m.unmarked = (m.decimals | m.groupings | stray_points) == 0;
  m.misplaced = stray_points != 0;
  if (m.unmarked || m.misplaced || m.groupings == 0) return m;
  // The grouping marks are the chain that starts where the integer digits
  // (after a sign) end, one to three digits in: each followed by three
  // digits, the next mark or the end of the digits four on.
  const unsigned digits = simd::to_mask16(simd::in_range(bytes, '0', '9')) & in_text;
  const unsigned lead = tolvar::is_sign(text[0]) ? 1u : 0u;
  const unsigned first_mark = static_cast<unsigned>(__builtin_ctz(m.groupings));
  const unsigned stops = ~digits & ~((1u << lead) - 1);  // non-digits from lead on
  // Every fourth byte from the first mark on, up to the last mark, is a
  // mark; the bytes between them and the three after the last are digits,
  // and the byte after those is none.
  const unsigned last_mark = 31u - static_cast<unsigned>(__builtin_clz(m.groupings));
  const unsigned up_to_last = (2u << last_mark) - 1;
  const unsigned group_digits = ((16u << last_mark) - 1) & ~((2u << first_mark) - 1) & ~m.groupings;
  m.misplaced = first_mark != static_cast<unsigned>(__builtin_ctz(stops)) ||
                first_mark - lead - 1 > 2 ||
                m.groupings != ((0x1111u << first_mark) & up_to_last) || last_mark + 4 > len ||
                (digits & group_digits) != group_digits || ((digits >> (last_mark + 4)) & 1u);
  m.first_grouping = first_mark;
  m.groups = (last_mark - first_mark) / 4 + 1;
  return m;
}

// plain_number_text for texts of 1 to 16 bytes, decided from bit masks of
// the marks and digits rather than byte by byte, with the same answers.
// Returns the plain length written into `out` (room for kShortNumberRoom
// bytes); or len without writing when the text holds no mark and no '.',
// being its own plain form, with *unchanged set; or -1 when the marks are
// misplaced. The plain text is made in registers and stored at once, so
// that the recognisers' word loads that follow read it straight from that
// one store.
TOLVAR_ALWAYS_INLINE long plain_short_number(const NumberMarks &marks, const char *text, size_t len,
                                             char *out, bool *unchanged) {
  namespace simd = vex::simd;
  uint64_t low, high;
  tolvar::load_short_text(text, len, &low, &high);
  const simd::bytes16 bytes = simd::from_words(low, high);
  const ShortMarks m = short_marks(marks, bytes, text, len);
  *unchanged = m.unmarked;
  if (m.unmarked) return static_cast<long>(len);
  if (m.misplaced) return -1;
  // The decimal marks made '.'.
  tolvar::ShortText plain_text = {low, high};
  const uint64_t to_point = static_cast<unsigned char>(marks.decimal ^ '.');
  for (unsigned d = m.decimals; d != 0; d &= d - 1)
    plain_text.flip_byte(static_cast<unsigned>(__builtin_ctz(d)), to_point);
  // Taken out from the last one down, so that the places of the others
  // hold.
  for (unsigned k = m.groups; k-- > 0;) plain_text.remove_byte(m.first_grouping + 4 * k);
  const simd::bytes16 plain = simd::from_words(plain_text.low, plain_text.high);
  memcpy(out, &plain, sizeof plain);
  return static_cast<long>(len - m.groups);
}

// Whether marks could be taken for the bytes of a number's plain form.
inline bool marks_look_like_number_bytes(const NumberMarks &marks) {
  const auto number_byte = [](char c) {
    return tolvar::is_digit(c) || tolvar::is_sign(c) || c == 'e' || c == 'E';
  };
  return number_byte(marks.decimal) || (marks.grouping != 0 && number_byte(marks.grouping));
}

namespace tolvar {

// The word's digit bytes turned into their values and every other byte
// into 0; no subtraction borrows across bytes, since only digit bytes are
// reduced.
TOLVAR_ALWAYS_INLINE uint64_t digit_values(uint64_t word) {
  const uint64_t digits = vex::simd_portable::word_in_range(word, '0', '9');
  const uint64_t keep = (digits >> 7) * 0xFF;
  return (word & keep) - (0x3030303030303030u & keep);
}

// A word of digit values (first byte most significant) read as two lanes
// of four digits joined in thousands, the lanes' first digits being 0: the
// grouped digits "0123" "0456" give 123456.
TOLVAR_ALWAYS_INLINE uint64_t grouped_lanes_value(uint64_t word) {
  word = (word * 10) + (word >> 8);  // pairs of digits
  // (pair 0 * 100 + pair 1) * 1000 + pair 2 * 100 + pair 3
  return (((word & 0x000000FF000000FFu) * 0x000186A000000064u) +
          (((word >> 16) & 0x000000FF000000FFu) * 0x000003E800000001u)) >>
         32;
}

}  // namespace tolvar

// A text of 1 to 16 bytes read under the marks from its bit masks, as its
// plain form would read, without writing that form: a grouping mark in its
// place stands where a digit was removed from, a decimal mark where the
// point is.
struct ShortMarkedNumber {
  int form;         // whether the plain form is a double (1) or not (0); -1 when the masks
                    // do not tell (an exponent, bytes other than digits, marks and a leading
                    // sign, or marks that look like a number's bytes): then the plain text
                    // decides
  bool has_value;   // a double without an exponent: the fields below hold it
  bool whole;       // ... and without a decimal mark: the plain form is sign? digits
  bool negative;
  unsigned digits;  // how many digits
  int32_t exp10;    // the value is mantissa() times 10^exp10
  // Where the digits lie, for mantissa(): the text and its length, the
  // decimal mark's place (0 when there is none), and the grouping marks'.
  tolvar::Bytes16 bytes;
  unsigned length, sign, decimal, first_grouping, groups;

  // The digits read as one integer. Only when has_value.
  TOLVAR_ALWAYS_INLINE uint64_t mantissa() const {
    // Whether a column's numbers are grouped seldom changes from cell to
    // cell, so this branch is foreseen.
    if (groups != 0) return grouped_mantissa();
    // The decimal mark, if any, and the sign taken out leave the digits in
    // order, without a branch on where they are.
    const tolvar::Bytes16 b = whole ? bytes : tolvar::without_byte(bytes, decimal);
    return tolvar::digit_bytes_value(b >> (8 * sign), digits);
  }

  // Moved to end at byte 16, the integer digits put every grouping mark at
  // the first byte of a 4-byte lane: with the marks, the sign and the bytes
  // before them read as zeros, each lane is one group's value ("0234"), and
  // the lanes are joined in thousands. The fraction is read on its own.
  TOLVAR_ALWAYS_INLINE uint64_t grouped_mantissa() const {
    const unsigned integer_end = whole ? length : decimal;
    const tolvar::Bytes16 aligned = bytes << (8 * (16 - integer_end));
    const uint64_t integer =
        tolvar::grouped_lanes_value(tolvar::digit_values(static_cast<uint64_t>(aligned))) *
            1000000u +
        tolvar::grouped_lanes_value(tolvar::digit_values(static_cast<uint64_t>(aligned >> 64)));
    const unsigned fraction = whole ? 0 : length - 1 - decimal;
    if (fraction == 0) return integer;
    return integer * tolvar::kPowersOfTen[fraction] +
           tolvar::digit_bytes_value(bytes >> (8 * (decimal + 1)), fraction);
  }

  // Whether the number is an integer, as tolvar::is_integer says of its
  // plain form: a sign and digits, below 2^31 in magnitude. The digits are
  // read only when there are ten or more, which leading zeros may make of
  // a small value.
  TOLVAR_ALWAYS_INLINE bool is_int32() const {
    return has_value && whole && (digits < 10 || mantissa() < 2147483648u);
  }
};

// What the masks cannot tell.
constexpr ShortMarkedNumber kUndecidedNumber = {-1, false, false, false, 0, 0, 0, 0, 0, 0, 0, 0};

// Decides only texts made of digits, the marks and a leading sign, the
// form numbers are written in; anything else (an exponent, a stray '.',
// a word) is left to the plain text.
TOLVAR_ALWAYS_INLINE ShortMarkedNumber read_marked_short_number(const NumberMarks &marks,
                                                                const char *text, size_t len) {
  namespace simd = vex::simd;
  if (marks_look_like_number_bytes(marks)) return kUndecidedNumber;
  uint64_t low, high;
  tolvar::load_short_text(text, len, &low, &high);
  const simd::bytes16 bytes = simd::from_words(low, high);
  const unsigned in_text = (1u << len) - 1;
  const unsigned digits = simd::to_mask16(simd::in_range(bytes, '0', '9')) & in_text;
  const unsigned decimals = lanes_of(bytes, in_text, marks.decimal);
  const unsigned groupings = marks.grouping == 0 ? 0u : lanes_of(bytes, in_text, marks.grouping);
  const unsigned sign = tolvar::is_sign(text[0]) ? 1u : 0u;
  if ((digits | decimals | groupings | sign) != in_text) return kUndecidedNumber;

  ShortMarkedNumber n = kUndecidedNumber;
  // One decimal mark at most, some digit, and the grouping marks, if any,
  // the chain that ends the integer digits: a first group of one to three
  // digits after the sign, then every fourth byte a mark followed by three
  // digits, up to the decimal mark or the end.
  const unsigned integer_end =
      decimals != 0 ? static_cast<unsigned>(__builtin_ctz(decimals)) : static_cast<unsigned>(len);
  bool number = (decimals & (decimals - 1)) == 0 && digits != 0;
  unsigned first = 0, groups = 0;
  if (groupings != 0) {
    first = static_cast<unsigned>(__builtin_ctz(groupings));
    const unsigned last = 31u - static_cast<unsigned>(__builtin_clz(groupings));
    number = number && first > sign && first - sign <= 3 &&
             groupings == ((0x1111u << first) & ((2u << last) - 1)) && last + 4 == integer_end;
    groups = (last - first) / 4 + 1;
  }
  n.form = number;
  if (!number) return n;
  const unsigned has_decimal = decimals != 0;
  n.has_value = true;
  n.whole = !has_decimal;
  n.negative = text[0] == '-';
  n.sign = sign;
  n.decimal = has_decimal ? integer_end : 0;
  n.first_grouping = first;
  n.groups = groups;
  n.digits = static_cast<unsigned>(len) - sign - groups - has_decimal;
  n.exp10 = has_decimal ? -static_cast<int32_t>(len - 1 - integer_end) : 0;
  n.bytes = tolvar::Bytes16(high) << 64 | low;
  n.length = static_cast<unsigned>(len);
  return n;
}

#endif
