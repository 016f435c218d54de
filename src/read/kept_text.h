// Text the first pass keeps for the result. A column whose cells are text
// for good (given as character, or inferred and text at its first data
// row) holds the same strings whichever pass reads them, so the first pass
// keeps the bytes of their cells as it checks them, and once the rows are
// known (and the columns allocated) they are made into strings from there:
// the second pass never parses the input for them, and a read whose other
// columns the first pass keeps too (kept_numbers.h) parses it once.
#ifndef TOLVAR_KEPT_TEXT_H
#define TOLVAR_KEPT_TEXT_H

#include <cstddef>
#include <cstdint>

// Where text goes: the caller makes each string (in R, an R string set
// into the column's vector).
struct StringSink {
  void *context;
  // Stores `len` bytes of UTF-8 as row `row` of result column `column`, or
  // NA when `text` is null.
  void (*put)(void *context, int64_t column, int64_t row, const char *text, size_t len);
};

// What hands text to a sink calls now and then, with the data row it has
// reached: a long run of strings (R makes several hundred thousand in a
// second) stays interruptible, and its progress moves. `at` may be null.
struct TextPoll {
  void *context;
  void (*at)(void *context, double row);
};

// Text cells handed to a sink between two polls.
constexpr size_t TEXT_CELLS_BETWEEN_POLLS = 16384;

// A text cell that is NA.
constexpr uint32_t NA_TEXT = UINT32_MAX;

// A text cell: where its bytes lie in the cells' text.
struct TextCell {
  uint32_t offset;  // the text of a run stays below 4 GiB (see KeptText)
  uint32_t len;     // NA_TEXT for NA
};

// Text cells, row after row, the text columns of each in order, with
// their bytes; all zero is empty.
struct TextCells {
  TextCell *cells;
  size_t cell_count, cell_capacity;
  char *text;
  size_t text_used, text_capacity;
};

// Adds a cell (NA when `is_na`); false when memory runs out, or when the
// text would pass 4 GiB.
bool add_text_cell(TextCells *cells, const char *text, size_t len, bool is_na);

// Empties the cells, keeping their memory for the next chunk.
inline void clear_text_cells(TextCells *cells) { cells->cell_count = cells->text_used = 0; }

// Hands the memory back; the cells are empty after.
void free_text_cells(TextCells *cells);

// Hands the cells to the sink, in row order: the m-th cell of each row as
// column columns[m] (none where that is negative), the first row as row
// `first_row`; polls after every TEXT_CELLS_BETWEEN_POLLS cells or so, at
// the start of a row.
void put_text_cells(const TextCells *cells, const int64_t *columns, int64_t column_count,
                    int64_t first_row, const StringSink &sink, const TextPoll &poll);

// The columns the first pass keeps as text, and their cells: the rows are
// read on R's thread, in runs of about KEPT_TEXT_RUN_BYTES, taken in row
// order. (A read split among threads keeps none: its second pass makes
// the strings while the workers parse on.)
struct KeptText {
  bool active;       // the text kept is every text cell of the kept columns
  bool open;         // an inferred column may still start being kept (the first data row)
  bool *columns;     // per input column: its cells are kept as text
  int64_t *list;     // the kept columns, in input order once closed
  int64_t count;     // how many
  TextCells *cells;  // where the current run's cells go
  double run_start;  // the data row the current run started at
  // The cells of each run taken, in row order, with the data row of each
  // one's first row. A run ends after the row that brings it to
  // KEPT_TEXT_RUN_BYTES, so its text stays far below 4 GiB.
  TextCells *runs;
  int64_t *first_rows;
  size_t run_count, run_capacity;
};

// Column j's cells are kept from here on.
void start_text_column(KeptText *kept, int64_t j);

// No column starts being kept from here on, once the first data row is
// taken: every row then has a cell of each kept column, in input order.
void close_kept_text(KeptText *kept);

// Keeps a cell of a kept column (text null for NA). A run that cannot
// have the memory stops the keeping: the second pass then reads the text.
inline void keep_text(KeptText *kept, const char *text, size_t len) {
  if (!add_text_cell(kept->cells, text, len, text == nullptr)) kept->active = false;
}

// Takes the cells of a run that follows the runs taken, whose first row is
// data row `first_row`; `cells` is empty after. False when memory runs
// out, which stops the keeping.
bool take_text_run(KeptText *kept, TextCells *cells, int64_t first_row);

// The kept text is handed on in runs of about this much (bytes and cell
// records), each handed back once its strings are made: the text never
// lies whole beside the strings made of it.
constexpr size_t KEPT_TEXT_RUN_BYTES = size_t(4) << 20;

// A data row is complete, `rows` rows with it: a run that has reached
// KEPT_TEXT_RUN_BYTES is taken, and the next starts.
inline void end_kept_text_row(KeptText *kept, double rows) {
  const TextCells *cells = kept->cells;
  if (cells->text_used + cells->cell_count * sizeof(TextCell) < KEPT_TEXT_RUN_BYTES) return;
  take_text_run(kept, kept->cells, (int64_t)kept->run_start);
  kept->run_start = rows;
}

// Hands the cells of run `run` to the sink, result column result_of[m]
// taking the m-th kept column (none where negative), polling as
// put_text_cells does, and hands the run's memory back once its strings
// are made. Runs go in row order.
void put_kept_text_run(KeptText *kept, size_t run, const int64_t *result_of, const StringSink &sink,
                       const TextPoll &poll);

// Hands back the memory of every run.
void release_kept_text(KeptText *kept);

#endif
