// The writer's R-free core: each value's text read back by the reader's
// own recognisers to the same value, the fewest date-time digits, quoting,
// rows formatted alike on any number of threads, and the output sink
// through every compression, read back by the input layer, leaving an
// existing file untouched when a write is abandoned.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datetime.h"
#include "io/input_source.h"
#include "write/output_sink.h"
#include "write/text_forms.h"
#include "write/write_table.h"

namespace {

// The returned length bounds the string, so the converter need not end its text with a zero byte.
// The null second argument leaves out the read-back converter that a later test supplies.
std::string double_text(double value) {
  char out[kDoubleTextBound];
  return std::string(out, format_double(value, nullptr, out));
}

std::string datetime_text(double seconds) {
  char out[kDateTimeTextBound];
  return std::string(out, format_datetime(seconds, out));
}

std::string date_text(double days) {
  char out[kDateTextBound];
  return std::string(out, format_date(days, out));
}

// Comparing bits tells -0 from 0, which == would call equal.
uint64_t bits_of(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(TextForms, DoublesAreShortestAndReadBackExactly) {
  const struct {
    double value;
    const char *text;
  } cases[] = {{0.1, "0.1"},
               {-0.0, "-0"},
               {1e300, "1e+300"},
               {5e-324, "5e-324"},
               {1.0 / 3, "0.3333333333333333"},
               {100, "100"},
               {1.5e-7, "1.5e-07"},
               {INFINITY, "Inf"},
               {-INFINITY, "-Inf"},
               {NAN, "NaN"},
               {1.7976931348623157e308, "1.7976931348623157e+308"}};
  for (const auto &c : cases) EXPECT_EQ(double_text(c.value), c.text);
  // Random bit patterns reach every exponent, subnormals included, where random values would crowd
  // into a few. The fixed seed makes a failure repeatable.
  std::mt19937_64 random(7);
  for (int k = 0; k < 100000; k++) {
    uint64_t bits = random();
    double value;
    memcpy(&value, &bits, sizeof value);
    // An exponent field of all ones, about one pattern in 2048, is infinity or NaN, and a NaN's
    // payload bits would not survive as text.
    if (!std::isfinite(value)) continue;
    const std::string text = double_text(value);
    EXPECT_EQ(bits_of(strtod(text.c_str(), nullptr)), bits) << text;
  }
}

TEST(TextForms, ADoubleThatReadsBackOtherwiseGetsSeventeenDigits) {
  // A converter that rounds the shortest text elsewhere.
  DoubleReadBack off_by_one = [](const char *text, size_t len) {
    // One step above the true value: "0.1" comes back as the neighbour of 0.1, so the shortest
    // text fails its check and the seventeen-digit form is expected.
    return std::nextafter(strtod(std::string(text, len).c_str(), nullptr), INFINITY);
  };
  char out[kDoubleTextBound];
  EXPECT_EQ(std::string(out, format_double(0.1, off_by_one, out)), "0.10000000000000001");
}

TEST(TextForms, DatesOverTheReadersYearsAndBeyond) {
  EXPECT_EQ(date_text(-719528), "0000-01-01");
  EXPECT_EQ(date_text(2932896), "9999-12-31");
  EXPECT_EQ(date_text(-1), "1969-12-31");
  // A part day is floored: 19753.9 is still day 19753, and -0.5 below falls to day -1, where
  // truncation would give 1970-01-01.
  EXPECT_EQ(date_text(19753.9), "2024-01-31");
  EXPECT_EQ(date_text(-0.5), "1969-12-31");
  // Outside years 0 to 9999 a date is still written, with the year neither padded nor cut; a count
  // as large as 1e12 gives empty text.
  EXPECT_EQ(date_text(-719529), "-1-12-31");
  EXPECT_EQ(date_text(2932897), "10000-01-01");
  EXPECT_EQ(date_text(1e12), "");
  // Every day of the 10000 years, 3652425 in all. Whole numbers of this size are exact in a
  // double, so adding 1 never drifts.
  for (double days = -719528; days <= 2932896; days += 1) {
    const std::string text = date_text(days);
    double read = -1;
    ASSERT_TRUE(tolvar_is_date(text.data(), text.size(), &read)) << text;
    ASSERT_EQ(read, days);
  }
}

TEST(TextForms, DateTimesTakeTheFewestDigitsThatReadBack) {
  EXPECT_EQ(datetime_text(1706693400.25), "2024-01-31T09:30:00.25Z");
  EXPECT_EQ(datetime_text(1706693400), "2024-01-31T09:30:00Z");
  // The second is floored and the fraction counted up from it: -0.5 is second -1 plus .5.
  EXPECT_EQ(datetime_text(-0.5), "1969-12-31T23:59:59.5Z");
  EXPECT_EQ(datetime_text(253402300799.5), "9999-12-31T23:59:59.5Z");
  // The fraction above second -1 rounds to a full 1.0, so the text must carry into the next
  // second, the epoch itself.
  EXPECT_EQ(datetime_text(-1e-300), "1970-01-01T00:00:00Z");
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> span(-62167219200.0, 253402300799.0);
  for (int k = 0; k < 20000; k++) {
    double seconds = span(random);
    if (std::fabs(seconds) < 64) continue;  // finer than the seconds field can say
    const std::string text = datetime_text(seconds);
    double read = 0;
    ASSERT_TRUE(tolvar_is_datetime(text.data(), text.size(), &read)) << text;
    ASSERT_EQ(bits_of(read), bits_of(seconds)) << text;
    // One digit fewer, rounded either way, reads back to another instant.
    const size_t point = text.find('.');
    if (point == std::string::npos) continue;
    // Takes off the final Z and all up to the point: "2024-01-31T09:30:00.25Z" has 23 characters
    // with the point at 19, leaving 2 digits.
    const size_t digits = text.size() - 1 - point - 1;
    char shorter[64];
    const double whole = std::floor(seconds);
    snprintf(shorter, sizeof shorter, "%.*f", (int)digits - 1, seconds - whole);
    // Adding 1 skips the "0" before the point in a text such as "0.2". With a single digit the
    // point goes too, so "59.5Z" becomes "59Z".
    std::string fewer = text.substr(0, point) + (digits > 1 ? std::string(shorter + 1) : "") + "Z";
    if (tolvar_is_datetime(fewer.data(), fewer.size(), &read)) {
      ASSERT_NE(bits_of(read), bits_of(seconds)) << fewer;
    }
  }
}

TEST(RowText, QuotesTextOnlyWhereReadingWouldChangeIt) {
  // The text "NA" must be quoted because the bare form stands for a missing value, which is the
  // cell with the null pointer. The empty text is quoted as well.
  const TextCell texts[] = {{"plain", 5}, {"a,b", 3}, {"q\"q", 3}, {"", 0},     {"NA", 2},
                            {" x", 2},    {"x\t", 2}, {"l\nf", 3}, {nullptr, 0}};
  const int64_t rows = sizeof texts / sizeof texts[0];
  WriteColumn column = {WriteKind::string, nullptr, texts, 0};
  WriteTable table = {&column, 1, {',', {"NA", 2}, {"\n", 1}, QuoteRule::needed, nullptr, {}}, 0};
  prepare_layout(&table.layout);
  size_t bound = 0;
  // The sum of the row bounds is an upper limit for the buffer; the length format_rows returns
  // says how much of it was used.
  for (int64_t row = 0; row < rows; row++) bound += row_text_bound(table, row);
  std::vector<char> out(bound);
  const size_t len = format_rows(table, 0, rows, out.data());
  EXPECT_EQ(std::string(out.data(), len),
            "plain\n\"a,b\"\n\"q\"\"q\"\n\"\"\n\"NA\"\n\" x\"\n\"x\t\"\n\"l\nf\"\nNA\n");
}

TEST(RowText, AnyNumberOfThreadsGivesTheSameText) {
  const int64_t rows = 20000;
  std::vector<double> doubles(rows);
  std::vector<int32_t> integers(rows);
  std::vector<TextCell> texts(rows);
  std::vector<std::string> strings(rows);
  std::mt19937_64 random(3);
  for (int64_t i = 0; i < rows; i++) {
    // Magnitudes run from tiny fractions to about 1e35. The date-time column shares these values,
    // so many of its cells lie far past year 9999.
    doubles[i] = std::ldexp((double)(random() % 1000000), (int)(random() % 200) - 100);
    integers[i] = (int32_t)(random() % 2000) - 1000;
    // Up to 39 copies of one character, several of which call for quotes.
    strings[i] = std::string(random() % 40, "ab,\"\n "[random() % 6]);
    // The cells point into the strings, so `strings` must keep its size and contents until the
    // last formatting is done.
    texts[i] = {strings[i].data(), strings[i].size()};
  }
  WriteColumn columns[] = {{WriteKind::real, doubles.data(), nullptr, 0},
                           {WriteKind::integer, integers.data(), nullptr, 0},
                           {WriteKind::string, nullptr, texts.data(), 0},
                           {WriteKind::datetime, doubles.data(), nullptr, 0}};
  WriteTable table = {columns, 4, {';', {"", 0}, {"\r\n", 2}, QuoteRule::needed, nullptr, {}}, 0};
  prepare_layout(&table.layout);
  std::vector<size_t> bounds(rows);
  size_t total = 0;
  for (int64_t i = 0; i < rows; i++) total += bounds[i] = row_text_bound(table, i);
  std::vector<char> one(total), several(total);
  const size_t len = format_rows(table, 0, rows, one.data());
  for (int threads : {2, 3, 7}) {
    const size_t got =
        format_rows_in_parallel(table, 0, rows, bounds.data(), threads, several.data());
    // `several` is reused for each thread count, so only the first `got` bytes belong to this run.
    ASSERT_EQ(std::string(several.data(), got), std::string(one.data(), len)) << threads;
  }
}

std::string read_file(const char *path) {
  InputSource input{};
  InputOrigin origin{path, nullptr, 0, "/tmp", false};
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. The reading loop therefore tests for a null pass.
  EXPECT_EQ(input_open_pass(&input, &origin), INPUT_OPENED) << input.problem;
  std::vector<char> buffer(65536);
  if (input.check_whole)
    while (input_check_step(&input, buffer.data(), buffer.size()) != 0) {
    }
  std::string out;
  size_t n;
  while (input.pass != nullptr && (n = input.pass->read(buffer.data(), buffer.size())) != 0)
    out.append(buffer.data(), n);
  // Asked after the last read, so that a failure met midway is caught and not taken for the end of
  // the file.
  EXPECT_EQ(input_failure(&input), nullptr);
  input_close(&input);
  return out;
}

std::string sample_text(size_t rows) {
  std::string text = "id,value\n";
  for (size_t i = 0; i < rows; i++)
    text += std::to_string(i) + "," + std::to_string(i * 0.5) + "\n";
  return text;
}

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(OutputSink, EveryCompressionReadsBackAndAppendsAStream) {
  const std::string text = sample_text(20000);
  std::vector<std::string> endings = {".csv", ".csv.gz", ".csv.bz2", ".csv.xz"};
#ifdef TOLVAR_HAVE_ZSTD
  endings.push_back(".csv.zst");
#endif
  for (const std::string &ending : endings) {
    const std::string path = "/tmp/tolvar-write-test-" + std::to_string(getpid()) + ending;
    // The first round writes the file anew and the second appends a separately compressed stream,
    // so the reader must carry on past the first stream's end to return the text twice.
    for (bool append : {false, true}) {
      OutputSink sink;
      sink_init(&sink);
      ASSERT_TRUE(sink_open_path(&sink, path.c_str(), append, compression_of_path(path.c_str())))
          << sink.reason;
      // In pieces of every size, as the writer's batches come.
      for (size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece * 3 + 1)
        ASSERT_TRUE(sink_write(&sink, text.data() + at, std::min(piece, text.size() - at)));
      ASSERT_TRUE(sink_finish(&sink)) << sink.reason;
    }
    EXPECT_EQ(read_file(path.c_str()), text + text) << ending;
    remove(path.c_str());
  }
}

TEST(OutputSink, AnAbandonedWriteLeavesTheTargetAndNoTemporaryFile) {
  const std::string path = "/tmp/tolvar-write-abandon-" + std::to_string(getpid()) + ".csv";
  FILE *old = fopen(path.c_str(), "wb");
  fputs("old\n", old);
  fclose(old);
  OutputSink sink;
  sink_init(&sink);
  ASSERT_TRUE(sink_open_path(&sink, path.c_str(), false, Compression::gzip));
  // Copied now, because the name is still needed after the sink is released.
  const std::string temp = sink.temp_path;
  ASSERT_TRUE(sink_write(&sink, "new\n", 4));
  // Shows that the name is that of a real file, without which its absence later would prove
  // nothing.
  EXPECT_TRUE(exists(temp));
  sink_release(&sink);
  // A second release must be harmless, and must leave the target alone.
  sink_release(&sink);
  EXPECT_FALSE(exists(temp));
  EXPECT_EQ(read_file(path.c_str()), "old\n");
  remove(path.c_str());
}

TEST(OutputSink, AMissingFolderIsRefusedWithTheSystemsReason) {
  OutputSink sink;
  sink_init(&sink);
  EXPECT_FALSE(sink_open_path(&sink, "/tmp/tolvar-no-such-folder/x.csv", false, Compression::none));
  EXPECT_STREQ(sink.reason, "No such file or directory");
  // Release must also be allowed after an open that failed.
  sink_release(&sink);
}

}  // namespace
