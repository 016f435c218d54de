// Test helper: a reproducible mix of decimal texts in the double syntax,
// weighted towards the cases where ways of converting disagree: 1 to 25
// significant digits, exponents across the whole double range and beyond,
// subnormals, 19- and 20-digit mantissas, leading zeros in mantissa and
// exponent, very long exponents, signs, shortest and 17-digit forms of
// random doubles, Inf and NaN.
#ifndef TOLVAR_DECIMAL_TEXTS_H
#define TOLVAR_DECIMAL_TEXTS_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "numeric/numeric_internal.h"

namespace decimal_texts {

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  std::string next() {
    switch (below(11)) {
      case 0: return written(1 + below(25), in_range(-330, 310));
      case 1: return written(1 + below(20), in_range(-326, -306));    // subnormals
      case 2: return written(fast_path_digits(), in_range(-40, 40));  // the fast path's limits
      case 3: return written(fast_path_digits(), in_range(-330, 310));
      case 4: return sign() + digits(1 + below(10), true);  // integers
      case 5: return long_exponent();
      case 6: return printed_double(true);
      case 7: return printed_double(false);
      case 8: return written(1 + below(7), in_range(-8, 6));  // short decimals
      case 9: return written(15 + below(3), in_range(-30, 30));  // doubles as programs print them
      default: return rare_form();
    }
  }

 private:
  std::mt19937_64 rng_;

  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  int in_range(int low, int high) { return low + below(high - low + 1); }
  bool chance(int percent) { return below(100) < percent; }

  // Mantissas at the fast path's limit and one digit beyond it.
  int fast_path_digits() { return static_cast<int>(tolvar::kMostExactMantissaDigits) + below(2); }

  std::string sign() { return chance(15) ? "-" : chance(5) ? "+" : ""; }

  std::string digits(int count, bool nonzero_first) {
    std::string text;
    for (int k = 0; k < count; ++k)
      text.push_back(static_cast<char>('0' + (k == 0 && nonzero_first ? 1 + below(9) : below(10))));
    return text;
  }

  std::string exponent_text(long exponent, bool optional) {
    if (optional && exponent == 0 && chance(50)) return "";
    std::string text = chance(20) ? "E" : "e";
    if (exponent < 0)
      text += "-";
    else if (chance(30))
      text += "+";
    text += std::string(chance(10) ? below(4) : 0, '0');
    return text + std::to_string(exponent < 0 ? -exponent : exponent);
  }

  // `significant` digits whose value is about 10^magnitude, with the point
  // somewhere (or nowhere) and an exponent making up the difference.
  std::string written(int significant, int magnitude) {
    std::string mantissa =
        std::string(chance(10) ? 1 + below(3) : 0, '0') + digits(significant, true);
    int point = below(static_cast<int>(mantissa.size()) + 2) - 1;  // -1: no point
    long exponent = magnitude - (significant - 1);
    if (point >= 0) {
      exponent += static_cast<long>(mantissa.size()) - point;
      mantissa.insert(static_cast<size_t>(point), ".");
    }
    return sign() + mantissa + exponent_text(exponent, point >= 0);
  }

  std::string long_exponent() {
    std::string mantissa = written(1 + below(17), 0);
    mantissa = mantissa.substr(0, mantissa.find_first_of("eE"));
    std::string text = mantissa + (chance(50) ? "e" : "e-");
    if (chance(50)) return text + std::string(10 + below(20), '0') + std::to_string(below(400));
    return text + digits(6 + below(20), true);
  }

  // A random finite double, printed in shortest-ish or 17-digit form.
  std::string printed_double(bool seventeen) {
    uint64_t bits = rng_() & ~(uint64_t(0x7FF) << 52);
    bits |= uint64_t(below(0x7FF)) << 52;  // any exponent but Inf/NaN
    double value;
    memcpy(&value, &bits, sizeof value);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.*e", seventeen ? 16 : below(17), value);
    return buffer;
  }

  std::string rare_form() {
    static const char *const forms[] = {
        "Inf",
        "-Inf",
        "+Inf",
        "NaN",
        "0",
        "-0",
        "+0",
        "0.0",
        "-0.000e5",
        "0e99999",
        "-0e-99999",
        "000.000e-400",
        "1e-400",
        "1e400",
        "-1e400",
        "4.9e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "9007199254740993",
        "9007199254740992",
        "18446744073709551615",
        "18446744073709551616",
        "9999999999999999999",
        "10000000000000000000",
        ".1",
        "1.",
        "5.",
        ".5",
        "0.5e1",
    };
    return forms[below(sizeof forms / sizeof forms[0])];
  }
};

inline std::vector<std::string> generate(size_t count, uint64_t seed) {
  Generator generator(seed);
  std::vector<std::string> texts;
  texts.reserve(count);
  for (size_t k = 0; k < count; ++k) texts.push_back(generator.next());
  return texts;
}

}  // namespace decimal_texts

#endif  // TOLVAR_DECIMAL_TEXTS_H
