// The compatible engine: quote state machine, in-place unquoting, row ends,
// overflow, abort, inserted text and the pulling form.
#include <gtest/gtest.h>

#include <random>

#include "vex_test_support.h"

using namespace vextest;

namespace {

struct scan_case {
  const char *name;
  std::string input;
  std::vector<row> rows;
  unsigned char delimiter = 0;
  unsigned char quotes_as_data = 0;
  unsigned char crlf_rows_only = 0;
};

class ScanCases : public ::testing::TestWithParam<scan_case> {};

// Every case through one whole push, through pulls, and through pushes of
// one byte at a time: all three must give the expected rows and quote bytes.
TEST_P(ScanCases, GivesExpectedRowsWithEveryDriver) {
  const scan_case &c = GetParam();
  vex_options options = delivering_blank_rows();
  options.delimiter = c.delimiter;
  options.quotes_as_data = c.quotes_as_data;
  options.crlf_rows_only = c.crlf_rows_only;
  parse_result whole = parse_pushed(c.input, options);
  EXPECT_EQ(show(whole.rows), show(c.rows));
  EXPECT_EQ(whole.rows, c.rows);
  parse_result pulled = parse_pulled(c.input, options);
  EXPECT_EQ(pulled.rows, c.rows) << show(pulled.rows);
  parse_result bytewise = parse_pushed(c.input, options, pieces_of(1));
  EXPECT_EQ(bytewise.rows, c.rows) << show(bytewise.rows);
}

const std::string q = "\"";

scan_case make(const char *name, std::string input, std::vector<row> rows) {
  scan_case c;
  c.name = name;
  c.input = input;
  c.rows = rows;
  return c;
}

scan_case with_delimiter(scan_case c, unsigned char delimiter) {
  c.delimiter = delimiter;
  return c;
}

scan_case quotes_are_data(scan_case c) {
  c.quotes_as_data = 1;
  return c;
}

scan_case crlf_only(scan_case c) {
  c.crlf_rows_only = 1;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    CompatibleEngine, ScanCases,
    ::testing::Values(
        make("crlf_and_lf", "a,b\r\nc,d\n", {{{"a", 0}, {"b", 0}}, {{"c", 0}, {"d", 0}}}),
        make("lone_cr", "a\rb", {{{"a", 0}}, {{"b", 0}}}),
        make("empty_line", "a\n\nb\n", {{{"a", 0}}, {{"", 0}}, {{"b", 0}}}),
        make("trailing_delimiter", "a,", {{{"a", 0}, {"", 0}}}),
        make("no_final_newline", "a,b", {{{"a", 0}, {"b", 0}}}),
        make("quoted_delimiter", q + "a,b" + q + "\n", {{{"a,b", 0x06}}}),
        make("doubled_quote", q + "a" + q + q + "b" + q + "\n", {{{"a\"b", 0x0E}}}),
        make("empty_quoted", q + q + ",x\n", {{{"", 0x02}, {"x", 0}}}),
        make("quote_inside_plain", "ab" + q + "c\n", {{{"ab\"c", 0x08}}}),
        make("doubled_inside_plain", "ab" + q + q + "c\n", {{{"ab\"\"c", 0x08}}}),
        make("bytes_after_close", q + "ab" + q + "cd\n", {{{"abcd", 0x02}}}),
        make("quote_after_close", q + "ab" + q + "c" + q + "d\n", {{{"abc\"d", 0x0A}}}),
        make("doubled_then_after", q + "a" + q + q + "b" + q + "x\n", {{{"a\"bx", 0x0E}}}),
        make("newlines_in_quotes", q + "a\r\nb\nc" + q + ",d\n", {{{"a\r\nb\nc", 0x06}, {"d", 0}}}),
        make("quoted_at_row_end_crlf", "x," + q + "y" + q + "\r\nz",
             {{{"x", 0}, {"y", 0x02}}, {{"z", 0}}}),
        make("unclosed_quote", "a," + q + "bc", {{{"a", 0}, {"bc", 0x02}}}),
        make("unclosed_with_doubled", q + "a" + q + q + "b", {{{"a\"b", 0x06}}}),
        make("lone_opening_quote", q, {{{"\"", 0}}}),
        make("quote_closes_at_end", q + "ab" + q, {{{"ab", 0x02}}}),
        with_delimiter(make("comma_rule", "1,5;x\n", {{{"1,5", 0x04}, {"x", 0}}}), ';'),
        make("comma_is_delimiter", "1,5\n", {{{"1", 0}, {"5", 0}}}),
        with_delimiter(make("tab", "a\tb\n", {{{"a", 0}, {"b", 0}}}), '\t'),
        quotes_are_data(make("quotes_as_data", q + "a,b" + q + "\n", {{{"\"a", 1}, {"b\"", 1}}})),
        crlf_only(make("crlf_lone_cr", "a\rb,c\r\n", {{{"a\rb", 0x20}, {"c", 0}}})),
        crlf_only(make("crlf_lone_lf", "a\nb\r\n", {{{"a\nb", 0x04}}})),
        crlf_only(make("crlf_strips_cr", "a\r\n", {{{"a", 0}}})),
        crlf_only(make("crlf_two_crs", "a\r\rb\r\n", {{{"a\r\rb", 0x04}}})),
        // A quoted cell's closing quote says nothing of the cells after it.
        crlf_only(make("crlf_lone_lf_after_quoted", q + q + ",\nxa\rb\r\n",
                       {{{"", 0x02}, {"\nxa\rb", 0x04}}})),
        crlf_only(make("crlf_lone_cr_after_quoted", q + "ab" + q + ",y,z\rw\r\n",
                       {{{"ab", 0x02}, {"y", 0}, {"z\rw", 0x04}}})),
        make("quoted_cells_in_a_row", q + "a" + q + "," + q + q + "," + q + "b c" + q + "\n",
             {{{"a", 0x02}, {"", 0x02}, {"b c", 0x02}}}),
        make("quoted_then_cut_by_line_end", "x," + q + "y" + q + "\n" + q + "z" + q + ",w\n",
             {{{"x", 0}, {"y", 0x02}}, {{"z", 0x02}, {"w", 0}}}),
        // A quote as the block's last byte, doubled by the next block's
        // first; and a closing quote one byte before, the delimiter last.
        make("doubled_quote_across_blocks",
             std::string(58, 'x') + "," + q + "abc" + q + q + "d" + q + ",y\n",
             {{{std::string(58, 'x'), 0}, {"abc\"d", 0x0E}, {"y", 0}}}),
        make("delimiter_at_block_end", std::string(57, 'x') + "," + q + "abc" + q + ",y\n",
             {{{std::string(57, 'x'), 0}, {"abc", 0x02}, {"y", 0}}}),
        make("quoted_cell_across_blocks", std::string(60, 'x') + "," + q + "abcdef" + q + ",y\n",
             {{{std::string(60, 'x'), 0}, {"abcdef", 0x02}, {"y", 0}}}),
        make("long_row_of_windows", std::string(40, 'x') + "," + std::string(20, 'y') + "\n",
             {{{std::string(40, 'x'), 0}, {std::string(20, 'y'), 0}}})),
    [](const ::testing::TestParamInfo<scan_case> &info) { return std::string(info.param.name); });

// A comma in a plain cell marks it as needing quotes when the delimiter is
// another byte, unless the marks are turned off: with every driver and the
// input cut everywhere, so that cells end in and across 64-byte blocks and
// at row ends. Quoted cells keep their own bits either way.
TEST(CompatibleEngine, CommaMarksCanBeTurnedOff) {
  std::string input;
  std::vector<row> marked, unmarked;
  for (int k = 0; k < 12; k++) {
    const std::string number = std::string(k % 5 + 1, '1') + "," + std::string(k % 3 + 1, '2');
    input += number + ";x;" + q + "q,r" + q + ";" + number + "\n";
    marked.push_back({{number, 0x04}, {"x", 0}, {"q,r", 0x02}, {number, 0x04}});
    unmarked.push_back({{number, 0}, {"x", 0}, {"q,r", 0x02}, {number, 0}});
  }
  for (vextest::driver how :
       {vextest::driver::read, vextest::driver::push, vextest::driver::pull}) {
    for (size_t at = 1; at < input.size(); at += 7) {
      for (bool marks : {true, false}) {
        vextest::parse_request request;
        request.options = vextest::delivering_blank_rows();
        request.options.delimiter = ';';
        request.how = how;
        request.cut = vextest::cutting{[at](size_t i) { return i == 0 ? at : SIZE_MAX; }};
        request.prepare = [marks](vex_csv_parser *parser) {
          if (!marks) vex_set_comma_marks(parser, 0);
          return VEX_PARSE_OK;
        };
        const vextest::parse_result result = vextest::parse(input, request);
        EXPECT_EQ(result.rows, marks ? marked : unmarked) << "cut at " << at << show(result.rows);
      }
    }
  }
}

TEST(CompatibleEngine, DoubledQuoteSplitAcrossFillsMatchesUnsplit) {
  std::string input = "\"a\"\"b\",c\n";
  parse_result whole = parse_pushed(input);
  for (size_t cut = 1; cut < input.size(); cut++) {
    parse_result split = parse_pushed(
        input, vex_options(), cutting{[&](size_t i) { return i == 0 ? cut : input.size(); }});
    EXPECT_EQ(split.rows, whole.rows) << "cut at " << cut;
  }
}

TEST(CompatibleEngine, OverflowingRowKeepsFirstCellsAndWarnsWithTrueCount) {
  vex_options options = vex_options();
  options.max_cells = 2;
  std::vector<std::string> handled;
  struct context_t {
    std::vector<std::string> *handled;
  } context{&handled};
  options.cell_handler = [](void *ctx, unsigned char *text, uint64_t len) {
    static_cast<context_t *>(ctx)->handled->push_back(
        std::string(reinterpret_cast<char *>(text), len));
  };
  options.context = &context;
  options.deliver_leading_blank_rows = 1;
  std::vector<warning> warnings;
  options = options_with(&warnings, options);
  vex_csv_parser *parser = vex_new(&options);
  const std::string input = "a,b,c,d\n";
  // The cell handler sees every cell; the row keeps the first two.
  ASSERT_EQ(
      vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>(input.data()), input.size()),
      VEX_PARSE_OK);
  EXPECT_EQ(handled, (std::vector<std::string>{"a", "b", "c", "d"}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].format, "Warning: number of columns (%zu) exceeds row max (%zu)\n");
  EXPECT_EQ(warnings[0].text, "Warning: number of columns (4) exceeds row max (2)\n");
  vex_delete(parser);

