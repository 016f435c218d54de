// Dates and date-times: tables of texts with the values R gives for them,
// a walk over every day of years 0000-9999, and the seconds field against
// the C library's correctly rounded converter.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "datetime.h"
#include "tolvar_test_cell.h"

namespace {

struct Valued {
  std::string text;
  double value;
};

// Bits, not ==: a wrong zero sign or a last-bit difference must show.
void expect_same_bits(double actual, double expected, const std::string &text) {
  uint64_t a, e;
  memcpy(&a, &actual, sizeof a);
  memcpy(&e, &expected, sizeof e);
  EXPECT_EQ(a, e) << "text: '" << text << "' gives " << actual << ", expected " << expected;
}

template <class Recogniser>
void expect_values(const std::vector<Valued> &cases, Recogniser recognise) {
  for (const Valued &c : cases) {
    Cell cell(c.text);
    double value = -12345.0;
    ASSERT_EQ(recognise(cell.data(), cell.size(), &value), 1) << "text: '" << c.text << "'";
    expect_same_bits(value, c.value, c.text);
    EXPECT_EQ(recognise(cell.data(), cell.size(), nullptr), 1) << "text: '" << c.text << "'";
  }
}

// A refused text leaves the value alone.
template <class Recogniser>
void expect_refused(const std::vector<std::string> &texts, Recogniser recognise) {
  for (const std::string &text : texts) {
    Cell cell(text);
    double value = -12345.0;
    EXPECT_EQ(recognise(cell.data(), cell.size(), &value), 0) << "text: '" << text << "'";
    EXPECT_EQ(value, -12345.0) << "text: '" << text << "'";
  }
}

std::string date_text(int year, int month, int day) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  return buffer;
}

// The month lengths of the Gregorian calendar, written out independently
// of the code under test.
int month_length(int year, int month) {
  if (month == 2) return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0) ? 29 : 28;
  return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// 5^n as decimal digits: 2^-n is that number over 10^n.
std::string five_to_the(int n) {
  std::vector<int> digits{1};  // least significant first
  for (int k = 0; k < n; ++k) {
    int carry = 0;
    for (int &d : digits) {
      const int v = d * 5 + carry;
      d = v % 10;
      carry = v / 10;
    }
    for (; carry > 0; carry /= 10) digits.push_back(carry % 10);
  }
  std::string text;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it)
    text.push_back(static_cast<char>('0' + *it));
  return text;
}

// The exact fraction digits of 2^-n: n digits after the point.
std::string fraction_of_power_of_two(int n) {
  const std::string digits = five_to_the(n);
  return std::string(static_cast<size_t>(n) - digits.size(), '0') + digits;
}

TEST(Date, GivesTheDayCountOfAsDate) {
  expect_values({{"1970-01-01", 0},
                 {"1969-12-31", -1},
                 {"1970-03-01", 59},
                 {"2024-01-31", 19753},
                 {"2024-02-29", 19782},
                 {"2000-02-29", 11016},
                 {"0000-01-01", -719528},
                 {"0000-02-29", -719469},
                 {"9999-12-31", 2932896}},
                tolvar_is_date);
}

TEST(Date, RefusesEverythingElse) {
  expect_refused({"",
                  "2023-02-29",
                  "1900-02-29",
                  "2100-02-29",
                  "2024-02-30",
                  "2024-04-31",
                  "2024-13-01",
                  "2024-00-10",
                  "2024-01-00",
                  "2024-01-32",
                  "2024-1-05",
                  "2024-01-5",
                  "24-01-31",
                  "2024/01/31",
                  "2024-01/31",
                  "20240131",
                  "2024-01-31 ",
                  " 2024-01-31",
                  "2024-01-3x",
                  "x024-01-31",
                  "10000-01-01",
                  "-001-01-01",
                  "+2024-01-31",
                  "2024-01-31T00:00",
                  "2024-01-31Z",
                  "2024-O1-31",
                  bytes({'2', '0', '2', '4', '-', '0', '1', '-', '3', 0})},
                 tolvar_is_date);
}

