/*
 * Puts bytes already taken from a source back in front of it: reads drain the buffer first and go
 * to upstream only once pos_ has reached its end.
 */
#include "replay_source.h"

#include <cstring>
#include <new>

namespace {

class ReplaySource : public FilterSource {
 public:
  ReplaySource(const unsigned char *bytes, size_t len, ByteSource *upstream)
      : FilterSource(upstream), bytes_(bytes), len_(len) {}

  size_t read(void *dest, size_t size) override {
    if (pos_ == len_) return upstream_->read(dest, size);
    // A read never spans the buffer and upstream: with 10 bytes left and 64 asked for, it returns
    // 10.
    size_t n = len_ - pos_ < size ? len_ - pos_ : size;
    memcpy(dest, bytes_ + pos_, n);
    pos_ += n;
    return n;
  }

  // The replayed bytes are the first that upstream handed on.
  uint64_t input_offset(uint64_t offset) const override { return upstream_->input_offset(offset); }

 private:
  const unsigned char *bytes_;
  size_t len_;
  size_t pos_ = 0;
};

}  // namespace

ByteSource *new_replay_source(const unsigned char *bytes, size_t len, ByteSource *upstream) {
  ByteSource *stage = new (std::nothrow) ReplaySource(bytes, len, upstream);
  if (stage == nullptr) delete upstream;
  return stage;
}
