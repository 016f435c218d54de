// Decimal conversion: every mode against R's own converter and against the
// values each mode's arithmetic must produce.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "classify.h"
#include "decimal.h"
#include "numeric_init.h"
#include "numeric/numeric_internal.h"
#include "tolvar_decimal_texts.h"
#include "tolvar_r_test_support.h"
#include "tolvar_test_cell.h"

namespace {

const int32_t kComputingModes[] = {TOLVAR_STRTOD_DOUBLE_FAST, TOLVAR_STRTOD_LONG_FAST,
                                   TOLVAR_STRTOD_LONG, TOLVAR_STRTOD_DOUBLE};
const int32_t kAllModes[] = {TOLVAR_STRTOD_DOUBLE_FAST, TOLVAR_STRTOD_LONG_FAST, TOLVAR_STRTOD_R,
                             TOLVAR_STRTOD_LONG, TOLVAR_STRTOD_DOUBLE};

class Decimal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  }

  // The text converted in the given mode, from an exact-size copy.
  static double convert(int32_t mode, const std::string &text) {
    tolvar_strtod_mode = mode;
    Cell cell(text);
    return tolvar_as_double(cell.data(), cell.size());
  }

  KeepStrtodMode keep_mode_;
};

void expect_same_bits(double actual, double expected, const std::string &what) {
  EXPECT_EQ(bits_of(actual), bits_of(expected))
      << what << ": got " << actual << " (" << std::hexfloat << actual << "), want " << expected;
}

TEST_F(Decimal, InfAndNaNAreRsConstantsInEveryMode) {
  const struct {
    const char *text;
    double expected;
  } cases[] = {{"Inf", R_PosInf}, {"+Inf", R_PosInf}, {"-Inf", R_NegInf}, {"NaN", R_NaN}};
  for (int32_t mode : kAllModes) {
    for (const auto &c : cases) {
      expect_same_bits(convert(mode, c.text), c.expected,
                       std::string(c.text) + " in mode " + std::to_string(mode));
    }
  }
}

// Values every computing mode agrees on, including text outside the double
// syntax, of which the longest leading numeric part is read.
TEST_F(Decimal, EdgeCasesInEveryComputingMode) {
  const double smallest_subnormal = 4.9406564584124654e-324;
  const struct {
    const char *text;
    double expected;
  } cases[] = {
      {"", 0.0},
      {"0", 0.0},
      {"-0", -0.0},
      {"+0", 0.0},
      {"-0.000e5", -0.0},
      {"0e99999", 0.0},
      {"-0e99999", -0.0},
      {"0e-99999", 0.0},
      {"1e99999", HUGE_VAL},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1e+5", 1e5},
      {"1E5", 1e5},
      {"100000", 1e5},
      {"1e0000000000000000001", 10},
      {"1e-0000000000000000001", 0.1},
      {"1e1000000000000000000", HUGE_VAL},
      {"1e-1000000000000000000", 0.0},
      {"5.", 5},
      {".5", 0.5},
      {"0.5e1", 5},
      {"-.5", -0.5},
      {"4.9e-324", smallest_subnormal},
      {"-4.9e-324", -smallest_subnormal},
      {"12abc", 12},
      {"1.5.5", 1.5},
      {"1e", 1},
      {"1e+", 1},
      {"1e-", 1},
      {"2e+x", 2},
      {"-", -0.0},
      {".", 0.0},
      {"abc", 0.0},
      {" 12", 0.0},
      {"-.e5", -0.0},
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},
  };
  for (int32_t mode : kComputingModes) {
    for (const auto &c : cases) {
      expect_same_bits(convert(mode, c.text), c.expected,
                       "'" + std::string(c.text) + "' in mode " + std::to_string(mode));
    }
  }
}

