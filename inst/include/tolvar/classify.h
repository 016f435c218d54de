/*
 * Cell classification: small, pure recognisers for the text of one cell.
 *
 * Every function takes the cell as a byte pointer and a byte length. The
 * text is not NUL-terminated and may hold any byte; no function reads past
 * the length, and the pointer of an empty cell (length 0) is never read.
 * Nothing here allocates, keeps state or depends on the locale: digits are
 * the ASCII bytes '0'-'9', the decimal mark is '.', letters compare byte
 * for byte. Yes/no answers are 1 or 0.
 */
#ifndef TOLVAR_CLASSIFY_H
#define TOLVAR_CLASSIFY_H

#include <stddef.h>
#include <stdint.h>

#include "tolvar_api.h"

TOLVAR_BEGIN_DECLS

/* The strings that mean NA: UTF-8 texts with their byte lengths. A set
 * without strings has count 0 and both arrays absent. Borrowed: the
 * functions here only read it. */
typedef struct tolvar_na_set {
  const char **strings;
  uint64_t *lengths;
  int64_t count;
} tolvar_na_set;

/* Results of tolvar_check_bytes. */
enum {
  TOLVAR_BYTES_OK = 0,      /* no NUL byte, well-formed UTF-8 */
  TOLVAR_BYTES_NUL = 1,     /* at least one NUL byte */
  TOLVAR_BYTES_BAD_UTF8 = 2 /* no NUL byte, but malformed UTF-8 */
};

/* 1 if the text equals one of the NA strings exactly (same length, same
 * bytes; no trimming, case-sensitive). */
TOLVAR_API int tolvar_is_na(const tolvar_na_set *na, const char *text, size_t len);

/* Index of the first NUL byte, or -1 if there is none. */
TOLVAR_API int64_t tolvar_find_nul(const char *text, size_t len);

/* 1 if the text is well-formed UTF-8 (RFC 3629: no overlong forms, no
 * surrogates, nothing above U+10FFFF, no truncated sequence). NUL bytes and
 * noncharacters are valid; so is the empty text. */
TOLVAR_API int tolvar_valid_utf8(const char *text, size_t len);

/* TOLVAR_BYTES_NUL if the text holds a NUL byte, else TOLVAR_BYTES_BAD_UTF8
 * if it is malformed UTF-8, else TOLVAR_BYTES_OK. */
TOLVAR_API int tolvar_check_bytes(const char *text, size_t len);

/* 1 for exactly "TRUE", "true", "FALSE" or "false". */
TOLVAR_API int tolvar_is_logical(const char *text, size_t len);

/* The value of a text tolvar_is_logical accepted: 1 when it starts with
 * 'T' or 't', else 0 (also 0 for the empty text). */
TOLVAR_API int tolvar_as_logical(const char *text, size_t len);

/* 1 if the text is an optional sign and one or more digits whose value lies
 * in -2147483647..2147483647 (leading zeros allowed). On success the value
 * is stored through `value` when it is not null; on failure *value is left
 * untouched. */
TOLVAR_API int tolvar_is_integer(const char *text, size_t len, int32_t *value);

/* 1 if the whole text is sign? "Inf", "NaN", or sign? mantissa exponent?,
 * where mantissa is digits ["." digits*] or "." digits, and exponent is
 * [eE] sign? digits. */
TOLVAR_API int tolvar_is_double(const char *text, size_t len);

TOLVAR_END_DECLS

#endif /* TOLVAR_CLASSIFY_H */
