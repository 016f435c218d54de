// The parser object and the internal steps shared by the drivers, the row
// delivery chain and the scanning engines. Not part of the public API.
//
// Offsets are byte positions counted from the buffer's first byte.
#ifndef VEX_PARSER_H
#define VEX_PARSER_H

#include <string.h>

#include "quoted_text.h"
#include "vex.h"

// parser_flags bits.
enum vex_parser_flag : unsigned char {
  first_read_done = 0x02,  // the byte-order-mark test is done (or not wanted)
  owns_buffer = 0x04,      // the parser allocated `buffer` and frees it
  finished = 0x08,         // vex_finish has processed the end of input
  bom_skipped = 0x10,      // a UTF-8 byte-order mark was dropped from the input
  abort_requested = 0x20,  // the scanners stop at the next row end
  row_has_cell = 0x40,     // the current row has at least one recorded cell
  input_begun = 0x80       // vex_parse_more has read input
};

// scan_flags bits.
enum vex_scan_flag : unsigned char {
  skip_cells = 0x01,         // vectorised engine: deliver rows without cells
  non_standard_seen = 0x02,  // vectorised engine gave up on the input
  scan_started = 0x04,       // a scan has run: the quoting can no longer change
  escape_at_end = 0x08       // a backslash inside quotes was the last byte of the data
};

// The low 7 bits of quote_state describe the cell being scanned; bit 7
// (QS_TRUNCATED_TAIL) belongs to the row.
enum : unsigned char { QS_CELL_BITS = 0x7f };

// Where the pulling form of the compatible engine stopped after a row, with
// the state of its 64-byte block of match bits, so that nothing is scanned twice.
struct vex_pull_record {
  uint64_t resume_at;   // offset just after the byte that ended the row
  uint64_t data_end;    // end of the data of the suspended call
  uint64_t block_base;  // start of the current block
  uint64_t next_block;  // start of the block after it
  uint64_t block_delimiters, block_line_ends, block_quotes;  // its special bytes not yet visited
  uint64_t block_commas;  // its commas, when the delimiter is another byte
  unsigned char row_end;  // the row-ending byte, CR or LF
  unsigned char active;   // 1: stopped at a CR, 2: at an LF, 0: not suspended
  // The returned row was the fitting part of a truncated row, delivered by
  // the carry-over step rather than by the scanner: nothing to resume.
  unsigned char truncated_row_out;
};

// Multi-row header join: the joined text of all columns, column after column.
struct vex_header_join {
  unsigned char *joined_text;
  uint64_t joined_used;
  uint64_t *column_lengths;  // max_cells entries; each piece counts its trailing space
  uint64_t widest;
};

struct vex_csv_parser {
  unsigned char prev_byte;
  unsigned char *buffer;
  uint64_t buffer_size;
  uint64_t cell_begin;
  unsigned char quote_state;
  unsigned char parser_flags;
  unsigned char scan_flags;
  unsigned char *column_filter;
  uint32_t column_filter_len;
  uint64_t quote_close_offset;  // of the current quoted cell's closing quote; 0 outside one
  vex_options options;          // working copy: handlers change while leading rows are handled
  uint64_t row_begin;
  uint64_t cell_count;
  uint64_t max_cells;
  uint64_t overflow_cells;
  vex_cell_info *cells;
  uint64_t scanned_length;
  uint64_t input_offset;
  uint64_t carried_bytes;
  vex_read_fn read;
  void *input;
  vex_scan_filter_fn scan_filter;
  void *scan_filter_context;
  uint64_t fill_end;
  const char *insert_text;
  uint64_t blank_rows_skipped;
  vex_options caller_options;
  unsigned char mode;
  uint32_t *fixed_offsets;
  uint32_t fixed_count;
  vex_header_join *header_join;
  uint64_t row_counter;
  vex_pull_record *pull_state;
  int32_t pull_status;
  unsigned char *pull_resume_data;
  uint64_t pull_resume_length;
  uint64_t pulled_cell_count;
  unsigned char row_ready;
  vex_warn_fn warn;
  void *warn_context;
  void (*warn_close)(void *warn_context);
  uint32_t events;                 // VEX_EVENT_* bits met so far
  unsigned char trim_after_quote;  // drop spaces and tabs after a closing quote
  unsigned char comma_marks;       // a comma in a plain cell marks it when the delimiter is another
  unsigned char quote;             // the byte that quotes a cell, as set; 0: none
  unsigned char escape_backslash;  // inside quotes a backslash escapes the next byte, as set
  // What the engines look for, settled from the two above and
  // quotes_as_data whenever one is set, so that a scan reads it in one go.
  unsigned char scan_quote;    // the quote byte, or 0 when none opens a quoted cell
  unsigned char scan_escapes;  // backslash escapes are looked for (inside quotes)
};

