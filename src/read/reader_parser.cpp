#include "reader_parser.h"

#include <cstring>

size_t read_slice_count(size_t size, size_t count) {
  if (size == 0) return count;
  size_t most = READ_SLICE_BYTES / size;
  if (most == 0) most = 1;
  return count < most ? count : most;
}

bool set_reader_quoting(vex_csv_parser *parser, int32_t quote, int32_t escape_backslash) {
  return vex_set_quote(parser, quote) == VEX_PARSE_OK &&
         vex_set_escape_backslash(parser, escape_backslash) == VEX_PARSE_OK;
}

void set_reader_parser_options(vex_options *options, unsigned char delimiter, vex_read_fn read,
                               void *input) {
  memset(options, 0, sizeof *options);
  options->read = read;
  options->input = input;
  options->delimiter = delimiter;
  // One cell more than the reader accepts, so a wider row arrives with
  // exactly READER_MAX_CELLS cells and is refused by the reader.
  options->max_cells = READER_MAX_CELLS;
  options->max_row_size = READER_MAX_ROW_SIZE;
  // Blank rows, leading ones too, are the reader's business.
  options->deliver_leading_blank_rows = 1;
}
