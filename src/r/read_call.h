// One .Call's read: the reader's request, and what only R needs around it.
#ifndef TOLVAR_READ_CALL_H
#define TOLVAR_READ_CALL_H

#include <Rinternals.h>

#include "column_region.h"
#include "read/read_request.h"
#include "reader_progress.h"

// Lives on the stack of the entry point for one call. It must stay a plain
// record: R errors and interrupts unwind through the frames that hold it.
struct ReadCall {
  ReadRequest request;
  ReadProgress progress;  // the bar of the pass, when one was asked for
  SEXP col_names;         // the names given to replace the header's, or R_NilValue
  SEXP input_names;       // each input as the caller gave it, for the id column; or R_NilValue
  const char *id_name;    // name (UTF-8) of a first column holding each row's input; or null
  SEXP input_state;       // environment told which input a read's error is about; or R_NilValue
  SEXP callback;          // function(chunk, pos) of a chunked read, else R_NilValue
  double chunk_size;      // most rows in a chunk
  ColumnRegion region;    // number columns filled before R makes them vectors
};

// Clears the call: no input, options or chunks yet.
void read_call_init(ReadCall *call);

// Runs the reader over the call's request under unwind protection, so that
// every R error and interrupt passes through the read's release. Returns
// the data frame, or the sniff list when the options ask for a sniff.
SEXP run_read(ReadCall *call);

#endif
