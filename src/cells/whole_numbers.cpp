#include "whole_numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "classify_kernels.h"

bool tolvar::whole_number_is_inexact(const char *text, size_t len, double value) {
  // Below 2^53 every whole number is a double, and a whole number at or
  // above it never rounds to a value below it: no text need be read.
  if (std::fabs(value) < kLargestExactWhole) return false;
  size_t i = len > 0 && is_sign(text[0]) ? 1 : 0;
  if (i == len || skip_digits(text, i, len) != len) return false;
  while (i + 1 < len && text[i] == '0') i++;
  const size_t digits = len - i;
  if (digits <= kAlwaysExactDigits) return false;
  if (!std::isfinite(value)) return true;
  // The exact decimal value of the double: a double's value is a whole
  // number of at most 309 digits here, written out digit for digit.
  char exact[320];
  const std::to_chars_result written =
      std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::fixed, 0);
  const size_t exact_len = (size_t)(written.ptr - exact);
  return exact_len != digits || memcmp(exact, text + i, digits) != 0;
}
