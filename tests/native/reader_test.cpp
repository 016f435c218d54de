// The reader's middle without R: the plan (delimiter, first pass), the
// second pass, row intake and the input stages, driven through the same
// calls the R layer makes, with a host and sinks of plain memory.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "cells/column_types.h"
#include "numeric/numeric_internal.h"
#include "read/reader.h"
#include "read/parallel/input_bytes.h"
#include "read/reader_pass2.h"

namespace {

// One read of in-memory text, with its options set as a test needs.
struct Read {
  ReadRequest request;
  ReadPlan plan;
  unsigned char other_delimiter = 0;
  std::string text;

  explicit Read(std::string bytes) : text(std::move(bytes)) {
    memset(&request, 0, sizeof request);
    ReadOptions &options = request.options;
    options.header = HEADER_DETECT;
    options.delimiter = ',';
    options.max_rows = ALL_ROWS;
    options.comment = -1;
    options.quote = '"';
    options.marks = kPlainMarks;
    options.time_zone = "UTC";
    options.threads = 1;
    options.conversion_mode = TOLVAR_STRTOD_DOUBLE;
    request.input.text = text.data();
    request.input.text_len = text.size();
  }
  ~Read() { release_read(&request); }
  ReadOptions &options() { return request.options; }
  const ReadFault &fault() const { return request.fault; }

  bool make_plan() { return plan_read(&request, &plan, &other_delimiter); }
};

// What the second pass stored: every column as text, the numbers printed.
struct Collected {
  std::vector<std::vector<std::string>> strings;  // per result column
};

void collect_string(void *context, int64_t column, int64_t row, const char *text, size_t len) {
  auto *collected = static_cast<Collected *>(context);
  auto &cells = collected->strings[(size_t)column];
  if (cells.size() <= (size_t)row) cells.resize((size_t)row + 1);
  cells[(size_t)row] = text == nullptr ? "<NA>" : std::string(text, len);
}

// Reads the data of a planned read: each column's cells as text, numbers
// printed with %.17g, NA as "<NA>".
// With `placed`, a number column k with placed[k] set is stored there.
std::vector<std::vector<std::string>> fill(Read &read,
                                           const std::vector<void *> *placed = nullptr) {
  const ReadPlan &plan = read.plan;
  size_t rows = (size_t)plan.data_rows;
  std::vector<std::vector<double>> doubles((size_t)plan.result_count, std::vector<double>(rows));
  std::vector<std::vector<int32_t>> ints((size_t)plan.result_count, std::vector<int32_t>(rows));
  std::vector<void *> data((size_t)plan.result_count + 1);
  Collected collected;
  collected.strings.resize((size_t)plan.result_count);
  std::vector<ColumnStorage> storage;
  for (int64_t k = 0; k < plan.result_count; k++) {
    ColumnStorage s = column_type(plan.types[plan.result_columns[k]]).storage;
    storage.push_back(s);
    if (s == ColumnStorage::string)
      data[(size_t)k] = nullptr;
    else if (s == ColumnStorage::integer || s == ColumnStorage::logical)
      data[(size_t)k] = ints[(size_t)k].data();
    else
      data[(size_t)k] = doubles[(size_t)k].data();
    if (placed != nullptr && (*placed)[(size_t)k] != nullptr)
      data[(size_t)k] = (*placed)[(size_t)k];
  }
  std::vector<double> inexact_wholes((size_t)plan.result_count + 1);
  std::vector<double *> zone_fractions((size_t)plan.result_count + 1, nullptr);
  ColumnSinks sinks{
      data.data(), {&collected, collect_string}, inexact_wholes.data(), zone_fractions.data()};
  EXPECT_TRUE(fill_columns(&read.request, &plan, &sinks));
  std::vector<std::vector<std::string>> out((size_t)plan.result_count);
  for (size_t k = 0; k < storage.size(); k++) {
    for (size_t i = 0; i < rows; i++) {
      char buffer[64];
      switch (storage[k]) {
        case ColumnStorage::string: out[k].push_back(collected.strings[k][i]); continue;
        case ColumnStorage::integer:
        case ColumnStorage::logical: {
          const int32_t value = ((const int32_t *)data[k])[i];
          if (value == NA_INT32)
            snprintf(buffer, sizeof buffer, "<NA>");
          else
            snprintf(buffer, sizeof buffer, "%d", value);
          break;
        }
        default: {
          const double value = ((const double *)data[k])[i];
          uint64_t bits;
          memcpy(&bits, &value, sizeof bits);
          if (bits == NA_DOUBLE_BITS)
            snprintf(buffer, sizeof buffer, "<NA>");
          else
            snprintf(buffer, sizeof buffer, "%.17g", value);
        }
      }
      out[k].push_back(buffer);
    }
  }
  return out;
}

std::string name(const ReadPlan &plan, int64_t j) {
  return std::string(plan.names.text[j], plan.names.length[j]);
}

class Reader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tolvar::settle_conversion(strtod, std::nan("")); }
};

