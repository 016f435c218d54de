// Decimal text to double in the five conversion modes.
//
// R's converter reads the digits into an accumulator in its own arithmetic
// and scales by powers of ten; the computing modes repeat that operation by
// operation, so that the self-test can find the mode that gives R's very
// bits. Modes 3 and 4 accumulate digit by digit; modes 1 and 0 take a
// mantissa of up to 19 digits (and, in double, at most 2^53) as one exact
// integer and the middle powers from exact tables, which gives the same
// bits with far less work.
#include "strict_fp.h"

#include "decimal.h"

#include <stdint.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

#include "cells/classify_kernels.h"
#include "cells/plain_decimal.h"
#include "decimal_powers.h"
#include "numeric_init.h"
#include "numeric_internal.h"

namespace {

// A decimal text taken apart: the number is (digit string read as an
// integer) times 10^exp10, negated when `negative`. The digit string is
// the integer digits followed by the fraction digits, leading zeros kept.
struct DecimalText {
  const char *integer_digits;
  size_t integer_count;
  const char *fraction_digits;
  size_t fraction_count;
  int64_t exp10;
  uint64_t mantissa;  // the digit string's value modulo 2^64
  bool negative;

  size_t digit_count() const { return integer_count + fraction_count; }
};

// The exponent digits from text[i] on (i < len), after the 'e'. Digits are
// taken only while the value is at most 9998, so a very long exponent is
// read as its first prefix above 9998 and |exponent| never exceeds 99989:
// far beyond the double range either way, and leading zeros never count.
int64_t read_exponent(const char *text, size_t i, size_t len) {
  const bool negative = text[i] == '-';
  if (tolvar::is_sign(text[i])) ++i;
  int64_t value = 0;
  for (; i < len && tolvar::is_digit(text[i]) && value <= 9998; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// The longest leading part of the text that fits the numeric form; the
// rest is ignored. An 'e' with nothing usable after it counts as e0.
DecimalText parse_decimal(const char *text, size_t len) {
  DecimalText d = {};
  size_t i = 0;
  if (len > 0 && tolvar::is_sign(text[0])) {
    d.negative = text[0] == '-';
    i = 1;
  }
  // The mantissa wraps unnoticed past 19 digits: a wrapped value is only
  // ever kept for strings of 20 digits or more, which never use it.
  d.integer_digits = text + i;
  size_t end = tolvar::read_digit_run(text, i, len, &d.mantissa);
  d.integer_count = end - i;
  i = end;
  if (i < len && text[i] == '.') {
    ++i;
    d.fraction_digits = text + i;
    end = tolvar::read_digit_run(text, i, len, &d.mantissa);
    d.fraction_count = end - i;
    i = end;
  }
  int64_t exponent = 0;
  if (i + 1 < len && (text[i] == 'e' || text[i] == 'E')) exponent = read_exponent(text, i + 1, len);
  d.exp10 = exponent - static_cast<int64_t>(d.fraction_count);
  return d;
}

// The product as a value rounded on its own. The empty asm is a barrier
// the compiler cannot see through, so it can never fuse the product with
// the sum that follows into one fused multiply-add, whatever -ffp-contract
// says (clang ignores the contraction pragmas under -ffp-contract=fast). It
// emits no instruction. x87 has no fused form; elsewhere a long double may
// be binary64 itself (arm64 macOS) and is fenced too.
inline double rounded_product(double product) {
  __asm__("" : TOLVAR_FP_REGISTER(product));
  return product;
}
#if defined(__x86_64__)
inline long double rounded_product(long double product) { return product; }
#else
inline long double rounded_product(long double product) {
  __asm__("" : TOLVAR_FP_REGISTER(product));
  return product;
}
#endif

// v = v * 10 + digit for each digit, two roundings per digit.
template <class Real>
Real accumulate_digits(const char *digits, size_t count, Real v) {
  for (size_t k = 0; k < count; ++k) {
    v = rounded_product(v * Real(10));
    v = v + Real(digits[k] - '0');
  }
  return v;
}

template <class Real>
Real accumulate(const DecimalText &d) {
  Real v = accumulate_digits(d.integer_digits, d.integer_count, Real(0));
  return accumulate_digits(d.fraction_digits, d.fraction_count, v);
}

// Exact powers of ten a fast mode may take from its table instead of
// powering: none for the digit-by-digit modes.
template <class Real>
struct PowerTable {
  const Real *entries;
  int64_t largest;  // entries[0..largest] are 10^0..10^largest; -1 for none
  Real power(int64_t n) const { return n <= largest ? entries[n] : tolvar::power_of_ten<Real>(n); }
};

// Scales the accumulated digit string v by 10^exp10 and rounds to double.
template <class Real>
double scale_and_round(const DecimalText &d, Real v, PowerTable<Real> table) {
  const int64_t digits = static_cast<int64_t>(d.digit_count());
  const int64_t exp10 = d.exp10;
  const int64_t magnitude = exp10 + digits;  // the decimal exponent of the leading digit, plus 1
  if (magnitude < -300) {
    // Bring v below 1 first, so that 10^-exp10 never overflows.
    for (int64_t k = 0; k < digits; ++k) v = v / Real(10);
    if (magnitude >= -307) {
      v = v / tolvar::power_of_ten<Real>(-magnitude);
    } else {
      v = v * tolvar::reciprocal_power_of_ten<Real>(-magnitude);
    }
  } else if (exp10 < -307) {
    v = v * tolvar::reciprocal_power_of_ten<Real>(-exp10);
  } else if (exp10 < 0) {
    v = v / table.power(-exp10);
  } else if (v != 0 && exp10 > 0) {
    // A zero is never multiplied: 0 times an overflowed power would be NaN.
    v = v * table.power(exp10);
  }
  const double sign = d.negative ? -1.0 : 1.0;
  if (v > Real(DBL_MAX)) return d.negative ? -HUGE_VAL : HUGE_VAL;
  return sign * static_cast<double>(v);
}

template <class Real>
__attribute__((noinline)) double convert_digit_by_digit(const char *text, size_t len) {
  const DecimalText d = parse_decimal(text, len);
  return scale_and_round(d, accumulate<Real>(d), PowerTable<Real>{nullptr, -1});
}

// A cell of the simple form sign? digits ['.' digits] [('e'|'E') sign?
// digits] with at most 19 digits and a short exponent: most numeric cells,
// including the exponent forms that programs print doubles in. It is read
// without the general parser's bookkeeping for long mantissas and long
// exponents: by the plain-decimal kernels when it is plain and has at most
// 16 bytes, else by the simple form's kernel or one tight loop (which
// leaves `whole` unset: only texts of up to 16 bytes are asked for it).
using SimpleDecimal = tolvar::PlainDecimal;

// The exponent digits of the simple form reach any exponent the fast
// modes' tables do, and its mantissas are exact 64-bit integers.
using tolvar::kLongestSimpleDecimal;
using tolvar::kMostSimpleExponentDigits;
static_assert(tolvar::kMostSimpleMantissaDigits == tolvar::kMostExactMantissaDigits,
              "a simple mantissa is an exact integer");

TOLVAR_ALWAYS_INLINE SimpleDecimal read_simple_decimal(const char *text, size_t len) {
  SimpleDecimal d = {};
  if (len == 0 || len > kLongestSimpleDecimal) return d;
  if (len <= tolvar::kLongestPlainDecimal) {
    d = tolvar::read_plain_decimal(text, len);
    if (d.ok) return d;
  }
#if defined(TOLVAR_HAS_SSSE3_KERNEL)
  if (tolvar::processor_has_ssse3 && tolvar::loads_stay_in_page(text, 32))
    return tolvar::read_simple_decimal_ssse3(text, len);
#endif
  const size_t sign = tolvar::is_sign(text[0]);
  uint64_t mantissa = 0;
  size_t i = tolvar::read_digit_run(text, sign, len, &mantissa);
  size_t digits = i - sign;
  size_t fraction = 0;
  if (i < len && text[i] == '.') {
    const size_t first = i + 1;
    i = tolvar::read_digit_run(text, first, len, &mantissa);
    fraction = i - first;
    digits += fraction;
  }
  if (digits == 0 || digits > tolvar::kMostExactMantissaDigits) return d;
  int32_t exponent = 0;
  if (i < len) {
    if (text[i] != 'e' && text[i] != 'E') return d;
    ++i;
    const bool negative_exponent = i < len && text[i] == '-';
    if (i < len && tolvar::is_sign(text[i])) ++i;
    const size_t first = i;
    uint64_t value = 0;
    i = tolvar::read_digit_run(text, i, len, &value);
    if (i != len || i == first || i - first > kMostSimpleExponentDigits) return d;
    exponent = negative_exponent ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
  }
  d.ok = true;
  d.negative = text[0] == '-';
  d.exp10 = exponent - static_cast<int32_t>(fraction);
  d.mantissa = mantissa;
  return d;
}

// Modes 0 and 1 on a simple decimal whose integer is exact in Real and
// whose power of ten is in Real's exact table: the general recipe then
// comes down to that integer, multiplied or divided by that power, once,
// and rounded to double. The powers up to 10^22 are the same exact values
// in both tables, so mode 1 takes them from the double table: a 64-bit
// load is much cheaper than an 80-bit one. False when the cell is not
// simple or needs the general recipe.
static_assert(tolvar::kMostExactMantissaDigits <= TOLVAR_POW10_DOUBLE_LARGEST,
              "every fraction of a plain decimal has its power in the double table");

template <class Real>
Real exact_power_of_ten(int32_t k);
template <>
TOLVAR_ALWAYS_INLINE double exact_power_of_ten<double>(int32_t k) {
  return tolvar_pow10_double[k];
}
template <>
TOLVAR_ALWAYS_INLINE long double exact_power_of_ten<long double>(int32_t k) {
  return k <= TOLVAR_POW10_DOUBLE_LARGEST ? static_cast<long double>(tolvar_pow10_double[k])
                                          : tolvar_pow10_long[k];
}

constexpr double kSigns[2] = {1.0, -1.0};

const uint64_t kLargestExactInDouble = uint64_t(1) << 53;

template <class Real>
constexpr bool kIsExtended = sizeof(Real) > sizeof(double) && LDBL_MANT_DIG > DBL_MANT_DIG;

// Mode 1 rounds the quotient q = m / 10^k to long double (64 bits on x87,
// 113 in binary128) and then to 53. That differs from rounding q once only
// when the first rounding lands on a midpoint between two doubles that q
// itself is not. Let m be an integer of at most 53 bits and d = D * 2^E the
// double nearest q (D of 53 bits). A midpoint beside d is M = (2A+1) *
// 2^(E-1), and q - M = t * 2^k * 2^(E-1) / 10^k with the integer
// t = (m * 2^(1-E-k) - (2A+1) * 5^k); 1-E-k >= 2, since q < 2^53 / 10^k,
// so t is odd. The first rounding moves q by at most 2^(E-12) (less with
// a wider long double), so it can reach M only when |t| <= 5^k / 2^11.
// When |t| = 1 the tie it makes is broken towards q's side anyway: t = 1
// makes A odd and t = -1 makes A even (modulo 4), and ties go to the even
// neighbour, the one q rounds to by itself. So a first rounding that
// changes the result needs |t| >= 3, and 3 * 2^11 > 5^k for k up to 5.
// (Just below a power of two the midpoint and the rounding are halved,
// with the same t.) For up to five decimals the double division, rounding
// once and far cheaper than the x87 one, gives the very bits. With six and
// more it need not: 0.799012 is one of the texts where it differs.
constexpr int32_t kMostFractionDigitsRoundedOnce = 5;

template <class Real>
TOLVAR_ALWAYS_INLINE bool convert_simple(const SimpleDecimal &d, uint64_t exact_limit,
                                         int32_t largest_power, double *value) {
  if (!d.ok || d.mantissa > exact_limit || d.exp10 > largest_power || d.exp10 < -largest_power)
    return false;
  // Taken from a table, not chosen by a branch: signs are as good as
  // random in a column, and a mispredicted branch costs more than the rest
  // of the conversion.
  const double sign = kSigns[d.negative];
  if (d.exp10 == 0) {
    // Real holds the integer exactly, so rounding it to double is the one
    // rounding of the integer itself, which converting directly also does.
    *value = sign * static_cast<double>(d.mantissa);
    return true;
  }
  if (kIsExtended<Real> && d.exp10 < 0 && d.exp10 >= -kMostFractionDigitsRoundedOnce &&
      d.mantissa <= kLargestExactInDouble) {
    *value = sign * (static_cast<double>(d.mantissa) / tolvar_pow10_double[-d.exp10]);
    return true;
  }
  // At most 19 digits times at most 10^27: never beyond the double range.
  const Real v = d.exp10 < 0
                     ? static_cast<Real>(d.mantissa) / exact_power_of_ten<Real>(-d.exp10)
                     : static_cast<Real>(d.mantissa) * exact_power_of_ten<Real>(d.exp10);
  *value = sign * static_cast<double>(v);
  return true;
}

// The fast modes' shortcut for a simple decimal taken apart.
TOLVAR_ALWAYS_INLINE bool convert_simple_in_mode(int32_t mode, const SimpleDecimal &d,
                                                 double *value) {
  if (mode == TOLVAR_STRTOD_LONG_FAST)
    return convert_simple<long double>(d, UINT64_MAX, TOLVAR_POW10_LONG_LARGEST, value);
  if (mode == TOLVAR_STRTOD_DOUBLE_FAST)
    return convert_simple<double>(d, kLargestExactInDouble, TOLVAR_POW10_DOUBLE_LARGEST, value);
  return false;
}

// The same, tried before anything else on a cell's text.
TOLVAR_ALWAYS_INLINE bool convert_simple_in_mode(int32_t mode, const char *text, size_t len,
                                                 double *value) {
  if (mode == TOLVAR_STRTOD_LONG_FAST)
    return convert_simple<long double>(read_simple_decimal(text, len), UINT64_MAX,
                                       TOLVAR_POW10_LONG_LARGEST, value);
  if (mode == TOLVAR_STRTOD_DOUBLE_FAST)
    return convert_simple<double>(read_simple_decimal(text, len), kLargestExactInDouble,
                                  TOLVAR_POW10_DOUBLE_LARGEST, value);
  return false;
}

// The general recipes, kept out of line so that the plain path stays small.
__attribute__((noinline)) double convert_long_fast_general(const char *text, size_t len) {
  const DecimalText d = parse_decimal(text, len);
  long double v = d.digit_count() <= tolvar::kMostExactMantissaDigits
                      ? static_cast<long double>(d.mantissa)
                      : accumulate<long double>(d);
  return scale_and_round(d, v,
                         PowerTable<long double>{tolvar_pow10_long, TOLVAR_POW10_LONG_LARGEST});
}

__attribute__((noinline)) double convert_double_fast_general(const char *text, size_t len) {
  const DecimalText d = parse_decimal(text, len);
  double v =
      d.digit_count() <= tolvar::kMostExactMantissaDigits && d.mantissa <= kLargestExactInDouble
          ? static_cast<double>(d.mantissa)
          : accumulate<double>(d);
  return scale_and_round(d, v,
                         PowerTable<double>{tolvar_pow10_double, TOLVAR_POW10_DOUBLE_LARGEST});
}

// Mode 2: R's converter needs a NUL-terminated string, so the cell is
// copied; short cells (all but the rarest) into a buffer on the stack. Out
// of line, so that its buffer does not weigh on the computing modes' calls.
// When no buffer can be had the result is NaN and *out_of_memory is set.
__attribute__((noinline)) double convert_via_reference(const char *text, size_t len,
                                                       bool *out_of_memory) {
  char local[tolvar::kLocalCopyBytes];
  char *buffer = local;
  if (len >= sizeof local) {
    buffer = len < SIZE_MAX ? static_cast<char *>(malloc(len + 1)) : nullptr;
    if (buffer == nullptr) {
      if (out_of_memory != nullptr) *out_of_memory = true;
      return tolvar::reference_conversion.nan;
    }
  }
  if (len > 0) memcpy(buffer, text, len);
  buffer[len] = '\0';
  char *end;
  double value = tolvar::reference_conversion.strtod(buffer, &end);
  if (buffer != local) free(buffer);
  return value;
}

// "Inf", "+Inf", "-Inf" and "NaN" are R's own constants in every mode.
TOLVAR_ALWAYS_INLINE bool special_value(const char *text, size_t len, double *value) {
  if (len == 3 && memcmp(text, "Inf", 3) == 0) {
    *value = HUGE_VAL;
  } else if (len == 3 && memcmp(text, "NaN", 3) == 0) {
    *value = tolvar::reference_conversion.nan;
  } else if (len == 4 && tolvar::is_sign(text[0]) && memcmp(text + 1, "Inf", 3) == 0) {
    *value = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  } else {
    return false;
  }
  return true;
}

}  // namespace

double tolvar::convert_in_mode(int32_t mode, const char *text, size_t len, bool *out_of_memory) {
  // Most cells are simple decimals, which are never one of the special
  // texts: the fast modes try them before anything else.
  double value;
  if (convert_simple_in_mode(mode, text, len, &value)) return value;
  if (special_value(text, len, &value)) return value;
  switch (mode) {
    case TOLVAR_STRTOD_DOUBLE_FAST: return convert_double_fast_general(text, len);
    case TOLVAR_STRTOD_LONG_FAST: return convert_long_fast_general(text, len);
    case TOLVAR_STRTOD_LONG: return convert_digit_by_digit<long double>(text, len);
    case TOLVAR_STRTOD_DOUBLE: return convert_digit_by_digit<double>(text, len);
    default: return convert_via_reference(text, len, out_of_memory);
  }
}

bool tolvar::convert_if_double(int32_t mode, const char *text, size_t len, double *value,
                               bool *out_of_memory) {
  if (convert_simple_in_mode(mode, text, len, value)) return true;
  if (!tolvar::is_double(text, len)) return false;
  *value = convert_in_mode(mode, text, len, out_of_memory);
  return true;
}

bool tolvar::convert_decimal_parts(int32_t mode, bool negative, uint64_t mantissa, int32_t exp10,
                                   double *value) {
  return convert_simple_in_mode(mode, SimpleDecimal{true, negative, false, exp10, mantissa}, value);
}