// Settles scan_quote and scan_escapes.
void settle_quoting(vex_csv_parser *parser);

// Whether a quote byte can open a quoted cell: there is one, and it is not
// taken as data.
inline bool quotes_in_use(const vex_csv_parser *parser) { return parser->scan_quote != 0; }

// Whether backslash escapes are looked for: only inside quotes, so only
// when quotes are in use.
inline bool escapes_in_use(const vex_csv_parser *parser) { return parser->scan_escapes != 0; }

// Every message of the parser goes through the printer in force.
#define vex_warn(parser, ...) ((parser)->warn((parser)->warn_context, __VA_ARGS__))

// Records an event for vex_events; the warning that tells of it is sent apart.
inline void vex_signal(vex_csv_parser *parser, uint32_t event) { parser->events |= event; }

// ---- Scanner entry and dispatch (scan_fill.cpp) ----------------------------

// Scans the count new bytes that the caller placed at carried_bytes, with the
// engine that `mode` selects. `data` is the buffer's first byte.
vex_parse_status scan_fill(vex_csv_parser *parser, unsigned char *data, uint64_t count);

// Parses insert_text, followed by an LF, ahead of the input; runs once.
vex_parse_status scan_insert_text(vex_csv_parser *parser);

// Start of a delimited-engine call: takes the carried bytes as scanned, decides
// a quote left at the end of the previous data (QS_QUOTE_AT_END), and sets
// *begin/*end. Returns false when nothing is left to scan (scanned_length and
// fill_end are then set).
bool scan_begin(vex_csv_parser *parser, const unsigned char *data, uint64_t count, uint64_t *begin,
                uint64_t *end);

// ---- Engines ---------------------------------------------------------------

// Compatible engine (scan_compat.cpp); the pulling form stops after each row
// that the pull row handler takes, returning VEX_PARSE_ROW_PULLED.
vex_parse_status scan_compat(vex_csv_parser *parser, unsigned char *data, uint64_t count);
vex_parse_status scan_compat_pull(vex_csv_parser *parser, unsigned char *data, uint64_t count);
// Resumes the pulling form where it stopped (pull_state active).
vex_parse_status scan_compat_pull_resume(vex_csv_parser *parser);

// Vectorised engine (scan_vector.cpp).
vex_parse_status scan_vector(vex_csv_parser *parser, unsigned char *data, uint64_t count);
// Whether the vectorised engine is in force: its cells are delivered raw.
bool closes_cells_raw(const vex_csv_parser *parser);
// Closes the cell from cell_begin to `end` as the vectorised engine closes
// every cell (raw, column filter, UTF-8 check, cell handler, record); the end
// of input uses it for the last cell of a row without a row end.
void close_raw_cell(vex_csv_parser *parser, uint64_t end);

// Fixed-width engine (scan_fixed.cpp).
vex_parse_status scan_fixed(vex_csv_parser *parser, unsigned char *data, uint64_t count);
// Cuts the len bytes at `begin` into cells at the fixed offsets, passes them to
// the cell handler, records them (quoted byte 1), calls the row handler and
// empties the row. Used for a truncated row and a last line without row end.
// Returns VEX_PARSE_CANCELLED when abort_requested is set afterwards.
vex_parse_status deliver_fixed_row(vex_csv_parser *parser, uint64_t begin, uint64_t len);

