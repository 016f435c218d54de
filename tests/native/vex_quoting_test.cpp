// The quote byte and backslash escapes: the setters, a table of inputs that
// every engine and driver must cut into the same rows, and a round trip of
// generated values through every cut of the input, so that fills and
// 64-byte blocks end inside escapes and doubled quotes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vex.h"
#include "vex/quoted_text.h"
#include "vex_test_support.h"

namespace {

using vextest::cell;
using vextest::row;
using vextest::texts;

struct quoting_setup {
  int32_t quote = '"';
  bool escapes = false;
  unsigned char delimiter = ',';
};

vex_parse_status apply_quoting(vex_csv_parser *parser, const quoting_setup &setup) {
  vex_parse_status status = vex_set_quote(parser, setup.quote);
  if (status != VEX_PARSE_OK) return status;
  return vex_set_escape_backslash(parser, setup.escapes ? 1 : 0);
}

vextest::parse_result parse_with(const quoting_setup &setup, const std::string &input,
                                 vextest::driver how, unsigned char mode, vextest::cutting cut,
                                 bool skip_cells = false) {
  vextest::parse_request request;
  request.options = vextest::delivering_blank_rows();
  request.options.delimiter = setup.delimiter;
  request.options.mode = mode;
  request.how = how;
  request.cut = std::move(cut);
  request.prepare = [setup, skip_cells](vex_csv_parser *parser) {
    if (skip_cells) vex_set_skip_cells(parser, 1);
    return apply_quoting(parser, setup);
  };
  return vextest::parse(input, request);
}

// What the compatible engine makes of a cell that the vectorised engine
// delivers as it stands: enclosing quotes removed, escapes and doubled
// quotes rewritten.
std::string unquote(std::string text, const quoting_setup &setup) {
  const char quote = static_cast<char>(setup.quote);
  if (setup.quote == 0 || text.size() < 2 || text.front() != quote || text.back() != quote)
    return text;
  std::string inner = text.substr(1, text.size() - 2);
  unsigned char *bytes = reinterpret_cast<unsigned char *>(&inner[0]);
  bool bad = false;
  uint64_t len = setup.escapes ? unescape_quoted(bytes, inner.size(), quote, &bad)
                               : collapse_doubled_quotes(bytes, inner.size(), quote);
  return inner.substr(0, len);
}

std::vector<std::vector<std::string>> unquoted_texts(const std::vector<row> &rows,
                                                     const quoting_setup &setup) {
  std::vector<std::vector<std::string>> out;
  for (const row &r : rows) {
    out.emplace_back();
    for (const cell &c : r) out.back().push_back(unquote(c.text, setup));
  }
  return out;
}

// The input cut once at `at`: whatever the driver, the first piece ends there.
vextest::cutting cut_at(size_t at) {
  return vextest::cutting{[at](size_t i) { return i == 0 ? at : SIZE_MAX; }};
}

// Every engine and driver, and every cut of the input into two pieces,
// gives `expected`; the vectorised engine after unquoting its raw cells.
void expect_every_engine_gives(const quoting_setup &setup, const std::string &input,
                               const std::vector<std::vector<std::string>> &expected,
                               bool bad_escape) {
  using vextest::driver;
  for (size_t at = 1; at <= input.size(); at++) {
    vextest::cutting cut = at == input.size() ? vextest::whole() : cut_at(at);
    SCOPED_TRACE("input " + input + " cut at " + std::to_string(at));
    for (driver how : {driver::read, driver::push, driver::pull}) {
      vextest::parse_result compat = parse_with(setup, input, how, VEX_MODE_COMPAT, cut);
      ASSERT_EQ(compat.status, how == driver::pull ? VEX_PARSE_NO_MORE_ROWS : VEX_PARSE_OK);
      EXPECT_EQ(texts(compat.rows), expected);
      EXPECT_EQ((compat.events & VEX_EVENT_BAD_ESCAPE) != 0, bad_escape);
      bool cells_marked = false;
      for (const row &r : compat.rows)
        for (const cell &c : r) cells_marked = cells_marked || (c.quoted & QS_BAD_ESCAPE);
      EXPECT_EQ(cells_marked, bad_escape);
      if (how == driver::pull) continue;
      vextest::parse_result vector = parse_with(setup, input, how, VEX_MODE_VECTOR, cut);
      ASSERT_EQ(vector.status, VEX_PARSE_OK);
      EXPECT_EQ(unquoted_texts(vector.rows, setup), expected);
      EXPECT_EQ((vector.events & VEX_EVENT_BAD_ESCAPE) != 0, bad_escape);
    }
  }
}

struct quoting_case {
  quoting_setup setup;
  std::string input;
  std::vector<std::vector<std::string>> rows;
  bool bad_escape;
};

TEST(Quoting, EveryEngineCutsTheTableOfInputsAlike) {
  const quoting_setup dq{'"', false}, dq_esc{'"', true}, sq{'\'', false}, sq_esc{'\'', true},
      none{0, false}, none_esc{0, true}, semicolon_sq{'\'', true, ';'};
  const std::vector<quoting_case> cases = {
      // The default: doubled quotes, and backslashes are data.
      {dq, "\"a,b\",\"x\"\"y\"\n\"c\\\",d\n", {{"a,b", "x\"y"}, {"c\\", "d"}}, false},
      // Backslash escapes inside quotes; outside quotes a backslash is data.
      {dq_esc,
       "\"a\\\"b\",\"c\\\\d\",\"e\\nf\\tg\\rh\"\nx\\y,\"\\\",\\\"\"\n",
       {{"a\"b", "c\\d", "e\nf\tg\rh"}, {"x\\y", "\",\""}},
       false},
      // Doubled quotes still stand for one with escapes on.
      {dq_esc, "\"a\"\"b\\\"\"\n", {{"a\"b\""}}, false},
      // Raw line breaks and delimiters inside quotes are data, as without escapes.
      {dq_esc, "\"a\nb,c\\\\\"\r\n\"\r\"\r\n", {{"a\nb,c\\"}, {"\r"}}, false},
      // A backslash before a raw line break escapes nothing, but the line
      // break stays inside the cell.
      {dq_esc, "\"a\\\nb\"\n", {{"a\\\nb"}}, true},
      // A backslash that escapes nothing is kept, marked and reported.
      {dq_esc, "\"a\\qb\",c\n", {{"a\\qb", "c"}}, true},
      {dq_esc, "\"\\x\"\n", {{"\\x"}}, true},
      // Single quotes: doubled or escaped; double quotes are data.
      {sq, "'a,b','it''s',\"x\"\n", {{"a,b", "it's", "\"x\""}}, false},
      {sq_esc, "'it\\'s','say \\\"hi\\\"','a\\\\'\n", {{"it's", "say \"hi\"", "a\\"}}, false},
      {semicolon_sq, "'a;b';'c\\'d'\r'e'\n", {{"a;b", "c'd"}, {"e"}}, false},
      // No quoting: every byte is data.
      {none, "\"a,b\",'c'\n\"\"\n", {{"\"a", "b\"", "'c'"}, {"\"\""}}, false},
      {none_esc, "\"a\\\",b\"\n", {{"\"a\\\"", "b\""}}, false},
  };
  for (const quoting_case &each : cases)
    expect_every_engine_gives(each.setup, each.input, each.rows, each.bad_escape);
}

// Lenient input, which the vectorised engine gives up on: the compatible
// engine joins what follows a closing quote, and keeps a backslash after it.
TEST(Quoting, TheCompatibleEngineStaysLenientWithEscapes) {
  const quoting_setup escapes{'"', true};
  for (vextest::driver how : {vextest::driver::read, vextest::driver::pull}) {
    vextest::parse_result got =
        parse_with(escapes, "\"a\\\"b\"c\\n,d\"e\n", how, VEX_MODE_COMPAT, vextest::whole());
    EXPECT_EQ(texts(got.rows), (std::vector<std::vector<std::string>>{{"a\"bc\\n", "d\"e"}}));
  }
}

TEST(Quoting, ABackslashAtTheEndOfAnUnclosedQuoteEscapesNothing) {
  const quoting_setup escapes{'"', true};
  for (vextest::driver how :
       {vextest::driver::read, vextest::driver::push, vextest::driver::pull}) {
    vextest::parse_result got =
        parse_with(escapes, "a,\"b\\", how, VEX_MODE_COMPAT, vextest::pieces_of(1));
    ASSERT_EQ(got.rows.size(), 1u);
    EXPECT_EQ(got.rows[0][1].text, "b\\");
    EXPECT_TRUE(got.rows[0][1].quoted & QS_BAD_ESCAPE);
    EXPECT_TRUE(got.events & VEX_EVENT_BAD_ESCAPE);
    EXPECT_TRUE(got.events & VEX_EVENT_QUOTE_UNCLOSED);
  }
}

TEST(Quoting, TheSettersRefuseWhatCannotQuote) {
  vex_options options = vex_options();
  options.delimiter = ';';
  vex_csv_parser *parser = vex_new(&options);
  for (int32_t refused : std::vector<int32_t>{'\n', '\r', ';', -1, 256})
    EXPECT_EQ(vex_set_quote(parser, refused), VEX_PARSE_INVALID_OPTION) << refused;
  EXPECT_EQ(vex_set_quote(parser, '\\'), VEX_PARSE_OK);
  EXPECT_EQ(vex_set_escape_backslash(parser, 1), VEX_PARSE_INVALID_OPTION);
  EXPECT_EQ(vex_set_quote(parser, '\''), VEX_PARSE_OK);
  EXPECT_EQ(vex_set_escape_backslash(parser, 1), VEX_PARSE_OK);
  EXPECT_EQ(vex_set_quote(parser, '\\'), VEX_PARSE_INVALID_OPTION);
  EXPECT_EQ(vex_set_quote(parser, 0), VEX_PARSE_OK);
  // Once parsing has begun the quoting is settled.
  EXPECT_EQ(vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("a\n"), 2),
            VEX_PARSE_OK);
  EXPECT_EQ(vex_set_quote(parser, '"'), VEX_PARSE_INVALID_OPTION);
  EXPECT_EQ(vex_set_escape_backslash(parser, 0), VEX_PARSE_INVALID_OPTION);
  vex_delete(parser);

