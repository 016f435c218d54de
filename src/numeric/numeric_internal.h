// Internals of decimal conversion and the self-test, shared by their
// sources and their tests; not part of the exported C API.
#ifndef TOLVAR_NUMERIC_INTERNAL_H
#define TOLVAR_NUMERIC_INTERNAL_H

#include <float.h>
#include <stddef.h>
#include <stdint.h>

#include "numeric_init.h"

namespace tolvar {

// R's own converter and R's NaN, which mode 2 and the text "NaN" give. The
// R layer hands them over at load (settle_conversion); the core never calls
// R itself.
struct ReferenceConversion {
  double (*strtod)(const char *text, char **end);
  double nan;
};
extern ReferenceConversion reference_conversion;

// The conversion of tolvar_as_double in the given mode, whatever mode is in
// force; any code other than 0, 1, 3 and 4 converts through the reference
// converter, which needs a copy of the text: when a copy cannot be had the
// result is NaN and *out_of_memory (if not null) is set.
double convert_in_mode(int32_t mode, const char *text, size_t len, bool *out_of_memory = nullptr);

// Fills the power tables, takes R's converter and NaN as the reference and
// chooses tolvar_strtod_mode: what tolvar_numeric_init does at load.
void settle_conversion(double (*reference)(const char *text, char **end), double nan);

// The same conversion for a text that must be decimal text: false, and
// `value` untouched, when tolvar_is_double would refuse it. Plain decimals,
// most cells, are recognised by the conversion itself at no extra cost.
bool convert_if_double(int32_t mode, const char *text, size_t len, double *value,
                       bool *out_of_memory);

// The conversion of the number mantissa times 10^exp10, negated when
// `negative`, as the fast modes convert a decimal text of that value whose
// mantissa has at most 19 digits: the reader's own reading of a cell (one
// with other marks, say) hands its parts straight over. False, and `value`
// untouched, in the other modes and where the fast modes would take the
// general recipe: then the text's plain form must be converted.
bool convert_decimal_parts(int32_t mode, bool negative, uint64_t mantissa, int32_t exp10,
                           double *value);

// The probe texts the self-test converts both ways.
constexpr size_t kProbeCount = 15;
extern const char *const probe_strings[kProbeCount];

// The modes the self-test tries, in order of preference.
inline constexpr int32_t kCandidateModes[] = {TOLVAR_STRTOD_LONG_FAST, TOLVAR_STRTOD_LONG,
                                              TOLVAR_STRTOD_DOUBLE_FAST};

// The most mantissa digits whose value a 64-bit integer always holds: the
// fast modes take such a mantissa as one exact integer.
constexpr size_t kMostExactMantissaDigits = 19;

// Mode 2 copies a cell shorter than this into a buffer on the stack, and
// longer ones into the heap (the copy needs one more byte, for the NUL).
constexpr size_t kLocalCopyBytes = 256;

// The self-test's choice against a given reference converter, with or
// without full extended precision: the first of 1, 3, 0 whose conversion
// of every probe has the reference's bits, else 2. Leaves
// tolvar_strtod_mode at the choice. settle_conversion passes R's converter.
int32_t choose_strtod_mode(double (*reference)(const char *text, char **end),
                           bool full_extended_precision);

// Whether long double is wider than double: the x87 format on x86-64,
// binary128 on aarch64 Linux, but binary64 itself on arm64 macOS, where
// the extended modes are not tried.
constexpr bool kLongDoubleIsWider = LDBL_MANT_DIG > DBL_MANT_DIG;

// Whether long double arithmetic currently keeps at least a 64-bit
// significand: false when the x87 unit is set to round to 53 bits, and
// where long double is binary64.
bool has_full_extended_precision();

}  // namespace tolvar

#endif  // TOLVAR_NUMERIC_INTERNAL_H
