// The parser object: creation from an options record, deletion, status
// texts, version and the simple setters.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "parser.h"

namespace {

// Builds a vex_csv_parser in vex_new from an options record, changes it through setters and
// releases it in vex_delete. vex_new completes the record in place, then stores it twice: options
// is the working copy and caller_options keeps what the caller asked for, so handlers can be
// swapped for a while. Quoting setters are refused once parsing has begun and pass their result to
// the engines through settle_quoting; the other setters just store their value.
const uint64_t kMinBufferSize = 4096;
const uint32_t kDefaultMaxRowSize = 65536;
const uint32_t kDefaultMaxCells = 1024;

// Stands in for a missing printer, so vex_warn can call parser->warn without a null test.
int silent_warn(void *, const char *, ...) { return 0; }

// read_into asks for items of size 1, so the item count fread returns is also the byte count.
size_t read_with_fread(void *dest, size_t size, size_t count, void *stream) {
  return fread(dest, size, count, static_cast<FILE *>(stream));
}

// The double quote is refused because each parser starts with it as its quote byte; vex_set_quote
// can only change that after creation.
bool is_rejected_delimiter(unsigned char delimiter) {
  return delimiter == '\n' || delimiter == '\r' || delimiter == '"';
}

// The buffer must hold two of the longest rows, and never less than 4096
// bytes; grows the caller's size with a warning when it is too small.
void size_buffer(vex_options *options, vex_warn_fn warn, void *warn_context) {
  // Widened before use, so doubling a large 32-bit row size cannot wrap.
  uint64_t twice = 2 * static_cast<uint64_t>(options->max_row_size);
  // With max_row_size 65536 and buff_size 100000, twice is 131072 and becomes the target; with
  // max_row_size 100 and buff_size 1000, the size covers two rows but is still raised to 4096.
  uint64_t target = options->buff_size >= twice ? kMinBufferSize
                                                : (twice > kMinBufferSize ? twice : kMinBufferSize);
  if (options->buff_size >= target) return;
  // A size of 0 means the caller named none, so the default is filled in without a warning.
  if (options->buff_size != 0) {
    if (twice > kMinBufferSize && options->buff_size < twice)
      warn(warn_context, "Increasing --buff-size to %zu to accommodate max-row-size of %u\n",
           static_cast<size_t>(target), options->max_row_size);
    else
      warn(warn_context, "Increasing --buff-size to minimum %zu\n",
           static_cast<size_t>(kMinBufferSize));
  }
  options->buff_size = target;
}

// The engines read the quoting at every byte and carry its state across
// fills, so it is settled before the first driver call and never changed after.
bool parsing_begun(const vex_csv_parser *parser) {
  // No single mark covers every driver: input_begun is set by vex_parse_more only, pushed bytes
  // show through scan_started, and pull_state exists from the first vex_next_row on.
  return (parser->scan_flags & scan_started) || (parser->parser_flags & (input_begun | finished)) ||
         parser->pull_state != nullptr;
}

}  // namespace

void settle_quoting(vex_csv_parser *parser) {
  // With quotes_as_data set, or a quote of 0, scan_quote is 0 and escapes go off too, while quote
  // and escape_backslash keep what was set.
  parser->scan_quote = parser->options.quotes_as_data ? 0 : parser->quote;
  parser->scan_escapes = parser->escape_backslash && parser->scan_quote != 0;
}

