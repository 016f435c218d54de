// The record that one call of the read or sniff routine builds and hands to
// the reader and the unwind clean-up: the options of the read, and the
// state of its input.
#ifndef TOLVAR_READ_REQUEST_H
#define TOLVAR_READ_REQUEST_H

#include <cstdint>
#include <cstdio>

#include "input/input_source.h"
#include "read_options.h"
#include "reader_progress.h"
#include "vex/vex.h"

// The input: where its bytes come from, fixed at entry, and what is open
// on it while a pass reads it.
struct ReadInput {
  const char *path;          // file path in the native encoding; null for text
  const char *text;          // text input, translated to UTF-8; null for a file
  uint64_t text_len;         // byte length of text
  bool read_once;            // no second pass will follow (a sniff)
  int passes_opened;         // passes begun so far
  InputSource source;        // the input layer: the open pass and its spool
  vex_csv_parser *parser;    // live parser, else null
  ReadProgress progress;     // the bar of the pass, when one was asked for
  bool progress_in_rows;     // the pass counts rows (else input bytes)
};

// Lives on the stack of the entry point for one call. It must stay a plain
// record: R errors and interrupts unwind through the frames that hold it.
struct ReadRequest {
  ReadOptions options;
  ReadInput input;
};

#endif
