// The steps that end a cell and a row, shared by the engines and by the end
// of input: in-place unquoting, the UTF-8 check, the cell handler, recording,
// and the delivery of a finished row.
#include <string.h>

#include "parser.h"

uint64_t collapse_doubled_quotes(unsigned char *text, uint64_t len, unsigned char quote) {
  // Nothing moves before the first quote.
  const void *found = memchr(text, quote, len);
  if (!found) return len;
  uint64_t w = static_cast<uint64_t>(static_cast<const unsigned char *>(found) - text);
  // A quote right after a kept quote is dropped, and the byte after it is
  // kept whatever it is (a quote kept so pairs with the next byte in turn).
  // A byte loop: the cells are short, and calls per quote cost more here.
  bool after_quote = false;
  for (uint64_t r = w; r < len; r++) {
    unsigned char byte = text[r];
    if (after_quote && byte == quote) {
      after_quote = false;
      continue;
    }
    text[w++] = byte;
    after_quote = byte == quote;
  }
  return w;
}

uint64_t unescape_quoted(unsigned char *text, uint64_t len, unsigned char quote, bool *bad) {
  uint64_t w = 0;
  for (uint64_t r = 0; r < len; r++) {
    unsigned char byte = text[r];
    if (byte == '\\') {
      int meant = r + 1 < len ? escaped_byte(text[r + 1], quote) : -1;
      if (meant < 0) {
        *bad = true;
        text[w++] = byte;
        if (r + 1 < len) text[w++] = text[++r];
      } else {
        text[w++] = static_cast<unsigned char>(meant);
        r++;
      }
    } else {
      text[w++] = byte;
      if (byte == quote && r + 1 < len && text[r + 1] == quote) r++;
    }
  }
  return w;
}

void take_escaped_byte(vex_csv_parser *parser, unsigned char byte) {
  unsigned char bits = QS_QUOTE_DATA;
  if (escaped_byte(byte, parser->quote) < 0) {
    bits |= QS_BAD_ESCAPE;
    vex_signal(parser, VEX_EVENT_BAD_ESCAPE);
  }
  parser->quote_state |= bits;
}

namespace {

bool only_spaces(const unsigned char *bytes, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (bytes[i] != ' ' && bytes[i] != '\t') return false;
  return true;
}

// With escapes, only the part between the quotes holds them; what follows
// the closing quote is joined to it, its doubled quotes collapsed as
// without escapes. The text starts after the opening quote.
uint64_t unescape_cell(const vex_csv_parser *parser, unsigned char *cell, uint64_t close,
                       uint64_t n) {
  unsigned char *inner = cell + 1;
  bool bad = false;  // the scanner has marked the cell already
  uint64_t inner_len = unescape_quoted(inner, close - 1, parser->quote, &bad);
  uint64_t tail_len = n - close - 1;
  memmove(inner + inner_len, cell + close + 1, tail_len);
  return inner_len + collapse_doubled_quotes(inner + inner_len, tail_len, parser->quote);
}

// Chooses the text of the cell that runs from cell_begin for n bytes,
// rewriting the quoted part in place. Sets *len.
unsigned char *select_cell_text(vex_csv_parser *parser, uint64_t n, uint64_t *len) {
  unsigned char *cell = parser->buffer + parser->cell_begin;
  unsigned char state = parser->quote_state & QS_CELL_BITS;
  uint64_t close = parser->quote_close_offset;
  *len = n;
  if (state == 0) {
    parser->quote_state |= plain_cell_state(parser, cell, n);
    return cell;
  }
  // The closing quote must lie inside the cell; otherwise keep the bytes.
  if (close == 0 || close >= n) return cell;
  unsigned char *text;
  if (n != close + 1 && parser->trim_after_quote && only_spaces(cell + close + 1, n - close - 1))
    n = close + 1;  // what follows the closing quote is padding
  if ((state & QS_QUOTE_DATA) && escapes_in_use(parser)) {
    *len = unescape_cell(parser, cell, close, n);
    return cell + 1;
  }
  if (n == close + 1) {  // the closing quote ends the cell
    text = cell + 1;
    *len = close - 1;
  } else {  // bytes follow the closing quote: join them to the quoted part
    memmove(cell + 1, cell, close);
    text = cell + 2;
    *len = n - 2;
  }
  if (state & QS_QUOTE_DATA) *len = collapse_doubled_quotes(text, *len, parser->quote);
  return text;
}

}  // namespace

void finish_cell(vex_csv_parser *parser, unsigned char *text, uint64_t len) {
  const vex_options &options = parser->options;
  if (!(parser->quote_state & QS_TRUNCATED_TAIL) && wants_utf8_check(parser))
    len = check_cell_utf8(parser, text, len);
  if (options.cell_handler) options.cell_handler(options.context, text, len);
  unsigned char quoted = options.quotes_as_data ? 1 : (parser->quote_state & QS_CELL_BITS);
  record_cell(parser, text, len, quoted);
  parser->quote_state &= static_cast<unsigned char>(~QS_CELL_BITS);
  // A closing quote's place belongs to its cell: a later cell marked for
  // other reasons (a lone CR or LF of a CR LF-only read) must not take its
  // bytes for a quoted part.
  parser->quote_close_offset = 0;
  parser->parser_flags |= row_has_cell;
}

void close_cell(vex_csv_parser *parser, uint64_t end) {
  parser->scanned_length = end;
  uint64_t n = end - parser->cell_begin;
  uint64_t len = n;
  unsigned char *text = (parser->quote_state & QS_TRUNCATED_TAIL)
                            ? parser->buffer + parser->cell_begin
                            : select_cell_text(parser, n, &len);
  finish_cell(parser, text, len);
}

void warn_overflowing_row(vex_csv_parser *parser) {
  vex_signal(parser, VEX_EVENT_CELLS_DROPPED);
  vex_warn(parser, "Warning: number of columns (%zu) exceeds row max (%zu)\n",
           static_cast<size_t>(parser->max_cells + parser->overflow_cells),
           static_cast<size_t>(parser->max_cells));
  parser->overflow_cells = 0;
}
