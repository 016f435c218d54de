// Compression of the writer's output, one stream per write, through the
// libraries the reader decompresses with. A compressor hands what it
// makes to a byte writer; nothing here calls R.
#ifndef TOLVAR_WRITE_COMPRESSOR_H
#define TOLVAR_WRITE_COMPRESSOR_H

#include <cstddef>
#include <cstdio>

enum class Compression { none, gzip, bzip2, xz, zstd };

// Where compressed bytes go; false, with the reason in `reason`, when they
// could not be written.
struct ByteWriter {
  virtual ~ByteWriter() = default;
  virtual bool write(const char *data, size_t len) = 0;
  char reason[256] = "";
};

class Compressor {
 public:
  virtual ~Compressor() = default;
  // Compresses `len` bytes; with `finish`, also ends the stream. False,
  // with the reason in `reason` (or in the writer's), on failure.
  virtual bool put(const char *data, size_t len, bool finish, ByteWriter *out) = 0;
  char reason[256] = "";

 protected:
  bool fail(const char *why) {
    snprintf(reason, sizeof reason, "%s", why);
    return false;
  }
};

// The compression a path asks for by its ending: .gz, .bz2, .xz or .zst.
Compression compression_of_path(const char *path);

// A compressor of the format, or null when the format was not built in
// (zstd without libzstd) or its library could not start (the reason then
// goes to `reason`, of `size` bytes).
Compressor *new_compressor(Compression format, char *reason, size_t size);

#endif
