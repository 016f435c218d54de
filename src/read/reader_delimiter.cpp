#include "reader_delimiter.h"

#include <algorithm>
#include <cstring>

#include "reader_input.h"
#include "reader_rows.h"
#include "vex/row_cells.h"

namespace {

const unsigned char candidates[] = {',', '\t', ';', '|'};

// How the first records split on one delimiter: the most common field
// count, how many records have it, and how many records were looked at.
struct Split {
  uint64_t fields;
  int64_t rows_agreeing;
  int64_t rows;
};

Split split_on(unsigned char delimiter, const ReadOptions *options, ReadInput *input) {
  ReadOptions trial = *options;
  trial.delimiter = delimiter;
  trial.trim_ws = 0;
  vex_csv_parser *parser = open_parser(input, &trial);
  uint64_t counts[DELIMITER_SAMPLE_ROWS];
  int64_t rows = 0;
  while (rows < DELIMITER_SAMPLE_ROWS && vex_next_row(parser) == VEX_PARSE_ROW_PULLED) {
    if (vex_events(parser) & VEX_EVENT_ROW_TRUNCATED) break;
    uint64_t count = vex_cell_count(parser);
    const vex_cell_info *cells = vex_row_cells(parser);
    if (count != 0 && (is_blank_row(cells, count) || is_comment_row(cells[0], options->comment)))
      continue;
    counts[rows++] = count;
  }
  close_input(input);
  Split split = {0, 0, rows};
  std::sort(counts, counts + rows);
  for (int64_t k = 0; k < rows;) {
    int64_t run = k;
    while (run < rows && counts[run] == counts[k]) run++;
    if (run - k > split.rows_agreeing) split = {counts[k], run - k, rows};
    k = run;
  }
  return split;
}

}  // namespace

unsigned char detect_delimiter(const ReadOptions *options, ReadInput *input) {
  unsigned char best = ',';
  int64_t best_rows = 0;
  for (unsigned char candidate : candidates) {
    Split split = split_on(candidate, options, input);
    if (split.fields > 1 && split.rows_agreeing > best_rows) {
      best = candidate;
      best_rows = split.rows_agreeing;
    }
  }
  return best;
}

unsigned char other_splitting_delimiter(const ReadOptions *options, ReadInput *input) {
  for (unsigned char candidate : candidates) {
    if (candidate == options->delimiter) continue;
    Split split = split_on(candidate, options, input);
    if (split.fields > 1 && split.rows > 0 && split.rows_agreeing == split.rows) return candidate;
  }
  return 0;
}

const char *delimiter_text(unsigned char delimiter, char buffer[3]) {
  if (delimiter == '\t') return "\\t";
  buffer[0] = (char)delimiter;
  buffer[1] = '\0';
  return buffer;
}
