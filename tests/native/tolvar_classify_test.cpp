// Cell classification: every recogniser against a table of cases.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "classify.h"
#include "tolvar_test_cell.h"

namespace {

// The text is a std::string so that a row can carry NUL bytes and a known length. The expected
// answer is compared exactly, so a recogniser that returned 2 for yes would fail a row that says
// 1.
struct YesNo {
  std::string text;
  int expected;
};

// Takes any callable of (pointer, length): a tolvar function by name, or a lambda that binds an NA
// set first. The answer may also be a code rather than yes or no, as with tolvar_check_bytes.
template <class Recogniser>
void expect_answers(const std::vector<YesNo> &cases, Recogniser recognise) {
  for (const YesNo &c : cases) {
    // An exact-size copy of the text, so a recogniser has to stop at the length it is given and
    // cannot lean on a terminator.
    Cell cell(c.text);
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(recognise(cell.data(), cell.size()), c.expected) << "text: '" << c.text << "'";
  }
}

TEST(CellNa, MatchesWholeStringsExactly) {
  const char *strings[] = {"NA", "", "n/a"};
  uint64_t lengths[] = {2, 0, 3};
  // Strings and lengths are parallel arrays, and the last member is their shared count. The entry
  // of length 0 is what makes an empty cell NA; without it "" would be ordinary text.
  tolvar_na_set na{strings, lengths, 3};
  // The refused rows are near misses: other case, added spaces, a prefix ("N"), an entry with more
  // after it ("n/a/"), and quotes, which are not stripped. "NA" plus a NUL is three bytes, so it
  // must not match, though a C string comparison would call it equal to "NA".
  expect_answers({{"NA", 1},
                  {"", 1},
                  {"n/a", 1},
                  {"na", 0},
                  {"NA ", 0},
                  {" NA", 0},
                  {"N", 0},
                  {" ", 0},
                  {"n/a/", 0},
                  {"\"NA\"", 0},
                  {bytes({'N', 'A', 0}), 0}},
                 [&](const char *t, size_t n) { return tolvar_is_na(&na, t, n); });
}

TEST(CellNa, EmptySetMatchesNothing) {
  // With a count of zero or below, the null arrays must not be read. The negative count also
  // guards the comparison's signedness: -1 taken as unsigned would become a huge number of
  // entries.
  tolvar_na_set none{nullptr, nullptr, 0};
  tolvar_na_set negative{nullptr, nullptr, -1};
  for (const tolvar_na_set *na : {&none, &negative}) {
    expect_answers({{"", 0}, {"NA", 0}, {" ", 0}},
                   [&](const char *t, size_t n) { return tolvar_is_na(na, t, n); });
  }
}

TEST(CellNa, FirstEntriesOfOtherLengthsAreSkipped) {
  // The two-byte entry comes last, so "NA" is found only if the search goes on past entries of 7
  // and 1 bytes. "NB" has the right length and first byte, so the remaining byte must be compared
  // too.
  const char *strings[] = {"missing", "-", "NA"};
  uint64_t lengths[] = {7, 1, 2};
  tolvar_na_set na{strings, lengths, 3};
  expect_answers({{"NA", 1}, {"-", 1}, {"missing", 1}, {"missin", 0}, {"NB", 0}},
                 [&](const char *t, size_t n) { return tolvar_is_na(&na, t, n); });
}

TEST(CellNul, FindsTheFirstNul) {
  struct {
    std::string text;
    // Offset of the first NUL, or -1 for none, since 0 is a real position.
    int64_t expected;
  } cases[] = {
      {"", -1},
      {"abc", -1},
      {bytes({0}), 0},
      {bytes({'a', 'b', 0, 'c'}), 2},
      {bytes({'a', 0, 0}), 1},
      {std::string(100, 'x') + bytes({0}), 100},
  };
  for (const auto &c : cases) {
    Cell cell(c.text);
    // Reports the size because the text itself may contain NULs.
    EXPECT_EQ(tolvar_find_nul(cell.data(), cell.size()), c.expected) << c.text.size() << " bytes";
  }
}

// Well-formed and malformed UTF-8 at the boundaries of RFC 3629's table.
TEST(CellUtf8, AcceptsExactlyTheWellFormedSequences) {
  // Some lead bytes narrow the range of the second byte, so checking for continuation bytes alone
  // is not enough. E0 9F BF would decode to 0x1F * 64 + 0x3F = 0x7FF, which fits in two bytes, so
  // E0 needs a second byte of at least A0. The last rows put multibyte sequences at offsets 8, 7,
  // 16 and 15, where a check that skips ASCII eight bytes at a time must resume correctly.
  expect_answers(
      {
          {"", 1},
          {"plain ascii", 1},
          {bytes({0}), 1},  // NUL is a character here
          {bytes({0x7F}), 1},
          {bytes({0x80}), 0},  // stray continuation bytes
          {bytes({0xBF}), 0},
          {bytes({0xC0, 0x80}), 0},  // overlong two-byte leads
          {bytes({0xC1, 0xBF}), 0},
          {bytes({0xC2, 0x80}), 1},  // U+0080
          {bytes({0xC3, 0xA9}), 1},  // é
          {bytes({0xDF, 0xBF}), 1},  // U+07FF
          {bytes({0xC3}), 0},        // truncated
          {bytes({0xC3, 0x41}), 0},  // bad continuation
          {bytes({0xC3, 0xC0}), 0},
          {bytes({0xE0, 0x9F, 0xBF}), 0},  // overlong three-byte form
          {bytes({0xE0, 0xA0, 0x80}), 1},  // U+0800
          {bytes({0xE2, 0x82, 0xAC}), 1},  // €
          {bytes({0xE2, 0x82}), 0},        // truncated
          {bytes({0xE2, 0x82, 0x41}), 0},  // bad second continuation
          {bytes({0xEC, 0xBF, 0xBF}), 1},
          {bytes({0xED, 0x9F, 0xBF}), 1},        // U+D7FF
          {bytes({0xED, 0xA0, 0x80}), 0},        // U+D800, a surrogate
          {bytes({0xED, 0xBF, 0xBF}), 0},        // U+DFFF
          {bytes({0xEE, 0x80, 0x80}), 1},        // U+E000
          {bytes({0xEF, 0xBF, 0xBE}), 1},        // U+FFFE, a noncharacter
          {bytes({0xEF, 0xBF, 0xBF}), 1},        // U+FFFF
          {bytes({0xF0, 0x8F, 0xBF, 0xBF}), 0},  // overlong four-byte form
          {bytes({0xF0, 0x90, 0x80, 0x80}), 1},  // U+10000
          {bytes({0xF0, 0x9F, 0x98, 0x80}), 1},  // 😀
          {bytes({0xF0, 0x9F, 0x98}), 0},        // truncated
          {bytes({0xF0, 0x9F, 0x41, 0x80}), 0},
          {bytes({0xF0, 0x9F, 0x98, 0x41}), 0},  // bad third continuation
          {bytes({0xF3, 0xBF, 0xBF, 0xBF}), 1},
          {bytes({0xF4, 0x8F, 0xBF, 0xBF}), 1},  // U+10FFFF
          {bytes({0xF4, 0x90, 0x80, 0x80}), 0},  // above U+10FFFF
          {bytes({0xF5, 0x80, 0x80, 0x80}), 0},
          {bytes({0xFE}), 0},
          {bytes({0xFF}), 0},
          {"abcdefgh" + bytes({0xC3, 0xA9}) + "ijklmnopq", 1},  // across the 8-byte ASCII skip
          {"abcdefg" + bytes({0xE2, 0x82, 0xAC}) + "x", 1},
          {"abcdefghijklmnop" + bytes({0xFF}), 0},
          {"abcdefghijklmno" + bytes({0xE2, 0x82}), 0},
      },
      tolvar_valid_utf8);
}

TEST(CellBytes, NulOutranksBadUtf8) {
  // Position does not decide the answer: FF, 'a', NUL has its bad byte first and still reports the
  // NUL. A NUL is well-formed UTF-8, so the UTF-8 check alone would not find it.
  expect_answers(
      {
          {"", TOLVAR_BYTES_OK},
          {"text", TOLVAR_BYTES_OK},
          {bytes({0xC3, 0xA9}), TOLVAR_BYTES_OK},
          {bytes({0xEF, 0xBF, 0xBF}), TOLVAR_BYTES_OK},
          {bytes({'a', 0, 'b'}), TOLVAR_BYTES_NUL},
          {bytes({0xFF, 'a', 0}), TOLVAR_BYTES_NUL},
          {bytes({0, 0xFF}), TOLVAR_BYTES_NUL},
          {bytes({0xC3}), TOLVAR_BYTES_BAD_UTF8},
          {bytes({0xC0, 0x80}), TOLVAR_BYTES_BAD_UTF8},
          {bytes({0xED, 0xA0, 0x80}), TOLVAR_BYTES_BAD_UTF8},
          {bytes({0xF4, 0x90, 0x80, 0x80}), TOLVAR_BYTES_BAD_UTF8},
          {bytes({0xE2, 0x82}), TOLVAR_BYTES_BAD_UTF8},
      },
      tolvar_check_bytes);
}

TEST(CellLogical, OnlyTheFourTexts) {
  expect_answers(
      {{"TRUE", 1},  {"true", 1},    {"FALSE", 1},  {"false", 1},    {"True", 0},  {"False", 0},
       {"T", 0},     {"F", 0},       {"1", 0},      {"0", 0},        {"", 0},      {"TRUE ", 0},
       {" TRUE", 0}, {"FALSE\r", 0}, {"FALSe", 0},  {"falsE", 0},    {"fALSE", 0}, {"tRUE", 0},
       {"TRU", 0},   {"TRUEE", 0},   {"FALSEE", 0}, {"truefalse", 0}},
      tolvar_is_logical);
}

TEST(CellLogical, ValueFollowsTheFirstLetter) {
  // An empty cell has no first letter to look at and must give 0. Texts such as "T" or "True" are
  // not listed, so this table does not fix their value.
  expect_answers({{"TRUE", 1}, {"true", 1}, {"FALSE", 0}, {"false", 0}, {"", 0}},
                 tolvar_as_logical);
}

TEST(CellInteger, RangeLimitsAndForms) {
  // The range is symmetric: -2147483648 is refused because R keeps that bit pattern for
  // NA_integer_. Leading zeros mean the digit count cannot stand in for a range check:
  // "00000000002147483647" and "99999999999999999999" both have 20 digits, but only the first
  // fits.
  struct {
    std::string text;
    int accepted;
    // Compared only when the text is accepted; the 0 in refused rows is filler.
    int32_t value;
  } cases[] = {
      {"0", 1, 0},
      {"7", 1, 7},
      {"007", 1, 7},
      {"0000000000000042", 1, 42},
      {"-0", 1, 0},
      {"+0", 1, 0},
      {"+5", 1, 5},
      {"-12", 1, -12},
      {"2147483647", 1, 2147483647},
      {"-2147483647", 1, -2147483647},
      {"+2147483647", 1, 2147483647},
      {"00000000002147483647", 1, 2147483647},
      {"2147483648", 0, 0},
      {"-2147483648", 0, 0},
      {"4294967296", 0, 0},
      {"99999999999999999999", 0, 0},
      {"18446744073709551616", 0, 0},  // 2^64: the accumulator must not wrap to 0
      {"", 0, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"--1", 0, 0},
      {"+-1", 0, 0},
      {"1.0", 0, 0},
      {"1.", 0, 0},
      {" 1", 0, 0},
      {"1 ", 0, 0},
      {"1e3", 0, 0},
      {"1,000", 0, 0},
      {"0x1A", 0, 0},
      {"1a", 0, 0},
      {"1/", 0, 0},  // '/' and ':' flank the digits in ASCII
      {"1:", 0, 0},
  };
  for (const auto &c : cases) {
    Cell cell(c.text);
    // No accepted row has the value -99, so a stray write on failure shows up.
    int32_t value = -99;
    EXPECT_EQ(tolvar_is_integer(cell.data(), cell.size(), &value), c.accepted) << c.text;
    EXPECT_EQ(value, c.accepted ? c.value : -99) << c.text << ": a failure leaves the value alone";
    // A null output pointer asks for the verdict only, which must not change.
    EXPECT_EQ(tolvar_is_integer(cell.data(), cell.size(), nullptr), c.accepted) << c.text;
  }
}

TEST(CellDouble, EveryFormAcceptedAndRefused) {
  // The number needs a digit on at least one side of the point, and an exponent needs a digit of
  // its own: "1." and ".5" pass, "." and "1e+" do not. Inf may take a sign but NaN may not, and
  // the spelling of both is case-sensitive.
  expect_answers(
      {
          {"0", 1},     {"12", 1},     {"-12", 1},        {"+12", 1},
          {"1.", 1},    {".5", 1},     {"-.5", 1},        {"+.5", 1},
          {"1.5", 1},   {"+1.e5", 1},  {"1E-05", 1},      {"1e5", 1},
          {"1e+5", 1},  {"1e-5", 1},   {".5e1", 1},       {"5.e0", 1},
          {"00.00", 1}, {"1e0000", 1}, {"Inf", 1},        {"-Inf", 1},
          {"+Inf", 1},  {"NaN", 1},    {"2147483648", 1}, {"123456789012345678901234567890", 1},
          {"", 0},      {".", 0},      {"-", 0},          {"+", 0},
          {"-.", 0},    {"e5", 0},     {".e5", 0},        {"1e", 0},
          {"1e+", 0},   {"1e-", 0},    {"1.5.5", 0},      {"1e5.5", 0},
          {"1e5e5", 0}, {"1..5", 0},   {"--1", 0},        {"-NaN", 0},
          {"+NaN", 0},  {"nan", 0},    {"NAN", 0},        {"NA", 0},
          {"inf", 0},   {"INF", 0},    {"Infinity", 0},   {"-Infinity", 0},
          {"In", 0},    {"0x10", 0},   {"1,5", 0},        {" 1", 0},
          {"1 ", 0},    {"1 e5", 0},   {"1e 5", 0},       {"1d5", 0},
          {"1f", 0},    {"1e5 ", 0},   {"Inf ", 0},       {"+-1", 0},
          {"1e+-5", 0}, {"12a", 0},    {"abc", 0},        {"++1", 0},
      },
      tolvar_is_double);
}

// Every integer text, in range or not, has double syntax too.
TEST(CellDouble, EveryIntegerFormIsADouble) {
  // The last two texts are refused by tolvar_is_integer for their range, yet must pass here.
  for (const char *text :
       {"0", "-0", "+7", "007", "2147483647", "-2147483648", "99999999999999999999"}) {
    Cell cell(text);
    EXPECT_EQ(tolvar_is_double(cell.data(), cell.size()), 1) << text;
  }
}

}  // namespace
