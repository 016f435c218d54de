// Opening a parser over the request's input, a file or the in-memory text,
// with the options the reader relies on; and releasing it again.
#ifndef TOLVAR_READER_INPUT_H
#define TOLVAR_READER_INPUT_H

#include "read_request.h"
#include "reader_parser.h"

// Opens a fresh parser at the start of the input, releasing any parser and
// pass still open, and stores it in input->parser. False, with the fault,
// when the input cannot be opened or read, or the parser cannot be created;
// whatever was opened stays in the input for release_input.
bool open_parser(ReadRequest *request, const ReadOptions *options);

// Ends a pass: finishes and deletes the parser, releases the input's
// stages, then closes what the pass read; the spool stays for the next
// pass. Safe to repeat.
void close_input(ReadInput *input);

// Ends the read: close_input, and the spool removed. Safe to repeat.
void release_input(ReadInput *input);

// False, with the fault, when the input layer met a problem while the pass
// read: a read error, corrupt or truncated compressed data, a full disk
// under the spool. Asked after every row, so that no row from a damaged
// input is used.
bool check_input_read(ReadRequest *request);

// Starts the pass's progress: input bytes when `rows` is negative, else
// that many rows.
void start_pass_progress(ReadRequest *request, const char *name, double rows);

// Tells the host where the pass is, `row` being its current row.
void poll_host(ReadRequest *request, double row);

// Before the first pass parses compressed data, decompresses all of it
// into the spool, so that damage anywhere is reported as such (naming the
// file) rather than as a malformed row. Polls the host as it goes; the
// progress counts the compressed bytes.
bool check_whole_input(ReadRequest *request);

// The events the open parser has met (VEX_EVENT_* bits).
inline uint32_t input_events(const ReadInput *input) { return vex_events(input->parser); }

#endif
