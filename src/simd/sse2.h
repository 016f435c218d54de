// The byte-vector primitives on x86-64: SSE2, present on every x86-64
// processor. A lane mask is a vector whose matching bytes are 0xFF.
#ifndef VEX_SIMD_SSE2_H
#define VEX_SIMD_SSE2_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdint.h>

#include "always_inline.h"
#include "portable.h"

namespace vex {
namespace simd_sse2 {

typedef __m128i bytes16;

TOLVAR_ALWAYS_INLINE bytes16 load16(const unsigned char *bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

// Byte k of the result is byte k of low (k < 8) or of high (k >= 8).
TOLVAR_ALWAYS_INLINE bytes16 from_words(uint64_t low, uint64_t high) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// A constant byte is one vector constant. One known only at run time is
// spread over a 32-bit word in a general register, then over the vector:
// for it, _mm_set1_epi8 has compilers store the byte and load it back
// wider, which stalls on the store.
TOLVAR_ALWAYS_INLINE bytes16 splat(unsigned char byte) {
  if (__builtin_constant_p(byte)) return _mm_set1_epi8(static_cast<char>(byte));
  return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(byte * 0x01010101u)), 0);
}

TOLVAR_ALWAYS_INLINE bytes16 equal(bytes16 a, bytes16 b) { return _mm_cmpeq_epi8(a, b); }

// Bitwise or: the union of two lane masks, or bits set in every byte.
TOLVAR_ALWAYS_INLINE bytes16 bit_or(bytes16 a, bytes16 b) { return _mm_or_si128(a, b); }

// The bytes from low to high (low <= high < 0x80): a byte is in the range
// when its distance above low, wrapping, is at most high - low.
TOLVAR_ALWAYS_INLINE bytes16 in_range(bytes16 v, unsigned char low, unsigned char high) {
  const bytes16 above_low = _mm_sub_epi8(v, splat(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(above_low, splat(static_cast<unsigned char>(high - low))),
                        above_low);
}

// One bit per lane, lane k at bit k.
TOLVAR_ALWAYS_INLINE uint32_t to_mask16(bytes16 lanes) {
  return static_cast<uint32_t>(_mm_movemask_epi8(lanes));
}

// The lane masks of four consecutive windows as one 64-bit mask.
TOLVAR_ALWAYS_INLINE uint64_t to_mask64(bytes16 m0, bytes16 m1, bytes16 m2, bytes16 m3) {
  return simd_portable::join_masks16(to_mask16(m0), to_mask16(m1), to_mask16(m2), to_mask16(m3));
}

}  // namespace simd_sse2
}  // namespace vex

#endif  // VEX_SIMD_SSE2_H
