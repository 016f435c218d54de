// Worker threads that take the chunks of a read in order, as the main
// thread publishes them, and a main thread that consumes their results in
// that order.
//
// The pool knows nothing of CSV or of R: a chunk is a number, and the work
// on it is the caller's function, which writes only into memory that the
// caller set aside for that chunk. The main thread publishes chunks as it
// prepares them, waits for chunk after chunk with a time limit (so that
// between waits it can do its own work: make R strings, update progress,
// check for an interrupt), and releases each chunk when it has taken what
// it needs from it. Workers run at most `ahead` chunks beyond the oldest
// chunk not yet released, so the caller can keep the chunks' memory in a
// ring of `ahead` slots: chunk k in slot k % ahead.
//
// Every function is noexcept: a failure of the standard library's locks
// ends the process rather than throw through R's frames.
//
// The pool is a plain pointer that the read's release can stop: an R error
// or an interrupt that unwinds the main thread joins every worker before
// any memory they write to goes away.
#ifndef TOLVAR_CHUNK_POOL_H
#define TOLVAR_CHUNK_POOL_H

#include <cstddef>

struct ChunkPool;

// The work on one chunk, on worker number `worker` (0 to workers - 1),
// which may keep state of its own. It should look at
// chunk_pool_stopping(pool) now and then, and return early when it is set.
typedef void (*ChunkWork)(const ChunkPool *pool, void *context, size_t chunk, size_t worker);

// Starts `workers` threads (at least 1); no chunk is published yet. Null
// when the threads cannot be started; the caller then does the work
// itself, chunk by chunk. A caller that `keeps_busy` meanwhile (making R
// strings, say) has its processor left to it while there are others.
ChunkPool *chunk_pool_start(size_t workers, size_t ahead, ChunkWork work, void *context,
                            bool keeps_busy) noexcept;

// Chunks 0 to count - 1 are ready to be worked on (count only grows).
void chunk_pool_publish(ChunkPool *pool, size_t count) noexcept;

// Waits at most `milliseconds` for published `chunk` to be done; true when
// it is. The work's writes for the chunk are visible to the caller once
// this returns true.
bool chunk_pool_wait(ChunkPool *pool, size_t chunk, int milliseconds) noexcept;

// The main thread is done with `chunk` and every chunk before it: their
// slots may be used again, and the workers may go further ahead.
void chunk_pool_release(ChunkPool *pool, size_t chunk) noexcept;

// Whether the workers have been asked to stop.
bool chunk_pool_stopping(const ChunkPool *pool) noexcept;

// Asks the workers to stop after what they are doing, joins them and frees
// the pool. Does nothing on null. Never calls R; safe in an unwind clean-up.
void chunk_pool_stop(ChunkPool *pool) noexcept;

#endif
