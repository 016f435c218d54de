#include "line_skip_source.h"

#include <cstring>
#include <new>

namespace {

class LineSkipSource : public FilterSource {
 public:
  LineSkipSource(ByteSource *upstream, double lines) : FilterSource(upstream), lines_left_(lines) {}

  size_t read(void *dest, size_t size) override {
    for (;;) {
      size_t n = upstream_->read(dest, size);
      if (n == 0 || (lines_left_ == 0 && !pending_cr_)) return n;
      unsigned char *bytes = (unsigned char *)dest;
      size_t dropped = drop_lines(bytes, n);
      dropped_ += dropped;
      if (dropped < n) {
        memmove(bytes, bytes + dropped, n - dropped);
        return n - dropped;
      }
    }
  }

  // Offsets upstream are offsets here less the bytes dropped; text that
  // stopped inside the dropped lines stops here at once.
  uint64_t invalid_text_offset() const override {
    uint64_t offset = upstream_->invalid_text_offset();
    if (offset == NO_OFFSET) return NO_OFFSET;
    return offset > dropped_ ? offset - dropped_ : 0;
  }

 private:
  // Drops whole lines from the front of bytes[0, n); returns how many bytes.
  size_t drop_lines(const unsigned char *bytes, size_t n) {
    size_t i = 0;
    if (pending_cr_) {
      pending_cr_ = false;
      if (bytes[0] == '\n') i = 1;
    }
    while (i < n && lines_left_ > 0) {
      while (i < n && bytes[i] != '\n' && bytes[i] != '\r') i++;
      if (i == n) break;
      lines_left_ -= 1;
      if (bytes[i++] == '\r') {
        if (i == n)
          pending_cr_ = true;
        else if (bytes[i] == '\n')
          i++;
      }
    }
    return i;
  }

  double lines_left_;
  bool pending_cr_ = false;  // the last byte dropped was a CR; an LF after it belongs to it
  uint64_t dropped_ = 0;     // bytes dropped
};

}  // namespace

ByteSource *new_line_skip_source(ByteSource *upstream, double lines) {
  ByteSource *stage = new (std::nothrow) LineSkipSource(upstream, lines);
  if (stage == nullptr) delete upstream;
  return stage;
}
