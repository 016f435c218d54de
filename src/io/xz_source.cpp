// xz through liblzma; concatenated streams are part of the format.
#include <cstdint>

#include <lzma.h>

#include "decoder_source.h"
#include "format.h"

namespace {

const char *xz_problem(lzma_ret status) {
  switch (status) {
    case LZMA_FORMAT_ERROR: return "not xz data";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "data integrity error";
    case LZMA_BUF_ERROR: return "unexpected end of data";
    default: return "decompression failed";
  }
}

class XzSource : public DecoderSource {
 public:
  explicit XzSource(ByteSource *upstream) : DecoderSource(upstream, "xz") {
    // Set before the early return, because the destructor calls lzma_end whether or not a decoder
    // was set up.
    stream_ = LZMA_STREAM_INIT;
    if (in_ == nullptr) return;
    // UINT64_MAX means no memory limit. Unless this succeeds, ready_ stays false and read() gives
    // nothing.
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK)
      ready_ = true;
    else
      fail_no_memory();
  }
  ~XzSource() override { lzma_end(&stream_); }

  size_t read(void *dest, size_t size) override {
    if (!ready_ || finished_ || failure() != nullptr) return 0;
    stream_.next_out = (uint8_t *)dest;
    stream_.avail_out = size;
    // Runs until dest is full, so a count below size comes only with the end of the data or a
    // failure.
    while (stream_.avail_out > 0) {
      // With LZMA_CONCATENATED the decoder learns of the end of the input
      // from LZMA_FINISH, and only then reports a stream cut short.
      lzma_action action = LZMA_RUN;
      if (in_pos_ == in_len_ && !refill()) {
        if (failure() != nullptr) break;
        action = LZMA_FINISH;
      }
      stream_.next_in = in_ + in_pos_;
      stream_.avail_in = in_len_ - in_pos_;
      lzma_ret status = lzma_code(&stream_, action);
      // avail_in is what the decoder left unread: with in_len_ at 1000 and avail_in at 200, the
      // next pass goes on from 800.
      in_pos_ = in_len_ - stream_.avail_in;
      if (status == LZMA_STREAM_END) {
        finished_ = true;
        break;
      }
      if (status != LZMA_OK) {
        if (status == LZMA_MEM_ERROR)
          fail_no_memory();
        else if (status == LZMA_BUF_ERROR && action == LZMA_FINISH)
          fail_truncated();
        else
          fail_corrupt(xz_problem(status));
        break;
      }
    }
    // What was decoded before a failure is still handed on; the next read returns 0.
    return size - stream_.avail_out;
  }

 private:
  lzma_stream stream_;
  bool ready_ = false;
  bool finished_ = false;
};

}  // namespace

ByteSource *new_xz_source(ByteSource *upstream) { return make_stage<XzSource>(upstream); }
