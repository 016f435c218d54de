// Input buffering and the drivers: carry-over between fills, truncated rows,
// the byte-order mark, the end of input, and the property that the rows do
// not depend on how the input is cut or which driver reads it.
#include <gtest/gtest.h>

#include <random>

#include "vex/row_cells.h"
#include "vex_test_support.h"

using namespace vextest;

namespace {

using texts_t = std::vector<std::vector<std::string>>;

// The UTF-8 byte-order mark, which the tests put before, cut short in or strip from their inputs.
const std::string kBom = "\xEF\xBB\xBF";

// ---- chunk independence --------------------------------------------------

std::vector<std::string> property_inputs() {
  // The long inputs are sized around the smallest buffer of 4096 bytes: 4095 bytes and their line
  // feed fill it exactly, 4096 bytes leave no room for the line feed, and 5000 cannot fit. The
  // short ones cover quotes, mixed row ends, blank rows and broken UTF-8.
  std::vector<std::string> inputs = {
      "",
      "a,\"b,c\"\n\"d\"\"e\",f\n",
      "a\rb\r\nc\n\r\n\"x\r\n\"\r\n",
      kBom + "x,y\n1,2\n",
      kBom,
      kBom.substr(0, 2),
      "a",
      "a,\"bc\nd",
      "\"ab\"\"",
      "\n\n\na\n\n",
      "1,2,3,4,5,6\n7\n,,,,\n",
      "\"\"\"\",\"\",\"a\"\"\"\"b\"x\"y,\n",
      "ab\"c,\"d\"e\"f\n\"",
      "h1,h2\r\n\r\nv1,\"v\r\n2\"\r",
      std::string(5000, 'x') + ",tail\nnext,row\n",
      "\"" + std::string(3000, 'q') + ",\n" + std::string(3000, 'r') + "\"\"z\"\nafter\n",
      "lead," + std::string(4200, 'y') + "\r\nz\r\n",
      std::string(4095, 'w') + "\n" + std::string(4096, 'v') + "\nend",
      "caf\xC3\xA9,\xFF\xFE,\xE2\x82\n",
  };
  // Random inputs over the bytes that matter, some long enough to be truncated.
  std::mt19937 random(20261216);
  // The quote stands twice, so it is drawn twice as often as the other bytes. C3 and A9 make a
  // valid character only when drawn in that order, and FF is never valid UTF-8.
  const std::string alphabet = "ab,;\"\"\r\n \xC3\xA9\xFF";
  for (int i = 0; i < 120; i++) {
    // The first 100 inputs have 0 to 199 bytes, the last 20 have 4000 to 9999. The fixed seed
    // makes every call return the same inputs.
    size_t len = i < 100 ? random() % 200 : 4000 + random() % 6000;
    std::string s;
    for (size_t k = 0; k < len; k++) s += alphabet[random() % alphabet.size()];
    inputs.push_back(s);
  }
  return inputs;
}

struct option_set {
  const char *name;
  vex_options options;
};

// Each set starts again from fresh options, so that no setting leaks from one set into the next.
// Half of the sets use the smallest buffer, where refills and truncation come soonest.
std::vector<option_set> property_options() {
  std::vector<option_set> sets;
  vex_options o = vex_options();
  o.max_row_size = 2048;  // the smallest buffer: 4096 bytes
  sets.push_back({"small_buffer", o});
  o = delivering_blank_rows();
  // Fewer than the six cells of the row "1,2,3,4,5,6" among the inputs, so the cell limit is
  // reached too.
  o.max_cells = 3;
  o.max_row_size = 4096;
  sets.push_back({"blank_rows_few_cells", o});
  o = vex_options();
  o.delimiter = ';';
  o.bad_utf8_replacement = '?';
  sets.push_back({"semicolon_utf8_repair", o});
  o = delivering_blank_rows();
  o.crlf_rows_only = 1;
  o.max_row_size = 2048;
  sets.push_back({"crlf_only", o});
  o = vex_options();
  o.quotes_as_data = 1;
  // A replacement byte outside ASCII, as a counterpart to the '?' used above.
  o.bad_utf8_replacement = 200;
  sets.push_back({"quotes_as_data", o});
  o = vex_options();
  o.skip_head = 1;
  o.header_join_rows = 2;
  o.max_row_size = 2048;
  sets.push_back({"skip_and_join", o});
  return sets;
}

// compare clamps the count to the string's length, so an empty input or the two-byte start of a
// mark is simply unequal and needs no length check.
bool starts_with_bom(const std::string &s) { return s.compare(0, 3, kBom) == 0; }

// Holds each way of feeding the parser against one reference per input and option set, comparing
// the whole parse_result and not just the rows. A parser change that makes a result depend on
// where a buffer or push ends fails here.
TEST(ChunkIndependence, EveryCuttingAndDriverGivesTheSameRows) {
  std::mt19937 random(7);
  for (const option_set &set : property_options()) {
    for (const std::string &input : property_inputs()) {
      SCOPED_TRACE(std::string(set.name) + " input: " + input.substr(0, 60));
      // The reference: the parser reading the whole input itself.
      parse_result reference = parse_read(input, set.options);
      // Pushed bytes take no byte-order-mark test; push what a read keeps.
      std::string pushed = starts_with_bom(input) ? input.substr(3) : input;
      EXPECT_EQ(parse_pushed(pushed, set.options), reference);
      // Pushes of one byte separate each CR from its LF, each quote from its double and the bytes
      // of each UTF-8 character, so state must survive between any two bytes.
      for (size_t piece : {1, 2, 3, 7}) {
        EXPECT_EQ(parse_pushed(pushed, set.options, pieces_of(piece)), reference)
            << "pushes of " << piece;
      }
      // The sizes, 1 to 300 bytes, are drawn beforehand and reused in a circle after 64 pushes.
      // The generator runs on from input to input, so each one is cut differently.
      std::vector<size_t> sizes;
      for (int i = 0; i < 64; i++) sizes.push_back(1 + random() % 300);
      EXPECT_EQ(parse_pushed(pushed, set.options,
                             cutting{[&](size_t i) { return sizes[i % sizes.size()]; }}),
                reference)
          << "random pushes";
      EXPECT_EQ(parse_pulled(input, set.options), reference) << "pulled";
      // The reference has dropped the mark, so an input that starts with one could not be compared
      // with short reads.
      if (!starts_with_bom(input)) {  // short reads skip the mark test
        EXPECT_EQ(parse_read(input, set.options, pieces_of(5)), reference) << "reads of 5";
        EXPECT_EQ(parse_pulled(input, set.options, pieces_of(7)), reference)
            << "pulls over reads of 7";
      }
      // Stops at the first input that fails, after its other cuttings have reported too, instead
      // of repeating a failure over the remaining inputs and option sets.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// ---- end of input ----------------------------------------------------------

struct end_case {
  std::string input;
  texts_t rows;
};

TEST(EndOfInput, LastRowWithAndWithoutRowEnd) {
  // A row end closes its row without opening another: "a,b" and "a,b\n" give the same single row,
  // even though blank rows are delivered. A delimiter does promise one more cell, so the lone
  // comma after "a\n" makes a row of two empty cells.
  const std::vector<end_case> cases = {
      {"a,b", {{"a", "b"}}},     {"a,", {{"a", ""}}},         {"a,b\n", {{"a", "b"}}},
      {"a,b\r\n", {{"a", "b"}}}, {"a\n,", {{"a"}, {"", ""}}}, {"", {}},
  };
  for (const end_case &c : cases) {
    EXPECT_EQ(texts(parse_pushed(c.input, delivering_blank_rows()).rows), c.rows) << c.input;
    EXPECT_EQ(texts(parse_read(c.input, delivering_blank_rows()).rows), c.rows) << c.input;
    EXPECT_EQ(texts(parse_pulled(c.input, delivering_blank_rows()).rows), c.rows) << c.input;
  }
}

TEST(EndOfInput, UnclosedQuoteWarnsAndClosesAtEnd) {
  parse_result result = parse_pulled("a,\"bc");
  EXPECT_EQ(texts(result.rows), (texts_t{{"a", "bc"}}));
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].format, "Warning: unclosed quote at end of input\n");
  // A quote that is the input's last byte closes the cell: no warning.
  EXPECT_TRUE(parse_pulled("a,\"bc\"").warnings.empty());
}

TEST(EndOfInput, FinishTwiceAndPushAfterFinish) {
  vex_csv_parser *parser = vex_new(nullptr);
  // A push of zero bytes is accepted and adds no row or error.
  EXPECT_EQ(vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("x"), 0), VEX_PARSE_OK);
  EXPECT_EQ(vex_finish(parser), VEX_PARSE_OK);
  // Finishing again is harmless and still reports success, whereas a later push of real bytes is
  // refused as cancelled.
  EXPECT_EQ(vex_finish(parser), VEX_PARSE_OK);
  EXPECT_EQ(vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("x"), 1),
            VEX_PARSE_CANCELLED);
  vex_delete(parser);
  EXPECT_EQ(vex_finish(nullptr), VEX_PARSE_UNEXPECTED_ERROR);
}

