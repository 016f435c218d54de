// strptime-style formats, read step by step as R's strptime() reads them:
// a number skips the spaces before it and takes at most its width in
// digits, and no more once another digit would pass its largest value;
// white space in the format takes any white space in the text, or none;
// names and AM/PM compare without regard to case. Unlike R, which ignores
// whatever follows the format, a cell must be the format's whole text: a
// reader that dropped the rest of a cell would lose data without a word.
#include "numeric/strict_fp.h"

#include "date_format.h"

#include <math.h>
#include <strings.h>

#include "calendar.h"
#include "classify_kernels.h"
#include "datetime.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool append(DateFormat *compiled, DateFormat::Step step, char literal = 0) {
  if (compiled->count == DateFormat::kMostSteps) return false;
  compiled->steps[compiled->count] = step;
  compiled->literals[compiled->count] = literal;
  compiled->count++;
  return true;
}

// The steps of a one-letter directive; false for a letter that is none.
bool directive_steps(char letter, DateFormat::Step *step) {
  switch (letter) {
    case 'Y': *step = DateFormat::year; return true;
    case 'y': *step = DateFormat::year_2; return true;
    case 'm': *step = DateFormat::month; return true;
    case 'b':
    case 'B':
    case 'h': *step = DateFormat::month_name; return true;
    case 'd':
    case 'e': *step = DateFormat::day; return true;
    case 'j': *step = DateFormat::day_of_year; return true;
    case 'H': *step = DateFormat::hour; return true;
    case 'I': *step = DateFormat::hour_12; return true;
    case 'M': *step = DateFormat::minute; return true;
    case 'S': *step = DateFormat::second; return true;
    case 'p': *step = DateFormat::am_pm; return true;
    case 'z': *step = DateFormat::utc_offset; return true;
    case 'n':
    case 't': *step = DateFormat::spaces; return true;
    default: return false;
  }
}

// The directives that stand for others, as strptime() expands them.
const char *expansion(char letter) {
  switch (letter) {
    case 'F': return "%Y-%m-%d";
    case 'T': return "%H:%M:%S";
    case 'R': return "%H:%M";
    case 'D': return "%m/%d/%y";
    default: return nullptr;
  }
}

DateFormatFault compile_into(const char *format, DateFormat *compiled, const char **where) {
  for (const char *p = format; *p != '\0'; ++p) {
    bool fits = true;
    if (is_space(*p)) {
      fits = append(compiled, DateFormat::spaces);
    } else if (*p != '%') {
      fits = append(compiled, DateFormat::literal, *p);
    } else {
      const char letter = p[1];
      DateFormat::Step step;
      if (letter == '%') {
        fits = append(compiled, DateFormat::literal, '%');
      } else if (letter == 'O' && p[2] == 'S') {
        fits = append(compiled, DateFormat::seconds);
        ++p;
      } else if (expansion(letter) != nullptr) {
        const DateFormatFault fault = compile_into(expansion(letter), compiled, where);
        if (fault != DateFormatFault::none) return fault;
      } else if (directive_steps(letter, &step)) {
        fits = append(compiled, step);
      } else {
        *where = p + 1;
        return DateFormatFault::unknown_directive;
      }
      if (letter != '\0') ++p;
    }
    if (!fits) return DateFormatFault::too_long;
  }
  return DateFormatFault::none;
}

bool has_step(const DateFormat &format, DateFormat::Step step) {
  for (int k = 0; k < format.count; ++k)
    if (format.steps[k] == step) return true;
  return false;
}

// A date the format gives, before validation: fields as strptime() sets them.
struct Fields {
  int year = 0;
  int month = 0;  // 1-12; 0 when not given
  int day = 0;    // 1-31; 0 when not given
  int day_of_year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;       // %S, or the whole part of %OS
  double seconds = -1;  // %OS's value; -1 when not given
  bool hour_12 = false;
  bool pm = false;
  bool has_offset = false;
  int64_t offset = 0;  // seconds east of UTC
};

struct Cursor {
  const char *p;
  const char *end;
};

