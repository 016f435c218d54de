// The SSSE3 kernel of plain_decimal.h.
//
// R builds for the x86-64 baseline, so this file's one function is
// compiled for SSSE3 on its own and called only where the processor has it.
#include "plain_decimal.h"

#if defined(TOLVAR_HAS_SSSE3_KERNEL)

#include <tmmintrin.h>

namespace tolvar {

namespace {

bool has_ssse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}

}  // namespace

const bool processor_has_ssse3 = has_ssse3();

// The sixteen bytes are loaded whole, and the bytes from `len` on masked
// off: the caller has made sure that the load stays in the text's page,
// but the bytes after the text may belong to anything, so the sanitizers
// must not take the load for a read of them.
__attribute__((target("ssse3"), no_sanitize("address", "thread"))) PlainDecimal
read_plain_decimal_ssse3(const char *text, size_t len) {
  PlainDecimal d = {};
  const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
  const __m128i in_text = _mm_cmplt_epi8(lane, _mm_set1_epi8(static_cast<char>(len)));
  // Digits become 0 to 9; every other byte something above 9.
  const __m128i values = _mm_sub_epi8(raw, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
  const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(is_digit, in_text)));
  const unsigned points = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8('.')), in_text)));
  const unsigned all = (1u << len) - 1;
  const unsigned sign = is_sign(text[0]);
  if ((digits | points | sign) != all || (points & (points - 1)) || digits == 0) return d;

  const unsigned has_point = points != 0;
  // Past the last byte when there is no point, so that no byte counts as after it.
  const unsigned point = has_point ? static_cast<unsigned>(__builtin_ctz(points)) : 16;
  const unsigned count = static_cast<unsigned>(len) - sign - has_point;
  // Lane k of the result takes digit k - (16 - count), right-aligned, the
  // lanes in front of the digits zero: digit j is byte j + sign, one more
  // from the point on.
  __m128i source = _mm_sub_epi8(lane, _mm_set1_epi8(static_cast<char>(16 - count - sign)));
  source = _mm_sub_epi8(source, _mm_cmpgt_epi8(source, _mm_set1_epi8(static_cast<char>(point - 1))));
  source = _mm_or_si128(source, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(16 - count)), lane));
  const __m128i aligned = _mm_shuffle_epi8(values, source);

  // Pairs, fours, then eights of digits; the two eights are at most 10^8 - 1.
  const __m128i pairs = _mm_maddubs_epi16(
      aligned, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours),
                                        _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const uint64_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  const uint64_t second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));

  d.ok = true;
  d.negative = text[0] == '-';
  d.whole = !has_point;
  d.exp10 = has_point ? -static_cast<int32_t>(len - 1 - point) : 0;
  d.mantissa = first * 100000000u + second;
  return d;
}

}  // namespace tolvar

#endif
