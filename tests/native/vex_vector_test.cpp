// The vectorised scanner: its 64-byte block kernels against byte-at-a-time
// references, and the engine against the compatible one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "vex/vector_kernels.h"

namespace {

using namespace vex;

// Random blocks over an alphabet that makes quotes, separators and line
// ends frequent, so that every mask has work to do.
std::string random_block(std::mt19937_64 &rng) {
  static const char alphabet[] = "\"\",,\r\n\nab;x\xff'\\";
  std::string block(BLOCK_SIZE, ' ');
  for (char &byte : block) byte = alphabet[rng() % (sizeof alphabet - 1)];
  return block;
}

uint64_t reference_match(const std::string &block, char byte) {
  uint64_t mask = 0;
  for (int k = 0; k < BLOCK_SIZE; k++)
    if (block[k] == byte) mask |= uint64_t{1} << k;
  return mask;
}

TEST(VectorKernels, ClassifyBlockMatchesEveryByteClass) {
  std::mt19937_64 rng(1);
  for (int round = 0; round < 2000; round++) {
    std::string block = random_block(rng);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(block.data());
    row_block_masks rows = classify_row_block(bytes, make_block_classes(';', '"'));
    EXPECT_EQ(rows.quote, reference_match(block, '"'));
    EXPECT_EQ(rows.lf, reference_match(block, '\n'));
    EXPECT_EQ(rows.cr, reference_match(block, '\r'));
    EXPECT_EQ(classify_row_block(bytes, make_block_classes(';', 0)).quote, 0u);
    cell_block_masks cells = classify_cell_block(bytes, make_block_classes(';', '"'));
    EXPECT_EQ(cells.quote, reference_match(block, '"'));
    EXPECT_EQ(cells.separators, reference_match(block, ';') | reference_match(block, '\n') |
                                    reference_match(block, '\r'));
    cells = classify_cell_block(bytes, make_block_classes(';', '\''));
    EXPECT_EQ(cells.quote, reference_match(block, '\''));
    EXPECT_EQ(escape_mask(bytes), reference_match(block, '\\'));
    // A delimiter above 0x7f must not be taken as a signed byte.
    EXPECT_EQ(classify_cell_block(bytes, make_block_classes(0xff, 0)).separators,
              reference_match(block, '\xff') | reference_match(block, '\n') |
                  reference_match(block, '\r'));
    EXPECT_EQ(classify_cell_block(bytes, make_block_classes(',', 0)).quote, 0u);
  }
}

TEST(VectorKernels, PrefixXorIsRunningParity) {
  std::mt19937_64 rng(2);
  for (int round = 0; round < 2000; round++) {
    uint64_t bits = rng() & rng();  // sparse and dense words alike
    if (round == 0) bits = 0;
    if (round == 1) bits = ~uint64_t{0};
    if (round == 2) bits = uint64_t{1} << 63;
    uint64_t expected = 0, parity = 0;
    for (int k = 0; k < 64; k++) {
      parity ^= (bits >> k) & 1;
      expected |= parity << k;
    }
    EXPECT_EQ(prefix_xor(bits), expected) << bits;
  }
}

// Walks a block byte by byte the way a quote state machine does: every
// quote flips the state; an opening quote is inside, a closing one is not.
uint64_t reference_inside(const std::string &block, bool inside) {
  uint64_t mask = 0;
  for (int k = 0; k < BLOCK_SIZE; k++) {
    if (block[k] == '"') inside = !inside;
    if (inside) mask |= uint64_t{1} << k;
  }
  return mask;
}

TEST(VectorKernels, InsideMaskFollowsQuotesFromEitherStartState) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 2000; round++) {
    std::string block = random_block(rng);
    uint64_t quotes = reference_match(block, '"');
    for (bool starts_inside : {false, true})
      EXPECT_EQ(inside_quotes_mask(quotes, starts_inside), reference_inside(block, starts_inside));
  }
  // The top bit carries the state into the next block.
  EXPECT_EQ(inside_quotes_mask(1, false) >> 63, 1u);
  EXPECT_EQ(inside_quotes_mask(uint64_t{1} << 63, true) >> 63, 0u);
}

