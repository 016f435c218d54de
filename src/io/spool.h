// The spool: a temporary file that keeps what the first pass read, for
// inputs that cannot be read twice (pipes, devices, connections) and for
// decompressed data, which is faster to read back than to decompress again.
#ifndef TOLVAR_INPUT_SPOOL_H
#define TOLVAR_INPUT_SPOOL_H

#include <cstdint>
#include <cstdio>

#include "byte_source.h"

struct Spool {
  FILE *file;
  char path[4096];
  bool removed;      // the name is gone already; the open file lives on
  uint64_t written;  // bytes written to it so far
};

// Creates an empty spool in `directory`. Where the system allows it the
// file's name is removed at once, so nothing is left behind even if the
// process dies. Null (with errno set) when it cannot be created.
Spool *spool_create(const char *directory);

// Closes the spool and removes its file. Accepts null.
void spool_delete(Spool *spool);

// A stage that passes `upstream` through and writes every byte it passes
// to the spool. Owns `upstream`, not the spool.
ByteSource *new_spool_writer(ByteSource *upstream, Spool *spool);

// Reads the spool from its start; does not own it. Null when the last
// writes fail (errno set) or memory runs out.
ByteSource *new_spool_reader(Spool *spool);

#endif
