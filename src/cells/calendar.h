// The proleptic Gregorian calendar and the seconds field, shared by the ISO
// recognisers, the formats and the writer (which turns day counts back into
// dates).
#ifndef TOLVAR_CALENDAR_H
#define TOLVAR_CALENDAR_H

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tolvar {

const int64_t kSecondsPerDay = 86400;

// The value of the two ASCII digits at p, or -1 when either is no digit.
inline int two_digits(const char *p) {
  const unsigned tens = static_cast<unsigned char>(p[0] - '0');
  const unsigned ones = static_cast<unsigned char>(p[1] - '0');
  return tens < 10 && ones < 10 ? static_cast<int>(tens * 10 + ones) : -1;
}

inline bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int days_in_month(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar,
// for years from 0 on: whole years first, counting the leap years among
// 0 .. year-1, then the months and days of the year itself.
inline int64_t days_since_epoch(int year, int month, int day) {
  static const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int64_t leap_years_before = (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
  const int64_t days_before_year = int64_t(365) * year + leap_years_before;
  const int64_t days_from_year_zero_to_epoch = 719528;
  int day_of_year = kDaysBeforeMonth[month - 1] + day - 1;
  if (month > 2 && is_leap_year(year)) ++day_of_year;
  return days_before_year + day_of_year - days_from_year_zero_to_epoch;
}

// The value of a seconds field: `whole` (0-99) and the fraction digits
// after its point (none when fraction_len is 0), rounded to the nearest
// double as R's %OS reads it.
double seconds_field_value(int whole, const char *fraction, size_t fraction_len);

// The instant `minute_start` seconds (whole, UTC) plus a seconds field of
// value `field`: R adds the field's whole part to the whole seconds,
// exactly, and its fraction to that sum at the end, in one rounding. The
// writer looks for the fewest fraction digits this takes back to the same
// instant.
inline double instant_with_seconds(int64_t minute_start, double field) {
  const double whole_field = std::floor(field);
  return static_cast<double>(minute_start + static_cast<int64_t>(whole_field)) +
         (field - whole_field);
}

struct CivilDate {
  int64_t year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The day `days` after 1970-01-01 (before it when negative), for any year.
// Counted in 400-year eras of 146097 days from 0000-03-01, so that the leap
// day ends each era's years and every division is of a count from 0 on.
inline CivilDate civil_from_days(int64_t days) {
  const int64_t kDaysPerEra = 146097;
  const int64_t from_march_zero = days + 719468;
  const int64_t era =
      (from_march_zero >= 0 ? from_march_zero : from_march_zero - (kDaysPerEra - 1)) / kDaysPerEra;
  const int64_t day_of_era = from_march_zero - era * kDaysPerEra;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  date.month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// Seconds of whole days, floored: -1 for the second before 1970-01-01.
inline int64_t floor_days(int64_t seconds) {
  return seconds >= 0 ? seconds / kSecondsPerDay
                      : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

}  // namespace tolvar

#endif
