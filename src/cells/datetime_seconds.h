// How a date-time's seconds field becomes part of its instant, shared by
// the reader's recogniser and the writer, which looks for the fewest
// fraction digits that the reader takes back to the same instant.
#ifndef TOLVAR_DATETIME_SECONDS_H
#define TOLVAR_DATETIME_SECONDS_H

#include <cstddef>
#include <cstdint>

namespace tolvar {

// A seconds field, "ss" or "ss." and one or more digits, as R's %OS reads
// it: its decimal value rounded to the nearest double.
double seconds_field_value(const char *field, size_t len);

// The instant `minute_start` seconds (whole, UTC) plus a seconds field of
// value `field`: R adds the field's whole part to the whole seconds,
// exactly, and its fraction to that sum at the end, in one rounding.
double instant_with_seconds(int64_t minute_start, double field);

}  // namespace tolvar

#endif
