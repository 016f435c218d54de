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
#include "read/read_request.h"

// Copies every kept block out, on up to the read's threads; on R's thread
// alone when there is one group, one thread, or no thread can be started.
// `blocks` has room for the blocks, `group_starts` for copy.count + 1
// entries. The blocks stay kept's. A wide table's copy may take seconds,
// so the host is polled between groups and while R's thread waits: the
// threads are the read's meanwhile (request->copy), and its release stops
// them when a poll unwinds the read.
void copy_kept_numbers(ReadRequest *request, KeptNumbers *kept, const KeptCopy &copy,
                       const KeptBlocks &blocks, int64_t *group_starts);

// Stops the copy's threads, if they run: the read's release, before any
// memory they write to goes.
void parallel_copy_release(ReadRequest *request);

#endif