// A number as strptime() takes it: spaces skipped, then one digit, then more
// while fewer than `width` were read and another would not pass `most`.
bool take_number(Cursor *at, int least, int most, int width, int *value) {
  while (at->p < at->end && *at->p == ' ') ++at->p;
  if (at->p == at->end || !tolvar::is_digit(*at->p)) return false;
  int v = 0;
  do {
    v = v * 10 + (*at->p++ - '0');
  } while (--width > 0 && v * 10 <= most && at->p < at->end && tolvar::is_digit(*at->p));
  if (v < least || v > most) return false;
  *value = v;
  return true;
}

// A case-blind match of `word` at the cursor, which it passes on success.
bool take_word(Cursor *at, const char *word) {
  size_t n = strlen(word);
  if (static_cast<size_t>(at->end - at->p) < n || strncasecmp(at->p, word, n) != 0) return false;
  at->p += n;
  return true;
}

bool take_month_name(Cursor *at, int *month) {
  static const char *const kFull[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  static const char *const kShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int k = 0; k < 12; ++k) {
    if (take_word(at, kFull[k]) || take_word(at, kShort[k])) {
      *month = k + 1;
      return true;
    }
  }
  return false;
}

// Seconds with a fraction: white space, one or two digits, then a point and
// any digits. R hands %OS to a number converter that would also take signs
// and exponents; no written seconds look like that.
bool take_seconds(Cursor *at, Fields *fields) {
  while (at->p < at->end && is_space(*at->p)) ++at->p;
  const char *start = at->p;
  while (at->p < at->end && tolvar::is_digit(*at->p) && at->p - start < 2) ++at->p;
  if (at->p == start) return false;
  const int whole = at->p - start == 2 ? (start[0] - '0') * 10 + (start[1] - '0') : start[0] - '0';
  const char *fraction = at->p;
  size_t fraction_len = 0;
  if (at->p < at->end && *at->p == '.') {
    fraction = ++at->p;
    while (at->p < at->end && tolvar::is_digit(*at->p)) ++at->p;
    fraction_len = static_cast<size_t>(at->p - fraction);
  }
  const double value = tolvar::seconds_field_value(whole, fraction, fraction_len);
  if (!(value < 61.0)) return false;
  fields->seconds = value;
  fields->second = static_cast<int>(floor(value));
  return true;
}

// +hhmm or -hhmm, R's RFC 822 form, within 14 hours either way.
bool take_offset(Cursor *at, Fields *fields) {
  while (at->p < at->end && *at->p == ' ') ++at->p;
  if (at->end - at->p < 5 || !tolvar::is_sign(*at->p)) return false;
  const bool negative = *at->p == '-';
  const int hours = tolvar::two_digits(at->p + 1);
  const int minutes = tolvar::two_digits(at->p + 3);
  if (hours < 0 || minutes < 0 || minutes >= 60 || hours * 100 + minutes > 1400) return false;
  at->p += 5;
  const int64_t magnitude = int64_t(hours) * 3600 + int64_t(minutes) * 60;
  fields->has_offset = true;
  fields->offset = negative ? -magnitude : magnitude;
  return true;
}

bool take_step(const DateFormat &format, int k, Cursor *at, Fields *f) {
  int value;
  switch (format.steps[k]) {
    case DateFormat::literal:
      if (at->p == at->end || *at->p != format.literals[k]) return false;
      ++at->p;
      return true;
    case DateFormat::spaces:
      while (at->p < at->end && is_space(*at->p)) ++at->p;
      return true;
    case DateFormat::year: return take_number(at, 0, 9999, 4, &f->year);
    case DateFormat::year_2:
      if (!take_number(at, 0, 99, 2, &value)) return false;
      f->year = value >= 69 ? 1900 + value : 2000 + value;
      return true;
    case DateFormat::month: return take_number(at, 1, 12, 2, &f->month);
    case DateFormat::month_name: return take_month_name(at, &f->month);
    case DateFormat::day: return take_number(at, 1, 31, 2, &f->day);
    case DateFormat::day_of_year: return take_number(at, 1, 366, 3, &f->day_of_year);
    case DateFormat::hour: f->hour_12 = false; return take_number(at, 0, 24, 2, &f->hour);
    case DateFormat::hour_12:
      if (!take_number(at, 1, 12, 2, &value)) return false;
      f->hour = value % 12;
      f->hour_12 = true;
      return true;
    case DateFormat::minute: return take_number(at, 0, 59, 2, &f->minute);
    case DateFormat::second: f->seconds = -1; return take_number(at, 0, 61, 2, &f->second);
    case DateFormat::seconds: return take_seconds(at, f);
    case DateFormat::am_pm:
      if (take_word(at, "AM")) {
        f->pm = false;
        return true;
      }
      if (!take_word(at, "PM")) return false;
      f->pm = true;
      return true;
    case DateFormat::utc_offset: return take_offset(at, f);
  }
  return false;
}

