// The bottom of a chain: bytes from an open file, or from the in-memory text.
#ifndef TOLVAR_INPUT_FILE_SOURCE_H
#define TOLVAR_INPUT_FILE_SOURCE_H

#include <cstdio>

#include "byte_source.h"

// Reads an open stream and closes it when deleted. The first bytes can be
// looked at before the reading starts (to recognise a compressed format),
// also on a pipe, and are then read again as part of the input.
class FileSource : public ByteSource {
 public:
  // Closes `file` when deleted if `owns` is set.
  explicit FileSource(FILE *file, bool owns = true) : file_(file), owns_(owns) {}
  ~FileSource() override;

  size_t read(void *dest, size_t size) override;

  // Reads up to `size` (at most PEEK_SIZE) first bytes into `dest` without
  // consuming them; returns how many the input has. Only before any read.
  size_t peek(unsigned char *dest, size_t size);

  // Forgets the looked-at bytes, for a reader that moves in the file itself.
  void drop_peeked() { peeked_pos_ = peeked_len_; }

  // Bytes taken from the stream so far, looked-at ones included.
  uint64_t consumed() const { return consumed_; }

  FILE *file() const { return file_; }

  // The file's own offsets: this is the bottom of the chain.
  uint64_t input_offset(uint64_t offset) const override { return offset; }

  static constexpr size_t PEEK_SIZE = 16;

 private:
  size_t read_stream(unsigned char *dest, size_t size);

  FILE *file_;
  bool owns_;
  unsigned char peeked_[PEEK_SIZE];
  size_t peeked_len_ = 0;
  size_t peeked_pos_ = 0;
  uint64_t consumed_ = 0;
};

// Reads a byte range that the caller keeps alive and does not change.
class MemorySource : public ByteSource {
 public:
  MemorySource(const char *bytes, uint64_t len) : bytes_(bytes), len_(len) {}
  size_t read(void *dest, size_t size) override;
  uint64_t input_offset(uint64_t offset) const override { return offset; }

 private:
  const char *bytes_;
  uint64_t len_;
  uint64_t pos_ = 0;
};

#endif
