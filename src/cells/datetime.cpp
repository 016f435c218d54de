// Dates and date-times: strict ISO 8601 recognisers giving R's values.
#include "numeric/strict_fp.h"

#include "datetime.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "calendar.h"
#include "classify_kernels.h"
#include "date_format.h"

using tolvar::two_digits;

namespace {

// The date YYYY-MM-DD in the first ten bytes (the caller ensures there are
// ten), as days since the epoch.
bool read_date_text(const char *text, int64_t *days) {
  const int century = two_digits(text);
  const int year_of_century = two_digits(text + 2);
  const int month = two_digits(text + 5);
  const int day = two_digits(text + 8);
  if (century < 0 || year_of_century < 0 || text[4] != '-' || text[7] != '-') return false;
  const int year = century * 100 + year_of_century;
  if (month < 1 || month > 12 || day < 1 || day > tolvar::days_in_month(year, month)) return false;
  *days = tolvar::days_since_epoch(year, month, day);
  return true;
}

// Beyond this many fraction digits the seconds' rounding cannot change:
// every point halfway between two doubles below 64 has at most 1075 of them.
const size_t kDecisiveFractionDigits = 1076;

// The seconds field read as R's %OS reads it: by the C library's converter,
// which rounds the decimal value correctly to the nearest double. The text
// goes to the converter without its point, as digits and a negative
// exponent, so that no locale's decimal mark matters; fraction digits beyond
// the decisive ones are replaced by one sticky digit that keeps them on the
// same side of every rounding boundary.
double seconds_by_library(int whole, const char *fraction, size_t fraction_len) {
  char buffer[2 + kDecisiveFractionDigits + 1 + 8];
  size_t n = 0;
  buffer[n++] = static_cast<char>('0' + whole / 10);
  buffer[n++] = static_cast<char>('0' + whole % 10);
  size_t kept = fraction_len < kDecisiveFractionDigits ? fraction_len : kDecisiveFractionDigits;
  for (size_t k = 0; k < kept; ++k) buffer[n++] = fraction[k];
  for (size_t k = kept; k < fraction_len; ++k) {
    if (fraction[k] != '0') {
      buffer[n++] = '1';
      ++kept;
      break;
    }
  }
  buffer[n++] = 'e';
  buffer[n++] = '-';
  // kept is at most 1077: four digits.
  buffer[n++] = static_cast<char>('0' + kept / 1000);
  buffer[n++] = static_cast<char>('0' + kept / 100 % 10);
  buffer[n++] = static_cast<char>('0' + kept / 10 % 10);
  buffer[n++] = static_cast<char>('0' + kept % 10);
  buffer[n] = '\0';
  return strtod(buffer, nullptr);
}

// The end of the run of digits from text[i] on.
size_t digits_end(const char *text, size_t i, size_t len) {
  while (i < len && tolvar::is_digit(text[i])) ++i;
  return i;
}

// A zone designator that makes up the whole text: "Z", or a sign and hh,
// hhmm or hh:mm of at most 14:00. Gives the seconds to add to UTC to get the
// local time.
bool read_utc_offset(const char *text, size_t len, int64_t *offset) {
  if (len == 1 && text[0] == 'Z') {
    *offset = 0;
    return true;
  }
  if ((len != 3 && len != 5 && len != 6) || !tolvar::is_sign(text[0])) return false;
  const int hours = two_digits(text + 1);
  int minutes = 0;
  if (len == 5) minutes = two_digits(text + 3);
  if (len == 6) minutes = text[3] == ':' ? two_digits(text + 4) : -1;
  if (hours < 0 || minutes < 0 || minutes > 59 || hours * 60 + minutes > 14 * 60) return false;
  const int64_t magnitude = int64_t(hours) * 3600 + int64_t(minutes) * 60;
  *offset = text[0] == '-' ? -magnitude : magnitude;
  return true;
}

// The clock time after a date and its separator: hh:mm, optionally :ss
// with a fraction, then optionally a zone designator, and nothing else.
struct ClockTime {
  int hour;
  int minute;
  int second;            // the seconds field's whole digits; 0 when the text has none
  const char *fraction;  // the digits after its point
  size_t fraction_len;
  bool has_offset;
  int64_t utc_offset;
};

bool read_clock_time(const char *text, size_t len, ClockTime *time) {
  if (len < 5 || text[2] != ':') return false;
  time->hour = two_digits(text);
  time->minute = two_digits(text + 3);
  if (time->hour < 0 || time->minute < 0) return false;
  size_t i = 5;
  time->second = 0;
  time->fraction = nullptr;
  time->fraction_len = 0;
  if (i < len && text[i] == ':') {
    if (len - i < 3) return false;
    time->second = two_digits(text + i + 1);
    if (time->second < 0) return false;
    i += 3;
    if (i < len && text[i] == '.') {
      const size_t end = digits_end(text, i + 1, len);
      if (end == i + 1) return false;
      time->fraction = text + i + 1;
      time->fraction_len = end - i - 1;
      i = end;
    }
  }
  time->utc_offset = 0;
  time->has_offset = i != len;
  return i == len || read_utc_offset(text + i, len - i, &time->utc_offset);
}

}  // namespace

