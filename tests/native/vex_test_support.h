// Helpers for the parser tests: a warning printer that records messages, and
// the three ways of driving a parser over an in-memory input, each
// collecting the rows it delivers as plain strings.
#ifndef VEX_TEST_SUPPORT_H
#define VEX_TEST_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "vex.h"

namespace vextest {

// One call of the warn callback: the raw format string and its formatted text.
struct warning {
  std::string format;
  std::string text;
};

inline int record_warning(void *context, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::vector<warning> *>(context)->push_back(warning{format, text});
  return 0;
}

struct cell {
  std::string text;
  unsigned quoted;
  bool operator==(const cell &other) const { return text == other.text && quoted == other.quoted; }
};
using row = std::vector<cell>;

inline void PrintTo(const cell &c, std::ostream *out) {
  *out << '"';
  for (unsigned char ch : c.text) {
    if (ch >= 0x20 && ch < 0x7f)
      *out << ch;
    else
      *out << "\\x" << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 15];
  }
  *out << "\"/" << c.quoted;
}

// Everything a parse produced, in a form that two parses can be compared by.
struct parse_result {
  std::vector<row> rows;
  std::vector<std::string> warnings;  // formatted texts
  std::vector<warning> raw_warnings;
  vex_parse_status last_status = VEX_PARSE_OK;
};

inline bool operator==(const parse_result &a, const parse_result &b) {
  return a.rows == b.rows && a.warnings == b.warnings;
}

// Plain text of rows for readable failure messages: cells joined by '|',
// rows by '/'.
inline std::string show(const std::vector<row> &rows) {
  std::string out;
  for (const row &r : rows) {
    if (!out.empty()) out += " / ";
    for (size_t i = 0; i < r.size(); i++) {
      if (i) out += "|";
      out += r[i].text;
    }
  }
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

// Options that deliver leading blank rows, so that every row is seen.
inline vex_options delivering_blank_rows() {
  vex_options options = vex_options();
  options.deliver_leading_blank_rows = 1;
  return options;
}

// Options with the recording printer installed.
inline vex_options options_with(std::vector<warning> *warnings, vex_options options = vex_options()) {
  options.warn = record_warning;
  options.warn_context = warnings;
  return options;
}

struct collector {
  vex_csv_parser *parser = nullptr;
  std::vector<row> rows;
};

inline void collect_row(void *context) {
  collector *c = static_cast<collector *>(context);
  c->rows.push_back(current_row(c->parser));
}

// Input held in memory for the read function; each read gives at most
// `chunk` bytes (fread gives all it can, so the default is unlimited).
struct memory_input {
  std::string bytes;
  size_t position = 0;
  size_t chunk = static_cast<size_t>(-1);
};

inline size_t read_memory(void *dest, size_t size, size_t count, void *stream) {
  memory_input *in = static_cast<memory_input *>(stream);
  size_t n = std::min({count * size, in->bytes.size() - in->position, in->chunk});
  memcpy(dest, in->bytes.data() + in->position, n);
  in->position += n;
  return n;
}

// A parser that reads `in` through read_memory.
inline vex_csv_parser *new_reading_parser(memory_input *in, vex_options options = delivering_blank_rows()) {
  options.read = read_memory;
  options.input = in;
  return vex_new(&options);
}

inline void finish_result(parse_result &result, const std::vector<warning> &warnings) {
  result.raw_warnings = warnings;
  for (const warning &w : warnings) result.warnings.push_back(w.text);
}

// Pushes the input in pieces whose sizes come from `piece_size(i)`.
template <class PieceSize>
parse_result parse_pushed(const std::string &input, vex_options options, PieceSize piece_size) {
  std::vector<warning> warnings;
  collector rows;
  options = options_with(&warnings, options);
  options.row_handler = collect_row;
  options.context = &rows;
  parse_result result;
  rows.parser = vex_new(&options);
  if (!rows.parser) return result;
  size_t at = 0;
  for (size_t i = 0; at < input.size(); i++) {
    size_t n = std::min(piece_size(i), input.size() - at);
    vex_parse_status status =
        vex_parse_bytes(rows.parser, reinterpret_cast<const unsigned char *>(input.data()) + at, n);
    at += n;
    if (status != VEX_PARSE_OK) {
      result.last_status = status;
      break;
    }
  }
  vex_parse_status status = vex_finish(rows.parser);
  if (result.last_status == VEX_PARSE_OK) result.last_status = status;
  vex_delete(rows.parser);
  result.rows = rows.rows;
  finish_result(result, warnings);
  return result;
}

inline parse_result parse_pushed_whole(const std::string &input, vex_options options = vex_options()) {
  return parse_pushed(input, options, [&](size_t) { return input.size() ? input.size() : 1; });
}

// Lets the parser read the input through vex_parse_more.
inline parse_result parse_read(const std::string &input, vex_options options = vex_options(),
                               size_t chunk = static_cast<size_t>(-1)) {
  std::vector<warning> warnings;
  collector rows;
  memory_input in{input, 0, chunk};
  options = options_with(&warnings, options);
  options.row_handler = collect_row;
  options.context = &rows;
  options.read = read_memory;
  options.input = &in;
  parse_result result;
  rows.parser = vex_new(&options);
  if (!rows.parser) return result;
  vex_parse_status status;
  while ((status = vex_parse_more(rows.parser)) == VEX_PARSE_OK) {
  }
  result.last_status = status;
  vex_finish(rows.parser);
  vex_delete(rows.parser);
  result.rows = rows.rows;
  finish_result(result, warnings);
  return result;
}

// Pulls every row with vex_next_row.
inline parse_result parse_pulled(const std::string &input, vex_options options = vex_options(),
                                 size_t chunk = static_cast<size_t>(-1)) {
  std::vector<warning> warnings;
  memory_input in{input, 0, chunk};
  options = options_with(&warnings, options);
  options.read = read_memory;
  options.input = &in;
  parse_result result;
  vex_csv_parser *parser = vex_new(&options);
  if (!parser) return result;
  vex_parse_status status;
  while ((status = vex_next_row(parser)) == VEX_PARSE_ROW_PULLED) result.rows.push_back(current_row(parser));
  result.last_status = status;
  vex_delete(parser);
  finish_result(result, warnings);
  return result;
}

// Rows as plain texts, for tables of cases that ignore the quoted bytes.
inline std::vector<std::vector<std::string>> texts(const std::vector<row> &rows) {
  std::vector<std::vector<std::string>> out;
  for (const row &r : rows) {
    std::vector<std::string> cells;
    for (const cell &c : r) cells.push_back(c.text);
    out.push_back(cells);
  }
  return out;
}

}  // namespace vextest

#endif  // VEX_TEST_SUPPORT_H
