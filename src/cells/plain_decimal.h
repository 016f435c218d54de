// Plain decimals of up to 16 bytes taken apart: sign? digits ['.' digits],
// with at least one digit. Most numeric cells have this form, so the
// reader takes every such cell apart once, here, and both its type test
// and its conversion use the parts. Numbers with an exponent and longer
// mantissas (the simple form below) are taken apart the same way.
//
// One algorithm, two kernels: the bytes are classified sixteen at a time,
// the sign and the point are cut out and the digits read as one integer.
// The portable kernel does the cutting and the reading in 64-bit words
// (the conversion reads the simple form with a loop over digit runs); on
// x86-64 processors with SSSE3 (all but the oldest) one byte shuffle cuts
// and aligns the digits and three multiply-adds read them, chosen at run
// time because R builds for the x86-64 baseline, which has only SSE2.
#ifndef TOLVAR_PLAIN_DECIMAL_H
#define TOLVAR_PLAIN_DECIMAL_H

#include <stddef.h>
#include <stdint.h>

#include "classify_kernels.h"
#include "simd/always_inline.h"

namespace tolvar {

struct PlainDecimal {
  bool ok;            // the text has the form
  bool negative;      // it starts with '-'
  bool whole;         // it has no point: an integer's text when it is small enough
  int32_t exp10;      // the value is mantissa times 10^exp10 (0 or minus the fraction digits)
  uint64_t mantissa;  // every digit, read as one integer (at most 19: never wraps)

  // Whether the text is an integer's (is_integer's answer): R's integers
  // stop short of 2^31 on both sides.
  bool is_int32() const { return ok && whole && mantissa < 2147483648u; }
  int32_t int32_value() const {
    const int32_t v = static_cast<int32_t>(mantissa);
    return negative ? -v : v;
  }
};

// The longest plain text the kernels take.
constexpr size_t kLongestPlainDecimal = 16;

// The simple form, plain decimals with an exponent and longer mantissas
// too: sign? digits ['.' digits] [('e'|'E') sign? digits], with at most 19
// mantissa digits (a 64-bit integer holds them all) and one to four
// exponent digits, leading zeros counted, so at most 27 bytes.
constexpr unsigned kMostSimpleMantissaDigits = 19;
constexpr unsigned kMostSimpleExponentDigits = 4;
constexpr size_t kLongestSimpleDecimal =
    kMostSimpleMantissaDigits + 2 + 2 + kMostSimpleExponentDigits;

// The portable kernel, for texts of 1 to 16 bytes. Every load stays inside
// the text.
TOLVAR_ALWAYS_INLINE PlainDecimal read_plain_decimal_words(const char *text, size_t len) {
  PlainDecimal d = {};
  uint64_t low, high;
  load_short_text(text, len, &low, &high);
  const ShortNumberBytes b = short_number_bytes(low, high, len);
  const unsigned in_text = (1u << len) - 1;
  const unsigned sign = b.signs & 1u;
  if ((b.digits | b.points | sign) != in_text || (b.points & (b.points - 1)) || b.digits == 0)
    return d;

  Bytes16 bytes = Bytes16(high) << 64 | low;
  const unsigned has_point = b.points != 0;
  const unsigned point = has_point ? static_cast<unsigned>(__builtin_ctz(b.points)) : 0;
  bytes = has_point ? without_byte(bytes, point) : bytes;
  bytes >>= 8 * sign;

  d.ok = true;
  d.negative = text[0] == '-';
  d.whole = !has_point;
  d.exp10 = has_point ? -static_cast<int32_t>(len - 1 - point) : 0;
  d.mantissa = digit_bytes_value(bytes, static_cast<unsigned>(len) - sign - has_point);
  return d;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TOLVAR_PORTABLE_KERNELS)
#define TOLVAR_HAS_SSSE3_KERNEL 1

// The SSSE3 kernel. It loads sixteen bytes from `text` whatever `len` (1
// to 16) is, so the caller must know that they lie in one page.
PlainDecimal read_plain_decimal_ssse3(const char *text, size_t len);

// The SSSE3 kernel of the simple form, for texts of 1 to 27 bytes; `whole`
// as above. It loads thirty-two bytes from `text`: the caller must know
// that they lie in one page.
PlainDecimal read_simple_decimal_ssse3(const char *text, size_t len);

// Whether the processor running us has SSSE3; settled when the library is
// loaded.
extern const bool processor_has_ssse3;

// Whether `bytes` bytes from `text` on lie in the page of `text`: reading
// them can never fault, whatever follows the text. (4 KiB is the smallest
// page; larger pages are made of whole ones.)
inline bool loads_stay_in_page(const char *text, size_t bytes) {
  return (reinterpret_cast<uintptr_t>(text) & 4095u) <= 4096u - bytes;
}
#endif

// The text's parts, for texts of 1 to 16 bytes; `ok` is false for any
// other form. Both kernels give the same parts for every text.
TOLVAR_ALWAYS_INLINE PlainDecimal read_plain_decimal(const char *text, size_t len) {
#if defined(TOLVAR_HAS_SSSE3_KERNEL)
  if (processor_has_ssse3 && loads_stay_in_page(text, 16))
    return read_plain_decimal_ssse3(text, len);
#endif
  return read_plain_decimal_words(text, len);
}

// is_integer's answer and value, through the kernels for the texts they
// take: an integer's text is always a plain decimal.
TOLVAR_ALWAYS_INLINE bool read_int32(const char *text, size_t len, int32_t *value) {
  if (len == 0 || len > kLongestPlainDecimal) return is_integer(text, len, value) != 0;
  const PlainDecimal d = read_plain_decimal(text, len);
  if (!d.is_int32()) return false;
  *value = d.int32_value();
  return true;
}

}  // namespace tolvar

#endif  // TOLVAR_PLAIN_DECIMAL_H
