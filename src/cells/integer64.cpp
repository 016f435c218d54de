// 64-bit integer text, read exactly.
#include "integer64.h"

#include "classify_kernels.h"

extern "C" int tolvar_is_integer64(const char *text, size_t len, int64_t *value) {
  if (len == 0) return 0;
  size_t i = tolvar::is_sign(text[0]) ? 1 : 0;
  if (i == len) return 0;
  // The magnitude is checked against the limit before each step, so it
  // never exceeds INT64_MAX and never wraps, however many digits follow.
  const uint64_t limit = INT64_MAX;
  uint64_t magnitude = 0;
  for (; i < len; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i] - '0');
    if (digit > 9 || magnitude > (limit - digit) / 10) return 0;
    magnitude = magnitude * 10 + digit;
  }
  if (value != nullptr) {
    const int64_t v = static_cast<int64_t>(magnitude);
    *value = text[0] == '-' ? -v : v;
  }
  return 1;
}