TEST_F(Reader, PlansAndFillsTypedColumns) {
  Read read("id,name,score,ok\n1,a,2.5,TRUE\n2,,3e2,FALSE\n3,\"c,d\",NA,true\n");
  const char *na_strings[] = {"", "NA"};
  uint64_t na_lengths[] = {0, 2};
  read.options().na = {na_strings, na_lengths, 2};
  ASSERT_TRUE(read.make_plan());
  const ReadPlan &plan = read.plan;
  EXPECT_EQ(plan.ncol, 4);
  EXPECT_EQ(plan.data_rows, 3);
  EXPECT_TRUE(plan.effective_header);
  EXPECT_EQ(name(plan, 2), "score");
  EXPECT_EQ(plan.types[0], TOLVAR_INTEGER);
  EXPECT_EQ(plan.types[1], TOLVAR_CHARACTER);
  EXPECT_EQ(plan.types[2], TOLVAR_DOUBLE);
  EXPECT_EQ(plan.types[3], TOLVAR_LOGICAL);
  auto columns = fill(read);
  EXPECT_EQ(columns[0], (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(columns[1], (std::vector<std::string>{"a", "<NA>", "c,d"}));
  EXPECT_EQ(columns[2], (std::vector<std::string>{"2.5", "300", "<NA>"}));
  EXPECT_EQ(columns[3], (std::vector<std::string>{"1", "0", "1"}));
}

TEST_F(Reader, RowIntakeSkipsBlankAndCommentRowsAndTrims) {
  Read read("\n# note\na, b\n\n 1 ,\" x \"\n# more\n2,y\n");
  read.options().comment = '#';
  read.options().trim_ws = 1;
  ASSERT_TRUE(read.make_plan());
  EXPECT_EQ(read.plan.data_rows, 2);
  EXPECT_EQ(name(read.plan, 1), "b");
  auto columns = fill(read);
  EXPECT_EQ(columns[0], (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(columns[1], (std::vector<std::string>{" x ", "y"}));
}

// With fill a short row gets missing cells, and with blank rows kept a
// blank line after the first row is a row of them: NA in every column,
// though "" is no NA string here, in both passes and on any thread count.
TEST_F(Reader, FillsShortRowsAndKeepsBlankLines) {
  const std::string text = "\n\nid,name,ok\n1,a,TRUE\n\n2\n# note\n3,,FALSE\n\n";
  for (int32_t threads : {1, 2}) {
    Read read(text);
    read.options().fill = 1;
    read.options().keep_blank_rows = 1;
    read.options().comment = '#';
    read.options().threads = threads;
    read.options().chunk_bytes = 4;
    ASSERT_TRUE(read.make_plan());
    EXPECT_EQ(read.plan.data_rows, 5);
    EXPECT_EQ(read.plan.types[0], TOLVAR_INTEGER);
    EXPECT_EQ(read.plan.types[2], TOLVAR_LOGICAL);
    auto columns = fill(read);
    EXPECT_EQ(columns[0], (std::vector<std::string>{"1", "<NA>", "2", "3", "<NA>"}));
    EXPECT_EQ(columns[1], (std::vector<std::string>{"a", "<NA>", "<NA>", "", "<NA>"}));
    EXPECT_EQ(columns[2], (std::vector<std::string>{"1", "<NA>", "<NA>", "0", "<NA>"}));
  }
  // A row longer than the first stays a fault, at its row.
  Read longer("a,b\n1\n2,3,4\n");
  longer.options().fill = 1;
  EXPECT_FALSE(longer.make_plan());
  EXPECT_EQ(longer.fault().kind, FaultKind::wrong_field_count);
  EXPECT_EQ(longer.fault().row, 3);
}

// Faults come back as values: the kind, where, and what the message needs.
TEST_F(Reader, FaultsAreValues) {
  {
    Read read("a,b\n1,2\n3\n");
    EXPECT_FALSE(read.make_plan());
    EXPECT_EQ(read.fault().kind, FaultKind::wrong_field_count);
    EXPECT_EQ(read.fault().row, 3);
    EXPECT_EQ(read.fault().count, 1);
    EXPECT_EQ(read.fault().expected, 2);
  }
  {
    Read read("a,b\n1,x\n");
    int32_t types[] = {TOLVAR_INTEGER};
    read.options().col_types = types;
    read.options().col_types_count = 1;
    EXPECT_FALSE(read.make_plan());
    EXPECT_EQ(read.fault().kind, FaultKind::value_error);
    EXPECT_EQ(read.fault().row, 2);
    EXPECT_EQ(read.fault().column, 1);
    EXPECT_EQ(std::string(read.fault().column_name, read.fault().column_name_length), "b");
    EXPECT_STREQ(read.fault().text, "integer");
    EXPECT_STREQ(read.fault().excerpt, "x");
  }
  {
    Read read("a,b\n1,\"open\n");
    EXPECT_FALSE(read.make_plan());
    EXPECT_EQ(read.fault().kind, FaultKind::unclosed_quote);
    EXPECT_EQ(read.fault().row, 2);
    EXPECT_EQ(read.fault().column, 1);
  }
  {
    Read read(std::string("a\nx\xff\n"));
    EXPECT_FALSE(read.make_plan());
    EXPECT_EQ(read.fault().kind, FaultKind::invalid_utf8);
    EXPECT_EQ(read.fault().row, 2);
    EXPECT_EQ(read.fault().column, 0);
  }
}

// col_select by position: the last column is taken, one past it is a fault
// that tells the position and the column count.
TEST_F(Reader, SelectOnePastTheLastColumn) {
  for (int32_t position : {2, 3}) {
    Read read("a,b,c\n1,2,3\n");
    int32_t positions[] = {position};
    read.options().select_positions = positions;
    read.options().select_count = 1;
    if (position < 3) {
      ASSERT_TRUE(read.make_plan());
      EXPECT_EQ(read.plan.result_count, 1);
      EXPECT_EQ(read.plan.result_columns[0], 2);
      EXPECT_EQ(fill(read)[0], (std::vector<std::string>{"3"}));
    } else {
      EXPECT_FALSE(read.make_plan());
      EXPECT_EQ(read.fault().kind, FaultKind::select_out_of_range);
      EXPECT_EQ(read.fault().count, 4);
      EXPECT_EQ(read.fault().expected, 3);
    }
  }
}

// The NA matcher refuses by length below 64 bytes and compares from there:
// NA strings and cells of 63, 64 and 65 bytes, matched only by themselves.
TEST_F(Reader, NaStringsAroundTheLengthFastPath) {
  std::string na63(63, 'n'), na64(64, 'n'), na65(65, 'n');
  const char *na_strings[] = {na63.c_str(), na64.c_str(), na65.c_str()};
  uint64_t na_lengths[] = {63, 64, 65};
  std::string long66(66, 'n');
  Read read("a\n" + na63 + "\n" + na64 + "\n" + na65 + "\n" + long66 + "\n");
  read.options().na = {na_strings, na_lengths, 3};
  ASSERT_TRUE(read.make_plan());
  EXPECT_EQ(fill(read)[0], (std::vector<std::string>{"<NA>", "<NA>", "<NA>", long66}));
  for (size_t only : {63, 64, 65}) {
    std::string na(only, 'n');
    const char *one[] = {na.c_str()};
    uint64_t one_length[] = {only};
    Read single("a\n" + na63 + "\n" + na64 + "\n" + na65 + "\n");
    single.options().na = {one, one_length, 1};
    ASSERT_TRUE(single.make_plan());
    auto cells = fill(single)[0];
    for (size_t i = 0; i < 3; i++)
      EXPECT_EQ(cells[i] == "<NA>", 63 + i == only) << "NA of " << only << ", cell of " << 63 + i;
  }
}

TEST_F(Reader, DelimiterDetectionReturnsTheDialect) {
  struct Case {
    const char *text;
    unsigned char delimiter;
  } cases[] = {{"a,b\n1,2\n", ','},     {"a\tb\n1\t2\n", '\t'}, {"a;b\n1,5;2,5\n3;4\n", ';'},
               {"a|b|c\n1|2|3\n", '|'}, {"a\n1\n", ','},        {"", ','}};
  for (const Case &c : cases) {
    Read read(c.text);
    read.options().delimiter = 0;
    ASSERT_TRUE(read.make_plan()) << c.text;
    EXPECT_EQ(read.plan.delimiter, c.delimiter) << c.text;
    EXPECT_EQ(read.options().delimiter, 0) << "the options stay as asked";
  }
}

TEST_F(Reader, SuggestsADelimiterThatSplitsOneColumn) {
  Read read("a;b\n1;2\n");
  read.options().suggest_delimiter = 1;
  ASSERT_TRUE(read.make_plan());
  EXPECT_EQ(read.plan.ncol, 1);
  EXPECT_EQ(read.other_delimiter, ';');
}

// The second pass refuses an input whose shape changed, so that no write
// lands outside a column: simulated by a first pass over other text.
TEST_F(Reader, SecondPassRefusesAChangedShape) {
  Read read("a,b\n1,2\n3,4\n");
  ASSERT_TRUE(read.make_plan());
  std::string changed = "a,b\n1,2\n3,4\n5,6\n";
  read.request.input.text = changed.data();
  read.request.input.text_len = changed.size();
  std::vector<int32_t> a(2), b(2);
  void *data[] = {a.data(), b.data()};
  double inexact_wholes[2] = {0, 0};
  double *zone_fractions[2] = {nullptr, nullptr};
  ColumnSinks sinks{data, {nullptr, nullptr}, inexact_wholes, zone_fractions};
  EXPECT_FALSE(fill_columns(&read.request, &read.plan, &sinks));
  EXPECT_EQ(read.fault().kind, FaultKind::changed_input);
}

// ---- Transcoding --------------------------------------------------------

std::string convert(const std::string &utf8, const char *to) {
  iconv_t conversion = iconv_open(to, "UTF-8");
  EXPECT_NE(conversion, (iconv_t)-1);
  std::string out(utf8.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(utf8.data());
  size_t in_left = utf8.size();
  char *next = &out[0];
  size_t out_left = out.size();
  EXPECT_NE(iconv(conversion, &in, &in_left, &next, &out_left), (size_t)-1);
  iconv_close(conversion);
  out.resize(out.size() - out_left);
  return out;
}

// A multi-byte character whose bytes straddle the transcoder's 256 KiB
// read slice comes out whole: for each encoding, padding puts the
// character's first byte at each of the last few offsets of the slice.
TEST_F(Reader, MultiByteCharacterSplitAcrossASlice) {
  struct Case {
    const char *encoding;
    std::string character;                         // in UTF-8
  } cases[] = {{"SHIFT_JIS", "\xE6\xBC\xA2"},      // a kanji, two bytes
               {"GB18030", "\xF0\x9F\x98\x80"},    // beyond the BMP: four bytes
               {"UTF-16LE", "\xF0\x9F\x98\x80"}};  // a surrogate pair
  constexpr size_t SLICE = 262144;
  for (const Case &c : cases) {
    for (size_t back = 1; back <= 3; back++) {
      std::string header = convert("a\n", c.encoding);
      std::string unit = convert("x", c.encoding);  // one ASCII character
      size_t pad_units = (SLICE - back - header.size()) / unit.size();
      std::string padding;
      for (size_t k = 0; k < pad_units; k++) padding += unit;
      std::string cell_utf8 = std::string(pad_units, 'x') + c.character + "y";
      std::string bytes = header + padding + convert(c.character + "y\n", c.encoding);
      Read read(bytes);
      read.options().encoding = c.encoding;
      ASSERT_TRUE(read.make_plan()) << c.encoding << " " << back;
      auto cells = fill(read)[0];
      ASSERT_EQ(cells.size(), 1u);
      EXPECT_EQ(cells[0], cell_utf8) << c.encoding << " " << back;
    }
  }
}

// Bytes not valid in the encoding: the fault names the row and the cell the
// parser puts them in, quotes and all.
TEST_F(Reader, InvalidBytesAreReportedInTheParsersCell) {
  struct Case {
    std::string text;
    double row;
    int64_t column;
  } cases[] = {{"a,b\n\"x,y\",caf\xFF\n", 2, 1},
               {"a,b\n1,x\n\n2,y\xE9z\n3,w\n", 4, 1},
               {"a,b\n1,2\n\xFF,3\n", 3, 0},
               {"a,b\n\xFF\n", 2, 0}};
  for (const Case &c : cases) {
    Read read(c.text);
    read.options().encoding = "ASCII";
    EXPECT_FALSE(read.make_plan());
    EXPECT_EQ(read.fault().kind, FaultKind::bad_encoding) << c.text;
    EXPECT_EQ(read.fault().row, c.row) << c.text;
    EXPECT_EQ(read.fault().column, c.column) << c.text;
    EXPECT_STREQ(read.fault().text, "ASCII");
  }
}

TEST_F(Reader, UnknownEncodingIsAFault) {
  Read read("a\n1\n");
  read.options().encoding = "no-such-encoding";
  EXPECT_FALSE(read.make_plan());
  EXPECT_EQ(read.fault().kind, FaultKind::unknown_encoding);
  EXPECT_STREQ(read.fault().text, "no-such-encoding");
}

TEST_F(Reader, ByteOrderMarkSetsTheEncoding) {
  std::string bytes = "\xFF\xFE" + convert("a,b\n1,\xC3\xA9\n", "UTF-16LE");
  Read read(bytes);
  read.options().detect_bom = 1;
  ASSERT_TRUE(read.make_plan());
  EXPECT_EQ(fill(read)[1], (std::vector<std::string>{"\xC3\xA9"}));
}

// Skipped lines are counted in the converted text, and rows are numbered
// counting them.
TEST_F(Reader, LineSkippingAfterTranscoding) {
  std::string bytes = convert("junk\r\nmore junk\ra,b\n1,\xC3\xA9\n", "UTF-16BE");
  Read read(bytes);
  read.options().encoding = "UTF-16BE";
  read.options().skip_lines = 2;
  ASSERT_TRUE(read.make_plan());
  EXPECT_EQ(name(read.plan, 0), "a");
  EXPECT_EQ(fill(read)[1], (std::vector<std::string>{"\xC3\xA9"}));
  Read bad("junk\na,b\n1,\xFF\n");
  bad.options().encoding = "ASCII";
  bad.options().skip_lines = 1;
  EXPECT_FALSE(bad.make_plan());
  EXPECT_EQ(bad.fault().row, 3);
  EXPECT_EQ(bad.fault().column, 1);
}

}  // namespace

void record_stage(void *context, const char *stage) {
  static_cast<std::vector<std::string> *>(context)->push_back(stage);
}

// Rows that fit one batch are converted on the reader's thread: a worker
// for them would only add its start, which a read of many small inputs
// would pay again and again. More rows than a batch holds start workers.
TEST_F(Reader, RowsThatFitOneBatchStartNoConverters) {
  std::string text = "id,score\n";
  for (int i = 0; i < 100; i++) text += std::to_string(i) + "," + std::to_string(i) + ".5\n";
  // rows to read, bytes a batch gathers (0: the default), converters
  // started. Batches of 16 bytes over two number columns hold 16 / (4 * 2)
  // = 2 rows: 2 rows fit one batch, 3 do not.
  const std::vector<std::tuple<double, double, bool>> cases = {
      {100, 0, false}, {2, 16, false}, {3, 16, true}, {80, 16, true}, {80, 0, false}};
  for (const auto &[rows, batch_bytes, started] : cases) {
    Read read(text);
    std::vector<std::string> stages;
    read.request.host.context = &stages;
    read.request.host.reached = record_stage;
    read.options().threads = 2;
    read.options().chunk_bytes = batch_bytes;
    read.options().max_rows = rows;  // one thread's first pass: the second fills in batches
    ASSERT_TRUE(read.make_plan());
    auto columns = fill(read);
    EXPECT_EQ(columns[1].size(), (size_t)rows);
    const bool converters =
        std::find(stages.begin(), stages.end(), "second pass converters started") != stages.end();
    EXPECT_EQ(converters, started) << rows << " rows, batches of " << batch_bytes << " bytes";
  }
}

// Workers convert the number, logical and date cells of batches of rows
// while the reader's thread parses and keeps the strings: any number of
// threads, with batches of a few rows, stores what one thread stores.
TEST_F(Reader, ThreadsStoreWhatOneThreadStores) {
  std::string text = "id,name,score,ok,day\n";
  for (int i = 0; i < 500; i++) {
    text += std::to_string(i) + ",\"n\n" + std::to_string(i % 7) + "\"," +
            std::to_string(i * 0.37) + "e-3," + (i % 3 ? "TRUE" : "false") + ",2024-01-" +
            std::to_string(10 + i % 20) + (i % 50 == 0 ? "\r\n\n" : "\n");
  }
  std::vector<std::vector<std::string>> one;
  for (int32_t threads : {1, 2, 3, 7}) {
    for (double chunk_bytes : {0.0, 16.0, 300.0}) {
      Read read(text);
      read.options().threads = threads;
      read.options().chunk_bytes = chunk_bytes;
      read.options().guess_dates = 1;
      ASSERT_TRUE(read.make_plan());
      auto columns = fill(read);
      if (threads == 1 && chunk_bytes == 0) one = columns;
      EXPECT_EQ(columns, one) << threads << " threads, batches of " << chunk_bytes << " bytes";
    }
  }
  ASSERT_EQ(one.size(), 5u);
  EXPECT_EQ(one[0][499], "499");
  EXPECT_EQ(one[1][8], "n\n1");
}

// A read of numbers takes its values from the first pass when it may keep
// them: on every thread, with chunks of a few rows, across the blocks the
// values are kept in, and also when a late cell stops the keeping and the
// second pass reads them. The values are those of the two-pass read. On one
// thread the 40,000 rows of 4 values fill blocks of every size, up to one
// huge page; on several each chunk's last block is cut to what it holds.
TEST_F(Reader, KeptNumbersAreWhatTheSecondPassStores) {
  const int rows = 40000;
  std::string numbers = "a,b,c,d\n";
  for (int i = 0; i < rows; i++) {
    numbers += std::to_string(i - 20000) + "," + std::to_string(i * 0.37) + "e-3," +
               (i % 7 == 0 ? "1e5" : std::to_string(i % 1000) + "." + std::to_string(i % 13)) +
               "," + (i % 11 == 0 ? "-0" : "12") + "\n";
  }
  std::string turning = numbers + "x,1,2,3\n";
  for (const std::string *text : {&numbers, &turning}) {
    std::vector<std::vector<std::string>> two_passes;
    for (int32_t keep : {0, 1}) {
      for (int32_t threads : {1, 2, 3}) {
        for (double chunk_bytes : {0.0, 3000.0}) {
          Read read(*text);
          read.options().threads = threads;
          read.options().chunk_bytes = chunk_bytes;
          read.options().keep_numbers = keep;
          ASSERT_TRUE(read.make_plan());
          ASSERT_EQ(read.plan.kept != nullptr, keep == 1);
          EXPECT_EQ(read.plan.kept != nullptr && read.plan.kept->active, keep && text == &numbers);
          auto columns = fill(read);
          if (keep == 0 && threads == 1 && chunk_bytes == 0) two_passes = columns;
          EXPECT_EQ(columns, two_passes) << "keep " << keep << ", " << threads << " threads";
        }
      }
    }
    ASSERT_EQ(two_passes.size(), 4u);
    for (int i = 0; i < rows; i++) ASSERT_EQ(two_passes[0][(size_t)i], std::to_string(i - 20000));
    EXPECT_EQ(two_passes[3][0], "0");
    EXPECT_EQ(two_passes[2][0], "100000");
  }
}

// Text and logical columns join the one parse on one thread: the text
// kept as the first pass checks it is what the second pass makes, NA,
// empty, quoted and multi-line cells included, with numbers beside it or
// a column that takes the second pass (text after NA) beside it; and with
// threads, or without keeping, the second pass makes it all.
TEST_F(Reader, KeptTextIsWhatTheSecondPassMakes) {
  const int rows = 3000;
  const char *words[] = {"alpha",          "",           "NA",           "\"a, b\"",
                         "\"two\nlines\"", "\"q\"\"x\"", "Z\xc3\xbcrich"};
  std::string base;
  for (int i = 0; i < rows; i++)
    base += std::to_string(i) + "," + words[i % 7] + "," + (i % 3 ? "TRUE" : "NA") + "," +
            words[(i * 3) % 7] + "\n";
  const std::string once = "n,w,flag,v\n0,first,FALSE,x\n" + base;
  const std::string twice = "n,w,flag,v\n0,first,FALSE,NA\n" + base;  // v: text after NA
  // text enough for several runs, each handed on and back in turn
  std::string many_runs = "n,w,flag,v\n0,first,FALSE,x\n";
  for (int copy = 0; copy < 16; copy++) many_runs += base;
  for (int i = 0; i < 3000; i++)
    many_runs += std::to_string(i) + "," + std::string(1500, 'y') + ",TRUE,z\n";
  const std::string &large = many_runs;
  for (const std::string *text : {&once, &twice, &large}) {
    std::vector<std::vector<std::string>> two_passes;
    for (int32_t keep : {0, 1}) {
      for (int32_t threads : {1, 2}) {
        Read read(*text);
        const char *na_strings[] = {"", "NA"};
        uint64_t na_lengths[] = {0, 2};
        read.options().na = {na_strings, na_lengths, 2};
        read.options().threads = threads;
        read.options().chunk_bytes = 2000;
        read.options().keep_numbers = keep;
        ASSERT_TRUE(read.make_plan());
        const bool kept = read.plan.text != nullptr && read.plan.text->active;
        EXPECT_EQ(kept, keep == 1 && threads == 1) << threads << " threads";
        if (kept) {
          EXPECT_TRUE(text_kept(&read.plan, 1));
          EXPECT_EQ(text_kept(&read.plan, 3), text != &twice);
          // every column given by the first pass: no second parse
          EXPECT_EQ(read.plan.kept->active, text != &twice);
          EXPECT_EQ(read.plan.text->run_count > 1, text == &large);
        }
        auto columns = fill(read);
        if (keep == 0 && threads == 1) two_passes = columns;
        EXPECT_EQ(columns, two_passes) << "keep " << keep << ", " << threads << " threads";
      }
    }
    ASSERT_EQ(two_passes.size(), 4u);
    EXPECT_EQ(two_passes[1][0], "first");
    EXPECT_EQ(two_passes[1][2], "<NA>");  // "" is NA by default
    EXPECT_EQ(two_passes[1][5], "two\nlines");
    EXPECT_EQ(two_passes[1][6], "q\"x");
    EXPECT_EQ(two_passes[2][0], "0");
    EXPECT_EQ(two_passes[2][1], "<NA>");
    EXPECT_EQ(two_passes[2][2], "1");
  }
}

// A run of kept text ends after the row that brings its bytes and cell
// records to KEPT_TEXT_RUN_BYTES: with rows of 4096 bytes in all, exactly
// after row 1024; with rows one byte shorter, after row 1025. Every row
// comes back as written, whichever run holds it.
TEST_F(Reader, KeptTextRunsEndAtTheirSize) {
  const size_t rows = 1100;
  const size_t whole_row = KEPT_TEXT_RUN_BYTES / 1024;  // bytes and record of one cell
  for (size_t cell_bytes : {whole_row - sizeof(TextCell), whole_row - sizeof(TextCell) - 1}) {
    std::vector<std::string> cells;
    std::string text = "w\n";
    for (size_t i = 0; i < rows; i++) {
      char head[16];
      snprintf(head, sizeof head, "r%06zu", i);
      cells.push_back(head + std::string(cell_bytes - strlen(head), 'x'));
      text += cells.back() + "\n";
    }
    Read read(text);
    read.options().keep_numbers = 1;
    ASSERT_TRUE(read.make_plan());
    ASSERT_TRUE(read.plan.text != nullptr && read.plan.text->active);
    ASSERT_EQ(read.plan.text->run_count, 2u) << cell_bytes;
    const int64_t first_of_second = cell_bytes == whole_row - sizeof(TextCell) ? 1024 : 1025;
    EXPECT_EQ(read.plan.text->first_rows[0], 0);
    EXPECT_EQ(read.plan.text->first_rows[1], first_of_second) << cell_bytes;
    auto columns = fill(read);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0], cells) << cell_bytes;
  }
}

// Releasing a read is safe to repeat (R's unwind protection releases it
// again after the read's own release): the kept numbers and text live in
// the read's memory, so the release forgets them once it has handed that
// back, whether the columns were filled or not.
TEST_F(Reader, ReleasingAReadThatKeptValuesTwiceIsSafe) {
  for (bool filled : {true, false}) {
    Read read("a,b,c\n1,x,TRUE\n2,\"y\",FALSE\n3,NA,NA\n");
    const char *na_strings[] = {"", "NA"};
    uint64_t na_lengths[] = {0, 2};
    read.options().na = {na_strings, na_lengths, 2};
    read.options().keep_numbers = 1;
    ASSERT_TRUE(read.make_plan());
    ASSERT_NE(read.request.kept, nullptr);
    ASSERT_NE(read.request.kept_text, nullptr);
    if (filled) {
      auto columns = fill(read);
      EXPECT_EQ(columns[1], (std::vector<std::string>{"x", "y", "<NA>"}));
    }
    release_read(&read.request);
    EXPECT_EQ(read.request.kept, nullptr);
    EXPECT_EQ(read.request.kept_text, nullptr);
    release_read(&read.request);  // and once more as the Read goes
  }
}

// The kept text's cells come back in row order, run after run, to the
// result columns they map to (none for a column left out).
TEST(KeptText, RunsComeBackInRowOrder) {
  KeptText kept;
  memset(&kept, 0, sizeof kept);
  bool columns[3] = {true, false, true};
  int64_t list[2] = {0, 2};
  TextCells own;
  memset(&own, 0, sizeof own);
  kept.active = true;
  kept.columns = columns;
  kept.list = list;
  kept.count = 2;
  kept.cells = &own;
  keep_text(&kept, "a", 1);
  keep_text(&kept, nullptr, 0);
  ASSERT_TRUE(take_text_run(&kept, &own, 0));
  TextCells chunk;
  memset(&chunk, 0, sizeof chunk);
  for (int r = 0; r < 40; r++) {
    const std::string cell = std::string(5000, (char)('a' + r % 26));
    ASSERT_TRUE(add_text_cell(&chunk, cell.data(), cell.size(), false));
    ASSERT_TRUE(add_text_cell(&chunk, "", 0, false));
  }
  ASSERT_TRUE(take_text_run(&kept, &chunk, 1));
  EXPECT_EQ(chunk.cell_count, 0u);
  Collected collected;
  collected.strings.resize(2);
  const int64_t result_of[2] = {1, -1};  // the second kept column is left out
  for (size_t r = 0; r < kept.run_count; r++)
    put_kept_text_run(&kept, r, result_of, {&collected, collect_string}, {nullptr, nullptr});
  ASSERT_EQ(collected.strings[1].size(), 41u);
  EXPECT_TRUE(collected.strings[0].empty());
  EXPECT_EQ(collected.strings[1][0], "a");
  for (int r = 0; r < 40; r++)
    EXPECT_EQ(collected.strings[1][(size_t)r + 1], std::string(5000, (char)('a' + r % 26)));
  release_kept_text(&kept);
  EXPECT_EQ(kept.run_count, 0u);
}

// Handing text over polls every so many cells, at a row's start, with the
// row reached and every row before it already in the sink: a poll that
// does not return (an interrupt) leaves no row half made.
struct PolledSink {
  Collected collected;
  std::vector<double> polled_rows;
  std::vector<size_t> cells_in_sink;  // when each poll came
  size_t cells = 0;
};

void count_string(void *context, int64_t column, int64_t row, const char *text, size_t len) {
  auto *sink = static_cast<PolledSink *>(context);
  sink->cells++;
  collect_string(&sink->collected, column, row, text, len);
}

void note_poll(void *context, double row) {
  auto *sink = static_cast<PolledSink *>(context);
  sink->polled_rows.push_back(row);
  sink->cells_in_sink.push_back(sink->cells);
}

TEST(KeptText, HandingTextOverPollsBetweenRows) {
  const size_t rows = 50000;
  const int64_t first_row = 7;
  TextCells cells;
  memset(&cells, 0, sizeof cells);
  for (size_t r = 0; r < rows; r++) {
    const std::string text = std::to_string(r);
    ASSERT_TRUE(add_text_cell(&cells, text.data(), text.size(), false));
    ASSERT_TRUE(add_text_cell(&cells, nullptr, 0, true));
  }
  const int64_t columns[2] = {0, 1};
  PolledSink sink;
  sink.collected.strings.resize(2);
  put_text_cells(&cells, columns, 2, first_row, {&sink, count_string}, {&sink, note_poll});
  // Two cells a row: a poll every 8192 rows, once 16384 cells are in.
  const std::vector<double> expected_rows = {8192 + 7,  16384 + 7, 24576 + 7,
                                             32768 + 7, 40960 + 7, 49152 + 7};
  EXPECT_EQ(sink.polled_rows, expected_rows);
  for (size_t k = 0; k < sink.polled_rows.size(); k++)
    EXPECT_EQ(sink.cells_in_sink[k], 2 * (size_t)(sink.polled_rows[k] - (double)first_row));
  ASSERT_EQ(sink.collected.strings[0].size(), rows + (size_t)first_row);
  EXPECT_EQ(sink.collected.strings[0][7], "0");
  EXPECT_EQ(sink.collected.strings[0][rows + 6], std::to_string(rows - 1));
  EXPECT_EQ(sink.collected.strings[1][rows + 6], "<NA>");
  // No poll: the same strings.
  PolledSink quiet;
  quiet.collected.strings.resize(2);
  put_text_cells(&cells, columns, 2, first_row, {&quiet, count_string}, {nullptr, nullptr});
  EXPECT_EQ(quiet.collected.strings, sink.collected.strings);
  free_text_cells(&cells);
}

// The first poll comes once TEXT_CELLS_BETWEEN_POLLS cells are in the sink,
// at the next row's start: none for exactly that many cells, one for a row
// more, three columns a row crossing the count inside a row.
TEST(KeptText, TheFirstPollComesAfterTheCellsBetweenPolls) {
  struct Case {
    size_t columns, rows;
    std::vector<double> polled_rows;
  };
  const Case cases[] = {
      {2, 8192, {}},        // 16,384 cells: no row after them
      {2, 8193, {8192}},    // one row more
      {1, 16384, {}},       //
      {1, 16385, {16384}},  //
      {3, 5462, {}},        // 16,383 cells before the last row: no row starts after 16,384
      {3, 5463, {5462}},    // the count is passed inside row 5461, the poll comes at 5462
  };
  for (const Case &c : cases) {
    TextCells cells;
    memset(&cells, 0, sizeof cells);
    for (size_t i = 0; i < c.columns * c.rows; i++)
      ASSERT_TRUE(add_text_cell(&cells, "x", 1, false));
    std::vector<int64_t> columns(c.columns);
    for (size_t m = 0; m < c.columns; m++) columns[m] = (int64_t)m;
    PolledSink sink;
    sink.collected.strings.resize(c.columns);
    put_text_cells(&cells, columns.data(), (int64_t)c.columns, 0, {&sink, count_string},
                   {&sink, note_poll});
    EXPECT_EQ(sink.polled_rows, c.polled_rows) << c.columns << " columns, " << c.rows << " rows";
    EXPECT_EQ(sink.cells, c.columns * c.rows);
    free_text_cells(&cells);
  }
}

// Room of a host's own for the kept numbers, as R's makes it where the
// result will lie.
struct KeptRoom {
  std::vector<double> values;
  int64_t stride = 0;
  double rows = 0;
  int calls = 0;
};

double *make_kept_room(void *context, int64_t columns, double rows, int64_t *stride) {
  KeptRoom *room = (KeptRoom *)context;
  room->calls++;
  room->rows = rows;
  room->stride = (int64_t)rows + 3;  // columns apart by more than their rows
  room->values.assign((size_t)(columns * room->stride), -1.0);
  *stride = room->stride;
  return room->values.data();
}

// A read keeps its numbers in the host's room, made for as many rows as
// the input's bytes hold, and never copies them when the result is there:
// integer columns are narrowed where they lie. On one thread the rows go
// there as they are read; on several each chunk's rows are copied there
// as the chunk is taken, and its blocks of a huge page go to later chunks.
// The values are those of the two-pass read, stored there or elsewhere.
// Blank rows kept as rows make room for a row in every byte.
TEST_F(Reader, KeptNumbersInTheHostsRoomAreWhatTheSecondPassStores) {
  std::string numbers = "a,b,c\n";
  for (int i = 0; i < 100000; i++)
    numbers += std::to_string(i - 7000) + "," + std::to_string(i * 0.37) + "e-3," +
               (i % 9 == 0    ? "NA"
                : i % 11 == 0 ? "-0"
                              : std::to_string(i % 1000)) +
               "\n";
  std::string blanks = numbers + std::string(40000, '\n') + "1,2,3\n";
  const char *na_strings[] = {"NA"};
  uint64_t na_lengths[] = {2};
  for (const std::string *text : {&numbers, &blanks}) {
    const bool keeps_blanks = text == &blanks;
    Read two(*text);
    two.options().na = {na_strings, na_lengths, 1};
    two.options().keep_numbers = 0;
    two.options().keep_blank_rows = keeps_blanks;
    ASSERT_TRUE(two.make_plan());
    const auto two_passes = fill(two);
    for (int32_t threads : {1, 3}) {
      for (bool in_room : {false, true}) {
        KeptRoom room;
        Read read(*text);
        read.options().threads = threads;
        read.options().na = {na_strings, na_lengths, 1};
        read.options().keep_numbers = 1;
        read.options().keep_blank_rows = keeps_blanks;
        read.request.host.context = &room;
        read.request.host.kept_room = make_kept_room;
        ASSERT_TRUE(read.make_plan());
        const std::string info =
            std::to_string(threads) + " threads" + (in_room ? ", in the room" : "");
        EXPECT_EQ(room.calls, 1) << info;
        EXPECT_EQ(room.rows, (double)(text->size() / (keeps_blanks ? 1 : 3)) + 2) << info;
        ASSERT_TRUE(read.plan.kept != nullptr && read.plan.kept->active) << info;
        EXPECT_TRUE(read.plan.kept->direct != nullptr) << info;
        std::vector<void *> placed(4, nullptr);
        if (in_room)
          for (size_t k = 0; k < 3; k++) placed[k] = room.values.data() + k * room.stride;
        EXPECT_EQ(fill(read, &placed), two_passes) << info;
      }
    }
  }
}

// A row wider than a sixteenth of a block gets blocks of sixteen rows: 9,000
// columns of 40 rows take three on one thread, and are the same on three.
TEST_F(Reader, KeptNumbersOfWideRowsTakeLargerBlocks) {
  const int columns = 9000, rows = 40;
  std::string text;
  for (int c = 0; c < columns; c++) text += (c ? ",c" : "c") + std::to_string(c);
  text += "\n";
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) text += (c ? "," : "") + std::to_string(r * columns + c);
    text += "\n";
  }
  for (int32_t threads : {1, 3}) {
    Read read(text);
    read.options().threads = threads;
    read.options().chunk_bytes = 100000;
    read.options().keep_numbers = 1;
    ASSERT_TRUE(read.make_plan());
    ASSERT_TRUE(read.plan.kept != nullptr && read.plan.kept->active);
    // On three threads each chunk of 100,000 bytes (about two rows) keeps its own.
    const size_t blocks = kept_block_count(read.plan.kept);
    EXPECT_TRUE(threads == 1 ? blocks == 3 : blocks > 10) << blocks << " blocks";
    auto values = fill(read);
    ASSERT_EQ(values.size(), (size_t)columns);
    for (int c = 0; c < columns; c++)
      for (int r = 0; r < rows; r++)
        ASSERT_EQ(values[(size_t)c][(size_t)r], std::to_string(r * columns + c)) << r << ", " << c;
  }
}

