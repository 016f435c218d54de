// The reader: what a read's caller runs, in order. plan_read settles the
// delimiter and runs the first pass; then the caller either reports the
// plan (a sniff) or allocates the columns and runs fill_columns
// (reader_pass2.h); release_read ends the read on every path.
#ifndef TOLVAR_READER_H
#define TOLVAR_READER_H

#include "read_request.h"
#include "reader_pass1.h"

// The delimiter, when it is to be found, comes from the first records;
// the first pass then settles the shape and the types. `other_delimiter` is
// set to a delimiter on which the first records split evenly when the read
// found one column with a delimiter that was given and suggestions are
// asked for, else 0. False, with the request's fault, when the input breaks
// a rule or cannot be read.
bool plan_read(ReadRequest *request, ReadPlan *plan, unsigned char *other_delimiter);

// Makes input `index` of a read of several inputs the request's current
// input (request->input), keeping the one it was, its spool included, for
// later. Nothing happens for a read of one input.
void select_input(ReadRequest *request, int64_t index);

// Releases whatever the read holds open: parser, stages, input, spool and
// memory. Safe to repeat, and on a request that was never run.
void release_read(ReadRequest *request);

#endif