// Every day from 0000-01-01 to 9999-12-31 follows the one before it, and
// 1970-01-01 is day 0; every other day of a month, 00 and 29 to 99, is
// refused.
TEST(Date, EveryDayOfEveryYearIsTheNextDayCount) {
  double expected = -719528;
  for (int year = 0; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int length = month_length(year, month);
      for (int day = 0; day <= 99; ++day) {
        if (day > 0 && day <= length) {
          const std::string text = date_text(year, month, day);
          double value;
          ASSERT_EQ(tolvar_is_date(text.data(), text.size(), &value), 1) << text;
          ASSERT_EQ(value, expected) << text;
          expected += 1;
        } else if (day == 0 || day >= 28) {
          const std::string text = date_text(year, month, day);
          ASSERT_EQ(tolvar_is_date(text.data(), text.size(), nullptr), 0) << text;
        }
      }
    }
  }
  EXPECT_EQ(expected, 2932897);
}

TEST(Date, RefusesMonthsOutsideOneToTwelve) {
  for (int month : {0, 13, 20, 99}) {
    const std::string text = date_text(2024, month, 1);
    EXPECT_EQ(tolvar_is_date(text.data(), text.size(), nullptr), 0) << text;
    EXPECT_EQ(tolvar_is_datetime(text.data(), text.size(), nullptr), 0) << text;
  }
}

// Values from R 4.2: as.POSIXct(text, tz = "UTC", format =
// "%Y-%m-%dT%H:%M:%OS"), with %z for the offsets R reads (+hhmm), the same
// instant for the other offset forms.
TEST(Datetime, GivesThePosixctSecondsOfR) {
  expect_values({{"2024-01-31T09:30:00", 1706693400},
                 {"2024-01-31 09:30:00", 1706693400},
                 {"2024-01-31T09:30", 1706693400},
                 {"2024-01-31", 1706659200},
                 {"1970-01-01", 0},
                 {"1970-01-01T00:00:00.000", 0},
                 {"1969-12-31T23:59:59", -1},
                 {"1969-12-31T23:59:59.5", -0.5},
                 {"0000-01-01T00:00:00", -62167219200},
                 {"9999-12-31T23:59:59.999", 253402300799.99899},
                 {"2024-01-31T09:30:60", 1706693460},
                 {"2024-01-31T09:30:60.5", 1706693460.5},
                 {"2024-01-31T09:30:60.9999999999999", 1706693461},
                 {"2024-01-31T09:30:59.99999999999999999", 1706693460},
                 {"9999-12-31T23:59:60", 253402300800},
                 {"2024-01-31T24:00:00", 1706745600},
                 {"2024-01-31T24:00", 1706745600},
                 {"2024-12-31T24:00:00", 1735689600},
                 {"2024-01-31T24:00:00.5", 1706745600.5},
                 {"2024-01-31T24:00:00.9999999999999999", 1706745601},
                 {"1970-01-01T00:00:00.5", 0.5},
                 {"1970-01-01T00:00:00." + std::string(50, '0') + "1", 1e-51},
                 {"2024-01-31T09:30:00Z", 1706693400},
                 {"2024-01-31T09:30:00+0100", 1706689800},
                 {"2024-01-31T09:30:00+01:00", 1706689800},
                 {"2024-01-31T09:30:00+01", 1706689800},
                 {"2024-01-31T09:30+01", 1706689800},
                 {"2024-01-31T09:30:00-0000", 1706693400},
                 {"2024-01-31T09:30:00+1400", 1706643000},
                 {"2024-01-31T09:30:00-1400", 1706743800},
                 {"2024-01-31T09:30:00+1230", 1706648400},
                 {"2024-01-31T09:30:00+05:45", 1706672700},
                 {"2024-01-31T24:00:00+0100", 1706742000},
                 {"2024-01-31T23:59:60-1400", 1706796000},
                 {"2024-01-31T09:30:00.5+0100", 1706689800.5},
                 {"0000-01-01T00:00:00+1400", -62167269600},
                 {"9999-12-31T23:59:59-1400", 253402351199}},
                tolvar_is_datetime);
}

