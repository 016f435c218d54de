/*
 * tolvar: the cell classification, type inference and decimal conversion
 * functions of the tolvar package, with C linkage, for other native code.
 *
 *   classify.h      NA strings, NUL bytes, UTF-8, logical/integer/double text
 *   infer.h         per-column type inference and type checks
 *   decimal.h       decimal text to double, bit-exact with R's converter
 *   numeric_init.h  conversion modes, power tables, the start-up self-test
 *
 * Classification and inference need only the C library; conversion runs
 * inside R (it may call R_strtod and uses R's infinities and NaN).
 */
#ifndef TOLVAR_H
#define TOLVAR_H

#include "classify.h"
#include "infer.h"
#include "decimal.h"
#include "numeric_init.h"

#endif /* TOLVAR_H */
