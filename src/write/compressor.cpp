// The four compressors, each a thin loop over its library's streaming API:
// input in, output out in blocks of kOutputBlock, until the library has
// taken all the input (and, at the end, written all its trailer).
#include "compressor.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef TOLVAR_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

constexpr size_t kOutputBlock = 1 << 18;

// Library streams count in unsigned int: input is fed in pieces below that.
constexpr size_t kLargestPiece = 1u << 30;

bool ends_with(const char *path, const char *ending) {
  const size_t len = strlen(path), ending_len = strlen(ending);
  if (len <= ending_len) return false;
  for (size_t i = 0; i < ending_len; ++i)
    if (tolower((unsigned char)path[len - ending_len + i]) != ending[i]) return false;
  return true;
}

// One round of a zlib, libbz2 or liblzma stream, whose records name their
// fields alike: `step` runs the library over the input into an empty block
// (false on failure), the block's output is written, and so on until `done`
// says, by the library's status and the stream, that the round is over.
template <typename Stream, typename Step, typename Done>
bool run_stream(Stream *stream, char *block, ByteWriter *out, Step step, Done done) {
  for (;;) {
    stream->next_out = reinterpret_cast<decltype(stream->next_out)>(block);
    stream->avail_out = kOutputBlock;
    int status;
    if (!step(&status)) return false;
    if (!out->write(block, kOutputBlock - stream->avail_out)) return false;
    if (done(status)) return true;
  }
}

// zlib and libbz2 count their input in unsigned int: input is fed to them
// in pieces below that, the last one ending the stream when asked to.
class PieceCompressor : public Compressor {
 public:
  bool put(const char *data, size_t len, bool finish, ByteWriter *out) override {
    do {
      const size_t piece = len < kLargestPiece ? len : kLargestPiece;
      if (!put_piece(data, static_cast<unsigned>(piece), finish && piece == len, out)) return false;
      data += piece;
      len -= piece;
    } while (len > 0);
    return true;
  }

 protected:
  virtual bool put_piece(const char *data, unsigned len, bool finish, ByteWriter *out) = 0;
  char block_[kOutputBlock];
};

class GzipCompressor : public PieceCompressor {
 public:
  bool start() {
    // 15 + 16: the largest window, wrapped as a gzip member; level 6 and
    // memory level 8 are gzip's own defaults.
    return deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipCompressor() override { deflateEnd(&stream_); }

 private:
  bool put_piece(const char *data, unsigned len, bool finish, ByteWriter *out) override {
    stream_.next_in = (Bytef *)data;
    stream_.avail_in = len;
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    // With room left in the block, deflate has taken all the input.
    return run_stream(
        &stream_, block_, out,
        [&](int *status) {
          *status = deflate(&stream_, flush);
          return *status != Z_STREAM_ERROR || fail("zlib failed to compress");
        },
        [&](int status) { return finish ? status == Z_STREAM_END : stream_.avail_out != 0; });
  }

  z_stream stream_ = {};
};

class Bzip2Compressor : public PieceCompressor {
 public:
  bool start() { return BZ2_bzCompressInit(&stream_, 9, 0, 0) == BZ_OK; }
  ~Bzip2Compressor() override { BZ2_bzCompressEnd(&stream_); }

 private:
  bool put_piece(const char *data, unsigned len, bool finish, ByteWriter *out) override {
    stream_.next_in = (char *)data;
    stream_.avail_in = len;
    const int action = finish ? BZ_FINISH : BZ_RUN;
    return run_stream(
        &stream_, block_, out,
        [&](int *status) {
          *status = BZ2_bzCompress(&stream_, action);
          return *status >= 0 || fail("libbz2 failed to compress");
        },
        [&](int status) { return finish ? status == BZ_STREAM_END : stream_.avail_in == 0; });
  }

  bz_stream stream_ = {};
};

class XzCompressor : public Compressor {
 public:
  // Preset 6 and CRC64, as xz itself makes files.
  bool start() { return lzma_easy_encoder(&stream_, 6, LZMA_CHECK_CRC64) == LZMA_OK; }
  ~XzCompressor() override { lzma_end(&stream_); }

  bool put(const char *data, size_t len, bool finish, ByteWriter *out) override {
    stream_.next_in = (const uint8_t *)data;
    stream_.avail_in = len;
    const lzma_action action = finish ? LZMA_FINISH : LZMA_RUN;
    return run_stream(
        &stream_, block_, out,
        [&](int *status) {
          *status = lzma_code(&stream_, action);
          return *status == LZMA_OK || *status == LZMA_STREAM_END ||
                 fail("liblzma failed to compress");
        },
        [&](int status) { return finish ? status == LZMA_STREAM_END : stream_.avail_in == 0; });
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  char block_[kOutputBlock];
};

#ifdef TOLVAR_HAVE_ZSTD
class ZstdCompressor : public Compressor {
 public:
  bool start() {
    stream_ = ZSTD_createCCtx();
    return stream_ != nullptr;
  }
  ~ZstdCompressor() override { ZSTD_freeCCtx(stream_); }

  bool put(const char *data, size_t len, bool finish, ByteWriter *out) override {
    ZSTD_inBuffer in = {data, len, 0};
    const ZSTD_EndDirective mode = finish ? ZSTD_e_end : ZSTD_e_continue;
    size_t remaining;
    do {
      ZSTD_outBuffer block = {block_, kOutputBlock, 0};
      remaining = ZSTD_compressStream2(stream_, &block, &in, mode);
      if (ZSTD_isError(remaining)) {
        snprintf(reason, sizeof reason, "libzstd failed to compress: %s",
                 ZSTD_getErrorName(remaining));
        return false;
      }
      if (!out->write(block_, block.pos)) return false;
    } while (finish ? remaining != 0 : in.pos < in.size);
    return true;
  }

 private:
  ZSTD_CCtx *stream_ = nullptr;
  char block_[kOutputBlock];
};
#endif

template <typename Kind>
Compressor *started(const char *library, char *reason, size_t size) {
  Kind *compressor = new (std::nothrow) Kind();
  if (compressor != nullptr && compressor->start()) return compressor;
  delete compressor;
  snprintf(reason, size, "%s could not start a compressed stream (out of memory)", library);
  return nullptr;
}

}  // namespace

Compression compression_of_path(const char *path) {
  if (ends_with(path, ".gz")) return Compression::gzip;
  if (ends_with(path, ".bz2")) return Compression::bzip2;
  if (ends_with(path, ".xz")) return Compression::xz;
  if (ends_with(path, ".zst")) return Compression::zstd;
  return Compression::none;
}

Compressor *new_compressor(Compression format, char *reason, size_t size) {
  switch (format) {
    case Compression::gzip: return started<GzipCompressor>("zlib", reason, size);
    case Compression::bzip2: return started<Bzip2Compressor>("libbz2", reason, size);
    case Compression::xz: return started<XzCompressor>("liblzma", reason, size);
    case Compression::zstd:
#ifdef TOLVAR_HAVE_ZSTD
      return started<ZstdCompressor>("libzstd", reason, size);
#else
      snprintf(reason, size, "tolvar was built without libzstd, so it cannot write zstd");
      return nullptr;
#endif
    case Compression::none: break;
  }
  return nullptr;
}