  options = vex_options();
  options.delimiter = '\\';
  parser = vex_new(&options);
  EXPECT_EQ(vex_set_escape_backslash(parser, 1), VEX_PARSE_INVALID_OPTION);
  vex_delete(parser);
}

// ---- Round trip over generated values ---------------------------------------

// A cell value over the bytes that matter to quoting, written quoted with
// escapes chosen at random (or doubled quotes), or unquoted when it can be.
std::string random_value(std::mt19937 &rng, const quoting_setup &setup) {
  const std::string alphabet = std::string("ab\\\t\n\r\"'") + static_cast<char>(setup.delimiter);
  size_t len = rng() % 4 == 0 ? rng() % 90 : rng() % 6;
  std::string value;
  for (size_t i = 0; i < len; i++) value += alphabet[rng() % alphabet.size()];
  return value;
}

std::string encode(const std::string &value, const quoting_setup &setup, std::mt19937 &rng) {
  const char quote = static_cast<char>(setup.quote);
  bool plain = value.find_first_of(std::string("\n\r") + quote +
                                   static_cast<char>(setup.delimiter)) == std::string::npos;
  if (plain && !value.empty() && rng() % 2) return value;
  std::string out(1, quote);
  for (char byte : value) {
    bool escape = setup.escapes && rng() % 2;
    if (byte == quote)
      out += escape ? std::string("\\") + quote : std::string(2, quote);
    else if (byte == '\\' && setup.escapes)
      out += "\\\\";
    else if (escape && byte == '\n')
      out += "\\n";
    else if (escape && byte == '\t')
      out += "\\t";
    else if (escape && byte == '\r')
      out += "\\r";
    else if (escape && byte == '"')
      out += "\\\"";
    else
      out += byte;
  }
  return out + quote;
}

