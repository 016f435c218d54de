/*
 * Owns the compressed-input buffer of a decompressing stage and refills it from upstream. Once
 * upstream returns 0 bytes, upstream_done_ keeps it from being read again.
 */
#include "decoder_source.h"

#include <cstdlib>

DecoderSource::DecoderSource(ByteSource *upstream, const char *format)
    : FilterSource(upstream), format_(format) {
  in_ = (unsigned char *)malloc(INPUT_BUFFER_SIZE);
  if (in_ == nullptr) fail_no_memory();
}

DecoderSource::~DecoderSource() { free(in_); }

bool DecoderSource::refill() {
  in_len_ = 0;
  in_pos_ = 0;
  if (upstream_done_ || in_ == nullptr) return false;
  in_len_ = upstream_->read(in_, INPUT_BUFFER_SIZE);
  if (in_len_ == 0) upstream_done_ = true;
  return in_len_ != 0;
}
