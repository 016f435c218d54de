// The compatible engine: the quote state machine that cuts delimited text
// into cells and rows. It is lenient: malformed quoting never fails, it is
// recorded in the cell's quote state. The kernel (scan_kernel.h) finds the
// bytes that matter 16 at a time; the state machine runs only at those.
//
// The pulling form is the same loop, which stops after every row that the
// pull row handler has taken and can be resumed where it stopped.
#include "parser.h"
#include "scan_kernel.h"

namespace {

// Plain cells can be recorded without the full close_cell when nothing else
// has to see them. Re-checked after every row: a row handler can install
// new handlers.
bool plain_cells_fast(const vex_csv_parser *parser) {
  const vex_options &options = parser->options;
  return options.delimiter == ',' && !options.quotes_as_data && !options.cell_handler &&
         !wants_utf8_check(parser);
}

inline void end_cell(vex_csv_parser *parser, uint64_t end, bool fast) {
  if (fast && parser->quote_state == 0) {
    parser->scanned_length = end;
    record_cell(parser, parser->buffer + parser->cell_begin, end - parser->cell_begin, 0);
    parser->parser_flags |= row_has_cell;
  } else {
    close_cell(parser, end);
  }
}

inline unsigned char byte_before(const vex_csv_parser *parser, const unsigned char *data, uint64_t p) {
  return p ? data[p - 1] : parser->prev_byte;
}

inline void set_bits(vex_csv_parser *parser, unsigned char bits) { parser->quote_state |= bits; }

// A quote outside quotes: it opens a quoted cell only as the cell's first
// byte (and never in a truncated row's remainder); anywhere else it is data.
inline void quote_outside(vex_csv_parser *parser, uint64_t p) {
  unsigned char state = parser->quote_state;
  if (p == parser->cell_begin && !(state & QS_TRUNCATED_TAIL)) {
    parser->quote_close_offset = 0;
    parser->quote_state = static_cast<unsigned char>((state & ~QS_CELL_BITS) | QS_IN_QUOTES);
  } else {
    parser->quote_state = state | QS_QUOTE_DATA;
    if (!(state & QS_CLOSED)) parser->quote_close_offset = 0;
  }
}

inline void close_quotes(vex_csv_parser *parser, uint64_t quote_at) {
  parser->quote_state = static_cast<unsigned char>((parser->quote_state & ~QS_IN_QUOTES) | QS_CLOSED);
  if (parser->quote_close_offset == 0) parser->quote_close_offset = quote_at - parser->cell_begin;
}

// With crlf_rows_only a CR is data; a second one marks the cell as needing quotes.
inline void lone_cr(vex_csv_parser *parser) {
  set_bits(parser, (parser->quote_state & QS_LONE_CR) ? QS_NEEDS_QUOTING : QS_LONE_CR);
}

// Where a scan stands: the data, its end, and the 16-byte window of special
// bytes not yet visited.
struct scan_cursor {
  unsigned char *data;
  uint64_t end;
  uint64_t next_window;  // where the next window starts
  uint64_t base;         // start of the current window
  uint32_t mask;         // unvisited matches of the current window
};

// Moves to the next special byte; false at the end of the data.
inline bool next_special(const vex::special_bytes &special, scan_cursor &cur, uint64_t *p) {
  while (cur.mask == 0) {
    if (cur.next_window >= cur.end) return false;
    cur.base = cur.next_window;
    uint64_t left = cur.end - cur.base;
    cur.mask = left >= vex::WINDOW_SIZE ? vex::special_mask(special, cur.data + cur.base)
                                        : vex::special_mask_tail(special, cur.data + cur.base, left);
    cur.next_window = cur.base + vex::WINDOW_SIZE;
  }
  *p = cur.base + vex::lowest_bit(cur.mask);
  cur.mask &= cur.mask - 1;
  return true;
}

// Passes over the byte at p, which may lie in the next window.
inline void skip_byte(scan_cursor &cur, uint64_t p) {
  if (p < cur.base + vex::WINDOW_SIZE)
    cur.mask &= ~(1u << (p - cur.base));
  else
    cur.next_window = p + 1;
}

inline vex_parse_status stop_at_end(vex_csv_parser *parser, uint64_t end) {
  parser->scanned_length = end;
  parser->fill_end = end;
  return VEX_PARSE_OK;
}

// Keeps the pulled row readable and notes where to go on.
vex_parse_status suspend_after_row(vex_csv_parser *parser, const scan_cursor &cur, uint64_t p) {
  parser->row_ready = 0;
  parser->cell_count = parser->pulled_cell_count;
  vex_pull_record *record = parser->pull_state;
  record->resume_at = p + 1;
  record->data_end = cur.end;
  record->row_end = cur.data[p];
  record->active = cur.data[p] == '\r' ? 1 : 2;
  parser->pull_resume_data = cur.data;
  parser->pull_resume_length = cur.end;
  parser->fill_end = cur.end;
  return VEX_PARSE_ROW_PULLED;
}

// The hot path: a plain cell ended by the delimiter, recorded without a
// call. Its bounds live in `hot` (locals, so that the stores into `cells`
// need not make the compiler reload the parser) and are written back before
// anything else looks at the parser.
struct hot_cells {
  vex_cell_info *cells;
  uint64_t max_cells;
  uint64_t cell_begin;
  uint64_t cell_count;
  bool recorded;  // a cell was recorded since the last write-back
};

inline hot_cells load_hot(const vex_csv_parser *parser) {
  return hot_cells{parser->cells, parser->max_cells, parser->cell_begin, parser->cell_count, false};
}

inline void write_back(vex_csv_parser *parser, hot_cells &hot) {
  parser->cell_begin = hot.cell_begin;
  parser->cell_count = hot.cell_count;
  if (hot.recorded) parser->parser_flags |= row_has_cell;
  hot.recorded = false;
}

inline void record_plain_cell(vex_csv_parser *parser, hot_cells &hot, unsigned char *data, uint64_t end) {
  if (hot.cell_count < hot.max_cells) {
    vex_cell_info &cell = hot.cells[hot.cell_count++];
    cell.str = data + hot.cell_begin;
    cell.len = end - hot.cell_begin;
    cell.quoted = 0;
  } else {
    parser->overflow_cells++;
  }
  hot.recorded = true;
}

// One special byte outside the hot path; reads and writes the parser.
// Returns VEX_PARSE_OK to go on, VEX_PARSE_ROW_PULLED when a row has been
// pulled, and VEX_PARSE_CANCELLED when the caller asked to stop.
template <bool Pull>
vex_parse_status take_special_byte(vex_csv_parser *parser, scan_cursor &cur, uint64_t p, bool *fast) {
  unsigned char *data = cur.data;
  const uint64_t end = cur.end;
  const unsigned char byte = data[p];
  const unsigned char delimiter = parser->options.delimiter;
  const bool crlf_only = parser->options.crlf_rows_only;
  uint64_t cell_end = p;

  if (parser->quote_state & QS_IN_QUOTES) {
    if (byte == '"') {
      if (p + 1 == end) {  // decided by the next call
        set_bits(parser, QS_QUOTE_AT_END);
        cur.mask = 0;
        cur.next_window = end;
        return VEX_PARSE_OK;
      }
      if (data[p + 1] == '"') {
        set_bits(parser, QS_NEEDS_QUOTING | QS_QUOTE_DATA);
        skip_byte(cur, p + 1);
      } else {
        close_quotes(parser, p);
      }
    } else if (crlf_only && byte == '\r') {
      lone_cr(parser);
    } else {
      set_bits(parser, QS_NEEDS_QUOTING);
    }
    return VEX_PARSE_OK;
  }

  if (byte == delimiter) {
    end_cell(parser, p, *fast);
    parser->cell_begin = p + 1;
    return VEX_PARSE_OK;
  }
  if (byte == '"') {
    quote_outside(parser, p);
    return VEX_PARSE_OK;
  }

  // CR or LF outside quotes.
  if (crlf_only) {
    if (byte == '\r') {
      lone_cr(parser);
      return VEX_PARSE_OK;
    }
    if (byte_before(parser, data, p) != '\r') {
      set_bits(parser, QS_NEEDS_QUOTING);
      return VEX_PARSE_OK;
    }
    // CR LF: the CR belongs to no cell (it may have gone with a dropped
    // truncated row, then the cell starts at the LF).
    parser->quote_state &= static_cast<unsigned char>(~QS_LONE_CR);
    if (p > parser->cell_begin) cell_end = p - 1;
  } else if (byte == '\n' && byte_before(parser, data, p) == '\r') {
    parser->cell_begin = parser->row_begin = p + 1;  // second half of CR LF
    return VEX_PARSE_OK;
  }

  end_cell(parser, cell_end, *fast);
  parser->scanned_length = p;
  if (close_row(parser) != VEX_PARSE_OK) return VEX_PARSE_CANCELLED;
  if (Pull && parser->row_ready) return suspend_after_row(parser, cur, p);
  parser->cell_begin = parser->row_begin = p + 1;
  *fast = plain_cells_fast(parser);
  return VEX_PARSE_OK;
}

template <bool Pull>
vex_parse_status run_compat(vex_csv_parser *parser, unsigned char *data, uint64_t from, uint64_t end) {
  const unsigned char delimiter = parser->options.delimiter;
  const vex::special_bytes special = vex::make_special_bytes(delimiter, !parser->options.quotes_as_data);
  bool fast = plain_cells_fast(parser);
  scan_cursor cur{data, end, from, from, 0};
  hot_cells hot = load_hot(parser);
  uint64_t p;

  while (next_special(special, cur, &p)) {
    if (fast && data[p] == delimiter && parser->quote_state == 0) {
      record_plain_cell(parser, hot, data, p);
      hot.cell_begin = p + 1;
      continue;
    }
    write_back(parser, hot);
    vex_parse_status status = take_special_byte<Pull>(parser, cur, p, &fast);
    if (status != VEX_PARSE_OK) {
      parser->fill_end = end;
      return status;
    }
    hot = load_hot(parser);
  }
  write_back(parser, hot);
  return stop_at_end(parser, end);
}

template <bool Pull>
vex_parse_status scan_new_data(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  uint64_t begin, end;
  if (!scan_begin(parser, data, count, &begin, &end)) return VEX_PARSE_OK;
  return run_compat<Pull>(parser, data, begin, end);
}

}  // namespace

vex_parse_status scan_compat(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  return scan_new_data<false>(parser, data, count);
}

vex_parse_status scan_compat_pull(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  return scan_new_data<true>(parser, data, count);
}

vex_parse_status scan_compat_pull_resume(vex_csv_parser *parser) {
  vex_pull_record *record = parser->pull_state;
  if (!record->active) return stop_at_end(parser, parser->fill_end);
  record->active = 0;
  parser->cell_count = 0;
  parser->cell_begin = parser->row_begin = record->resume_at;
  return run_compat<true>(parser, parser->pull_resume_data, record->resume_at, record->data_end);
}
