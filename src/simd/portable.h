// The byte-vector primitives in plain C++, for any 64-bit little-endian
// processor: sixteen bytes are two 64-bit words, worked on a word at a
// time. A lane mask has the high bit of each matching byte set and every
// other bit clear. Every byte is tested on its own: no carry or borrow
// crosses from one byte to the next.
#ifndef VEX_SIMD_PORTABLE_H
#define VEX_SIMD_PORTABLE_H

#include <stdint.h>
#include <string.h>

#include "always_inline.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "tolvar: the byte masks assume a little-endian processor (byte k of a word at bits 8k..8k+7)"
#endif

namespace vex {
namespace simd_portable {

struct bytes16 {
  uint64_t low;   // bytes 0-7, byte 0 lowest
  uint64_t high;  // bytes 8-15
};

const uint64_t kHighBits = 0x8080808080808080u;
const uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
const uint64_t kOnes = 0x0101010101010101u;

TOLVAR_ALWAYS_INLINE bytes16 load16(const unsigned char *bytes) {
  bytes16 v;
  memcpy(&v.low, bytes, 8);
  memcpy(&v.high, bytes + 8, 8);
  return v;
}

TOLVAR_ALWAYS_INLINE bytes16 from_words(uint64_t low, uint64_t high) { return {low, high}; }

TOLVAR_ALWAYS_INLINE bytes16 splat(unsigned char byte) { return {kOnes * byte, kOnes * byte}; }

// The high bit of each zero byte of the word, exactly.
TOLVAR_ALWAYS_INLINE uint64_t zero_bytes(uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word) & kHighBits;
}

TOLVAR_ALWAYS_INLINE bytes16 equal(bytes16 a, bytes16 b) {
  return {zero_bytes(a.low ^ b.low), zero_bytes(a.high ^ b.high)};
}

// Bitwise or: the union of two lane masks, or bits set in every byte.
TOLVAR_ALWAYS_INLINE bytes16 bit_or(bytes16 a, bytes16 b) {
  return {a.low | b.low, a.high | b.high};
}

// The high bit of each byte of the word from low to high (low <= high <
// 0x80). The low seven bits are compared by additions that cannot carry
// out of their byte; a byte with its own high bit set is never in range.
TOLVAR_ALWAYS_INLINE uint64_t word_in_range(uint64_t word, unsigned char low, unsigned char high) {
  const uint64_t low7 = word & kLowBits;
  const uint64_t above_high = (low7 + kOnes * (0x7Fu - high)) & kHighBits;  // low7 > high
  const uint64_t below_low = ~(low7 + kOnes * (0x80u - low)) & kHighBits;   // low7 < low
  return ~(word | above_high | below_low) & kHighBits;
}

TOLVAR_ALWAYS_INLINE bytes16 in_range(bytes16 v, unsigned char low, unsigned char high) {
  return {word_in_range(v.low, low, high), word_in_range(v.high, low, high)};
}

// The high bits of the word's bytes gathered into 8 bits, byte 0 lowest:
// the multiply moves bit 8k to bit 56 + k and no two partial products
// meet on the same bit.
TOLVAR_ALWAYS_INLINE uint32_t gather_high_bits(uint64_t lanes) {
  return static_cast<uint32_t>(((lanes >> 7) * 0x0102040810204080u) >> 56);
}

// One bit per lane, lane k at bit k.
TOLVAR_ALWAYS_INLINE uint32_t to_mask16(bytes16 lanes) {
  return gather_high_bits(lanes.low) | gather_high_bits(lanes.high) << 8;
}

// Four 16-bit masks of consecutive windows as one 64-bit mask, the first
// lowest: where masks are gathered 16 lanes at a time.
TOLVAR_ALWAYS_INLINE uint64_t join_masks16(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3) {
  return uint64_t(m0) | uint64_t(m1) << 16 | uint64_t(m2) << 32 | uint64_t(m3) << 48;
}

// The lane masks of four consecutive windows as one 64-bit mask.
TOLVAR_ALWAYS_INLINE uint64_t to_mask64(bytes16 m0, bytes16 m1, bytes16 m2, bytes16 m3) {
  return join_masks16(to_mask16(m0), to_mask16(m1), to_mask16(m2), to_mask16(m3));
}

}  // namespace simd_portable
}  // namespace vex

#endif  // VEX_SIMD_PORTABLE_H
