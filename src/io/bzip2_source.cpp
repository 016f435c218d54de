// bzip2 through libbz2, stream after stream (as parallel bzip2 tools write).
#include <cstring>

#include <bzlib.h>

#include "decoder_source.h"
#include "format.h"

namespace {

const char *bzip2_problem(int status) {
  switch (status) {
    case BZ_DATA_ERROR_MAGIC: return "not bzip2 data";
    case BZ_DATA_ERROR: return "data integrity error";
    default: return "decompression failed";
  }
}

// Each stream needs its own decompressor state, while one read may run across several streams.
// ready_ tells whether stream_ must be released, in_stream_ whether the end of the input would cut
// a stream short, and finished_ makes later reads return 0.
class Bzip2Source : public DecoderSource {
 public:
  explicit Bzip2Source(ByteSource *upstream) : DecoderSource(upstream, "bzip2") {
    if (in_ != nullptr) start_stream();
  }
  ~Bzip2Source() override {
    if (ready_) BZ2_bzDecompressEnd(&stream_);
  }

  size_t read(void *dest, size_t size) override {
    if (!ready_ || finished_ || failure() != nullptr) return 0;
    stream_.next_out = (char *)dest;
    stream_.avail_out = size > 0x40000000u ? 0x40000000u : (unsigned)size;
    unsigned asked = stream_.avail_out;
    while (stream_.avail_out > 0) {
      if (in_pos_ == in_len_ && !refill()) {
        // Running out of input is an error only inside a stream; after a stream's end it is the
        // normal end of the data.
        if (failure() == nullptr && in_stream_) fail_truncated();
        finished_ = true;
        break;
      }
      if (!in_stream_) {
        if (in_[in_pos_] != 'B') {
          fail_trailing();
          break;
        }
        // A new stream starts with a fresh state; the output so far stays.
        char *next_out = stream_.next_out;
        unsigned avail_out = stream_.avail_out;
        BZ2_bzDecompressEnd(&stream_);
        // If start_stream fails, the destructor must not release the ended state a second time.
        ready_ = false;
        if (!start_stream()) break;
        stream_.next_out = next_out;
        stream_.avail_out = avail_out;
      }
      stream_.next_in = (char *)in_ + in_pos_;
      stream_.avail_in = (unsigned)(in_len_ - in_pos_);
      int status = BZ2_bzDecompress(&stream_);
      // libbz2 leaves avail_in at the unread count, so bytes after a stream's end stay in the
      // buffer for the next stream.
      in_pos_ = in_len_ - stream_.avail_in;
      if (status == BZ_STREAM_END) {
        in_stream_ = false;
      } else if (status != BZ_OK) {
        if (status == BZ_MEM_ERROR)
          fail_no_memory();
        else
          fail_corrupt(bzip2_problem(status));
        break;
      }
    }
    return asked - stream_.avail_out;
  }

 private:
  bool start_stream() {
    // Null allocator pointers make libbz2 use malloc and free. This also wipes the output
    // position, which is why read saves and restores it.
    memset(&stream_, 0, sizeof stream_);
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
      fail_no_memory();
      return false;
    }
    ready_ = true;
    in_stream_ = true;
    return true;
  }

  bz_stream stream_;
  bool ready_ = false;
  bool in_stream_ = false;
  bool finished_ = false;
};

}  // namespace

ByteSource *new_bzip2_source(ByteSource *upstream) { return make_stage<Bzip2Source>(upstream); }
