// The reader's second pass: columns allocated at their final length, then
// filled cell by cell from a fresh parse.
#ifndef TOLVAR_READER_PASS2_H
#define TOLVAR_READER_PASS2_H

#include <Rinternals.h>

#include "read_request.h"
#include "cells/column_types.h"
#include "reader_pass1.h"
#include "reader_rows.h"
#include "r/reader_strings.h"

// Where each column's values go: numbers and logicals straight into the
// vector's memory; text through R, with each column's recent strings kept
// so that repeated values reuse their R string. Set up once for the read;
// the columns themselves are allocated for the whole table, or afresh for
// each chunk.
struct ColumnSinks {
  SEXP result;                // the list of column vectors
  bool with_id;               // the list starts with a column of each row's input
  SEXP id_column;             // that column, else R_NilValue
  int64_t count;              // result columns filled from the cells (the id column aside)
  ColumnStorage *storage;     // how each of them is stored
  SEXP *columns;              // each column vector, for the string setter
  void **data;                // data pointer of each logical, integer or double column
  StringCache *string_cache;  // recent strings of each character column
  int64_t text_columns;       // character columns, which have string caches
  int32_t conversion_mode;    // how double cells are converted, fixed for the pass
};

// Sets up the sinks of the first pass's result columns, without columns;
// with an id column first when `with_id` is set.
void set_up_sinks(const FirstPass *pass, bool with_id, ColumnSinks *sinks);

// Allocates every result column with `nrow` rows and returns the list that
// holds them, unprotected, with `sinks` pointing into it.
SEXP allocate_columns(const FirstPass *pass, ColumnSinks *sinks, R_xlen_t nrow);

// The second pass over one input, resumable: the input's data rows are
// stored a range at a time, so that the same pass fills a whole table or
// hands on chunks (or, run over parts of an input, feeds threads).
struct InputFill {
  RowCursor cursor;
  double rows_expected;    // the first pass's data rows of this input
  double rows_filled;      // data rows stored so far
  int32_t header_pending;  // the input's header row is still to be passed over
  int32_t stops_early;     // the first pass stopped at the row limit inside this input
  int32_t done;            // the input has been read to its end and checked
};

// Starts the second pass over the input whose parser is open.
void input_fill_start(InputFill *fill, const ReadOptions *options, const FirstPass *pass,
                      double rows_expected, bool stops_early);

// Parses on and stores up to `count` of the input's next data rows into
// rows `at`, `at` + 1, ... of the sinks' columns; returns how many it
// stored. Once every row of the input has been stored it reads on to the
// end (unless the row limit ended the first pass there) and sets `done`.
// Raises when the input no longer has the first pass's shape, so that no
// write lands outside a column.
R_xlen_t fill_rows(const ReadOptions *options, ReadInput *input, const FirstPass *pass,
                   const ColumnSinks *sinks, InputFill *fill, R_xlen_t at, R_xlen_t count);

#endif
