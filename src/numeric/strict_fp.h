// Include first in any source whose results depend on binary64 and
// extended arithmetic rounding each operation on its own.
//
// The conversion modes must reproduce R's converter bit for bit, so a
// product must never be fused with a following sum (one rounding instead of
// two) and double arithmetic must never run in a wider format. GCC fuses by
// default wherever the processor has a fused multiply-add (every aarch64
// does), and flags on the compiler line cannot be relied on: src/Makevars
// cannot pass compiler-specific ones, and a user's ~/.R/Makevars comes
// later. So contraction is switched off here for every function that
// follows (GCC honours this whatever the flags; clang does not under
// -ffp-contract=fast, which is why decimal.cpp also fences the one product
// that feeds a sum, with the register barrier below), and builds that would
// compute differently are refused outright.
//
// long double is whatever R's converter uses on the platform: the x87
// 80-bit format on x86-64 (required there), IEEE binary128 on aarch64
// Linux, binary64 on arm64 macOS. numeric_init.cpp decides which extended
// modes are worth trying.
#ifndef TOLVAR_STRICT_FP_H
#define TOLVAR_STRICT_FP_H

#include <float.h>

#if defined(__FAST_MATH__)
#error "tolvar: the decimal conversion cannot be built with -ffast-math"
#endif

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "tolvar: double arithmetic must not use wider intermediates (use SSE2, not -mfpmath=387)"
#endif

#if defined(__x86_64__)
static_assert(LDBL_MANT_DIG == 64, "tolvar: long double must be the x87 80-bit extended format");
#endif

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// The asm operand constraint that keeps a floating-point value in the
// register file the processor's fused multiply-add reads: an empty asm
// that claims to change it there is a barrier no compiler sees through.
// Elsewhere the value goes through memory, which fences it just as well.
#if defined(__x86_64__)
#define TOLVAR_FP_REGISTER "+x"
#elif defined(__aarch64__)
#define TOLVAR_FP_REGISTER "+w"
#else
#define TOLVAR_FP_REGISTER "+m"
#endif

#endif  // TOLVAR_STRICT_FP_H
