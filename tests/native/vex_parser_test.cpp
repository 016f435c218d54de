// The parser object: options normalisation and its messages, status texts,
// deletion, setters, and cell access.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "vex_test_support.h"

using namespace vextest;

namespace {

// Exercises a parser from creation to deletion: what vex_new makes of its options, what the
// setters change on a live parser, and what the cell calls return. vex_new writes the values it
// settles on back into the caller's record, so several tests read them from there. Input is pushed
// with vex_parse_bytes, read with vex_parse_more or pulled with vex_next_row. Handlers that need
// the parser find it through their context, which is filled in after vex_new returns and before
// the first byte is parsed.
TEST(Creation, NullRecordGivesTheDefaults) {
  vex_csv_parser *parser = vex_new(nullptr);
  ASSERT_NE(parser, nullptr);
  const std::string input = "a,b\n";
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>(input.data()), input.size());
  vex_delete(parser);

  vex_options options = vex_options();
  parser = vex_new(&options);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(options.buff_size, 131072u);
  EXPECT_EQ(options.max_cells, 1024u);
  EXPECT_EQ(options.max_row_size, 65536u);
  EXPECT_EQ(options.delimiter, ',');
  vex_delete(parser);
}

struct delimiter_case {
  unsigned char delimiter;
  bool accepted;
};

// A refused delimiter yields a null parser and one warning. 0 is accepted because it asks for the
// default comma.
TEST(Creation, DelimiterIsCheckedBeforeAnything) {
  for (delimiter_case c : {delimiter_case{'\t', true},
                           {';', true},
                           {'|', true},
                           {0, true},
                           {'\n', false},
                           {'\r', false},
                           {'"', false}}) {
    std::vector<warning> warnings;
    vex_options options = options_with(&warnings);
    options.delimiter = c.delimiter;
    vex_csv_parser *parser = vex_new(&options);
    EXPECT_EQ(parser != nullptr, c.accepted) << int(c.delimiter);
    if (c.accepted) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].format, "Invalid delimiter\n");
    }
    vex_delete(parser);
  }
}

// buff_size and max_row_size are what is asked for, 0 meaning no request; grown_to is the size
// read back from the options. The format is checked apart from its filled-in text.
struct sizing_case {
  uint64_t buff_size;
  uint32_t max_row_size;
  uint64_t grown_to;
  const char *format;  // null: no message
  const char *text;
};

// The size becomes the largest of the request, twice max_row_size and 4096. A request of 1000 with
// the default row size of 65536 grows to 131072; with a row size of 1000, two rows need only 2000,
// so the 4096 minimum decides and the other message is given. A buff_size of 0 grows without a
// message.
TEST(Creation, BufferGrowsToHoldTwoRowsWithItsWarning) {
  const sizing_case cases[] = {
      {1000, 0, 131072, "Increasing --buff-size to %zu to accommodate max-row-size of %u\n",
       "Increasing --buff-size to 131072 to accommodate max-row-size of 65536\n"},
      {1000, 1000, 4096, "Increasing --buff-size to minimum %zu\n",
       "Increasing --buff-size to minimum 4096\n"},
      {300000, 0, 300000, nullptr, nullptr},
      {0, 0, 131072, nullptr, nullptr},
      {0, 100, 4096, nullptr, nullptr},
      {0, 4194304, 8388608, nullptr, nullptr},
  };
  for (const sizing_case &c : cases) {
    std::vector<warning> warnings;
    vex_options options = options_with(&warnings);
    options.buff_size = c.buff_size;
    options.max_row_size = c.max_row_size;
    vex_csv_parser *parser = vex_new(&options);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(options.buff_size, c.grown_to) << c.buff_size << " " << c.max_row_size;
    if (c.format) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].format, c.format);
      EXPECT_EQ(warnings[0].text, c.text);
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    vex_delete(parser);
  }
}

TEST(Creation, ReplacementByte254MeansNone) {
  vex_options options = vex_options();
  // The options record itself is changed: 254 goes in and 0 is read back after vex_new.
  options.bad_utf8_replacement = 254;
  vex_csv_parser *parser = vex_new(&options);
  EXPECT_EQ(options.bad_utf8_replacement, 0);
  vex_delete(parser);
}