  options.cell_handler = nullptr;  // pulled rows pass the parser as context
  parse_result pulled = parse_pulled(input, options);
  EXPECT_EQ(texts(pulled.rows), (std::vector<std::vector<std::string>>{{"a", "b"}}));
}

struct abort_context {
  vex_csv_parser *parser;
  int rows;
};

TEST(CompatibleEngine, AbortFromRowHandlerStopsAtOnceWithRowReadable) {
  abort_context context{nullptr, 0};
  vex_options options = vex_options();
  options.deliver_leading_blank_rows = 1;
  options.context = &context;
  options.row_handler = [](void *ctx) {
    abort_context *c = static_cast<abort_context *>(ctx);
    c->rows++;
    vex_abort(c->parser);
  };
  context.parser = vex_new(&options);
  const std::string input = "a,b\nc\n";
  EXPECT_EQ(vex_parse_bytes(context.parser, reinterpret_cast<const unsigned char *>(input.data()),
                            input.size()),
            VEX_PARSE_CANCELLED);
  EXPECT_EQ(context.rows, 1);
  EXPECT_EQ(vex_cell_count(context.parser), 2u);
  EXPECT_EQ(vex_parse_bytes(context.parser, reinterpret_cast<const unsigned char *>("x\n"), 2),
            VEX_PARSE_CANCELLED);
  EXPECT_EQ(vex_finish(context.parser), VEX_PARSE_CANCELLED);
  EXPECT_EQ(vex_finish(context.parser), VEX_PARSE_OK);
  EXPECT_EQ(context.rows, 1);
  vex_delete(context.parser);
}