// Where double and extended arithmetic part ways. The extended values need
// the x87 unit's full 64-bit significand.
TEST_F(Decimal, DoubleAndExtendedModesDifferAsTheirArithmetic) {
  ASSERT_TRUE(tolvar::has_full_extended_precision());
  const struct {
    const char *text;
    double in_double;
    double in_extended;
  } cases[] = {
      {"0.799012", 0.799012, nextafter(0.799012, 1.0)},
      {"1e-307", 9.999999999999993e-308, 1e-307},
      {"1.7976931348623157e308", HUGE_VAL, DBL_MAX},
      {"1e-23", 1.0000000000000001e-23, 1e-23},
      {"99999999999999999999", 1.0000000000000002e+20, 1e+20},
  };
  for (const auto &c : cases) {
    for (int32_t mode : {TOLVAR_STRTOD_DOUBLE_FAST, TOLVAR_STRTOD_DOUBLE}) {
      expect_same_bits(convert(mode, c.text), c.in_double,
                       std::string(c.text) + " in mode " + std::to_string(mode));
    }
    for (int32_t mode : {TOLVAR_STRTOD_LONG_FAST, TOLVAR_STRTOD_LONG}) {
      expect_same_bits(convert(mode, c.text), c.in_extended,
                       std::string(c.text) + " in mode " + std::to_string(mode));
    }
  }
}

// Mantissas of 20 digits or more leave the fast path and must still give
// what digit-by-digit accumulation gives.
TEST_F(Decimal, LongMantissasLeaveTheFastPathUnchanged) {
  for (const std::string text :
       {"11111111111111111111", "1111111111111111111", "9007199254740993e-5",
        "1234567890123456789012345e-30", "0.00000000000000000000000001e5", "-123456789.0123456789",
        "+9999999999999999999", "9223372036854775808", "-0.1234567890123456789",
        "12345678901234567890.5", "9007199254740993.5", "0.0000000000000000001",
        "-.9999999999999999999"}) {
    expect_same_bits(convert(TOLVAR_STRTOD_DOUBLE_FAST, text), convert(TOLVAR_STRTOD_DOUBLE, text),
                     text);
    expect_same_bits(convert(TOLVAR_STRTOD_LONG_FAST, text), convert(TOLVAR_STRTOD_LONG, text),
                     text);
  }
}

// The limits of the one-reading shortcut (19 digits, an exponent of four
// digits, 27 bytes, powers up to 10^22 in double and 10^27 in extended, a
// double mantissa up to 2^53), each at the limit and one past it: the chosen
// mode gives R's bits, and the fast modes those of the digit-by-digit ones.
TEST_F(Decimal, SimpleFormLimitsAndOnePast) {
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  tolvar_numeric_init();
  const int32_t chosen = tolvar_strtod_mode;
  for (const std::string text :
       {"1234567890123456789e-5", "12345678901234567890e-5", "9999999999999999999e8",
        "9999999999999999999e-27", "1.5e0010", "1.5e00010", "1.5e-0010", "1.5e-00010",
        "-1.234567890123456789e-0010", "-1.234567890123456789e-00010", "1e27", "1e28", "1e-27",
        "1e-28", "123e25", "123e26", "1.5e-26", "1.5e-27", "1e22", "1e23", "1e-22", "1e-23",
        "3.3e21", "3.3e22", "9007199254740992e-3", "9007199254740993e-3", "9007199254740993e3",
        "3.82423255825415e-01", "-9.8188042221590877e+04", "0e27", "-0e-28", "1e", "1e+"}) {
    expect_same_bits(convert(chosen, text), r_strtod(text), text + " in the chosen mode");
    expect_same_bits(convert(TOLVAR_STRTOD_DOUBLE_FAST, text), convert(TOLVAR_STRTOD_DOUBLE, text),
                     text + " in mode 0");
    if (tolvar::has_full_extended_precision())
      expect_same_bits(convert(TOLVAR_STRTOD_LONG_FAST, text), convert(TOLVAR_STRTOD_LONG, text),
                       text + " in mode 1");
  }
}

