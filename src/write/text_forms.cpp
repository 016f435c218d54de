// Text forms of values, each the one the reader reads back as the value.
#include "numeric/strict_fp.h"

#include "text_forms.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "cells/civil_date.h"
#include "datetime.h"

namespace {

const int64_t kSecondsPerDay = 86400;

size_t copy_text(const char *text, char *out) {
  const size_t len = strlen(text);
  memcpy(out, text, len);
  return len;
}

// Inf, -Inf and NaN as R writes them, and as the reader reads them.
size_t format_not_finite(double value, char *out) {
  if (std::isnan(value)) return copy_text("NaN", out);
  return copy_text(value > 0 ? "Inf" : "-Inf", out);
}

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

char *two_digits(int value, char *out) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// YYYY-MM-DD, the year padded to four digits in 0000 .. 9999 (the reader's
// range) and written as R writes it beyond, as a plain signed number.
char *write_civil_date(int64_t days, char *out) {
  const tolvar::CivilDate date = tolvar::civil_from_days(days);
  if (date.year >= 0 && date.year <= 9999) {
    out = two_digits(static_cast<int>(date.year / 100), out);
    out = two_digits(static_cast<int>(date.year % 100), out);
  } else {
    out = std::to_chars(out, out + 20, date.year).ptr;
  }
  *out++ = '-';
  out = two_digits(date.month, out);
  *out++ = '-';
  return two_digits(date.day, out);
}

// R formats NA for a year an int cannot hold: the days of years within
// +-2^31 are those within 2^31 * 365.2425 of the epoch, rounded in.
bool has_int_year(double days) { return std::fabs(days) < 784351576776.0; }

// The date-time text for whole seconds `whole` and the fraction text
// `fraction` (digits after the point; none when empty), ended by 'Z'.
size_t write_datetime(int64_t whole, const char *fraction, size_t fraction_len, char *out) {
  int64_t days = whole / kSecondsPerDay;
  int64_t second_of_day = whole % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  char *end = write_civil_date(days, out);
  *end++ = 'T';
  end = two_digits(static_cast<int>(second_of_day / 3600), end);
  *end++ = ':';
  end = two_digits(static_cast<int>(second_of_day / 60 % 60), end);
  *end++ = ':';
  end = two_digits(static_cast<int>(second_of_day % 60), end);
  if (fraction_len > 0) {
    *end++ = '.';
    memcpy(end, fraction, fraction_len);
    end += fraction_len;
  }
  *end++ = 'Z';
  return static_cast<size_t>(end - out);
}

// The digits after the point of `fraction` (in [0, 1)) written in fixed
// notation with `digits` of them, or its shortest fixed form when `digits`
// is negative; no digits when the rounding carries into the units.
size_t fraction_digits(double fraction, int digits, char *out, size_t capacity) {
  char text[kDateTimeTextBound];
  std::to_chars_result result =
      digits < 0
          ? std::to_chars(text, text + sizeof text, fraction, std::chars_format::fixed)
          : std::to_chars(text, text + sizeof text, fraction, std::chars_format::fixed, digits);
  if (result.ec != std::errc() || text[0] != '0') return 0;
  const char *point = static_cast<const char *>(memchr(text, '.', result.ptr - text));
  if (point == nullptr) return 0;
  size_t len = static_cast<size_t>(result.ptr - point - 1);
  if (len > capacity) return 0;
  memcpy(out, point + 1, len);
  return len;
}

}  // namespace

bool is_r_na(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return std::isnan(value) && (bits & 0xffffffffu) == 1954;
}

size_t format_double(double value, DoubleReadBack read_back, char *out) {
  if (!std::isfinite(value)) return format_not_finite(value, out);
  size_t len = static_cast<size_t>(std::to_chars(out, out + kDoubleTextBound, value).ptr - out);
  // The shortest text converts back exactly under correct rounding; a
  // converter that matches a platform's R may round otherwise, and then
  // seventeen digits, which pin every double, are written instead.
  if (read_back == nullptr || same_bits(read_back(out, len), value)) return len;
  return static_cast<size_t>(
      std::to_chars(out, out + kDoubleTextBound, value, std::chars_format::general, 17).ptr - out);
}

size_t format_integer(int32_t value, char *out) {
  return static_cast<size_t>(std::to_chars(out, out + kIntegerTextBound, value).ptr - out);
}

size_t format_integer64(int64_t value, char *out) {
  return static_cast<size_t>(std::to_chars(out, out + kInteger64TextBound, value).ptr - out);
}

size_t format_date(double days, char *out) {
  if (!std::isfinite(days)) return format_not_finite(days, out);
  if (!has_int_year(days)) return 0;
  return static_cast<size_t>(write_civil_date(static_cast<int64_t>(std::floor(days)), out) - out);
}

size_t format_datetime(double seconds, char *out) {
  if (!std::isfinite(seconds)) return format_not_finite(seconds, out);
  if (!has_int_year(seconds / kSecondsPerDay)) return 0;
  const double whole_seconds = std::floor(seconds);
  const int64_t whole = static_cast<int64_t>(whole_seconds);
  const double fraction = seconds - whole_seconds;
  // A negative instant just short of a whole second leaves a fraction
  // that rounds to 1: the nearest text is that second's.
  if (fraction >= 1) return write_datetime(whole + 1, "", 0, out);
  if (fraction == 0) return write_datetime(whole, "", 0, out);

  // The reader adds the fraction of the seconds field to the instant's
  // whole seconds in one rounding, so fewer digits than the fraction's own
  // shortest form often read back to the same instant: the first length
  // whose text the reader's own conversion takes to the same bits wins.
  // Where the text is one the reader refuses (a year beyond 9999), or no
  // length up to seventeen digits does, the fraction's shortest form is
  // written: it reads back to the fraction itself.
  char digits[kDateTimeTextBound];
  const size_t capacity = kDateTimeTextBound - 40;
  for (int count = 1; count <= 17; ++count) {
    const size_t len = fraction_digits(fraction, count, digits, capacity);
    if (len == 0) continue;
    const size_t text_len = write_datetime(whole, digits, len, out);
    double read;
    if (!tolvar_is_datetime(out, text_len, &read)) break;
    if (same_bits(read, seconds)) return text_len;
  }
  return write_datetime(whole, digits, fraction_digits(fraction, -1, digits, capacity), out);
}
