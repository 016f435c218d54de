// Compressed formats, recognised by their first bytes whatever the file's
// name, and the decompressing stages that read them.
#ifndef TOLVAR_INPUT_FORMAT_H
#define TOLVAR_INPUT_FORMAT_H

#include <cstddef>

#include "byte_source.h"

enum InputFormat { FORMAT_PLAIN, FORMAT_GZIP, FORMAT_BZIP2, FORMAT_XZ, FORMAT_ZSTD, FORMAT_ZIP };

// Bytes enough to tell every format apart.
constexpr size_t FORMAT_MAGIC_SIZE = 10;

// The format whose signature the first `len` bytes of an input start with.
InputFormat detect_format(const unsigned char *bytes, size_t len);

// Whether this build can decompress zstd (libzstd was found when it was built).
bool zstd_supported();

// Decompressing stages over `upstream`, which they own from then on (also
// when they fail). A failure to set up, such as memory running out, shows
// as the stage's failure() at the first read. Every stage refuses data that
// is corrupt or ends early, and data after the end that is not another
// member or frame of the same format: none yields part of the data as all.
ByteSource *new_gzip_source(ByteSource *upstream);
ByteSource *new_bzip2_source(ByteSource *upstream);
ByteSource *new_xz_source(ByteSource *upstream);
ByteSource *new_zstd_source(ByteSource *upstream);  // needs zstd_supported()
// A raw deflate stream without wrapper, as a zip archive stores a member.
ByteSource *new_raw_deflate_source(ByteSource *upstream);

// The stage for a stream format; null for FORMAT_PLAIN and FORMAT_ZIP,
// which are no streams (a zip archive is read through zip_source.h).
ByteSource *new_decoder(InputFormat format, ByteSource *upstream);

#endif
