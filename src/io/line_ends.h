// Where lines end in a block of bytes, found 64 bytes at a time: for
// skipping leading lines at the speed of a line count rather than a parse.
// A line ends at an LF (the LF of a CR LF pair too) and at a CR that no LF
// follows (a lone CR, as old Mac files end their lines).
#ifndef TOLVAR_IO_LINE_ENDS_H
#define TOLVAR_IO_LINE_ENDS_H

#include <cstdint>

#include "simd/simd.h"

// Bit k is set when byte k of block[0, 64) ends a line; `next` is the byte
// after the block, which tells whether a CR in its last byte is a pair's.
inline uint64_t line_end_mask(const unsigned char *block, unsigned char next) {
  namespace simd = vex::simd;
  const simd::bytes16 lf = simd::splat('\n'), cr = simd::splat('\r');
  const simd::bytes16 w0 = simd::load16(block), w1 = simd::load16(block + 16),
                      w2 = simd::load16(block + 32), w3 = simd::load16(block + 48);
  const uint64_t lfs = simd::to_mask64(simd::equal(w0, lf), simd::equal(w1, lf),
                                       simd::equal(w2, lf), simd::equal(w3, lf));
  const uint64_t crs = simd::to_mask64(simd::equal(w0, cr), simd::equal(w1, cr),
                                       simd::equal(w2, cr), simd::equal(w3, cr));
  const uint64_t followed_by_lf = (lfs >> 1) | (uint64_t(next == '\n') << 63);
  return lfs | (crs & ~followed_by_lf);
}

#endif
