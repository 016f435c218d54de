/*
 * Cuts the result's columns into groups and runs one pool chunk per group, or every group in turn
 * on the calling thread when there is no pool. The group bounds, the block list and the work
 * record are complete before any thread starts, and workers only read them.
 */
#include "read/parallel/parallel_copy.h"

#include <cmath>

#include "read/parallel/chunk_pool.h"
#include "read/parallel/chunk_worker.h"
#include "read/reader_input.h"

namespace {

constexpr double GROUP_BYTES = 4 << 20;

// Splits the result columns into groups of consecutive columns of about
// GROUP_BYTES of `rows` rows each; group g starts at starts[g]. Returns
// how many.
size_t group_columns(const KeptCopy &copy, double rows, int64_t *starts) {
  // A group closes only once it has reached the limit, so it can overshoot: at 100,000 rows,
  // doubles take 800,000 bytes each and six of them (4,800,000) fill a group.
  size_t groups = 0;
  double bytes = 0;
  for (int64_t k = 0; k < copy.count; k++) {
    if (k == 0 || bytes >= GROUP_BYTES) {
      starts[groups++] = k;
      bytes = 0;
    }
    bytes += rows * (copy.storage[k] == KeptStorage::integer ? sizeof(int32_t) : sizeof(double));
  }
  // The end bound of the last group, since group g runs to starts[g + 1].
  starts[groups] = copy.count;
  return groups;
}

struct CopyWork {
  const KeptCopy *copy;
  const KeptBlocks *blocks;
  const int64_t *group_starts;
};

void copy_group_work(const ChunkPool *, void *context, size_t g, size_t) {
  const CopyWork *work = (const CopyWork *)context;
  copy_kept_columns(*work->copy, *work->blocks, work->group_starts[g], work->group_starts[g + 1]);
}

}  // namespace

void copy_kept_numbers(ReadRequest *request, KeptNumbers *kept, const KeptCopy &copy,
                       const KeptBlocks &blocks, int64_t *group_starts) {
  const double rows = kept->rows;
  list_kept_blocks(kept, blocks.blocks, blocks.first_rows);
  const size_t groups = group_columns(copy, rows, group_starts);
  CopyWork work = {&copy, &blocks, group_starts};
  const size_t threads = (size_t)request->options.threads;
  const size_t workers = threads < groups ? threads : groups;
  // With `ahead` equal to the number of groups, no worker waits for a release, so none is made.
  ChunkPool *pool =
      workers > 1 ? chunk_pool_start(workers, groups, copy_group_work, &work, false) : nullptr;
  if (pool == nullptr) {
    for (size_t g = 0; g < groups; g++) {
      copy_group_work(nullptr, &work, g, 0);
      poll_host_quietly(request);
    }
    return;
  }
  request->copy = pool;
  chunk_pool_publish(pool, groups);
  for (size_t g = 0; g < groups; g++) {
    wait_polling(request, pool, g, NAN);
    poll_host_quietly(request);
  }
  parallel_copy_release(request);
}

void parallel_copy_release(ReadRequest *request) {
  ChunkPool *pool = request->copy;
  // Cleared first, so a repeated call stops null, which does nothing.
  request->copy = nullptr;
  chunk_pool_stop(pool);
}
