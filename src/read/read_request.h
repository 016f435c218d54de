// The record that one call of the read or sniff routine builds and hands to
// the reader and the unwind clean-up: the options of the read, and the
// state of its input.
#ifndef TOLVAR_READ_REQUEST_H
#define TOLVAR_READ_REQUEST_H

#include <cstdint>
#include <cstdio>

#include "io/input_source.h"
#include "read_options.h"
#include "r/reader_progress.h"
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
// a lone CR) whatever the quotes in them.
struct LineSkipper {
  ByteReader from;
  double lines_left;
  int32_t pending_cr;  // the last byte dropped was a CR; an LF after it belongs to it
  uint64_t dropped;    // bytes dropped
};

// The input: where its bytes come from, fixed at entry, and what is open
// on it while a pass reads it.
struct ReadInput {
  const char *path;        // file path in the native encoding; null for text
  const char *open_path;   // what is opened when it is not `path` (which then names
                           // the input in messages), else null
  const char *text;        // text input (UTF-8 unless an encoding is given); null for a file
  uint64_t text_len;       // byte length of text
  bool spool_next_pass;    // the next pass over a read-once input keeps a copy for later ones
  InputSource source;      // the input layer: the open pass and its spool
  vex_csv_parser *parser;  // live parser, else null
  Transcoder transcoder;   // in use when `transcoding` is set
  LineSkipper skipper;     // in use when `skipping` is set
  int32_t transcoding;
  int32_t skipping;
  ReadProgress progress;  // the bar of the pass, when one was asked for
  bool progress_in_rows;  // the pass counts rows (else input bytes)
};

// Lives on the stack of the entry point for one call. It must stay a plain
// record: R errors and interrupts unwind through the frames that hold it.
struct ReadRequest {
  ReadOptions options;
  ReadInput input;
};

#endif
