// The .Call entry point of write_csv().
#ifndef TOLVAR_WRITE_CSV_H
#define TOLVAR_WRITE_CSV_H

#include <Rinternals.h>

extern "C" {
// Writes `frame`, a list of columns of the kinds `kinds` names (checked by
// write_csv()'s R code), to the path `file` or, when it is NULL, through
// `write_function`, an R function that writes one raw vector to a
// connection. `options` is the named list of write_csv()'s checked options.
SEXP C_write_csv(SEXP frame, SEXP kinds, SEXP names, SEXP file, SEXP write_function, SEXP options);
}

#endif
