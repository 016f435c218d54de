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

bool split_on(ReadRequest *request, unsigned char delimiter, Split *split) {
  const ReadOptions *options = &request->options;
  ReadOptions trial = *options;
  trial.delimiter = delimiter;
  trial.trim_ws = 0;
  if (!open_parser(request, &trial)) return false;
  vex_csv_parser *parser = request->input.parser;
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
  close_input(&request->input);
  *split = {0, 0, rows};
  std::sort(counts, counts + rows);
  for (int64_t k = 0; k < rows;) {
    int64_t run = k;
    while (run < rows && counts[run] == counts[k]) run++;
    if (run - k > split->rows_agreeing) *split = {counts[k], run - k, rows};
    k = run;
  }
  return true;
}

}  // namespace

bool detect_delimiter(ReadRequest *request, unsigned char *delimiter) {
  unsigned char best = ',';
  int64_t best_rows = 0;
  for (unsigned char candidate : candidates) {
    Split split;
    if (!split_on(request, candidate, &split)) return false;
    if (split.fields > 1 && split.rows_agreeing > best_rows) {
      best = candidate;
      best_rows = split.rows_agreeing;
    }
  }
  *delimiter = best;
  return true;
}

bool other_splitting_delimiter(ReadRequest *request, unsigned char *other) {
  *other = 0;
  for (unsigned char candidate : candidates) {
    if (candidate == request->options.delimiter) continue;
    Split split;
    if (!split_on(request, candidate, &split)) return false;
    if (split.fields > 1 && split.rows > 0 && split.rows_agreeing == split.rows) {
      *other = candidate;
      return true;
    }
  }
  return true;
}

const char *delimiter_text(unsigned char delimiter, char buffer[3]) {
  if (delimiter == '\t') return "\\t";
  buffer[0] = (char)delimiter;
  buffer[1] = '\0';
  return buffer;
}
