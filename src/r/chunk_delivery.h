// What the reader tells R while it reads: which input it is in (so that a
// message about several inputs can name the one it is about), and the
// chunks of a chunked read, handed to the caller's callback.
#ifndef TOLVAR_CHUNK_DELIVERY_H
#define TOLVAR_CHUNK_DELIVERY_H

#include <cstdint>

#include <Rinternals.h>

// Sets `input` in the environment `state` to the 1-based number of the
// input being read, or removes it when `index` is negative. Nothing happens
// when `state` is R_NilValue.
void mark_current_input(SEXP state, int64_t index);

// Makes `columns` a data frame of `nrow` rows named `names` and calls
// callback(chunk, pos), `pos` being the 1-based index in the table of the
// chunk's first row. Returns false when the callback returned FALSE. An
// error in the callback unwinds from here, as any R error does.
bool deliver_chunk(SEXP callback, SEXP columns, SEXP names, double nrow, double pos);

#endif
