// The parser as the reader runs it (its cell limit, record size and read
// slices): the reader stops on a truncated row and on an unclosed quote by
// the events the parser reports, so both must be set by the time the row
// they concern is returned, and never otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "read/reader_parser.h"

namespace {

// The reader's text input: the bytes, a read slice at a time.
struct MemoryInput {
  std::string bytes;
  size_t pos = 0;
};

size_t memory_read(void *dest, size_t size, size_t count, void *stream) {
  MemoryInput *input = static_cast<MemoryInput *>(stream);
  size_t wanted = size * read_slice_count(size, count);
  size_t n = std::min(wanted, input->bytes.size() - input->pos);
  memcpy(dest, input->bytes.data() + input->pos, n);
  input->pos += n;
  return size == 0 ? 0 : n / size;
}

struct PulledRow {
  uint64_t cells;
  uint32_t events;  // what vex_events said as the row was returned
};

// Every row the reader's parser returns over `bytes`, with the events then
// in force, and the events at the end.
std::vector<PulledRow> pull_all(const std::string &bytes, uint32_t *final_events) {
  MemoryInput input{bytes};
  vex_options options;
  set_reader_parser_options(&options, ',', memory_read, &input);
  vex_csv_parser *parser = vex_new(&options);
  EXPECT_NE(parser, nullptr);
  std::vector<PulledRow> rows;
  vex_parse_status status;
  while ((status = vex_next_row(parser)) == VEX_PARSE_ROW_PULLED)
    rows.push_back({vex_cell_count(parser), vex_events(parser)});
  EXPECT_EQ(status, VEX_PARSE_NO_MORE_ROWS);
  *final_events = vex_events(parser);
  vex_delete(parser);
  return rows;
}

TEST(ReaderParser, OptionsAreTheReadersLimits) {
  vex_options options;
  MemoryInput input;
  set_reader_parser_options(&options, ';', memory_read, &input);
  EXPECT_EQ(options.delimiter, ';');
  EXPECT_EQ(options.max_cells, READER_MAX_CELLS);
  EXPECT_EQ(options.max_row_size, READER_MAX_ROW_SIZE);
  EXPECT_EQ(options.deliver_leading_blank_rows, 1);
  EXPECT_EQ(options.warn, nullptr);  // the parser stays silent
  vex_csv_parser *parser = vex_new(&options);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(options.buff_size, 2u * READER_MAX_ROW_SIZE);
  vex_delete(parser);
}

TEST(ReaderParser, ReadSlicesCapEveryRead) {
  EXPECT_EQ(read_slice_count(1, 10), 10u);
  EXPECT_EQ(read_slice_count(1, 1u << 30), READ_SLICE_BYTES);
  EXPECT_EQ(read_slice_count(4, 1u << 30), READ_SLICE_BYTES / 4);
  EXPECT_EQ(read_slice_count(0, 7), 7u);
  EXPECT_EQ(read_slice_count(READ_SLICE_BYTES * 2, 5), 1u);
}

TEST(ReaderParser, PlainInputRaisesNoEvent) {
  uint32_t final_events;
  std::vector<PulledRow> rows = pull_all("a,b\n1,\"x\ny\"\n\n3,4", &final_events);
  ASSERT_EQ(rows.size(), 4u);
  for (const PulledRow &row : rows) EXPECT_EQ(row.events, 0u);
  EXPECT_EQ(final_events, 0u);
}

TEST(ReaderParser, UnclosedQuoteIsSignalledBeforeItsRow) {
  uint32_t final_events;
  std::vector<PulledRow> rows = pull_all("a,b\n1,\"never closed\n2,3\n", &final_events);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].events, 0u);
  EXPECT_EQ(rows[1].events, (uint32_t)VEX_EVENT_QUOTE_UNCLOSED);
  EXPECT_EQ(rows[1].cells, 2u);
  EXPECT_EQ(final_events, (uint32_t)VEX_EVENT_QUOTE_UNCLOSED);
}

TEST(ReaderParser, QuoteClosedByTheLastByteIsNoEvent) {
  uint32_t final_events;
  std::vector<PulledRow> rows = pull_all("a,\"b\"", &final_events);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(final_events, 0u);
}

// A row whose bytes fill the whole buffer, arriving in read slices.
TEST(ReaderParser, TruncatedRowIsSignalledBeforeItIsReturned) {
  std::string bytes = "a,b\n1,2\n";
  size_t long_row_at = bytes.size();
  bytes += "x," + std::string(2 * READER_MAX_ROW_SIZE, 'y') + "\n3,4\n";
  ASSERT_GT(bytes.size() - long_row_at, 2u * READER_MAX_ROW_SIZE);
  uint32_t final_events;
  std::vector<PulledRow> rows = pull_all(bytes, &final_events);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].events, 0u);
  EXPECT_EQ(rows[1].events, 0u);
  EXPECT_TRUE(rows[2].events & VEX_EVENT_ROW_TRUNCATED);
  EXPECT_FALSE(rows[2].events & VEX_EVENT_QUOTE_UNCLOSED);
  EXPECT_TRUE(final_events & VEX_EVENT_ROW_TRUNCATED);
}

// One cell more than the reader accepts arrives whole; more are dropped.
TEST(ReaderParser, CellsBeyondTheLimitAreDroppedAndSignalled) {
  std::string wide;
  for (uint32_t k = 0; k < READER_MAX_CELLS + 3; k++) wide += k ? ",1" : "1";
  uint32_t final_events;
  std::vector<PulledRow> rows = pull_all("1\n" + wide + "\n", &final_events);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].cells, (uint64_t)READER_MAX_CELLS);
  EXPECT_EQ(rows[1].events, (uint32_t)VEX_EVENT_CELLS_DROPPED);

  std::string just_wide;
  for (uint32_t k = 0; k < READER_MAX_CELLS; k++) just_wide += k ? ",1" : "1";
  rows = pull_all(just_wide + "\n", &final_events);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells, (uint64_t)READER_MAX_CELLS);
  EXPECT_EQ(final_events, 0u);
}

}  // namespace
