// The record that one call of C_read_csv or C_sniff_csv fills and hands to
// the parser set-up, both reader passes and the unwind clean-up.
#ifndef TOLVAR_READ_REQUEST_H
#define TOLVAR_READ_REQUEST_H

#include <cstdint>
#include <cstdio>

#include <Rinternals.h>

#include "tolvar.h"
#include "vex.h"

// Lives on the stack of the entry point for one call. It must stay a plain
// record: R errors and interrupts unwind through the frames that hold it.
struct ReadRequest {
  FILE *file;              // open input file during a pass over a file, else null
  vex_csv_parser *parser;  // live parser, else null
  const char *text;        // text input, translated to UTF-8; null for a file
  uint64_t text_len;       // byte length of text
  uint64_t text_pos;       // read position of the in-memory read callback
  int32_t row_truncated;   // the parser warned that a row did not fit its buffer
  int32_t quote_unclosed;  // the parser warned of a quote open at end of input
  const char *path;        // file path in the native encoding; null for text
  int32_t header;          // 1, 0, or NA_INTEGER to detect the header
  unsigned char delimiter; // field delimiter, an ASCII byte
  int32_t sniff;           // 1 for C_sniff_csv, 0 for C_read_csv
  tolvar_na_set na;        // strings that stand for NA, in UTF-8
  SEXP col_types;          // character vector of type names, or R_NilValue
};

#endif