bool opens_after(char byte) { return byte == ',' || byte == '\r' || byte == '\n' || byte == '"'; }

TEST(VectorKernels, MisplacedOpeningQuotesFollowTheByteRule) {
  std::mt19937_64 rng(4);
  for (int round = 0; round < 4000; round++) {
    std::string block = random_block(rng);
    char before = "a,\"\n"[rng() % 4];
    bool starts_inside = rng() % 2;
    int cell_begin = static_cast<int>(rng() % 70) - 3;  // often outside the block
    uint64_t cell_begin_bit = cell_begin >= 0 && cell_begin < 64 ? uint64_t{1} << cell_begin : 0;

    uint64_t quotes = reference_match(block, '"');
    uint64_t separators =
        reference_match(block, ',') | reference_match(block, '\r') | reference_match(block, '\n');
    uint64_t inside = inside_quotes_mask(quotes, starts_inside);
    uint64_t expected = 0;
    for (int k = 0; k < 64; k++) {
      bool opening = block[k] == '"' && ((inside >> k) & 1);
      char previous = k == 0 ? before : block[k - 1];
      if (opening && !opens_after(previous) && k != cell_begin) expected |= uint64_t{1} << k;
    }
    EXPECT_EQ(
        misplaced_opening_quotes(quotes, inside, separators, opens_after(before), cell_begin_bit),
        expected)
        << block;
  }
}

TEST(VectorKernels, RowEndsSkipTheLfOfCrLf) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 4000; round++) {
    std::string block = random_block(rng);
    bool cr_before = rng() % 2;
    bool starts_inside = rng() % 2;
    uint64_t inside = inside_quotes_mask(reference_match(block, '"'), starts_inside);
    uint64_t expected = 0;
    for (int k = 0; k < 64; k++) {
      if ((inside >> k) & 1) continue;
      bool after_cr = k == 0 ? cr_before : block[k - 1] == '\r';
      if (block[k] == '\r' || (block[k] == '\n' && !after_cr)) expected |= uint64_t{1} << k;
    }
    EXPECT_EQ(
        row_end_mask(reference_match(block, '\r'), reference_match(block, '\n'), inside, cr_before),
        expected)
        << block;
  }
}

TEST(VectorKernels, LineEndWindowAndBitHelpers) {
  std::mt19937_64 rng(6);
  for (int round = 0; round < 2000; round++) {
    std::string block = random_block(rng);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(block.data());
    uint64_t line_ends = reference_match(block, '\r') | reference_match(block, '\n');
    EXPECT_EQ(line_end_mask16(bytes), line_ends & 0xffff);
    EXPECT_EQ(line_end_mask16(bytes + 16), (line_ends >> 16) & 0xffff);
    uint64_t bits = rng() | uint64_t{1} << (rng() % 64);
    int low = 0, high = 63;
    while (!((bits >> low) & 1)) low++;
    while (!((bits >> high) & 1)) high--;
    EXPECT_EQ(lowest_bit(bits), static_cast<uint64_t>(low));
    EXPECT_EQ(highest_bit(bits), static_cast<uint64_t>(high));
    EXPECT_EQ(clear_lowest_bit(bits), bits & ~(uint64_t{1} << low));
  }
}

}  // namespace

// ---- The engine ------------------------------------------------------------

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "vex.h"
#include "vex_test_support.h"

