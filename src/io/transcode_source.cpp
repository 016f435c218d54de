#include "transcode_source.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Encodings whose byte-order mark announces them. The longer marks come
// first: FF FE also starts the UTF-32LE mark.
struct ByteOrderMark {
  unsigned char bytes[4];
  size_t length;
  const char *encoding;
};
const ByteOrderMark byte_order_marks[] = {
    {{0xFF, 0xFE, 0x00, 0x00}, 4, "UTF-32LE"},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, "UTF-32BE"},
    {{0xFF, 0xFE, 0, 0}, 2, "UTF-16LE"},
    {{0xFE, 0xFF, 0, 0}, 2, "UTF-16BE"},
};

constexpr size_t RAW_BYTES = 262144;  // input bytes converted at a time
const iconv_t NO_CONVERSION = (iconv_t)-1;

class TranscodeSource : public FilterSource {
 public:
  TranscodeSource(ByteSource *upstream, const char *encoding)
      : FilterSource(upstream), encoding_(encoding) {}
  ~TranscodeSource() override {
    if (conversion_ != NO_CONVERSION) iconv_close(conversion_);
    free(raw_);
  }

  // False when iconv does not know the encoding given.
  bool open_given() { return encoding_ == nullptr || open_conversion(); }
  bool allocate() { return (raw_ = (unsigned char *)malloc(RAW_BYTES)) != nullptr; }

  size_t read(void *dest, size_t size) override;
  uint64_t invalid_text_offset() const override { return invalid_at_; }
  // UTF-8 text is handed on as it is, a byte-order mark included (the
  // parser drops it); converted text has offsets of its own.
  uint64_t input_offset(uint64_t offset) const override {
    if (!started_ || conversion_ != NO_CONVERSION || invalid_at_ != NO_OFFSET) return NO_OFFSET;
    return upstream_->input_offset(offset);
  }
  const char *encoding() const { return encoding_; }

 private:
  bool open_conversion() {
    conversion_ = iconv_open("UTF-8", encoding_);
    return conversion_ != NO_CONVERSION;
  }
  void start();
  bool refill();
  size_t convert(unsigned char *out, size_t room);
  size_t hand_on_held(unsigned char *dest, size_t room);

  const char *encoding_;  // what iconv converts from; null until a byte-order mark sets it
  iconv_t conversion_ = NO_CONVERSION;
  unsigned char *raw_ = nullptr;  // input bytes waiting for conversion (RAW_BYTES)
  size_t raw_begin_ = 0, raw_end_ = 0;
  // Bytes not yet handed on: the first bytes, read to look for a byte-order
  // mark, when the input turns out to be UTF-8; or the rest of a converted
  // character that did not fit a small room. They come first.
  unsigned char held_[4];
  size_t held_begin_ = 0, held_end_ = 0;
  bool started_ = false;  // the first bytes have been looked at
  bool source_ended_ = false;
  uint64_t produced_ = 0;  // bytes handed on
  uint64_t invalid_at_ = NO_OFFSET;
};

// Reads the first bytes; a byte-order mark there sets the encoding when
// none was given. The bytes stay to be handed on (or converted) first.
void TranscodeSource::start() {
  started_ = true;
  if (encoding_ != nullptr) return;
  while (held_end_ < sizeof held_) {
    size_t n = upstream_->read(held_ + held_end_, sizeof held_ - held_end_);
    if (n == 0) break;
    held_end_ += n;
  }
  for (const ByteOrderMark &mark : byte_order_marks) {
    if (held_end_ >= mark.length && memcmp(held_, mark.bytes, mark.length) == 0) {
      encoding_ = mark.encoding;
      break;
    }
  }
  if (encoding_ == nullptr) return;  // UTF-8 after all: hand the bytes on as they are
  // A mark names an encoding every iconv knows; should it not, nothing is
  // converted and the text is invalid from its first byte.
  if (!open_conversion()) invalid_at_ = 0;
  memcpy(raw_, held_, held_end_);
  raw_begin_ = 0;
  raw_end_ = held_end_;
  held_begin_ = held_end_ = 0;
}

// Moves the unconverted bytes to the front and reads more behind them.
// Returns false when the source has ended.
bool TranscodeSource::refill() {
  size_t kept = raw_end_ - raw_begin_;
  memmove(raw_, raw_ + raw_begin_, kept);
  raw_begin_ = 0;
  raw_end_ = kept;
  if (source_ended_) return false;
  size_t n = upstream_->read(raw_ + kept, RAW_BYTES - kept);
  if (n == 0) source_ended_ = true;
  raw_end_ += n;
  return n != 0;
}

// Converts into out[0, room); returns the bytes produced. A character that
// does not fit the room is left for the next call.
size_t TranscodeSource::convert(unsigned char *out, size_t room) {
  char *next = (char *)out;
  size_t out_left = room;
  while (out_left > 0 && invalid_at_ == NO_OFFSET) {
    if (raw_begin_ == raw_end_ && !refill()) {
      iconv(conversion_, nullptr, nullptr, &next, &out_left);  // end any shift state
      break;
    }
    char *in = (char *)raw_ + raw_begin_;
    size_t in_left = raw_end_ - raw_begin_;
    size_t done = iconv(conversion_, &in, &in_left, &next, &out_left);
    raw_begin_ = raw_end_ - in_left;
    if (done != (size_t)-1) continue;
    if (errno == E2BIG) break;
    // A character cut at the end of the bytes read so far: read on, unless
    // the input ends inside it.
    if (errno == EINVAL && refill()) continue;
    invalid_at_ = produced_ + (room - out_left);
  }
  return room - out_left;
}

size_t TranscodeSource::hand_on_held(unsigned char *dest, size_t room) {
  size_t held = held_end_ - held_begin_;
  size_t n = held < room ? held : room;
  memcpy(dest, held_ + held_begin_, n);
  held_begin_ += n;
  return n;
}

size_t TranscodeSource::read(void *dest, size_t size) {
  if (size == 0) return 0;
  if (!started_) start();
  unsigned char *out = (unsigned char *)dest;
  size_t n;
  if (held_end_ > held_begin_) {
    n = hand_on_held(out, size);
  } else if (conversion_ == NO_CONVERSION) {
    if (invalid_at_ != NO_OFFSET) return 0;
    n = upstream_->read(dest, size);  // UTF-8: as it is
  } else {
    n = convert(out, size);
    // A room smaller than the next character (the parser's first read asks
    // for three bytes) must not read as the end of the input: convert into
    // a spare buffer and hand on what fits, keeping the rest.
    if (n == 0 && invalid_at_ == NO_OFFSET && raw_begin_ != raw_end_) {
      unsigned char spare[sizeof held_];
      size_t made = convert(spare, sizeof spare);
      n = made < size ? made : size;
      memcpy(out, spare, n);
      memcpy(held_, spare + n, made - n);
      held_begin_ = 0;
      held_end_ = made - n;
    }
  }
  produced_ += n;
  return n;
}

}  // namespace

ByteSource *new_transcode_source(ByteSource *upstream, const char *encoding,
                                 bool *unknown_encoding) {
  *unknown_encoding = false;
  TranscodeSource *stage = new (std::nothrow) TranscodeSource(upstream, encoding);
  if (stage == nullptr) {
    delete upstream;
    return nullptr;
  }
  if (!stage->open_given()) {
    *unknown_encoding = true;
    delete stage;
    return nullptr;
  }
  if (!stage->allocate()) {
    delete stage;
    return nullptr;
  }
  return stage;
}

const char *transcode_encoding(const ByteSource *stage) {
  return static_cast<const TranscodeSource *>(stage)->encoding();
}
