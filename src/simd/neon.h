// The byte-vector primitives on 64-bit ARM: Advanced SIMD (NEON), present
// on every aarch64 processor. A lane mask is a vector whose matching bytes
// are 0xFF.
//
// NEON has no instruction that gathers one bit per byte (SSE2's movemask):
// each lane keeps only its own bit of a byte (1, 2, 4 ... 128, twice over),
// and pairwise additions then fold neighbouring lanes together until the
// bits of 16 (or 64) lanes sit side by side. The bits never overlap, so the
// additions never carry.
#ifndef VEX_SIMD_NEON_H
#define VEX_SIMD_NEON_H

#include <arm_neon.h>
#include <stdint.h>

#include "always_inline.h"

namespace vex {
namespace simd_neon {

typedef uint8x16_t bytes16;

TOLVAR_ALWAYS_INLINE bytes16 load16(const unsigned char *bytes) { return vld1q_u8(bytes); }

// Byte k of the result is byte k of low (k < 8) or of high (k >= 8).
TOLVAR_ALWAYS_INLINE bytes16 from_words(uint64_t low, uint64_t high) {
  return vcombine_u8(vcreate_u8(low), vcreate_u8(high));
}

TOLVAR_ALWAYS_INLINE bytes16 splat(unsigned char byte) { return vdupq_n_u8(byte); }

TOLVAR_ALWAYS_INLINE bytes16 equal(bytes16 a, bytes16 b) { return vceqq_u8(a, b); }

// Bitwise or: the union of two lane masks, or bits set in every byte.
TOLVAR_ALWAYS_INLINE bytes16 bit_or(bytes16 a, bytes16 b) { return vorrq_u8(a, b); }

// The bytes from low to high (low <= high < 0x80): a byte is in the range
// when its distance above low, wrapping, is at most high - low.
TOLVAR_ALWAYS_INLINE bytes16 in_range(bytes16 v, unsigned char low, unsigned char high) {
  return vcleq_u8(vsubq_u8(v, splat(low)), splat(static_cast<unsigned char>(high - low)));
}

// Lane k keeps bit k % 8 of its byte.
TOLVAR_ALWAYS_INLINE bytes16 lane_bits(bytes16 lanes) {
  const uint8x8_t bits = vcreate_u8(0x8040201008040201u);
  return vandq_u8(lanes, vcombine_u8(bits, bits));
}

// One bit per lane, lane k at bit k.
TOLVAR_ALWAYS_INLINE uint32_t to_mask16(bytes16 lanes) {
  bytes16 sums = lane_bits(lanes);
  sums = vpaddq_u8(sums, sums);  // byte j: lanes 2j, 2j+1
  sums = vpaddq_u8(sums, sums);  // byte j: lanes 4j .. 4j+3
  sums = vpaddq_u8(sums, sums);  // byte 0: lanes 0-7, byte 1: lanes 8-15
  return vgetq_lane_u16(vreinterpretq_u16_u8(sums), 0);
}

// The lane masks of four consecutive windows as one 64-bit mask.
TOLVAR_ALWAYS_INLINE uint64_t to_mask64(bytes16 m0, bytes16 m1, bytes16 m2, bytes16 m3) {
  const bytes16 sums01 = vpaddq_u8(lane_bits(m0), lane_bits(m1));
  const bytes16 sums23 = vpaddq_u8(lane_bits(m2), lane_bits(m3));
  bytes16 sums = vpaddq_u8(sums01, sums23);
  sums = vpaddq_u8(sums, sums);  // byte j: lanes 8j .. 8j+7
  return vgetq_lane_u64(vreinterpretq_u64_u8(sums), 0);
}

}  // namespace simd_neon
}  // namespace vex

#endif  // VEX_SIMD_NEON_H
