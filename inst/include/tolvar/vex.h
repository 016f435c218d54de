/*
 * vex: a streaming CSV parser with a plain C interface.
 *
 * Create a parser from a vex_options record with vex_new, feed it input
 * (let it read through options.read, push bytes with vex_parse_bytes, or
 * pull rows one at a time with vex_next_row), read the cells of the current
 * row with vex_get_cell, and release it with vex_delete.
 *
 * The parser never raises and never prints: operations return a
 * vex_parse_status, and warnings go to the printf-like options.warn.
 * Cells point into the parser's buffer and stay valid until the next row.
 */
#ifndef VEX_H
#define VEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VEX_API __declspec(dllexport)
#else
#define VEX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vex_csv_parser vex_csv_parser;   /* opaque */
typedef struct vex_header_join vex_header_join; /* opaque: multi-row header state */

typedef enum vex_parse_status {
  VEX_PARSE_OK = 0,
  VEX_PARSE_CANCELLED = 1,
  VEX_PARSE_NO_MORE_INPUT = 2,
  VEX_PARSE_INVALID_OPTION = 3,
  VEX_PARSE_OUT_OF_MEMORY = 4,
  VEX_PARSE_UNEXPECTED_ERROR = 5,
  VEX_PARSE_ROW_PULLED = 6,
  VEX_PARSE_NON_STANDARD = 7,
  VEX_PARSE_NO_MORE_ROWS = 100
} vex_parse_status;

/* Scanning engines (vex_options.mode and the parser's own mode). */
enum { VEX_MODE_COMPAT = 0, VEX_MODE_FIXED_WIDTH = 1, VEX_MODE_PULL_ROWS = 2, VEX_MODE_VECTOR = 3 };

/* Quote-state bits: the scanner's state of a cell, delivered as its
 * vex_cell_info.quoted byte. */
enum {
  QS_IN_QUOTES = 0x01,
  QS_CLOSED = 0x02,
  QS_NEEDS_QUOTING = 0x04,
  QS_QUOTE_DATA = 0x08,
  QS_QUOTE_AT_END = 0x10,
  QS_LONE_CR = 0x20,
  QS_BAD_ESCAPE = 0x40, /* with backslash escapes: a backslash escapes nothing */
  QS_TRUNCATED_TAIL = 0x80
};

/* A cell of the current row: bytes in the parser's buffer, not
 * NUL-terminated, valid until the next row is scanned. */
typedef struct vex_cell_info {
  unsigned char *str;
  uint64_t len;
  unsigned char quoted;
} vex_cell_info;

typedef size_t (*vex_read_fn)(void *dest, size_t size, size_t count, void *stream);
typedef void (*vex_row_handler_fn)(void *context);
typedef void (*vex_cell_handler_fn)(void *context, unsigned char *text, uint64_t len);
typedef uint64_t (*vex_scan_filter_fn)(void *context, unsigned char *bytes, uint64_t len);
typedef int (*vex_warn_fn)(void *warn_context, const char *format, ...);
typedef int (*vex_bad_utf8_report_fn)(void *context, const unsigned char *text, uint64_t len,
                                      uint64_t position);

/* Options: an all-zero record selects every default. vex_new writes the
 * normalised values back into the caller's record. */
typedef struct vex_options {
  void (*row_handler)(void *context);
  void (*cell_handler)(void *context, unsigned char *text, uint64_t len);
  void (*truncated_tail_handler)(vex_csv_parser *parser);
  void *context;
  size_t (*read)(void *dest, size_t size, size_t count, void *stream);
  void *input;
  unsigned char *buffer;
  uint64_t buff_size;
  uint32_t max_cells;
  uint32_t max_row_size;
  unsigned char delimiter;
  unsigned char quotes_as_data;
  unsigned char crlf_rows_only;
  unsigned char mode;
  const char *insert_text;
  uint32_t header_join_rows;
  uint32_t skip_head;
  unsigned char deliver_leading_blank_rows;
  unsigned char bad_utf8_replacement;
  int (*warn)(void *warn_context, const char *format, ...);
  void *warn_context;
  void (*warn_close)(void *warn_context);
  void (*bad_utf8_handler)(void *context, uint64_t column, uint64_t count);
  void *bad_utf8_context;
} vex_options;

/* Lifecycle, status texts, setters. */
VEX_API vex_csv_parser *vex_new(vex_options *options);
VEX_API vex_parse_status vex_delete(vex_csv_parser *parser);
VEX_API void vex_abort(vex_csv_parser *parser);
VEX_API const char *vex_parse_status_desc(vex_parse_status status);
VEX_API const char *vex_lib_version(void);
VEX_API void vex_set_row_handler(vex_csv_parser *parser, void (*row_handler)(void *context));
VEX_API void vex_set_context(vex_csv_parser *parser, void *context);
VEX_API void vex_set_read(vex_csv_parser *parser, size_t (*read)(void *, size_t, size_t, void *));
VEX_API void vex_set_input(vex_csv_parser *parser, void *stream);
VEX_API void vex_set_skip_cells(vex_csv_parser *parser, int32_t flag);
VEX_API vex_parse_status vex_set_scan_filter(vex_csv_parser *parser,
                                             uint64_t (*filter)(void *context, unsigned char *bytes,
                                                                uint64_t len),
                                             void *context);
VEX_API vex_parse_status vex_set_column_filter(vex_csv_parser *parser, const uint32_t *indexes,
                                               uint32_t count);
VEX_API vex_parse_status vex_set_fixed_offsets(vex_csv_parser *parser, uint64_t count,
                                               const uint64_t *offsets);

