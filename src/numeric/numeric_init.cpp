// The conversion mode, the power tables and the start-up self-test.
#include "numeric_init.h"
#include "numeric_internal.h"

#include <string.h>

#include "decimal.h"
#include "decimal_powers.h"

extern "C" {
int32_t tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
double tolvar_pow10_double[TOLVAR_POW10_DOUBLE_LARGEST + 1];
long double tolvar_pow10_long[TOLVAR_POW10_LONG_LARGEST + 1];
}

namespace tolvar {

ReferenceConversion reference_conversion = {nullptr, 0};

// Texts on which the ways of converting disagree: decimals where rounding
// to 64 bits and then to 53 differs from rounding once (1-4), values near
// and below the smallest normal double (7-11, the last rounding to the
// smallest subnormal), powers of ten around 10^22, the largest exact one
// (12-14), and the largest finite double (15).
const char *const probe_strings[kProbeCount] = {
    "0.799012", "2.235263", "-0.685363", "1.358931", "3.141592653589793",
    "0.1",      "1e-307",   "1e-308",    "123e-310", "1.5e-310",
    "4.9e-324", "1e22",     "1e23",      "1e27",     "1.7976931348623157e308",
};

bool has_full_extended_precision() {
  // Volatile, so that the sums are made by the running processor under its
  // current precision setting and never folded at compile time.
  volatile long double one = 1;
  volatile long double epsilon = 1;
  for (int k = 1; k <= 129; ++k) {
    epsilon = epsilon * 0.5L;
    volatile long double sum = one + epsilon;
    if (sum == one) return k >= 64;
  }
  return true;
}

namespace {

void fill_power_tables() {
  tolvar_pow10_long[0] = 1;
  for (int k = 1; k <= TOLVAR_POW10_LONG_LARGEST; ++k)
    tolvar_pow10_long[k] = power_of_ten<long double>(k);
  tolvar_pow10_double[0] = 1;
  for (int k = 1; k <= TOLVAR_POW10_DOUBLE_LARGEST; ++k)
    tolvar_pow10_double[k] = power_of_ten<double>(k);
}

// Whether the mode in force converts every probe to the reference's bits.
// Every probe is converted even after a mismatch.
bool mode_matches_reference(double (*reference)(const char *, char **)) {
  bool all_equal = true;
  for (const char *probe : probe_strings) {
    char *end;
    const double expected = reference(probe, &end);
    const double actual = convert_in_mode(tolvar_strtod_mode, probe, strlen(probe));
    all_equal &= memcmp(&expected, &actual, sizeof expected) == 0;
  }
  return all_equal;
}

}  // namespace

int32_t choose_strtod_mode(double (*reference)(const char *, char **),
                           bool full_extended_precision) {
  for (int32_t candidate : kCandidateModes) {
    if (candidate == TOLVAR_STRTOD_LONG_FAST && !full_extended_precision) continue;
    // Where long double is binary64 mode 3 computes exactly as mode 4 does,
    // only slower, and mode 0 gives the same bits.
    if (candidate == TOLVAR_STRTOD_LONG && !kLongDoubleIsWider) continue;
    // Set before converting, so the converter uses the candidate and never
    // finds the mode unset (which would start the self-test again).
    tolvar_strtod_mode = candidate;
    if (mode_matches_reference(reference)) return candidate;
  }
  tolvar_strtod_mode = TOLVAR_STRTOD_R;
  return TOLVAR_STRTOD_R;
}

void settle_conversion(double (*reference)(const char *, char **), double nan) {
  fill_power_tables();
  reference_conversion = {reference, nan};
  choose_strtod_mode(reference, has_full_extended_precision());
}

}  // namespace tolvar
