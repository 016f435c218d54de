// Row delivery: skipping leading rows, skipping blank leading rows with
// their warning, joining header rows, late delivery to the cell handler.
#include <gtest/gtest.h>

#include "vex_test_support.h"

using namespace vextest;

namespace {

using texts_t = std::vector<std::vector<std::string>>;

// The three option fields go into `vex_options` as they stand. `rows` and `warnings` are the
// complete expected output, so an empty `warnings` asserts that the parse stays silent.
struct delivery_case {
  const char *name;
  uint32_t skip_head;
  uint32_t header_join_rows;
  unsigned char deliver_leading_blank_rows;
  std::string input;
  texts_t rows;
  std::vector<std::string> warnings;
};

// The second number counts from the start of the input: rows skipped by `skip_head` plus the blank
// ones found after them. With `skip_head` 1 and two blank rows it is 3, while the first number
// stays 2.
const char *kSkippedFormat =
    "Warning: skipped %zu empty header rows; suggest using:\n  --skip-head %zu\n";

class DeliveryCases : public ::testing::TestWithParam<delivery_case> {};

// Pushed, read and pulled: the same rows reach the caller.
TEST_P(DeliveryCases, CallerGetsTheRowsAfterTheLeadingPhases) {
  const delivery_case &c = GetParam();
  vex_options options = vex_options();
  options.skip_head = c.skip_head;
  options.header_join_rows = c.header_join_rows;
  options.deliver_leading_blank_rows = c.deliver_leading_blank_rows;
  for (const parse_result &result : {parse_pushed(c.input, options), parse_read(c.input, options),
                                     parse_pulled(c.input, options)}) {
    EXPECT_EQ(texts(result.rows), c.rows) << show(result.rows);
    EXPECT_EQ(texts_of(result.warnings), c.warnings);
    // Checks the unformatted string apart from the finished text. With no warnings the loop does
    // nothing, and the comparison above settles the count.
    for (const warning &w : result.warnings) EXPECT_EQ(w.format, kSkippedFormat);
  }
}

// A leading row of only empty cells, such as ",", counts as blank, but a blank row after the first
// non-blank one is delivered as one empty cell. The first joined row fixes the header's width:
// "a,b" over "x,,y" gives "a x" and "b" and drops y, while "a,,c" over "x,y" keeps c. Empty pieces
// add no space. Input that ends before the join is complete yields no rows.
INSTANTIATE_TEST_SUITE_P(
    RowDelivery, DeliveryCases,
    ::testing::Values(
        delivery_case{"skip_two", 2, 0, 0, "a\nb\nc\n", {{"c"}}, {}},
        delivery_case{"blank_leading",
                      0,
                      0,
                      0,
                      "\n,\nx,y\n\nz\n",
                      {{"x", "y"}, {""}, {"z"}},
                      {"Warning: skipped 2 empty header rows; suggest using:\n  --skip-head 2\n"}},
        delivery_case{"skip_then_blank",
                      1,
                      0,
                      0,
                      "h\n\n\nx\n",
                      {{"x"}},
                      {"Warning: skipped 2 empty header rows; suggest using:\n  --skip-head 3\n"}},
        delivery_case{"blank_delivered", 0, 0, 1, "\n\nx\n", {{""}, {""}, {"x"}}, {}},
        delivery_case{"only_blank_rows", 0, 0, 0, "\n\n", {}, {}},
        delivery_case{
            "join_cuts_wider_row", 0, 2, 1, "a,b\nx,,y\n1,2\n", {{"a x", "b"}, {"1", "2"}}, {}},
        delivery_case{"join_extends_narrower_row", 0, 2, 1, "a,,c\nx,y\n", {{"a x", "y", "c"}}, {}},
        delivery_case{"join_more_rows_than_input", 0, 3, 1, "a\nb\n", {}, {}},
        delivery_case{"join_empty_column", 0, 2, 1, "a,\nb,\nc,d\n", {{"a b", ""}, {"c", "d"}}, {}},
        delivery_case{"join_three_after_skip_and_blanks",
                      1,
                      3,
                      0,
                      "skip\n\nA,B\n,C\nD\nv,w\n",
                      {{"A D", "B C"}, {"v", "w"}},
                      {"Warning: skipped 1 empty header rows; suggest using:\n  --skip-head 2\n"}}),
    [](const ::testing::TestParamInfo<delivery_case> &info) {
      // GoogleTest needs these names to be unique within the suite and free of spaces and
      // punctuation, so new cases must keep to that.
      return std::string(info.param.name);
    });

TEST(RowDelivery, JoinedHeaderCellsAreQuotedWhenNotEmpty) {
  vex_options options = delivering_blank_rows();
  options.header_join_rows = 2;
  parse_result result = parse_pulled("a,\"\"\nb,\n", options);
  ASSERT_EQ(result.rows.size(), 1u);
  // Neither a nor b is quoted in the input, so the 1 comes from the join.
  EXPECT_EQ(result.rows[0][0], (cell{"a b", 1}));
  EXPECT_EQ(result.rows[0][1].text, "");
  EXPECT_EQ(result.warnings.size(), 0u);
}

// The cell handler receives only this context, so the parser travels in it to be asked for the
// quoted state. `cells` and `quoted` grow in step, one entry per call.
struct late_context {
  vex_csv_parser *parser;
  std::vector<std::string> cells;
  std::vector<int> quoted;
};

// The first non-blank row was scanned while no cell handler was in force;
// it reaches the caller's cell handler afterwards, with each cell's state.
TEST(RowDelivery, FirstRowAfterBlankRowsReachesTheCellHandlerLate) {
  late_context context{nullptr, {}, {}};
  vex_options options = vex_options();
  options.context = &context;
  options.cell_handler = [](void *ctx, unsigned char *text, uint64_t len) {
    late_context *c = static_cast<late_context *>(ctx);
    c->cells.push_back(std::string(reinterpret_cast<char *>(text), len));
    // `vex_quoted` takes no cell index, so it must be asked during the call for the cell being
    // delivered.
    c->quoted.push_back(vex_quoted(c->parser));
  };
  // The options need the context's address before the parser exists, so the pointer is filled in
  // here, before any bytes can trigger the handler.
  context.parser = vex_new(&options);
  const std::string input = "\n\"a\",b\nc\n";
  vex_parse_bytes(context.parser, reinterpret_cast<const unsigned char *>(input.data()),
                  input.size());
  vex_finish(context.parser);
  vex_delete(context.parser);
  EXPECT_EQ(context.cells, (std::vector<std::string>{"a", "b", "c"}));
  // The blank row adds no entry, and a's 1 shows that its state outlasted the delay.
  EXPECT_EQ(context.quoted, (std::vector<int>{1, 0, 0}));
}

}  // namespace
