/*
 * 64-bit integers as the bit64 package stores them: an optional sign and
 * one or more ASCII digits, leading zeros allowed, from
 * -9223372036854775807 to 9223372036854775807. The one value left out,
 * -9223372036854775808, is bit64's NA, so its text is refused as out of
 * range like every text beyond the limits.
 *
 * The cell is a byte pointer and a byte length, not NUL-terminated; the
 * function allocates nothing, keeps no state, calls no R and may be called
 * from any thread.
 */
#ifndef TOLVAR_INTEGER64_H
#define TOLVAR_INTEGER64_H

#include <stddef.h>
#include <stdint.h>

#include "tolvar_api.h"

TOLVAR_BEGIN_DECLS

/* 1 if the whole text is such an integer; its value goes to *value when
 * `value` is not null. On failure *value is left untouched. */
TOLVAR_API int tolvar_is_integer64(const char *text, size_t len, int64_t *value);

TOLVAR_END_DECLS

#endif /* TOLVAR_INTEGER64_H */
