// Whole numbers that a double column cannot hold exactly. Inference types a
// column of integers beyond the integer range as double, where every whole
// number above 2^53 may lose its last digits: two distinct IDs can become
// one value. The reader counts such cells to say so.
#ifndef TOLVAR_WHOLE_NUMBERS_H
#define TOLVAR_WHOLE_NUMBERS_H

#include <cmath>
#include <cstddef>

namespace tolvar {

// Whole numbers of up to this many significant digits are below 2^53, so
// every double holds them exactly; only longer texts need a look.
constexpr size_t kAlwaysExactDigits = 15;

// True when `text` is a whole number (an optional sign and digits) and
// `value`, the double it was converted to, is not exactly that number.
bool whole_number_is_inexact(const char *text, size_t len, double value);

// The largest magnitude below which every whole number is exact in a
// double: 2^53.
constexpr double kLargestExactWhole = 9007199254740992.0;

// whole_number_is_inexact with its cheap tests in line: nearly every cell
// is short or below 2^53, and a call for each was 2% of a read of doubles.
inline bool counts_as_inexact_whole(const char *text, size_t len, double value) {
  return len > kAlwaysExactDigits && !(std::fabs(value) < kLargestExactWhole) &&
         whole_number_is_inexact(text, len, value);
}

}  // namespace tolvar

#endif