TEST(CompatibleEngine, InsertedTextComesFirst) {
  vex_options options = delivering_blank_rows();
  options.insert_text = "x,y";
  EXPECT_EQ(texts(parse_pulled("a\n", options).rows),
            (std::vector<std::vector<std::string>>{{"x", "y"}, {"a"}}));
  EXPECT_EQ(texts(parse_read("a\n", options).rows),
            (std::vector<std::vector<std::string>>{{"x", "y"}, {"a"}}));
  options.insert_text = "x,y\n";
  EXPECT_EQ(texts(parse_pulled("a\n", options).rows),
            (std::vector<std::vector<std::string>>{{"x", "y"}, {""}, {"a"}}));
}

// Inserted text that leaves a quote open continues into the input: the
// input's bytes go after the kept ones, and its byte-order mark is still
// recognised at the input's start.
TEST(CompatibleEngine, InsertedTextLeftOpenContinuesIntoInput) {
  vex_options options = delivering_blank_rows();
  options.insert_text = "h,\"open";
  const std::string input =
      "\xEF\xBB\xBF"
      "still\",x\nnext\n";
  std::vector<std::vector<std::string>> expected = {{"h", "open\nstill", "x"}, {"next"}};
  EXPECT_EQ(texts(parse_pulled(input, options).rows), expected);
  EXPECT_EQ(texts(parse_read(input, options).rows), expected);
}

