// Fixed-width mode: the checks of vex_set_fixed_offsets, and lines cut into
// cells at the offsets, however the bytes arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vex.h"
#include "vex_test_support.h"

namespace {

using Texts = std::vector<std::vector<std::string>>;

// Turns on fixed-width cutting with vex_set_fixed_offsets and compares rows, warnings and
// positions with expected values. Several tests build a parser with new_parser, and record_row
// copies its rows into a Parse; tests that need only the outcome of a whole input use parse_fixed,
// which goes through the shared harness. The parser keeps the address of the Parse and of its
// warnings, so the Parse must outlive it. Offsets are set after vex_new and before the input is
// consumed, since a later call is refused.
struct Parse {
  vex_csv_parser *parser = nullptr;
  Texts rows;
  std::vector<vextest::warning> warnings;
  std::vector<uint64_t> row_positions;  // vex_cum_scanned_length in the row handler
};

using vextest::texts_of;

// The row is copied because its cells are gone once the handler has returned. parse->parser must
// already be set, so no row may be delivered before new_parser has stored it.
void record_row(void *context) {
  Parse *parse = static_cast<Parse *>(context);
  std::vector<std::string> row;
  for (uint64_t i = 0; i < vex_cell_count(parse->parser); i++) {
    vex_cell_info cell = vex_get_cell(parse->parser, i);
    row.emplace_back(reinterpret_cast<const char *>(cell.str), cell.len);
  }
  parse->rows.push_back(row);
  parse->row_positions.push_back(vex_cum_scanned_length(parse->parser));
}

using vex_harness::memory_input;
using vex_harness::pieces_of;
using vex_harness::read_memory;

// A parser whose rows and warnings go to `parse`; fixed-width mode
// is set by the caller.
vex_csv_parser *new_parser(Parse &parse, memory_input *input, uint32_t max_cells = 0,
                           uint32_t max_row_size = 0) {
  vex_options options{};
  options.row_handler = record_row;
  options.context = &parse;
  options.warn = vextest::record_warning;
  options.warn_context = &parse.warnings;
  options.max_cells = max_cells;
  options.max_row_size = max_row_size;
  if (input) {
    options.read = read_memory;
    options.input = input;
  }
  parse.parser = vex_new(&options);
  return parse.parser;
}

// Reads the input `chunk` bytes at a time (0: pushes it byte by byte), with
// the texts given to the cell handler recorded.
vex_harness::parse_result parse_fixed(const std::vector<uint64_t> &offsets,
                                      const std::string &bytes, size_t chunk,
                                      uint32_t max_cells = 0, uint32_t max_row_size = 0) {
  vex_harness::parse_request request;
  request.options.max_cells = max_cells;
  request.options.max_row_size = max_row_size;
  request.how = chunk ? vex_harness::driver::read : vex_harness::driver::push;
  request.cut = vex_harness::pieces_of(chunk ? chunk : 1);
  request.handle_cells = true;
  request.prepare = [&offsets](vex_csv_parser *parser) {
    return vex_set_fixed_offsets(parser, offsets.size(), offsets.data());
  };
  vex_harness::parse_result result = vex_harness::parse(bytes, request);
  EXPECT_EQ(result.status, VEX_PARSE_OK);
  return result;
}

TEST(FixedOffsets, ChecksRunInOrderWithTheirMessages) {
  const uint64_t buffer = 131072;  // the default buffer
  struct Case {
    std::vector<uint64_t> offsets;
    bool null_offsets;
    vex_parse_status status;
    std::vector<std::string> warnings;
  } cases[] = {
      {{}, true, VEX_PARSE_INVALID_OPTION, {"Fixed offset count must be greater than zero\n"}},
      {{}, false, VEX_PARSE_INVALID_OPTION, {"Fixed offset count must be greater than zero\n"}},
      {{5},
       true,
       VEX_PARSE_INVALID_OPTION,
       {"vex_set_fixed_offsets: invalid NULL offsets argument\n"}},
      {{10, 20, 20, 30},
       false,
       VEX_PARSE_OK,
       {"Warning: offset 20 repeated, will always yield empty cell\n"}},
      {{0, 5}, false, VEX_PARSE_OK, {"Warning: first cell width is zero\n"}},
      {{10, 5},
       false,
       VEX_PARSE_INVALID_OPTION,
       {"Invalid offset 5 may not exceed prior offset 10\n"}},
      // Warnings come even when a later check fails.
      {{0, 0, 7, 3},
       false,
       VEX_PARSE_INVALID_OPTION,
       {"Warning: first cell width is zero\n",
        "Warning: offset 0 repeated, will always yield empty cell\n",
        "Invalid offset 3 may not exceed prior offset 7\n"}},
      {{4, buffer + 1},
       false,
       VEX_PARSE_INVALID_OPTION,
       {"Offset 131073 exceeds total buffer size 131072\n"}},
      {{4, buffer}, false, VEX_PARSE_OK, {}},
  };
  for (const Case &c : cases) {
    Parse parse;
    vex_csv_parser *parser = new_parser(parse, nullptr);
    // The null argument has its own flag because an empty vector's data() may or may not be null.
    // With {5} and the flag set, the count of 1 passes the count check and the NULL check decides.
    const uint64_t *offsets = c.null_offsets ? nullptr : c.offsets.data();
    uint64_t count = c.null_offsets && c.offsets.empty() ? 0 : c.offsets.size();
    EXPECT_EQ(vex_set_fixed_offsets(parser, count, offsets), c.status);
    EXPECT_EQ(texts_of(parse.warnings), c.warnings);
    // A refused call leaves the parser delimited; an accepted one cuts lines.
    vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("ab,cdefghijk\n"), 13);
    size_t cells = parse.rows.empty() ? 0 : parse.rows[0].size();
    // The pushed line has one comma, so a delimited parser gives 2 cells. With {10, 20, 20, 30} it
    // gives 4: the 12 characters fill the first cell and 2 bytes of the second, and the other two
    // are empty.
    EXPECT_EQ(cells, c.status == VEX_PARSE_OK ? c.offsets.size() : 2);
    vex_delete(parser);
  }
}