// ---- byte-order mark and positions ----------------------------------------

TEST(ByteOrderMark, IsDroppedAndCountedInPosition) {
  const std::string input = kBom + "x,y\n";
  memory_input in{input, 0};
  vex_csv_parser *parser = new_reading_parser(&in);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(current_row(parser), (row{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(vex_cum_scanned_length(parser), 3u + 3u);  // the mark, then "x,y" up to the LF
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_NO_MORE_ROWS);
  vex_delete(parser);

  // Just the three exact bytes count as a mark. A mark alone yields no row at all, while its first
  // two bytes, or three bytes with a different last one, stay in the first cell as data.
  EXPECT_TRUE(parse_pulled(kBom).rows.empty());
  EXPECT_EQ(texts(parse_pulled("\xEF\xBB").rows), (texts_t{{"\xEF\xBB"}}));
  EXPECT_EQ(texts(parse_pulled("\xEF\xBB\xBE,a").rows), (texts_t{{"\xEF\xBB\xBE", "a"}}));
}

TEST(Positions, CumulativeLengthFollowsTheInputAcrossFills) {
  // Rows of 1000 bytes through a 4096-byte buffer: the position of each
  // row end must be its offset in the whole input.
  std::string line = std::string(999, 'p') + "\n";
  std::string input;
  for (int i = 0; i < 20; i++) input += line;
  memory_input in{input, 0};
  vex_options options = delivering_blank_rows();
  // Four rows take 4000 of the buffer's 4096 bytes, so the fifth is cut by the buffer's end and
  // its start must be carried over to the next fill.
  options.max_row_size = 2048;
  vex_csv_parser *parser = new_reading_parser(&in, options);
  for (uint64_t i = 0; i < 20; i++) {
    ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
    // The position is that of the row's line feed, not the byte after it: 999 for the first row,
    // 1999 for the second.
    EXPECT_EQ(vex_cum_scanned_length(parser), 1000 * i + 999);
  }
  vex_delete(parser);
}

TEST(Positions, PeekLooksAtTheBufferNotTheData) {
  vex_options options = vex_options();
  vex_csv_parser *parser = vex_new(&options);
  // Without a row end and without vex_finish the row is still open, yet its four bytes already
  // count as scanned.
  const std::string input = "ab,c";
  vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>(input.data()), input.size());
  EXPECT_EQ(vex_scanned_length(parser), 4u);
  vex_delete(parser);

  // Inside a row handler peek looks one byte past the row end, but never
  // past the buffer's last byte.
  struct peek_case {
    size_t row_bytes;
    int32_t expected;
  };
  // With 4094 bytes and the line feed, 'x' is byte 4096, the last in the buffer, and can be seen.
  // With 4095 bytes the line feed takes that place, 'x' has to wait for the next fill, and peek
  // answers -1.
  for (peek_case c : {peek_case{4094, 'x'}, peek_case{4095, -1}}) {
    // The handler needs the parser, which does not exist until vex_new returns, so the options
    // carry the context's address and its parser is filled in afterwards.
    struct peek_context {
      vex_csv_parser *parser;
      int32_t peeked;
    } context{nullptr, 0};
    options = vex_options();
    options.max_row_size = 2048;
    options.deliver_leading_blank_rows = 1;
    options.context = &context;
    options.row_handler = [](void *ctx) {
      peek_context *pc = static_cast<peek_context *>(ctx);
      pc->peeked = vex_peek(pc->parser);
    };
    context.parser = vex_new(&options);
    // vex_new writes the buffer size it settled on back into the caller's options. The row lengths
    // above depend on its being 4096.
    ASSERT_EQ(options.buff_size, 4096u);
    std::string input = std::string(c.row_bytes, 'k') + "\nx";
    // The parser is not finished here, so the trailing 'x' does not become a row whose handler
    // call would overwrite the peeked value.
    vex_parse_bytes(context.parser, reinterpret_cast<const unsigned char *>(input.data()),
                    input.size());
    EXPECT_EQ(context.peeked, c.expected) << c.row_bytes;
    vex_delete(context.parser);
  }
}

// ---- truncated rows ----------------------------------------------------------

struct tail_counter {
  int calls = 0;
};

TEST(TruncatedRow, FittingPartDeliveredRemainderToTailHandler) {
  // Static, because the handler must be a plain function pointer: its lambda can capture nothing,
  // and it is given the parser but no context.
  static tail_counter tails;
  // A static keeps its count when the test is repeated in one process.
  tails.calls = 0;
  vex_options options = delivering_blank_rows();
  options.max_row_size = 2048;  // 4096-byte buffer
  options.truncated_tail_handler = [](vex_csv_parser *) { tails.calls++; };
  // The long row has 6005 bytes before its line feed. The buffer ends inside the run of 'b', so
  // the first cell fits whole, while the rest of the 'b' cell and "end" are lost.
  std::string input =
      "first\n" + std::string(3000, 'a') + "," + std::string(3000, 'b') + ",end\nnext\n";
  for (bool pull : {false, true}) {
    parse_result result = pull ? parse_pulled(input, options) : parse_read(input, options);
    ASSERT_EQ(result.rows.size(), 3u) << show(result.rows);
    EXPECT_EQ(result.rows[0], (row{{"first", 0}}));
    // The fitting part: the first cell whole; the cell cut by the buffer's
    // end is not delivered, and its bytes are intact in a pulled row.
    EXPECT_EQ(result.rows[1], (row{{std::string(3000, 'a'), 0}}));
    EXPECT_EQ(result.rows[2], (row{{"next", 0}}));
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].format, "Warning: row %zu truncated\n");
    // Rows are counted from zero: "first" is row 0, so the cut row is row 1.
    EXPECT_EQ(result.warnings[0].text, "Warning: row 1 truncated\n");
  }
  // One call for each of the two drivers.
  EXPECT_EQ(tails.calls, 2);
}

