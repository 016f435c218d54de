/*
 * tolvar: the cell classification, type inference and decimal conversion
 * functions of the tolvar package, with C linkage, for other native code.
 *
 *   classify.h      NA strings, NUL bytes, UTF-8, logical/integer/double text
 *   infer.h         per-column type inference and type checks
 *   datetime.h      ISO 8601 dates and date-times, with R's Date and POSIXct values
 *   integer64.h     64-bit integer text, read exactly as bit64 stores it
 *   decimal.h       decimal text to double, bit-exact with R's converter
 *   numeric_init.h  conversion modes, power tables, the start-up self-test
 *
 * Classification, inference, dates and 64-bit integers need only the C
 * library; decimal conversion runs inside R (it may call R_strtod and uses
 * R's infinities and NaN).
 */
#ifndef TOLVAR_H
#define TOLVAR_H

#include "classify.h"
#include "infer.h"
#include "datetime.h"
#include "integer64.h"
#include "decimal.h"
#include "numeric_init.h"

#endif /* TOLVAR_H */
