/*
 * Reads bytes from a stdio stream or from memory. For a stream, peek() fills a small buffer that
 * read() hands out before it goes back to the stream, so looked-at bytes still arrive, in order.
 */
#include "file_source.h"

#include <cerrno>
#include <cstring>

FileSource::~FileSource() {
  if (owns_ && file_ != nullptr) fclose(file_);
}

size_t FileSource::read_stream(unsigned char *dest, size_t size) {
  size_t n = fread(dest, 1, size, file_);
  consumed_ += n;
  // A short count alone is just the end of the input; ferror() tells a failure from it.
  if (n < size && ferror(file_)) fail("%s", strerror(errno));
  return n;
}

size_t FileSource::peek(unsigned char *dest, size_t size) {
  if (size > PEEK_SIZE) size = PEEK_SIZE;
  // A pipe may hand over fewer bytes than asked while more are coming.
  while (peeked_len_ < size) {
    size_t n = read_stream(peeked_ + peeked_len_, size - peeked_len_);
    if (n == 0) break;
    peeked_len_ += n;
  }
  size_t n = peeked_len_ < size ? peeked_len_ : size;
  memcpy(dest, peeked_, n);
  return n;
}

size_t FileSource::read(void *dest, size_t size) {
  unsigned char *out = (unsigned char *)dest;
  size_t done = 0;
  // With 10 bytes peeked, a read of 100 copies those 10 and asks the stream for the other 90.
  if (peeked_pos_ < peeked_len_) {
    size_t n = peeked_len_ - peeked_pos_;
    if (n > size) n = size;
    memcpy(out, peeked_ + peeked_pos_, n);
    peeked_pos_ += n;
    done = n;
  }
  if (done < size && failure() == nullptr) done += read_stream(out + done, size - done);
  return done;
}

size_t MemorySource::read(void *dest, size_t size) {
  uint64_t available = len_ - pos_;
  size_t n = size < available ? size : (size_t)available;
  if (n != 0) {
    memcpy(dest, bytes_ + pos_, n);
    pos_ += n;
  }
  return n;
}
