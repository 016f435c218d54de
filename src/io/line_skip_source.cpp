#include "line_skip_source.h"

#include <cstring>
#include <new>

#include "line_ends.h"

namespace {

// The skipped lines are read a slice at a time into a buffer of the
// stage's own, whatever the reader above asks for (the parser's first read
// asks for a few bytes), and only their line ends are counted: skipping
// costs a line count. What follows the last skipped line in that slice is
// handed on first.
class LineSkipSource : public FilterSource {
 public:
  static constexpr size_t SLICE_BYTES = 262144;

  LineSkipSource(ByteSource *upstream, double lines, unsigned char *slice)
      : FilterSource(upstream), lines_left_(lines), slice_(slice) {}
  ~LineSkipSource() override { delete[] slice_; }

  size_t read(void *dest, size_t size) override {
    if ((lines_left_ > 0 || pending_cr_) && !skip_leading_lines()) return 0;
    if (held_begin_ == held_end_) return upstream_->read(dest, size);
    size_t held = held_end_ - held_begin_;
    size_t n = size < held ? size : held;
    memcpy(dest, slice_ + held_begin_, n);
    held_begin_ += n;
    return n;
  }

  // Offsets upstream are offsets here and the bytes dropped, once the lines
  // to drop have been read.
  uint64_t input_offset(uint64_t offset) const override {
    if (lines_left_ > 0 || pending_cr_) return NO_OFFSET;
    return upstream_->input_offset(offset + dropped_);
  }

  // Offsets upstream are offsets here less the bytes dropped; text that
  // stopped inside the dropped lines stops here at once.
  uint64_t invalid_text_offset() const override {
    uint64_t offset = upstream_->invalid_text_offset();
    if (offset == NO_OFFSET) return NO_OFFSET;
    return offset > dropped_ ? offset - dropped_ : 0;
  }

 private:
  // Reads slices and drops their lines until the last line to drop has
  // ended. False when the input ends first.
  bool skip_leading_lines() {
    while (lines_left_ > 0 || pending_cr_) {
      size_t n = upstream_->read(slice_, SLICE_BYTES);
      if (n == 0) return false;
      size_t dropped = drop_lines(slice_, n);
      dropped_ += dropped;
      held_begin_ = dropped;
      held_end_ = n;
    }
    return true;
  }

  // Drops whole lines from the front of bytes[0, n); returns how many bytes.
  // Blocks of 64 bytes whose line ends are all to be dropped are counted
  // whole; the block where the last line to drop ends, and the tail, byte
  // by byte.
  size_t drop_lines(const unsigned char *bytes, size_t n) {
    size_t i = 0;
    if (pending_cr_) {
      pending_cr_ = false;
      if (bytes[0] == '\n') i = 1;
    }
    while (lines_left_ > 0 && i + 64 < n) {
      const double ends = (double)__builtin_popcountll(line_end_mask(bytes + i, bytes[i + 64]));
      if (ends >= lines_left_) break;
      lines_left_ -= ends;
      i += 64;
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
  unsigned char *slice_;     // SLICE_BYTES, owned
  size_t held_begin_ = 0;    // slice_[held_begin_, held_end_): bytes after the skipped
  size_t held_end_ = 0;      // lines, not yet handed on
  bool pending_cr_ = false;  // the last byte dropped was a CR; an LF after it belongs to it
  uint64_t dropped_ = 0;     // bytes dropped
};

}  // namespace

ByteSource *new_line_skip_source(ByteSource *upstream, double lines) {
  unsigned char *slice = new (std::nothrow) unsigned char[LineSkipSource::SLICE_BYTES];
  ByteSource *stage =
      slice != nullptr ? new (std::nothrow) LineSkipSource(upstream, lines, slice) : nullptr;
  if (stage == nullptr) {
    delete[] slice;
    delete upstream;
  }
  return stage;
}
