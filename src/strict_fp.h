// Include first in any source whose results depend on binary64 and x87
// extended arithmetic rounding each operation on its own.
//
// The conversion modes must reproduce R's converter bit for bit, so a
// product must never be fused with a following sum (one rounding instead of
// two), double arithmetic must never run in a wider format, and long double
// must be the x87 80-bit format. src/Makevars passes -ffp-contract=off, but
// flags given later on the compiler line (a user's ~/.R/Makevars) could undo
// that, so contraction is also switched off here for every function that
// follows (GCC honours this whatever the flags; clang does not under
// -ffp-contract=fast, which is why decimal.cpp also fences the one product
// that feeds a sum), and builds that would compute differently are refused
// outright.
#ifndef TOLVAR_STRICT_FP_H
#define TOLVAR_STRICT_FP_H

#include <float.h>

#if defined(__FAST_MATH__)
#error "tolvar: the decimal conversion cannot be built with -ffast-math"
#endif

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "tolvar: double arithmetic must not use wider intermediates (use SSE2, not -mfpmath=387)"
#endif

static_assert(LDBL_MANT_DIG == 64, "tolvar: long double must be the x87 80-bit extended format");

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif  // TOLVAR_STRICT_FP_H