TEST(FixedOffsets, OffsetsBeyond32BitsAreRefused) {
  // A caller's buffer may be declared larger than any offset can express.
  Parse parse;
  unsigned char bytes[16];
  vex_options options{};
  options.buffer = bytes;
  // The declared 8 GiB lets the offset 2^32 pass the buffer size check, leaving the 32-bit limit
  // to refuse it. Only 16 bytes really exist, so this parser must be given no input.
  options.buff_size = uint64_t{1} << 33;
  options.warn = vextest::record_warning;
  options.warn_context = &parse.warnings;
  vex_csv_parser *parser = vex_new(&options);
  std::vector<uint64_t> offsets = {4, uint64_t{1} << 32};
  EXPECT_EQ(vex_set_fixed_offsets(parser, 2, offsets.data()), VEX_PARSE_INVALID_OPTION);
  EXPECT_EQ(parse.warnings.back().text,
            "Offset 4294967296 exceeds the largest supported offset 4294967295\n");
  vex_delete(parser);
}

TEST(FixedOffsets, ModeCanChangeOnlyWhileTheFirstFillIsInTheBuffer) {
  Parse parse;
  // Pieces of 7 bytes make each full line one read: after the first vex_parse_more the mode may
  // still change, after the second it may not.
  memory_input input{"abcdef\nghijkl\nmn", 0, pieces_of(7)};
  vex_csv_parser *parser = new_parser(parse, &input);
  std::vector<uint64_t> offsets = {2, 4};
  ASSERT_EQ(vex_parse_more(parser), VEX_PARSE_OK);
  EXPECT_EQ(vex_set_fixed_offsets(parser, offsets.size(), offsets.data()), VEX_PARSE_OK);
  ASSERT_EQ(vex_parse_more(parser), VEX_PARSE_OK);
  parse.warnings.clear();
  EXPECT_EQ(vex_set_fixed_offsets(parser, offsets.size(), offsets.data()),
            VEX_PARSE_INVALID_OPTION);
  EXPECT_EQ(texts_of(parse.warnings),
            std::vector<std::string>{"Scanner mode cannot be changed after parsing has begun\n"});
  vex_delete(parser);
}

