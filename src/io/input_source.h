// The input layer: what every pass of a read gets its bytes from, whatever
// the input is. A regular file is opened afresh for each pass, so that a
// file changed in between is noticed; the in-memory text is read from its
// start each time; anything that cannot be read twice (a pipe, a device)
// or that is compressed is read once, and the first pass keeps a copy in a
// spool that the second pass reads. Free of R, so native tests and fuzz
// targets drive it as the reader does.
#ifndef TOLVAR_INPUT_INPUT_SOURCE_H
#define TOLVAR_INPUT_INPUT_SOURCE_H

#include <cstdint>

#include "byte_source.h"
#include "file_source.h"
#include "spool.h"

// Where a read's bytes come from, fixed for the whole read.
struct InputOrigin {
  const char *path;  // file to read; null for text
  const char *text;  // in-memory text when path is null
  uint64_t text_len;
  const char *spool_directory;  // where a spool may be made (files only)
  bool read_twice;              // another pass will follow this one
};

// What tells one state of a file from another without reading it: which
// file it is and when it was last written. A file rewritten in place keeps
// its device and inode, but its modification time moves.
struct FileIdentity {
  bool known;  // recorded when the first pass opened the file
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t modified_seconds;
  int64_t modified_nanoseconds;
};

// What is open on the input. A plain record, all zero before the first
// pass, so that it can live where R errors unwind; input_close releases it.
struct InputSource {
  ByteSource *pass;                   // the chain the current pass reads; null between passes
  FileSource *file;                   // the bottom of that chain when it reads the input file
  Spool *spool;                       // the first pass's copy, kept for the second
  int64_t file_size;                  // bytes of the input file when it is a regular file, else -1
  FileIdentity identity;              // the input file as the first pass found it
  bool check_whole;                   // the first pass must decompress all of it before parsing
  int open_errno;                     // why the file could not be opened (INPUT_CANNOT_OPEN)
  char problem[SOURCE_PROBLEM_SIZE];  // why the input is refused (INPUT_REFUSED)
};

enum InputOpenResult {
  INPUT_OPENED,       // input->pass is ready
  INPUT_CANNOT_OPEN,  // the file could not be opened: open_errno
  INPUT_REFUSED,      // opened, but it cannot be read: problem
  INPUT_CHANGED       // the file is no longer the one the first pass read
};

// Opens the next pass at the start of the input, closing the previous pass.
// The pass that reads twice (the first of a read) records the file's
// identity; a later pass that opens the file again compares it.
InputOpenResult input_open_pass(InputSource *input, const InputOrigin *origin);

// Whether the file at `path` still has the identity the first pass
// recorded; true when none was (text, or a file never opened twice).
bool input_file_unchanged(const InputSource *input, const char *path);

// Compressed data is decompressed whole into the spool before the first
// pass parses any of it (check_whole is set): damage anywhere in it is then
// reported as what it is, before rows made of damaged bytes could be. Each
// call moves up to `size` bytes through `buffer` into the spool and returns
// how many; 0 at the end or on a failure (input_failure tells). At the end
// the pass reads the spool, and file_size is its length.
size_t input_check_step(InputSource *input, void *buffer, size_t size);

// Ends the current pass; the spool stays for the next one.
void input_close_pass(InputSource *input);

// Ends the pass and releases everything, the spool included; safe to repeat.
void input_close(InputSource *input);

// The parser's read function over an open InputSource (its `stream`).
size_t input_read(void *dest, size_t size, size_t count, void *stream);

// What went wrong while the pass read, or null.
const char *input_failure(const InputSource *input);

// A source that reads the pass open on `input` (whichever it is when read),
// for the stages stacked on it; it does not own the input. Null when memory
// runs out.
ByteSource *new_pass_reader(InputSource *input);

#endif
