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

class GzipCompressor : public Compressor {
 public:
  bool start() {
    // 15 + 16: the largest window, wrapped as a gzip member; level 6 and
    // memory level 8 are gzip's own defaults.
    return deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipCompressor() override { deflateEnd(&stream_); }

  bool put(const char *data, size_t len, bool finish, ByteWriter *out) override {
    do {
      const size_t piece = len < kLargestPiece ? len : kLargestPiece;
      stream_.next_in = (Bytef *)data;
      stream_.avail_in = (uInt)piece;
      data += piece;
      len -= piece;
      const int flush = finish && len == 0 ? Z_FINISH : Z_NO_FLUSH;
      int status;
      do {
        stream_.next_out = (Bytef *)block_;
        stream_.avail_out = kOutputBlock;
        status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR) {
          snprintf(reason, sizeof reason, "zlib failed to compress");
          return false;
        }
        if (!out->write(block_, kOutputBlock - stream_.avail_out)) return false;
      } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    } while (len > 0);
    return true;
  }

 private:
  z_stream stream_ = {};
  char block_[kOutputBlock];
};

class Bzip2Compressor : public Compressor {
 public:
  bool start() { return BZ2_bzCompressInit(&stream_, 9, 0, 0) == BZ_OK; }
  ~Bzip2Compressor() override { BZ2_bzCompressEnd(&stream_); }

  bool put(const char *data, size_t len, bool finish, ByteWriter *out) override {
    do {
      const size_t piece = len < kLargestPiece ? len : kLargestPiece;
      stream_.next_in = (char *)data;
      stream_.avail_in = (unsigned)piece;
      data += piece;
      len -= piece;
      const int action = finish && len == 0 ? BZ_FINISH : BZ_RUN;
      int status;
      do {
        stream_.next_out = block_;
        stream_.avail_out = kOutputBlock;
        status = BZ2_bzCompress(&stream_, action);
        if (status < 0) {
          snprintf(reason, sizeof reason, "libbz2 failed to compress (error %d)", status);
          return false;
        }
        if (!out->write(block_, kOutputBlock - stream_.avail_out)) return false;
      } while (action == BZ_FINISH ? status != BZ_STREAM_END : stream_.avail_in > 0);
    } while (len > 0);
    return true;
  }

 private:
  bz_stream stream_ = {};
  char block_[kOutputBlock];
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
    lzma_ret status;
    do {
      stream_.next_out = (uint8_t *)block_;
      stream_.avail_out = kOutputBlock;
      status = lzma_code(&stream_, action);
      if (status != LZMA_OK && status != LZMA_STREAM_END) {
        snprintf(reason, sizeof reason, "liblzma failed to compress (error %d)", (int)status);
        return false;
      }
      if (!out->write(block_, kOutputBlock - stream_.avail_out)) return false;
    } while (finish ? status != LZMA_STREAM_END : stream_.avail_in > 0);
    return true;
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