namespace {

using vextest::cell;
using vextest::row;

using vextest::texts_of;

struct Parse {
  std::vector<row> rows;
  std::vector<uint64_t> row_cell_counts;  // vex_cell_count in the row handler
  std::vector<vextest::warning> warnings;
  std::vector<std::string> handled;  // texts given to the cell handler
  vex_parse_status status = VEX_PARSE_OK;
  vex_parse_status after = VEX_PARSE_OK;  // a further push after the parse
  vex_csv_parser *parser = nullptr;
  uint64_t cells_after_row = 0;  // the row handler of this row clears skip_cells
  uint64_t abort_after_row = 0;  // the row handler of this row calls vex_abort
};

void record_row(void *context) {
  Parse *parse = static_cast<Parse *>(context);
  parse->rows.push_back(vextest::current_row(parse->parser));
  parse->row_cell_counts.push_back(vex_cell_count(parse->parser));
  if (parse->rows.size() == parse->cells_after_row) vex_set_skip_cells(parse->parser, 0);
  if (parse->rows.size() == parse->abort_after_row) vex_abort(parse->parser);
}

void record_handled_cell(void *context, unsigned char *text, uint64_t len) {
  static_cast<Parse *>(context)->handled.emplace_back(reinterpret_cast<const char *>(text), len);
}

struct ParseSetup {
  unsigned char mode = VEX_MODE_VECTOR;
  unsigned char delimiter = ',';
  bool crlf_rows_only = false;
  bool quotes_as_data = false;
  bool skip_cells = false;
  bool cell_handler = false;
  unsigned char bad_utf8_replacement = 0;
  uint32_t max_cells = 0;
  uint32_t max_row_size = 1024;  // a 4096-byte buffer: longer inputs take several fills
  std::vector<uint32_t> column_filter;
  uint64_t cells_after_row = 0;
  uint64_t abort_after_row = 0;
  bool deliver_leading_blank_rows = true;  // rows go straight to the handlers
  uint32_t skip_head = 0;
  uint32_t header_join_rows = 0;
};

// Pushes the input in pieces whose sizes come from piece_size(offset), and
// finishes.
template <class PieceSize>
Parse parse_in_pieces(const ParseSetup &setup, const std::string &input, PieceSize piece_size) {
  Parse result;
  result.cells_after_row = setup.cells_after_row;
  result.abort_after_row = setup.abort_after_row;
  vex_options options{};
  options.mode = setup.mode;
  options.delimiter = setup.delimiter;
  options.crlf_rows_only = setup.crlf_rows_only;
  options.quotes_as_data = setup.quotes_as_data;
  options.max_cells = setup.max_cells;
  options.bad_utf8_replacement = setup.bad_utf8_replacement;
  options.max_row_size = setup.max_row_size;
  options.deliver_leading_blank_rows = setup.deliver_leading_blank_rows;
  options.skip_head = setup.skip_head;
  options.header_join_rows = setup.header_join_rows;
  options.row_handler = record_row;
  if (setup.cell_handler) options.cell_handler = record_handled_cell;
  options.context = &result;
  options.warn = vextest::record_warning;
  options.warn_context = &result.warnings;
  vex_csv_parser *parser = vex_new(&options);
  result.parser = parser;
  if (setup.skip_cells) vex_set_skip_cells(parser, 1);
  if (!setup.column_filter.empty())
    vex_set_column_filter(parser, setup.column_filter.data(),
                          static_cast<uint32_t>(setup.column_filter.size()));

  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.data());
  for (size_t at = 0; at < input.size();) {
    size_t piece = std::min(piece_size(at), input.size() - at);
    result.status = vex_parse_bytes(parser, bytes + at, piece);
    at += piece;
    if (result.status != VEX_PARSE_OK) break;
  }
  if (result.status == VEX_PARSE_OK) result.status = vex_finish(parser);
  result.after = vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>("x\n"), 2);
  vex_delete(parser);
  result.parser = nullptr;
  return result;
}

// Pieces of random sizes (seeded), often tiny; seed 0 pushes the whole input.
Parse parse(const ParseSetup &setup, const std::string &input, uint32_t cut_seed = 0) {
  std::mt19937 cuts(cut_seed);
  return parse_in_pieces(setup, input, [&](size_t) {
    return cut_seed == 0 ? input.size() : 1 + cuts() % (cuts() % 4 == 0 ? 8 : 300);
  });
}

Parse parse_in_two(const ParseSetup &setup, const std::string &input, size_t cut) {
  return parse_in_pieces(setup, input, [&](size_t at) { return at == 0 ? cut : input.size(); });
}

ParseSetup compatible(ParseSetup setup) {
  setup.mode = VEX_MODE_COMPAT;
  return setup;
}

