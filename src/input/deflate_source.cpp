// gzip through zlib, member after member: gzip -c a >x; gzip -c b >>x
// makes one file of two members, whose data follow each other.
#include <cstring>

#include <zlib.h>

#include "decoder_source.h"
#include "format.h"

namespace {

class GzipSource : public DecoderSource {
 public:
  explicit GzipSource(ByteSource *upstream) : DecoderSource(upstream, "gzip") {
    memset(&stream_, 0, sizeof stream_);
    // 16 + window bits: a gzip wrapper and nothing else.
    if (in_ != nullptr && inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK) ready_ = true;
    else fail_no_memory();
  }
  ~GzipSource() override {
    if (ready_) inflateEnd(&stream_);
  }

  size_t read(void *dest, size_t size) override {
    if (!ready_ || finished_ || failure() != nullptr) return 0;
    stream_.next_out = (Bytef *)dest;
    // zlib counts in 32 bits; the parser never asks for more in one read.
    stream_.avail_out = size > 0x40000000u ? 0x40000000u : (uInt)size;
    uInt asked = stream_.avail_out;
    while (stream_.avail_out > 0) {
      if (in_pos_ == in_len_ && !refill()) {
        if (failure() == nullptr && in_member_) fail_truncated();
        finished_ = true;
        break;
      }
      if (!in_member_) {
        // Only another member may follow a member.
        if (in_[in_pos_] != 0x1f) {
          fail_trailing();
          break;
        }
        inflateReset(&stream_);
        in_member_ = true;
      }
      stream_.next_in = in_ + in_pos_;
      stream_.avail_in = (uInt)(in_len_ - in_pos_);
      int status = inflate(&stream_, Z_NO_FLUSH);
      in_pos_ = in_len_ - stream_.avail_in;
      if (status == Z_STREAM_END) {
        in_member_ = false;
      } else if (status == Z_BUF_ERROR) {
        // No progress with input left means zlib wants more: refill.
        if (stream_.avail_in != 0) {
          fail_corrupt("no progress");
          break;
        }
      } else if (status != Z_OK) {
        if (status == Z_MEM_ERROR) fail_no_memory();
        else fail_corrupt(stream_.msg != nullptr ? stream_.msg : "invalid data");
        break;
      }
    }
    return asked - stream_.avail_out;
  }

 private:
  z_stream stream_;
  bool ready_ = false;
  bool in_member_ = true;  // the input starts with a member
  bool finished_ = false;
};

}  // namespace

ByteSource *new_gzip_source(ByteSource *upstream) { return make_stage<GzipSource>(upstream); }
