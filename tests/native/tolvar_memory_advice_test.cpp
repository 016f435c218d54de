// Which memory the reader asks huge pages for: runs of column blocks that
// lie back to back, cut to whole 2 MiB pages, with the huge pages over the
// headers between the blocks of a run collapsed; and the advice leaves the
// memory's contents alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "read/memory_advice.h"

namespace {

// Makes the table readable as addresses: 2 * MiB is one whole huge page, so multiples of it are
// page boundaries.
constexpr uintptr_t MiB = uintptr_t(1) << 20;

// The expected ranges stand in the order they must be reported, since the test compares them by
// index. Their end is exclusive: 4 MiB starting at 2 MiB gives first 2 MiB and last 6 MiB.
struct Case {
  const char *name;
  std::vector<std::pair<uintptr_t, size_t>> blocks;  // start, bytes
  std::vector<HugePageRange> expected;
};

// The addresses are made up and point at no real memory, so this works just as long as the range
// search computes with them and never reads through them.
std::vector<HugePageRange> ranges_of(const std::vector<std::pair<uintptr_t, size_t>> &given) {
  std::vector<MemoryBlock> blocks;
  for (const auto &b : given) blocks.push_back({reinterpret_cast<char *>(b.first), b.second});
  std::vector<HugePageRange> ranges;
  for_each_huge_page_range(blocks.data(), blocks.size(),
                           [&](const HugePageRange &range) { ranges.push_back(range); });
  return ranges;
}

TEST(HugePageRanges, RunsOfBlocksCutToWholeHugePages) {
  // In the first back-to-back case the gaps are 64 bytes each, at 3 MiB - 48 and 4 MiB + 16. They
  // fall in the pages 2 to 4 and 4 to 6 MiB, which touch and become one collapsed range. In the
  // next case the gap at 8 MiB - 48 straddles a page boundary, so the pages on both sides of it, 6
  // to 10 MiB, are collapsed.
  const Case cases[] = {
      {"no blocks", {}, {}},
      {"one aligned block", {{2 * MiB, 4 * MiB}}, {{2 * MiB, 6 * MiB, false}}},
      {"one block, cut to whole pages inside it",
       {{2 * MiB + 64, 5 * MiB}},
       {{4 * MiB, 6 * MiB, false}}},
      {"one block with no whole page inside", {{2 * MiB + 64, 3 * MiB}}, {}},
      {"a small block", {{2 * MiB, 4096}}, {}},
      {"blocks back to back form one run; the pages over their gaps touch and are joined",
       {{2 * MiB - 48, MiB}, {3 * MiB + 16, MiB}, {4 * MiB + 80, 2 * MiB}},
       {{2 * MiB, 6 * MiB, false}, {2 * MiB, 6 * MiB, true}}},
      {"only the pages over the gaps are collapsed",
       {{2 * MiB - 48, 6 * MiB}, {8 * MiB + 16, 6 * MiB}, {14 * MiB + 80, 6 * MiB}},
       {{2 * MiB, 20 * MiB, false}, {6 * MiB, 10 * MiB, true}, {14 * MiB, 16 * MiB, true}}},
      {"given out of order",
       {{3 * MiB + 16, 3 * MiB}, {2 * MiB - 48, MiB}},
       {{2 * MiB, 6 * MiB, false}, {2 * MiB, 4 * MiB, true}}},
      {"a gap of 256 bytes still joins",
       {{2 * MiB, MiB}, {3 * MiB + 256, MiB + 4096}},
       {{2 * MiB, 4 * MiB, false}, {2 * MiB, 4 * MiB, true}}},
      {"a gap of 257 bytes parts the runs",
       {{2 * MiB, 3 * MiB}, {5 * MiB + 257, 3 * MiB}},
       {{2 * MiB, 4 * MiB, false}, {6 * MiB, 8 * MiB, false}}},
      {"overlapping blocks are not a run",
       {{2 * MiB, 2 * MiB}, {3 * MiB, 3 * MiB}},
       {{2 * MiB, 4 * MiB, false}, {4 * MiB, 6 * MiB, false}}},
  };
  for (const Case &c : cases) {
    std::vector<HugePageRange> got = ranges_of(c.blocks);
    // Must stop the test on a mismatch, because the loop below indexes the expected ranges by the
    // size of the result.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_EQ(got[k].first, c.expected[k].first) << c.name << ", range " << k;
      EXPECT_EQ(got[k].last, c.expected[k].last) << c.name << ", range " << k;
      EXPECT_EQ(got[k].collapse, c.expected[k].collapse) << c.name << ", range " << k;
    }
  }
}

// Real advice, collapsing included, over memory that already holds data.
TEST(HugePageRanges, AdviceKeepsTheContents) {
  // Large enough to hold several whole huge pages wherever malloc places it.
  const size_t bytes = 12 * MiB;
  unsigned char *memory = static_cast<unsigned char *>(malloc(bytes));
  ASSERT_NE(memory, nullptr);
  // The multiplier is odd, so 256 bytes in a row take 256 different values and a page that came
  // back zeroed would show.
  for (size_t k = 0; k < bytes; k++) memory[k] = static_cast<unsigned char>(k * 131 + 7);
  // Given in descending order with a 64-byte gap at 6 MiB, small enough to join the two into one
  // run with a page to collapse.
  MemoryBlock blocks[] = {{reinterpret_cast<char *>(memory) + 6 * MiB + 64, 6 * MiB - 64},
                          {reinterpret_cast<char *>(memory), 6 * MiB}};
  for (bool collapse_gaps : {true, false}) {
    advise_huge_pages(blocks, 2, collapse_gaps);
    for (size_t k = 0; k < bytes; k++)
      ASSERT_EQ(memory[k], static_cast<unsigned char>(k * 131 + 7)) << "byte " << k;
  }
  free(memory);
}

}  // namespace