// What the compatible engine makes of a cell that mode 3 leaves as it
// stands: enclosing quotes removed, doubled quotes made single.
std::string unquote(const std::string &cell) {
  if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') return cell;
  std::string text;
  for (size_t i = 1; i + 1 < cell.size(); i++) {
    text += cell[i];
    if (cell[i] == '"') i++;
  }
  return text;
}

std::vector<std::vector<std::string>> texts(const Parse &parsed, bool unquoted) {
  std::vector<std::vector<std::string>> rows;
  for (const row &r : parsed.rows) {
    rows.emplace_back();
    for (const cell &c : r) rows.back().push_back(unquoted ? unquote(c.text) : c.text);
  }
  return rows;
}

// Standard CSV: cells plain or quoted (holding delimiters, quotes, CR, LF
// and CR LF), empty cells and lines, rows ended by LF, CR or CR LF, with or
// without a final row end. Cell sizes span the 64-byte blocks.
std::string generate_csv(std::mt19937 &rng, char delimiter, size_t rows) {
  static const char plain[] = "abcxyz019 .-_\t";
  static const char *const row_ends[] = {"\n", "\r", "\r\n"};
  std::string out;
  for (size_t r = 0; r < rows; r++) {
    size_t cells = rng() % 6 == 0 ? 1 : 1 + rng() % 8;
    for (size_t c = 0; c < cells; c++) {
      if (c > 0) out += delimiter;
      size_t len = rng() % 4 == 0 ? rng() % 150 : rng() % 12;
      if (rng() % 3 == 0) {
        out += '"';
        for (size_t i = 0; i < len; i++) {
          unsigned pick = rng() % 20;
          if (pick == 0)
            out += "\"\"";
          else if (pick == 1)
            out += delimiter;
          else if (pick == 2)
            out += '\n';
          else if (pick == 3)
            out += '\r';
          else if (pick == 4)
            out += "\r\n";
          else
            out += plain[rng() % (sizeof plain - 1)];
        }
        out += '"';
      } else {
        for (size_t i = 0; i < len; i++) out += plain[rng() % (sizeof plain - 1)];
      }
    }
    if (r + 1 < rows || rng() % 2) out += row_ends[rng() % 3];
  }
  return out;
}

TEST(VectorEngine, StandardCsvGivesTheCompatibleRowsAndCells) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; round++) {
    char delimiter = round % 3 == 0 ? ';' : ',';
    size_t rows = round % 4 == 0 ? 1 + rng() % 3 : 1 + rng() % 120;  // short inputs too
    std::string input = generate_csv(rng, delimiter, rows);
    ParseSetup vector;
    vector.delimiter = delimiter;
    vector.cell_handler = round % 2;  // with and without the per-cell work

    Parse expected = parse(compatible(vector), input, round);
    ASSERT_EQ(expected.status, VEX_PARSE_OK);
    for (uint32_t cut_seed : {0u, 1000u + round, 2000u + round}) {
      Parse got = parse(vector, input, cut_seed);
      ASSERT_EQ(got.status, VEX_PARSE_OK) << "round " << round << " cut " << cut_seed;
      ASSERT_EQ(texts(got, true), texts(expected, false))
          << "round " << round << " cut " << cut_seed << " input " << input;
      for (const row &r : got.rows)
        for (const cell &each : r) ASSERT_EQ(each.quoted, 0u);
    }
  }
}

TEST(VectorEngine, CrlfRowsOnlyGivesExactlyTheCompatibleResult) {
  std::mt19937 rng(12);
  for (int round = 0; round < 100; round++) {
    std::string input = generate_csv(rng, ',', 1 + rng() % 60);
    if (round % 2) input += "a\"b\",c\rd\ne\r\n";  // lenient input is fine here too
    ParseSetup vector;
    vector.crlf_rows_only = true;
    Parse expected = parse(compatible(vector), input, round + 1);
    Parse got = parse(vector, input, round + 1);
    ASSERT_EQ(got.status, expected.status);
    ASSERT_EQ(got.rows, expected.rows) << input;
    ASSERT_EQ(texts_of(got.warnings), texts_of(expected.warnings));
  }
}

