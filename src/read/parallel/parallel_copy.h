// The kept numbers copied into the result columns on several threads: each
// block of rows goes to its own rows of every column, so the threads never
// write to the same place, and the page faults of filling the columns are
// taken on every thread at once.
#ifndef TOLVAR_PARALLEL_COPY_H
#define TOLVAR_PARALLEL_COPY_H

#include <cstddef>

#include "read/kept_numbers.h"

// Copies every kept block out (and hands it back), on up to `threads`
// threads; on the calling thread alone when there is one block, one
// thread, or no thread can be started. Never calls back the caller's host,
// so nothing unwinds while threads run: all are joined when it returns.
void copy_kept_numbers(KeptNumbers *kept, const KeptCopy &copy, KeptBlock **blocks,
                       int64_t *first_rows, size_t threads);

#endif
