// Shared by the fuzz targets: drives a vex parser with each of its three
// drivers over the same bytes and records the rows it delivers, so that the
// targets can compare drivers and engines.
#ifndef TOLVAR_FUZZ_COLLECT_H
#define TOLVAR_FUZZ_COLLECT_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vex.h"

namespace fuzz {

using Row = std::vector<std::string>;

struct Parse {
  std::vector<Row> rows;
  std::vector<std::string> warnings;  // raw format strings
  vex_parse_status status = VEX_PARSE_OK;
  bool truncated = false;
  bool created = false;
};

// Splits input into pieces whose sizes come from a small deterministic
// generator, so one fuzz input also chooses how the bytes arrive.
struct Cutter {
  uint32_t state;
  explicit Cutter(uint32_t seed) : state(seed * 2654435761u + 1) {}
  size_t next(size_t left) {
    state = state * 1103515245u + 12345u;
    size_t piece = 1 + ((state >> 16) % 97);
    if ((state >> 8) % 5 == 0) piece = 1;
    return piece < left ? piece : left;
  }
};

inline int record_warning(void *context, const char *format, ...) {
  Parse *parse = static_cast<Parse *>(context);
  parse->warnings.push_back(format);
  if (std::strstr(format, "truncated") != nullptr) parse->truncated = true;
  return 0;
}

inline Row current_row(vex_csv_parser *parser) {
  Row row;
  uint64_t count = vex_cell_count(parser);
  for (uint64_t i = 0; i < count; i++) {
    vex_cell_info cell = vex_get_cell(parser, i);
    row.emplace_back(reinterpret_cast<const char *>(cell.str), cell.len);
  }
  return row;
}

struct HandlerContext {
  vex_csv_parser *parser;
  Parse *parse;
};

inline void on_row(void *context) {
  HandlerContext *handler = static_cast<HandlerContext *>(context);
  handler->parse->rows.push_back(current_row(handler->parser));
}

struct ReadSource {
  const unsigned char *data;
  size_t size;
  size_t pos;
  Cutter cutter;
};

inline size_t read_pieces(void *dest, size_t size, size_t count, void *stream) {
  ReadSource *source = static_cast<ReadSource *>(stream);
  size_t want = size * count;
  size_t left = source->size - source->pos;
  size_t n = left < want ? left : want;
  // The first read is whole, as from a file: the byte-order mark is looked
  // for only when the first read delivers all three of its bytes.
  if (source->pos > 0 && n > 0) n = source->cutter.next(n);
  std::memcpy(dest, source->data + source->pos, n);
  source->pos += n;
  return n / size;
}

enum class Driver { push, pull, read };

// Parses data with the given options and driver. Options are copied: vex_new
// writes its normalised values back into the record it is given.
inline Parse run(vex_options options, Driver driver, const unsigned char *data, size_t size,
                 uint32_t cut_seed) {
  Parse parse;
  HandlerContext handler{nullptr, &parse};
  ReadSource source{data, size, 0, Cutter(cut_seed)};
  options.warn = record_warning;
  options.warn_context = &parse;
  if (driver != Driver::pull) {
    options.row_handler = on_row;
    options.context = &handler;
  }
  if (driver == Driver::read) {
    options.read = read_pieces;
    options.input = &source;
  }
  vex_csv_parser *parser = vex_new(&options);
  if (parser == nullptr) return parse;
  parse.created = true;
  handler.parser = parser;

  if (driver == Driver::pull) {
    vex_set_read(parser, read_pieces);
    vex_set_input(parser, &source);
    for (;;) {
      vex_parse_status status = vex_next_row(parser);
      if (status != VEX_PARSE_ROW_PULLED) {
        parse.status = status;
        break;
      }
      parse.rows.push_back(current_row(parser));
    }
  } else if (driver == Driver::push) {
    Cutter cutter(cut_seed);
    size_t pos = 0;
    while (pos < size) {
      size_t n = cutter.next(size - pos);
      vex_parse_status status = vex_parse_bytes(parser, data + pos, n);
      pos += n;
      if (status != VEX_PARSE_OK) {
        parse.status = status;
        break;
      }
    }
    vex_finish(parser);
  } else {
    vex_parse_status status;
    while ((status = vex_parse_more(parser)) == VEX_PARSE_OK) {
    }
    parse.status = status;
    vex_finish(parser);
  }
  vex_delete(parser);
  return parse;
}

inline bool starts_with_bom(const unsigned char *data, size_t size) {
  return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

// Rows of two parses must match; where a row was truncated only the number of
// rows is defined, since a truncated row's cells are damaged in pull mode.
inline bool rows_agree(const Parse &a, const Parse &b) {
  if (a.truncated || b.truncated) return a.rows.size() == b.rows.size();
  return a.rows == b.rows;
}

// Parses the same bytes with all three drivers, each with its own cutting,
// and returns what disagreed, or an empty string. Pushed input is compared
// only where it is defined to match: it skips the byte-order-mark test and
// the inserted text. Pulling always runs the compatible engine, so with the
// vectorised engine only the push and read drivers are compared here, and
// not once the engine has given up on non-standard quoting.
inline std::string driver_mismatch(const vex_options &options, const unsigned char *data,
                                   size_t size, uint32_t cut_seed) {
  bool vector = options.mode == VEX_MODE_VECTOR && !options.crlf_rows_only;
  Parse read = run(options, Driver::read, data, size, cut_seed);
  if (!read.created) return "";
  if (!vector) {
    Parse pull = run(options, Driver::pull, data, size, cut_seed + 1);
    if (!rows_agree(read, pull)) return "pull and read-driven parses differ";
  }
  if (options.insert_text == nullptr && !starts_with_bom(data, size)) {
    Parse push = run(options, Driver::push, data, size, cut_seed + 2);
    bool gave_up = push.status == VEX_PARSE_NON_STANDARD || read.status == VEX_PARSE_NON_STANDARD;
    if (!gave_up && !rows_agree(push, read)) return "pushed and read-driven parses differ";
  }
  return "";
}

}  // namespace fuzz

#endif
