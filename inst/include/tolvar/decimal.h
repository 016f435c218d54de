/*
 * Decimal text to double, giving the very bits R's own converter R_strtod
 * gives on the running R, without copying the cell or calling into R.
 *
 * The arithmetic follows the process-wide conversion mode chosen at load
 * time (see numeric_init.h): four modes compute in extended or double
 * arithmetic, one hands the text to R_strtod.
 */
#ifndef TOLVAR_DECIMAL_H
#define TOLVAR_DECIMAL_H

#include <stddef.h>

#include "tolvar_api.h"

TOLVAR_BEGIN_DECLS

/* Converts the text of a double cell (not NUL-terminated). "Inf", "+Inf",
 * "-Inf" and "NaN" give R's infinities and NaN in every mode. Text outside
 * the double syntax is not refused: the computing modes read its longest
 * leading numeric part ("12abc" gives 12), and a text without any digit
 * gives a zero carrying the sign. Chooses the conversion mode first if it
 * was never chosen. Raises an R error only if mode 2 cannot allocate a
 * buffer for a cell of 256 bytes or more. */
TOLVAR_API double tolvar_as_double(const char *text, size_t len);

TOLVAR_END_DECLS

#endif /* TOLVAR_DECIMAL_H */
