// Where workers start: the processor some places after another among the
// allowed ones, and a move there that leaves the thread all of them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "read/parallel/processors.h"

namespace {

struct AfterCase {
  std::vector<int> allowed;
  int from;
  size_t offset;
  bool spare_from;
  int expected;
};

TEST(Processors, TheProcessorAfterAnotherCountsRoundTheAllowedOnes) {
  const AfterCase cases[] = {
      {{2, 3}, 2, 1, false, 3},        // the other of two
      {{2, 3}, 2, 2, false, 2},        // round to the maker's own
      {{2, 3}, 3, 1, false, 2},        // from the last, round to the first
      {{0, 4, 8}, 4, 1, false, 8},     //
      {{0, 4, 8}, 4, 2, false, 0},     //
      {{0, 4, 8}, 4, 5, false, 0},     // round more than once
      {{0, 4, 8}, 5, 1, false, 8},     // a maker outside the set: the first above it
      {{0, 4, 8}, 5, 2, false, 0},     //
      {{2, 3}, 0, 1, false, 2},        // below them all
      {{2, 3}, 9, 1, false, 2},        // above them all: round to the first
      {{5}, 5, 3, false, 5},           // one processor
      {{1, 2, 3, 4}, 1, 0, false, 1},  // no offset: the maker's own
      // A maker that works on keeps its processor while there are others.
      {{2, 3}, 2, 1, true, 3},
      {{2, 3}, 2, 2, true, 3},
      {{0, 4, 8}, 4, 1, true, 8},
      {{0, 4, 8}, 4, 2, true, 0},
      {{0, 4, 8}, 4, 3, true, 8},
      {{0, 4, 8}, 8, 2, true, 4},
      {{0, 4, 8}, 5, 3, true, 4},  // one outside the set takes nothing from it
      {{5}, 5, 2, true, 5},        // alone, it is shared
  };
  for (const AfterCase &c : cases)
    EXPECT_EQ(processor_after(c.allowed.data(), c.allowed.size(), c.from, c.offset, c.spare_from),
              c.expected)
        << "from " << c.from << " offset " << c.offset << (c.spare_from ? " sparing it" : "");
  EXPECT_EQ(processor_after(nullptr, 0, 3, 1, false), -1);
}

#if defined(__linux__)
std::vector<int> allowed_processors() {
  cpu_set_t set;
  std::vector<int> cpus;
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// The move is a start, not a pin: afterwards the thread may run on every
// processor it could before, on the main thread and on a new one, also for
// an unknown maker.
TEST(Processors, AMovedThreadMayRunWhereItCouldBefore) {
  const std::vector<int> before = allowed_processors();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(available_processors(), (int32_t)before.size());
  const int here = current_processor();
  EXPECT_GE(here, 0);
  for (size_t offset = 0; offset < 4; offset++) {
    move_to_processor_after(here, offset, offset % 2 == 0);
    EXPECT_EQ(allowed_processors(), before);
  }
  move_to_processor_after(-1, 1, false);
  EXPECT_EQ(allowed_processors(), before);
  std::vector<int> in_thread;
  std::thread worker([&] {
    move_to_processor_after(here, 1, true);
    in_thread = allowed_processors();
  });
  worker.join();
  EXPECT_EQ(in_thread, before);
}
#endif

}  // namespace
