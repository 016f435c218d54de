// Where the writer's text goes: a file, written whole to a temporary file
// in the target's folder and renamed over the target only once all of it
// (compression included) is written and closed (through a symbolic link,
// its target); a file appended to in place, and a device or named pipe
// written to as it is; or a caller's byte writer (an R connection). Optionally through a
// compressor. The sink is a plain record: the R side keeps it where its
// unwind clean-up can release it, which closes the file and removes the
// temporary file whatever ended the write.
#ifndef TOLVAR_WRITE_OUTPUT_SINK_H
#define TOLVAR_WRITE_OUTPUT_SINK_H

#include <cstddef>
#include <cstdio>

#include "compressor.h"

struct FileWriter;

struct OutputSink {
  FileWriter *file;         // the open file, or null
  ByteWriter *destination;  // where bytes go: the file, or the caller's writer
  Compressor *compressor;   // or null
  char *temp_path;          // the temporary file to rename at the end, or null
  char *target_path;        // the file the output is for, or null
  char reason[512];         // why the last step failed
};

// An empty sink, safe to release.
void sink_init(OutputSink *sink);

// Opens the output for `path`: a temporary file beside it, or with
// `append` the file itself, added to (and created when absent).
bool sink_open_path(OutputSink *sink, const char *path, bool append, Compression format);

// Sends the output to `destination`, which the caller owns.
bool sink_open_writer(OutputSink *sink, ByteWriter *destination, Compression format);

bool sink_write(OutputSink *sink, const char *data, size_t len);

// Ends the compressed stream, closes the file and renames the temporary
// file over the target; the sink is released either way.
bool sink_finish(OutputSink *sink);

// Closes what is open, removes a temporary file and frees the sink's
// memory; safe to repeat, and after sink_finish.
void sink_release(OutputSink *sink);

// Whether the file at `path` holds no bytes or does not exist.
bool file_is_empty_or_absent(const char *path);

#endif
