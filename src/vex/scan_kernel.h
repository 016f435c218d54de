// The byte-level kernel of the compatible engine: finds the bytes that can
// change the scanner's state (the delimiter, CR, LF, the quote byte and,
// with escapes, the backslash) in 64-byte blocks (block_bytes.h), so that the scanner pays its loop
// overhead once per 64 bytes. It knows nothing of cells or rows;
// scan_compat.cpp decides what each match means.
#ifndef VEX_SCAN_KERNEL_H
#define VEX_SCAN_KERNEL_H

#include <stdint.h>
#include <string.h>

#include "simd/always_inline.h"
#include "block_bytes.h"

namespace vex {

// The bytes looked for, splatted to every lane. Without a quote byte the
// quote matches are masked off. The backslash is found with the quote, in
// the same mask; without escapes its lanes hold the quote again, which
// costs a compare but no branch in the scan loop. With a delimiter other
// than the comma, the commas are found too (unless the caller turned comma
// marks off): a plain cell that holds one is marked as needing quotes, and
// the masks tell so without a search of the cell.
struct special_bytes {
  simd::bytes16 delimiter, cr, lf, quote, escape, comma;
  uint64_t quote_matches;  // all ones when a quote byte is in use, else 0
  bool commas_wanted;      // the delimiter is not the comma, and commas mark cells
};

inline special_bytes make_special_bytes(unsigned char delimiter, const quoting &quoting,
                                        bool comma_marks = true) {
  special_bytes special;
  special.delimiter = simd::splat(delimiter);
  special.cr = simd::splat('\r');
  special.lf = simd::splat('\n');
  special.quote = simd::splat(quoting.quote);
  special.escape = quoting.escapes ? simd::splat(ESCAPE_BYTE) : special.quote;
  special.comma = simd::splat(',');
  special.quote_matches = quoting.quote != 0 ? ~uint64_t(0) : 0;
  special.commas_wanted = delimiter != ',' && comma_marks;
  return special;
}

// The special bytes of a 64-byte block, bit k for byte k, by kind: a run
// of delimiters that end plain cells, or the bytes inside quotes up to the
// next quote, can then be taken without looking at each byte.
struct block_masks {
  uint64_t delimiter;
  uint64_t line_end;  // CR or LF
  uint64_t quote;     // the quote byte, and with escapes the backslash
  uint64_t comma;     // only when commas_wanted, else 0
};

TOLVAR_ALWAYS_INLINE block_masks special_masks(const special_bytes &special,
                                               const unsigned char *bytes) {
  const block_bytes block = load_block(bytes);
  block_masks masks;
  masks.delimiter = match_mask(block, special.delimiter);
  masks.line_end = match_either_mask(block, special.cr, special.lf);
  masks.quote = match_either_mask(block, special.quote, special.escape) & special.quote_matches;
  masks.comma = special.commas_wanted ? match_mask(block, special.comma) : 0;
  return masks;
}

// The same for the last count (< 64) bytes of the data, which are copied so
// that nothing past the data is read. The zero padding never matches: none
// of the special bytes is 0.
TOLVAR_ALWAYS_INLINE block_masks special_masks_tail(const special_bytes &special,
                                                    const unsigned char *bytes, uint64_t count) {
  alignas(16) unsigned char block[BLOCK_SIZE] = {0};
  memcpy(block, bytes, count);
  return special_masks(special, block);
}

}  // namespace vex

#endif  // VEX_SCAN_KERNEL_H