TEST(TruncatedRow, CumulativeLengthCountsTheDroppedBytes) {
  std::string input = std::string(5000, 'z') + "\nok\n";
  memory_input in{input, 0};
  vex_options options = delivering_blank_rows();
  options.max_row_size = 2048;
  vex_csv_parser *parser = new_reading_parser(&in, options);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);  // the truncated part
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(current_row(parser), (row{{"ok", 0}}));
  // The long row and its line feed take 5001 bytes and "ok" two more, so the position is right
  // only if the dropped bytes were counted.
  EXPECT_EQ(vex_cum_scanned_length(parser), 5003u);
  vex_delete(parser);
}

TEST(Positions, ThePulledRowViewSaysWhatTheSeparateCallsSay) {
  // After every pulled row, and at the end: a mark before the first row, a
  // row cut at the row size, a quote left open at the end, rows across
  // buffer fills, and a last row without its line end.
  const std::vector<std::string> inputs = {
      kBom + "x,y\n1,2",
      std::string(5000, 'z') + "\nok\n",
      "a,b\n\"open,x\n",
      std::string(1500, 'p') + ",q\n" + std::string(1500, 'r') + "\n\n,\r\ns",
  };
  for (const std::string &input : inputs) {
    SCOPED_TRACE(input.substr(0, 20));
    memory_input in{input, 0};
    vex_options options = delivering_blank_rows();
    options.max_row_size = 2048;
    vex_csv_parser *parser = new_reading_parser(&in, options);
    int rows = 0;
    for (;;) {
      const vex_parse_status status = vex_next_row(parser);
      // Taken before the status is looked at, so the view is also compared after the call that
      // ends the input, when no row is current.
      const vex_pulled_row view = vex_pulled_row_view(parser);
      EXPECT_EQ(view.cells, vex_row_cells(parser));
      EXPECT_EQ(view.cell_count, vex_cell_count(parser));
      EXPECT_EQ(view.scanned, vex_cum_scanned_length(parser));
      EXPECT_EQ(view.events, vex_events(parser));
      if (status != VEX_PARSE_ROW_PULLED) break;
      rows++;
    }
    // Each input holds at least two rows. Without this check a parser that stopped at once would
    // pass, the view and the separate calls agreeing on nothing.
    EXPECT_GE(rows, 2);
    vex_delete(parser);
  }

  // And against positions known from the input itself: the mark and "x,y"
  // up to its line feed; the cut row's events, then "ok" after 5000 bytes.
  const std::string marked_text = kBom + "x,y\n";
  memory_input marked{marked_text, 0};
  vex_csv_parser *parser = new_reading_parser(&marked);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  vex_pulled_row view = vex_pulled_row_view(parser);
  EXPECT_EQ(view.cell_count, 2u);
  EXPECT_EQ(view.scanned, 6u);
  // An untruncated, well-formed row leaves no event bits set, so the flag tested below does come
  // from the cut.
  EXPECT_EQ(view.events, 0u);
  vex_delete(parser);
  const std::string long_row = std::string(5000, 'z') + "\nok\n";
  memory_input cut{long_row, 0};
  vex_options options = delivering_blank_rows();
  options.max_row_size = 2048;
  parser = new_reading_parser(&cut, options);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_NE(vex_pulled_row_view(parser).events & VEX_EVENT_ROW_TRUNCATED, 0u);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  view = vex_pulled_row_view(parser);
  EXPECT_EQ(view.cell_count, 1u);
  EXPECT_EQ(std::string((const char *)view.cells[0].str, view.cells[0].len), "ok");
  EXPECT_EQ(view.scanned, 5003u);
  vex_delete(parser);
}

