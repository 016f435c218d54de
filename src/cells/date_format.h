// Dates, date-times and times of day as the reader recognises them: the ISO
// forms, or strptime-style formats read as R's strptime() reads them, to
// the values as.Date() and as.POSIXct() give. Nothing here calls R or
// depends on the locale (month names and AM/PM are English, as R reads
// them under LC_TIME = "C").
#ifndef TOLVAR_DATE_FORMAT_H
#define TOLVAR_DATE_FORMAT_H

#include <cstddef>
#include <cstdint>

// A date format of three numbers at fixed places, two digits each and four
// for %Y, between single literal bytes ("%d.%m.%Y", "%m/%d/%Y",
// "%Y-%m-%d", "%d-%m-%y"): a cell of exactly its width, with digits in
// those places, is read at once. Only such a cell: any other ("1.2.2024",
// " 5/ 1/2024") takes the steps, which read it as strptime() does.
struct FixedDateShape {
  bool usable;
  bool two_digit_year;  // %y rather than %Y
  unsigned char length;
  unsigned char year_at, month_at, day_at;
  unsigned char separator_at[2];
  char separator[2];
};

// A format compiled into its steps.
struct DateFormat {
  enum Step : unsigned char {
    literal,      // the byte `literal`, exactly
    spaces,       // white space in the format: any white space, or none
    year,         // %Y: up to four digits
    year_2,       // %y: two digits, 69-99 in the 1900s, else in the 2000s
    month,        // %m: 1-12
    month_name,   // %b %B %h: a full or abbreviated English name, any case
    day,          // %d %e: 1-31
    day_of_year,  // %j: 1-366
    hour,         // %H: 0-24
    hour_12,      // %I: 1-12
    minute,       // %M: 0-59
    second,       // %S: 0-61
    seconds,      // %OS: seconds with a fraction
    am_pm,        // %p: AM or PM, any case
    utc_offset    // %z: +hhmm or -hhmm, at most 14 hours
  };
  static constexpr int kMostSteps = 64;
  Step steps[kMostSteps];
  char literals[kMostSteps];
  int count;
  FixedDateShape fixed;  // the shortcut for the common date formats
};

// Why a format cannot be compiled.
enum class DateFormatFault {
  none,
  unknown_directive,  // a % directive that is not one of the steps above
  incomplete,         // no year, or neither month and day nor day of the year
  too_long            // more than kMostSteps steps
};

// Compiles `format` (NUL-terminated). On a fault, *where points at the
// directive's letter for unknown_directive.
DateFormatFault compile_date_format(const char *format, DateFormat *compiled, const char **where);

// A date-time as a cell gives it, before any time zone: `whole` counts the
// whole seconds of its wall-clock time from 1970-01-01 00:00 as if it were
// UTC, or, when the text gave an offset, the whole seconds of the instant
// in UTC; `fraction` is the part of the seconds field below one.
struct LocalTime {
  int64_t whole;
  double fraction;
  bool has_offset;
};

// The forms a read recognises: null means the ISO form.
struct DateForms {
  const DateFormat *date;
  const DateFormat *datetime;
};

// The value as.Date() gives, as days since 1970-01-01.
bool read_date(const DateForms &forms, const char *text, size_t len, double *days);

// The date-time before any time zone; its POSIXct value in UTC is
// whole + fraction.
bool read_datetime(const DateForms &forms, const char *text, size_t len, LocalTime *time);

// A time of day, hh:mm, hh:mm:ss or hh:mm:ss.fff with hours 00-23, or with
// hours 01-12 followed by AM or PM (any case), after one space or none:
// seconds since midnight.
bool read_time_of_day(const char *text, size_t len, double *seconds);

// The ISO date-time of tolvar_is_datetime, before any time zone.
bool read_iso_datetime(const char *text, size_t len, LocalTime *time);

#endif
