// The reader's second pass: columns allocated at their final length,
// filled cell by cell from a fresh parse, and assembled into a data frame.
#ifndef TOLVAR_READER_PASS2_H
#define TOLVAR_READER_PASS2_H

#include <Rinternals.h>

#include "read_request.h"
#include "reader_pass1.h"

// Reads the input again into columns of the first pass's types and returns
// the data frame. Releases the objects the first pass protected.
SEXP read_second_pass(ReadRequest *request, const FirstPass *pass);

// The data frame of an input without any non-blank row.
SEXP make_empty_data_frame(void);

#endif
