// The .Call routine C_strtod_mode: query or set the conversion mode from R.
#include "strtod_mode.h"

#include <R.h>
#include <Rinternals.h>

#include "numeric_init.h"

extern "C" SEXP C_strtod_mode(SEXP mode) {
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  const int32_t previous = tolvar_strtod_mode;
  if (mode == R_NilValue) return Rf_ScalarInteger(previous);

  // An integer NA is INT_MIN, outside 0..4, so it is refused with the rest.
  if (TYPEOF(mode) != INTSXP || XLENGTH(mode) != 1 ||
      INTEGER(mode)[0] < TOLVAR_STRTOD_DOUBLE_FAST || INTEGER(mode)[0] > TOLVAR_STRTOD_DOUBLE) {
    Rf_error("'mode' must be a single integer from 0 to 4");
  }
  tolvar_strtod_mode = INTEGER(mode)[0];
  return Rf_ScalarInteger(previous);
}