// R reads the minutes of a %z offset as hundredths of an hour rounded
// down (+0501 as 5 h 0 min 36 s); an offset means whole minutes, so
// tolvar moves the instant by exactly that many. Both agree whenever the
// minutes are a multiple of 3, as every offset in use is.
TEST(Datetime, OffsetMinutesAreWholeMinutes) {
  expect_values({{"2024-01-31T09:30:00+0501", 1706693400 - 5 * 3600 - 60},
                 {"2024-01-31T09:30:00+13:59", 1706693400 - 13 * 3600 - 59 * 60},
                 {"2024-01-31T09:30:00-0001", 1706693400 + 60}},
                tolvar_is_datetime);
}

TEST(Datetime, RefusesWhatRGivesNaForAndEveryOtherShape) {
  expect_refused(
      {"",
       "2024-01-31T09:30:61",
       "2024-01-31T09:30:61.0",
       "2024-01-31T09:30:62",
       "2024-01-31T09:30:99",
       "2024-01-31T09:30:60.99999999999999999",
       "2024-01-31T24:00:01",
       "2024-01-31T24:01",
       "2024-01-31T24:30:00",
       "2024-01-31T24:00:60",
       "2024-01-31T24:00:00.99999999999999999999",
       "2024-01-31T23:60:00",
       "2024-01-31T25:00:00",
       "2023-02-29T00:00:00",
       "2024-02-30",
       "2024-01-31T",
       "2024-01-31Z",
       "2024-01-31+01:00",
       "2024-01-31T09",
       "2024-01-31T09:",
       "2024-01-31T09:3",
       "2024-01-31T9:30",
       "2024-01-31T09:30:",
       "2024-01-31T09:30:5",
       "2024-01-31T09:30:05.",
       "2024-01-31T09:30:05.5.",
       "2024-01-31T09:30:05abc",
       "2024-01-31T09:30:1e1",
       "2024-01-31T09:30: 5",
       "2024-01-31T09:30:+5",
       "2024-01-31T09:30.5",
       "2024-01-31t09:30",
       "2024-01-31  09:30",
       "2024-01-31_09:30",
       "2024-01-31T09-30",
       "2024-01-31T09:30z",
       "2024-01-31T09:30:00ZZ",
       "2024-01-31T09:30:00 +0100",
       "2024-01-31T09:30:00+1401",
       "2024-01-31T09:30:00-1401",
       "2024-01-31T09:30:00+1500",
       "2024-01-31T09:30:00+0560",
       "2024-01-31T09:30:00+1",
       "2024-01-31T09:30:00+01:",
       "2024-01-31T09:30:00+01:0",
       "2024-01-31T09:30:00+010",
       "2024-01-31T09:30:00+01000",
       "2024-01-31T09:30:00+01:00:00",
       "2024-01-31T09:30:00+0100Z",
       "2024-01-31T09:30:00*0100",
       "2024-01-31T09:30:00+01-00",
       "2024-01-31T09:30:00 ",
       " 2024-01-31T09:30:00",
       bytes({'2', '0', '2', '4', '-', '0', '1', '-', '3', '1', 'T', '0', '9', ':', '3', '0', 0})},
      tolvar_is_datetime);
}

