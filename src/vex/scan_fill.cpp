// The scanner entry that the drivers call for every fill of the buffer: the
// one place where the engine is chosen by mode, the common start of a
// delimited scan, and the inserted leading text.
#include <string.h>

#include "parser.h"

vex_parse_status scan_fill(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  parser->scan_flags |= scan_started;
  switch (parser->mode) {
    case VEX_MODE_PULL_ROWS: return scan_compat_pull(parser, data, count);
    case VEX_MODE_VECTOR:
      if (parser->options.crlf_rows_only) return scan_compat(parser, data, count);
      return scan_vector(parser, data, count);
    case VEX_MODE_FIXED_WIDTH: return scan_fixed(parser, data, count);
    default: return scan_compat(parser, data, count);
  }
}

bool scan_begin(vex_csv_parser *parser, const unsigned char *data, uint64_t count, uint64_t *begin,
                uint64_t *end) {
  uint64_t start = parser->carried_bytes;
  *end = start + count;
  *begin = start;
  parser->carried_bytes = 0;

  // A backslash inside quotes was the last byte of the previous data: the
  // first byte of this data is the one it escapes.
  if ((parser->scan_flags & escape_at_end) && start < *end) {
    parser->scan_flags &= static_cast<unsigned char>(~escape_at_end);
    take_escaped_byte(parser, data[start]);
    *begin = start + 1;
  }
  // A quote inside quotes was the last byte of the previous data: a quote
  // now makes the pair a doubled quote, anything else means it closed the cell.
  if (parser->quote_state & QS_QUOTE_AT_END) {
    parser->quote_state &= static_cast<unsigned char>(~QS_QUOTE_AT_END);
    if (quotes_in_use(parser) && start < *end && data[start] == parser->quote) {
      parser->quote_state |= QS_NEEDS_QUOTING | QS_QUOTE_DATA;
      *begin = start + 1;
    } else {
      parser->quote_state =
          static_cast<unsigned char>((parser->quote_state & ~QS_IN_QUOTES) | QS_CLOSED);
      // The quote is the byte before start; gone only when a truncated row's
      // bytes were dropped, and then cells are taken raw anyway.
      parser->quote_close_offset = start > parser->cell_begin ? start - 1 - parser->cell_begin : 0;
    }
  }
  if (*begin >= *end) {
    parser->scanned_length = *begin;
    parser->fill_end = *end;
    return false;
  }
  return true;
}

vex_parse_status scan_insert_text(vex_csv_parser *parser) {
  uint64_t n = strlen(parser->insert_text);
  uint64_t free_space = parser->buffer_size - parser->carried_bytes;
  if (n >= free_space) n = free_space - 1;
  memcpy(parser->buffer + parser->carried_bytes, parser->insert_text, n);
  parser->buffer[parser->carried_bytes + n] = '\n';
  parser->insert_text = nullptr;
  return scan_fill(parser, parser->buffer, n + 1);
}
