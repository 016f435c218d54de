// The stages that can sit between the input's bytes and the parser: a
// conversion to UTF-8, and the dropping of leading lines. Each reads from
// the one before it with the parser's fread-like contract.
#ifndef TOLVAR_INPUT_STAGES_H
#define TOLVAR_INPUT_STAGES_H

#include "read/read_request.h"

// Puts the stages the options ask for over `*reader`, fresh for a new pass,
// and leaves in it what the parser reads from. False, with the request's
// fault, when iconv does not know the encoding or memory runs out.
bool chain_input_stages(ReadRequest *request, const ReadOptions *options, ByteReader *reader);

// Releases the conversion, if one is open; safe to repeat.
void close_input_stages(ReadInput *input);

// Whether the input held a byte that is not valid in its encoding, and the
// parser, `parsed` bytes into the text it was handed, has reached the line
// of that byte.
bool bad_encoding_reached(const ReadInput *input, uint64_t parsed);

// The encoding named in messages about its bad bytes.
const char *input_encoding(const ReadInput *input);

#endif
