// What worker threads read chunks of the input with, in either pass: each a
// request of its own (the read's options and input, with a pass and a fault
// of its own and a silent host, so that nothing it does reaches R), room
// for its rows and a parser over a chunk's bytes; and the crew of threads
// that takes the chunks in turn.
#ifndef TOLVAR_CHUNK_WORKER_H
#define TOLVAR_CHUNK_WORKER_H

#include <cstddef>

#include "read/parallel/chunk_pool.h"
#include "read/parallel/input_bytes.h"
#include "read/reader_pass1.h"
#include "read/reader_rows.h"

struct ChunkWorker {
  ReadRequest request;
  char *scratch;           // for numbers with marks, when the read has them
  vex_cell_info *trimmed;  // for trimmed cells, when the read trims
  vex_cell_info *padded;   // for rows made whole, when short or blank rows are kept
  unsigned char *buffer;   // the parser's, kept from chunk to chunk: its pages are touched once
  RangeReader reader;      // the chunk's bytes
};

// `count` workers for the read, from its memory (R's thread, before any
// starts); null, with the fault, when memory runs out. Their parsers'
// buffers are freed by free_chunk_workers, once no worker runs.
ChunkWorker *new_chunk_workers(ReadRequest *request, const ReadPlan *plan, size_t count);
void free_chunk_workers(ChunkWorker *workers, size_t count);

// Starts the worker's parser over the input's bytes from `start` (a row
// start), reading little past `soft_end`, and a cursor for rows after the
// input's first, counted from 0. False, with the worker's fault, when the
// parser cannot be made.
bool start_chunk_parse(ChunkWorker *worker, const ReadPlan *plan, const InputBytes *bytes,
                       uint64_t start, uint64_t soft_end, RowCursor *cursor);

// After a row of a chunk that started at `start`, pulled by `cursor`
// (whose scanned offset tells where the row ends): whether the next row
// starts at or past `limit` (UINT64_MAX for a chunk that reads to the end
// of the input), where the chunk ends; *next is then that row's start.
bool chunk_ends_here(const ChunkWorker *worker, const RowCursor *cursor, uint64_t start,
                     uint64_t limit, uint64_t *next);

// Whether a worker should look, after `row`, whether it is asked to stop.
inline bool time_to_look_for_stop(double row) {
  constexpr uint64_t EVERY_ROWS = 4096;
  return (uint64_t)row % EVERY_ROWS == 0;
}

// Ends the worker's parse.
void end_chunk_parse(ChunkWorker *worker);

#endif

// The threads of a pass over chunks, and what each reads with: one worker
// per thread and one more for R's thread, which reads a chunk itself when
// it must (the threads could not be started, or a chunk is read again).
struct ChunkCrew {
  ChunkPool *pool;  // null until started, or when the threads could not be had
  ChunkWorker *workers;
  size_t worker_count;
  ChunkWork work;
  void *context;
  bool starter_busy;  // R's thread works on while they read (it makes strings)
};

// The workers, from the read's memory; false, with the fault, when memory
// runs out.
bool set_up_chunk_crew(ReadRequest *request, const ReadPlan *plan, ChunkCrew *crew);

// Starts the read's threads on chunks 0 to count - 1, at most `slots`
// chunks ahead of the oldest one not yet released, and tells the host
// that `stage` is reached (unless it is null).
void start_chunk_crew(ReadRequest *request, ChunkCrew *crew, size_t slots, ChunkWork work,
                      void *context, size_t count, const char *stage);

// Waits until chunk k is done, polling the host with `done` meanwhile, or
// does it on R's thread when no threads run.
void wait_for_chunk(ReadRequest *request, ChunkCrew *crew, size_t k, double done);

// Waits until chunk k of a running pool is done, polling the host with
// `done` (NaN: no progress to show) every so often meanwhile.
void wait_polling(ReadRequest *request, ChunkPool *pool, size_t k, double done);

// R's thread is done with chunk k: its slot may take a later chunk.
void release_chunk(ChunkCrew *crew, size_t k);

// Whether the threads are asked to stop (a worker then ends its chunk early).
bool crew_stopping(const ChunkCrew *crew);

// The worker of R's thread.
inline ChunkWorker *own_worker(ChunkCrew *crew) { return &crew->workers[crew->worker_count - 1]; }

// Stops and joins the threads, keeping the workers for another round.
void end_chunk_round(ChunkCrew *crew);

// Stops and joins the threads, then frees the workers' buffers. Safe to
// repeat, and on a crew never started.
void stop_chunk_crew(ChunkCrew *crew);
