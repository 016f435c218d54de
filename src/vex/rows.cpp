// Row delivery: before the caller sees any row, internal row handlers can
// skip leading rows, skip blank leading rows, and join several leading rows
// into one header row. Each phase is a swap of the row handler in force; when
// the phases are over the caller's handlers are installed. The remainder of a
// row too long for the buffer is routed to a handler of its own the same way.
#include <stdlib.h>
#include <string.h>

#include "parser.h"

namespace {

void skip_row_handler(void *context);
void blank_row_handler(void *context);
void join_row_handler(void *context);

// While an internal handler is in force, no cell handler runs and the
// parser itself is the context.
void install_internal_handler(vex_csv_parser *parser, vex_row_handler_fn handler) {
  parser->options.row_handler = handler;
  parser->options.cell_handler = nullptr;
  parser->options.context = parser;
}

void install_caller_handlers(vex_csv_parser *parser) {
  parser->scan_flags &= static_cast<unsigned char>(~skip_cells);
  parser->row_counter = 0;
  parser->options.row_handler = parser->caller_options.row_handler;
  parser->options.cell_handler = parser->caller_options.cell_handler;
  parser->options.context = parser->caller_options.context;
}

// Hands the current row to the handlers just installed, as if they had been
// in force while it was scanned. vex_quoted reports each cell's own state.
void deliver_row_late(vex_csv_parser *parser) {
  vex_options &options = parser->options;
  if (options.cell_handler) {
    unsigned char noted = parser->quote_state & QS_CELL_BITS;
    uint64_t count = parser->cell_count;
    for (uint64_t i = 0; i < count; i++) {
      if (i < parser->cell_count) {
        const vex_cell_info &cell = parser->cells[i];
        parser->quote_state = static_cast<unsigned char>((parser->quote_state & ~QS_CELL_BITS) |
                                                         (cell.quoted & QS_CELL_BITS));
        options.cell_handler(options.context, cell.str, cell.len);
      } else {
        options.cell_handler(options.context, nullptr, 0);
      }
    }
    parser->quote_state = static_cast<unsigned char>((parser->quote_state & ~QS_CELL_BITS) | noted);
  }
  if (options.row_handler) options.row_handler(options.context);
}

void skip_row_handler(void *context) {
  vex_csv_parser *parser = static_cast<vex_csv_parser *>(context);
  if (--parser->options.skip_head == 0) select_row_handler(parser);
}

void blank_row_handler(void *context) {
  vex_csv_parser *parser = static_cast<vex_csv_parser *>(context);
  if (vex_row_is_blank(parser)) {
    parser->blank_rows_skipped++;
    return;
  }
  parser->options.deliver_leading_blank_rows = 1;
  if (parser->blank_rows_skipped > 0)
    vex_warn(parser, "Warning: skipped %zu empty header rows; suggest using:\n  --skip-head %zu\n",
             static_cast<size_t>(parser->blank_rows_skipped),
             static_cast<size_t>(parser->blank_rows_skipped + parser->caller_options.skip_head));
  select_row_handler(parser);
  deliver_row_late(parser);
}

void join_out_of_memory(vex_csv_parser *parser) {
  vex_warn(parser, "Out of memory!\n");
  parser->parser_flags |= abort_requested;
}

vex_header_join *new_header_join(uint64_t columns) {
  vex_header_join *join = static_cast<vex_header_join *>(calloc(1, sizeof(vex_header_join)));
  if (!join) return nullptr;
  join->column_lengths = static_cast<uint64_t *>(calloc(columns, sizeof(uint64_t)));
  if (!join->column_lengths) {
    free(join);
    return nullptr;
  }
  return join;
}

// Rows after the first are made exactly as wide as the first joined row.
void pad_row_to_width(vex_csv_parser *parser, uint64_t width) {
  if (width > parser->max_cells) width = parser->max_cells;
  for (uint64_t i = parser->cell_count; i < width; i++)
    parser->cells[i] = vex_cell_info{nullptr, 0, 0};
  parser->cell_count = width;
}

// Appends each non-empty cell of the row, followed by one space, to its
// column's region of joined_text. Regions stay in column order, so they are
// rebuilt from the last column down, moving each up by the bytes that the
// columns before it gain. Returns false when the text cannot grow.
bool append_row_to_join(vex_csv_parser *parser, vex_header_join *join) {
  uint64_t n = parser->cell_count;
  if (n == 0) return true;
  uint64_t added = 0;
  for (uint64_t i = 0; i < n; i++)
    if (parser->cells[i].len) added += parser->cells[i].len + 1;
  if (added == 0) {
    if (n > join->widest) join->widest = n;
    return true;
  }
  unsigned char *text =
      static_cast<unsigned char *>(realloc(join->joined_text, join->joined_used + added));
  if (!text) return false;
  join->joined_text = text;

  // Old region starts, so each column's old bytes can be found before moving.
  uint64_t old_end = join->joined_used;
  uint64_t new_end = join->joined_used + added;
  uint64_t columns = n > join->widest ? n : join->widest;
  for (uint64_t col = columns; col-- > 0;) {
    uint64_t old_len = join->column_lengths[col];
    uint64_t old_begin = old_end - old_len;
    uint64_t piece = col < n ? parser->cells[col].len : 0;
    uint64_t new_len = old_len + (piece ? piece + 1 : 0);
    uint64_t new_begin = new_end - new_len;
    memmove(text + new_begin, text + old_begin, old_len);
    if (piece) {
      memcpy(text + new_begin + old_len, parser->cells[col].str, piece);
      text[new_begin + old_len + piece] = ' ';
    }
    join->column_lengths[col] = new_len;
    old_end = old_begin;
    new_end = new_begin;
  }
  join->joined_used += added;
  if (n > join->widest) join->widest = n;
  return true;
}

// Points the row's cells at the joined header text.
void point_cells_at_join(vex_csv_parser *parser, const vex_header_join *join) {
  uint64_t offset = 0;
  for (uint64_t col = 0; col < join->widest; col++) {
    uint64_t len = join->column_lengths[col];
    vex_cell_info &cell = parser->cells[col];
    cell.str = join->joined_text ? join->joined_text + offset : nullptr;
    if (len > 0) {
      cell.len = len - 1;
      cell.quoted = 1;
    } else {
      cell.len = 0;
    }
    offset += len;
  }
  parser->cell_count = join->widest;
}

void join_row_handler(void *context) {
  vex_csv_parser *parser = static_cast<vex_csv_parser *>(context);
  parser->options.header_join_rows--;

  vex_header_join *join = parser->header_join;
  bool ok = true;
  if (!join) {
    join = parser->header_join = new_header_join(parser->max_cells);
    if (!join) {
      join_out_of_memory(parser);
      ok = false;
    }
  } else {
    pad_row_to_width(parser, join->widest);
  }
  if (ok && !append_row_to_join(parser, join)) join_out_of_memory(parser);

  if (parser->options.header_join_rows > 0) return;

  select_row_handler(parser);
  join = parser->header_join;
  if (join && join->widest > 0) point_cells_at_join(parser, join);
  deliver_row_late(parser);
  // In pull mode the returned header row points into the join text, which
  // must then live until the parser is deleted.
  if (parser->mode != VEX_MODE_PULL_ROWS) {
    free_header_join(parser->header_join);
    parser->header_join = nullptr;
  }
}

void truncated_tail_row_handler(void *context) {
  vex_csv_parser *parser = static_cast<vex_csv_parser *>(context);
  void (*tail_handler)(vex_csv_parser *) = parser->options.truncated_tail_handler;
  if (tail_handler &&
      (parser->cell_count > 1 || (parser->cell_count == 1 && parser->cells[0].len > 0)))
    tail_handler(parser);
  parser->quote_state &= static_cast<unsigned char>(~QS_TRUNCATED_TAIL);
  select_row_handler(parser);
}

}  // namespace