// ---- pull driver --------------------------------------------------------------

TEST(PullDriver, RefusesToStartAfterReadDrivenInput) {
  memory_input in{"a\n", 0};
  vex_options options = vex_options();
  vex_csv_parser *parser = new_reading_parser(&in, options);
  // One call is enough to commit the parser to the read driver. Pulling afterwards is refused with
  // an error and not continued from where the reading stopped.
  vex_parse_more(parser);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_UNEXPECTED_ERROR);
  vex_delete(parser);
}

TEST(PullDriver, FinishBeforeTheEndAbandonsTheRest) {
  memory_input in{"a,b\nc,\"d\ne\n", 0};
  std::vector<warning> warnings;
  vex_csv_parser *parser =
      new_reading_parser(&in, options_with(&warnings, delivering_blank_rows()));
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  EXPECT_EQ(vex_finish(parser), VEX_PARSE_OK);
  // Finishing also lets go of the row pulled before it, so a caller must use that row's cells
  // first.
  EXPECT_EQ(vex_cell_count(parser), 0u);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_NO_MORE_ROWS);
  EXPECT_TRUE(warnings.empty());  // the open quote further on is never reached
  vex_delete(parser);
}

TEST(PullDriver, AbortBetweenPullsStopsEveryLaterCall) {
  memory_input in{"a\nb\nc\n", 0};
  vex_csv_parser *parser = new_reading_parser(&in);
  ASSERT_EQ(vex_next_row(parser), VEX_PARSE_ROW_PULLED);
  vex_abort(parser);
  // The abort outlasts the call that reports it: the second call gives the same status and does
  // not go on to "b". After vex_finish the answer is VEX_PARSE_NO_MORE_ROWS instead, so a caller
  // can tell the two apart.
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_CANCELLED);
  EXPECT_EQ(vex_next_row(parser), VEX_PARSE_CANCELLED);
  vex_delete(parser);
}