TEST(VectorEngine, RowOnlyScanningCountsEveryRow) {
  std::mt19937 rng(13);
  for (int round = 0; round < 200; round++) {
    std::string input = generate_csv(rng, ',', 1 + rng() % 150);
    ParseSetup rows_only;
    rows_only.skip_cells = true;
    Parse expected = parse(compatible(ParseSetup()), input, round + 1);
    for (uint32_t cut_seed : {0u, 500u + round}) {
      Parse got = parse(rows_only, input, cut_seed);
      ASSERT_EQ(got.status, VEX_PARSE_OK);
      ASSERT_EQ(got.rows.size(), expected.rows.size()) << input;
      // Only the last row, closed by the end of input, can carry a cell.
      for (size_t r = 0; r + 1 < got.rows.size(); r++) ASSERT_EQ(got.row_cell_counts[r], 0u);
    }
  }
}

TEST(VectorEngine, ClearingSkipCellsInARowHandlerBringsCellsBack) {
  std::mt19937 rng(14);
  for (int round = 0; round < 200; round++) {
    std::string input = generate_csv(rng, ',', 2 + rng() % 100);
    Parse expected = parse(compatible(ParseSetup()), input, round + 1);
    ParseSetup switching;
    switching.skip_cells = true;
    switching.cells_after_row = 1 + rng() % expected.rows.size();
    Parse got = parse(switching, input, round + 1);
    ASSERT_EQ(got.status, VEX_PARSE_OK);
    ASSERT_EQ(got.rows.size(), expected.rows.size());
    std::vector<std::vector<std::string>> want = texts(expected, false);
    std::vector<std::vector<std::string>> have = texts(got, true);
    for (size_t r = switching.cells_after_row; r < have.size(); r++)
      ASSERT_EQ(have[r], want[r]) << "row " << r << " of " << input;
  }
}

// ---- Cases, each where the byte loop takes it and inside a full block ----

using Texts = std::vector<std::vector<std::string>>;

const std::string padding_row = std::string(69, 'p') + "\n";
const std::vector<std::string> padding_cells = {std::string(69, 'p')};

// The case alone (shorter than a block: the byte loop), and between two
// padding rows (inside the second full block).
struct Placement {
  std::string input;
  size_t rows_before;
};
std::vector<Placement> placements(const std::string &input) {
  return {{input, 0}, {padding_row + input + padding_row, 1}};
}

Texts placed_rows(const Placement &placement, const Texts &rows) {
  Texts out;
  if (placement.rows_before) out.push_back(padding_cells);
  out.insert(out.end(), rows.begin(), rows.end());
  if (placement.rows_before) out.push_back(padding_cells);
  return out;
}

TEST(VectorEngine, CellsAreDeliveredAsTheyStand) {
  struct Case {
    std::string input;
    Texts rows;
  } cases[] = {
      {"\"a,b\"\n", {{"\"a,b\""}}},
      {"\"a\"\"b\"\n", {{"\"a\"\"b\""}}},
      {"\"ab\"c\n", {{"\"ab\"c"}}},  // text after a closing quote is allowed
      {"x,\"a\nb\r\nc\",y\r\n", {{"x", "\"a\nb\r\nc\"", "y"}}},
      {"\"\"\n", {{"\"\""}}},
      {"\"\"\"\"\n", {{"\"\"\"\""}}},
      {"a,,\rb\r\n\n", {{"a", "", ""}, {"b"}, {""}}},
      {"a,\"\"\"x\"\"\",\"\",b\n", {{"a", "\"\"\"x\"\"\"", "\"\"", "b"}}},
  };
  for (const Case &c : cases) {
    for (bool cell_handler : {false, true}) {
      for (const Placement &placement : placements(c.input)) {
        ParseSetup setup;
        setup.cell_handler = cell_handler;
        Parse got = parse(setup, placement.input);
        EXPECT_EQ(got.status, VEX_PARSE_OK);
        EXPECT_EQ(texts(got, false), placed_rows(placement, c.rows)) << c.input;
        // Every cell is raw with quoted byte 0, the last of a row as well.
        for (const row &r : got.rows)
          for (const cell &each : r) EXPECT_EQ(each.quoted, 0u) << c.input;
        if (cell_handler) {
          std::vector<std::string> stored;
          for (const auto &row : texts(got, false))
            stored.insert(stored.end(), row.begin(), row.end());
          EXPECT_EQ(got.handled, stored) << c.input;
        }
      }
    }
  }
}

