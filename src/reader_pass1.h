// The reader's entry and its first pass: header detection, column names,
// column types (given or inferred), every row and cell checked, data rows
// counted; and the result of a sniff.
#ifndef TOLVAR_READER_PASS1_H
#define TOLVAR_READER_PASS1_H

#include <cstdint>

#include <Rinternals.h>

#include "read_request.h"

// What the first pass learnt about the input; it keeps no cell text.
struct FirstPass {
  SEXP names;               // protected column names; R_NilValue before the first non-blank row
  int32_t *types;           // ncol column type codes
  tolvar_infer *inference;  // ncol inference records; null when col_types were given
  int64_t ncol;             // cells every row must have; 0 before the first non-blank row
  int32_t effective_header; // the first non-blank row is the header
  double data_rows;         // data rows counted
  int protected_count;      // R objects this pass protected and still holds
};

// R type name of a column type code; any unknown code is "character".
const char *column_type_name(int type);

// The body that R_UnwindProtect runs for one request: returns the data
// frame, or the sniff list when request->sniff is set.
SEXP read_csv_body(void *data);

#endif
