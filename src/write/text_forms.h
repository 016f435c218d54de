// The text form of each value the writer writes, chosen so that the
// reader reads it back as the same value: every function writes into a
// buffer of at least the given bound and returns the bytes written.
// Nothing here allocates, calls R or keeps state; every function may run
// on any thread.
#ifndef TOLVAR_WRITE_TEXT_FORMS_H
#define TOLVAR_WRITE_TEXT_FORMS_H

#include <cstddef>
#include <cstdint>

// The longest texts of each kind: "-1.7976931348623157e+308"; "-2147483647";
// "-9223372036854775807"; a date of a year as wide as an int ("-2147483648-
// 12-31"); that date with a time of day and a fraction as long as the
// smallest subnormal's, "Z" and room to spare.
constexpr size_t kDoubleTextBound = 24;
constexpr size_t kIntegerTextBound = 11;
constexpr size_t kInteger64TextBound = 20;
constexpr size_t kDateTextBound = 17;
constexpr size_t kDateTimeTextBound = 400;

// The reader's conversion of decimal text to a double, against which a
// double's text is checked; null where none can run off R's main thread.
typedef double (*DoubleReadBack)(const char *text, size_t len);

// R's NA of doubles: a NaN whose low word is 1954 (R_IsNA without R).
bool is_r_na(double value);

// The shortest text that reads back to `value` (through `read_back`, where
// given): "Inf", "-Inf" and "NaN" for the values that are not finite.
size_t format_double(double value, DoubleReadBack read_back, char *out);

size_t format_integer(int32_t value, char *out);
size_t format_integer64(int64_t value, char *out);

// A date given as days since 1970-01-01, a fractional day counted as the
// day it falls in: YYYY-MM-DD for the years 0000 to 9999, and R's form
// beyond them (an unpadded, maybe negative year); "Inf", "-Inf" or "NaN".
// Returns 0 for a year beyond an int, which R formats as NA.
size_t format_date(double days, char *out);

// A POSIXct instant: YYYY-MM-DDThh:mm:ssZ in UTC with the fewest fraction
// digits that the reader's date-time conversion reads back to the very
// same double; otherwise as format_date.
size_t format_datetime(double seconds, char *out);

#endif
