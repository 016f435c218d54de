// The reader's first pass: header detection, column names, column types
// (given or inferred), every row and cell checked, data rows counted.
#ifndef TOLVAR_READER_PASS1_H
#define TOLVAR_READER_PASS1_H

#include <cstdint>

#include <Rinternals.h>

#include "read_request.h"

// What the first pass learnt about the input; it keeps no cell text.
struct FirstPass {
  SEXP names;                // column names; R_NilValue before the first non-blank row
  PROTECT_INDEX names_slot;  // the caller's protection slot that holds `names`
  int32_t *types;            // ncol column type codes
  tolvar_infer *inference;   // ncol inference records; null when col_types were given
  int64_t ncol;              // cells every row must have; 0 before the first non-blank row
  int32_t effective_header;  // the first non-blank row is the header
  double data_rows;          // data rows counted
};

// Starts a first pass whose names the caller keeps protected in `names_slot`
// (taken with PROTECT_WITH_INDEX, and released by the caller).
void first_pass_start(FirstPass *pass, PROTECT_INDEX names_slot);

// Reads every row of the parser open on `input`, up to the checks at the
// end of the input. The types of inferred columns are settled at the end.
void run_first_pass(const ReadOptions *options, ReadInput *input, FirstPass *pass);

#endif
