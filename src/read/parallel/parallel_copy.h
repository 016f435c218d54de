// The kept numbers copied into the result columns on several threads: each
// group of columns is filled by one thread from every block, so the
// threads never write to the same place, and the page faults of filling
// the columns are taken on every thread at once. A group holds about
// 4 MiB of the result: only its own pages of the result are being filled
// at a time, and the kept values of its columns are handed back as it
// goes, so the kept values and the result are hardly ever held whole at
// the same time.
#ifndef TOLVAR_PARALLEL_COPY_H
#define TOLVAR_PARALLEL_COPY_H

#include <cstddef>

#include "read/kept_numbers.h"

// Copies every kept block out and hands it back, on up to `threads`
// threads; on the calling thread alone when there is one group, one
// thread, or no thread can be started. `blocks` has room for the blocks,
// `group_starts` for copy.count + 1 entries. Never calls back the caller's
// host, so nothing unwinds while threads run: all are joined when it
// returns.
void copy_kept_numbers(KeptNumbers *kept, const KeptCopy &copy, const KeptBlocks &blocks,
                       int64_t *group_starts, size_t threads);

#endif
