#include "read/parallel/parallel_copy.h"

#include "read/parallel/chunk_pool.h"

namespace {

struct CopyWork {
  const KeptCopy *copy;
  KeptBlock **blocks;
  const int64_t *first_rows;
};

void copy_block_work(const ChunkPool *, void *context, size_t k, size_t) {
  const CopyWork *work = (const CopyWork *)context;
  copy_kept_block(*work->copy, work->blocks[k], work->first_rows[k]);
}

}  // namespace

void copy_kept_numbers(KeptNumbers *kept, const KeptCopy &copy, KeptBlock **blocks,
                       int64_t *first_rows, size_t threads) {
  const size_t count = kept_block_count(kept);
  hand_over_kept_blocks(kept, blocks, first_rows);
  CopyWork work = {&copy, blocks, first_rows};
  const size_t workers = threads < count ? threads : count;
  ChunkPool *pool =
      workers > 1 ? chunk_pool_start(workers, count, copy_block_work, &work) : nullptr;
  if (pool == nullptr) {
    for (size_t k = 0; k < count; k++) copy_block_work(nullptr, &work, k, 0);
    return;
  }
  chunk_pool_publish(pool, count);
  for (size_t k = 0; k < count; k++)
    while (!chunk_pool_wait(pool, k, 1000)) {
    }
  chunk_pool_stop(pool);
}