TEST(VectorEngine, GivesUpOnQuotesStandardCsvDoesNotAllow) {
  struct Case {
    std::string input;
    size_t good_rows;  // rows that end before the offending quote
  } cases[] = {{"ab\"c\n", 0},
               {"\"ab\"c\"d\n", 0},
               {"a,b\"\n", 0},
               {"a,\"b\" \"\n", 0},
               {"x\r\na\"\"\n", 1}};
  for (const Case &c : cases) {
    const std::string &input = c.input;
    for (const Placement &placement : placements(input)) {
      Parse got = parse(ParseSetup(), placement.input);
      EXPECT_EQ(got.status, VEX_PARSE_NON_STANDARD) << input;
      EXPECT_STREQ(vex_parse_status_desc(got.status),
                   "Non-standard CSV detected by fast SIMD engine; retry with VEX_MODE_COMPAT");
      EXPECT_EQ(got.after, VEX_PARSE_CANCELLED) << input;  // the parser stays stopped
      // Rows ended before the offending block (or quote) are delivered.
      EXPECT_LE(got.rows.size(), placement.rows_before + c.good_rows) << input;
    }
  }
}

TEST(VectorEngine, QuotesAsDataAreOrdinaryBytes) {
  for (const Placement &placement : placements("\"a,b\"\n\"\"\"\n")) {
    ParseSetup setup;
    setup.quotes_as_data = true;
    Parse got = parse(setup, placement.input);
    EXPECT_EQ(got.status, VEX_PARSE_OK);
    EXPECT_EQ(texts(got, false), placed_rows(placement, {{"\"a", "b\""}, {"\"\"\""}}));
    for (const row &r : got.rows)
      for (const cell &each : r) EXPECT_EQ(each.quoted, 1u);
  }
}

TEST(VectorEngine, ExtraCellsAreCountedAndWarnedAbout) {
  for (const Placement &placement : placements("a,b,c,d\n")) {
    ParseSetup setup;
    setup.max_cells = 2;
    setup.cell_handler = true;
    Parse got = parse(setup, placement.input);
    Texts want = {{"a", "b"}};
    if (placement.rows_before) want = {{padding_cells[0]}, {"a", "b"}, {padding_cells[0]}};
    EXPECT_EQ(texts(got, false), want);
    EXPECT_EQ(texts_of(got.warnings),
              std::vector<std::string>{"Warning: number of columns (4) exceeds row max (2)\n"});
    EXPECT_EQ(got.handled.size(), 4 + 2 * placement.rows_before);  // every cell reaches the handler
  }
}

TEST(VectorEngine, ColumnFilterDecidesWhatTheCellHandlerSees) {
  for (const Placement &placement : placements("a,b,c\nd,e,f\r\n")) {
    ParseSetup setup;
    setup.cell_handler = true;
    setup.column_filter = {1};
    Parse got = parse(setup, placement.input);
    EXPECT_EQ(got.handled, (std::vector<std::string>{"b", "e"}));
    size_t first = placement.rows_before;
    EXPECT_EQ(got.row_cell_counts[first], 3u);
    EXPECT_EQ(got.row_cell_counts[first + 1], 3u);
  }
}

TEST(VectorEngine, MalformedUtf8IsRepairedInEveryCell) {
  for (const Placement &placement : placements("\xff"
                                               "a,b\xfe\n")) {
    ParseSetup setup;
    setup.bad_utf8_replacement = '?';
    Parse got = parse(setup, placement.input);
    EXPECT_EQ(got.rows[placement.rows_before][0].text, "?a");
    EXPECT_EQ(got.rows[placement.rows_before][1].text, "b?");
  }
}

TEST(VectorEngine, AbortInARowHandlerStopsTheScan) {
  for (const Placement &placement : placements("a\nb\nc\n")) {
    ParseSetup setup;
    setup.abort_after_row = placement.rows_before + 1;
    Parse got = parse(setup, placement.input);
    EXPECT_EQ(got.status, VEX_PARSE_CANCELLED);
    EXPECT_EQ(got.rows.size(), placement.rows_before + 1);
    EXPECT_EQ(got.after, VEX_PARSE_CANCELLED);
  }
}

