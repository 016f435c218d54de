// The byte-level kernel of the compatible engine: finds the bytes that can
// change the scanner's state (the delimiter, CR, LF and the double quote),
// comparing 16 bytes at a time and gathering four such windows into one
// 64-bit mask, so that the scanner pays its loop overhead once per 64 bytes.
// It knows nothing of cells or rows; scan_compat.cpp decides what each match
// means. SSE2 only, the x86-64 baseline.
#ifndef VEX_SCAN_KERNEL_H
#define VEX_SCAN_KERNEL_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace vex {

enum { WINDOW_SIZE = 16, BLOCK_SIZE = 64 };

// Kernels are forced inline: the masks then stay in registers.
#define VEX_KERNEL inline __attribute__((always_inline))

// The bytes looked for, broadcast to every lane. When quotes are data the
// quote matches are masked off.
struct special_bytes {
  __m128i delimiter, cr, lf, quote;
  uint64_t quote_matches;  // all ones when quotes are in use, else 0
};

inline special_bytes make_special_bytes(unsigned char delimiter, bool quotes_in_use) {
  special_bytes special;
  special.delimiter = _mm_set1_epi8(static_cast<char>(delimiter));
  special.cr = _mm_set1_epi8('\r');
  special.lf = _mm_set1_epi8('\n');
  special.quote = _mm_set1_epi8('"');
  special.quote_matches = quotes_in_use ? ~uint64_t(0) : 0;
  return special;
}

// The special bytes of a 64-byte block, bit k for byte k, by kind: a run
// of delimiters that end plain cells, or the bytes inside quotes up to the
// next quote, can then be taken without looking at each byte.
struct block_masks {
  uint64_t delimiter;
  uint64_t line_end;  // CR or LF
  uint64_t quote;
};

VEX_KERNEL uint64_t window_bits(__m128i matches, int window) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(matches))) << (WINDOW_SIZE * window);
}

VEX_KERNEL void add_window(block_masks &masks, const special_bytes &special, const unsigned char *bytes,
                       int window) {
  __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + WINDOW_SIZE * window));
  masks.delimiter |= window_bits(_mm_cmpeq_epi8(w, special.delimiter), window);
  masks.line_end |= window_bits(_mm_or_si128(_mm_cmpeq_epi8(w, special.cr), _mm_cmpeq_epi8(w, special.lf)), window);
  masks.quote |= window_bits(_mm_cmpeq_epi8(w, special.quote), window);
}

VEX_KERNEL block_masks special_masks(const special_bytes &special, const unsigned char *bytes) {
  block_masks masks{0, 0, 0};
  add_window(masks, special, bytes, 0);
  add_window(masks, special, bytes, 1);
  add_window(masks, special, bytes, 2);
  add_window(masks, special, bytes, 3);
  masks.quote &= special.quote_matches;
  return masks;
}

// The same for the last count (< 64) bytes of the data, which are copied so
// that nothing past the data is read. The zero padding never matches: none
// of the special bytes is 0.
VEX_KERNEL block_masks special_masks_tail(const special_bytes &special, const unsigned char *bytes,
                                      uint64_t count) {
  alignas(16) unsigned char block[BLOCK_SIZE] = {0};
  memcpy(block, bytes, count);
  return special_masks(special, block);
}

VEX_KERNEL unsigned lowest_bit(uint64_t mask) { return static_cast<unsigned>(__builtin_ctzll(mask)); }

// All bits below the lowest set bit of mask; all bits when mask is 0.
VEX_KERNEL uint64_t bits_below_lowest(uint64_t mask) { return (mask & (0 - mask)) - 1; }

}  // namespace vex

#endif  // VEX_SCAN_KERNEL_H
