// Drives a vex parser over bytes held in memory, through any of its three
// drivers and any cutting of the bytes into pieces, and records what it
// delivers: every row with its cells' quote bits, and every warning as its
// raw format string and formatted text. The native tests and the fuzz
// targets both parse through here, so that they compare parses by the same
// rules.
#ifndef VEX_HARNESS_H
#define VEX_HARNESS_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vex.h"

namespace vex_harness {

// ---- what a parse delivers -------------------------------------------------

struct cell {
  std::string text;
  unsigned quoted;  // the cell's quote-state byte
  bool operator==(const cell &other) const { return text == other.text && quoted == other.quoted; }
};
using row = std::vector<cell>;

// Cells shown with their bytes escaped and their quote bits, for failure messages.
inline void PrintTo(const cell &c, std::ostream *out) {
  *out << '"';
  for (unsigned char ch : c.text) {
    if (ch >= 0x20 && ch < 0x7f)
      *out << ch;
    else
      *out << "\\x"
           << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 15];
  }
  *out << "\"/" << c.quoted;
}

// One call of the warn callback: the raw format string and its formatted text.
struct warning {
  std::string format;
  std::string text;
  bool operator==(const warning &other) const {
    return format == other.format && text == other.text;
  }
};

// The parser's warn callback; its context is a std::vector<warning>.
inline int record_warning(void *context, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::vector<warning> *>(context)->push_back(warning{format, text});
  return 0;
}

// The formatted texts of recorded warnings.
inline std::vector<std::string> texts_of(const std::vector<warning> &warnings) {
  std::vector<std::string> out;
  for (const warning &w : warnings) out.push_back(w.text);
  return out;
}

inline row current_row(vex_csv_parser *parser) {
  row r;
  for (uint64_t i = 0; i < vex_cell_count(parser); i++) {
    vex_cell_info info = vex_get_cell(parser, i);
    r.push_back(cell{std::string(reinterpret_cast<const char *>(info.str), info.len), info.quoted});
  }
  return r;
}

// Rows as plain texts, for comparisons that leave the quote bits aside.
inline std::vector<std::vector<std::string>> texts(const std::vector<row> &rows) {
  std::vector<std::vector<std::string>> out;
  for (const row &r : rows) {
    std::vector<std::string> cells;
    for (const cell &c : r) cells.push_back(c.text);
    out.push_back(cells);
  }
  return out;
}

// The rows a handler-driven parser delivers, and the texts its cell
// handler is given; `parser` is set once the parser exists.
struct collector {
  vex_csv_parser *parser = nullptr;
  std::vector<row> rows;
  std::vector<std::string> handled;
};

inline void collect_row(void *context) {
  collector *c = static_cast<collector *>(context);
  c->rows.push_back(current_row(c->parser));
}

inline void collect_cell(void *context, unsigned char *text, uint64_t len) {
  static_cast<collector *>(context)->handled.emplace_back(reinterpret_cast<const char *>(text),
                                                          len);
}

// ---- how the bytes arrive --------------------------------------------------

// `piece(i)` is the most bytes the i-th push or read delivers; a read never
// gives more than the parser asks for. With `whole_first_read` the first
// read gives all that is asked for, as from a file, so that the
// byte-order-mark test sees the whole mark, and the pieces begin after it.
struct cutting {
  std::function<size_t(size_t)> piece;
  bool whole_first_read = false;
};

inline cutting whole() {
  return cutting{[](size_t) { return SIZE_MAX; }};
}

inline cutting pieces_of(size_t size) {
  return cutting{[size](size_t) { return size; }};
}

// Pieces from a small deterministic generator: 1 to 97 bytes, single
// bytes often. A fuzz input can so choose how its bytes arrive.
inline cutting seeded(uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  return cutting{[state](size_t) mutable {
                   state = state * 1103515245u + 12345u;
                   return (state >> 8) % 5 == 0 ? size_t(1) : size_t(1 + ((state >> 16) % 97));
                 },
                 true};
}

// Input for the parser's read function, delivered as `cut` says.
struct memory_input {
  std::string_view bytes;
  size_t position = 0;
  cutting cut = whole();
  size_t reads = 0;
};

inline size_t read_memory(void *dest, size_t size, size_t count, void *stream) {
  memory_input *in = static_cast<memory_input *>(stream);
  size_t n = std::min(size * count, in->bytes.size() - in->position);
  const bool whole_read = in->cut.whole_first_read && in->reads == 0;
  if (!whole_read && n > 0) {
    const size_t piece_index = in->cut.whole_first_read ? in->reads - 1 : in->reads;
    n = std::min(n, in->cut.piece(piece_index));
  }
  in->reads++;
  if (n > 0) memcpy(dest, in->bytes.data() + in->position, n);
  in->position += n;
  return n / size;
}