// ---- scan filter ----------------------------------------------------------------

uint64_t drop_everything(void *, unsigned char *, uint64_t) { return 0; }

// A filter edits the block in place and returns how many of its bytes to keep, so returning 0, as
// above, discards the block.
uint64_t upper_case(void *, unsigned char *bytes, uint64_t len) {
  for (uint64_t i = 0; i < len; i++)
    if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<unsigned char>(bytes[i] - 32);
  return len;
}

TEST(ScanFilter, RewritesOrDropsBlocks) {
  std::vector<warning> warnings;
  collector rows;
  vex_options options = options_with(&warnings, delivering_blank_rows());
  options.row_handler = collect_row;
  options.context = &rows;
  // The collector is the handler's context and needs the parser, so it is completed here, before
  // the first push can deliver a row.
  rows.parser = vex_new(&options);
  // The filter may be exchanged between pushes and acts on the blocks that follow. "gone\n" leaves
  // no trace, not even a blank row, "ab,c" arrives in capitals, and "d" stays as it is once a null
  // filter has removed the last one.
  vex_set_scan_filter(rows.parser, drop_everything, nullptr);
  vex_parse_bytes(rows.parser, reinterpret_cast<const unsigned char *>("gone\n"), 5);
  vex_set_scan_filter(rows.parser, upper_case, nullptr);
  vex_parse_bytes(rows.parser, reinterpret_cast<const unsigned char *>("ab,c\n"), 5);
  vex_set_scan_filter(rows.parser, nullptr, nullptr);
  vex_parse_bytes(rows.parser, reinterpret_cast<const unsigned char *>("d"), 1);
  // Needed to deliver "d", which has no row end.
  vex_finish(rows.parser);
  vex_delete(rows.parser);
  EXPECT_EQ(texts(rows.rows), (texts_t{{"AB", "C"}, {"d"}}));

  memory_input in{"a\n", 0};
  options = vex_options();
  options.read = read_memory;
  options.input = &in;
  vex_csv_parser *parser = vex_new(&options);
  vex_set_scan_filter(parser, drop_everything, nullptr);
  // A block that the filter empties looks like the end of input to the read driver, although the
  // source did supply bytes.
  EXPECT_EQ(vex_parse_more(parser), VEX_PARSE_NO_MORE_INPUT);
  vex_delete(parser);
}

}  // namespace