// The first pass reads chunks of the input on every thread, each from a
// guessed row start that is checked against the chunk before: quoted line
// breaks, CR LF pairs and blank rows across the chunks' edges leave the
// row count, the types and the first fault in file order as one thread
// finds them.
TEST_F(Reader, ThreadsFindWhatOneThreadFinds) {
  std::string clean = "id,note,x\n";
  for (int i = 0; i < 300; i++) {
    clean += std::to_string(i) + ",\"a\r\nb\"\"\n\nc\"," + (i == 250 ? "1.5" : std::to_string(i)) +
             (i % 9 == 0   ? "\r\n\r\n"
              : i % 4 == 0 ? "\r"
                           : "\n");
  }
  // Two faults in different chunks: a short row, then bytes not UTF-8.
  std::string faulty = clean;
  faulty.replace(faulty.find("\n120,"), 5, "\n120\n");
  faulty.replace(faulty.find("\n200,\"a"), 7, "\n200,\"\xFF");
  for (const std::string *text : {&clean, &faulty}) {
    Read one(*text);
    bool one_ok = one.make_plan();
    for (int32_t threads : {2, 3, 7}) {
      for (double chunk_bytes : {16.0, 100.0, 1000.0}) {
        Read read(*text);
        read.options().threads = threads;
        read.options().chunk_bytes = chunk_bytes;
        ASSERT_EQ(read.make_plan(), one_ok) << threads << " threads, chunks of " << chunk_bytes;
        if (one_ok) {
          EXPECT_EQ(read.plan.data_rows, one.plan.data_rows);
          for (int64_t j = 0; j < one.plan.ncol; j++)
            EXPECT_EQ(read.plan.types[j], one.plan.types[j]) << "column " << j;
        } else {
          EXPECT_EQ(read.fault().kind, one.fault().kind);
          EXPECT_EQ(read.fault().row, one.fault().row);
          EXPECT_EQ(read.fault().column, one.fault().column);
        }
      }
    }
  }
  Read one(clean);
  ASSERT_TRUE(one.make_plan());
  EXPECT_EQ(one.plan.data_rows, 300);
  EXPECT_EQ(one.plan.types[2], TOLVAR_DOUBLE);
  Read bad(faulty);
  EXPECT_FALSE(bad.make_plan());
  EXPECT_EQ(bad.fault().kind, FaultKind::wrong_field_count);
}

