// The stage that hands on bytes already read from its upstream (a sample
// of the input's start) before it reads on: so that a read-once input can
// be looked at before it is parsed, and parsed from its first byte.
#ifndef TOLVAR_INPUT_REPLAY_SOURCE_H
#define TOLVAR_INPUT_REPLAY_SOURCE_H

#include <cstddef>

#include "byte_source.h"

// A stage that gives bytes[0, len) (which the caller keeps alive), then
// what `upstream` gives from where those bytes were taken. Owns upstream
// from then on; null (upstream released) when memory runs out. Offsets are
// upstream's, since the bytes replayed are upstream's first.
ByteSource *new_replay_source(const unsigned char *bytes, size_t len, ByteSource *upstream);

#endif