// The shortcut of a format whose steps are three fixed-width numbers, one
// each of day, month and year, between literal bytes other than digits.
// The steps read such a cell of digits in those places the same way: each
// number takes exactly its width (a valid day starts with a digit of 0-3, a
// valid month with 0 or 1, so no number stops short; a year takes its four
// digits or %y its two), each literal its byte, and the cell ends there.
FixedDateShape fixed_date_shape(const DateFormat &format) {
  FixedDateShape shape = {};
  if (format.count != 5) return shape;
  int position = 0;
  int fields = 0;
  for (int k = 0; k < format.count; ++k) {
    const DateFormat::Step step = format.steps[k];
    if (k % 2 == 1) {
      if (step != DateFormat::literal || tolvar::is_digit(format.literals[k])) return shape;
      shape.separator_at[k / 2] = static_cast<unsigned char>(position);
      shape.separator[k / 2] = format.literals[k];
      position += 1;
      continue;
    }
    const unsigned char at = static_cast<unsigned char>(position);
    if (step == DateFormat::day) {
      shape.day_at = at;
      fields |= 1;
    } else if (step == DateFormat::month) {
      shape.month_at = at;
      fields |= 2;
    } else if (step == DateFormat::year || step == DateFormat::year_2) {
      shape.year_at = at;
      shape.two_digit_year = step == DateFormat::year_2;
      fields |= 4;
      if (step == DateFormat::year) position += 2;
    } else {
      return shape;
    }
    position += 2;
  }
  shape.usable = fields == 7;
  shape.length = static_cast<unsigned char>(position);
  return shape;
}

// A cell in the fixed shape, read at once into days since 1970-01-01; false
// for any other cell, which the steps then read (or refuse). In line: both
// readers of dates try it first on every cell.
TOLVAR_ALWAYS_INLINE bool read_fixed_date(const FixedDateShape &shape, const char *text,
                                          size_t len, int64_t *days) {
  if (len != shape.length || text[shape.separator_at[0]] != shape.separator[0] ||
      text[shape.separator_at[1]] != shape.separator[1])
    return false;
  const int day = tolvar::two_digits(text + shape.day_at);
  const int month = tolvar::two_digits(text + shape.month_at);
  int year = tolvar::two_digits(text + shape.year_at);
  if (year < 0) return false;
  if (shape.two_digit_year) {
    year += year >= 69 ? 1900 : 2000;
  } else {
    const int low = tolvar::two_digits(text + shape.year_at + 2);
    if (low < 0) return false;
    year = year * 100 + low;
  }
  if (month < 1 || month > 12 || day < 1 || day > tolvar::days_in_month(year, month)) return false;
  *days = tolvar::days_since_epoch(year, month, day);
  return true;
}

// The cell read by the format into a local time, with R's checks: a day
// that exists in its month (or a day of the year that exists in its year),
// hour 24 only at 24:00:00, seconds below 61.
bool read_with_format(const DateFormat &format, const char *text, size_t len, LocalTime *local) {
  int64_t fixed_days;
  if (format.fixed.usable && read_fixed_date(format.fixed, text, len, &fixed_days)) {
    *local = {fixed_days * tolvar::kSecondsPerDay, 0.0, false};
    return true;
  }
  Fields f;
  Cursor at = {text, text + len};
  for (int k = 0; k < format.count; ++k)
    if (!take_step(format, k, &at, &f)) return false;
  if (at.p != at.end) return false;
  if (f.hour_12 && f.pm) f.hour += 12;
  int64_t days;
  if (f.month != 0 && f.day != 0) {
    if (f.day > tolvar::days_in_month(f.year, f.month)) return false;
    days = tolvar::days_since_epoch(f.year, f.month, f.day);
  } else {
    if (f.day_of_year > (tolvar::is_leap_year(f.year) ? 366 : 365)) return false;
    days = tolvar::days_since_epoch(f.year, 1, 1) + f.day_of_year - 1;
  }
  if (f.second >= 61) return false;
  if (f.hour == 24 && (f.minute > 0 || f.second > 0)) return false;
  local->whole = days * tolvar::kSecondsPerDay + int64_t(f.hour) * 3600 + int64_t(f.minute) * 60 +
                 f.second - f.offset;
  local->fraction = f.seconds < 0 ? 0.0 : f.seconds - f.second;
  local->has_offset = f.has_offset;
  return true;
}

}  // namespace