TEST(Quoting, GeneratedValuesComeBackThroughEveryEngineAndCut) {
  const std::vector<quoting_setup> setups = {
      {'"', true}, {'\'', true}, {'\'', false}, {'"', true, '\t'}};
  static const char *const row_ends[] = {"\n", "\r", "\r\n"};
  std::mt19937 rng(18);
  for (int round = 0; round < 300; round++) {
    const quoting_setup &setup = setups[round % setups.size()];
    std::vector<std::vector<std::string>> values;
    std::string input;
    size_t rows = 1 + rng() % 30;
    for (size_t r = 0; r < rows; r++) {
      values.emplace_back();
      size_t cells = 1 + rng() % 5;
      for (size_t c = 0; c < cells; c++) {
        std::string value = random_value(rng, setup);
        if (cells == 1 && value.empty()) value = "a";  // not a blank row
        values.back().push_back(value);
        if (c > 0) input += static_cast<char>(setup.delimiter);
        input += encode(value, setup, rng);
      }
      if (r + 1 < rows || rng() % 2) input += row_ends[rng() % 3];
    }
    SCOPED_TRACE("round " + std::to_string(round) + " input " + input);
    for (uint32_t seed : {0u, 1u + round}) {
      vextest::cutting cut = seed == 0 ? vextest::whole() : vextest::seeded(seed);
      for (vextest::driver how :
           {vextest::driver::read, vextest::driver::push, vextest::driver::pull}) {
        vextest::parse_result compat = parse_with(setup, input, how, VEX_MODE_COMPAT, cut);
        ASSERT_EQ(texts(compat.rows), values);
        ASSERT_EQ(compat.events & VEX_EVENT_BAD_ESCAPE, 0u);
        if (how == vextest::driver::pull) continue;
        vextest::parse_result vector = parse_with(setup, input, how, VEX_MODE_VECTOR, cut);
        ASSERT_EQ(vector.status, VEX_PARSE_OK);
        ASSERT_EQ(unquoted_texts(vector.rows, setup), values);
        // Rows only: the same row ends, escaped quotes and line breaks skipped.
        vextest::parse_result bare = parse_with(setup, input, how, VEX_MODE_VECTOR, cut, true);
        ASSERT_EQ(bare.rows.size(), values.size());
      }
    }
  }
}

}  // namespace
