// The line-end mask of the line skipper against a byte-by-byte reading of
// the same rule: LF ends a line, and so does a CR that no LF follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "io/line_ends.h"

namespace {

uint64_t line_ends_bytewise(const std::string &bytes, size_t at) {
  uint64_t mask = 0;
  for (size_t k = 0; k < 64; k++) {
    const char c = bytes[at + k];
    const char next = bytes[at + k + 1];
    if (c == '\n' || (c == '\r' && next != '\n')) mask |= uint64_t(1) << k;
  }
  return mask;
}

TEST(LineEnds, MaskMarksLfAndLoneCr) {
  std::mt19937 random(18);
  const char alphabet[] = {'a', ',', '"', '\n', '\r', '\r', '\n', 'x'};
  for (int round = 0; round < 20000; round++) {
    std::string bytes(65 + 64, 'a');
    for (char &c : bytes) c = alphabet[random() % sizeof alphabet];
    const size_t at = random() % 64;
    const auto *block = reinterpret_cast<const unsigned char *>(bytes.data()) + at;
    ASSERT_EQ(line_end_mask(block, block[64]), line_ends_bytewise(bytes, at)) << round;
  }
}

TEST(LineEnds, CrAtTheBlocksEndLooksAtTheNextByte) {
  std::string bytes(65, 'a');
  bytes[63] = '\r';
  bytes[64] = '\n';
  const auto *block = reinterpret_cast<const unsigned char *>(bytes.data());
  EXPECT_EQ(line_end_mask(block, block[64]), 0u);
  EXPECT_EQ(line_end_mask(block, 'a'), uint64_t(1) << 63);
  bytes[0] = '\n';
  EXPECT_EQ(line_end_mask(block, 'a'), (uint64_t(1) << 63) | 1u);
}

}  // namespace