// However the bytes are cut into two pushes, the rows are those of the
// whole input: quotes, doubled quotes and CR LF split across fills included.
TEST(VectorEngine, EveryCutIntoTwoFillsGivesTheSameRows) {
  std::string input = padding_row + "x,\"a\"\"b\"\r\n\"c\r\nd\"\"\",\"\"\ne\r\n\"f\",\"g\"\"\"" +
                      "\r\n" + padding_row + "h\r";
  for (bool skip : {false, true}) {
    ParseSetup setup;
    setup.skip_cells = skip;
    Parse whole = parse(setup, input);
    ASSERT_EQ(whole.status, VEX_PARSE_OK);
    for (size_t cut = 1; cut < input.size(); cut++) {
      Parse got = parse_in_two(setup, input, cut);
      ASSERT_EQ(got.status, VEX_PARSE_OK) << cut;
      ASSERT_EQ(got.rows, whole.rows) << "cut at " << cut;
    }
  }
}

std::vector<size_t> cell_counts(const Parse &parsed) {
  std::vector<size_t> counts;
  for (const row &r : parsed.rows) counts.push_back(r.size());
  return counts;
}

// Any bytes, options and cutting: no crash (the sanitizer build checks every
// access), a clean status, and wherever mode 3 does not give up, the rows
// and cell counts of the compatible engine.
TEST(VectorEngine, AnyBytesGiveCleanResults) {
  std::mt19937 rng(15);
  static const char alphabet[] = "\"\",;\r\n\nab \xff\xc3\xa9";
  for (int round = 0; round < 600; round++) {
    std::string input(rng() % 3 == 0 ? rng() % 6000 : rng() % 300, ' ');
    for (char &byte : input) byte = alphabet[rng() % (sizeof alphabet - 1)];
    if (rng() % 4 == 0) input = generate_csv(rng, ',', 1 + rng() % 40) + input.substr(0, 5);
    ParseSetup setup;
    setup.delimiter = rng() % 2 ? ',' : ';';
    setup.max_cells = rng() % 3 == 0 ? 1 + rng() % 3 : 0;
    setup.cell_handler = rng() % 2;
    setup.bad_utf8_replacement = rng() % 3 == 0 ? '?' : 0;
    setup.max_row_size = 16;  // a 4096-byte buffer: long rows are truncated
    if (rng() % 3 == 0) setup.column_filter = {0, 2};
    if (rng() % 4 == 0) setup.skip_cells = true;
    uint32_t cut_seed = rng() % 2 ? 0 : round + 1;
    Parse got = parse(setup, input, cut_seed);
    ASSERT_TRUE(got.status == VEX_PARSE_OK || got.status == VEX_PARSE_NON_STANDARD) << got.status;
    // Whether the engine gives up, and the rows when it does not, depend on
    // the bytes alone, not on how they arrive.
    Parse recut = parse(setup, input, round + 1000);
    ASSERT_EQ(recut.status, got.status) << "round " << round;
    if (got.status == VEX_PARSE_OK) {
      ASSERT_EQ(recut.rows, got.rows) << "round " << round;
    }
    if (got.status != VEX_PARSE_OK || setup.skip_cells) continue;
    Parse expected = parse(compatible(setup), input, cut_seed);
    bool truncated = false;
    for (const std::string &warning : texts_of(expected.warnings))
      truncated |= warning.find("truncated") != std::string::npos;
    if (truncated) continue;
    ASSERT_EQ(cell_counts(got), cell_counts(expected)) << "round " << round;
  }
}

std::vector<std::string> unquoted(const std::vector<std::string> &cells) {
  std::vector<std::string> out;
  for (const std::string &cell : cells) out.push_back(unquote(cell));
  return out;
}