TEST(Creation, CallerBufferIsUsedAndNeverFreed) {
  std::vector<unsigned char> buffer(8192);
  vex_options options = vex_options();
  options.buffer = buffer.data();
  options.buff_size = buffer.size();
  // Two rows of 1024 and the 4096 minimum both fit in 8192, so the parser has no need to grow a
  // buffer it does not own.
  options.max_row_size = 1024;
  std::vector<row> rows;
  struct context_t {
    vex_csv_parser *parser;
    std::vector<row> *rows;
  } context{nullptr, &rows};
  options.context = &context;
  options.deliver_leading_blank_rows = 1;
  // A lambda without captures converts to the plain function pointer the option takes, so the
  // parser and the rows come in through the context.
  options.row_handler = [](void *ctx) {
    context_t *c = static_cast<context_t *>(ctx);
    c->rows->push_back(current_row(c->parser));
  };
  context.parser = vex_new(&options);
  const std::string input = "x,y\n";
  vex_parse_bytes(context.parser, reinterpret_cast<const unsigned char *>(input.data()),
                  input.size());
  EXPECT_EQ(buffer[0], 'x');   // the input went into the caller's buffer
  vex_delete(context.parser);  // a free of the caller's buffer would fail under the sanitizers
  EXPECT_EQ(texts(rows), (std::vector<std::vector<std::string>>{{"x", "y"}}));
}

TEST(Deletion, CallsWarnCloseOnceInAnyState) {
  // Static so that the lambda can reach it without a capture. It is reset next because a repeated
  // run in one process would keep the old count.
  static int closes;
  closes = 0;
  auto warn_close = [](void *) { closes++; };
  EXPECT_EQ(vex_delete(nullptr), VEX_PARSE_OK);
  // Fresh; mid-row with a pull record; mid-join: nothing may leak.
  for (int state = 0; state < 3; state++) {
    vex_options options = vex_options();
    options.warn_close = warn_close;
    options.header_join_rows = 3;
    // The input stops inside the quoted cell of the third of the three rows to be joined, so
    // vex_parse_more in state 2 leaves the join unfinished.
    memory_input in{"a,b\nc,d\ne,\"f", 0};
    options.read = read_memory;
    options.input = &in;
    vex_csv_parser *parser = vex_new(&options);
    if (state == 1) vex_next_row(parser);
    if (state == 2) vex_parse_more(parser);
    EXPECT_EQ(vex_delete(parser), VEX_PARSE_OK);
  }
  EXPECT_EQ(closes, 3);
}

TEST(StatusTexts, EveryCodeAndUnknowns) {
  // Codes are kept as int so that the table can hold values with no status of their own: 8, 99,
  // 101 and -1 sit just outside the known codes 0 to 7 and 100.
  const std::pair<int, const char *> texts[] = {
      {0, "OK"},
      {1, "User cancelled"},
      {2, "No more input"},
      {3, "Invalid option"},
      {4, "Out of memory"},
      {5, "Unexpected error"},
      {6, "Row successfully pulled"},
      {7, "Non-standard CSV detected by fast SIMD engine; retry with VEX_MODE_COMPAT"},
      {100, "No more rows to pull"},
      {8, "Unknown"},
      {99, "Unknown"},
      {101, "Unknown"},
      {-1, "Unknown"},
  };
  for (const auto &t : texts)
    EXPECT_STREQ(vex_parse_status_desc(static_cast<vex_parse_status>(t.first)), t.second);
}

// The version is a constant text the caller never frees: the same text on
// every call, whatever it says.
TEST(StatusTexts, VersionIsAConstantText) {
  const char *version = vex_lib_version();
  ASSERT_NE(version, nullptr);
  EXPECT_GT(strlen(version), 0u);
  EXPECT_EQ(vex_lib_version(), version);
}

// ---- setters -------------------------------------------------------------------

struct counting_context {
  int rows = 0;
};

void count_row(void *context) { static_cast<counting_context *>(context)->rows++; }

TEST(Setters, RowHandlerAndContextTakeEffectAtOnceWhenTheCallersAreInForce) {
  counting_context first, second;
  vex_options options = vex_options();
  // With blank rows delivered, the caller's handler and context are in force from the start, so a
  // change shows with the next row: a is counted in first, b and c in second.
  options.deliver_leading_blank_rows = 1;
  vex_csv_parser *parser = vex_new(&options);
  vex_set_row_handler(parser, count_row);
  vex_set_context(parser, &first);
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("a\n"), 2);
  vex_set_context(parser, &second);
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("b\nc\n"), 4);
  vex_delete(parser);
  EXPECT_EQ(first.rows, 1);
  EXPECT_EQ(second.rows, 2);
}