// Mantissas m whose quotients m / 10^k lie t / (2^r * 10^k) from a midpoint
// between two doubles, M = B / 2^(r+k) with B odd of 54 bits: B * 5^k is
// t more or less than a multiple of 2^r, and m that multiple's quotient.
// The first rounding to 64 bits reaches M when t <= 5^k / 2^11.
std::vector<uint64_t> mantissas_near_midpoints(int32_t k, std::mt19937_64 &rng) {
  const uint64_t largest = uint64_t(1) << 53;
  uint64_t five = 1;
  for (int32_t j = 0; j < k; ++j) five *= 5;
  // 5^k's inverse modulo 2^64, by Newton's iteration.
  uint64_t inverse = five;
  for (int step = 0; step < 6; ++step) inverse *= 2 - five * inverse;
  std::vector<uint64_t> mantissas;
  for (unsigned r = 1; r < 53; ++r) {
    const uint64_t modulus = uint64_t(1) << r;
    for (uint64_t t = 1; t < 16; t += 2) {
      for (int above = 0; above < 2; ++above) {
        const uint64_t residue = (above ? 0 - t : t) * inverse & (modulus - 1);
        // B of 54 bits with that residue modulo 2^r.
        const uint64_t b = ((largest + (rng() & (largest - 1))) & ~(modulus - 1)) | residue;
        if ((b & 1) == 0 || b < largest) continue;
        const unsigned __int128 product = (unsigned __int128)b * five;
        const unsigned __int128 multiple = above ? product + t : product - t;
        const unsigned __int128 m = multiple >> r;
        if (m != 0 && m <= largest) mantissas.push_back(uint64_t(m));
      }
    }
  }
  return mantissas;
}

// Mode 1 divides mantissas of up to 53 bits by 10^1 to 10^5 in double
// arithmetic, rounding once, where its recipe rounds to long double first:
// the bits must be those of the recipe for every number of decimals, above
// all for the quotients that lie nearest a midpoint between two doubles,
// where two roundings could differ from one. With six decimals they do
// differ there, which shows that the mantissas built near the midpoints
// reach them.
TEST_F(Decimal, ShortFractionsRoundOnceAsTheExtendedRecipeTwice) {
  ASSERT_TRUE(tolvar::has_full_extended_precision());
  tolvar_strtod_mode = TOLVAR_STRTOD_LONG_FAST;
  const uint64_t largest = uint64_t(1) << 53;
  std::mt19937_64 rng(53);
  // 2^53 is the largest mantissa divided in double; 2^53 + 1 takes the x87.
  std::vector<uint64_t> random = {0, 1, 9, 10, 999, 1001, largest - 1, largest, largest + 1};
  for (int n = 0; n < 300000; ++n) random.push_back(rng() >> (11 + rng() % 53));
  for (int32_t k = 1; k <= 6; ++k) {
    uint64_t power = 1;
    for (int32_t j = 0; j < k; ++j) power *= 10;
    const std::vector<uint64_t> near = mantissas_near_midpoints(k, rng);
    int failures = 0, twice_differs = 0;
    const std::vector<uint64_t> *sets[] = {&random, &near};
    for (const std::vector<uint64_t> *set : sets) {
      for (uint64_t m : *set) {
        volatile long double extended = (long double)m / (long double)power;
        const double expected = (double)extended;
        // One rounding of the quotient, for mantissas the double holds.
        if (m <= largest) twice_differs += bits_of(expected) != bits_of((double)m / (double)power);
        double actual = 0;
        ASSERT_TRUE(tolvar::convert_decimal_parts(TOLVAR_STRTOD_LONG_FAST, false, m, -k, &actual));
        if (bits_of(actual) != bits_of(expected) && ++failures <= 10)
          ADD_FAILURE() << m << "e-" << k << ": got " << std::hexfloat << actual << ", want "
                        << expected;
        ASSERT_TRUE(tolvar::convert_decimal_parts(TOLVAR_STRTOD_LONG_FAST, true, m, -k, &actual));
        EXPECT_EQ(bits_of(actual), bits_of(-expected)) << "-" << m << "e-" << k;
      }
    }
    EXPECT_EQ(failures, 0) << "k = " << k;
    if (k <= 5) {
      EXPECT_EQ(twice_differs, 0) << "k = " << k;
    } else {
      EXPECT_GT(twice_differs, 0) << "no mantissa reached a midpoint";
    }
  }
}

