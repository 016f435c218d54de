// The byte-level kernel of the compatible engine: finds, 16 bytes at a time,
// the bytes that can change the scanner's state (the delimiter, CR, LF and
// the double quote). It knows nothing of cells or rows; scan_compat.cpp
// decides what each match means. SSE2 only, the x86-64 baseline.
#ifndef VEX_SCAN_KERNEL_H
#define VEX_SCAN_KERNEL_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace vex {

enum { WINDOW_SIZE = 16 };

// The bytes looked for, broadcast to every lane. When quotes are data the
// quote lane repeats the delimiter, so quotes are never matched.
struct special_bytes {
  __m128i delimiter, cr, lf, quote;
};

inline special_bytes make_special_bytes(unsigned char delimiter, bool quotes_in_use) {
  special_bytes special;
  special.delimiter = _mm_set1_epi8(static_cast<char>(delimiter));
  special.cr = _mm_set1_epi8('\r');
  special.lf = _mm_set1_epi8('\n');
  special.quote = _mm_set1_epi8(static_cast<char>(quotes_in_use ? '"' : delimiter));
  return special;
}

// Bit k is set where byte k of the 16 bytes at `bytes` is a special byte.
inline uint32_t special_mask(const special_bytes &special, const unsigned char *bytes) {
  __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
  __m128i hits = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(window, special.delimiter), _mm_cmpeq_epi8(window, special.cr)),
      _mm_or_si128(_mm_cmpeq_epi8(window, special.lf), _mm_cmpeq_epi8(window, special.quote)));
  return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}

// The same for the last count (< 16) bytes of the data, which are copied so
// that nothing past the data is read. The zero padding never matches: none
// of the special bytes is 0.
inline uint32_t special_mask_tail(const special_bytes &special, const unsigned char *bytes,
                                  uint64_t count) {
  alignas(16) unsigned char window[WINDOW_SIZE] = {0};
  memcpy(window, bytes, count);
  return special_mask(special, window);
}

inline unsigned lowest_bit(uint32_t mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }

}  // namespace vex

#endif  // VEX_SCAN_KERNEL_H
