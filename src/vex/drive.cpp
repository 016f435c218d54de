// Input buffering and the three ways of driving the parser: read-driven
// (vex_parse_more), pushed bytes (vex_parse_bytes) and pulled rows
// (vex_next_row), plus the end of input (vex_finish).
//
// One buffer serves the whole input. Between fills only the unfinished row
// is kept: it is moved to the buffer's start and new input goes after it. A
// row that fills the whole buffer is cut: the part that fits is delivered as
// a row and the rest is scanned as its remainder.
#include <stdlib.h>
#include <string.h>

#include "parser.h"

namespace {

bool aborted(const vex_csv_parser *parser) { return (parser->parser_flags & abort_requested) != 0; }

// Keeps the unfinished row of the last scan: moves it, with its recorded
// cells, to the buffer's start. Input moved out of the buffer is counted in
// input_offset.
void keep_unfinished_row(vex_csv_parser *parser) {
  if (parser->fill_end == 0) return;  // nothing scanned since the last carry-over
  parser->prev_byte = parser->buffer[parser->fill_end - 1];
  uint64_t moved_out;
  if (parser->row_begin < parser->fill_end) {
    uint64_t shift = parser->row_begin;
    parser->carried_bytes = parser->fill_end - shift;
    memmove(parser->buffer, parser->buffer + shift, parser->carried_bytes);
    parser->cell_begin -= shift;
    for (uint64_t i = 0; i < parser->cell_count; i++) parser->cells[i].str -= shift;
    moved_out = shift;
  } else {
    parser->quote_state &= static_cast<unsigned char>(~QS_CELL_BITS);
    parser->cell_begin = 0;
    parser->carried_bytes = 0;
    moved_out = parser->fill_end;
  }
  parser->row_begin = 0;
  parser->fill_end = 0;
  parser->input_offset += moved_out;
}

// The unfinished row fills the whole buffer: deliver what fits and scan the
// rest of the row as its remainder, dropping the buffer's content.
vex_parse_status truncate_full_row(vex_csv_parser *parser) {
  vex_signal(parser, VEX_EVENT_ROW_TRUNCATED);
  vex_warn(parser, "Warning: row %zu truncated\n", static_cast<size_t>(parser->row_counter));
  vex_parse_status status = parser->mode == VEX_MODE_FIXED_WIDTH
                                ? deliver_fixed_row(parser, 0, parser->buffer_size)
                                : deliver_row(parser);
  if (status != VEX_PARSE_OK) return status;
  install_truncated_tail_handler(parser);
  parser->quote_state |= QS_TRUNCATED_TAIL;
  parser->input_offset += parser->carried_bytes;
  parser->carried_bytes = 0;
  parser->cell_begin = 0;  // the cell being scanned went with the dropped bytes
  return VEX_PARSE_OK;
}

// Runs before every fill; sets *free_space to the room for new input.
vex_parse_status carry_over(vex_csv_parser *parser, uint64_t *free_space) {
  keep_unfinished_row(parser);
  *free_space = parser->buffer_size - parser->carried_bytes;
  if (*free_space != 0) return VEX_PARSE_OK;
  vex_parse_status status = truncate_full_row(parser);
  *free_space = parser->buffer_size;
  return status;
}

// In pull mode the fitting part of a truncated row reaches the pull row
// handler inside the carry-over step. It is returned at once, while its
// cells still point at intact bytes; the next vex_next_row goes on with the
// remainder.
bool hand_out_truncated_row(vex_csv_parser *parser) {
  if (!parser->row_ready) return false;
  parser->row_ready = 0;
  parser->cell_count = parser->pulled_cell_count;
  parser->pull_state->truncated_row_out = 1;
  return true;
}

uint64_t read_into(vex_csv_parser *parser, unsigned char *dest, uint64_t count) {
  uint64_t n = parser->read(dest, 1, count, parser->input);
  return n > count ? count : n;
}

// The first read asks for three bytes only, to drop a UTF-8 byte-order mark.
uint64_t first_read(vex_csv_parser *parser, unsigned char *dest, uint64_t free_space) {
  parser->parser_flags |= first_read_done;
  if (free_space < 3) return read_into(parser, dest, free_space);
  uint64_t n = read_into(parser, dest, 3);
  if (n < 3) return n;
  if (dest[0] == 0xEF && dest[1] == 0xBB && dest[2] == 0xBF) {
    parser->parser_flags |= bom_skipped;
    return read_into(parser, dest, free_space);
  }
  return 3 + read_into(parser, dest + 3, free_space - 3);
}

uint64_t apply_scan_filter(vex_csv_parser *parser, unsigned char *bytes, uint64_t n) {
  if (!parser->scan_filter) return n;
  uint64_t kept = parser->scan_filter(parser->scan_filter_context, bytes, n);
  return kept > n ? n : kept;
}

// The unclosed quoted cell at the end of input: its text is what follows the
// opening quote, without a closing quote that was the input's last byte,
// with doubled quotes collapsed. Returns false when the cell is to be taken
// as it stands (its opening quote alone).
bool close_unclosed_quote(vex_csv_parser *parser, unsigned char **text, uint64_t *len) {
  unsigned char state = parser->quote_state;
  uint64_t n = parser->scanned_length - parser->cell_begin;
  if (n <= 1) {
    parser->quote_state &= static_cast<unsigned char>(~QS_CELL_BITS);
    return false;
  }
  *text = parser->buffer + parser->cell_begin + 1;
  *len = n - 1 - ((state & QS_QUOTE_AT_END) ? 1 : 0);
  state = static_cast<unsigned char>((state & ~(QS_IN_QUOTES | QS_QUOTE_AT_END)) | QS_CLOSED);
  if (state & QS_QUOTE_DATA) {
    bool bad = false;  // the scanner has marked the cell already
    *len = escapes_in_use(parser) ? unescape_quoted(*text, *len, parser->quote, &bad)
                                  : collapse_doubled_quotes(*text, *len, parser->quote);
    state = static_cast<unsigned char>((state & ~QS_QUOTE_DATA) | QS_NEEDS_QUOTING);
  }
  parser->quote_state = state;
  parser->quote_close_offset = n;
  return true;
}

vex_parse_status finish_fixed_width(vex_csv_parser *parser) {
  uint64_t len = parser->carried_bytes;
  if (len && (parser->buffer[len - 1] == '\r' || parser->buffer[len - 1] == '\n')) len--;
  if (len == 0) return VEX_PARSE_OK;
  return deliver_fixed_row(parser, 0, len);
}

// Closes the last cell and delivers the last row of an input that does not
// end with a row end.
vex_parse_status finish_last_row(vex_csv_parser *parser) {
  bool open_quote =
      (parser->quote_state & QS_IN_QUOTES) && !(parser->quote_state & QS_TRUNCATED_TAIL);
  if (parser->scan_flags & escape_at_end) {  // a backslash before the end escapes nothing
    parser->scan_flags &= static_cast<unsigned char>(~escape_at_end);
    parser->quote_state |= QS_BAD_ESCAPE;
    vex_signal(parser, VEX_EVENT_BAD_ESCAPE);
  }
  if (parser->quote_state & QS_IN_QUOTES) {
    if (!(parser->quote_state & QS_QUOTE_AT_END)) {
      vex_signal(parser, VEX_EVENT_QUOTE_UNCLOSED);
      vex_warn(parser, "Warning: unclosed quote at end of input\n");
    }
  }
  if (parser->scanned_length != 0 && parser->scanned_length >= parser->cell_begin) {
    unsigned char *text;
    uint64_t len;
    if (closes_cells_raw(parser))
      close_raw_cell(parser, parser->scanned_length);
    else if (open_quote && close_unclosed_quote(parser, &text, &len))
      finish_cell(parser, text, len);
    else
      close_cell(parser, parser->scanned_length);
  }
  if (!(parser->parser_flags & row_has_cell)) return VEX_PARSE_OK;
  return deliver_row(parser);
}

}  // namespace