// Leading rows pass through the parser's own handlers before the caller's
// are installed, in the middle of a fill: from then on every cell reaches
// the caller's cell handler, as with the compatible engine.
TEST(VectorEngine, HeaderHandlingGivesTheCompatibleRows) {
  std::mt19937 rng(16);
  for (int round = 0; round < 60; round++) {
    std::string input = "\n\r\nh1,h2\nskip me\nj1,j2,j3\n" + generate_csv(rng, ',', 1 + rng() % 80);
    ParseSetup setup;
    setup.cell_handler = true;
    setup.deliver_leading_blank_rows = round % 2;
    setup.skip_head = round % 3;
    setup.header_join_rows = round % 4 == 0 ? 2 : 0;
    Parse expected = parse(compatible(setup), input, round + 1);
    Parse got = parse(setup, input, round + 1);
    ASSERT_EQ(got.status, VEX_PARSE_OK);
    ASSERT_EQ(texts(got, true), texts(expected, false)) << "round " << round;
    ASSERT_EQ(unquoted(got.handled), expected.handled) << "round " << round;
  }
}

// The end of input closes a last row that has no row end: its last cell is
// delivered as every other cell of this engine is.
TEST(VectorEngine, TheLastCellAtTheEndOfInputIsLikeEveryOther) {
  for (const std::string &input : {std::string("a,b;\"c,d\""), padding_row + "a,b;\"c,d\""}) {
    ParseSetup setup;
    setup.delimiter = ';';
    setup.cell_handler = true;
    setup.column_filter = {0};
    Parse got = parse(setup, input);
    ASSERT_FALSE(got.rows.empty());
    EXPECT_EQ(got.rows.back(), (row{{"a,b", 0}, {"\"c,d\"", 0}}));
    EXPECT_EQ(got.handled.back(), "a,b");  // column 1 is not selected
  }
}

TEST(VectorEngine, AnUnclosedQuoteAtTheEndIsWarnedAboutAndKeptRaw) {
  struct Case {
    std::string input;
    row last;
    std::vector<std::string> warnings;
  } cases[] = {
      {"x\na,\"bc", {{"a", 0}, {"\"bc", 0}}, {"Warning: unclosed quote at end of input\n"}},
      {"x\na,\"b\nc\"", {{"a", 0}, {"\"b\nc\"", 0}}, {}},  // the last byte closes the quotes
  };
  for (const Case &c : cases) {
    for (uint32_t cut_seed : {0u, 3u}) {
      Parse got = parse(ParseSetup(), c.input, cut_seed);
      EXPECT_EQ(got.status, VEX_PARSE_OK);
      EXPECT_EQ(got.rows.back(), c.last) << c.input;
      EXPECT_EQ(texts_of(got.warnings), c.warnings) << c.input;
    }
  }
}

// A row longer than the buffer: the part that fits is delivered, the rest
// goes to the truncated-tail handler, and the rows after it are whole.
TEST(VectorEngine, ARowLongerThanTheBufferIsCutLikeInTheCompatibleEngine) {
  std::string long_row;
  for (int i = 0; i < 700; i++) long_row += i % 3 ? "abcdefg," : "\"q,\"\"x\",";
  for (int shift = 0; shift < 12; shift++) {  // the cut falls inside and outside quotes
    std::string input = "a,b\n" + std::string(shift, 'w') + "," + long_row + "z\n\"c\",d\r\ne,f\n";
    uint32_t cut_seed = shift % 2 ? 0 : shift;
    ParseSetup vector;
    vector.max_row_size = 16;  // a 4096-byte buffer
    Parse expected = parse(compatible(vector), input, cut_seed);
    Parse got = parse(vector, input, cut_seed);
    EXPECT_EQ(got.status, VEX_PARSE_OK);
    EXPECT_EQ(texts_of(got.warnings), texts_of(expected.warnings));
    ASSERT_EQ(got.rows.size(), expected.rows.size());
    ASSERT_EQ(got.rows.size(), 4u);
    EXPECT_EQ(got.rows[0], expected.rows[0]);
    EXPECT_EQ(got.rows[1].size(), expected.rows[1].size());
    EXPECT_EQ(texts(got, true)[2], texts(expected, false)[2]);
    EXPECT_EQ(got.rows[3], expected.rows[3]);
  }
}

}  // namespace
