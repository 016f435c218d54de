// Inline recognisers behind the exported classify functions.
//
// The reader classifies every cell, so the recognisers are kept here as
// inline functions that inference and conversion compile straight into
// their own loops; classify.cpp only wraps them for export. Each one is a
// single forward pass that reads no byte at or beyond `len`.
#ifndef TOLVAR_CLASSIFY_KERNELS_H
#define TOLVAR_CLASSIFY_KERNELS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "simd/always_inline.h"
#include "simd/simd.h"

namespace tolvar {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline bool is_sign(char c) { return c == '+' || c == '-'; }

// Four bytes as one little-endian word; compilers turn this into one load.
inline uint32_t load_word4(const char *p) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

inline constexpr uint32_t word4(const char (&s)[5]) {
  return uint32_t(static_cast<unsigned char>(s[0])) |
         uint32_t(static_cast<unsigned char>(s[1])) << 8 |
         uint32_t(static_cast<unsigned char>(s[2])) << 16 |
         uint32_t(static_cast<unsigned char>(s[3])) << 24;
}

TOLVAR_ALWAYS_INLINE int is_logical(const char *text, size_t len) {
  if (len == 4) {
    uint32_t w = load_word4(text);
    return w == word4("TRUE") || w == word4("true");
  }
  if (len == 5) {
    uint32_t w = load_word4(text);
    return (w == word4("FALS") && text[4] == 'E') || (w == word4("fals") && text[4] == 'e');
  }
  return 0;
}

// Rejects as soon as the magnitude reaches 2^31, so the 64-bit accumulator
// never overflows however many digits follow; -2147483648 is refused too.
TOLVAR_ALWAYS_INLINE int is_integer(const char *text, size_t len, int32_t *value) {
  if (len == 0) return 0;
  size_t i = is_sign(text[0]) ? 1 : 0;
  if (i == len) return 0;
  uint64_t magnitude = 0;
  for (; i < len; ++i) {
    unsigned digit = static_cast<unsigned char>(text[i] - '0');
    if (digit > 9) return 0;
    magnitude = magnitude * 10 + digit;
    if (magnitude >= 2147483648u) return 0;
  }
  if (value != nullptr) {
    int32_t v = static_cast<int32_t>(magnitude);
    *value = text[0] == '-' ? -v : v;
  }
  return 1;
}

inline uint64_t load_word8(const char *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of each byte of the little-endian word that is not an ASCII
// digit. Every byte is tested on its own: no carry or borrow crosses bytes.
inline uint64_t non_digit_bytes(uint64_t word) {
  return ~vex::simd_portable::word_in_range(word, '0', '9') & vex::simd_portable::kHighBits;
}

// The value of eight ASCII digits, the first in the lowest byte.
TOLVAR_ALWAYS_INLINE uint64_t eight_digits_value(uint64_t word) {
  word -= 0x3030303030303030u;
  word = (word * 10) + (word >> 8);  // pairs of digits
  word = (((word & 0x000000FF000000FFu) * 0x000F424000000064u) +
          (((word >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
         32;
  return word;
}

// Sixteen bytes as one integer, the first byte lowest.
__extension__ typedef unsigned __int128 Bytes16;

// The value of `count` (1 to 16) digit bytes, the first lowest, that the
// lowest bytes of `bytes` hold: right-aligned behind '0' bytes they are
// read as two words of eight digits, with no branch on the count.
TOLVAR_ALWAYS_INLINE uint64_t digit_bytes_value(Bytes16 bytes, unsigned count) {
  const Bytes16 zeros = Bytes16(0x3030303030303030u) << 64 | 0x3030303030303030u;
  // '0' bytes in front of the digits; none when there are sixteen.
  const unsigned fill = 16 - count;
  bytes = (bytes << (8 * fill)) | (fill ? zeros >> (8 * count) : 0);
  return eight_digits_value(static_cast<uint64_t>(bytes)) * 100000000u +
         eight_digits_value(static_cast<uint64_t>(bytes >> 64));
}

// Takes byte `at` (below 16) out of `bytes`, moving the bytes above it
// down by one.
TOLVAR_ALWAYS_INLINE Bytes16 without_byte(Bytes16 bytes, unsigned at) {
  const Bytes16 below = (Bytes16(1) << (8 * at)) - 1;
  return (bytes & below) | ((bytes >> 8) & ~below);
}

// The next up to eight bytes from text[i] (i < len) as a word, for texts of
// eight bytes or more: a whole word while one fits, else one load that ends
// at `len`, shifted so that the bytes from i come first and zero bytes (not
// digits) follow. False for texts shorter than eight bytes.
inline bool next_word(const char *text, size_t i, size_t len, uint64_t *word) {
  if (i + 8 <= len) {
    *word = load_word8(text + i);
    return true;
  }
  if (len < 8) return false;
  *word = load_word8(text + len - 8) >> (8 * (8 - (len - i)));
  return true;
}

// Index of the first byte at or after `i` that is not a digit (or `len`),
// eight bytes at a time.
TOLVAR_ALWAYS_INLINE size_t skip_digits(const char *text, size_t i, size_t len) {
  uint64_t word;
  while (i < len && next_word(text, i, len, &word)) {
    const uint64_t stops = non_digit_bytes(word);
    if (stops != 0) return i + (static_cast<size_t>(__builtin_ctzll(stops)) >> 3);
    i += 8;
  }
  while (i < len && is_digit(text[i])) ++i;
  return i;
}

// The value of the first `count` (1 to 8) bytes of the word, all digits:
// the others give way to leading zeros.
inline uint64_t leading_digits_value(uint64_t word, unsigned count) {
  if (count == 8) return eight_digits_value(word);
  const uint64_t zeros = 0x3030303030303030u;
  return eight_digits_value((word << (8 * (8 - count))) | (zeros >> (8 * count)));
}

// 10^0 to 10^16: every power a digit run of up to eight digits, a number
// of sixteen bytes, or the digits before a mantissa's last sixteen bytes
// scale by.
constexpr uint64_t kPowersOfTen[17] = {1u,
                                       10u,
                                       100u,
                                       1000u,
                                       10000u,
                                       100000u,
                                       1000000u,
                                       10000000u,
                                       100000000u,
                                       1000000000u,
                                       10000000000u,
                                       100000000000u,
                                       1000000000000u,
                                       10000000000000u,
                                       100000000000000u,
                                       1000000000000000u,
                                       10000000000000000u};

// Reads the digits from text[i] on into `mantissa` (m = m * 10 + digit,
// wrapping modulo 2^64 like the digit-by-digit loop) and returns the index
// of the first non-digit. Up to eight digits per multiply.
TOLVAR_ALWAYS_INLINE size_t read_digit_run(const char *text, size_t i, size_t len,
                                           uint64_t *mantissa) {
  uint64_t m = *mantissa;
  uint64_t word;
  while (i < len && next_word(text, i, len, &word)) {
    const uint64_t stops = non_digit_bytes(word);
    const unsigned run = stops == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(stops)) >> 3;
    if (run == 0) break;
    m = m * kPowersOfTen[run] + leading_digits_value(word, run);
    i += run;
    if (run < 8) break;
  }
  if (len < 8)
    for (; i < len && is_digit(text[i]); ++i) m = m * 10 + static_cast<unsigned>(text[i] - '0');
  *mantissa = m;
  return i;
}

inline bool is_inf_or_nan(const char *rest, bool signed_text) {
  if (rest[0] == 'I' && rest[1] == 'n' && rest[2] == 'f') return true;
  return !signed_text && rest[0] == 'N' && rest[1] == 'a' && rest[2] == 'N';
}

// The bytes text[0..len) of a text of at most 16 bytes as two words, the
// first byte lowest, zeros after the end. Every load stays inside the
// text: overlapping loads from both ends instead of one that runs past it.
TOLVAR_ALWAYS_INLINE void load_short_text(const char *text, size_t len, uint64_t *low,
                                          uint64_t *high) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(text);
  if (len >= 8) {
    *low = load_word8(text);
    // Bytes 8..len-1 are the top len-8 bytes of the word that ends at len.
    *high = len == 8 ? 0 : load_word8(text + len - 8) >> (8 * (16 - len));
  } else if (len >= 4) {
    // The overlapping bytes of the two halves are the same bytes.
    *low = uint64_t(load_word4(text)) | uint64_t(load_word4(text + len - 4)) << (8 * (len - 4));
    *high = 0;
  } else {
    *low = len == 0 ? 0
                    : uint64_t(u[0]) | uint64_t(u[len / 2]) << (8 * (len / 2)) |
                          uint64_t(u[len - 1]) << (8 * (len - 1));
    *high = 0;
  }
}

// One bit per byte of a text of up to 16 bytes, loaded by load_short_text,
// for each of the four kinds of byte a number is made of.
struct ShortNumberBytes {
  unsigned digits, points, exponent_marks, signs;
};

// The sixteen bytes compared at once, with the byte-vector primitives the
// scanners use (vex/simd.h): a few instructions per mask.
TOLVAR_ALWAYS_INLINE ShortNumberBytes short_number_bytes(uint64_t low, uint64_t high, size_t len) {
  namespace simd = vex::simd;
  const simd::bytes16 bytes = simd::from_words(low, high);
  // 'e' and 'E' differ only in the 0x20 bit.
  const simd::bytes16 folded = simd::bit_or(bytes, simd::splat(0x20));
  const simd::bytes16 signs =
      simd::bit_or(simd::equal(bytes, simd::splat('+')), simd::equal(bytes, simd::splat('-')));
  const unsigned in_text = (1u << len) - 1;  // the zeros after the end are nothing
  ShortNumberBytes b;
  b.digits = simd::to_mask16(simd::in_range(bytes, '0', '9')) & in_text;
  b.points = simd::to_mask16(simd::equal(bytes, simd::splat('.')));
  b.exponent_marks = simd::to_mask16(simd::equal(folded, simd::splat('e')));
  b.signs = simd::to_mask16(signs);
  return b;
}

// is_double for texts of 1 to 16 bytes made only of digits, points,
// exponent marks and signs, decided from the bytes' bit masks without a
// branch per byte: -1 when the text has any other byte (Inf, NaN, or no
// number), which the general recogniser then decides. short_double_form
// decides from the masks alone, which may come from other marks.
TOLVAR_ALWAYS_INLINE int short_double_form(const ShortNumberBytes &b, size_t len) {
  const unsigned in_text = (1u << len) - 1;
  if ((b.digits | b.points | b.exponent_marks | b.signs) != in_text) return -1;
  // At most one exponent mark; the mantissa is everything before it.
  if (b.exponent_marks & (b.exponent_marks - 1)) return 0;
  const unsigned mark = b.exponent_marks;
  const unsigned mantissa = mark ? mark - 1 : in_text;
  // At most one point, in the mantissa; a sign only first or just after
  // the mark; at least one digit in the mantissa.
  if ((b.points & (b.points - 1)) || (b.points & ~mantissa)) return 0;
  if (b.signs & ~(1u | mark << 1)) return 0;
  if ((b.digits & mantissa) == 0) return 0;
  if (!mark) return 1;
  // After the mark (and its sign) the rest holds only digits, since points
  // and signs are ruled out there: it must hold at least one.
  const unsigned exponent = in_text & ~(mantissa | mark | (b.signs & mark << 1));
  return exponent != 0;
}

TOLVAR_ALWAYS_INLINE int is_short_double(const char *text, size_t len) {
  uint64_t low, high;
  load_short_text(text, len, &low, &high);
  return short_double_form(short_number_bytes(low, high, len), len);
}

// The recogniser for every length, one byte run at a time.
TOLVAR_ALWAYS_INLINE int is_double_bytewise(const char *text, size_t len) {
  if (len == 0) return 0;
  const bool signed_text = is_sign(text[0]);
  size_t i = signed_text ? 1 : 0;
  if (len - i == 3 && is_inf_or_nan(text + i, signed_text)) return 1;
  if (i == len) return 0;

  const size_t integer_end = skip_digits(text, i, len);
  size_t digits = integer_end - i;
  i = integer_end;
  if (i < len && text[i] == '.') {
    const size_t fraction_end = skip_digits(text, i + 1, len);
    digits += fraction_end - (i + 1);
    i = fraction_end;
  }
  if (digits == 0) return 0;
  if (i == len) return 1;

  if (text[i] != 'e' && text[i] != 'E') return 0;
  if (++i == len) return 0;
  if (is_sign(text[i]) && ++i == len) return 0;
  return skip_digits(text, i, len) == len;
}

// Most numeric cells are short: their bit masks decide them in a few
// steps whatever their shape, where the byte runs would branch on each.
TOLVAR_ALWAYS_INLINE int is_double(const char *text, size_t len) {
  if (len != 0 && len <= 16) {
    const int answer = is_short_double(text, len);
    if (answer >= 0) return answer;
  }
  return is_double_bytewise(text, len);
}

}  // namespace tolvar

#endif  // TOLVAR_CLASSIFY_KERNELS_H