TEST(Setters, RowHandlerSetWhileBlankRowsAreSkippedWaitsForTheFirstRow) {
  counting_context context;
  std::vector<warning> warnings;
  vex_options options = options_with(&warnings);
  vex_csv_parser *parser = vex_new(&options);
  // An empty line and a line of two empty cells are both blank. The empty line in the next push
  // makes 3 skipped rows, and only x and y reach count_row, although it was set before the
  // skipping ended.
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("\n,\n"), 3);
  vex_set_row_handler(parser, count_row);
  vex_set_context(parser, &context);
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("\nx\ny\n"), 5);
  vex_delete(parser);
  EXPECT_EQ(context.rows, 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text,
            "Warning: skipped 3 empty header rows; suggest using:\n  --skip-head 3\n");
}

// Sets pieces of 2 bytes on the input before handing on to read_memory, so b,c and its line end
// arrive in two reads.
size_t read_two_bytes(void *dest, size_t, size_t count, void *stream) {
  memory_input *in = static_cast<memory_input *>(stream);
  in->cut = pieces_of(2);
  return read_memory(dest, 1, count, stream);
}

TEST(Setters, ReadAndInputCanBeReplaced) {
  memory_input first{"a\n", 0}, second{"b,c\n", 0};
  vex_options options = delivering_blank_rows();
  collector rows;
  options.row_handler = collect_row;
  options.context = &rows;
  options.read = read_memory;
  options.input = &first;
  rows.parser = vex_new(&options);
  // Both are replaced before anything is read, so the row a of the first input must not appear.
  vex_set_input(rows.parser, &second);
  vex_set_read(rows.parser, read_two_bytes);
  while (vex_parse_more(rows.parser) == VEX_PARSE_OK) {
  }
  vex_finish(rows.parser);
  vex_delete(rows.parser);
  EXPECT_EQ(texts(rows.rows), (std::vector<std::vector<std::string>>{{"b", "c"}}));
}

// Every column is stored in the row; the filter decides only which cells
// the vectorised engine hands to the cell handler. Filters are applied in
// order; an empty one is set as a null array, which removes the filter.
TEST(Setters, ColumnFilterLimitsTheCellHandlerNotTheRow) {
  // The filters are set one after the other on the same parser, and handled_per_row lists the
  // texts the cell handler should get for each row. After {0, 1} and then {2, 3} only c and d are
  // handled: a new filter replaces the old one and does not add to it.
  struct filter_case {
    const char *name;
    unsigned char mode;
    std::vector<std::vector<uint32_t>> filters;
    std::vector<std::string> handled_per_row;
  };
  const filter_case cases[] = {
      // Indexes at or above max_cells (4) are ignored.
      {"selected", VEX_MODE_VECTOR, {{1, 3, 4, 1000}}, {"b", "d"}},
      {"replaced", VEX_MODE_VECTOR, {{0, 1}, {2, 3}}, {"c", "d"}},
      {"removed", VEX_MODE_VECTOR, {{1, 3}, {}}, {"a", "b", "c", "d"}},
      {"compatible engine", VEX_MODE_COMPAT, {{1, 3}}, {"a", "b", "c", "d"}},
  };
  // Long enough for the vectorised engine's full 64-byte blocks.
  const int row_count = 20;
  std::string input;
  // Each line is 8 bytes, so 20 lines make 160: two full blocks and a tail of 32 bytes, and the
  // filter must hold in both.
  for (int i = 0; i < row_count; i++) input += "a,b,c,d\n";
  for (const filter_case &c : cases) {
    parse_request request;
    // Rows go straight to the handlers: a first row delivered late, after
    // the leading blank rows, reaches the cell handler whole.
    request.options = delivering_blank_rows();
    request.options.mode = c.mode;
    request.options.max_cells = 4;
    request.how = driver::push;
    request.handle_cells = true;
    request.prepare = [&c](vex_csv_parser *parser) {
      for (const std::vector<uint32_t> &filter : c.filters) {
        vex_parse_status status = vex_set_column_filter(
            parser, filter.empty() ? nullptr : filter.data(), static_cast<uint32_t>(filter.size()));
        if (status != VEX_PARSE_OK) return status;
      }
      return VEX_PARSE_OK;
    };
    parse_result result = parse(input, request);
    EXPECT_EQ(result.status, VEX_PARSE_OK) << c.name;
    EXPECT_EQ(texts(result.rows),
              std::vector<std::vector<std::string>>(row_count, {"a", "b", "c", "d"}))
        << c.name;
    std::vector<std::string> handled;
    for (int i = 0; i < row_count; i++)
      handled.insert(handled.end(), c.handled_per_row.begin(), c.handled_per_row.end());
    EXPECT_EQ(result.handled, handled) << c.name;
  }
}

