// The word-at-a-time digit scanning of the recognisers and the converter
// must agree with reading one byte at a time: every byte value at every
// place around the 8-byte words, and random digit-heavy texts. The same
// holds for the bit-mask recogniser of short numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cells/classify_kernels.h"
#include "tolvar_test_cell.h"

namespace {

size_t skip_digits_bytewise(const char *text, size_t i, size_t len) {
  while (i < len && tolvar::is_digit(text[i])) ++i;
  return i;
}

size_t read_digits_bytewise(const char *text, size_t i, size_t len, uint64_t *mantissa) {
  uint64_t m = *mantissa;
  for (; i < len && tolvar::is_digit(text[i]); ++i) m = m * 10 + unsigned(text[i] - '0');
  *mantissa = m;
  return i;
}

// A copy of exactly the text's bytes, with no terminator or spare capacity
// behind them, so that the sanitizers see any read past the end.
std::unique_ptr<char[]> exact_copy(const std::string &text) {
  std::unique_ptr<char[]> copy(new char[text.size()]);
  if (!text.empty()) memcpy(copy.get(), text.data(), text.size());
  return copy;
}

void expect_agreement(const std::string &text, size_t start, uint64_t seed) {
  const std::unique_ptr<char[]> copy = exact_copy(text);
  const char *p = copy.get();
  const size_t len = text.size();
  ASSERT_EQ(tolvar::skip_digits(p, start, len), skip_digits_bytewise(p, start, len)) << text;
  uint64_t fast = seed, slow = seed;
  const size_t fast_end = tolvar::read_digit_run(p, start, len, &fast);
  const size_t slow_end = read_digits_bytewise(p, start, len, &slow);
  ASSERT_EQ(fast_end, slow_end) << text;
  ASSERT_EQ(fast, slow) << text;  // wrapping included
}

TEST(DigitRuns, EveryByteValueAtEveryPlace) {
  for (int byte = 0; byte < 256; ++byte) {
    for (size_t len = 0; len <= 25; ++len) {
      for (size_t at = 0; at < len; ++at) {
        std::string text(len, '0');
        for (size_t k = 0; k < len; ++k) text[k] = char('0' + (k * 7 + 3) % 10);
        text[at] = char(byte);
        for (size_t start = 0; start <= len; ++start) expect_agreement(text, start, 12345);
      }
    }
  }
}

TEST(DigitRuns, RandomDigitHeavyTexts) {
  std::mt19937_64 rng(20261216);
  for (int n = 0; n < 300000; ++n) {
    std::string text(rng() % 48, '0');
    for (char &c : text) {
      unsigned r = unsigned(rng() % 100);
      c = r < 92 ? char('0' + r % 10) : char(rng() & 0xff);
    }
    expect_agreement(text, rng() % (text.size() + 1), rng());
  }
}

TEST(DigitRuns, EightDigitWordsHaveTheirValue) {
  EXPECT_EQ(tolvar::eight_digits_value(tolvar::load_word8("12345678")), 12345678u);
  EXPECT_EQ(tolvar::eight_digits_value(tolvar::load_word8("00000000")), 0u);
  EXPECT_EQ(tolvar::eight_digits_value(tolvar::load_word8("99999999")), 99999999u);
  EXPECT_EQ(tolvar::non_digit_bytes(tolvar::load_word8("01234567")), 0u);
  EXPECT_NE(tolvar::non_digit_bytes(tolvar::load_word8("0123/567")), 0u);
  EXPECT_NE(tolvar::non_digit_bytes(tolvar::load_word8("0123:567")), 0u);
}

}  // namespace

// The bit-mask recogniser of short texts must answer as the byte-run one
// does: every text of up to seven bytes over the bytes numbers are made
// of (and one that is not), then random texts across the 16-byte limit.
void expect_same_double_answer(const std::string &text) {
  const std::unique_ptr<char[]> cell = exact_copy(text);
  ASSERT_EQ(tolvar::is_double(cell.get(), text.size()),
            tolvar::is_double_bytewise(cell.get(), text.size()))
      << "'" << text << "'";
}

TEST(ShortDoubles, EveryShortTextOverNumberBytes) {
  for_each_text("07.eE+-x", 0, 7, [](const std::string &text) {
    expect_same_double_answer(text);
    return !::testing::Test::HasFatalFailure();
  });
}

TEST(ShortDoubles, RandomTextsAroundTheLengthLimit) {
  const std::string alphabet = "0123456789.eE+-InfNa \x80\xff";
  std::mt19937_64 rng(16);
  for (int n = 0; n < 400000; ++n) {
    std::string text(rng() % 21, '0');
    for (char &c : text) {
      unsigned r = unsigned(rng() % 100);
      c = r < 70 ? char('0' + r % 10) : alphabet[rng() % alphabet.size()];
    }
    expect_same_double_answer(text);
  }
}
