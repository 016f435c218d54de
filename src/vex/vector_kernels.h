/*
 * Byte-class kernels of the vectorised and fixed-width scanners.
 *
 * Each function looks at one block of 64 bytes (or one 16-byte window) and
 * answers in a mask in which bit k stands for byte k of the block. They
 * know nothing of the parser: scan_vector.cpp and scan_fixed.cpp decide
 * what the masks mean for cells and rows. Written over block_bytes.h, so
 * the processor is chosen at compile time and no run-time dispatch is
 * needed.
 */
#ifndef VEX_VECTOR_KERNELS_H
#define VEX_VECTOR_KERNELS_H

#include <stdint.h>

#include "block_bytes.h"

namespace vex {

/* The bytes blocks are classified by, splatted once for a whole scan: the
 * delimiter and the quote byte (0 when nothing quotes). */
struct block_classes {
  simd::bytes16 delimiter, quote;
  bool quotes;
};

inline block_classes make_block_classes(unsigned char delimiter, unsigned char quote) {
  return block_classes{simd::splat(delimiter), simd::splat(quote), quote != 0};
}

/* The quotes of a block; zero without a quote byte. */
inline uint64_t quote_mask(const block_bytes &block, const block_classes &classes) {
  return classes.quotes ? match_mask(block, classes.quote) : 0;
}

/* The backslashes of a block, which escape inside quotes. Asked for apart,
 * only with escapes, so that the blocks of the default pay nothing. */
inline uint64_t escape_mask(const unsigned char *bytes) {
  return match_mask(load_block(bytes), simd::splat(ESCAPE_BYTE));
}

/* What cutting a block into cells needs: the quotes and the separators
 * (delimiter, LF and CR). */
struct cell_block_masks {
  uint64_t quote;
  uint64_t separators;
};

inline cell_block_masks classify_cell_block(const unsigned char *bytes,
                                            const block_classes &classes) {
  const block_bytes block = load_block(bytes);
  cell_block_masks masks;
  masks.quote = quote_mask(block, classes);
  masks.separators = match_any_mask(block, classes.delimiter, simd::splat('\n'), simd::splat('\r'));
  return masks;
}

/* What finding rows needs: the quotes, LF and CR. */
struct row_block_masks {
  uint64_t quote;
  uint64_t lf;
  uint64_t cr;
};

inline row_block_masks classify_row_block(const unsigned char *bytes,
                                          const block_classes &classes) {
  const block_bytes block = load_block(bytes);
  row_block_masks masks;
  masks.quote = quote_mask(block, classes);
  masks.lf = match_mask(block, simd::splat('\n'));
  masks.cr = match_mask(block, simd::splat('\r'));
  return masks;
}

/* Bit k of the result is the XOR of bits 0 to k of the input: the running
 * parity of the quotes seen so far in the block. */
inline uint64_t prefix_xor(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

/* Bytes inside quotes, opening quotes included and closing quotes not:
 * every quote flips the state, starting from the state the block begins
 * in. Its top bit is the state the next block begins in. */
inline uint64_t inside_quotes_mask(uint64_t quotes, bool starts_inside) {
  uint64_t inside = prefix_xor(quotes);
  return starts_inside ? ~inside : inside;
}

/* The quotes that open quoted text where standard CSV does not allow it.
 * A quote may open only as a cell's first byte or right after another
 * quote (the second half of a doubled quote that crossed a closing one):
 * so only just above a separator or a quote, at bit 0 when the byte before
 * the block is one of those, or at the bit where the current cell began. */
inline uint64_t misplaced_opening_quotes(uint64_t quotes, uint64_t inside, uint64_t separators,
                                         bool opens_after_previous_byte, uint64_t cell_begin_bit) {
  uint64_t allowed = ((separators | quotes) << 1) | cell_begin_bit |
                     static_cast<uint64_t>(opens_after_previous_byte);
  return quotes & inside & ~allowed;
}

/* Row ends outside quotes: every CR, and every LF that does not directly
 * follow a CR (that LF completes the CR LF pair whose CR ended the row).
 * cr_before_block says whether the byte before the block is a CR. */
inline uint64_t row_end_mask(uint64_t cr, uint64_t lf, uint64_t inside, bool cr_before_block) {
  uint64_t cr_outside = cr & ~inside;
  uint64_t after_cr = (cr_outside << 1) | static_cast<uint64_t>(cr_before_block);
  return cr_outside | (lf & ~inside & ~after_cr);
}

/* Line ends in a 16-byte window: bit k is set where byte k is CR or LF.
 * The fixed-width engine looks for nothing else. */
inline uint32_t line_end_mask16(const unsigned char *bytes) {
  return window_either_mask(bytes, simd::splat('\r'), simd::splat('\n'));
}

}  // namespace vex

#endif /* VEX_VECTOR_KERNELS_H */
