// The one interface through which the reader gets its input's bytes. A
// source is a stage of a chain: a file or the in-memory text at the bottom,
// decompressors and the spool's tee stacked on it, each owning the stage
// it reads from; over a pass's chain, the conversion to UTF-8 and the
// dropping of leading lines.
//
// Sources never raise and never print: a read that fails returns 0, like
// the end of the input, and leaves a description in failure(), which the
// reader asks for after every read. Text that stops at bytes not valid in
// its encoding is no read failure: the stage tells where it stopped.
#ifndef TOLVAR_INPUT_BYTE_SOURCE_H
#define TOLVAR_INPUT_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>

constexpr size_t SOURCE_PROBLEM_SIZE = 2048;

// No offset: the text did not stop short.
constexpr uint64_t NO_OFFSET = UINT64_MAX;

class ByteSource {
 public:
  ByteSource() { problem_[0] = '\0'; }
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  // Copies up to `size` next bytes of the input into `dest` and returns
  // how many; fewer than asked only near the end. 0: the end, or a failure.
  virtual size_t read(void *dest, size_t size) = 0;

  // What went wrong, or null when the reads so far were sound.
  virtual const char *failure() const { return problem_[0] != '\0' ? problem_ : nullptr; }

  // Where the output stopped, in bytes of it, at bytes that are not valid
  // in the input's encoding; NO_OFFSET while it has not.
  virtual uint64_t invalid_text_offset() const { return NO_OFFSET; }

  // Where byte `offset` of what this stage hands on lies in the bytes at
  // the bottom of the chain (the file or the text), when the stage hands
  // those bytes on as they are, after dropping some at the start; else
  // NO_OFFSET (bytes decompressed, converted or read from a spool). Readers
  // on other threads then read the same bytes from the file itself.
  virtual uint64_t input_offset(uint64_t offset) const {
    (void)offset;
    return NO_OFFSET;
  }

 protected:
  // Records the first problem met, printf-style; later ones are dropped.
  void fail(const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

 private:
  char problem_[SOURCE_PROBLEM_SIZE];
};

// A stage that reads another source, owns it and passes its failures on.
class FilterSource : public ByteSource {
 public:
  explicit FilterSource(ByteSource *upstream) : upstream_(upstream) {}
  ~FilterSource() override { delete upstream_; }
  const char *failure() const override {
    const char *own = ByteSource::failure();
    return own != nullptr ? own : upstream_->failure();
  }
  // A stage that hands on every byte as it is keeps upstream's offsets.
  uint64_t invalid_text_offset() const override { return upstream_->invalid_text_offset(); }

 protected:
  ByteSource *upstream_;
};

#endif
