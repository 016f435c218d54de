// The compatible engine: the quote state machine that cuts delimited text
// into cells and rows. It is lenient: malformed quoting never fails, it is
// recorded in the cell's quote state. The kernel (scan_kernel.h) finds the
// bytes that matter 64 at a time; the state machine runs only at those.
//
// The pulling form is the same loop, which stops after every row that the
// pull row handler has taken and can be resumed where it stopped.
#include "simd/always_inline.h"
#include "parser.h"
#include "scan_kernel.h"

namespace {

// Plain cells can be recorded without the full close_cell when nothing else
// has to see them, whatever the delimiter. Re-checked after every row: a
// row handler can install new handlers.
bool plain_cells_fast(const vex_csv_parser *parser) {
  const vex_options &options = parser->options;
  return !options.quotes_as_data && !options.cell_handler && !wants_utf8_check(parser);
}

inline void end_cell(vex_csv_parser *parser, uint64_t end, bool fast) {
  const unsigned char state = parser->quote_state;
  const uint64_t n = end - parser->cell_begin;
  if (fast && state == 0) {
    unsigned char *cell = parser->buffer + parser->cell_begin;
    parser->scanned_length = end;
    record_cell(parser, cell, n, plain_cell_state(parser, cell, n));
    parser->parser_flags |= row_has_cell;
  } else if (fast && (state & ~QS_NEEDS_QUOTING) == QS_CLOSED && parser->quote_close_offset != 0 &&
             parser->quote_close_offset + 1 == n) {
    // The common quoted cell: nothing after its closing quote and no
    // doubled quotes, so its text lies between the quotes as it stands.
    parser->scanned_length = end;
    record_cell(parser, parser->buffer + parser->cell_begin + 1, n - 2, state);
    parser->quote_state = 0;
    parser->quote_close_offset = 0;
    parser->parser_flags |= row_has_cell;
  } else {
    close_cell(parser, end);
  }
}

inline unsigned char byte_before(const vex_csv_parser *parser, const unsigned char *data,
                                 uint64_t p) {
  return p ? data[p - 1] : parser->prev_byte;
}

inline void set_bits(vex_csv_parser *parser, unsigned char bits) { parser->quote_state |= bits; }

// With crlf_rows_only a CR is data; a second one marks the cell as needing quotes.
inline void lone_cr(vex_csv_parser *parser) {
  set_bits(parser, (parser->quote_state & QS_LONE_CR) ? QS_NEEDS_QUOTING : QS_LONE_CR);
}

// Where a scan stands: the data, its end, and the special bytes of the
// current 64-byte block not yet visited. It stays in registers only if
// every function that takes it is inlined into the scan loop.
struct scan_cursor {
  unsigned char *data;
  uint64_t end;
  uint64_t next_block;  // where the next block starts
  uint64_t base;        // start of the current block
  uint64_t delimiters;  // unvisited delimiters of the block
  uint64_t line_ends;   // unvisited CR and LF of the block
  uint64_t quotes;      // unvisited quotes of the block
  uint64_t commas;      // all commas of the block, when the delimiter is another byte
  uint64_t prev_base;   // start of the block before it, whose commas were prev_commas
  uint64_t prev_commas;