// Two kinds of absence are accepted: a pointer to a null state, which stays null, and a null
// pointer in its place.
TEST(Setters, HeaderJoinStateCanBeDestroyedWhenAbsent) {
  vex_header_join *state = nullptr;
  collate_header_destroy(&state);
  EXPECT_EQ(state, nullptr);
  collate_header_destroy(nullptr);
}

// ---- cell access ------------------------------------------------------------------

TEST(CellAccess, CellsOfTheCurrentRowAndBeyond) {
  // Three rows: one with a plain, an empty and a quoted cell, one from an empty line, and one of
  // two empty cells.
  memory_input in{"a,,\"q\"\"x\"\n\n,\n", 0};
  vex_csv_parser *parser = new_reading_parser(&in);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  ASSERT_EQ(vex_cell_count(parser), 3u);
  EXPECT_EQ(vex_row_is_blank(parser), 0);
  // An empty cell: its place in the buffer, length 0, but no text.
  vex_cell_info empty = vex_get_cell(parser, 1);
  EXPECT_NE(empty.str, nullptr);
  EXPECT_EQ(empty.len, 0u);
  EXPECT_EQ(vex_get_cell_len(parser, 1), 0u);
  EXPECT_EQ(vex_get_cell_str(parser, 1), nullptr);
  vex_cell_info quoted = vex_get_cell(parser, 2);
  // The enclosing quotes are gone and the doubled quote has become one, which leaves 3 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(quoted.str), quoted.len), "q\"x");
  EXPECT_NE(quoted.quoted, 0);
  // Index at the count: null text, length 0, quoted 0.
  vex_cell_info beyond = vex_get_cell(parser, 3);
  EXPECT_EQ(beyond.str, nullptr);
  EXPECT_EQ(beyond.len, 0u);
  EXPECT_EQ(beyond.quoted, 0);
  EXPECT_EQ(vex_get_cell_len(parser, 3), 0u);
  EXPECT_EQ(vex_get_cell_str(parser, 3), nullptr);
  // The largest index must not wrap round to a stored cell.
  EXPECT_EQ(vex_get_cell_str(parser, UINT64_MAX), nullptr);
  // A row of one empty cell, and a row of empty cells, are blank.
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(vex_row_is_blank(parser), 1);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(vex_cell_count(parser), 2u);
  EXPECT_EQ(vex_row_is_blank(parser), 1);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_NO_MORE_ROWS);
  EXPECT_EQ(vex_row_is_blank(parser), 1);  // no cells
  vex_delete(parser);
}

struct quoted_report {
  vex_csv_parser *parser;
  std::vector<int> quoted;
  uint64_t count_after_row = 99;
};

TEST(CellAccess, QuotedReportsTheCellBeingDelivered) {
  for (unsigned char quotes_as_data : {0, 1}) {
    quoted_report report{nullptr, {}};
    vex_options options = delivering_blank_rows();
    options.quotes_as_data = quotes_as_data;
    options.context = &report;
    options.cell_handler = [](void *ctx, unsigned char *, uint64_t) {
      quoted_report *r = static_cast<quoted_report *>(ctx);
      // vex_quoted takes no index: it tells of the cell being delivered, so it has to be called
      // inside the handler.
      r->quoted.push_back(vex_quoted(r->parser));
    };
    report.parser = vex_new(&options);
    const std::string input = "a,\"b\",c\n";
    vex_parse_bytes(report.parser, reinterpret_cast<const unsigned char *>(input.data()),
                    input.size());
    // After the row handler has returned, the row is gone.
    EXPECT_EQ(vex_cell_count(report.parser), 0u);
    vex_delete(report.parser);
    // With quotes as data each cell reports 1, even the bare a and c; otherwise only the cell
    // written in quotes does.
    EXPECT_EQ(report.quoted,
              quotes_as_data ? (std::vector<int>{1, 1, 1}) : (std::vector<int>{0, 1, 0}));
  }
}

}  // namespace
