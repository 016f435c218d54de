// Opening a parser over the request's input, a file or the in-memory text,
// with the options the reader relies on; and releasing it again.
#ifndef TOLVAR_READER_INPUT_H
#define TOLVAR_READER_INPUT_H

#include "read_request.h"

// Buffer, cell and record limits the reader sets on every parser.
constexpr uint32_t READER_MAX_COLUMNS = 65536;
constexpr uint32_t READER_MAX_CELLS = READER_MAX_COLUMNS + 1;
constexpr uint32_t READER_MAX_ROW_SIZE = 4194304;              // buffer is twice this
constexpr unsigned READER_MAX_RECORD_BYTES = 2 * READER_MAX_ROW_SIZE - 1;

// Opens a fresh parser at the start of the input, releasing any parser and
// file still open, and stores it in request->parser. path is null for text
// input. Raises an R error when the file cannot be opened or the parser
// cannot be created; whatever was opened stays in the request.
vex_csv_parser *open_parser(ReadRequest *request, const char *path, unsigned char delimiter);

// Finishes and deletes the parser, then closes the file; safe to repeat.
void close_input(ReadRequest *request);

#endif
