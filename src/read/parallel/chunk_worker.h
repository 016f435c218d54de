// What a worker thread reads a chunk of the input with, in either pass: a
// request of its own (the read's options and input, with a pass and a fault
// of its own and a silent host, so that nothing it does reaches R), room
// for its rows, and a parser over the chunk's bytes.
#ifndef TOLVAR_CHUNK_WORKER_H
#define TOLVAR_CHUNK_WORKER_H

#include <cstddef>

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

// After a row of a chunk that started at `start`: whether the next row
// starts at or past `limit` (UINT64_MAX for a chunk that reads to the end
// of the input), where the chunk ends; *next is then that row's start.
bool chunk_ends_here(const ChunkWorker *worker, uint64_t start, uint64_t limit, uint64_t *next);

// Whether a worker should look, after `row`, whether it is asked to stop.
inline bool time_to_look_for_stop(double row) {
  constexpr uint64_t EVERY_ROWS = 4096;
  return (uint64_t)row % EVERY_ROWS == 0;
}

// Ends the worker's parse.
void end_chunk_parse(ChunkWorker *worker);

#endif