/* Driving the parse: read-driven, pushed bytes, or pulled rows.
 *
 * The three drivers deliver the same rows for the same bytes: input that
 * ends with a row end gives no further row at vex_finish, however it came.
 * Pushed bytes take no byte-order-mark test and do not parse insert_text.
 *
 * A row too long for the buffer ("Warning: row %zu truncated\n") is cut:
 * the cells that fit are delivered as a row, and the rest of the row goes
 * to truncated_tail_handler. vex_next_row returns that row as soon as it is
 * cut, before any more input is read, so its cells point at intact bytes;
 * the next call goes on after the rest of the row. The cell being scanned
 * when the buffer filled up is not part of the returned row.
 *
 * vex_finish on a pull parser before vex_next_row has returned
 * VEX_PARSE_NO_MORE_ROWS abandons the rest of the input. */
VEX_API vex_parse_status vex_parse_more(vex_csv_parser *parser);
VEX_API vex_parse_status vex_parse_bytes(vex_csv_parser *parser, const unsigned char *bytes,
                                         uint64_t len);
VEX_API vex_parse_status vex_next_row(vex_csv_parser *parser);
VEX_API vex_parse_status vex_finish(vex_csv_parser *parser);
VEX_API int32_t vex_peek(vex_csv_parser *parser);
VEX_API uint64_t vex_scanned_length(vex_csv_parser *parser);
VEX_API uint64_t vex_cum_scanned_length(vex_csv_parser *parser);

/* Cells of the current row. */
VEX_API uint64_t vex_cell_count(vex_csv_parser *parser);
VEX_API vex_cell_info vex_get_cell(vex_csv_parser *parser, uint64_t index);
VEX_API uint64_t vex_get_cell_len(vex_csv_parser *parser, uint64_t index);
VEX_API unsigned char *vex_get_cell_str(vex_csv_parser *parser, uint64_t index);
VEX_API int vex_quoted(vex_csv_parser *parser);
VEX_API int vex_row_is_blank(vex_csv_parser *parser);
VEX_API uint64_t vex_row_length_raw_bytes(vex_csv_parser *parser);

/* Header joining. */
VEX_API void collate_header_destroy(vex_header_join **state);

/* Malformed UTF-8: repair in place, or only count. */
VEX_API uint64_t vex_strencode(unsigned char *text, uint64_t len, unsigned char replacement,
                               int (*report)(void *context, const unsigned char *text, uint64_t len,
                                             uint64_t position),
                               void *context);
VEX_API uint64_t vex_strencode_validate(const unsigned char *text, uint64_t len,
                                        int (*report)(void *context, const unsigned char *text,
                                                      uint64_t len, uint64_t position),
                                        void *context);

/* Events: what the parser met while parsing, as bits that stay set for the
 * parser's life. They carry the same news as the matching warnings, so a
 * caller can act on a truncated row or an unclosed quote by its code
 * instead of by the text of a message. */
enum {
  VEX_EVENT_ROW_TRUNCATED = 0x01,  /* a row did not fit in the buffer and was cut */
  VEX_EVENT_QUOTE_UNCLOSED = 0x02, /* the input ended inside a quoted cell */
  VEX_EVENT_CELLS_DROPPED = 0x04,  /* a row had more cells than max_cells */
  VEX_EVENT_BAD_ESCAPE = 0x08      /* with backslash escapes: a backslash escaped nothing */
};
VEX_API uint32_t vex_events(const vex_csv_parser *parser);

/* With a nonzero flag, spaces and tabs between a quoted cell's closing quote
 * and the cell's end are dropped instead of joined to its text, so that
 * "x"  , reads as x. Off by default. */
VEX_API void vex_set_trim_after_quote(vex_csv_parser *parser, int32_t flag);

/* With a zero flag, a plain cell that holds a comma is not marked
 * QS_NEEDS_QUOTING when the delimiter is another byte: a caller that never
 * writes the cells out again as comma-separated text spares the search for
 * commas, which costs time where commas are data (decimal commas). On by
 * default. */
VEX_API void vex_set_comma_marks(vex_csv_parser *parser, int32_t flag);

/* Quoting. Both setters take effect only before the first driver call
 * (vex_parse_more, vex_parse_bytes, vex_next_row), in every delimited
 * engine; they return VEX_PARSE_INVALID_OPTION, and change nothing, when
 * called later or with a value they refuse. Fixed-width mode ignores them.
 *
 * vex_set_quote chooses the byte that quotes a cell: '"' (the default), any
 * other byte but CR, LF and the delimiter (a backslash only without
 * escapes), or 0 for none, when every byte is data and cells are delivered
 * unquoted (quoted byte 0; unlike quotes_as_data, which marks every cell).
 * A doubled quote byte inside quotes stands for one, as for '"'. With
 * quotes_as_data set no byte quotes, whatever is set here.
 *
 * vex_set_escape_backslash, with a nonzero flag, makes a backslash inside a
 * quoted cell escape the byte after it: the quote byte, '"' and the
 * backslash stand for themselves, n, t and r for LF, TAB and CR, and the
 * escaped byte never closes the quotes, separates cells or ends a row.
 * Outside quotes a backslash is data. The compatible engine rewrites the
 * escapes in place, as it collapses doubled quotes, and marks such cells
 * with QS_QUOTE_DATA; the vectorised engine delivers them as they stand.
 * A backslash before any other byte (or at the end of the input) is kept
 * with that byte, marks its cell with QS_BAD_ESCAPE (compatible engine) and
 * raises VEX_EVENT_BAD_ESCAPE (every engine), so that the caller can refuse
 * it. Refused while the quote byte or the delimiter is a backslash. */
VEX_API vex_parse_status vex_set_quote(vex_csv_parser *parser, int32_t quote);
VEX_API vex_parse_status vex_set_escape_backslash(vex_csv_parser *parser, int32_t flag);

#ifdef __cplusplus
}
#endif

#endif /* VEX_H */