TEST(FixedOffsets, PulledRowsKeepTheirEngine) {
  Parse parse;
  // All 9 bytes fit in one piece of 100, so it is the pulled row, not a second fill, that closes
  // the mode to change.
  memory_input input{"ab,cd\nef\n", 0, pieces_of(100)};
  vex_options options{};
  options.read = read_memory;
  options.input = &input;
  options.warn = vextest::record_warning;
  options.warn_context = &parse.warnings;
  vex_csv_parser *parser = vex_new(&options);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  std::vector<uint64_t> offsets = {1};
  EXPECT_EQ(vex_set_fixed_offsets(parser, 1, offsets.data()), VEX_PARSE_INVALID_OPTION);
  EXPECT_EQ(texts_of(parse.warnings),
            std::vector<std::string>{"Scanner mode cannot be changed after parsing has begun\n"});
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(vex_cell_count(parser), 1u);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_NO_MORE_ROWS);
  vex_delete(parser);
}

TEST(FixedWidth, LinesAreCutAtTheOffsets) {
  // Each offset is the end of a cell that starts at the previous one: {3, 5, 8} takes bytes 0-2,
  // 3-4 and 5-7 and drops the rest of the line. A line that ends early still gets one cell per
  // offset, so abcd gives abc, d and an empty cell. A CR LF pair ends one line, not two, even when
  // it arrives in two pieces.
  struct Case {
    std::vector<uint64_t> offsets;
    std::string input;
    Texts rows;
  } cases[] = {
      {{3, 5, 8}, "abcdefghij\n", {{"abc", "de", "fgh"}}},
      {{3, 5, 8}, "abcd\n", {{"abc", "d", ""}}},
      {{3, 5, 8}, "\n", {{"", "", ""}}},
      {{3, 5, 8}, "abcdefgh\r\nabcdefgh\rabcdefgh\n", Texts(3, {"abc", "de", "fgh"})},
      {{3, 5, 8}, "abcdefghij", {{"abc", "de", "fgh"}}},  // no final line end
      {{3, 5, 8}, "ab\r", {{"ab", "", ""}}},
      {{3, 5, 8}, "\"a,\"bcdef\n", {{"\"a,", "\"b", "cde"}}},  // quotes and commas are data
      {{3, 5, 8}, std::string("a\0cdefgh\n", 9), {{std::string("a\0c", 3), "de", "fgh"}}},
      {{0, 4, 4}, "abcdef\n\r\n", {{"", "abcd", ""}, {"", "", ""}}},
      {{2}, std::string(40, 'x') + "\n" + std::string(17, 'y') + "\r\n", {{"xx"}, {"yy"}}},
  };
  for (const Case &c : cases) {
    for (size_t chunk : {0, 1, 2, 5, 1000}) {  // 0 pushes byte by byte: every line end split
      vex_harness::parse_result parse = parse_fixed(c.offsets, c.input, chunk);
      EXPECT_EQ(vex_harness::texts(parse.rows), c.rows) << c.input << " chunk " << chunk;
      // Only a first offset of 0 may warn here: {0, 4, 4} has a zero first width and a repeated
      // offset.
      EXPECT_TRUE(parse.warnings.empty() || c.offsets[0] == 0);
      std::vector<std::string> stored;
      for (const vex_harness::row &row : parse.rows) {
        for (const vex_harness::cell &cell : row) {
          // In this mode each cell is reported as quoted, whether or not it holds a quote
          // character.
          EXPECT_EQ(cell.quoted, 1u);
          stored.push_back(cell.text);
        }
      }
      EXPECT_EQ(parse.handled, stored);
    }
  }
}

