// The record of one read: its options, the state of its input, its memory,
// the fault that stopped it, and the host it reports progress to. The
// caller builds it, hands it to the reader and releases it (release_read)
// on every path.
#ifndef TOLVAR_READ_REQUEST_H
#define TOLVAR_READ_REQUEST_H

#include <cstdint>
#include <cstdio>

#include "arena.h"
#include "io/input_source.h"
#include "read_fault.h"
#include "read_options.h"
#include "vex.h"

// What lives for the whole read of an input: where its bytes come from,
// fixed at entry, and the input layer, whose spool keeps a read-once input
// for the passes after the first.
struct ReadSource {
  const char *path;             // file path in the native encoding; null for text
  const char *open_path;        // what is opened when it is not `path` (which then names
                                // the input in messages), else null
  const char *text;             // text input (UTF-8 unless an encoding is given); null for a file
  uint64_t text_len;            // byte length of text
  const char *spool_directory;  // where a copy of a read-once file may go
  InputSource source;           // the input layer: the open pass and its spool
};

// What lives for one pass over an input: its stages and its parser.
struct ReadPass {
  ByteSource *stages;      // what the parser reads: the pass, converted and with lines
                           // dropped as the options ask; null between passes
  ByteSource *transcoder;  // the converting stage among them, else null
  // The stages' own report after each read: a read failed (failure() says
  // why), or the text stopped at bytes not valid in its encoding (the
  // offset, in what the parser was handed, of the first; else NO_OFFSET).
  bool read_failed;
  int read_errno;  // a failed read of the input file by offset (a worker's), else 0
  uint64_t invalid_at;
  vex_csv_parser *parser;  // live parser, else null
  bool progress_in_rows;   // the pass counts rows (else input bytes)
};

// What the reader reports to whoever runs it, now and then, on the thread
// that runs the read: a progress bar and a chance to interrupt. Either may
// be null. `poll` may not return (an interrupt unwinds the read), so the
// reader's frames hold nothing that needs destroying.
struct ReadHost {
  void *context;
  // A pass starts: `total` units of work (rows or input bytes), -1 unknown.
  void (*start_progress)(void *context, const char *name, double total);
  // The pass has done `done` units (NaN: no progress to show); may unwind
  // the read, as an interrupt does.
  void (*poll)(void *context, double done);
  // The read has reached a named point ("second pass opened"), where a
  // test may change the input at a known moment.
  void (*reached)(void *context, const char *stage);
  // Room for the numbers the first pass keeps, made where the result will
  // lie, so that they are never copied: `columns` columns of up to `rows`
  // doubles, column k's from the result on, *stride values apart; null when
  // the host has no such room (or none is set).
  double *(*kept_room)(void *context, int64_t columns, double rows, int64_t *stride);
};

struct KeptNumbers;
struct KeptText;
struct ParallelFill;
struct ParallelScan;
struct ParallelRead;
struct ChunkPool;

// A plain record, all zero but for what the caller fills. A read of
// several inputs, which make one table, lists them in `inputs`; `input` is
// then the one being read (select_input moves between them, with no pass
// open), each waiting one keeping its spool between the passes.
struct ReadRequest {
  ReadOptions options;
  ReadSource input;
  ReadSource *inputs;  // input_count of them, or null for one input, `input` alone
  int64_t input_count;
  int64_t current_input;  // index of the input in `input`
  ReadPass pass;          // the pass open on `input`, if any
  ReadHost host;
  Arena arena;               // memory that lives for the read
  ReadFault fault;           // what stopped the read, when a step returned false
  ParallelFill *parallel;    // the second pass's workers and batches, while they run
  ParallelScan *scan;        // the first pass's workers and chunks, while they run
  ParallelRead *chunk_read;  // the second pass's chunk workers, while they run
  ChunkPool *copy;           // the threads copying kept numbers out, while they run
  KeptNumbers *kept;         // the numbers the first pass keeps for the result, if any
  KeptText *kept_text;       // the text the first pass keeps for the result, if any
};

// Memory for the read: `count` items of `size` bytes, or null with an
// out-of-memory fault recorded.
void *read_alloc(ReadRequest *request, size_t count, size_t size);

#endif
