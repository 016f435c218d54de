// The chunk pool: every chunk worked on once, consumed in order, workers
// never further ahead than allowed (and never on a chunk not published),
// and a stop that joins every worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "read/parallel/chunk_pool.h"

namespace {

struct Counting {
  std::vector<std::atomic<int>> runs;
  std::vector<long> results;  // each chunk's own slot
  std::atomic<size_t> released{0};
  std::atomic<size_t> most_ahead{0};
  size_t delay_every = 0;
  explicit Counting(size_t count) : runs(count), results(count, 0) {}
};

void count_chunk(const ChunkPool *, void *context, size_t chunk, size_t) {
  Counting *c = static_cast<Counting *>(context);
  c->runs[chunk]++;
  size_t ahead = chunk + 1 - c->released.load();
  size_t seen = c->most_ahead.load();
  while (ahead > seen && !c->most_ahead.compare_exchange_weak(seen, ahead)) {
  }
  long sum = 0;
  for (size_t k = 0; k <= chunk % 1000; k++) sum += long(k * chunk);
  if (c->delay_every && chunk % c->delay_every == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  c->results[chunk] = sum;
}

long expected_result(size_t chunk) {
  long sum = 0;
  for (size_t k = 0; k <= chunk % 1000; k++) sum += long(k * chunk);
  return sum;
}

TEST(ChunkPool, EveryChunkOnceInOrderWithinTheLimitAhead) {
  for (size_t workers : {1u, 2u, 3u, 4u, 7u}) {
    for (size_t count : {0u, 1u, 5u, 300u}) {
      Counting c(count);
      c.delay_every = 37;
      const size_t ahead = 2 * workers;
      ChunkPool *pool = chunk_pool_start(workers, ahead, count_chunk, &c, workers % 2 == 0);
      ASSERT_NE(pool, nullptr);
      // Published in two steps, as a reader publishes chunks as it goes.
      chunk_pool_publish(pool, count / 2);
      chunk_pool_publish(pool, count);
      for (size_t chunk = 0; chunk < count; chunk++) {
        while (!chunk_pool_wait(pool, chunk, 50)) {
        }
        EXPECT_EQ(c.results[chunk], expected_result(chunk)) << chunk;
        c.released = chunk + 1;
        chunk_pool_release(pool, chunk);
      }
      chunk_pool_stop(pool);
      for (size_t chunk = 0; chunk < count; chunk++) EXPECT_EQ(c.runs[chunk].load(), 1);
      EXPECT_LE(c.most_ahead.load(), ahead) << workers << " workers";
    }
  }
}

void slow_chunk(const ChunkPool *pool, void *, size_t, size_t) {
  // A long chunk that looks for the stop, as the reader's rows do.
  for (int k = 0; k < 2000 && !chunk_pool_stopping(pool); k++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ChunkPool, StopJoinsWorkersPromptlyMidRead) {
  ChunkPool *pool = chunk_pool_start(3, 6, slow_chunk, nullptr, false);
  ASSERT_NE(pool, nullptr);
  chunk_pool_publish(pool, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(chunk_pool_wait(pool, 0, 1));
  auto before = std::chrono::steady_clock::now();
  chunk_pool_stop(pool);
  auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, std::chrono::milliseconds(200));
}

TEST(ChunkPool, StopBeforeAnyWaitAndNullAreSafe) {
  Counting c(50);
  ChunkPool *pool = chunk_pool_start(2, 2, count_chunk, &c, true);
  ASSERT_NE(pool, nullptr);
  chunk_pool_publish(pool, 50);
  chunk_pool_stop(pool);  // workers blocked on the limit ahead are woken and joined
  chunk_pool_stop(nullptr);
  for (size_t chunk = 0; chunk < 50; chunk++) EXPECT_LE(c.runs[chunk].load(), 1);
}

}  // namespace
