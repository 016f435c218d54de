// The .Call routine that queries or sets the conversion mode from R.
#ifndef TOLVAR_STRTOD_MODE_H
#define TOLVAR_STRTOD_MODE_H

#include <Rinternals.h>

#ifdef __cplusplus
extern "C" {
#endif

/* With NULL: returns the current mode (choosing it first if needed). With
 * an integer scalar from 0 to 4: sets the mode and returns the previous
 * one. Anything else raises "'mode' must be a single integer from 0 to 4". */
SEXP C_strtod_mode(SEXP mode);

#ifdef __cplusplus
}
#endif

#endif  // TOLVAR_STRTOD_MODE_H
