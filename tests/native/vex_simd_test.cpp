// The byte-vector primitives must give the masks that looking at one byte
// at a time gives: every byte value in every lane, and random windows. The
// vex suites are built twice, over the primitives of the processor (SSE2,
// NEON) and over the plain word-at-a-time form, so both forms meet the same
// inputs here. The block kernels of the two delimited engines, built over
// them, must agree with each other.
#include <gtest/gtest.h>

#include <random>
#include <string>

// Both engines' kernels in one source: their names must not clash.
#include "vex/scan_kernel.h"
#include "vex/vector_kernels.h"

namespace {

namespace simd = vex::simd;

using Window = unsigned char[16];

template <class Chosen>
uint32_t reference_mask16(const Window &window, Chosen chosen) {
  uint32_t mask = 0;
  for (int k = 0; k < 16; ++k)
    if (chosen(window[k])) mask |= uint32_t{1} << k;
  return mask;
}

// Windows in which the byte looked for is frequent, at random places.
void fill_window(Window &window, std::mt19937_64 &rng, unsigned char frequent) {
  for (unsigned char &byte : window)
    byte = rng() % 3 == 0 ? frequent : static_cast<unsigned char>(rng());
}

TEST(SimdPrimitives, EqualFindsEveryByteValueInEveryLane) {
  std::mt19937_64 rng(1);
  for (int value = 0; value < 256; ++value) {
    const unsigned char wanted = static_cast<unsigned char>(value);
    for (int round = 0; round < 64; ++round) {
      Window window;
      fill_window(window, rng, wanted);
      const uint32_t expected =
          reference_mask16(window, [=](unsigned char byte) { return byte == wanted; });
      EXPECT_EQ(simd::to_mask16(simd::equal(simd::load16(window), simd::splat(wanted))), expected);
    }
  }
}

struct ByteRange {
  unsigned char low, high;
};

TEST(SimdPrimitives, InRangeTakesExactlyTheAsciiRange) {
  const ByteRange ranges[] = {{'0', '9'},   {'a', 'z'}, {0, 0x7F}, {0, 0},
                              {0x7F, 0x7F}, {'e', 'e'}, {1, 0x7E}};
  std::mt19937_64 rng(2);
  for (const ByteRange &range : ranges) {
    // Every byte value once in every lane, then random windows.
    for (int round = 0; round < 256 + 2000; ++round) {
      Window window;
      if (round < 256) {
        for (int k = 0; k < 16; ++k) window[k] = static_cast<unsigned char>(round + 17 * k);
      } else {
        fill_window(window, rng, range.low);
      }
      const uint32_t expected = reference_mask16(
          window, [=](unsigned char byte) { return byte >= range.low && byte <= range.high; });
      EXPECT_EQ(simd::to_mask16(simd::in_range(simd::load16(window), range.low, range.high)),
                expected);
    }
  }
}

TEST(SimdPrimitives, WordsAndBitOrKeepEveryByteInItsLane) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 20000; ++round) {
    const uint64_t low = rng(), high = rng();
    Window window;
    for (int k = 0; k < 16; ++k)
      window[k] = static_cast<unsigned char>((k < 8 ? low : high) >> (8 * (k % 8)));
    const unsigned char byte = window[rng() % 16];
    const unsigned char other = static_cast<unsigned char>(rng());
    const uint32_t expected =
        reference_mask16(window, [=](unsigned char b) { return b == byte || b == other; });
    const simd::bytes16 bytes = simd::from_words(low, high);
    const simd::bytes16 either =
        simd::bit_or(simd::equal(bytes, simd::splat(byte)), simd::equal(bytes, simd::splat(other)));
    EXPECT_EQ(simd::to_mask16(either), expected);
  }
}

TEST(SimdPrimitives, FourWindowsMakeOneMaskInOrder) {
  std::mt19937_64 rng(4);
  for (int round = 0; round < 20000; ++round) {
    uint64_t expected = rng() & rng();
    if (round == 0) expected = 0;
    if (round == 1) expected = ~uint64_t{0};
    unsigned char block[64];
    for (int k = 0; k < 64; ++k)
      block[k] = (expected >> k) & 1 ? 'x' : static_cast<unsigned char>(rng() % 'x');
    const simd::bytes16 x = simd::splat('x');
    EXPECT_EQ(simd::to_mask64(simd::equal(simd::load16(block), x),
                              simd::equal(simd::load16(block + 16), x),
                              simd::equal(simd::load16(block + 32), x),
                              simd::equal(simd::load16(block + 48), x)),
              expected);
  }
}

// The compatible engine's special bytes and the vectorised engine's
// separators are the same bytes of the same block.
TEST(BlockKernels, BothEnginesSeeTheSameSpecialBytes) {
  static const char alphabet[] = "\"\",,;\r\n\nab x\xff\x80''\\\\";
  std::mt19937_64 rng(5);
  for (int round = 0; round < 4000; ++round) {
    std::string block(vex::BLOCK_SIZE, ' ');
    for (char &byte : block) byte = alphabet[rng() % (sizeof alphabet - 1)];
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(block.data());
    const unsigned char delimiter = "\xff;,"[rng() % 3];
    // No quote byte, the double quote or the single quote; with and without
    // escapes, which need a quote byte.
    const unsigned char quote = static_cast<unsigned char>("\0\"'"[rng() % 3]);
    const vex::quoting quoting{quote, quote != 0 && rng() % 2 == 0};
    const vex::block_masks compat =
        vex::special_masks(vex::make_special_bytes(delimiter, quoting), bytes);
    const vex::block_classes classes = vex::make_block_classes(delimiter, quote);
    const vex::cell_block_masks cells = vex::classify_cell_block(bytes, classes);
    const vex::row_block_masks rows = vex::classify_row_block(bytes, classes);
    EXPECT_EQ(compat.delimiter | compat.line_end, cells.separators);
    EXPECT_EQ(compat.line_end, rows.cr | rows.lf);
    // The compatible engine finds quotes and escaping backslashes together.
    const uint64_t escapes = quoting.escapes ? vex::escape_mask(bytes) : 0;
    EXPECT_EQ(compat.quote, cells.quote | escapes);
    EXPECT_EQ(cells.quote, rows.quote);
    // The tail form reads only the bytes it is given and sees the same.
    const uint64_t count = rng() % vex::BLOCK_SIZE;
    const uint64_t kept = (uint64_t{1} << count) - 1;
    const vex::block_masks tail =
        vex::special_masks_tail(vex::make_special_bytes(delimiter, quoting), bytes, count);
    EXPECT_EQ(tail.delimiter, compat.delimiter & kept);
    EXPECT_EQ(tail.line_end, compat.line_end & kept);
    EXPECT_EQ(tail.quote, compat.quote & kept);
  }
}

TEST(BlockKernels, BitWalkingHelpers) {
  EXPECT_EQ(vex::bits_below_lowest(0), ~uint64_t{0});
  EXPECT_EQ(vex::bits_below_lowest(uint64_t{1} << 63), ~uint64_t{0} >> 1);
  EXPECT_EQ(vex::bits_below_lowest(0b101000), uint64_t{0b111});
  EXPECT_EQ(vex::lowest_bit(0b101000), 3u);
  EXPECT_EQ(vex::highest_bit(0b101000), 5u);
  EXPECT_EQ(vex::clear_lowest_bit(0b101000), uint64_t{0b100000});
}

}  // namespace