extern "C" {

// Zero fields are filled in within the caller's own record, so the caller can read back the sizes
// and delimiter in force. Returns null on a rejected delimiter or failed allocation.
VEX_API vex_csv_parser *vex_new(vex_options *caller) {
  vex_options defaults;
  memset(&defaults, 0, sizeof defaults);
  vex_options *options = caller ? caller : &defaults;
  if (options->max_row_size == 0) options->max_row_size = kDefaultMaxRowSize;
  if (options->max_cells == 0) options->max_cells = kDefaultMaxCells;

  vex_warn_fn warn = options->warn ? options->warn : silent_warn;
  if (is_rejected_delimiter(options->delimiter)) {
    warn(options->warn_context, "Invalid delimiter\n");
    return nullptr;
  }

  // Zeroed memory leaves the pointers null and the flags clear, which lets vex_delete take a
  // half-built parser on the failure paths below.
  vex_csv_parser *parser = static_cast<vex_csv_parser *>(calloc(1, sizeof(vex_csv_parser)));
  if (!parser) return nullptr;
  parser->warn = warn;
  parser->warn_context = options->warn_context;
  parser->warn_close = options->warn_close;
  parser->quote = '"';
  parser->comma_marks = 1;

  // 254 is turned into 0, which wants_utf8_check reads as no replacement.
  if (options->bad_utf8_replacement == 254) options->bad_utf8_replacement = 0;
  if (options->delimiter == 0) options->delimiter = ',';
  parser->insert_text = options->insert_text;
  size_buffer(options, warn, options->warn_context);
  parser->mode = options->mode == 255 ? static_cast<unsigned char>(VEX_MODE_COMPAT) : options->mode;

  parser->input = options->input;
  parser->read = options->read;
  // stdin is the fallback only together with fread; a caller's own read function gets its input
  // pointer unchanged, even when null.
  if (!parser->read) {
    parser->read = read_with_fread;
    if (!parser->input) parser->input = stdin;
  }

  parser->buffer = options->buffer;
  parser->buffer_size = options->buff_size;
  if (!parser->buffer) {
    parser->buffer = static_cast<unsigned char *>(malloc(parser->buffer_size));
    if (!parser->buffer) {
      vex_delete(parser);
      return nullptr;
    }
    parser->parser_flags |= owns_buffer;
  }

  // Both copies are taken after the defaults are in place and before settle_quoting, which reads
  // quotes_as_data from options.
  parser->options = *options;
  parser->caller_options = *options;
  settle_quoting(parser);
  select_row_handler(parser);

  parser->max_cells = options->max_cells;
  parser->cells = static_cast<vex_cell_info *>(calloc(parser->max_cells, sizeof(vex_cell_info)));
  if (!parser->cells) {
    vex_delete(parser);
    return nullptr;
  }
  return parser;
}

VEX_API vex_parse_status vex_delete(vex_csv_parser *parser) {
  if (!parser) return VEX_PARSE_OK;
  // A buffer supplied by the caller stays the caller's to free.
  if (parser->parser_flags & owns_buffer) free(parser->buffer);
  free(parser->cells);
  free(parser->fixed_offsets);
  free(parser->column_filter);
  free_header_join(parser->header_join);
  free(parser->pull_state);
  // Runs before the parser is freed, since the function and its context are read from it.
  // vex_finish is not called here, so an undelivered last row is dropped.
  if (parser->warn_close) parser->warn_close(parser->warn_context);
  free(parser);
  return VEX_PARSE_OK;
}

// Only sets a flag. deliver_row tests it right after the row handler returns, so a handler can
// call this to stop at its own row.
VEX_API void vex_abort(vex_csv_parser *parser) { parser->parser_flags |= abort_requested; }

VEX_API const char *vex_parse_status_desc(vex_parse_status status) {
  switch (status) {
    case VEX_PARSE_OK: return "OK";
    case VEX_PARSE_CANCELLED: return "User cancelled";
    case VEX_PARSE_NO_MORE_INPUT: return "No more input";
    case VEX_PARSE_INVALID_OPTION: return "Invalid option";
    case VEX_PARSE_OUT_OF_MEMORY: return "Out of memory";
    case VEX_PARSE_UNEXPECTED_ERROR: return "Unexpected error";
    case VEX_PARSE_ROW_PULLED: return "Row successfully pulled";
    case VEX_PARSE_NON_STANDARD:
      return "Non-standard CSV detected by fast SIMD engine; retry with VEX_MODE_COMPAT";
    case VEX_PARSE_NO_MORE_ROWS: return "No more rows to pull";
  }
  return "Unknown";
}

VEX_API const char *vex_lib_version(void) { return "unknown"; }

VEX_API uint32_t vex_events(const vex_csv_parser *parser) { return parser->events; }

VEX_API void vex_set_trim_after_quote(vex_csv_parser *parser, int32_t flag) {
  parser->trim_after_quote = flag != 0;
}

VEX_API void vex_set_comma_marks(vex_csv_parser *parser, int32_t flag) {
  parser->comma_marks = flag != 0;
}

VEX_API vex_parse_status vex_set_quote(vex_csv_parser *parser, int32_t quote) {
  if (parsing_begun(parser)) return VEX_PARSE_INVALID_OPTION;
  // A quote of 0 passes and turns quoting off; it cannot match the delimiter, because vex_new has
  // replaced a delimiter of 0 with a comma.
  if (quote < 0 || quote > 255 || quote == '\n' || quote == '\r' ||
      quote == parser->options.delimiter || (quote == '\\' && parser->escape_backslash))
    return VEX_PARSE_INVALID_OPTION;
  parser->quote = static_cast<unsigned char>(quote);
  settle_quoting(parser);
  return VEX_PARSE_OK;
}

VEX_API vex_parse_status vex_set_escape_backslash(vex_csv_parser *parser, int32_t flag) {
  if (parsing_begun(parser)) return VEX_PARSE_INVALID_OPTION;
  // Mirrors the backslash test in vex_set_quote, so the two cannot clash whichever is called
  // first. Switching escapes off needs no such test.
  if (flag != 0 && (parser->quote == '\\' || parser->options.delimiter == '\\'))
    return VEX_PARSE_INVALID_OPTION;
  parser->escape_backslash = flag != 0;
  settle_quoting(parser);
  return VEX_PARSE_OK;
}

// The row handler and context take effect at once when the caller's are in
// force; while leading rows are still being handled they wait in
// caller_options until the caller's handlers are installed.
VEX_API void vex_set_row_handler(vex_csv_parser *parser, void (*row_handler)(void *context)) {
  // The comparison must come before caller_options is overwritten below, or it would no longer
  // tell whether the caller's handler is in force.
  if (parser->options.row_handler == parser->caller_options.row_handler)
    parser->options.row_handler = row_handler;
  parser->caller_options.row_handler = row_handler;
}

VEX_API void vex_set_context(vex_csv_parser *parser, void *context) {
  if (parser->options.context == parser->caller_options.context) parser->options.context = context;
  parser->caller_options.context = context;
}

// Used from the next read on. read_into calls it without a null test, and the fread fallback is
// applied by vex_new only.
VEX_API void vex_set_read(vex_csv_parser *parser, size_t (*read)(void *, size_t, size_t, void *)) {
  parser->read = read;
}

VEX_API void vex_set_input(vex_csv_parser *parser, void *stream) { parser->input = stream; }

VEX_API void vex_set_skip_cells(vex_csv_parser *parser, int32_t flag) {
  if (flag)
    parser->scan_flags |= skip_cells;
  else
    parser->scan_flags &= static_cast<unsigned char>(~skip_cells);
}

VEX_API vex_parse_status vex_set_scan_filter(vex_csv_parser *parser,
                                             uint64_t (*filter)(void *context, unsigned char *bytes,
                                                                uint64_t len),
                                             void *context) {
  // A null filter leaves input untouched. A filter edits the new bytes in place and returns how
  // many to keep, with larger counts cut to the length given. Keeping 0 bytes makes vex_parse_more
  // report the end of input, whereas vex_parse_bytes goes on with the next piece.
  parser->scan_filter = filter;
  parser->scan_filter_context = context;
  return VEX_PARSE_OK;
}

}  // extern "C"
