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

// A stage between the input's bytes and the parser reads from the stage
// before it through this pair.
struct ByteReader {
  vex_read_fn read;
  void *stream;
};

// Converts the input from its encoding to UTF-8 (or only looks for a
// UTF-16 or UTF-32 byte-order mark). Bytes that are not valid in the
// encoding end the converted input where they stand; the reader then
// reports them at the row they reach.
struct Transcoder {
  ByteReader from;
  const char *encoding;  // what iconv converts from; null until a byte-order mark sets it
  void *iconv;           // open conversion, else null
  unsigned char *raw;    // input bytes waiting for conversion (READ_SLICE_BYTES)
  size_t raw_begin, raw_end;
  unsigned char head[4];  // first bytes, read to look for a byte-order mark
  size_t head_begin, head_end;
  int32_t started;  // the first bytes have been looked at
  int32_t source_ended;
  // Where the converted text stands, for the message about a bad byte.
  uint64_t produced;        // bytes of UTF-8 produced
  uint64_t line_start;      // offset, in produced bytes, of the current line
  int64_t line_delimiters;  // delimiters in the current line so far
  unsigned char delimiter;
  unsigned char last_byte;  // last byte produced, to join a CR LF cut between reads
  int32_t failed;           // a byte that is not valid in the encoding was met
};

// Drops the input's first lines, counted by their line ends (LF, CR LF or
// a lone CR) whatever the quotes in them. It reads a slice at a time into
// its own buffer, whatever the parser asks for, so that skipped lines cost
// a count of their line ends and no more; the bytes after them are handed
// on from that buffer first.
struct LineSkipper {
  ByteReader from;
  double lines_left;
  int32_t pending_cr;           // the last byte dropped was a CR; an LF after it belongs to it
  uint64_t dropped;             // bytes dropped
  unsigned char *held;          // READ_SLICE_BYTES: the slice that held the last skipped line end
  size_t held_begin, held_end;  // its bytes after the skipped lines, not yet handed on
};

// The input: where its bytes come from, fixed at entry, and what is open
// on it while a pass reads it.
struct ReadInput {
  const char *path;             // file path in the native encoding; null for text
  const char *open_path;        // what is opened when it is not `path` (which then names
                                // the input in messages), else null
  const char *text;             // text input (UTF-8 unless an encoding is given); null for a file
  uint64_t text_len;            // byte length of text
  const char *spool_directory;  // where a copy of a read-once file may go
  bool spool_next_pass;         // the next pass over a read-once input keeps a copy for later ones
  InputSource source;           // the input layer: the open pass and its spool
  vex_csv_parser *parser;       // live parser, else null
  Transcoder transcoder;        // in use when `transcoding` is set
  LineSkipper skipper;          // in use when `skipping` is set
  int32_t transcoding;
  int32_t skipping;
  bool progress_in_rows;  // the pass counts rows (else input bytes)
};

// What the reader reports to whoever runs it, now and then, on the thread
// that runs the read: a progress bar and a chance to interrupt. Either may
// be null. `poll` may not return (an interrupt unwinds the read), so the
// reader's frames hold nothing that needs destroying.
struct ReadHost {
  void *context;
  // A pass starts: `total` units of work (rows or input bytes), -1 unknown.
  void (*start_progress)(void *context, const char *name, double total);
  // The pass has done `done` units.
  void (*poll)(void *context, double done);
  // The read has reached a named point ("second pass opened"), where a
  // test may change the input at a known moment.
  void (*reached)(void *context, const char *stage);
};

// A plain record, all zero but for what the caller fills. A read of
// several inputs, which make one table, lists them in `inputs`; `input` is
// then the one being read (select_input moves between them), each waiting
// one keeping its spool between the passes.
struct ReadRequest {
  ReadOptions options;
  ReadInput input;
  ReadInput *inputs;  // input_count of them, or null for one input, `input` alone
  int64_t input_count;
  int64_t current_input;  // index of the input in `input`
  ReadHost host;
  Arena arena;      // memory that lives for the read
  ReadFault fault;  // what stopped the read, when a step returned false
};

// Memory for the read: `count` items of `size` bytes, or null with an
// out-of-memory fault recorded.
void *read_alloc(ReadRequest *request, size_t count, size_t size);

#endif
