// Warnings that suggest an option when a read looks like it missed one.
#ifndef TOLVAR_READER_SUGGESTIONS_H
#define TOLVAR_READER_SUGGESTIONS_H

#include <cstdint>

#include <Rinternals.h>

// The columns (0-based, `count` of them) that were read as character but
// hold numbers with a decimal comma (and, when `grouped`, grouping dots).
void suggest_decimal_comma(SEXP names, const int64_t *columns, int64_t count, bool grouped);

#endif
