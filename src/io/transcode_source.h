// The stage that converts the input from its encoding to UTF-8, or only
// looks for a UTF-16 or UTF-32 byte-order mark and converts when it finds
// one. It uses the system's iconv, the one R itself uses where R is built
// on the C library's iconv (glibc, the BSDs), so the encodings it knows are
// R's.
//
// Bytes that are not valid in the encoding end the converted text where
// they stand: the stage reports the offset, in its own output, of the
// first of them (invalid_text_offset), and the reader reports the fault at
// the row and cell the parser puts at that offset.
#ifndef TOLVAR_INPUT_TRANSCODE_SOURCE_H
#define TOLVAR_INPUT_TRANSCODE_SOURCE_H

#include "byte_source.h"

// A stage over `upstream`, which it owns from then on: converting from
// `encoding`, or, when that is null, only after a byte-order mark names one.
// Null (upstream released) when iconv does not know `encoding` or memory
// runs out; *unknown_encoding tells which.
ByteSource *new_transcode_source(ByteSource *upstream, const char *encoding,
                                 bool *unknown_encoding);

// The encoding named in messages about the stage's invalid bytes: the one
// given, or the one its byte-order mark set; null for text taken as UTF-8.
const char *transcode_encoding(const ByteSource *stage);

#endif
