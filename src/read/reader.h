// The reader: one request from its options and input to the R result.
#ifndef TOLVAR_READER_H
#define TOLVAR_READER_H

#include <Rinternals.h>

// The body that R_UnwindProtect runs for one ReadRequest: returns the data
// frame, or the sniff list when the request's options ask for a sniff.
SEXP read_csv_body(void *data);

// The unwind clean-up of a ReadRequest: releases whatever the reader left
// open on its input.
void cleanup_request(void *data, Rboolean jump);

#endif
