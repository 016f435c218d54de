// A data frame as the writer sees it: plain pointers to each column's
// values, extracted from R on R's main thread, and the layout of the text.
// Rows are formatted from these alone, so any thread may format any range
// of rows.
#ifndef TOLVAR_WRITE_TABLE_H
#define TOLVAR_WRITE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "text_forms.h"

// What a column's values are, and so how each is written.
enum class WriteKind {
  logical,    // int32: TRUE, FALSE or NA
  integer,    // int32
  real,       // double
  date,       // double days since 1970-01-01
  datetime,   // double seconds since 1970-01-01 UTC
  integer64,  // int64, as bit64 keeps it in a double's bits; INT64_MIN is NA
  string,     // text of the rows of the current batch
  factor      // int32 codes into the level texts
};

// A text in UTF-8 and its byte length; a null pointer stands for NA.
struct TextCell {
  const char *text;
  size_t len;
};

struct WriteColumn {
  WriteKind kind;
  const void *values;  // the column's values from row 0 (not for strings)
  // Strings: the texts of the rows of the current batch, from its first
  // row. Factors: the level texts, level 1 first.
  const TextCell *texts;
  int64_t level_count;  // factors: the number of levels
};

enum class QuoteRule {
  needed,  // quote a text only when reading would otherwise change it
  all      // quote every value but NA
};

struct WriteLayout {
  unsigned char delimiter;
  TextCell na;   // the text of NA
  TextCell eol;  // the row end
  QuoteRule quote;
  DoubleReadBack read_back;  // the reader's conversion of doubles, or null
  // Nonzero for the bytes a text holding them must be quoted for: the
  // delimiter, the quote, CR and LF. Filled by prepare_layout().
  unsigned char cuts_text[256];
};

// Fills the layout's table of bytes from its delimiter; call once the
// delimiter is set, before any row is formatted.
void prepare_layout(WriteLayout *layout);

struct WriteTable {
  const WriteColumn *columns;
  int64_t column_count;
  WriteLayout layout;
  int64_t batch_first;  // the row that the string columns' texts start at
};

// The most bytes that row `row` of the table can take, row end included
// (its string texts must be those of the current batch).
size_t row_text_bound(const WriteTable &table, int64_t row);

// Writes rows [first, end) of the current batch into `out`, which holds
// at least the sum of their bounds; returns the bytes written.
size_t format_rows(const WriteTable &table, int64_t first, int64_t end, char *out);

// Writes rows [first, end) of the current batch into `out` with up to
// `threads` threads, each formatting a run of rows into its own part of
// `out`; `row_bounds` holds each row's bound, from row `first`. The text
// comes out in row order, contiguous; returns its length. Threads that
// cannot be started leave their rows to the calling thread.
size_t format_rows_in_parallel(const WriteTable &table, int64_t first, int64_t end,
                               const size_t *row_bounds, int threads, char *out);

// The header row of the names; `out` holds at least header_text_bound().
size_t header_text_bound(const TextCell *names, int64_t count, const WriteLayout &layout);
size_t format_header(const TextCell *names, int64_t count, const WriteLayout &layout, char *out);

#endif
