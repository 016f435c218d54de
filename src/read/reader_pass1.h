// The reader's first pass: header detection, column names, column types
// (given or inferred), every row and kept cell checked, data rows counted.
#ifndef TOLVAR_READER_PASS1_H
#define TOLVAR_READER_PASS1_H

#include <cstdint>

#include <Rinternals.h>

#include "read_request.h"

// Whether every cell fed to an inferred column is a date, and whether every
// one is a date or a date-time. Each flag only falls.
struct DateGuess {
  int32_t dates;
  int32_t datetimes;
};

// What the first pass learnt about the input; it keeps no cell text.
struct FirstPass {
  SEXP names;                // every column's name; R_NilValue before the first non-blank row
  PROTECT_INDEX names_slot;  // the caller's protection slot that holds `names`
  int32_t *types;            // ncol column type codes; COLUMN_SKIP for columns left out
  tolvar_infer *inference;   // ncol inference records, used for inferred columns
  DateGuess *date_guesses;   // ncol records when dates are guessed, else null
  int64_t ncol;              // cells every row must have; 0 before the first non-blank row
  int64_t *checked;          // the columns whose cells are typed and checked, in input order
  int64_t checked_count;
  int64_t *result_columns;  // the column of each result column, in result order
  int64_t result_count;
  int32_t effective_header;  // the first non-blank row is the header
  double data_rows;          // data rows counted
  int32_t stopped_early;     // the row limit ended the pass before the end of the input
};

// Starts a first pass whose names the caller keeps protected in `names_slot`
// (taken with PROTECT_WITH_INDEX, and released by the caller).
void first_pass_start(FirstPass *pass, PROTECT_INDEX names_slot);

// Reads the rows of the parser open on `input`, to the end of the input or
// to the row limit, with the checks at the end. The types of inferred
// columns are settled at the end.
void run_first_pass(const ReadOptions *options, ReadInput *input, FirstPass *pass);

#endif
