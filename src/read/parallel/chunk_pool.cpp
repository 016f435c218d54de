#include "read/parallel/chunk_pool.h"

#include "read/parallel/processors.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct ChunkPool {
  ChunkWork work;
  void *context;
  size_t ahead;
  int starter_processor;  // where the thread that started the pool ran, or -1
  bool starter_busy;      // it works on while the workers do

  std::mutex mutex;
  std::condition_variable chunk_done;    // the main thread waits here
  std::condition_variable room_to_take;  // workers wait here for a chunk to take
  size_t published = 0;                  // chunks that may be taken
  size_t next_chunk = 0;                 // the next chunk a worker takes
  size_t released = 0;                   // chunks before this one are released
  std::vector<size_t> done_in_slot;      // chunk k is done when slot k % ahead holds k + 1
  std::atomic<bool> stopping{false};
  std::vector<std::thread> threads;
};

namespace {

bool can_take(const ChunkPool *pool) {
  return pool->next_chunk < pool->published && pool->next_chunk < pool->released + pool->ahead;
}

// Takes the next chunk, waiting until one is published and its slot is
// free; false when the pool stops.
bool take_chunk(ChunkPool *pool, size_t *chunk) {
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->room_to_take.wait(
      lock, [pool] { return pool->stopping.load(std::memory_order_relaxed) || can_take(pool); });
  if (pool->stopping.load(std::memory_order_relaxed)) return false;
  *chunk = pool->next_chunk++;
  return true;
}

void run_worker(ChunkPool *pool, size_t worker) {
  // A new thread starts on or beside its maker's processor, and of two
  // workers that share one the system moves one away only after some
  // milliseconds: in about half of the two-thread reads measured, a tenth
  // of the read. So the workers start on the processors after the one that
  // started them, each on its own while there are enough, and leave that
  // one to a starter that works on.
  move_to_processor_after(pool->starter_processor, 1 + worker, pool->starter_busy);
  size_t chunk;
  while (take_chunk(pool, &chunk)) {
    pool->work(pool, pool->context, chunk, worker);
    {
      std::lock_guard<std::mutex> lock(pool->mutex);
      pool->done_in_slot[chunk % pool->ahead] = chunk + 1;
    }
    pool->chunk_done.notify_all();
  }
}

void join_all(ChunkPool *pool) {
  {
    // Under the mutex, so that no worker misses the wake-up between its
    // test and its wait.
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->stopping.store(true);
  }
  pool->room_to_take.notify_all();
  for (std::thread &thread : pool->threads)
    if (thread.joinable()) thread.join();
}

}  // namespace

ChunkPool *chunk_pool_start(size_t workers, size_t ahead, ChunkWork work, void *context,
                            bool keeps_busy) noexcept {
  ChunkPool *pool = new (std::nothrow) ChunkPool();
  if (pool == nullptr) return nullptr;
  pool->work = work;
  pool->context = context;
  pool->ahead = ahead < 1 ? 1 : ahead;
  pool->starter_processor = current_processor();
  pool->starter_busy = keeps_busy;
  try {
    pool->done_in_slot.assign(pool->ahead, 0);
    pool->threads.reserve(workers);
    for (size_t w = 0; w < workers; w++) pool->threads.emplace_back(run_worker, pool, w);
  } catch (const std::exception &) {
    // Out of memory or of threads: the ones started stop, and the caller
    // reads on its own.
    join_all(pool);
    delete pool;
    return nullptr;
  }
  return pool;
}

void chunk_pool_publish(ChunkPool *pool, size_t count) noexcept {
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (count > pool->published) pool->published = count;
  }
  pool->room_to_take.notify_all();
}

bool chunk_pool_wait(ChunkPool *pool, size_t chunk, int milliseconds) noexcept {
  std::unique_lock<std::mutex> lock(pool->mutex);
  return pool->chunk_done.wait_for(lock, std::chrono::milliseconds(milliseconds), [pool, chunk] {
    return pool->done_in_slot[chunk % pool->ahead] == chunk + 1;
  });
}

void chunk_pool_release(ChunkPool *pool, size_t chunk) noexcept {
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (chunk + 1 > pool->released) pool->released = chunk + 1;
  }
  pool->room_to_take.notify_all();
}

bool chunk_pool_stopping(const ChunkPool *pool) noexcept {
  return pool->stopping.load(std::memory_order_relaxed);
}

void chunk_pool_stop(ChunkPool *pool) noexcept {
  if (pool == nullptr) return;
  join_all(pool);
  delete pool;
}