// Every text of up to six bytes over an alphabet of digits, point, signs,
// exponent mark and a stray letter, valid or not: the fast modes' shortcuts
// (plain decimals, exact mantissas, tables) must never change a bit.
TEST_F(Decimal, FastModesMatchDigitByDigitModesOnEveryShortText) {
  ASSERT_TRUE(tolvar::has_full_extended_precision());
  int failures = 0;
  for_each_text("019.-+ex", 1, 6, [&failures](const std::string &text) {
    const bool same = bits_of(convert(TOLVAR_STRTOD_DOUBLE_FAST, text)) ==
                          bits_of(convert(TOLVAR_STRTOD_DOUBLE, text)) &&
                      bits_of(convert(TOLVAR_STRTOD_LONG_FAST, text)) ==
                          bits_of(convert(TOLVAR_STRTOD_LONG, text));
    EXPECT_TRUE(same) << "'" << text << "'";
    if (!same && ++failures >= 20) {
      ADD_FAILURE() << "stopping after 20 mismatches";
      return false;
    }
    return true;
  });
}

// Random number-shaped texts of every length up to the simple form's limit
// and a little past it, most of them numbers: the fast modes read them
// through the plain-decimal kernels and the once-rounded short fractions,
// and must give the bits of the digit-by-digit modes.
TEST_F(Decimal, FastModesMatchDigitByDigitModesOnRandomNumberTexts) {
  ASSERT_TRUE(tolvar::has_full_extended_precision());
  std::mt19937_64 rng(27);
  const char others[] = ".-+eE";
  int failures = 0;
  for (int n = 0; n < 300000 && failures < 20; ++n) {
    std::string text;
    if (rng() & 1) text += (rng() & 1) ? '-' : '+';
    const size_t digits = 1 + rng() % 20;
    const size_t point = rng() % (digits + 2);
    for (size_t k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      text += char('0' + rng() % 10);
    }
    if (rng() % 3 == 0) text += "e" + std::to_string(int(rng() % 80) - 40);
    if (rng() % 20 == 0) text[rng() % text.size()] = others[rng() % (sizeof others - 1)];
    const bool same = bits_of(convert(TOLVAR_STRTOD_DOUBLE_FAST, text)) ==
                          bits_of(convert(TOLVAR_STRTOD_DOUBLE, text)) &&
                      bits_of(convert(TOLVAR_STRTOD_LONG_FAST, text)) ==
                          bits_of(convert(TOLVAR_STRTOD_LONG, text));
    EXPECT_TRUE(same) << "'" << text << "'";
    failures += !same;
  }
}

// Bytes beyond the length must make no difference in any mode.
TEST_F(Decimal, ReadsNothingPastTheLength) {
  const struct {
    const char *buffer;
    size_t len;
    const char *same_as;
  } cases[] = {{"125", 2, "12"},       {"1e5", 2, "1e"},   {"1e-5", 3, "1e-"},
               {"Infinity", 3, "Inf"}, {"NaN0", 3, "NaN"}, {"-Inf1", 4, "-Inf"},
               {"0.1234", 4, "0.12"}};
  for (int32_t mode : kAllModes) {
    tolvar_strtod_mode = mode;
    for (const auto &c : cases) {
      expect_same_bits(
          tolvar_as_double(c.buffer, c.len), convert(mode, c.same_as),
          std::string(c.buffer) + " cut to " + c.same_as + " in mode " + std::to_string(mode));
    }
  }
}

// The kernels load 16 or 32 bytes at once where those lie in the text's
// page: texts of every simple shape that end just before an unmapped page,
// at every distance from it, give R's bits without touching it.
TEST_F(Decimal, TextsEndingAtAnUnmappedPageGiveRsBits) {
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  tolvar_numeric_init();
  const int32_t chosen = tolvar_strtod_mode;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  char *pages = static_cast<char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  for (const std::string text :
       {"7", "-0.5", "1234567.8901234", "-123456789012345.6", "0.0535304363521287",
        "-9.984689061529934e-05", "4.26611819304526e-08", "+1234567890123456789e-0010", "1e5",
        "1.5E+3"}) {
    for (size_t gap = 0; gap < 40; ++gap) {
      char *at = pages + page - text.size() - gap;
      memcpy(at, text.data(), text.size());
      expect_same_bits(tolvar_as_double(at, text.size()), r_strtod(text),
                       text + " " + std::to_string(gap) + " bytes before the page");
    }
  }
  munmap(pages, 2 * page);
  tolvar_strtod_mode = chosen;
}

