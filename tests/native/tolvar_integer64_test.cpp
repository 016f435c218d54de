// 64-bit integer text: the limits, the forms refused, and round trips of
// random values through their decimal text.
#include <gtest/gtest.h>

#include <stdint.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "integer64.h"
#include "cells/whole_numbers.h"
#include "tolvar_test_cell.h"

namespace {

const int64_t kUntouched = 4242;

TEST(Integer64, ReadsExactlyUpToTheLimits) {
  struct {
    std::string text;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"007", 7},
      {"+42", 42},
      {"-42", -42},
      {"9007199254740993", INT64_C(9007199254740993)},  // 2^53 + 1, no double holds it
      {"9223372036854775807", INT64_MAX},
      {"+9223372036854775807", INT64_MAX},
      {"-9223372036854775807", -INT64_MAX},
      {"0000000000000000000009223372036854775807", INT64_MAX},
      {"9223372036854775806", INT64_MAX - 1},
  };
  for (const auto &c : cases) {
    Cell cell(c.text);
    int64_t value = kUntouched;
    ASSERT_EQ(tolvar_is_integer64(cell.data(), cell.size(), &value), 1) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(tolvar_is_integer64(cell.data(), cell.size(), nullptr), 1) << c.text;
  }
}

TEST(Integer64, RefusesOtherTextsAndValuesOutOfRange) {
  const std::vector<std::string> texts = {
      "",
      "+",
      "-",
      "--1",
      "+-1",
      " 1",
      "1 ",
      "1.0",
      "1.",
      ".1",
      "1e3",
      "0x10",
      "1,000",
      "1_000",
      "NA",
      "Inf",
      "abc",
      "12a",
      bytes({'1', 0}),
      "9223372036854775808",
      "-9223372036854775808",  // bit64's NA
      "9223372036854775810",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999",
      "-99999999999999999999",
      std::string(400, '9'),
  };
  for (const std::string &text : texts) {
    Cell cell(text);
    int64_t value = kUntouched;
    EXPECT_EQ(tolvar_is_integer64(cell.data(), cell.size(), &value), 0) << "'" << text << "'";
    EXPECT_EQ(value, kUntouched) << "'" << text << "'";
  }
}

// Every value but INT64_MIN, written by the standard library, reads back as
// itself; with a '+' and leading zeros too.
TEST(Integer64, RandomValuesRoundTrip) {
  std::mt19937_64 random(64);
  std::uniform_int_distribution<int> bits(1, 64);
  for (int k = 0; k < 200000; ++k) {
    // Values of every magnitude, not only the huge ones a uniform draw gives.
    int64_t value = static_cast<int64_t>(random() >> (64 - bits(random)));
    if (random() & 1) value = -value;
    if (value == INT64_MIN) continue;
    std::string text = std::to_string(value);
    int64_t read = kUntouched;
    ASSERT_EQ(tolvar_is_integer64(text.data(), text.size(), &read), 1) << text;
    ASSERT_EQ(read, value) << text;
    if (value >= 0) {
      text = "+000" + text;
      ASSERT_EQ(tolvar_is_integer64(text.data(), text.size(), &read), 1) << text;
      ASSERT_EQ(read, value) << text;
    }
  }
}

// Whole-number texts against the double they were converted to (here by
// the C library, correctly rounded): inexact exactly when the double's own
// digits differ from the text's.
TEST(WholeNumbers, InexactWhenTheDoubleLosesDigits) {
  struct {
    std::string text;
    bool inexact;
  } cases[] = {
      {"9007199254740991", false},  // just below 2^53: never read
      {"-00009007199254740991", false},
      {"9007199254740992", false},  // 2^53
      {"9007199254740993", true},
      {"-9007199254740993", true},
      {"9007199254740994", false},
      {"+0009007199254740993", true},
      {"0000000000000000000000000000001", false},
      {"1790000000000000001", true},
      {"1790000000000000000", false},  // 179 * 2^16 * 5^16, held exactly
      {"18014398509481984", false},    // 2^54
      {"100000000000000000000", false},
      {"123456789012345678901234567890", true},
      {"999999999999999", false},     // 15 digits: always exact
      {"9007199254740993.0", false},  // not a whole-number text
      {"9.007199254740993e15", false},
      {"", false},
      {"-", false},
      {"12a45678901234567", false},
  };
  for (const auto &c : cases) {
    Cell cell(c.text);
    double value = c.text.empty() ? 0 : std::strtod(c.text.c_str(), nullptr);
    EXPECT_EQ(tolvar::whole_number_is_inexact(cell.data(), cell.size(), value), c.inexact)
        << c.text;
  }
  std::string huge(400, '9');
  Cell cell(huge);
  EXPECT_TRUE(tolvar::whole_number_is_inexact(cell.data(), cell.size(), HUGE_VAL));
}

}  // namespace
