// 64-byte blocks and their masks, shared by every scanning engine: a block
// is loaded once as four 16-byte windows, each kind of byte looked for
// becomes a 64-bit mask in which bit k stands for byte k, and the engines
// walk those masks with the bit operations below. Written over the
// primitives of simd.h, so the same code serves every processor.
#ifndef VEX_BLOCK_BYTES_H
#define VEX_BLOCK_BYTES_H

#include <stdint.h>

#include "simd/always_inline.h"
#include "simd/simd.h"

namespace vex {

enum { WINDOW_SIZE = 16, BLOCK_SIZE = 64 };

// How the kernels find quoted text: the byte that quotes (0 when nothing
// does, or quotes are data), and whether a backslash inside quotes escapes
// the byte after it (never without a quote byte). The kernels only find
// these bytes; the engines decide what they mean.
struct quoting {
  unsigned char quote;
  bool escapes;
};

enum : unsigned char { ESCAPE_BYTE = '\\' };

// The four windows of a block, loaded once and compared many times.
// Written out window by window: -O2 does not unroll loops, and these must
// stay in registers.
struct block_bytes {
  simd::bytes16 window0, window1, window2, window3;
};

TOLVAR_ALWAYS_INLINE block_bytes load_block(const unsigned char *bytes) {
  return {simd::load16(bytes), simd::load16(bytes + WINDOW_SIZE),
          simd::load16(bytes + 2 * WINDOW_SIZE), simd::load16(bytes + 3 * WINDOW_SIZE)};
}

// Bit k is set where byte k of the block equals the splatted byte.
TOLVAR_ALWAYS_INLINE uint64_t match_mask(const block_bytes &block, simd::bytes16 byte) {
  return simd::to_mask64(simd::equal(block.window0, byte), simd::equal(block.window1, byte),
                         simd::equal(block.window2, byte), simd::equal(block.window3, byte));
}

TOLVAR_ALWAYS_INLINE simd::bytes16 equal_either(simd::bytes16 window, simd::bytes16 a,
                                                simd::bytes16 b) {
  return simd::bit_or(simd::equal(window, a), simd::equal(window, b));
}

// Bit k is set where byte k equals either splatted byte: the compares are
// merged before their mask is taken.
TOLVAR_ALWAYS_INLINE uint64_t match_either_mask(const block_bytes &block, simd::bytes16 a,
                                                simd::bytes16 b) {
  return simd::to_mask64(equal_either(block.window0, a, b), equal_either(block.window1, a, b),
                         equal_either(block.window2, a, b), equal_either(block.window3, a, b));
}

TOLVAR_ALWAYS_INLINE simd::bytes16 equal_any(simd::bytes16 window, simd::bytes16 a, simd::bytes16 b,
                                             simd::bytes16 c) {
  return simd::bit_or(equal_either(window, a, b), simd::equal(window, c));
}

// Bit k is set where byte k equals any of the three splatted bytes.
TOLVAR_ALWAYS_INLINE uint64_t match_any_mask(const block_bytes &block, simd::bytes16 a,
                                             simd::bytes16 b, simd::bytes16 c) {
  return simd::to_mask64(equal_any(block.window0, a, b, c), equal_any(block.window1, a, b, c),
                         equal_any(block.window2, a, b, c), equal_any(block.window3, a, b, c));
}

// Bit k is set where byte k of a 16-byte window equals either splatted byte.
TOLVAR_ALWAYS_INLINE uint32_t window_either_mask(const unsigned char *bytes, simd::bytes16 a,
                                                 simd::bytes16 b) {
  return simd::to_mask16(equal_either(simd::load16(bytes), a, b));
}

// The walking of masks. lowest_bit and highest_bit need a mask with a bit set.
TOLVAR_ALWAYS_INLINE unsigned lowest_bit(uint64_t mask) {
  return static_cast<unsigned>(__builtin_ctzll(mask));
}
TOLVAR_ALWAYS_INLINE unsigned highest_bit(uint64_t mask) {
  return 63u - static_cast<unsigned>(__builtin_clzll(mask));
}
TOLVAR_ALWAYS_INLINE uint64_t clear_lowest_bit(uint64_t mask) { return mask & (mask - 1); }

// All bits below the lowest set bit of mask; all bits when mask is 0.
TOLVAR_ALWAYS_INLINE uint64_t bits_below_lowest(uint64_t mask) { return (mask & (0 - mask)) - 1; }

}  // namespace vex

#endif  // VEX_BLOCK_BYTES_H
