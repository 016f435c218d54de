// Warnings of a read that succeeded but whose result the user should know
// more about.
#ifndef TOLVAR_READER_WARNINGS_H
#define TOLVAR_READER_WARNINGS_H

#include <cstdint>

#include <Rinternals.h>

// One warning naming every column whose count of whole numbers held
// inexactly by a double is not 0, one line per column, with the col_types
// that reads them exactly. counts[k] goes with names[first + k], for every
// name from `first` on (the names before it are of no data column).
void warn_inexact_whole_numbers(SEXP names, int64_t first, const double *counts);

#endif
