// The vectorised scanner: its 64-byte block kernels against byte-at-a-time
// references, and the engine against the compatible one.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vector_kernels.h"

namespace {

using namespace vex;

// Random blocks over an alphabet that makes quotes, separators and line
// ends frequent, so that every mask has work to do.
std::string random_block(std::mt19937_64 &rng) {
  static const char alphabet[] = "\"\",,\r\n\nab;x\xff";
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
    block_masks masks = classify_block(bytes, ';', true);
    EXPECT_EQ(masks.quote, reference_match(block, '"'));
    EXPECT_EQ(masks.delimiter, reference_match(block, ';'));
    EXPECT_EQ(masks.lf, reference_match(block, '\n'));
    EXPECT_EQ(masks.cr, reference_match(block, '\r'));
    // A delimiter above 0x7f must not be taken as a signed byte.
    EXPECT_EQ(classify_block(bytes, 0xff, true).delimiter, reference_match(block, '\xff'));
    EXPECT_EQ(classify_block(bytes, ',', false).quote, 0u);
  }
}

TEST(VectorKernels, PrefixXorIsRunningParity) {
  std::mt19937_64 rng(2);
  for (int round = 0; round < 2000; round++) {
    uint64_t bits = rng() & rng(); // sparse and dense words alike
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
    int cell_begin = static_cast<int>(rng() % 70) - 3; // often outside the block
    uint64_t cell_begin_bit = cell_begin >= 0 && cell_begin < 64 ? uint64_t{1} << cell_begin : 0;

    uint64_t quotes = reference_match(block, '"');
    uint64_t separators = reference_match(block, ',') | reference_match(block, '\r') |
                          reference_match(block, '\n');
    uint64_t inside = inside_quotes_mask(quotes, starts_inside);
    uint64_t expected = 0;
    for (int k = 0; k < 64; k++) {
      bool opening = block[k] == '"' && ((inside >> k) & 1);
      char previous = k == 0 ? before : block[k - 1];
      if (opening && !opens_after(previous) && k != cell_begin) expected |= uint64_t{1} << k;
    }
    EXPECT_EQ(misplaced_opening_quotes(quotes, inside, separators, opens_after(before),
                                       cell_begin_bit),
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
    EXPECT_EQ(row_end_mask(reference_match(block, '\r'), reference_match(block, '\n'), inside,
                           cr_before),
              expected)
        << block;
  }
}

} // namespace
