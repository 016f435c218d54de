/*
 * Packs the wall-clock times out of the column, has R convert them in one call, and scatters the
 * instants back in the same row order.
 */
#include "zone_times.h"

R_xlen_t resolve_zone_times(SEXP column, const double *fractions, const char *time_zone) {
  R_xlen_t rows = XLENGTH(column);
  double *values = REAL(column);
  R_xlen_t count = 0;
  for (R_xlen_t i = 0; i < rows; i++)
    if (fractions[i] >= 0) count++;
  if (count == 0) return -1;
  SEXP wall_clock = PROTECT(Rf_allocVector(REALSXP, count));
  double *times = REAL(wall_clock);
  for (R_xlen_t i = 0, m = 0; i < rows; i++)
    if (fractions[i] >= 0) times[m++] = values[i];

  // R resolves each distinct time once; see resolve_wall_clock() in R/.
  SEXP zone = PROTECT(Rf_ScalarString(Rf_mkCharCE(time_zone, CE_UTF8)));
  SEXP name_space = PROTECT(R_FindNamespace(PROTECT(Rf_mkString("tolvar"))));
  SEXP call = PROTECT(Rf_lang3(Rf_install("resolve_wall_clock"), wall_clock, zone));
  SEXP instants = PROTECT(Rf_eval(call, name_space));
  if (TYPEOF(instants) != REALSXP || XLENGTH(instants) != count)
    Rf_error("Cannot place date-times in time zone \"%s\"", time_zone);
  const double *placed = REAL(instants);
  R_xlen_t unplaced = -1;
  // m advances only on rows whose fraction is 0 or more: with fractions 0.5, -1, 0.25, placed[1]
  // goes to row 2.
  for (R_xlen_t i = 0, m = 0; i < rows; i++) {
    if (fractions[i] < 0) continue;
    if (ISNAN(placed[m]) && unplaced < 0) unplaced = i;
    values[i] = placed[m++] + fractions[i];
  }
  // The six include the name string protected inside the R_FindNamespace call.
  UNPROTECT(6);
  return unplaced;
}
