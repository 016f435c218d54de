// Deflated data through zlib: gzip files, member after member (gzip -c a >x;
// gzip -c b >>x makes one file of two members, whose data follow each
// other), and the raw deflate stream of a zip archive's member.
#include <cstring>

#include <zlib.h>

#include "decoder_source.h"
#include "format.h"

namespace {

enum class Wrapper { GZIP, RAW };

class DeflateSource : public DecoderSource {
 public:
  DeflateSource(ByteSource *upstream, Wrapper wrapper)
      : DecoderSource(upstream, wrapper == Wrapper::GZIP ? "gzip" : "zip"), wrapper_(wrapper) {
    memset(&stream_, 0, sizeof stream_);
    // 16 + window bits: a gzip wrapper and nothing else; negative: no wrapper.
    int window_bits = wrapper == Wrapper::GZIP ? 16 + MAX_WBITS : -MAX_WBITS;
    if (in_ != nullptr && inflateInit2(&stream_, window_bits) == Z_OK)
      ready_ = true;
    else
      fail_no_memory();
  }
  ~DeflateSource() override {
    if (ready_) inflateEnd(&stream_);
  }

  size_t read(void *dest, size_t size) override {
    if (!ready_ || finished_ || failure() != nullptr) return 0;
    stream_.next_out = (Bytef *)dest;
    // zlib counts in 32 bits; the parser never asks for more in one read.
    stream_.avail_out = size > 0x40000000u ? 0x40000000u : (uInt)size;
    uInt asked = stream_.avail_out;
    while (stream_.avail_out > 0 && !finished_) {
      if (in_pos_ == in_len_ && !refill()) {
        if (failure() == nullptr && in_member_) fail_truncated();
        finished_ = true;
        break;
      }
      if (!in_member_ && !start_next_member()) break;
      stream_.next_in = in_ + in_pos_;
      stream_.avail_in = (uInt)(in_len_ - in_pos_);
      int status = inflate(&stream_, Z_NO_FLUSH);
      in_pos_ = in_len_ - stream_.avail_in;
      if (status == Z_STREAM_END) {
        in_member_ = false;
        // A zip member is one stream; its window of the archive ends here.
        if (wrapper_ == Wrapper::RAW) finished_ = true;
      } else if (status == Z_BUF_ERROR) {
        // No progress with input left would be a fault; without, zlib wants more.
        if (stream_.avail_in != 0) {
          fail_corrupt("no progress");
          break;
        }
      } else if (status != Z_OK) {
        if (status == Z_MEM_ERROR)
          fail_no_memory();
        else
          fail_corrupt(stream_.msg != nullptr ? stream_.msg : "invalid data");
        break;
      }
    }
    return asked - stream_.avail_out;
  }

 private:
  // Only another gzip member may follow a member.
  bool start_next_member() {
    if (in_[in_pos_] != 0x1f) {
      fail_trailing();
      return false;
    }
    inflateReset(&stream_);
    in_member_ = true;
    return true;
  }

  z_stream stream_;
  Wrapper wrapper_;
  bool ready_ = false;
  bool in_member_ = true;  // the input starts with a member
  bool finished_ = false;
};

class GzipSource : public DeflateSource {
 public:
  explicit GzipSource(ByteSource *upstream) : DeflateSource(upstream, Wrapper::GZIP) {}
};

class RawDeflateSource : public DeflateSource {
 public:
  explicit RawDeflateSource(ByteSource *upstream) : DeflateSource(upstream, Wrapper::RAW) {}
};

}  // namespace

ByteSource *new_gzip_source(ByteSource *upstream) { return make_stage<GzipSource>(upstream); }
ByteSource *new_raw_deflate_source(ByteSource *upstream) {
  return make_stage<RawDeflateSource>(upstream);
}