TEST(CompatibleEngine, PulledRowsStayReadableUntilNextCall) {
  std::vector<warning> warnings;
  memory_input in{"a,bb\r\nccc\n", 0};
  vex_options options = options_with(&warnings, delivering_blank_rows());
  vex_csv_parser *parser = new_reading_parser(&in, options);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(vex_cell_count(parser), 2u);
  EXPECT_EQ(vex_scanned_length(parser), 4u);  // the CR that ended the row
  EXPECT_EQ(vex_row_length_raw_bytes(parser), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(vex_get_cell_str(parser, 1)), 2), "bb");
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(current_row(parser), (row{{"ccc", 0}}));
  EXPECT_EQ(vex_row_length_raw_bytes(parser), 3u);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_NO_MORE_ROWS);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_NO_MORE_ROWS);
  EXPECT_EQ(vex_cell_count(parser), 0u);
  vex_delete(parser);
}

// Rows of plain cells (short and longer than a 64-byte block, with and
// without commas), quoted cells and empty cells, for any delimiter.
std::string plain_heavy_csv(std::mt19937 &rng, char delimiter, int rows) {
  static const char plain[] = "abc,xyz019 ,,";
  static const char *row_ends[] = {"\n", "\r\n", "\r"};
  std::string out;
  for (int r = 0; r < rows; r++) {
    int cells = 1 + static_cast<int>(rng() % 6);
    for (int c = 0; c < cells; c++) {
      if (c) out += delimiter;
      uint32_t kind = rng() % 8;
      size_t len = kind == 0 ? 60 + rng() % 150 : rng() % 12;
      if (kind == 1) {
        out += "\"q" + std::string(1, delimiter) + ",\"\"x\"";
      } else if (kind != 2) {
        for (size_t i = 0; i < len; i++) out += plain[rng() % (sizeof plain - 1)];
      }
    }
    out += row_ends[rng() % 3];
  }
  return out;
}

// Plain cells are recorded on a fast path whatever the delimiter; a comma in
// one then still marks it as needing quotes. The full cell close, which the
// UTF-8 repair forces (and which changes nothing in ASCII input), is the
// reference, pushed and pulled, whole and in pieces.
TEST(CompatibleEngine, PlainCellsFastPathGivesTheFullCloseForEveryDelimiter) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    const char delimiter = ",\t;|"[round % 4];
    std::string input = plain_heavy_csv(rng, delimiter, 1 + static_cast<int>(rng() % 40));
    vex_options fast = delivering_blank_rows();
    fast.delimiter = static_cast<unsigned char>(delimiter);
    vex_options full = fast;
    full.bad_utf8_replacement = '?';
    parse_result expected = parse_pushed(input, full);
    ASSERT_EQ(expected.status, VEX_PARSE_OK);
    EXPECT_EQ(parse_pushed(input, fast).rows, expected.rows) << input;
    EXPECT_EQ(parse_pushed(input, fast, seeded(round)).rows, expected.rows) << input;
    EXPECT_EQ(parse_pulled(input, fast).rows, expected.rows) << input;
    EXPECT_EQ(parse_pulled(input, fast, seeded(round + 1000)).rows, expected.rows) << input;
    EXPECT_EQ(parse_pulled(input, full).rows, expected.rows) << input;
  }
}

}  // namespace

// ---- doubled-quote removal against its plain definition ---------------------

#include "vex/parser.h"

namespace {

// The definition: for i = 1, 2, ... while i is below the length, a quote at i
// that follows a quote at i - 1 is deleted; then i goes on to i + 1.
std::string collapse_by_definition(std::string text) {
  for (size_t i = 1; i < text.size(); i++)
    if (text[i - 1] == '"' && text[i] == '"') text.erase(i, 1);
  return text;
}

TEST(DoubledQuotes, CollapseMatchesItsDefinitionOnEveryShortText) {
  // Every text of up to 12 bytes over the quote and 'a'.
  for (size_t len = 0; len <= 12; len++) {
    for (size_t bits = 0; bits < (size_t(1) << len); bits++) {
      std::string text;
      for (size_t i = 0; i < len; i++) text += (bits >> i) & 1 ? '"' : 'a';
      std::string buffer = text;
      uint64_t kept = collapse_doubled_quotes(reinterpret_cast<unsigned char *>(&buffer[0]),
                                              buffer.size(), '"');
      ASSERT_EQ(buffer.substr(0, kept), collapse_by_definition(text)) << text;
    }
  }
}

}  // namespace