// Most seconds fields (milli-, micro-, nanoseconds) have a digit string of
// at most 2^53 and at most 22 fraction digits: then both it and the power
// of ten are exact doubles, and one division rounds the quotient correctly,
// as the library would.
double tolvar::seconds_field_value(int whole, const char *fraction, size_t fraction_len) {
  static const double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const uint64_t kLargestExactInteger = uint64_t(1) << 53;
  uint64_t digits = static_cast<uint64_t>(whole);
  if (fraction_len == 0) return static_cast<double>(digits);
  if (fraction_len > 15) return seconds_by_library(whole, fraction, fraction_len);
  for (size_t k = 0; k < fraction_len; ++k)
    digits = digits * 10 + static_cast<uint64_t>(fraction[k] - '0');
  if (digits > kLargestExactInteger) return seconds_by_library(whole, fraction, fraction_len);
  return static_cast<double>(digits) / kExactPowersOfTen[fraction_len];
}

bool read_iso_datetime(const char *text, size_t len, LocalTime *local) {
  int64_t days;
  if (len < 10 || !read_date_text(text, &days)) return false;
  if (len == 10) {
    *local = {days * tolvar::kSecondsPerDay, 0.0, false};
    return true;
  }
  ClockTime time;
  if ((text[10] != 'T' && text[10] != ' ') || !read_clock_time(text + 11, len - 11, &time))
    return false;
  if (time.hour > 24 || time.minute > 59) return false;

  // R keeps the seconds' whole part and fraction apart: the whole part
  // joins the instant's whole seconds, exactly, and the fraction is added
  // to that sum at the end. A field that rounds to 61 is refused, as R
  // refuses it, and hour 24 stands only for the very start of the next day.
  const double field = tolvar::seconds_field_value(time.second, time.fraction, time.fraction_len);
  if (!(field < 61.0)) return false;
  const double whole_field = floor(field);
  if (time.hour == 24 && (time.minute > 0 || whole_field > 0)) return false;
  local->whole = days * tolvar::kSecondsPerDay + int64_t(time.hour) * 3600 +
                 int64_t(time.minute) * 60 + static_cast<int64_t>(whole_field) - time.utc_offset;
  local->fraction = field - whole_field;
  local->has_offset = time.has_offset;
  return true;
}

extern "C" {

int tolvar_is_date(const char *text, size_t len, double *days) {
  int64_t count;
  if (len != 10 || !read_date_text(text, &count)) return 0;
  if (days != nullptr) *days = static_cast<double>(count);
  return 1;
}

int tolvar_is_datetime(const char *text, size_t len, double *seconds) {
  LocalTime local;
  if (!read_iso_datetime(text, len, &local)) return 0;
  if (seconds != nullptr) *seconds = static_cast<double>(local.whole) + local.fraction;
  return 1;
}

}  // extern "C"
