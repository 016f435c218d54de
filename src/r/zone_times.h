// Date-times in a time zone other than UTC: the wall-clock times the second
// pass read become instants through R's own conversion, so that they are
// the very values as.POSIXct(text, tz = ) gives, DST gaps and overlaps
// included, whichever time zone code the running R uses.
#ifndef TOLVAR_ZONE_TIMES_H
#define TOLVAR_ZONE_TIMES_H

#include <Rinternals.h>

// Every cell of a date-time column whose fraction is 0 or more holds a
// wall-clock time (whole seconds as if UTC); it becomes the instant R
// gives for that time in `time_zone` (UTF-8), plus the fraction. Returns
// the first row for whose time R has no instant (as.POSIXct() gives NA,
// as in some gaps), or -1.
R_xlen_t resolve_zone_times(SEXP column, const double *fractions, const char *time_zone);

#endif