// ---- Closing cells and rows (close.cpp) ------------------------------------

// Closes the cell from cell_begin to `end` (exclusive): text selection with
// in-place unquoting, the comma rule, the UTF-8 check, the cell handler, then
// the cell is recorded. Sets scanned_length to `end`.
void close_cell(vex_csv_parser *parser, uint64_t end);

// The steps of close_cell after text selection: UTF-8 check, cell handler,
// record (or count as overflow), clear the cell's quote bits, set row_has_cell.
void finish_cell(vex_csv_parser *parser, unsigned char *text, uint64_t len);

// The byte after a backslash inside quotes: marks the cell as holding text
// to rewrite, or, when the backslash escapes nothing, as holding a bad
// escape (QS_BAD_ESCAPE, VEX_EVENT_BAD_ESCAPE).
void take_escaped_byte(vex_csv_parser *parser, unsigned char byte);

// The quote state of a plain (unquoted) cell: a comma in it would need
// quoting in comma-separated output, which the cell's state tells.
inline unsigned char plain_cell_state(const vex_csv_parser *parser, const unsigned char *cell,
                                      uint64_t n) {
  return parser->options.delimiter != ',' && parser->comma_marks && memchr(cell, ',', n)
             ? QS_NEEDS_QUOTING
             : 0;
}

// Records a cell in `cells`, or counts it in overflow_cells when the row is full.
inline void record_cell(vex_csv_parser *parser, unsigned char *text, uint64_t len,
                        unsigned char quoted) {
  if (parser->cell_count < parser->max_cells) {
    vex_cell_info *cell = &parser->cells[parser->cell_count++];
    cell->str = text;
    cell->len = len;
    cell->quoted = quoted;
  } else {
    parser->overflow_cells++;
  }
}

// The warning for a row that had more cells than `cells` holds.
void warn_overflowing_row(vex_csv_parser *parser);

// Delivers the current row: overflow warning, row handler, abort test. On
// VEX_PARSE_OK the row is emptied; on VEX_PARSE_CANCELLED the row's cells
// stay readable. Used as it stands for a truncated row's fitting part and
// the last row at the end of input.
inline vex_parse_status deliver_row(vex_csv_parser *parser) {
  if (parser->overflow_cells > 0) warn_overflowing_row(parser);
  if (parser->options.row_handler) parser->options.row_handler(parser->options.context);
  if (parser->parser_flags & abort_requested) return VEX_PARSE_CANCELLED;
  parser->parser_flags &= static_cast<unsigned char>(~row_has_cell);
  parser->cell_count = 0;
  return VEX_PARSE_OK;
}

// deliver_row at a row end found by a scanner: also counts the row.
inline vex_parse_status close_row(vex_csv_parser *parser) {
  vex_parse_status status = deliver_row(parser);
  if (status == VEX_PARSE_OK) parser->row_counter++;
  return status;
}

// ---- UTF-8 (utf8_repair.cpp) -----------------------------------------------

// Repairs or counts malformed UTF-8 in a cell as the options ask; returns the
// cell's new length. Call only when bad_utf8_replacement or bad_utf8_handler
// is set.
uint64_t check_cell_utf8(vex_csv_parser *parser, unsigned char *text, uint64_t len);

inline bool wants_utf8_check(const vex_csv_parser *parser) {
  return parser->options.bad_utf8_replacement != 0 || parser->options.bad_utf8_handler != nullptr;
}

// ---- Row delivery chain (rows.cpp) -----------------------------------------

// Chooses the row handler for the next row: skip, blank-row, join, or the
// caller's handlers.
void select_row_handler(vex_csv_parser *parser);

// Routes the remainder of a truncated row to its own handler.
void install_truncated_tail_handler(vex_csv_parser *parser);

// The pull row handler: keeps the row for vex_next_row.
void pull_row_handler(void *parser);

// Releases a header-join state and its tables.
void free_header_join(vex_header_join *join);

#endif  // VEX_PARSER_H
