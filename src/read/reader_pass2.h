// The reader's second pass: columns allocated at their final length, then
// filled cell by cell from a fresh parse.
#ifndef TOLVAR_READER_PASS2_H
#define TOLVAR_READER_PASS2_H

#include <Rinternals.h>

#include "read_request.h"
#include "reader_pass1.h"
#include "r/reader_strings.h"

// Where each column's values go: numbers and logicals straight into the
// vector's memory; text through R, with each column's recent strings kept
// so that repeated values reuse their R string.
struct ColumnSinks {
  SEXP result;                // the list of column vectors
  SEXP *columns;              // each column vector, for the string setter
  void **data;                // data pointer of each logical, integer or double column
  StringCache *string_cache;  // recent strings of each character column
  int32_t conversion_mode;    // how double cells are converted, fixed for the pass
};

// Allocates the columns of the first pass's types at its row count and
// returns the list that holds them, unprotected, with `sinks` set up over it.
SEXP allocate_columns(const FirstPass *pass, ColumnSinks *sinks);

// Parses the input again, through the parser open on `input`, and stores
// every data cell into its column. Raises when the input no longer has the
// first pass's shape, so that no write lands outside a column.
void fill_columns(const ReadOptions *options, ReadInput *input, const FirstPass *pass,
                  const ColumnSinks *sinks);

#endif
