/*
 * Conversion modes and the start-up self-test that chooses one.
 *
 * tolvar_numeric_init fills the power tables and picks the first of the
 * modes 1, 3 and 0 that converts every probe text to exactly the bits
 * R_strtod gives (mode 1 only when long double keeps at least the x87's
 * 64-bit significand, modes 1 and 3 only where long double is wider than
 * double); when none agrees, every conversion goes through R_strtod.
 */
#ifndef TOLVAR_NUMERIC_INIT_H
#define TOLVAR_NUMERIC_INIT_H

#include <stdint.h>

#include "tolvar_api.h"

TOLVAR_BEGIN_DECLS

/* Conversion modes: values of tolvar_strtod_mode. */
enum {
  TOLVAR_STRTOD_UNSET = -1,      /* not chosen yet: the next conversion chooses */
  TOLVAR_STRTOD_DOUBLE_FAST = 0, /* double arithmetic, exact mantissa and power table */
  TOLVAR_STRTOD_LONG_FAST = 1,   /* long double arithmetic, same shortcuts */
  TOLVAR_STRTOD_R = 2,           /* copy, NUL-terminate, call R_strtod */
  TOLVAR_STRTOD_LONG = 3,        /* long double arithmetic, digit by digit */
  TOLVAR_STRTOD_DOUBLE = 4       /* double arithmetic, digit by digit */
};

/* The process-wide mode, TOLVAR_STRTOD_UNSET until chosen. */
TOLVAR_API extern int32_t tolvar_strtod_mode;

/* The largest exponents of the power tables: 10^22 is the largest power of
 * ten a double holds exactly, 10^27 the largest an x87 extended does. */
enum { TOLVAR_POW10_DOUBLE_LARGEST = 22, TOLVAR_POW10_LONG_LARGEST = 27 };

/* 10^k, exact, for k = 0 up to the largest exponent of each table. */
TOLVAR_API extern double tolvar_pow10_double[TOLVAR_POW10_DOUBLE_LARGEST + 1];
TOLVAR_API extern long double tolvar_pow10_long[TOLVAR_POW10_LONG_LARGEST + 1];

/* Fills the power tables and chooses tolvar_strtod_mode. Needs a running R
 * (it calls R_strtod). */
TOLVAR_API void tolvar_numeric_init(void);

TOLVAR_END_DECLS

#endif /* TOLVAR_NUMERIC_INIT_H */