TEST(FixedWidth, AByteOrderMarkIsData) {
  // The three bytes of the mark fill the first cell exactly. Were they skipped, the first cell
  // would be abc.
  vex_harness::parse_result parse = parse_fixed({3, 5, 8},
                                                "\xEF\xBB\xBF"
                                                "abcdefg\n",
                                                1000);
  EXPECT_EQ(vex_harness::texts(parse.rows), (Texts{{"\xEF\xBB\xBF", "ab", "cde"}}));
}

TEST(FixedWidth, OffsetsBeyondMaxCellsAreCountedNotStored) {
  for (size_t chunk : {0, 3}) {
    // With four offsets and room for 2 cells, each row warns once and the cell handler still gets
    // all four texts. The second line, which has no line end, is treated alike.
    vex_harness::parse_result parse = parse_fixed({1, 2, 3, 4}, "abcd\nefgh", chunk, 2);
    EXPECT_EQ(vex_harness::texts(parse.rows), (Texts{{"a", "b"}, {"e", "f"}}));
    EXPECT_EQ(parse.handled, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(texts_of(parse.warnings),
              std::vector<std::string>(2, "Warning: number of columns (4) exceeds row max (2)\n"));
  }
}

TEST(FixedWidth, InputPositionCountsEveryByteAcrossFills) {
  std::string text;
  // Line lengths run from 0 to 36 and every third line ends in CR LF, so line ends fall at varied
  // places in the pieces. The 5734 bytes exceed the 4096-byte buffer, which forces refills.
  for (int i = 0; i < 300; i++) text += std::string(i % 37, 'a' + i % 26) + (i % 3 ? "\n" : "\r\n");
  // Holds the index of each line's first ending byte, leaving out the LF of a CR LF; the list
  // starts 0, 3, 6. The look back at text[i - 1] stays inside the string because the text begins
  // with a CR.
  std::vector<uint64_t> line_ends;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\r' || (text[i] == '\n' && text[i - 1] != '\r')) line_ends.push_back(i);
  for (size_t chunk : {1, 7, 100, 5000}) {
    Parse parse;
    memory_input input{text, 0, pieces_of(chunk)};
    vex_csv_parser *parser = new_parser(parse, &input, 0, 64);  // a 4096-byte buffer
    std::vector<uint64_t> offsets = {4, 9};
    ASSERT_EQ(vex_set_fixed_offsets(parser, 2, offsets.data()), VEX_PARSE_OK);
    // After each successful call the parser's count must equal the bytes the input has handed out.
    while (vex_parse_more(parser) == VEX_PARSE_OK)
      ASSERT_EQ(vex_cum_scanned_length(parser), input.position) << "chunk " << chunk;
    vex_finish(parser);
    vex_delete(parser);
    // In the row handler the position is that of the line's ending byte.
    EXPECT_EQ(parse.row_positions, line_ends) << "chunk " << chunk;
  }
}

TEST(FixedWidth, ALineLongerThanTheBufferIsCutAtTheOffsets) {
  // Both offsets lie within the 4096-byte buffer, so the long line still yields full cells of 10
  // and 3990 bytes. The rest of it is dropped with one warning and must not become a row of its
  // own.
  std::string input = std::string(5000, 'x') + "\nabcdefghijkl\n";
  for (size_t chunk : {0, 100, 10000}) {
    vex_harness::parse_result parse =
        parse_fixed({10, 4000}, input, chunk, 0, 16);  // a 4096-byte buffer
    EXPECT_EQ(vex_harness::texts(parse.rows),
              (Texts{{std::string(10, 'x'), std::string(3990, 'x')}, {"abcdefghij", "kl"}}));
    EXPECT_EQ(texts_of(parse.warnings), std::vector<std::string>{"Warning: row 0 truncated\n"});
  }
}

}  // namespace
