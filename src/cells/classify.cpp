// Cell classification: the exported recognisers.
#include "classify.h"

#include <string.h>

#include "classify_kernels.h"

namespace {

// Length of the well-formed UTF-8 sequence starting at text[i] when its lead
// byte is not ASCII, or 0 when the sequence is malformed or truncated. The
// first continuation byte's range depends on the lead byte; that is what
// shuts out overlong forms, surrogates and code points above U+10FFFF.
size_t multibyte_sequence_length(const unsigned char *text, size_t i, size_t len) {
  const unsigned char lead = text[i];
  size_t length;
  unsigned char first_low = 0x80, first_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) first_low = 0xA0;   // overlong three-byte forms
    if (lead == 0xED) first_high = 0x9F;  // surrogates U+D800-U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) first_low = 0x90;   // overlong four-byte forms
    if (lead == 0xF4) first_high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // stray continuation byte, C0, C1 or F5-FF
  }
  if (len - i < length) return 0;
  if (text[i + 1] < first_low || text[i + 1] > first_high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (text[i + k] < 0x80 || text[i + k] > 0xBF) return 0;
  }
  return length;
}

// Eight bytes at once: cells are mostly ASCII, so skip runs of it quickly.
bool next8_are_ascii(const unsigned char *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

extern "C" {

int tolvar_is_na(const tolvar_na_set *na, const char *text, size_t len) {
  for (int64_t k = 0; k < na->count; ++k) {
    if (na->lengths[k] != len) continue;
    if (len == 0 || memcmp(na->strings[k], text, len) == 0) return 1;
  }
  return 0;
}

int64_t tolvar_find_nul(const char *text, size_t len) {
  if (len == 0) return -1;
  const void *nul = memchr(text, 0, len);
  return nul == nullptr ? -1 : static_cast<const char *>(nul) - text;
}

int tolvar_valid_utf8(const char *text, size_t len) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t i = 0;
  while (i < len) {
    if (len - i >= 8 && next8_are_ascii(bytes + i)) {
      i += 8;
    } else if (bytes[i] < 0x80) {
      ++i;
    } else {
      size_t length = multibyte_sequence_length(bytes, i, len);
      if (length == 0) return 0;
      i += length;
    }
  }
  return 1;
}

int tolvar_check_bytes(const char *text, size_t len) {
  if (tolvar_find_nul(text, len) >= 0) return TOLVAR_BYTES_NUL;
  return tolvar_valid_utf8(text, len) ? TOLVAR_BYTES_OK : TOLVAR_BYTES_BAD_UTF8;
}

int tolvar_is_logical(const char *text, size_t len) { return tolvar::is_logical(text, len); }

int tolvar_as_logical(const char *text, size_t len) {
  return len > 0 && (text[0] == 'T' || text[0] == 't');
}

int tolvar_is_integer(const char *text, size_t len, int32_t *value) {
  return tolvar::is_integer(text, len, value);
}

int tolvar_is_double(const char *text, size_t len) { return tolvar::is_double(text, len); }

}  // extern "C"