// ---- one parse ---------------------------------------------------------------

// read: vex_parse_more until it stops, then vex_finish; push: vex_parse_bytes
// piece by piece, then vex_finish; pull: vex_next_row until it stops.
enum class driver { read, push, pull };

struct parse_request {
  vex_options options = vex_options();
  driver how = driver::read;
  cutting cut = whole();
  // Run between vex_new and the first driver call (fixed offsets, a column
  // filter...). A status other than VEX_PARSE_OK ends the parse there.
  std::function<vex_parse_status(vex_csv_parser *)> prepare;
  // Record the texts given to the cell handler. Read and push only: when
  // pulling, the parser takes the handlers' context for itself.
  bool handle_cells = false;
};

struct parse_result {
  bool created = false;  // vex_new gave a parser
  std::vector<row> rows;
  std::vector<warning> warnings;
  std::vector<std::string> handled;  // with handle_cells
  // The status that ended the driving: the failure that stopped it, else
  // vex_finish's for read and push, and VEX_PARSE_NO_MORE_ROWS for pull.
  vex_parse_status status = VEX_PARSE_OK;
  uint32_t events = 0;  // vex_events at the end

  bool warned(const char *format) const {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const warning &w) { return w.format == format; });
  }
  // A row outgrew the buffer; pulled, its cells are then not defined.
  bool truncated() const { return warned("Warning: row %zu truncated\n"); }
};

inline bool operator==(const parse_result &a, const parse_result &b) {
  return a.rows == b.rows && a.warnings == b.warnings;
}

namespace detail {

inline vex_parse_status drive_by_reading(vex_csv_parser *parser) {
  vex_parse_status status;
  while ((status = vex_parse_more(parser)) == VEX_PARSE_OK) {
  }
  vex_parse_status finished = vex_finish(parser);
  return status == VEX_PARSE_NO_MORE_INPUT ? finished : status;
}

inline vex_parse_status drive_by_pushing(vex_csv_parser *parser, std::string_view input,
                                         const cutting &cut) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.data());
  size_t at = 0;
  for (size_t i = 0; at < input.size(); i++) {
    size_t n = std::min(cut.piece(i), input.size() - at);
    vex_parse_status status = vex_parse_bytes(parser, bytes + at, n);
    at += n;
    if (status != VEX_PARSE_OK) {
      vex_finish(parser);
      return status;
    }
  }
  return vex_finish(parser);
}

inline vex_parse_status drive_by_pulling(vex_csv_parser *parser, std::vector<row> *rows) {
  vex_parse_status status;
  while ((status = vex_next_row(parser)) == VEX_PARSE_ROW_PULLED)
    rows->push_back(current_row(parser));
  return status;
}

}  // namespace detail

// Parses `input` as the request says. The options are copied: vex_new
// writes its normalised values back into the record it is given.
inline parse_result parse(std::string_view input, const parse_request &request) {
  parse_result result;
  collector rows;
  memory_input in{input, 0, request.cut};
  vex_options options = request.options;
  options.warn = record_warning;
  options.warn_context = &result.warnings;
  if (request.how != driver::pull) {
    options.row_handler = collect_row;
    options.context = &rows;
  }
  if (request.handle_cells) {
    options.cell_handler = collect_cell;
    options.context = &rows;
  }
  if (request.how != driver::push) {
    options.read = read_memory;
    options.input = &in;
  }
  vex_csv_parser *parser = vex_new(&options);
  if (parser == nullptr) return result;
  result.created = true;
  rows.parser = parser;
  result.status = request.prepare ? request.prepare(parser) : VEX_PARSE_OK;
  if (result.status == VEX_PARSE_OK) {
    switch (request.how) {
      case driver::read: result.status = detail::drive_by_reading(parser); break;
      case driver::push:
        result.status = detail::drive_by_pushing(parser, input, request.cut);
        break;
      case driver::pull: result.status = detail::drive_by_pulling(parser, &rows.rows); break;
    }
  }
  result.events = vex_events(parser);
  vex_delete(parser);
  result.rows = std::move(rows.rows);
  result.handled = std::move(rows.handled);
  return result;
}

inline parse_result parse(driver how, std::string_view input,
                          const vex_options &options = vex_options(), cutting cut = whole(),
                          std::function<vex_parse_status(vex_csv_parser *)> prepare = nullptr) {
  parse_request request;
  request.options = options;
  request.how = how;
  request.cut = std::move(cut);
  request.prepare = std::move(prepare);
  return parse(input, request);
}

}  // namespace vex_harness

#endif  // VEX_HARNESS_H