// The same bytes as text where it lies and as a file read by offset; the
// file is removed with it.
struct BothInputs {
  explicit BothInputs(const std::string &data) : data(data) {
    fd = mkstemp(path);
    if (fd >= 0 && write(fd, data.data(), data.size()) != (ssize_t)data.size()) {
      close(fd);
      fd = -1;
    }
    text = {-1, this->data.data(), data.size()};
    file = {fd, nullptr, data.size()};
  }
  ~BothInputs() {
    if (fd >= 0) close(fd);
    unlink(path);
  }
  std::string data;
  char path[32] = "/tmp/tolvar-input-XXXXXX";
  int fd = -1;
  InputBytes text, file;
};

// A chunk's start is guessed inside or outside quotes from the quotes after
// it. In valid CSV, with quoted line breaks, delimiters and CR LF pairs,
// doubled quotes and empty quoted cells, the guess is the true state at
// every offset, counted as one thread would count it, through windows of
// text where it lies and of a file. A wrong guess would only cost a chunk
// read twice, which no result shows, so it is checked here.
TEST(InputBytes, GuessesTheQuoteStateFromTheQuotesAfter) {
  const char *cells[] = {"12",   "\"a,b\"",         "\"x\"\"y\"",
                         "\"\"", "\"line\nbreak\"", "\"\"\"q\"\"\"",
                         "abc",  "\"\r\n\"",        "\"e\"\"\""};
  std::string data;
  for (size_t row = 0; data.size() < 20000; row++) {
    for (size_t c = 0; c < 4; c++) data += std::string(c ? "," : "") + cells[(row * 5 + c * 3) % 9];
    data += row % 3 ? "\n" : "\r\n";
  }
  const BothInputs inputs(data);
  ASSERT_GE(inputs.fd, 0);
  const InputBytes &text = inputs.text, &file = inputs.file;
  bool inside = false;
  // Every row holds a quote that tells, but the last ones may not.
  for (uint64_t at = 0; at + 200 < data.size(); at++) {
    ASSERT_EQ(guess_inside_quotes(&text, at, '"', ','), inside) << "text at " << at;
    ASSERT_EQ(guess_inside_quotes(&file, at, '"', ','), inside) << "file at " << at;
    if (data[at] == '"') inside = !inside;
  }
  // Past the last quote, and without quotes, a guess is outside.
  EXPECT_FALSE(guess_inside_quotes(&text, data.size() - 1, '"', ','));
  EXPECT_FALSE(guess_inside_quotes(&text, 100, 0, ','));
  const std::string numbers = "1,2\n3,4\n";
  const InputBytes plain = {-1, numbers.data(), numbers.size()};
  for (uint64_t at = 0; at < numbers.size(); at++)
    EXPECT_FALSE(guess_inside_quotes(&plain, at, '"', ','));
}

// Only the quotes among the GUESS_BYTES bytes from a chunk's edge tell: in
// a quoted cell, a closing quote at the last of them makes the guess
// "inside", one a byte further leaves the default, "outside"; from text
// and from a file, whose windows end there.
TEST(InputBytes, GuessesFromQuotesWithinItsReachOnly) {
  for (uint64_t distance : {GUESS_BYTES - 1, GUESS_BYTES}) {
    const BothInputs inputs("a,\"" + std::string(distance, 'x') + "\",1\n");
    ASSERT_GE(inputs.fd, 0);
    // Offset 3 is the cell's first byte, inside its quotes.
    const bool told = distance < GUESS_BYTES;
    EXPECT_EQ(guess_inside_quotes(&inputs.text, 3, '"', ','), told) << distance;
    EXPECT_EQ(guess_inside_quotes(&inputs.file, 3, '"', ','), told) << distance;
  }
}