// Mode 2 copies short cells to the stack and long ones to the heap; either
// way the result is R's.
TEST_F(Decimal, ViaRStrtodOnShortAndLongCells) {
  const size_t local = tolvar::kLocalCopyBytes;
  for (size_t len : {size_t(1), local - 2, local - 1, local, local + 44, size_t(5000)}) {
    std::string text = "1." + std::string(len > 2 ? len - 2 : 0, '7');
    text.resize(len);
    expect_same_bits(convert(TOLVAR_STRTOD_R, text), r_strtod(text),
                     std::to_string(len) + "-byte cell");
  }
  expect_same_bits(convert(TOLVAR_STRTOD_R, ""), r_strtod(""), "the empty cell");
  expect_same_bits(convert(TOLVAR_STRTOD_R, "12abc"), r_strtod("12abc"), "12abc");
}

TEST_F(Decimal, ViaRStrtodReportsAllocationFailure) {
  tolvar_strtod_mode = TOLVAR_STRTOD_R;
  // No buffer can hold SIZE_MAX bytes plus a terminator; the text is never read.
  static const char text[] = "1";
  std::string message = r_error_message([] { tolvar_as_double(text, SIZE_MAX); });
  EXPECT_EQ(message,
            "Ran out of memory converting a " + std::to_string(SIZE_MAX) + "-byte numeric cell");
}

TEST_F(Decimal, FirstConversionChoosesTheMode) {
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  Cell cell("0.1");
  expect_same_bits(tolvar_as_double(cell.data(), cell.size()), r_strtod("0.1"), "0.1");
  EXPECT_NE(tolvar_strtod_mode, TOLVAR_STRTOD_UNSET);
}

TEST_F(Decimal, PowerTablesAreExact) {
  for (int k = 0; k <= TOLVAR_POW10_DOUBLE_LARGEST; ++k) {
    std::string power = "1e" + std::to_string(k);
    EXPECT_EQ(tolvar_pow10_double[k], strtod(power.c_str(), nullptr)) << power;
  }
  for (int k = 0; k <= TOLVAR_POW10_LONG_LARGEST; ++k) {
    std::string power = "1e" + std::to_string(k);
    EXPECT_EQ(tolvar_pow10_long[k], strtold(power.c_str(), nullptr)) << power;
  }
}

// The defining property: in the mode the self-test chose, every text of the
// double syntax converts to exactly R's bits; the fast modes give exactly
// the bits of the digit-by-digit modes they shortcut.
TEST_F(Decimal, ChosenModeGivesRsBitsOnGeneratedTexts) {
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  tolvar_numeric_init();
  const int32_t chosen = tolvar_strtod_mode;
  ASSERT_GE(chosen, TOLVAR_STRTOD_DOUBLE_FAST);
  ASSERT_LE(chosen, TOLVAR_STRTOD_LONG);
  const bool full_extended = tolvar::has_full_extended_precision();

  std::vector<std::string> texts = decimal_texts::generate(120000, 20261216);
  for (const char *probe : tolvar::probe_strings) texts.push_back(probe);
  int failures = 0;
  for (const std::string &text : texts) {
    ASSERT_EQ(tolvar_is_double(text.data(), text.size()), 1) << "generated '" << text << "'";
    const uint64_t r_bits = bits_of(r_strtod(text));
    const uint64_t chosen_bits = bits_of(convert(chosen, text));
    const uint64_t mode0 = bits_of(convert(TOLVAR_STRTOD_DOUBLE_FAST, text));
    const uint64_t mode4 = bits_of(convert(TOLVAR_STRTOD_DOUBLE, text));
    const uint64_t mode1 = bits_of(convert(TOLVAR_STRTOD_LONG_FAST, text));
    const uint64_t mode3 = bits_of(convert(TOLVAR_STRTOD_LONG, text));
    const bool ok = chosen_bits == r_bits && mode0 == mode4 && (!full_extended || mode1 == mode3);
    EXPECT_TRUE(ok) << "'" << text << "': R " << std::hex << r_bits << ", chosen mode " << chosen
                    << " " << chosen_bits << ", modes 0/4 " << mode0 << "/" << mode4
                    << ", modes 1/3 " << mode1 << "/" << mode3;
    if (!ok && ++failures >= 20) FAIL() << "stopping after 20 mismatches";
  }
}

}  // namespace
