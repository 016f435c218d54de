// What a read is asked to do, settled once from the routine's arguments
// before any input is opened, and never changed while the input is read.
#ifndef TOLVAR_READ_OPTIONS_H
#define TOLVAR_READ_OPTIONS_H

#include <cstdint>

#include <Rinternals.h>

#include "tolvar.h"

struct ReadOptions {
  int32_t header;             // 1, 0, or NA_INTEGER to detect the header
  unsigned char delimiter;    // field delimiter, an ASCII byte
  int32_t sniff;              // 1: report the input's shape; 0: read it into a data frame
  tolvar_na_set na;           // strings that stand for NA, in UTF-8
  const int32_t *col_types;   // given column type codes; null to infer every column
  int64_t col_types_count;    // 1 (one type for every column) or one per column
};

// Checks the routines' arguments that need no translation, in the order
// users see their messages, and returns the delimiter byte.
unsigned char check_read_arguments(SEXP file, SEXP text, SEXP delimiter, SEXP na, SEXP col_types);

// Fills the options from checked arguments. The arrays live until the
// .Call returns. Raises for an NA element of `na`.
void settle_read_options(ReadOptions *options, int32_t header, unsigned char delimiter, SEXP na,
                         SEXP col_types, int32_t sniff);

#endif
