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
  std::vector<char> out(text.size() + 1);
  long n = plain_number_text(marks, text.data(), text.size(), out.data());
  return n < 0 ? "<none>" : std::string(out.data(), (size_t)n);
}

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
  const NumberMarks comma_only = {',', 0};
  EXPECT_EQ(plain(comma_only, "1,5"), "1.5");
  EXPECT_EQ(plain(comma_only, "1.000"), "<none>");
  const NumberMarks us = {'.', ','};
  EXPECT_EQ(plain(us, "12,345.5"), "12345.5");
  EXPECT_EQ(plain(us, "12,34.5"), "<none>");
  EXPECT_TRUE(marks_are_plain(kPlainMarks));
  EXPECT_FALSE(marks_are_plain(us));
}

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
  EXPECT_EQ(*where, 'Q');
  EXPECT_EQ(compile_date_format("%Y-%m-%d %Z", &f, &where), DateFormatFault::unknown_directive);
  EXPECT_EQ(compile_date_format("%Y-%m-%d %", &f, &where), DateFormatFault::unknown_directive);
  EXPECT_EQ(compile_date_format("%Y-%m", &f, &where), DateFormatFault::incomplete);
  EXPECT_EQ(compile_date_format("%m-%d", &f, &where), DateFormatFault::incomplete);
  EXPECT_EQ(compile_date_format("%H:%M", &f, &where), DateFormatFault::incomplete);
  std::string long_format = "%Y%m%d";
  for (int k = 0; k < 70; k++) long_format += "x";
  EXPECT_EQ(compile_date_format(long_format.c_str(), &f, &where), DateFormatFault::too_long);
  for (const char *ok : {"%Y%j", "%F %T", "%D", "%d %b %Y %I:%M:%OS %p %z", "%y%m%d%%"})
    EXPECT_EQ(compile_date_format(ok, &f, &where), DateFormatFault::none) << ok;
}

TEST(DateFormat, DatesAsRReadsThem) {
  struct Case {
    const char *format;
    const char *text;
    double days;  // NAN: refused
  };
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
    if (std::isnan(c.days)) {
      EXPECT_FALSE(ok) << c.text;
    } else {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(days, c.days) << c.text;
    }
  }
}

TEST(DateFormat, DateTimesKeepTheWallClockAndTheOffset) {
  DateFormat f = compiled("%d.%m.%Y %I:%M:%OS %p");
  DateForms forms = {nullptr, &f};
  LocalTime t;
  const char *text = "31.03.2024 02:30:05.25 am";
  ASSERT_TRUE(read_datetime(forms, text, strlen(text), &t));
  EXPECT_EQ(t.whole, 1711852205);
  EXPECT_EQ(t.fraction, 0.25);
  EXPECT_FALSE(t.has_offset);
  DateFormat z = compiled("%Y-%m-%d %H:%M %z");
  forms.datetime = &z;
  text = "2024-01-01 10:00 +0130";
  ASSERT_TRUE(read_datetime(forms, text, strlen(text), &t));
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
  const std::vector<std::pair<std::string, double>> good = {
      {"00:00", 0},        {"23:59:59", 86399},       {"12:00:00.25", 43200.25}, {"12:00 AM", 0},
      {"12:30 pm", 45000}, {"01:02:03.5PM", 46923.5}, {"11:59 am", 43140}};
  for (const auto &c : good) {
    double s = -1;
    EXPECT_TRUE(read_time_of_day(c.first.data(), c.first.size(), &s)) << c.first;
    EXPECT_EQ(s, c.second) << c.first;
  }
  for (std::string bad : {"24:00", "12:60", "13:00 PM", "00:30 AM", "9:30", "12:00:60", "12:00:00.",
                          "12.00", "12:00  PM", "12:00 XM", ""}) {
    double s;
    EXPECT_FALSE(read_time_of_day(bad.data(), bad.size(), &s)) << bad;
  }
}

}  // namespace
