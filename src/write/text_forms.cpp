// Text forms of values, each the one the reader reads back as the value.
#include "numeric/strict_fp.h"

#include "text_forms.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "cells/calendar.h"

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

// The digits after the point of `fraction` (in [0, 1)) in its shortest
// fixed form, which reads back to the fraction itself.
size_t shortest_fraction_digits(double fraction, char *out, size_t capacity) {
  char text[kDateTimeTextBound];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, fraction, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr - text < 3 || text[0] != '0') return 0;
  const size_t len = static_cast<size_t>(result.ptr - text - 2);
  if (len > capacity) return 0;
  memcpy(out, text + 2, len);
  return len;
}

// The fewest fraction digits are looked for up to this many: 17
// significant digits tell every double apart.
constexpr int kMostFractionDigits = 17;

// The first decimal digits of a fraction in [0, 1) that is a whole number
// of 2^-52 (as every fraction of an instant of a second or more is), and
// whether any digit after them is not zero: exact, in integers.
struct FractionDigits {
  char digits[kMostFractionDigits + 1];
  bool more;  // a non-zero digit follows the ones kept
};

bool exact_fraction_digits(double fraction, FractionDigits *out) {
  const double scaled = std::ldexp(fraction, 52);
  uint64_t rest = static_cast<uint64_t>(scaled);
  if (static_cast<double>(rest) != scaled) return false;
  const uint64_t one = uint64_t(1) << 52;
  for (int k = 0; k <= kMostFractionDigits; ++k) {
    rest *= 10;
    out->digits[k] = static_cast<char>('0' + rest / one);
    rest %= one;
  }
  out->more = rest != 0;
  return true;
}

// The fraction rounded to `count` digits, half to even, into `out`; false
// when the rounding carries into the whole seconds.
bool round_fraction_digits(const FractionDigits &exact, int count, char *out) {
  memcpy(out, exact.digits, count);
  const char next = exact.digits[count];
  bool up = next > '5';
  if (next == '5') {
    up = exact.more || (exact.digits[count - 1] - '0') % 2 == 1;
    for (int k = count + 1; k <= kMostFractionDigits && !up; ++k) up = exact.digits[k] != '0';
  }
  for (int k = count - 1; up && k >= 0; --k) {
    if (out[k] == '9') {
      out[k] = '0';
    } else {
      ++out[k];
      up = false;
    }
  }
  return !up;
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
  // whose field the reader's own arithmetic takes to the same bits wins,
  // each length the exact fraction rounded to that many digits.
  const int64_t second_of_minute = ((whole % 60) + 60) % 60;
  const int64_t minute_start = whole - second_of_minute;
  char field[3 + kMostFractionDigits];
  field[0] = static_cast<char>('0' + second_of_minute / 10);
  field[1] = static_cast<char>('0' + second_of_minute % 10);
  field[2] = '.';
  FractionDigits exact;
  if (whole != 0 && exact_fraction_digits(fraction, &exact)) {
    for (int count = 1; count <= kMostFractionDigits; ++count) {
      if (!round_fraction_digits(exact, count, field + 3)) continue;
      const double read = tolvar::instant_with_seconds(
          minute_start, tolvar::seconds_field_value(static_cast<int>(second_of_minute), field + 3,
                                                   static_cast<size_t>(count)));
      if (same_bits(read, seconds)) return write_datetime(whole, field + 3, count, out);
    }
  }
  // Else (within the first second after 1970, where the fraction may be
  // finer than 2^-52, or where no length reads back, as within a minute
  // before 1970) the fraction's shortest form: it reads back to the
  // fraction itself.
  char digits[kDateTimeTextBound];
  const size_t len = shortest_fraction_digits(fraction, digits, kDateTimeTextBound - 40);
  return write_datetime(whole, digits, len, out);
}
