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
  // For each date-time column in a zone other than UTC, the fraction of
  // the seconds of every cell whose wall-clock time (kept in the column as
  // if it were UTC) the zone's rules turn into an instant; -1 for NA cells
  // and cells that gave an offset, which hold their instant. Else null.
  double **zone_fractions;
};

// Allocates the columns of the first pass's types at its row count and
// returns the list that holds them, unprotected, with `sinks` set up over it.
SEXP allocate_columns(const ReadOptions *options, const FirstPass *pass, ColumnSinks *sinks);

// Parses the input again, through the parser open on `input`, and stores
// every data cell into its column. Raises when the input no longer has the
// first pass's shape, so that no write lands outside a column.
void fill_columns(const ReadOptions *options, ReadInput *input, const FirstPass *pass,
                  const ColumnSinks *sinks);

// Parses the input again, through the parser open on `input`, to the cell
// of 0-based data row `data_row` in result column `result_column`, and
// raises the error of a cell that is no value of its column's type: for a
// value that only turned out not to be one after the pass.
[[noreturn]] void raise_cell_error(const ReadOptions *options, ReadInput *input,
                                   const FirstPass *pass, int64_t result_column, double data_row);

#endif
