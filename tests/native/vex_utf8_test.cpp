// Malformed UTF-8: repair in place, counting, and the per-cell check.
#include <gtest/gtest.h>

#include "vex_test_support.h"

using namespace vextest;

namespace {

// Keeps the positions in the order of the calls, so comparing the whole vector checks their number
// and order as well as their values.
struct report_log {
  std::vector<uint64_t> positions;
};

// The two unnamed arguments are ignored, so these tests pin down nothing but the position of each
// report.
int log_position(void *context, const unsigned char *, uint64_t, uint64_t position) {
  static_cast<report_log *>(context)->positions.push_back(position);
  return 0;
}

// A replacement of 0 asks vex_strencode to remove bad bytes instead of overwriting them.
struct repair_case {
  std::string input;
  unsigned char replacement;
  std::string output;
  // Positions count in the repaired text, not the input: for FE a FF, the FF is reported at 2 when
  // replaced, but at 1 when removed, because the FE before it is gone.
  std::vector<uint64_t> positions;  // as vex_strencode reports them
};

TEST(Utf8Repair, ReplacesOrRemovesBadUnits) {
  // Literals are split after a hex escape because a following a, b or other hex digit would be
  // read as part of the escape.
  const repair_case cases[] = {
      {"a\x80"
       "b",
       '?',
       "a?b",
       {1}},
      {"a\x80"
       "b",
       0,
       "ab",
       {1}},
      {"a\x80\x80"
       "b",
       '?',
       "a??b",
       {1, 2}},
      {"a\x80\x80"
       "b",
       0,
       "ab",
       {1, 1}},
      {"\xE2\x82", '?', "??", {0, 1}},  // lead past the end, then a lone continuation
      {"\xE2\x82"
       "x",
       '?',
       "??x",
       {0}},  // one unit of two bytes
      {"\xE2\x82"
       "x",
       0,
       "x",
       {0}},
      {"\xC0\x80", '?', "\xC0\x80", {}},          // overlong forms are structurally fine
      {"\xED\xA0\x80", '?', "\xED\xA0\x80", {}},  // so are surrogates
      {"\xF8\x88\x80\x80\x80", '?', "\xF8\x88\x80\x80\x80", {}},
      {"\xFC\x84\x80\x80\x80\x80z", 0, "\xFC\x84\x80\x80\x80\x80z", {}},
      {"\xFE"
       "a\xFF",
       '?',
       "?a?",
       {0, 2}},
      {"\xFE"
       "a\xFF",
       0,
       "a",
       {0, 1}},
      {"\xC3\xA9\xC3", 0xE9, "\xC3\xA9\xE9", {2}},  // any byte may replace
      {"", '?', "", {}},
      {"caf\xC3\xA9 \xE2\x82\xAC", '?', "caf\xC3\xA9 \xE2\x82\xAC", {}},
  };
  for (const repair_case &c : cases) {
    // The repair overwrites its buffer, so it works on a copy and c.input keeps the original
    // length for the check below.
    std::string text = c.input;
    report_log log;
    uint64_t len = vex_strencode(reinterpret_cast<unsigned char *>(&text[0]), text.size(),
                                 c.replacement, log_position, &log);
    // The string object still has its old size after a removal; only the first len bytes are the
    // result.
    EXPECT_EQ(text.substr(0, len), c.output);
    EXPECT_EQ(log.positions, c.positions);
    if (c.replacement) {
      EXPECT_EQ(len, c.input.size());
    }
  }
}

TEST(Utf8Repair, ValidationCountsAtRemovalPositions) {
  // Validation reports the position each unit would have once bad units are
  // removed, so it agrees with the repair without a replacement byte.
  const std::string inputs[] = {
      "a\x80\x80"
      "b",
      "\xE2\x82",
      "\xE2\x82"
      "x\xFF\xC3\xA9",
      "ok",
      "",
      "\xF0\x9F\x98\x80\xF0\x9F\x98"};
  for (const std::string &input : inputs) {
    report_log validated, repaired;
    // The result counts bad units, not bytes: E2 82 x FF C3 A9 gives 2, for the cut-off E2 82 at 0
    // and the FF at 1.
    uint64_t bad = vex_strencode_validate(reinterpret_cast<const unsigned char *>(input.data()),
                                          input.size(), log_position, &validated);
    std::string copy = input;
    vex_strencode(reinterpret_cast<unsigned char *>(&copy[0]), copy.size(), 0, log_position,
                  &repaired);
    EXPECT_EQ(bad, validated.positions.size());
    EXPECT_EQ(validated.positions, repaired.positions) << input;
    // The count must not depend on having a callback.
    EXPECT_EQ(vex_strencode_validate(reinterpret_cast<const unsigned char *>(input.data()),
                                     input.size(), nullptr, nullptr),
              bad);
  }
  // The loop only compares the two functions with each other; this fixes an absolute count.
  EXPECT_EQ(vex_strencode_validate(reinterpret_cast<const unsigned char *>("a\x80\x80"
                                                                           "b"),
                                   4, nullptr, nullptr),
            2u);
}

struct handler_log {
  std::vector<std::pair<uint64_t, uint64_t>> calls;  // column, count
};

struct cell_check_case {
  unsigned char replacement;
  bool handler;
  std::string cell;
  std::vector<std::pair<uint64_t, uint64_t>> calls;
};

// In the options, 0 leaves the cell as it is, unlike the 0 given to vex_strencode, while 200
// removes the bad byte. The handler is called whether or not a replacement is set.
TEST(Utf8Repair, CellsAreCheckedAsTheOptionsAsk) {
  const cell_check_case cases[] = {
      {200, false, "a", {}},       {'?', false, "a?", {}},  {0, true, "a\xFF", {{1, 1}}},
      {'?', true, "a?", {{1, 1}}}, {0, false, "a\xFF", {}},
  };
  for (const cell_check_case &c : cases) {
    handler_log log;
    vex_options options = delivering_blank_rows();
    options.bad_utf8_replacement = c.replacement;
    if (c.handler) {
      // A lambda without captures converts to a plain function pointer, so the log has to travel
      // through bad_utf8_context.
      options.bad_utf8_handler = [](void *context, uint64_t column, uint64_t count) {
        static_cast<handler_log *>(context)->calls.push_back({column, count});
      };
      options.bad_utf8_context = &log;
    }
    parse_result result = parse_pulled("x,a\xFF\n", options);
    // Stops here if the row is absent, since the next check indexes into it.
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][1].text, c.cell) << int(c.replacement);
    EXPECT_EQ(log.calls, c.calls) << int(c.replacement);
  }
}

TEST(Utf8Repair, CellsBeyondTheRowAreRepairedButNotReported) {
  handler_log log;
  std::vector<std::string> seen;
  struct context_t {
    std::vector<std::string> *seen;
  } context{&seen};
  vex_options options = delivering_blank_rows();
  options.max_cells = 1;
  options.bad_utf8_replacement = '?';
  options.bad_utf8_handler = [](void *ctx, uint64_t column, uint64_t count) {
    static_cast<handler_log *>(ctx)->calls.push_back({column, count});
  };
  options.bad_utf8_context = &log;
  options.cell_handler = [](void *ctx, unsigned char *text, uint64_t len) {
    // Copies the bytes, because they are compared after the parser has been deleted.
    static_cast<context_t *>(ctx)->seen->push_back(
        std::string(reinterpret_cast<char *>(text), len));
  };
  options.context = &context;
  vex_csv_parser *parser = vex_new(&options);
  const std::string input = "\xFF,\x80\x80\n";
  // The input ends with a row end, so both cells are complete without a call to vex_finish.
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>(input.data()), input.size());
  vex_delete(parser);
  EXPECT_EQ(seen, (std::vector<std::string>{"?", "??"}));
  EXPECT_EQ(log.calls, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}}));
}

}  // namespace