extern "C" {

VEX_API vex_parse_status vex_parse_more(vex_csv_parser *parser) {
  if (aborted(parser)) return VEX_PARSE_CANCELLED;
  if (parser->insert_text) {
    scan_insert_text(parser);
    if (aborted(parser)) return VEX_PARSE_CANCELLED;
  }
  uint64_t free_space;
  vex_parse_status status = carry_over(parser, &free_space);
  if (status != VEX_PARSE_OK) return status;
  if (hand_out_truncated_row(parser)) return VEX_PARSE_ROW_PULLED;

  // New input goes after the kept bytes, also when inserted text has left
  // a row open before the first read.
  unsigned char *dest = parser->buffer + parser->carried_bytes;
  uint64_t n = (parser->parser_flags & first_read_done) ? read_into(parser, dest, free_space)
                                                        : first_read(parser, dest, free_space);
  parser->parser_flags |= input_begun;
  n = apply_scan_filter(parser, dest, n);
  if (n != 0) return scan_fill(parser, parser->buffer, n);
  parser->scanned_length = parser->carried_bytes;
  return VEX_PARSE_NO_MORE_INPUT;
}

VEX_API vex_parse_status vex_parse_bytes(vex_csv_parser *parser, const unsigned char *bytes,
                                         uint64_t len) {
  if (parser->parser_flags & (finished | abort_requested)) return VEX_PARSE_CANCELLED;
  if (len == 0) return VEX_PARSE_OK;
  for (;;) {
    uint64_t free_space;
    vex_parse_status status = carry_over(parser, &free_space);
    if (status != VEX_PARSE_OK) return status;
    uint64_t k = free_space < len ? free_space : len;
    unsigned char *dest = parser->buffer + parser->carried_bytes;
    memcpy(dest, bytes, k);
    bytes += k;
    len -= k;
    k = apply_scan_filter(parser, dest, k);
    if (k != 0) status = scan_fill(parser, parser->buffer, k);
    if (len == 0 || status != VEX_PARSE_OK) return status;
  }
}

VEX_API vex_parse_status vex_next_row(vex_csv_parser *parser) {
  vex_parse_status status;
  if (aborted(parser)) return VEX_PARSE_CANCELLED;
  if (!parser->pull_state) {
    if (parser->parser_flags & input_begun) return VEX_PARSE_UNEXPECTED_ERROR;
    parser->pull_state = static_cast<vex_pull_record *>(calloc(1, sizeof(vex_pull_record)));
    if (!parser->pull_state) return VEX_PARSE_OUT_OF_MEMORY;
    parser->mode = VEX_MODE_PULL_ROWS;
    if (parser->options.row_handler == parser->caller_options.row_handler)
      parser->options.row_handler = pull_row_handler;
    parser->caller_options.row_handler = pull_row_handler;
    if (parser->options.context == parser->caller_options.context) parser->options.context = parser;
    parser->caller_options.context = parser;
    if (parser->insert_text) {
      status = scan_insert_text(parser);
      parser->pull_status = status;
      if (status != VEX_PARSE_OK) return status;
    }
  } else {
    switch (parser->pull_status) {
      case VEX_PARSE_ROW_PULLED:
        if (parser->pull_state->truncated_row_out) {
          parser->pull_state->truncated_row_out = 0;
          parser->cell_count = 0;
          break;
        }
        status = scan_compat_pull_resume(parser);
        parser->pull_status = status;
        if (status != VEX_PARSE_OK) return status;
        break;
      case VEX_PARSE_OK: break;
      case VEX_PARSE_NO_MORE_INPUT: goto end_of_input;
      default: return static_cast<vex_parse_status>(parser->pull_status);
    }
  }

  do {
    status = vex_parse_more(parser);
    parser->pull_status = status;
  } while (status == VEX_PARSE_OK);
  if (status != VEX_PARSE_NO_MORE_INPUT) return status;

end_of_input:
  parser->row_ready = 0;
  vex_finish(parser);
  parser->pull_status = VEX_PARSE_NO_MORE_ROWS;
  if (parser->row_ready) {
    parser->cell_count = parser->pulled_cell_count;
    parser->row_ready = 0;
    return VEX_PARSE_ROW_PULLED;
  }
  parser->cell_count = 0;
  return VEX_PARSE_NO_MORE_ROWS;
}

VEX_API vex_parse_status vex_finish(vex_csv_parser *parser) {
  if (!parser) return VEX_PARSE_UNEXPECTED_ERROR;
  if (aborted(parser)) {
    if (parser->parser_flags & finished) return VEX_PARSE_OK;
    parser->parser_flags |= finished;
    return VEX_PARSE_CANCELLED;
  }
  if (parser->parser_flags & finished) return VEX_PARSE_OK;

  // A caller that stops pulling before the end (a clean-up after an error)
  // abandons the rest of the input: the suspended scan is not to be taken
  // for an unfinished last row.
  if (parser->mode == VEX_MODE_PULL_ROWS && parser->pull_status != VEX_PARSE_NO_MORE_INPUT) {
    parser->parser_flags |= finished;
    parser->pull_status = VEX_PARSE_NO_MORE_ROWS;
    parser->cell_count = 0;
    return VEX_PARSE_OK;
  }

  // After pushed bytes the last scan's unfinished row still lies where the
  // scan left it. Keeping it, as before a read, makes every driver end alike:
  // input that ends with a row end gives no further row.
  if (parser->fill_end != 0) {
    uint64_t free_space;
    if (carry_over(parser, &free_space) == VEX_PARSE_CANCELLED) {
      parser->parser_flags |= finished;
      return VEX_PARSE_CANCELLED;
    }
    parser->scanned_length = parser->carried_bytes;
  }
  parser->parser_flags |= finished;
  if (parser->mode == VEX_MODE_FIXED_WIDTH) return finish_fixed_width(parser);
  return finish_last_row(parser);
}

VEX_API int32_t vex_peek(vex_csv_parser *parser) {
  uint64_t next = parser->scanned_length + 1;
  return next < parser->buffer_size ? parser->buffer[next] : -1;
}

VEX_API uint64_t vex_scanned_length(vex_csv_parser *parser) { return parser->scanned_length; }

VEX_API uint64_t vex_cum_scanned_length(vex_csv_parser *parser) {
  uint64_t position = parser->input_offset;
  if (!(parser->parser_flags & finished)) position += parser->scanned_length;
  if (parser->parser_flags & bom_skipped) position += 3;
  return position;
}

}  // extern "C"
