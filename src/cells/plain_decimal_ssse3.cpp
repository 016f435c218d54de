// The SSSE3 kernels of plain_decimal.h.
//
// R builds for the x86-64 baseline, so this file's functions are compiled
// for SSSE3 on their own and called only where the processor has it.
#include "plain_decimal.h"

#if defined(TOLVAR_HAS_SSSE3_KERNEL)

#include <tmmintrin.h>

// The kernels load whole sixteen-byte vectors and mask off the bytes from
// `len` on: the caller has made sure that the loads stay in the text's
// page, but the bytes after the text may belong to anything, so the
// sanitizers must not take the loads for reads of them.
#define TOLVAR_SSSE3 __attribute__((target("ssse3")))
#define TOLVAR_SSSE3_LOADS __attribute__((target("ssse3"), no_sanitize("address", "thread")))

namespace tolvar {

namespace {

bool has_ssse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}

TOLVAR_SSSE3 inline __m128i lane_numbers() {
  return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

TOLVAR_SSSE3 inline unsigned lane_mask(__m128i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(lanes));
}

// The bytes of a number, one bit per lane of a sixteen-byte vector.
struct NumberLanes {
  unsigned digits, points, marks, signs;
};

TOLVAR_SSSE3 inline NumberLanes number_lanes(__m128i raw) {
  const __m128i values = _mm_sub_epi8(raw, _mm_set1_epi8('0'));
  NumberLanes lanes;
  lanes.digits = lane_mask(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values));
  lanes.points = lane_mask(_mm_cmpeq_epi8(raw, _mm_set1_epi8('.')));
  // 'e' and 'E' differ only in the 0x20 bit.
  lanes.marks =
      lane_mask(_mm_cmpeq_epi8(_mm_or_si128(raw, _mm_set1_epi8(0x20)), _mm_set1_epi8('e')));
  lanes.signs = lane_mask(_mm_or_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8('+')),
                                       _mm_cmpeq_epi8(raw, _mm_set1_epi8('-'))));
  return lanes;
}

// The digits among lanes [0, n) of `raw` (n at most 16) read as one
// integer, the point at lane `point` left out (16 for none) and any other
// byte there (a sign) read as a leading zero. `*count` is set to the
// number of digit places read.
TOLVAR_SSSE3 inline uint64_t lanes_value(__m128i raw, unsigned n, unsigned point, unsigned *count) {
  const __m128i lane = lane_numbers();
  __m128i values = _mm_sub_epi8(raw, _mm_set1_epi8('0'));
  values = _mm_and_si128(values, _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values));
  const unsigned places = n - (point < n);
  // Lane k of the result takes place k - (16 - places), right-aligned, the
  // lanes in front of them zero: place j is byte j, one more from the
  // point on.
  const char front = static_cast<char>(16 - places);
  __m128i source = _mm_sub_epi8(lane, _mm_set1_epi8(front));
  source =
      _mm_sub_epi8(source, _mm_cmpgt_epi8(source, _mm_set1_epi8(static_cast<char>(point - 1))));
  source = _mm_or_si128(source, _mm_cmpgt_epi8(_mm_set1_epi8(front), lane));
  const __m128i aligned = _mm_shuffle_epi8(values, source);
  // Pairs, fours, then eights of digits; the two eights are at most 10^8 - 1.
  const __m128i pairs = _mm_maddubs_epi16(
      aligned, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours),
                                        _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const uint64_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  const uint64_t second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  *count = places;
  return first * 100000000u + second;
}

}  // namespace

const bool processor_has_ssse3 = has_ssse3();

TOLVAR_SSSE3_LOADS PlainDecimal read_plain_decimal_ssse3(const char *text, size_t len) {
  PlainDecimal d = {};
  const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  const NumberLanes lanes = number_lanes(raw);
  const unsigned all = (1u << len) - 1;
  const unsigned digits = lanes.digits & all, points = lanes.points & all;
  const unsigned sign = is_sign(text[0]);
  if ((digits | points | sign) != all || (points & (points - 1)) || digits == 0) return d;

  const unsigned point = points != 0 ? static_cast<unsigned>(__builtin_ctz(points)) : 16;
  unsigned places;
  d.ok = true;
  d.negative = text[0] == '-';
  d.whole = points == 0;
  d.exp10 = points != 0 ? -static_cast<int32_t>(len - 1 - point) : 0;
  d.mantissa = lanes_value(raw, static_cast<unsigned>(len), point, &places);
  return d;
}

TOLVAR_SSSE3_LOADS PlainDecimal read_simple_decimal_ssse3(const char *text, size_t len) {
  PlainDecimal d = {};
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 16));
  const NumberLanes a = number_lanes(low), b = number_lanes(high);
  const uint32_t all = (uint32_t(1) << len) - 1;
  const uint32_t digits = (a.digits | b.digits << 16) & all;
  const uint32_t points = (a.points | b.points << 16) & all;
  const uint32_t marks = (a.marks | b.marks << 16) & all;
  const uint32_t signs = (a.signs | b.signs << 16) & all;

  // One mark at most; the mantissa is everything before it, with a point
  // at most and a sign only first, and the exponent a sign at most and one
  // to four digits.
  const uint32_t mark = marks & (0 - marks);
  const unsigned mark_at = marks != 0 ? static_cast<unsigned>(__builtin_ctz(marks)) : unsigned(len);
  const uint32_t mantissa_lanes = marks != 0 ? mark - 1 : all;
  const unsigned sign = signs & 1u;
  const unsigned exponent_sign = (signs & mark << 1) != 0;
  const unsigned exponent_digits = unsigned(len) - mark_at - (marks != 0) - exponent_sign;
  const unsigned mantissa_digits = mark_at - sign - (points != 0);
  if ((digits | points | marks | signs) != all || (marks & (marks - 1)) ||
      (points & (points - 1)) || (points & ~mantissa_lanes) || (signs & ~(1u | mark << 1)) ||
      mantissa_digits == 0 || mantissa_digits > kMostSimpleMantissaDigits ||
      (marks != 0 && (exponent_digits == 0 || exponent_digits > kMostSimpleExponentDigits)))
    return d;

  // The mantissa's last sixteen bytes (or all of it) and the up to five
  // before them.
  const unsigned point = points != 0 ? static_cast<unsigned>(__builtin_ctz(points)) : 32;
  const unsigned start = mark_at > 16 ? mark_at - 16 : 0;
  const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + start));
  unsigned tail_places, head_places;
  const uint64_t tail_value =
      lanes_value(tail, mark_at - start, point >= start ? point - start : 16, &tail_places);
  const uint64_t head_value = lanes_value(low, start, point < start ? point : 16, &head_places);

  int32_t exponent = 0;
  for (unsigned i = mark_at + 1 + exponent_sign; i < len; ++i)
    exponent = exponent * 10 + (text[i] - '0');
  if (exponent_sign && text[mark_at + 1] == '-') exponent = -exponent;

  d.ok = true;
  d.negative = text[0] == '-';
  d.whole = points == 0 && marks == 0;
  d.exp10 = exponent - (points != 0 ? static_cast<int32_t>(mark_at - 1 - point) : 0);
  d.mantissa = head_value * kPowersOfTen[tail_places] + tail_value;
  return d;
}

}  // namespace tolvar

#endif
