// Opening a parser over the request's input, a file or the in-memory text,
// with the options the reader relies on; and releasing it again.
#ifndef TOLVAR_READER_INPUT_H
#define TOLVAR_READER_INPUT_H

#include "read_request.h"
#include "reader_parser.h"

// Opens a fresh parser at the start of the input, releasing any parser and
// file still open, and stores it in input->parser. Raises an R error when
// the file cannot be opened or the parser cannot be created; whatever was
// opened stays in the input for close_input.
vex_csv_parser *open_parser(ReadInput *input, const ReadOptions *options);

// Finishes and deletes the parser, then releases the input's stages and
// closes the file; safe to repeat.
void close_input(ReadInput *input);

// The events the open parser has met (VEX_EVENT_* bits).
inline uint32_t input_events(const ReadInput *input) { return vex_events(input->parser); }

#endif
