// The routines' arguments, checked and settled into a read's options.
#ifndef TOLVAR_R_READ_OPTIONS_H
#define TOLVAR_R_READ_OPTIONS_H

#include <Rinternals.h>

#include "read_call.h"

// Checks the routines' arguments that need no translation, in the order
// users see their messages, and returns the delimiter byte.
unsigned char check_read_arguments(SEXP file, SEXP text, SEXP delimiter, SEXP na, SEXP col_types);

// Fills the options of C_read_csv and C_sniff_csv from checked arguments
// (`header` is 1, 0 or NA_INTEGER): every option they do not have keeps the
// value that gives their results. The arrays live until the .Call returns.
// Raises for an NA element of `na`.
void settle_read_options(ReadCall *call, int32_t header, unsigned char delimiter, SEXP na,
                         SEXP col_types, int32_t sniff);

// Fills the options from the named list the R functions pass, whose
// elements the R code has already checked. Raises for an element of the
// wrong type, so that a caller that skips the R checks gets an error, not a crash.
void settle_read_options_list(ReadCall *call, SEXP list);

// The element of the options list named `name`, or R_NilValue.
SEXP option_element(SEXP list, const char *name);

#endif
