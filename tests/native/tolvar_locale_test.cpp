// Numbers with other marks, rewritten into the plain form, and dates,
// date-times and times of day read through formats: tables of texts, with
// the ones that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cells/date_format.h"
#include "cells/number_marks.h"

namespace {

// The plain form of a text under the marks, or "<none>" when refused.
std::string plain(NumberMarks marks, const std::string &text) {
  // The extra byte keeps the buffer non-empty for an empty text. A negative count means refusal,
  // and then the buffer is not looked at.
  std::vector<char> out(text.size() + 1);
  long n = plain_number_text(marks, text.data(), text.size(), out.data());
  return n < 0 ? "<none>" : std::string(out.data(), (size_t)n);
}

// Rewriting drops grouping marks and turns the decimal mark into a point; it does not decide
// whether the result is a number, so "TRUE" passes through and "1,2,3" becomes "1.2.3". A text is
// refused when its grouping is wrong: "1.5" has a group of one digit, "1234.567" has four digits
// before the first mark, and "1,5.000" groups after the decimal mark.
TEST(NumberMarks, RewritesIntoThePlainForm) {
  const NumberMarks european = {',', '.'};
  const std::vector<std::pair<std::string, std::string>> cases = {{"1.234,56", "1234.56"},
                                                                  {"1.000", "1000"},
                                                                  {"-1.234.567", "-1234567"},
                                                                  {"+12,5", "+12.5"},
                                                                  {",5", ".5"},
                                                                  {"1,5e-3", "1.5e-3"},
                                                                  {"123", "123"},
                                                                  {"Inf", "Inf"},
                                                                  {"", ""},
                                                                  {"TRUE", "TRUE"},
                                                                  {"1,2,3", "1.2.3"},
                                                                  {"1.5", "<none>"},
                                                                  {"1.23", "<none>"},
                                                                  {"1.2345", "<none>"},
                                                                  {"1234.567", "<none>"},
                                                                  {".123", "<none>"},
                                                                  {"1.", "<none>"},
                                                                  {"1,5.000", "<none>"},
                                                                  {"1,5e.3", "<none>"},
                                                                  {"31.12.2024", "<none>"},
                                                                  {"-.5", "<none>"}};
  for (const auto &c : cases) EXPECT_EQ(plain(european, c.first), c.second) << c.first;
  // A grouping of 0 means that there is no grouping mark. The point is then neither mark, and
  // "1.000" is refused rather than read as 1 or 1000.
  const NumberMarks comma_only = {',', 0};
  EXPECT_EQ(plain(comma_only, "1,5"), "1.5");
  EXPECT_EQ(plain(comma_only, "1.000"), "<none>");
  const NumberMarks us = {'.', ','};
  EXPECT_EQ(plain(us, "12,345.5"), "12345.5");
  EXPECT_EQ(plain(us, "12,34.5"), "<none>");
  EXPECT_TRUE(marks_are_plain(kPlainMarks));
  EXPECT_FALSE(marks_are_plain(us));
}

// The mask-decided rewriting of short texts against the byte-by-byte one,
// and the number read from the masks alone against the rewritten text:
// every text of up to five bytes over an alphabet of digits, marks, signs
// and other bytes, and random longer ones up to sixteen bytes, many shaped
// like grouped numbers, under each pair of marks.
TEST(NumberMarks, ShortTextsRewriteAsTheGeneralPath) {
  const NumberMarks marks_list[] = {{',', '.'}, {',', 0}, {'.', ','}, {',', ' '}, {'.', '\''}};
  const std::string alphabet = "019,.-+e x'";
  // These two counters show at the end that the comparisons really took place, and that the masks
  // did not simply leave the texts undecided.
  size_t compared = 0;
  size_t decided_by_masks = 0;
  for (const NumberMarks &marks : marks_list) {
    // Runs one text through both rewriters and the mask reader. A failed ASSERT leaves only this
    // lambda, so the loops around it go on with the next text.
    auto agree = [&](const std::string &text) {
      std::vector<char> general(text.size() + 1);
      const long expected = plain_number_text(marks, text.data(), text.size(), general.data());
      char room[kShortNumberRoom];
      bool unchanged = false;
      const long got = plain_short_number(marks, text.data(), text.size(), room, &unchanged);
      ASSERT_EQ(got, expected) << "'" << text << "' marks " << marks.decimal << marks.grouping;
      // The number read from the marks' masks, against its plain text.
      const ShortMarkedNumber n = read_marked_short_number(marks, text.data(), text.size());
      // A negative form means that the masks leave the text undecided, and nothing more is checked
      // about it. Otherwise form must be 1 for a double and 0 for anything else, and a text
      // refused by the general path counts as not a double.
      if (n.form >= 0) {
        const std::string plain_text =
            expected < 0 ? std::string() : std::string(general.data(), (size_t)expected);
        const int plain_is_double =
            expected >= 0 && tolvar::is_double(plain_text.data(), plain_text.size());
        ASSERT_EQ(n.form, plain_is_double)
            << "'" << text << "' marks " << marks.decimal << marks.grouping;
        ++decided_by_masks;
        const bool has_exponent = plain_text.find_first_of("eE") != std::string::npos;
        // A value is given only for doubles without an exponent part: "1e5" is recognised as a
        // number, but has_value must be false.
        ASSERT_EQ(n.has_value, plain_is_double && !has_exponent) << text;
        if (n.has_value) {
          std::string digits;
          for (char c : plain_text)
            if (tolvar::is_digit(c)) digits += c;
          // The exponent is minus the number of digits after the point. For "1234.56" the size is
          // 7 and the point is at 4, so exp10 is -(7 - 1 - 4) = -2, and the mantissa is 123456. A
          // text such as "1." has exponent 0 too, but is not whole.
          const size_t point = plain_text.find('.');
          const int32_t exp10 =
              point == std::string::npos ? 0 : -(int32_t)(plain_text.size() - 1 - point);
          EXPECT_EQ(n.whole, point == std::string::npos) << text;
          EXPECT_EQ(n.negative, plain_text[0] == '-') << text;
          // Leading zeros count as digits here, although they add nothing to the mantissa:
          // "00000040002576" has 14 digits and the mantissa 40002576.
          EXPECT_EQ(n.digits, digits.size()) << text;
          EXPECT_EQ(n.exp10, exp10) << text;
          // The texts have at most sixteen bytes, so the digits stay below 10^16 and fit 64 bits.
          // A double over this alphabet has at least one digit, so std::stoull gets something to
          // parse.
          EXPECT_EQ(n.mantissa(), std::stoull(digits)) << text;
          int32_t value = 0;
          const bool is_integer = tolvar::is_integer(plain_text.data(), plain_text.size(), &value);
          EXPECT_EQ(n.is_int32(), is_integer) << text;
          if (is_integer) {
            EXPECT_EQ(n.negative ? -(int64_t)n.mantissa() : (int64_t)n.mantissa(), value) << text;
          }
        }
      }
      if (expected < 0) return;
      // When unchanged is set, the text itself is the plain form and room is not read; otherwise
      // the first got bytes of room hold it.
      const std::string plain_text = unchanged ? text : std::string(room, (size_t)got);
      ASSERT_EQ(plain_text, std::string(general.data(), (size_t)expected)) << text;
      if (unchanged) {
        EXPECT_EQ(plain_text, text);
      }
      ++compared;
    };
    // Leading zeros: many digits, a small value.
    for (const char *text : {"00000040002576", "0000000000", "-00000000012", "000.000.000.007",
                             "0.000.000.000,5", "002.147.483.647", "2.147.483.648"})
      agree(text);
    // Eleven bytes in the alphabet give 11 + 121 + 1331 + 14641 + 161051 = 177155 texts for each
    // pair of marks.
    for (size_t len = 1; len <= 5; ++len) {
      std::string text(len, '0');
      std::vector<size_t> at(len, 0);
      while (true) {
        for (size_t k = 0; k < len; ++k) text[k] = alphabet[at[k]];
        agree(text);
        // Counts up like an odometer whose first place turns fastest: a place that reaches the
        // alphabet's size goes back to 0 and carries into the next. A carry out of the last place
        // leaves k equal to len, which means that every text of this length has been seen.
        size_t k = 0;
        while (k < len && ++at[k] == alphabet.size()) at[k++] = 0;
        if (k == len) break;
      }
    }
    uint64_t seed = 20261216;
    auto next = [&seed](uint64_t n) {
      // The multiplication is meant to wrap at 64 bits. The low bits of such a generator repeat
      // after short periods, so the low 33 are shifted away before the remainder is taken.
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      return (seed >> 33) % n;
    };
    for (int k = 0; k < 200000; ++k) {
      std::string text;
      // Lengths from 6 to 16, continuing where the exhaustive loop stopped. For the grouped shape
      // this is only a target, and the text can end up shorter or longer.
      const size_t len = 6 + next(11);
      if (k % 2 == 0) {
        // A grouped number: sign, one to four digits, groups of two to four
        // digits, a decimal mark and digits, with the odd byte changed.
        if (next(3) == 0) text += "-+"[next(2)];
        text += std::string(1 + next(4), '7');
        while (text.size() < len - 3) text += marks.grouping + std::string(2 + next(3), '5');
        if (next(2)) text += marks.decimal + std::string(next(4), '3');
        if (next(4) == 0) text[next(text.size())] = alphabet[next(alphabet.size())];
        // The last group and the decimals can overshoot: a text of 12 bytes may still get a group
        // of 5 and then a mark with 3 digits, 21 bytes in all. Cutting it back keeps to the
        // sixteen bytes that the short path is tested for.
        if (text.size() > 16) text.resize(16);
      } else {
        for (size_t i = 0; i < len; ++i) text += alphabet[next(alphabet.size())];
      }
      agree(text);
    }
  }
  // Only texts accepted by both rewriters are counted here, so agreement on refusals alone would
  // not pass.
  EXPECT_GT(compared, 100000u);
  EXPECT_GT(decided_by_masks, 100000u);
}

// A fault is reported but does not stop the test, and the format is returned either way.
DateFormat compiled(const char *format) {
  DateFormat f;
  const char *where = nullptr;
  EXPECT_EQ(compile_date_format(format, &f, &where), DateFormatFault::none) << format;
  return f;
}

TEST(DateFormat, CompileRefusesUnknownAndIncompleteFormats) {
  DateFormat f;
  const char *where = nullptr;
  EXPECT_EQ(compile_date_format("%Y-%Q-%d", &f, &where), DateFormatFault::unknown_directive);
  // On an unknown directive, where points at the letter after the percent sign, not at the sign
  // itself.
  EXPECT_EQ(*where, 'Q');
  EXPECT_EQ(compile_date_format("%Y-%m-%d %Z", &f, &where), DateFormatFault::unknown_directive);
  EXPECT_EQ(compile_date_format("%Y-%m-%d %", &f, &where), DateFormatFault::unknown_directive);
  EXPECT_EQ(compile_date_format("%Y-%m", &f, &where), DateFormatFault::incomplete);
  EXPECT_EQ(compile_date_format("%m-%d", &f, &where), DateFormatFault::incomplete);
  EXPECT_EQ(compile_date_format("%H:%M", &f, &where), DateFormatFault::incomplete);
  // Three directives and 70 literal bytes, 76 characters in all: each part is valid, so only the
  // length can be the fault.
  std::string long_format = "%Y%m%d";
  for (int k = 0; k < 70; k++) long_format += "x";
  EXPECT_EQ(compile_date_format(long_format.c_str(), &f, &where), DateFormatFault::too_long);
  // A year with a day of the year is a complete date without a month, and a doubled percent sign
  // stands for a literal one.
  for (const char *ok : {"%Y%j", "%F %T", "%D", "%d %b %Y %I:%M:%OS %p %z", "%y%m%d%%"})
    EXPECT_EQ(compile_date_format(ok, &f, &where), DateFormatFault::none) << ok;
}

TEST(DateFormat, DatesAsRReadsThem) {
  struct Case {
    const char *format;
    const char *text;
    double days;  // NAN: refused
  };
  // Days count from 1970-01-01, and 2024-01-01 is day 19723. Two-digit years split between 68 and
  // 69: "69" is 1969, day -365, and "68" is 2068. The time can move the date: 24:00 gives day
  // 19724, and so does 23:00 at -0200, which is 01:00 UTC on the next day. 24:30 is refused, and
  // so is day 366 of 2023, which has only 365.
  const Case cases[] = {{"%d.%m.%Y", "31.12.2024", 20088},
                        {"%d.%m.%Y", "1.1.1970", 0},
                        {"%d/%m/%Y", " 5/ 1/2024", 19727},
                        {"%d %b %Y", "12 JANUARY 2024", 19734},
                        {"%d%b%Y", "12jan2024", 19734},
                        {"%Y%j", "2024032", 19754},
                        {"%y-%m-%d", "69-01-01", -365},
                        {"%y-%m-%d", "68-01-01", 35794},
                        {"%Y-%m-%d %H:%M", "2024-01-01 24:00", 19724},
                        {"%Y-%m-%d %H:%M %z", "2024-01-01 23:00 -0200", 19724},
                        {"%Y-%m-%d", "1969-12-31", -1},
                        {"%d.%m.%Y", "29.02.2023", NAN},
                        {"%d.%m.%Y", "32.01.2024", NAN},
                        {"%d.%m.%Y", "1.13.2024", NAN},
                        {"%b %d %Y", "Mayday 2 2024", NAN},
                        {"%Y%j", "2023366", NAN},
                        {"%Y-%m-%d", "2024-01-01x", NAN},
                        {"%Y-%m-%d", "", NAN},
                        {"%Y-%m-%d %H:%M", "2024-01-01 24:30", NAN}};
  for (const Case &c : cases) {
    DateFormat f = compiled(c.format);
    DateForms forms = {&f, nullptr};
    double days = -12345;
    bool ok = read_date(forms, c.text, strlen(c.text), &days);
    // NaN compares unequal even to itself, so a refusal in the table has to be found with isnan.
    if (std::isnan(c.days)) {
      EXPECT_FALSE(ok) << c.text;
    } else {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(days, c.days) << c.text;
    }
  }
}

// The shortcut for fixed-width dates against the steps alone, over every
// day and month number of two digits (invalid ones too) in years that test
// the leap rules, and over the cells the shortcut must leave to the steps:
// one-digit fields, spaces, junk before or after, other separators.
TEST(DateFormat, FixedWidthShortcutAgreesWithTheSteps) {
  struct Shape {
    const char *format;
    bool usable;
  };
  // The flag tells whether compiling the format should enable the shortcut. Formats without
  // separators, with a space or digit between the fields, with a trailing literal, a month name or
  // a day of the year must not get it.
  const Shape shapes[] = {{"%d.%m.%Y", true},  {"%d/%m/%Y", true},  {"%m/%d/%Y", true},
                          {"%Y-%m-%d", true},  {"%Y/%m/%d", true},  {"%d-%m-%y", true},
                          {"%y.%m.%d", true},  {"%d%m%Y", false},   {"%d.%m.%Y.", false},
                          {"%e.%m.%Y", true},  {"%d %m %Y", false}, {"%d1%m1%Y", false},
                          {"%d.%b.%Y", false}, {"%j.%Y", false}};
  const int years[] = {0,    1,    4,    69,   99,   100,  200,  400,  1900,
                       1969, 1970, 1999, 2000, 2023, 2024, 2100, 9996, 9999};
  for (const Shape &shape : shapes) {
    const DateFormat fast = compiled(shape.format);
    EXPECT_EQ(fast.fixed.usable, shape.usable) << shape.format;
    if (!shape.usable) continue;
    // A copy with the shortcut switched off, so both sides share the same compiled steps and
    // differ only in the path taken.
    DateFormat steps = fast;
    steps.fixed.usable = false;
    const DateForms fast_forms = {&fast, nullptr}, step_forms = {&steps, nullptr};
    int read = 0;
    auto agree = [&](const std::string &text) {
      double a = -12345, b = -12345;
      const bool fast_ok = read_date(fast_forms, text.data(), text.size(), &a);
      const bool step_ok = read_date(step_forms, text.data(), text.size(), &b);
      EXPECT_EQ(fast_ok, step_ok) << shape.format << " " << text;
      if (fast_ok && step_ok) {
        EXPECT_EQ(a, b) << shape.format << " " << text;
      }
      read += fast_ok;
      // The same format as a date-time format: midnight of the same day.
      LocalTime fast_time = {-1, -1, true}, step_time = {-2, -2, true};
      const DateForms fast_datetime = {nullptr, &fast}, step_datetime = {nullptr, &steps};
      ASSERT_EQ(read_datetime(fast_datetime, text.data(), text.size(), &fast_time),
                read_datetime(step_datetime, text.data(), text.size(), &step_time))
          << text;
      if (fast_ok) {
        // The two times start at -1 and -2, so a whole or fraction that neither path wrote would
        // show up as a difference.
        EXPECT_EQ(fast_time.whole, step_time.whole) << text;
        EXPECT_EQ(fast_time.fraction, step_time.fraction) << text;
        EXPECT_EQ(fast_time.has_offset, step_time.has_offset) << text;
      }
    };
    for (int year : years) {
      // Months 0 to 19 and days 0 to 39 cover the valid range and the two-digit numbers just
      // outside it, 800 cells for each year.
      for (int month = 0; month < 20; ++month) {
        for (int day = 0; day < 40; ++day) {
          // The format with each field's digits in its place.
          std::string cell;
          for (const char *p = shape.format; *p != '\0'; ++p) {
            if (*p != '%') {
              cell += *p;
              continue;
            }
            ++p;
            // The last branch takes %e as well as %d. Both are written with two digits, so day 5
            // becomes "05"; the forms with a space come from the altered cells below.
            const int value = *p == 'Y' ? year : *p == 'y' ? year % 100 : *p == 'm' ? month : day;
            char field[8];
            if (*p == 'Y')
              snprintf(field, sizeof field, "%04d", value);
            else
              snprintf(field, sizeof field, "%02d", value);
            cell += field;
          }
          agree(cell);
          // The altered cells are tried only for days 1, 8, 15, 22, 29 and 36 in months 1, 6, 11
          // and 16, which is 24 of the 800 combinations and keeps the run short.
          if (day % 7 != 1 || month % 5 != 1) continue;
          agree(cell + "x");
          agree(cell + " ");
          agree(" " + cell);
          agree("x" + cell.substr(1));
          agree(cell.substr(0, cell.size() - 1));
          // At each position in turn the byte is made a space, then a colon, then left out, so
          // digits and separators are both hit and a missing byte shifts all that follows.
          for (size_t k = 0; k < cell.size(); ++k) {
            std::string changed = cell;
            changed[k] = changed[k] == ' ' ? '0' : ' ';
            agree(changed);
            changed[k] = ':';
            agree(changed);
            agree(cell.substr(0, k) + cell.substr(k + 1));
          }
        }
      }
    }
    // Makes sure that dates were really read, since two paths that refused everything would agree
    // as well.
    EXPECT_GT(read, 1000) << shape.format;
  }
  // The common shapes, one by one: the values and refusals R gives.
  const DateFormat european = compiled("%d.%m.%Y");
  const DateForms forms = {&european, nullptr};
  double days = 0;
  EXPECT_TRUE(read_date(forms, "29.02.2024", 10, &days));
  // 19723 for 1 January, plus 31 for January and 28 more days to the 29th.
  EXPECT_EQ(days, 19782);
  EXPECT_TRUE(read_date(forms, "01.01.0000", 10, &days));
  EXPECT_EQ(days, -719528);
  for (const char *bad : {"31.02.2024", "29.02.2023", "29.02.1900", "00.01.2024", "01.00.2024",
                          "31.04.2024", "32.01.2024", "01.13.2024", "01-01-2024", "01.01.2024 "})
    EXPECT_FALSE(read_date(forms, bad, strlen(bad), &days)) << bad;
}

TEST(DateFormat, DateTimesKeepTheWallClockAndTheOffset) {
  DateFormat f = compiled("%d.%m.%Y %I:%M:%OS %p");
  DateForms forms = {nullptr, &f};
  LocalTime t;
  const char *text = "31.03.2024 02:30:05.25 am";
  ASSERT_TRUE(read_datetime(forms, text, strlen(text), &t));
  // The clock reading is counted as if it were UTC, with no time zone applied: day 19813 times
  // 86400, plus 9005 seconds for 02:30:05. The fraction is kept apart, and 0.25 is exact in
  // binary, so it can be compared with equality.
  EXPECT_EQ(t.whole, 1711852205);
  EXPECT_EQ(t.fraction, 0.25);
  EXPECT_FALSE(t.has_offset);
  DateFormat z = compiled("%Y-%m-%d %H:%M %z");
  forms.datetime = &z;
  text = "2024-01-01 10:00 +0130";
  ASSERT_TRUE(read_datetime(forms, text, strlen(text), &t));
  // An offset is subtracted at once: 10:00 at +0130 is 08:30 UTC, so whole is 1704067200 + 30600.
  EXPECT_EQ(t.whole, 1704097800);
  EXPECT_TRUE(t.has_offset);
  for (const char *bad : {"2024-01-01 10:00 +1401", "2024-01-01 10:00 +01:30", "2024-01-01 10:00"})
    EXPECT_FALSE(read_datetime(forms, bad, strlen(bad), &t)) << bad;
  // The ISO form, as tolvar_is_datetime reads it.
  forms.datetime = nullptr;
  text = "2024-01-01T10:00:00.5";
  ASSERT_TRUE(read_datetime(forms, text, strlen(text), &t));
  EXPECT_EQ(t.whole, 1704103200);
  EXPECT_EQ(t.fraction, 0.5);
}

TEST(TimeOfDay, ReadsTheClockIntoSeconds) {
  // With a marker, hour 12 counts as 0 and PM adds twelve hours: "12:00 AM" is 0, "12:30 pm" is
  // 45000, and "01:02:03.5PM" is 46800 + 123.5. The marker may be in either case, with one space
  // before it or none.
  const std::vector<std::pair<std::string, double>> good = {
      {"00:00", 0},        {"23:59:59", 86399},       {"12:00:00.25", 43200.25}, {"12:00 AM", 0},
      {"12:30 pm", 45000}, {"01:02:03.5PM", 46923.5}, {"11:59 am", 43140}};
  for (const auto &c : good) {
    double s = -1;
    EXPECT_TRUE(read_time_of_day(c.first.data(), c.first.size(), &s)) << c.first;
    EXPECT_EQ(s, c.second) << c.first;
  }
  // 24:00 is refused here, although a date-time format reads it as the next midnight. With a
  // marker the hour must be 1 to 12, which rules out "13:00 PM" and "00:30 AM". Hours need two
  // digits, a point needs digits after it, and two spaces before the marker are too many.
  for (std::string bad : {"24:00", "12:60", "13:00 PM", "00:30 AM", "9:30", "12:00:60", "12:00:00.",
                          "12.00", "12:00  PM", "12:00 XM", ""}) {
    double s;
    EXPECT_FALSE(read_time_of_day(bad.data(), bad.size(), &s)) << bad;
  }
}

}  // namespace
