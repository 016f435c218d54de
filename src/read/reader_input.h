// A pass over the request's input, a file or the in-memory text: the input
// layer's pass, the stages over it, the parser that reads them; the sample
// of the first records; and releasing it all again.
#ifndef TOLVAR_READER_INPUT_H
#define TOLVAR_READER_INPUT_H

#include "read_request.h"
#include "reader_parser.h"

// The first bytes of the text a pass's parser reads (converted, leading
// lines dropped), cut after the last line end unless they are the whole.
struct Sample {
  const unsigned char *bytes;
  size_t len;
  bool whole;  // the input ends within the sample
};

// The most bytes a sample holds: the parser's whole buffer.
constexpr size_t SAMPLE_BYTES = 2 * (size_t)READER_MAX_ROW_SIZE;

// Opens a pass at the start of the input with the stages the options ask
// for, closing any pass still open. With `keep_copy`, a read-once input
// keeps what this pass reads, for the later passes, and compressed data is
// decompressed whole first (see check_whole_input). False, with the fault,
// when the input cannot be opened; whatever was opened stays for
// release_input.
bool open_pass(ReadRequest *request, bool keep_copy);

// Reads the sample from the open pass's stages, into the read's memory.
bool take_sample(ReadRequest *request, Sample *sample);

// Starts the pass's parser with `delimiter`; it reads the sample first
// when `replay` is given (taken from this pass), then the stages on.
bool start_parser(ReadRequest *request, unsigned char delimiter, const Sample *replay);

// A parser over `read` and `input` with the reader's settings and the read's
// quoting and trimming; null when it cannot be made. It reads into
// `buffer` (READER_BUFFER_BYTES, kept by the caller) when one is given,
// else into a buffer of its own.
vex_csv_parser *new_reader_parser(const ReadOptions *options, unsigned char delimiter,
                                  vex_read_fn read, void *input, unsigned char *buffer = nullptr);

// open_pass without a copy, then start_parser without a sample.
bool open_parser(ReadRequest *request, unsigned char delimiter);

// Ends a pass: finishes and deletes the parser, releases the stages, then
// closes what the pass read; the spool stays for the next pass. Safe to repeat.
void close_pass(ReadRequest *request);

// Ends the read: close_pass, and the spool removed. Safe to repeat.
void release_input(ReadRequest *request);

// False, with the fault, when the input layer met a problem while the pass
// read: a read error, corrupt or truncated compressed data, a full disk
// under the spool.
bool check_input_read(ReadRequest *request);

// Records that the input changed while it was read: the file's name, or
// for text, that the passes disagree. Returns false.
bool fail_changed_input(ReadRequest *request);

// False, with the fault, when the input file is no longer the one the
// first pass read: a later pass asks when it has read its last row.
bool check_input_unchanged(ReadRequest *request);

// The encoding named in messages about the input's invalid bytes.
const char *input_encoding(const ReadPass *pass);

// Starts the pass's progress: input bytes when `rows` is negative, else
// that many rows.
void start_pass_progress(ReadRequest *request, const char *name, double rows);

// Tells the host that the pass has done `done` units of its work.
void poll_host_at(ReadRequest *request, double done);

// Polls the host where there is no progress to show (the progress, if any,
// stays where it is): the read stays interruptible.
void poll_host_quietly(ReadRequest *request);

// Tells the host where the pass is, `row` being its current row.
void poll_host(ReadRequest *request, double row);

// Before the first pass parses compressed data, decompresses all of it
// into the spool, so that damage anywhere is reported as such (naming the
// file) rather than as a malformed row. Polls the host as it goes; the
// progress counts the compressed bytes.
bool check_whole_input(ReadRequest *request);

// The events the open parser has met (VEX_EVENT_* bits).
inline uint32_t pass_events(const ReadPass *pass) { return vex_events(pass->parser); }

#endif
