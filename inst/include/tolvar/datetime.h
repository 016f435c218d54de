/*
 * Dates and date-times: recognisers that also deliver the value R gives for
 * the same text.
 *
 * A date is the ISO 8601 calendar date YYYY-MM-DD, years 0000 to 9999 of
 * the proleptic Gregorian calendar, with a day that exists in its month.
 * Its value is the count of days since 1970-01-01 as a double, the very
 * value of as.Date(text).
 *
 * A date-time is a date, alone (midnight) or followed by 'T' or one space
 * and hh:mm, optionally :ss with an optional fraction of one or more
 * digits, then optionally 'Z' or an offset +hh, +hhmm or +hh:mm (or '-').
 * Its value is the POSIXct count of seconds since 1970-01-01 UTC that
 * as.POSIXct(text, tz = "UTC", format = "%Y-%m-%dT%H:%M:%OS") gives, bit
 * for bit: the seconds field is rounded to the nearest double, and its
 * fraction is added to the whole seconds of the instant in one rounding.
 * As in R, hour 24 is accepted at 24:00 (with seconds below 1) and second
 * 60 is the first second of the next minute; any seconds field that rounds
 * to 61 or more is refused. An offset moves the instant to UTC; offsets
 * reach at most 14:00 either way.
 *
 * Cells are a byte pointer and a byte length, not NUL-terminated. Nothing
 * here allocates, keeps state, calls R or depends on the locale; every
 * function may be called from any thread. Yes/no answers are 1 or 0, and on
 * failure the value output is left untouched.
 */
#ifndef TOLVAR_DATETIME_H
#define TOLVAR_DATETIME_H

#include <stddef.h>

#include "tolvar_api.h"

TOLVAR_BEGIN_DECLS

/* 1 if the whole text is a date; its day count goes to *days when `days`
 * is not null. */
TOLVAR_API int tolvar_is_date(const char *text, size_t len, double *days);

/* 1 if the whole text is a date-time (a date alone included); its POSIXct
 * seconds go to *seconds when `seconds` is not null. */
TOLVAR_API int tolvar_is_datetime(const char *text, size_t len, double *seconds);

TOLVAR_END_DECLS

#endif /* TOLVAR_DATETIME_H */