DateFormatFault compile_date_format(const char *format, DateFormat *compiled, const char **where) {
  compiled->count = 0;
  compiled->fixed = {};
  const DateFormatFault fault = compile_into(format, compiled, where);
  if (fault != DateFormatFault::none) return fault;
  const bool has_year =
      has_step(*compiled, DateFormat::year) || has_step(*compiled, DateFormat::year_2);
  const bool has_month =
      has_step(*compiled, DateFormat::month) || has_step(*compiled, DateFormat::month_name);
  const bool has_day = has_step(*compiled, DateFormat::day);
  // R fills a missing year, month or day from the current date; a reader
  // must not make values depend on the day it runs.
  if (!has_year || !((has_month && has_day) || has_step(*compiled, DateFormat::day_of_year)))
    return DateFormatFault::incomplete;
  compiled->fixed = fixed_date_shape(*compiled);
  return DateFormatFault::none;
}

bool read_date(const DateForms &forms, const char *text, size_t len, double *days) {
  if (forms.date == nullptr) return tolvar_is_date(text, len, days) != 0;
  int64_t fixed_days;
  if (forms.date->fixed.usable && read_fixed_date(forms.date->fixed, text, len, &fixed_days)) {
    *days = static_cast<double>(fixed_days);
    return true;
  }
  LocalTime local;
  if (!read_with_format(*forms.date, text, len, &local)) return false;
  // as.Date() keeps the day of the date-time, moved to UTC by an offset.
  *days = static_cast<double>(tolvar::floor_days(local.whole));
  return true;
}

bool read_datetime(const DateForms &forms, const char *text, size_t len, LocalTime *time) {
  if (forms.datetime == nullptr) return read_iso_datetime(text, len, time);
  return read_with_format(*forms.datetime, text, len, time);
}

bool read_time_of_day(const char *text, size_t len, double *seconds) {
  // hh:mm, then :ss and a fraction, then the 12-hour clock's AM or PM.
  if (len < 5 || text[2] != ':') return false;
  int hour = tolvar::two_digits(text);
  const int minute = tolvar::two_digits(text + 3);
  if (hour < 0 || minute < 0 || minute > 59) return false;
  size_t i = 5;
  int second = 0;
  const char *fraction = nullptr;
  size_t fraction_len = 0;
  if (i < len && text[i] == ':') {
    if (len - i < 3) return false;
    second = tolvar::two_digits(text + i + 1);
    if (second < 0 || second > 59) return false;
    i += 3;
    if (i < len && text[i] == '.') {
      fraction = text + i + 1;
      while (i + 1 < len && tolvar::is_digit(text[i + 1])) ++i;
      fraction_len = static_cast<size_t>(text + i + 1 - fraction);
      if (fraction_len == 0) return false;
      ++i;
    }
  }
  if (i < len) {
    if (text[i] == ' ') ++i;
    if (len - i != 2 || (text[i + 1] != 'M' && text[i + 1] != 'm')) return false;
    const char half = text[i];
    if (hour < 1 || hour > 12) return false;
    if (half == 'A' || half == 'a')
      hour %= 12;
    else if (half == 'P' || half == 'p')
      hour = hour % 12 + 12;
    else
      return false;
  } else if (hour > 23) {
    return false;
  }
  const double field = tolvar::seconds_field_value(second, fraction, fraction_len);
  const double whole = floor(field);
  *seconds = static_cast<double>(int64_t(hour) * 3600 + int64_t(minute) * 60 +
                                 static_cast<int64_t>(whole)) +
             (field - whole);
  return true;
}
