// The plain-decimal kernels against a byte-at-a-time reading of the same
// texts: every short text over the bytes numbers are made of, random texts
// of every length the kernels take, and texts that end where a page ends,
// which the kernel that loads sixteen bytes at once must never read past.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cells/plain_decimal.h"
#include "tolvar_test_cell.h"

namespace {

// sign? digits ['.' digits], at least one digit, read one byte at a time.
tolvar::PlainDecimal read_bytewise(const char *text, size_t len) {
  tolvar::PlainDecimal d = {};
  size_t i = 0;
  if (len > 0 && tolvar::is_sign(text[0])) i = 1;
  uint64_t mantissa = 0;
  size_t digits = 0, fraction = 0;
  bool point = false;
  for (; i < len; ++i) {
    if (tolvar::is_digit(text[i])) {
      mantissa = mantissa * 10 + unsigned(text[i] - '0');
      ++digits;
      fraction += point;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return d;
    }
  }
  if (digits == 0) return d;
  d.ok = true;
  d.negative = text[0] == '-';
  d.whole = !point;
  d.exp10 = -int32_t(fraction);
  d.mantissa = mantissa;
  return d;
}

// The simple form, read one byte at a time: a plain mantissa of at most 19
// digits, then perhaps 'e' or 'E', a sign and one to four digits.
[[maybe_unused]] tolvar::PlainDecimal read_simple_bytewise(const char *text, size_t len) {
  size_t mark = 0;
  while (mark < len && (text[mark] | 0x20) != 'e') ++mark;
  tolvar::PlainDecimal d = read_bytewise(text, mark);
  if (!d.ok) return d;
  size_t digits = 0;
  for (size_t i = 0; i < mark; ++i) digits += tolvar::is_digit(text[i]);
  if (digits > tolvar::kMostSimpleMantissaDigits) return tolvar::PlainDecimal{};
  if (mark == len) return d;
  size_t i = mark + 1;
  const bool negative = i < len && text[i] == '-';
  if (i < len && tolvar::is_sign(text[i])) ++i;
  if (i == len || len - i > tolvar::kMostSimpleExponentDigits) return tolvar::PlainDecimal{};
  int32_t exponent = 0;
  for (; i < len; ++i) {
    if (!tolvar::is_digit(text[i])) return tolvar::PlainDecimal{};
    exponent = exponent * 10 + (text[i] - '0');
  }
  d.exp10 += negative ? -exponent : exponent;
  d.whole = false;
  return d;
}

std::string describe(const tolvar::PlainDecimal &d) {
  if (!d.ok) return "no plain decimal";
  return std::string(d.negative ? "-" : "+") + std::to_string(d.mantissa) + "e" +
         std::to_string(d.exp10) + (d.whole ? " whole" : "");
}

// The same parts, or the same refusal, whatever else the parts hold.
void expect_same_parts(const tolvar::PlainDecimal &actual, const tolvar::PlainDecimal &expected,
                       const char *kernel, const std::string &text) {
  const bool same =
      actual.ok == expected.ok &&
      (!expected.ok || (actual.negative == expected.negative && actual.whole == expected.whole &&
                        actual.exp10 == expected.exp10 && actual.mantissa == expected.mantissa));
  EXPECT_TRUE(same) << kernel << " on '" << text << "': " << describe(actual) << ", want "
                    << describe(expected);
}

// Every kernel on the text, placed with sixteen bytes of other text behind
// it, which must make no difference; and is_integer's answer through them.
void expect_kernels_agree(const std::string &text) {
  std::string padded = text + "9.9-9.9-9.9-9.9-";
  const char *p = padded.data();
  const size_t len = text.size();
  const tolvar::PlainDecimal expected = read_bytewise(p, len);
  expect_same_parts(tolvar::read_plain_decimal_words(p, len), expected, "words", text);
#if defined(TOLVAR_HAS_SSSE3_KERNEL)
  if (tolvar::processor_has_ssse3)
    expect_same_parts(tolvar::read_plain_decimal_ssse3(p, len), expected, "ssse3", text);
#endif
  int32_t fast = 0, slow = 0;
  const bool fast_ok = tolvar::read_int32(p, len, &fast);
  const bool slow_ok = tolvar::is_integer(p, len, &slow) != 0;
  EXPECT_EQ(fast_ok, slow_ok) << "'" << text << "'";
  if (fast_ok && slow_ok) {
    EXPECT_EQ(fast, slow) << "'" << text << "'";
  }
}

TEST(PlainDecimal, EveryShortTextOverNumberBytes) {
  for_each_text("09.-+ex", 1, 7, [](const std::string &text) {
    expect_kernels_agree(text);
    return !::testing::Test::HasFailure();
  });
}

TEST(PlainDecimal, RandomTextsOfEveryLength) {
  const std::string others = ".-+e x\x80\xff";
  std::mt19937_64 rng(29);
  for (int n = 0; n < 600000; ++n) {
    std::string text(1 + rng() % tolvar::kLongestPlainDecimal, '0');
    // Mostly digits, a sign in front half the time and a point in one text
    // of two, so that most texts have the form and the rest miss it narrowly.
    for (char &c : text) {
      const unsigned r = unsigned(rng() % 100);
      c = r < 96 ? char('0' + r % 10) : others[rng() % others.size()];
    }
    if (rng() & 1) text[rng() % text.size()] = '.';
    if (rng() & 1) text[0] = (rng() & 1) ? '-' : '+';
    expect_kernels_agree(text);
    if (::testing::Test::HasFailure()) return;
  }
}

// The simple form's kernel, on texts of every length it takes, placed
// with thirty-two bytes of other text behind them.
TEST(PlainDecimal, SimpleFormKernelOnRandomTexts) {
#if defined(TOLVAR_HAS_SSSE3_KERNEL)
  if (!tolvar::processor_has_ssse3) GTEST_SKIP() << "no SSSE3";
  std::mt19937_64 rng(31);
  const char others[] = ".-+eEx ";
  for (int n = 0; n < 600000; ++n) {
    std::string text;
    if (rng() & 1) text += (rng() & 1) ? '-' : '+';
    const size_t digits = rng() % 22;
    const size_t point = rng() % (digits + 2);
    for (size_t k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      text += char('0' + rng() % 10);
    }
    if (rng() & 1) {
      text += (rng() & 1) ? 'e' : 'E';
      if (rng() & 1) text += (rng() & 1) ? '-' : '+';
      for (size_t k = rng() % 6; k > 0; --k) text += char('0' + rng() % 10);
    }
    if (rng() % 8 == 0 && !text.empty())
      text[rng() % text.size()] = others[rng() % (sizeof others - 1)];
    if (text.empty() || text.size() > tolvar::kLongestSimpleDecimal) continue;
    const std::string padded = text + "-9.9e9-9.9e9-9.9e9-9.9e9-9.9e9-9";
    expect_same_parts(tolvar::read_simple_decimal_ssse3(padded.data(), text.size()),
                      read_simple_bytewise(padded.data(), text.size()), "simple ssse3", text);
    if (::testing::Test::HasFailure()) return;
  }
#else
  GTEST_SKIP() << "no SSSE3 kernel on this processor";
#endif
}

TEST(PlainDecimal, LimitsOfTheForm) {
  const struct {
    const char *text;
    bool ok, whole;
    uint64_t mantissa;
    int32_t exp10;
  } cases[] = {
      {"9999999999999999", true, true, 9999999999999999u, 0},
      {"-999999999999999", true, true, 999999999999999u, 0},
      {".000000000000001", true, false, 1, -15},
      {"-.00000000000001", true, false, 1, -14},
      {"123456789012345.", true, false, 123456789012345u, 0},
      {"2147483647", true, true, 2147483647u, 0},
      {"+0", true, true, 0, 0},
      {"-", false, false, 0, 0},
      {".", false, false, 0, 0},
      {"-.", false, false, 0, 0},
      {"1.2.3", false, false, 0, 0},
      {"1-2", false, false, 0, 0},
      {"1e5", false, false, 0, 0},
      {" 1", false, false, 0, 0},
  };
  for (const auto &c : cases) {
    const tolvar::PlainDecimal d = tolvar::read_plain_decimal(c.text, strlen(c.text));
    EXPECT_EQ(d.ok, c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(d.whole, c.whole) << c.text;
    EXPECT_EQ(d.mantissa, c.mantissa) << c.text;
    EXPECT_EQ(d.exp10, c.exp10) << c.text;
    expect_kernels_agree(c.text);
  }
  int32_t value = 0;
  EXPECT_TRUE(tolvar::read_int32("-2147483647", 11, &value));
  EXPECT_EQ(value, -2147483647);
  EXPECT_FALSE(tolvar::read_int32("-2147483648", 11, &value));
  EXPECT_FALSE(tolvar::read_int32("2147483648", 10, &value));
  // The longest text the kernels take, and one past it (read byte by byte).
  EXPECT_TRUE(tolvar::read_int32("-000000000000012", 16, &value));
  EXPECT_EQ(value, -12);
  EXPECT_TRUE(tolvar::read_int32("00000000000000012", 17, &value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(tolvar::read_int32("0000000000000001.", 17, &value));
}

// A text that ends one byte before an unmapped page: the dispatcher must
// take it apart without touching the page, at every length and place.
TEST(PlainDecimal, TextsEndingAtAnUnmappedPage) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  char *pages = static_cast<char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  const std::string digits = "-1234567.89012345";
  for (size_t len = 1; len <= tolvar::kLongestPlainDecimal; ++len) {
    for (size_t gap = 0; gap < 20; ++gap) {
      const std::string text = digits.substr(0, len);
      char *at = pages + page - len - gap;
      memcpy(at, text.data(), len);
      expect_same_parts(tolvar::read_plain_decimal(at, len), read_bytewise(at, len), "dispatch",
                        text);
    }
  }
  munmap(pages, 2 * page);
}

}  // namespace
