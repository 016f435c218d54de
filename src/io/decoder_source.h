// What the decompressing stages share: a buffer of compressed bytes read
// from upstream, refilled as the decompressor uses them up.
#ifndef TOLVAR_INPUT_DECODER_SOURCE_H
#define TOLVAR_INPUT_DECODER_SOURCE_H

#include <new>

#include "byte_source.h"

class DecoderSource : public FilterSource {
 public:
  // `format` names the data in messages ("gzip", ...).
  DecoderSource(ByteSource *upstream, const char *format);
  ~DecoderSource() override;

 protected:
  static constexpr size_t INPUT_BUFFER_SIZE = 262144;

  // Reads the next compressed bytes into in_, replacing what was there.
  // False at the end of the upstream input, or when upstream failed.
  bool refill();

  void fail_truncated() {
    fail("truncated %s data: the input ends inside the compressed stream", format_);
  }
  void fail_corrupt(const char *detail) { fail("corrupt %s data (%s)", format_, detail); }
  void fail_trailing() { fail("unexpected data after the end of the %s stream", format_); }
  void fail_no_memory() { fail("not enough memory to decompress %s data", format_); }

  unsigned char *in_;  // compressed bytes, null when it could not be allocated
  size_t in_len_ = 0;  // valid bytes in in_
  size_t in_pos_ = 0;  // first byte not yet given to the decompressor (for stages that track it)
  bool upstream_done_ = false;
  const char *format_;
};

// Makes a stage over `upstream`; when memory runs out, releases upstream
// and returns null.
template <class Stage>
ByteSource *make_stage(ByteSource *upstream) {
  ByteSource *stage = new (std::nothrow) Stage(upstream);
  if (stage == nullptr) delete upstream;
  return stage;
}

#endif
