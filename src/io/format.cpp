#include "format.h"

#include <cstring>

namespace {

struct Signature {
  InputFormat format;
  const char *magic;
  size_t magic_len;
};

// "BZh" could begin a line of text: a bzip2 stream is only recognised with
// its block size digit and the magic of its first block (or of its end,
// when it is empty).
bool is_bzip2(const unsigned char *bytes, size_t len) {
  if (len < 10 || memcmp(bytes, "BZh", 3) != 0 || bytes[3] < '1' || bytes[3] > '9') return false;
  return memcmp(bytes + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         memcmp(bytes + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0;
}

// Stream signatures: gzip with its one compression method, deflate.
const Signature SIGNATURES[] = {
    {FORMAT_GZIP, "\x1f\x8b\x08", 3},
    {FORMAT_XZ,
     "\xfd"
     "7zXZ\0",
     6},
    {FORMAT_ZSTD, "\x28\xb5\x2f\xfd", 4},
    {FORMAT_ZIP, "PK\x03\x04", 4},
    // An archive without members starts with its end record.
    {FORMAT_ZIP, "PK\x05\x06", 4},
};

}  // namespace

InputFormat detect_format(const unsigned char *bytes, size_t len) {
  if (is_bzip2(bytes, len)) return FORMAT_BZIP2;
  for (const Signature &signature : SIGNATURES)
    if (len >= signature.magic_len && memcmp(bytes, signature.magic, signature.magic_len) == 0)
      return signature.format;
  return FORMAT_PLAIN;
}

ByteSource *new_decoder(InputFormat format, ByteSource *upstream) {
  switch (format) {
    case FORMAT_GZIP: return new_gzip_source(upstream);
    case FORMAT_BZIP2: return new_bzip2_source(upstream);
    case FORMAT_XZ: return new_xz_source(upstream);
    case FORMAT_ZSTD: return new_zstd_source(upstream);
    default: return nullptr;
  }
}
