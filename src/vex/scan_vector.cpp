// Vectorised engine: cuts delimited text into cells and rows 64 bytes at a
// time. The block kernels (vector_kernels.h) say which bytes are quotes,
// separators and line ends and which lie inside quotes; this file turns the
// separators outside quotes into cells and rows. Cells are delivered as the
// bytes that stand between their separators, quotes included: nothing is
// moved or rewritten. A quote that standard CSV does not allow makes the
// engine give up with VEX_PARSE_NON_STANDARD, after which the caller parses
// again with the compatible engine.
//
// The bytes after the last full block go through a byte loop that follows
// the same rules, so the rows and cells never depend on where a block or a
// fill boundary falls.
#include "parser.h"
#include "simd/always_inline.h"
#include "vector_kernels.h"

namespace {

using vex::BLOCK_SIZE;

enum : unsigned char { CR = '\r', LF = '\n' };

// The state of one call. While scanning, the open row's cell count, the
// current cell's start and the scan position live here; sync_out brings the
// parser's fields up to date before anything outside this file runs (a
// handler, close_row, the UTF-8 check) and on return, sync_in reads back
// what that may have changed.
struct vector_scan {
  vex_csv_parser *parser;
  unsigned char *data;
  uint64_t end;
  uint64_t cell_begin;
  uint64_t scanned_length;
  vex_cell_info *cells;
  uint64_t max_cells;
  uint64_t cell_count;
  bool row_has_cell;
  bool in_quotes;              // the next byte to be looked at lies inside quotes
  bool quotes_in_use;          // there is a quote byte, and quotes are not data
  vex::quoting quoting;        // the quote byte (0 when not in use) and escapes
  vex::block_classes classes;  // the delimiter and the quote, splatted
  bool per_cell;               // cells need more than being stored
  unsigned char delimiter;
  unsigned char quoted_byte;
};

void sync_out(const vector_scan &scan) {
  vex_csv_parser *parser = scan.parser;
  parser->cell_begin = scan.cell_begin;
  parser->scanned_length = scan.scanned_length;
  parser->cell_count = scan.cell_count;
  if (scan.row_has_cell)
    parser->parser_flags |= row_has_cell;
  else
    parser->parser_flags &= static_cast<unsigned char>(~row_has_cell);
}

bool needs_per_cell_work(const vex_csv_parser *parser) {
  return parser->column_filter != nullptr || wants_utf8_check(parser) ||
         parser->options.cell_handler != nullptr;
}

// A row handler may install other handlers (the caller's, once the leading
// rows are handled) or set a column filter: what a cell needs is read again.
void sync_in(vector_scan &scan) {
  scan.cell_count = scan.parser->cell_count;
  scan.row_has_cell = (scan.parser->parser_flags & row_has_cell) != 0;
  scan.per_cell = needs_per_cell_work(scan.parser);
}

unsigned char byte_before(const vector_scan &scan, uint64_t offset) {
  return offset > 0 ? scan.data[offset - 1] : scan.parser->prev_byte;
}

// A quote may open quoted text right after one of these bytes.
bool quote_may_follow(const vector_scan &scan, unsigned char byte) {
  return byte == scan.delimiter || byte == CR || byte == LF || byte == scan.quoting.quote;
}

// A backslash inside quotes at `at`: the byte after it is escaped and
// passed over. As the last byte of the data, the next call passes over the
// first byte. Returns where the byte loop goes on.
uint64_t take_backslash(vector_scan &scan, uint64_t at) {
  if (at + 1 == scan.end) {
    scan.parser->scan_flags |= escape_at_end;
    return at + 1;
  }
  if (escaped_byte(scan.data[at + 1], scan.quoting.quote) < 0)
    vex_signal(scan.parser, VEX_EVENT_BAD_ESCAPE);
  return at + 2;
}

// One byte inside quotes, at `at`, in a byte loop: a quote closes them
// unless a quote follows it (a doubled quote: both are data); with escapes
// a backslash passes over the byte after it. A pair that straddles the end
// of a block is taken whole. Returns where the loop goes on.
uint64_t pass_inside_quotes(vector_scan &scan, uint64_t at) {
  unsigned char byte = scan.data[at];
  if (byte == scan.quoting.quote) {
    if (at + 1 < scan.end && scan.data[at + 1] == byte) return at + 2;
    scan.in_quotes = false;
  } else if (byte == vex::ESCAPE_BYTE && scan.quoting.escapes) {
    return take_backslash(scan, at);
  }
  return at + 1;
}

// Whether a block must go through the byte loop: a backslash inside quotes
// escapes the byte after it, which the quote masks cannot follow. Up to the
// first such backslash the inside mask is exact, so one that it shows
// outside quotes is data and the block needs no byte loop. The block loops
// are instantiated with and without escapes, so that without them a block
// costs nothing more.
template <bool Escapes>
bool escapes_inside(const vector_scan &scan, uint64_t at, uint64_t inside) {
  return Escapes && (vex::escape_mask(scan.data + at) & inside) != 0;
}

bool in_truncated_tail(const vector_scan &scan) {
  return (scan.parser->quote_state & QS_TRUNCATED_TAIL) != 0;
}

bool skipping_cells(const vector_scan &scan) { return (scan.parser->scan_flags & skip_cells) != 0; }

bool column_selected(const vex_csv_parser *parser) {
  if (parser->column_filter == nullptr) return true;
  return parser->cell_count < parser->column_filter_len &&
         parser->column_filter[parser->cell_count] != 0;
}

// The per-cell work: the column filter decides what the handlers see; the
// cell is stored whether selected or not.
void deliver_cell_with_work(vector_scan &scan, unsigned char *text, uint64_t len) {
  vex_csv_parser *parser = scan.parser;
  sync_out(scan);
  if (column_selected(parser)) {
    // The remainder of a truncated row is delivered unchecked, as everywhere.
    if (!in_truncated_tail(scan) && wants_utf8_check(parser))
      len = check_cell_utf8(parser, text, len);
    if (parser->options.cell_handler)
      parser->options.cell_handler(parser->options.context, text, len);
  }
  record_cell(parser, text, len, scan.quoted_byte);
  sync_in(scan);
}

// Delivers the cell from cell_begin to the separator at `at`, raw.
void deliver_cell(vector_scan &scan, uint64_t at) {
  unsigned char *text = scan.data + scan.cell_begin;
  uint64_t len = at - scan.cell_begin;
  scan.scanned_length = at;
  if (scan.per_cell) {
    deliver_cell_with_work(scan, text, len);
  } else if (scan.cell_count < scan.max_cells) {
    vex_cell_info &cell = scan.cells[scan.cell_count++];
    cell.str = text;
    cell.len = len;
    cell.quoted = scan.quoted_byte;
  } else {
    scan.parser->overflow_cells++;
  }
  scan.row_has_cell = true;
}

// The row ended at `at`: deliver it and start the next one after `at`.
vex_parse_status end_row(vector_scan &scan, uint64_t at) {
  sync_out(scan);
  vex_parse_status status = close_row(scan.parser);
  if (status != VEX_PARSE_OK) return status;
  sync_in(scan);
  scan.cell_begin = scan.parser->row_begin = at + 1;
  return VEX_PARSE_OK;
}

// The LF of a CR LF pair: the row ended at the CR, the next one begins
// after the LF.
void skip_line_end(vector_scan &scan, uint64_t at) {
  scan.cell_begin = scan.parser->row_begin = at + 1;
}

// One separator outside quotes, at `at`.
vex_parse_status take_separator(vector_scan &scan, uint64_t at) {
  unsigned char byte = scan.data[at];
  if (byte == scan.delimiter) {
    deliver_cell(scan, at);
    scan.cell_begin = at + 1;
    return VEX_PARSE_OK;
  }
  if (byte == LF && byte_before(scan, at) == CR) {
    skip_line_end(scan, at);
    return VEX_PARSE_OK;
  }
  deliver_cell(scan, at);
  return end_row(scan, at);
}

// The separators of a block, lowest first, one at a time: the way when
// cells need more than being stored.
vex_parse_status take_each_separator(vector_scan &scan, uint64_t separators, uint64_t block_at) {
  for (; separators != 0; separators = vex::clear_lowest_bit(separators)) {
    vex_parse_status status = take_separator(scan, block_at + vex::lowest_bit(separators));
    if (status != VEX_PARSE_OK) return status;
  }
  return VEX_PARSE_OK;
}

// The separators of a block outside quotes, lowest first, when cells are
// only stored and the cell array has room for every cell the block can
// end. This is the engine's hot loop, so it runs on local copies: a cell
// costs its store, and the parser is brought up to date at row ends.
vex_parse_status store_cells(vector_scan &scan, uint64_t separators, uint64_t block_at) {
  unsigned char *const data = scan.data;
  const unsigned char quoted = scan.quoted_byte, delimiter = scan.delimiter;
  vex_cell_info *next_cell = scan.cells + scan.cell_count;
  uint64_t cell_begin = scan.cell_begin;
  for (; separators != 0; separators = vex::clear_lowest_bit(separators)) {
    uint64_t at = block_at + vex::lowest_bit(separators);
    bool line_end = data[at] != delimiter;
    if (line_end && data[at] == LF && byte_before(scan, at) == CR) {
      cell_begin = scan.parser->row_begin = at + 1;  // the LF of CR LF
      continue;
    }
    next_cell->str = data + cell_begin;
    next_cell->len = at - cell_begin;
    next_cell->quoted = quoted;
    next_cell++;
    if (!line_end) {
      cell_begin = at + 1;
      continue;
    }
    scan.cell_count = static_cast<uint64_t>(next_cell - scan.cells);
    scan.cell_begin = cell_begin;
    scan.scanned_length = at;
    scan.row_has_cell = true;
    vex_parse_status status = end_row(scan, at);
    if (status != VEX_PARSE_OK) return status;
    if (scan.per_cell)
      return take_each_separator(scan, vex::clear_lowest_bit(separators), block_at);
    next_cell = scan.cells + scan.cell_count;
    cell_begin = scan.cell_begin;
  }
  if (next_cell != scan.cells + scan.cell_count) {
    scan.cell_count = static_cast<uint64_t>(next_cell - scan.cells);
    scan.row_has_cell = true;
  }
  scan.cell_begin = cell_begin;
  return VEX_PARSE_OK;
}

// The separators of a block outside quotes.
TOLVAR_ALWAYS_INLINE vex_parse_status take_separators(vector_scan &scan, uint64_t separators,
                                                      uint64_t block_at) {
  // One separator at a time when cells need more than being stored, or when
  // the cell array may run out of room within the block.
  if (scan.per_cell || scan.max_cells - scan.cell_count < BLOCK_SIZE)
    return take_each_separator(scan, separators, block_at);
  return store_cells(scan, separators, block_at);
}

// Stops the parser for good: the caller has to start again in the
// compatible mode. `at` is where the offending block or quote begins.
vex_parse_status give_up(vector_scan &scan, uint64_t at) {
  vex_csv_parser *parser = scan.parser;
  sync_out(scan);
  parser->parser_flags |= abort_requested;
  parser->scan_flags |= non_standard_seen;
  parser->scanned_length = at;
  parser->fill_end = scan.end;
  return VEX_PARSE_NON_STANDARD;
}

// ---- Full scanning ---------------------------------------------------------

vex_parse_status scan_cell_bytes(vector_scan &scan, uint64_t &at, uint64_t limit);

// One block of 64 bytes at `at`, cells and rows; `at` moves past it.
template <bool Escapes>
vex_parse_status scan_cell_block(vector_scan &scan, uint64_t &at) {
  vex::cell_block_masks masks = vex::classify_cell_block(scan.data + at, scan.classes);
  // Without quotes in the block, inside is all ones or all zeros and no
  // quote is misplaced: the same steps serve, without a branch to mispredict.
  uint64_t inside = vex::inside_quotes_mask(masks.quote, scan.in_quotes);
  if (escapes_inside<Escapes>(scan, at, inside)) return scan_cell_bytes(scan, at, at + BLOCK_SIZE);
  uint64_t cell_begin_bit = scan.cell_begin == at ? 1 : 0;
  if (vex::misplaced_opening_quotes(masks.quote, inside, masks.separators,
                                    quote_may_follow(scan, byte_before(scan, at)), cell_begin_bit))
    return give_up(scan, at);
  scan.in_quotes = (inside >> 63) != 0;
  uint64_t block_at = at;
  at += BLOCK_SIZE;
  return take_separators(scan, masks.separators & ~inside, block_at);
}

// The byte loop of full scanning, from `at` up to `limit` (the end of the
// data, or of a block that holds escapes); a pair that straddles the limit
// is taken whole. In the remainder of a truncated row no quote opens quoted
// text (as in the compatible engine); when that row ends the loop hands
// back to the blocks.
vex_parse_status scan_cell_bytes(vector_scan &scan, uint64_t &at, uint64_t limit) {
  bool was_tail = in_truncated_tail(scan);
  while (at < limit) {
    unsigned char byte = scan.data[at];
    if (scan.in_quotes) {
      at = pass_inside_quotes(scan, at);
      continue;
    }
    if (byte == scan.quoting.quote && scan.quotes_in_use && !was_tail) {
      if (at != scan.cell_begin && !quote_may_follow(scan, byte_before(scan, at)))
        return give_up(scan, at);
      scan.in_quotes = true;
    } else if (byte == scan.delimiter || byte == CR || byte == LF) {
      vex_parse_status status = take_separator(scan, at);
      if (status != VEX_PARSE_OK) return status;
      if (was_tail && !in_truncated_tail(scan)) {  // that row's end cleared the flag
        at++;
        return VEX_PARSE_OK;
      }
    }
    at++;
  }
  return VEX_PARSE_OK;
}

template <bool Escapes>
vex_parse_status scan_cells(vector_scan &scan, uint64_t at) {
  while (at < scan.end) {
    if (in_truncated_tail(scan)) {
      vex_parse_status status = scan_cell_bytes(scan, at, scan.end);
      if (status != VEX_PARSE_OK) return status;
      continue;
    }
    while (scan.end - at >= BLOCK_SIZE) {
      vex_parse_status status = scan_cell_block<Escapes>(scan, at);
      if (status != VEX_PARSE_OK) return status;
    }
    vex_parse_status status = scan_cell_bytes(scan, at, scan.end);
    if (status != VEX_PARSE_OK) return status;
  }
  return VEX_PARSE_OK;
}

// ---- Row-only scanning -----------------------------------------------------

// A row ended at `at`; no cells were made for it.
vex_parse_status end_bare_row(vector_scan &scan, uint64_t at) {
  vex_csv_parser *parser = scan.parser;
  parser->row_counter++;
  scan.scanned_length = scan.cell_begin = parser->row_begin = at + 1;
  parser->scanned_length = parser->cell_begin = at + 1;
  if (parser->options.row_handler) parser->options.row_handler(parser->options.context);
  scan.cell_count = parser->cell_count = 0;
  scan.row_has_cell = false;
  parser->parser_flags &= static_cast<unsigned char>(~row_has_cell);
  if (parser->parser_flags & abort_requested) return VEX_PARSE_CANCELLED;
  return VEX_PARSE_OK;
}

// The byte loop of row-only scanning, from `at` up to `limit` (the end of
// the data, or of a block that holds escapes). Returns with `at` just after
// the row end at which a row handler cleared skip_cells, or at the limit.
// Quotes are not checked for position.
vex_parse_status scan_row_bytes(vector_scan &scan, uint64_t &at, uint64_t limit) {
  while (at < limit) {
    unsigned char byte = scan.data[at];
    if (scan.in_quotes) {
      at = pass_inside_quotes(scan, at);
      continue;
    }
    if (byte == scan.quoting.quote && scan.quotes_in_use) {
      scan.in_quotes = true;
    } else if (byte == LF && byte_before(scan, at) == CR) {
      skip_line_end(scan, at);
    } else if (byte == CR || byte == LF) {
      vex_parse_status status = end_bare_row(scan, at);
      if (status != VEX_PARSE_OK) return status;
      if (!skipping_cells(scan)) {
        at++;
        return VEX_PARSE_OK;
      }
    }
    at++;
  }
  return VEX_PARSE_OK;
}

// Scans rows without cells from `at` while skip_cells stays set. Returns
// with `at` just after the row end at which a row handler cleared it, or at
// the end of the data.
template <bool Escapes>
vex_parse_status scan_rows(vector_scan &scan, uint64_t &at) {
  while (scan.end - at >= BLOCK_SIZE && skipping_cells(scan)) {
    vex::row_block_masks masks = vex::classify_row_block(scan.data + at, scan.classes);
    uint64_t inside = vex::inside_quotes_mask(masks.quote, scan.in_quotes);
    if (escapes_inside<Escapes>(scan, at, inside)) {
      vex_parse_status status = scan_row_bytes(scan, at, at + BLOCK_SIZE);
      if (status != VEX_PARSE_OK) return status;
      continue;
    }
    uint64_t row_ends = vex::row_end_mask(masks.cr, masks.lf, inside, byte_before(scan, at) == CR);
    scan.in_quotes = (inside >> 63) != 0;
    for (; row_ends != 0; row_ends = vex::clear_lowest_bit(row_ends)) {
      uint64_t row_end = at + vex::lowest_bit(row_ends);
      vex_parse_status status = end_bare_row(scan, row_end);
      if (status != VEX_PARSE_OK) return status;
      if (!skipping_cells(scan)) {
        at = row_end + 1;
        scan.in_quotes = false;
        return VEX_PARSE_OK;
      }
    }
    // The next row begins after the block's last line-end byte, which may be
    // the LF of a CR LF pair.
    uint64_t line_ends = (masks.cr | masks.lf) & ~inside;
    if (line_ends != 0) skip_line_end(scan, at + vex::highest_bit(line_ends));
    at += BLOCK_SIZE;
  }
  if (!skipping_cells(scan)) return VEX_PARSE_OK;
  return scan_row_bytes(scan, at, scan.end);  // the bytes after the last full block
}

// At the end of the data only QS_IN_QUOTES is kept. After full scanning a
// cell is in quotes only if it began with its opening quote.
void end_of_data(vector_scan &scan, bool rows_only) {
  vex_csv_parser *parser = scan.parser;
  bool open_quote = scan.in_quotes;
  if (!rows_only)
    open_quote = open_quote && scan.cell_begin < scan.end &&
                 scan.data[scan.cell_begin] == scan.quoting.quote;
  if (open_quote)
    parser->quote_state |= QS_IN_QUOTES;
  else
    parser->quote_state &= static_cast<unsigned char>(~QS_IN_QUOTES);
  scan.scanned_length = parser->fill_end = scan.end;
  sync_out(scan);
}

// Runs the scan from `begin`: rows only while skip_cells is set, then cells
// and rows.
template <bool Escapes>
vex_parse_status scan_from(vector_scan &scan, uint64_t begin) {
  uint64_t at = begin;
  if (skipping_cells(scan)) {
    vex_parse_status status = scan_rows<Escapes>(scan, at);
    if (status != VEX_PARSE_OK) return status;
    if (skipping_cells(scan)) {
      end_of_data(scan, true);
      return VEX_PARSE_OK;
    }
    sync_in(scan);  // the row handler that cleared skip_cells may have changed more
  }
  vex_parse_status status = scan_cells<Escapes>(scan, at);
  if (status != VEX_PARSE_OK) return status;
  end_of_data(scan, false);
  return VEX_PARSE_OK;
}

vector_scan start_scan(vex_csv_parser *parser, uint64_t end) {
  vector_scan scan;
  scan.parser = parser;
  scan.data = parser->buffer;
  scan.end = end;
  scan.cell_begin = parser->cell_begin;
  scan.scanned_length = parser->scanned_length;
  scan.cells = parser->cells;
  scan.max_cells = parser->max_cells;
  sync_in(scan);
  scan.in_quotes = (parser->quote_state & QS_IN_QUOTES) != 0;
  scan.quotes_in_use = quotes_in_use(parser);
  scan.quoting = vex::quoting{parser->scan_quote, escapes_in_use(parser)};
  scan.delimiter = parser->options.delimiter;
  scan.classes = vex::make_block_classes(scan.delimiter, scan.quoting.quote);
  scan.quoted_byte = parser->options.quotes_as_data ? 1 : 0;
  return scan;
}

}  // namespace

bool closes_cells_raw(const vex_csv_parser *parser) {
  return parser->mode == VEX_MODE_VECTOR && !parser->options.crlf_rows_only;
}

void close_raw_cell(vex_csv_parser *parser, uint64_t end) {
  vector_scan scan = start_scan(parser, end);
  deliver_cell(scan, end);
  sync_out(scan);
  parser->quote_state &= static_cast<unsigned char>(~QS_CELL_BITS);
}

vex_parse_status scan_vector(vex_csv_parser *parser, unsigned char *data, uint64_t count) {
  uint64_t begin = 0, end = 0;
  if (!scan_begin(parser, data, count, &begin, &end)) return VEX_PARSE_OK;
  parser->scanned_length = begin;
  vector_scan scan = start_scan(parser, end);
  vex_parse_status status =
      scan.quoting.escapes ? scan_from<true>(scan, begin) : scan_from<false>(scan, begin);
  if (status != VEX_PARSE_OK) parser->fill_end = end;
  return status;
}
