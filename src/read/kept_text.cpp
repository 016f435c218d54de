#include "kept_text.h"

#include <cstdlib>
#include <cstring>

namespace {

// Room for one more cell of `len` bytes; false when memory runs out or
// the offsets would no longer fit.
bool make_room(TextCells *cells, size_t len) {
  if (cells->cell_count == cells->cell_capacity) {
    size_t capacity = cells->cell_capacity < 1024 ? 1024 : 2 * cells->cell_capacity;
    TextCell *grown = (TextCell *)realloc(cells->cells, capacity * sizeof(TextCell));
    if (grown == nullptr) return false;
    cells->cells = grown;
    cells->cell_capacity = capacity;
  }
  if (cells->text_used + len > cells->text_capacity) {
    if (cells->text_used + len >= NA_TEXT) return false;
    size_t capacity = 2 * cells->text_capacity + len + 65536;
    char *grown = (char *)realloc(cells->text, capacity);
    if (grown == nullptr) return false;
    cells->text = grown;
    cells->text_capacity = capacity;
  }
  return true;
}

}  // namespace

bool add_text_cell(TextCells *cells, const char *text, size_t len, bool is_na) {
  if (!make_room(cells, is_na ? 0 : len)) return false;
  TextCell &cell = cells->cells[cells->cell_count++];
  cell.offset = (uint32_t)cells->text_used;
  cell.len = is_na ? NA_TEXT : (uint32_t)len;
  // An empty text copies nothing (its bytes and the room may both be null).
  if (!is_na && len > 0) {
    memcpy(cells->text + cells->text_used, text, len);
    cells->text_used += len;
  }
  return true;
}

void free_text_cells(TextCells *cells) {
  free(cells->cells);
  free(cells->text);
  memset(cells, 0, sizeof *cells);
}

void put_text_cells(const TextCells *cells, const int64_t *columns, int64_t column_count,
                    int64_t first_row, const StringSink &sink, const TextPoll &poll) {
  if (column_count == 0) return;
  const size_t rows = cells->cell_count / (size_t)column_count;
  size_t c = 0;
  size_t next_poll = TEXT_CELLS_BETWEEN_POLLS;
  for (size_t r = 0; r < rows; r++) {
    if (c >= next_poll && poll.at != nullptr) {
      // A poll may not return (an interrupt unwinds the read): every row
      // before this one is in the sink.
      poll.at(poll.context, (double)(first_row + (int64_t)r));
      next_poll = c + TEXT_CELLS_BETWEEN_POLLS;
    }
    for (int64_t m = 0; m < column_count; m++, c++) {
      if (columns[m] < 0) continue;
      const TextCell &cell = cells->cells[c];
      // Null is NA: an empty text needs a pointer even where no text was kept.
      const char *text = cell.len == NA_TEXT ? nullptr
                         : cell.len == 0     ? ""
                                             : cells->text + cell.offset;
      sink.put(sink.context, columns[m], first_row + (int64_t)r, text,
               cell.len == NA_TEXT ? 0 : cell.len);
    }
  }
}

void start_text_column(KeptText *kept, int64_t j) {
  kept->columns[j] = true;
  kept->list[kept->count++] = j;
}

void close_kept_text(KeptText *kept) {
  kept->open = false;
  // Given columns start before the first row, inferred ones at it.
  int64_t count = 0;
  for (int64_t j = 0; count < kept->count; j++)
    if (kept->columns[j]) kept->list[count++] = j;
}

bool take_text_run(KeptText *kept, TextCells *cells, int64_t first_row) {
  if (kept->run_count == kept->run_capacity) {
    const size_t capacity = kept->run_capacity < 16 ? 16 : 2 * kept->run_capacity;
    TextCells *runs = (TextCells *)realloc(kept->runs, capacity * sizeof(TextCells));
    if (runs != nullptr) kept->runs = runs;
    int64_t *rows = runs != nullptr
                        ? (int64_t *)realloc(kept->first_rows, capacity * sizeof(int64_t))
                        : nullptr;
    if (rows == nullptr) {
      kept->active = false;
      return false;
    }
    kept->first_rows = rows;
    kept->run_capacity = capacity;
  }
  kept->runs[kept->run_count] = *cells;
  kept->first_rows[kept->run_count++] = first_row;
  memset(cells, 0, sizeof *cells);
  return true;
}

void put_kept_text_run(KeptText *kept, size_t run, const int64_t *result_of, const StringSink &sink,
                       const TextPoll &poll) {
  put_text_cells(&kept->runs[run], result_of, kept->count, kept->first_rows[run], sink, poll);
  free_text_cells(&kept->runs[run]);
}

void release_kept_text(KeptText *kept) {
  for (size_t r = 0; r < kept->run_count; r++) free_text_cells(&kept->runs[r]);
  free(kept->runs);
  free(kept->first_rows);
  kept->runs = nullptr;
  kept->first_rows = nullptr;
  kept->run_count = kept->run_capacity = 0;
  if (kept->cells != nullptr) free_text_cells(kept->cells);
}