// The seconds field is rounded as the C library rounds it, and only its
// fraction is added to the whole seconds of the instant.
TEST(Datetime, FractionalSecondsAreCorrectlyRoundedThenAdded) {
  std::mt19937_64 random(20240131);
  std::uniform_int_distribution<int> year(0, 9999), month(1, 12), day(1, 31), hour(0, 23),
      minute(0, 59), second(0, 60), digits(1, 30), digit(0, 9);
  for (int k = 0; k < 200000; ++k) {
    std::string field = std::to_string(second(random));
    if (field.size() == 1) field = "0" + field;
    field += ".";
    for (int count = digits(random); count > 0; --count)
      field.push_back(static_cast<char>('0' + digit(random)));
    const double s = strtod(field.c_str(), nullptr);  // the C locale's decimal point

    const std::string at_epoch = "1970-01-01T00:00:" + field;
    double value;
    ASSERT_EQ(tolvar_is_datetime(at_epoch.data(), at_epoch.size(), &value), 1) << at_epoch;
    expect_same_bits(value, s, at_epoch);

    const int y = year(random), m = month(random), d = 1 + (day(random) - 1) % month_length(y, m);
    const int h = hour(random), min = minute(random);
    const std::string date = date_text(y, m, d);
    double days;
    ASSERT_EQ(tolvar_is_date(date.data(), date.size(), &days), 1) << date;
    char clock[16];
    snprintf(clock, sizeof clock, "T%02d:%02d:", h, min);
    const std::string text = date + clock + field;
    ASSERT_EQ(tolvar_is_datetime(text.data(), text.size(), &value), 1) << text;
    const double whole = days * 86400 + h * 3600 + min * 60 + floor(s);
    expect_same_bits(value, whole + (s - floor(s)), text);
  }
}

// Long fractions are rounded on all their digits: a digit far beyond the
// ones that fit a double still decides a tie between two doubles.
TEST(Datetime, DigitsBeyondThePrecisionStillDecideTies) {
  const double one_ulp_above_one = 1.0 + ldexp(1.0, -52);
  const std::string half_ulp = fraction_of_power_of_two(53);  // 1 + 2^-53: a tie, to even
  const std::string tiny = fraction_of_power_of_two(1075);    // half the least subnormal
  const std::string far_one = std::string(3000, '0') + "1";
  expect_values({{"1970-01-01T00:00:01." + half_ulp, 1.0},
                 {"1970-01-01T00:00:01." + half_ulp + far_one, one_ulp_above_one},
                 {"1970-01-01T00:00:01." + half_ulp + std::string(3000, '0'), 1.0},
                 {"1970-01-01T00:00:00." + tiny, 0.0},
                 {"1970-01-01T00:00:00." + tiny + "1", ldexp(1.0, -1074)},
                 {"1970-01-01T00:00:00." + tiny + far_one, ldexp(1.0, -1074)},
                 {"1970-01-01T00:00:00." + std::string(5000, '0'), 0.0},
                 {"1970-01-01T00:00:59." + std::string(5000, '9'), 60.0}},
                tolvar_is_datetime);
}

TEST(Datetime, EveryValidDateAloneIsMidnight) {
  for (const char *text : {"0000-01-01", "1970-01-01", "2024-02-29", "9999-12-31"}) {
    double days, seconds;
    ASSERT_EQ(tolvar_is_date(text, strlen(text), &days), 1);
    ASSERT_EQ(tolvar_is_datetime(text, strlen(text), &seconds), 1);
    EXPECT_EQ(seconds, days * 86400) << text;
  }
}

// Every hour and minute, with and without seconds, against plain
// arithmetic; hour 24 only at minute 0.
TEST(Datetime, EveryClockTimeOfADay) {
  const double midnight = 1706659200;  // 2024-01-31
  for (int hour = 0; hour <= 25; ++hour) {
    for (int minute = 0; minute <= 60; ++minute) {
      char text[64];
      snprintf(text, sizeof text, "2024-01-31T%02d:%02d", hour, minute);
      double value;
      const int accepted = tolvar_is_datetime(text, strlen(text), &value);
      const bool valid = minute < 60 && (hour < 24 || (hour == 24 && minute == 0));
      ASSERT_EQ(accepted, valid ? 1 : 0) << text;
      if (valid) {
        EXPECT_EQ(value, midnight + hour * 3600 + minute * 60) << text;
      }
    }
  }
}

}  // namespace
