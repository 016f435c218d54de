// The proleptic Gregorian calendar and the seconds field, shared by the ISO
// recognisers and the formats.
#ifndef TOLVAR_CALENDAR_H
#define TOLVAR_CALENDAR_H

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

// Seconds of whole days, floored: -1 for the second before 1970-01-01.
inline int64_t floor_days(int64_t seconds) {
  return seconds >= 0 ? seconds / kSecondsPerDay
                      : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

}  // namespace tolvar

#endif