  bool block_done() const { return (delimiters | line_ends | quotes) == 0; }
};

// Loads blocks until one has special bytes; false at the end of the data.
TOLVAR_ALWAYS_INLINE bool fill_block(const vex::special_bytes &special, scan_cursor &cur) {
  while (cur.block_done()) {
    if (cur.next_block >= cur.end) return false;
    cur.prev_base = cur.base;
    cur.prev_commas = cur.commas;
    cur.base = cur.next_block;
    uint64_t left = cur.end - cur.base;
    vex::block_masks masks = left >= vex::BLOCK_SIZE
                                 ? vex::special_masks(special, cur.data + cur.base)
                                 : vex::special_masks_tail(special, cur.data + cur.base, left);
    cur.delimiters = masks.delimiter;
    cur.line_ends = masks.line_end;
    cur.quotes = masks.quote;
    cur.commas = masks.comma;
    cur.next_block = cur.base + vex::BLOCK_SIZE;
  }
  return true;
}

// Takes the lowest unvisited special byte of the block (which has one).
TOLVAR_ALWAYS_INLINE uint64_t take_lowest(scan_cursor &cur) {
  uint64_t all = cur.delimiters | cur.line_ends | cur.quotes;
  uint64_t lowest = all & (0 - all);
  cur.delimiters &= ~lowest;
  cur.line_ends &= ~lowest;
  cur.quotes &= ~lowest;
  return cur.base + vex::lowest_bit(lowest);
}

// Passes over the byte at p, which may lie in the next block.
TOLVAR_ALWAYS_INLINE void skip_byte(scan_cursor &cur, uint64_t p) {
  if (p < cur.base + vex::BLOCK_SIZE) {
    uint64_t keep = ~(uint64_t(1) << (p - cur.base));
    cur.delimiters &= keep;
    cur.line_ends &= keep;
    cur.quotes &= keep;
  } else {
    cur.next_block = p + 1;
  }
}

// Stops the scan of this data.
TOLVAR_ALWAYS_INLINE void skip_to_end(scan_cursor &cur) {
  cur.delimiters = cur.line_ends = cur.quotes = 0;
  cur.next_block = cur.end;
}

// A quote at p, in the cell that begins at cell_begin. Outside quotes it
// opens a quoted cell only as the cell's first byte (and never in a
// truncated row's remainder); anywhere else it is data. Inside quotes it is
// the first of a doubled quote, or the closing quote; as the last byte of
// the data it is decided by the next call.
TOLVAR_ALWAYS_INLINE void take_quote(vex_csv_parser *parser, scan_cursor &cur, uint64_t cell_begin,
                                     uint64_t p, unsigned char quote) {
  unsigned char state = parser->quote_state;
  if (state & QS_IN_QUOTES) {
    if (p + 1 == cur.end) {
      parser->quote_state = state | QS_QUOTE_AT_END;
      skip_to_end(cur);
    } else if (cur.data[p + 1] == quote) {
      parser->quote_state = state | QS_NEEDS_QUOTING | QS_QUOTE_DATA;
      skip_byte(cur, p + 1);
    } else {
      parser->quote_state = static_cast<unsigned char>((state & ~QS_IN_QUOTES) | QS_CLOSED);
      if (parser->quote_close_offset == 0) parser->quote_close_offset = p - cell_begin;
    }
  } else if (p == cell_begin && !(state & QS_TRUNCATED_TAIL)) {
    parser->quote_close_offset = 0;
    parser->quote_state = static_cast<unsigned char>((state & ~QS_CELL_BITS) | QS_IN_QUOTES);
  } else {
    parser->quote_state = state | QS_QUOTE_DATA;
    if (!(state & QS_CLOSED)) parser->quote_close_offset = 0;
  }
}

// A backslash at p. Inside quotes it escapes the byte after it, which is
// passed over whatever it is; as the last byte of the data, the next call
// takes the escaped byte. Outside quotes it is data.
TOLVAR_ALWAYS_INLINE void take_backslash(vex_csv_parser *parser, scan_cursor &cur, uint64_t p) {
  if (!(parser->quote_state & QS_IN_QUOTES)) return;
  if (p + 1 == cur.end) {
    parser->scan_flags |= escape_at_end;
    skip_to_end(cur);
    return;
  }
  take_escaped_byte(parser, cur.data[p + 1]);
  skip_byte(cur, p + 1);
}

inline vex_parse_status stop_at_end(vex_csv_parser *parser, uint64_t end) {
  parser->scanned_length = end;
  parser->fill_end = end;
  return VEX_PARSE_OK;
}

// Keeps the pulled row readable and notes where to go on.
TOLVAR_ALWAYS_INLINE vex_parse_status suspend_after_row(vex_csv_parser *parser,
                                                        const scan_cursor &cur, uint64_t p) {
  parser->row_ready = 0;
  parser->cell_count = parser->pulled_cell_count;
  vex_pull_record *record = parser->pull_state;
  record->resume_at = p + 1;
  record->data_end = cur.end;
  record->block_base = cur.base;
  record->next_block = cur.next_block;
  record->block_delimiters = cur.delimiters;
  record->block_line_ends = cur.line_ends;
  record->block_quotes = cur.quotes;
  record->block_commas = cur.commas;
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
};

inline hot_cells load_hot(const vex_csv_parser *parser) {
  return hot_cells{parser->cells, parser->max_cells, parser->cell_begin, parser->cell_count};
}

inline void write_back(vex_csv_parser *parser, const hot_cells &hot) {
  if (hot.cell_count != parser->cell_count) parser->parser_flags |= row_has_cell;
  parser->cell_begin = hot.cell_begin;
  parser->cell_count = hot.cell_count;
}

// The state of the plain cell from hot.cell_begin to end, a delimiter of
// the current block, when the delimiter is not the comma: the comma masks
// of this block and the one before tell whether the cell holds a comma; a
// cell that began earlier still (longer than a block) is searched.
TOLVAR_ALWAYS_INLINE unsigned char hot_cell_state(const vex_csv_parser *parser,
                                                  const scan_cursor &cur, const hot_cells &hot,
                                                  uint64_t end) {
  uint64_t in_block = cur.commas & ((uint64_t(1) << (end - cur.base)) - 1);
  if (hot.cell_begin >= cur.base) {
    in_block &= ~((uint64_t(1) << (hot.cell_begin - cur.base)) - 1);
  } else if (hot.cell_begin >= cur.prev_base) {
    // The block before ends where this one begins (or one skipped quote
    // before it, which is no comma).
    in_block |= cur.prev_commas >> (hot.cell_begin - cur.prev_base);
  } else {
    return plain_cell_state(parser, cur.data + hot.cell_begin, end - hot.cell_begin);
  }
  return in_block ? QS_NEEDS_QUOTING : 0;
}

inline void record_plain_cell(vex_csv_parser *parser, hot_cells &hot, unsigned char *data,
                              uint64_t end, unsigned char state) {
  if (hot.cell_count < hot.max_cells) {
    vex_cell_info &cell = hot.cells[hot.cell_count++];
    cell.str = data + hot.cell_begin;
    cell.len = end - hot.cell_begin;
    cell.quoted = state;
  } else {
    parser->overflow_cells++;
    parser->parser_flags |= row_has_cell;
  }
}

// The other hot path: a quoted cell that starts where the cell does, holds
// no quote, delimiter or line end, and ends at its closing quote, within
// the block. Between two plain cells (the next special byte of the block is
// the quote at the cell's first byte) it is taken whole, with the state
// the quote state machine would have left: closed, its text between the
// quotes. When the closing quote is followed by the delimiter the cell is
// recorded here too; otherwise the state machine goes on from the byte
// after it. False when the cell is no such cell: the state machine takes
// the quote.
TOLVAR_ALWAYS_INLINE bool take_plain_quoted_cell(vex_csv_parser *parser, scan_cursor &cur,
                                                 hot_cells &hot, unsigned char quote) {
  const uint64_t specials = cur.delimiters | cur.line_ends | cur.quotes;
  const uint64_t opening = specials & (0 - specials);
  if (!(cur.quotes & opening) || cur.base + vex::lowest_bit(opening) != hot.cell_begin)
    return false;
  const uint64_t later = cur.quotes & ~opening;
  const uint64_t closing = later & (0 - later);
  // The closing quote must be in the block with the byte after it, and no
  // delimiter or line end may lie between the quotes. A quote at the end of
  // the data is told by the data to come.
  if (closing == 0 || (closing >> 63) != 0 || ((cur.delimiters | cur.line_ends) & (closing - 1)))
    return false;
  const uint64_t close_at = cur.base + vex::lowest_bit(closing);
  if (close_at + 1 >= cur.end) return false;
  unsigned char *data = cur.data;
  // A quote after it makes a doubled quote; a backslash (with escapes, in
  // the quote mask) is no quote.
  if (data[hot.cell_begin] != quote || data[close_at] != quote || (cur.quotes & (closing << 1)))
    return false;
  cur.quotes &= ~(opening | closing);
  const uint64_t after = closing << 1;
  if (cur.delimiters & after) {
    cur.delimiters &= ~after;
    hot.cell_begin += 1;  // the text starts after the opening quote
    record_plain_cell(parser, hot, data, close_at, QS_CLOSED);
    hot.cell_begin = close_at + 2;
    return true;
  }
  parser->quote_state = QS_CLOSED;
  parser->quote_close_offset = close_at - hot.cell_begin;
  return true;
}

// A delimiter, CR or LF outside the hot path; reads and writes the parser.
// Returns VEX_PARSE_OK to go on, VEX_PARSE_ROW_PULLED when a row has been
// pulled, and VEX_PARSE_CANCELLED when the caller asked to stop.
template <bool Pull>
TOLVAR_ALWAYS_INLINE vex_parse_status take_special_byte(vex_csv_parser *parser, scan_cursor &cur,
                                                        uint64_t p, bool *fast) {
  unsigned char *data = cur.data;
  const unsigned char byte = data[p];
  const unsigned char delimiter = parser->options.delimiter;
  const bool crlf_only = parser->options.crlf_rows_only;
  uint64_t cell_end = p;

  // A backslash comes from the quote mask, with escapes only; the delimiter
  // is never a backslash then.
  if (byte == vex::ESCAPE_BYTE && escapes_in_use(parser)) {
    take_backslash(parser, cur, p);
    return VEX_PARSE_OK;
  }

  if (parser->quote_state & QS_IN_QUOTES) {  // a delimiter or line end inside quotes
    if (crlf_only && byte == '\r')
      lone_cr(parser);
    else
      set_bits(parser, QS_NEEDS_QUOTING);
    return VEX_PARSE_OK;
  }

  if (byte == delimiter) {
    end_cell(parser, p, *fast);
    parser->cell_begin = p + 1;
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
TOLVAR_ALWAYS_INLINE vex_parse_status run_compat(vex_csv_parser *parser, scan_cursor cur) {
  unsigned char *data = cur.data;
  const uint64_t end = cur.end;
  const vex::special_bytes special = vex::make_special_bytes(
      parser->options.delimiter, vex::quoting{parser->scan_quote, escapes_in_use(parser)},
      parser->comma_marks != 0);
  const bool crlf_only = parser->options.crlf_rows_only;
  bool fast = plain_cells_fast(parser);
  hot_cells hot = load_hot(parser);

  while (fill_block(special, cur)) {
    const unsigned char state = parser->quote_state;
    if (fast && state == 0) {
      // In a plain cell, the delimiters before the block's next CR, LF or
      // quote each end a plain cell.
      uint64_t run = cur.delimiters & vex::bits_below_lowest(cur.line_ends | cur.quotes);
      if (run) {
        cur.delimiters &= ~run;
        do {
          uint64_t p = cur.base + vex::lowest_bit(run);
          unsigned char cell_state =
              special.commas_wanted ? hot_cell_state(parser, cur, hot, p) : 0;
          record_plain_cell(parser, hot, data, p, cell_state);
          hot.cell_begin = p + 1;
          run &= run - 1;
        } while (run);
        continue;
      }
      if (take_plain_quoted_cell(parser, cur, hot, parser->scan_quote)) continue;
    } else if ((state & QS_IN_QUOTES) && !crlf_only) {
      // Inside quotes, delimiters and line ends up to the next quote are
      // data that would need quoting.
      uint64_t inside = vex::bits_below_lowest(cur.quotes);
      if ((cur.delimiters | cur.line_ends) & inside) {
        parser->quote_state = state | QS_NEEDS_QUOTING;
        cur.delimiters &= ~inside;
        cur.line_ends &= ~inside;
      }
      if (!cur.quotes) continue;
    }
    uint64_t p = take_lowest(cur);
    if (data[p] == parser->scan_quote) {
      take_quote(parser, cur, hot.cell_begin, p, parser->scan_quote);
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
  return run_compat<Pull>(parser, scan_cursor{data, end, begin, begin, 0, 0, 0, 0, begin, 0});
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
  return run_compat<true>(
      parser, scan_cursor{parser->pull_resume_data, record->data_end, record->next_block,
                          record->block_base, record->block_delimiters, record->block_line_ends,
                          record->block_quotes, record->block_commas, record->block_base, 0});
}
