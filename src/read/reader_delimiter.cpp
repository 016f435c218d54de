#include "reader_delimiter.h"

#include <algorithm>
#include <cstring>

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

// The sample as the parser's input. A sample that is not the whole input
// ends after its last line end: no record is cut short but one inside
// quotes, which the parser then reports as unclosed.
struct SampleInput {
  const unsigned char *bytes;
  size_t len, pos;
};

size_t sample_read(void *dest, size_t size, size_t count, void *stream) {
  SampleInput *input = (SampleInput *)stream;
  if (size == 0) return 0;
  size_t wanted = size * read_slice_count(size, count);
  size_t n = std::min(wanted, input->len - input->pos);
  memcpy(dest, input->bytes + input->pos, n);
  input->pos += n;
  return n / size;
}

size_t whole_records(const Sample *sample) {
  if (sample->whole) return sample->len;
  size_t len = sample->len;
  while (len > 0 && sample->bytes[len - 1] != '\n' && sample->bytes[len - 1] != '\r') len--;
  return len;
}

Split split_on(const Sample *sample, const ReadOptions *read_options, unsigned char delimiter) {
  SampleInput input = {sample->bytes, whole_records(sample), 0};
  const int32_t comment = read_options->comment;
  vex_options options;
  set_reader_parser_options(&options, delimiter, sample_read, &input);
  vex_csv_parser *parser = vex_new(&options);
  Split split = {0, 0, 0};
  if (parser == nullptr) return split;
  if (!set_reader_quoting(parser, read_options->quote, read_options->escape_backslash)) {
    vex_delete(parser);
    return split;
  }
  uint64_t counts[DELIMITER_SAMPLE_ROWS];
  int64_t rows = 0;
  while (rows < DELIMITER_SAMPLE_ROWS && vex_next_row(parser) == VEX_PARSE_ROW_PULLED) {
    uint32_t events = vex_events(parser);
    if (events & VEX_EVENT_ROW_TRUNCATED) break;
    if (!sample->whole && (events & VEX_EVENT_QUOTE_UNCLOSED)) break;  // cut by the sample's end
    uint64_t count = vex_cell_count(parser);
    const vex_cell_info *cells = vex_row_cells(parser);
    if (count != 0 && (is_blank_row(cells, count) || is_comment_row(cells[0], comment))) continue;
    counts[rows++] = count;
  }
  vex_finish(parser);
  vex_delete(parser);
  split.rows = rows;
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

unsigned char detect_delimiter(const Sample *sample, const ReadOptions *options) {
  unsigned char best = ',';
  int64_t best_rows = 0;
  for (unsigned char candidate : candidates) {
    if (candidate == options->quote) continue;  // it quotes cells
    // A number's mark is never the delimiter.
    if (candidate == (unsigned char)options->marks.decimal ||
        candidate == (unsigned char)options->marks.grouping)
      continue;
    Split split = split_on(sample, options, candidate);
    if (split.fields > 1 && split.rows_agreeing > best_rows) {
      best = candidate;
      best_rows = split.rows_agreeing;
    }
  }
  return best;
}

unsigned char other_splitting_delimiter(const Sample *sample, const ReadOptions *options,
                                        unsigned char given) {
  for (unsigned char candidate : candidates) {
    if (candidate == given || candidate == options->quote) continue;
    Split split = split_on(sample, options, candidate);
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