void select_row_handler(vex_csv_parser *parser) {
  const vex_options &options = parser->options;
  if (options.skip_head > 0) {
    install_internal_handler(parser, skip_row_handler);
  } else if (parser->mode == VEX_MODE_FIXED_WIDTH || options.deliver_leading_blank_rows) {
    if (options.header_join_rows > 1)
      install_internal_handler(parser, join_row_handler);
    else
      install_caller_handlers(parser);
  } else {
    install_internal_handler(parser, blank_row_handler);
  }
}

void install_truncated_tail_handler(vex_csv_parser *parser) {
  install_internal_handler(parser, truncated_tail_row_handler);
}

void pull_row_handler(void *context) {
  vex_csv_parser *parser = static_cast<vex_csv_parser *>(context);
  parser->pulled_cell_count = parser->cell_count;
  parser->row_ready = 1;
}

void free_header_join(vex_header_join *join) {
  if (!join) return;
  free(join->joined_text);
  free(join->column_lengths);
  free(join);
}

extern "C" {

VEX_API void collate_header_destroy(vex_header_join **state) {
  if (!state || !*state) return;
  free_header_join(*state);
  *state = nullptr;
}

VEX_API vex_parse_status vex_set_column_filter(vex_csv_parser *parser, const uint32_t *indexes,
                                               uint32_t count) {
  free(parser->column_filter);
  parser->column_filter = nullptr;
  parser->column_filter_len = 0;
  if (!indexes || count == 0) return VEX_PARSE_OK;
  unsigned char *filter = static_cast<unsigned char *>(calloc(parser->max_cells, 1));
  if (!filter) return VEX_PARSE_OUT_OF_MEMORY;
  for (uint32_t i = 0; i < count; i++)
    if (indexes[i] < parser->max_cells) filter[indexes[i]] = 1;
  parser->column_filter = filter;
  parser->column_filter_len = static_cast<uint32_t>(parser->max_cells);
  return VEX_PARSE_OK;
}

}  // extern "C"
