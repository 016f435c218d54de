// zstd through libzstd, when the build found it; frames follow each other.
#include "decoder_source.h"
#include "format.h"

#ifdef TOLVAR_HAVE_ZSTD

#include <zstd.h>

namespace {

class ZstdSource : public DecoderSource {
 public:
  explicit ZstdSource(ByteSource *upstream) : DecoderSource(upstream, "zstd") {
    if (in_ == nullptr) return;
    stream_ = ZSTD_createDStream();
    if (stream_ == nullptr || ZSTD_isError(ZSTD_initDStream(stream_))) fail_no_memory();
  }
  ~ZstdSource() override { ZSTD_freeDStream(stream_); }

  size_t read(void *dest, size_t size) override {
    if (stream_ == nullptr || finished_ || failure() != nullptr) return 0;
    ZSTD_outBuffer out = {dest, size, 0};
    while (out.pos < out.size) {
      if (in_pos_ == in_len_ && !refill()) {
        // Output may still be held inside the decoder: flush it first.
        if (failure() != nullptr) break;
        if (frame_open_) {
          size_t before = out.pos;
          ZSTD_inBuffer none = {in_, 0, 0};
          size_t hint = ZSTD_decompressStream(stream_, &out, &none);
          if (ZSTD_isError(hint)) {
            fail_corrupt(ZSTD_getErrorName(hint));
            break;
          }
          frame_open_ = hint != 0;
          if (out.pos != before) continue;
          if (frame_open_) fail_truncated();
        }
        finished_ = true;
        break;
      }
      ZSTD_inBuffer in = {in_, in_len_, in_pos_};
      size_t hint = ZSTD_decompressStream(stream_, &out, &in);
      in_pos_ = in.pos;
      if (ZSTD_isError(hint)) {
        fail_corrupt(ZSTD_getErrorName(hint));
        break;
      }
      // 0: a frame is complete and all of it flushed.
      frame_open_ = hint != 0;
    }
    return out.pos;
  }

 private:
  ZSTD_DStream *stream_ = nullptr;
  bool frame_open_ = true;  // the input starts with a frame
  bool finished_ = false;
};

}  // namespace

bool zstd_supported() { return true; }
ByteSource *new_zstd_source(ByteSource *upstream) { return make_stage<ZstdSource>(upstream); }

#else

bool zstd_supported() { return false; }
ByteSource *new_zstd_source(ByteSource *upstream) {
  delete upstream;
  return nullptr;
}

#endif
