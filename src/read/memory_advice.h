// Advice to the kernel about memory the reader is about to fill.
#ifndef TOLVAR_MEMORY_ADVICE_H
#define TOLVAR_MEMORY_ADVICE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct MemoryBlock {
  char *start;
  size_t bytes;
};

// A 2 MiB-aligned range to back with huge pages, [first, last).
struct HugePageRange {
  uintptr_t first, last;
  bool collapse;  // build the huge pages at once rather than at the first touch
};

// The most bytes between two blocks that are still taken as back to back:
// room for the allocator's and R's headers of the vector in between.
constexpr size_t ADJACENT_GAP_BYTES = 256;
constexpr uintptr_t HUGE_PAGE_BYTES = uintptr_t(2) << 20;

// Calls advise(range) for the 2 MiB-aligned part of every run of blocks
// that lie back to back but for a small gap, in address order; runs with no
// aligned 2 MiB inside them are skipped. A run of several blocks has the
// headers of the vectors between them already in place, each holding a
// small page, so a fault there would get no huge page: such runs are
// collapsed. Sorts `blocks` by address.
template <class Advise>
void for_each_huge_page_range(MemoryBlock *blocks, size_t count, Advise advise) {
  std::sort(blocks, blocks + count,
            [](const MemoryBlock &a, const MemoryBlock &b) { return a.start < b.start; });
  size_t k = 0;
  while (k < count) {
    uintptr_t run_start = (uintptr_t)blocks[k].start;
    uintptr_t run_end = run_start + blocks[k].bytes;
    size_t run_blocks = 1;
    for (k++; k < count; k++, run_blocks++) {
      uintptr_t start = (uintptr_t)blocks[k].start;
      if (start < run_end || start - run_end > ADJACENT_GAP_BYTES) break;
      run_end = start + blocks[k].bytes;
    }
    uintptr_t first = (run_start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    uintptr_t last = run_end & ~(HUGE_PAGE_BYTES - 1);
    if (last > first) advise(HugePageRange{first, last, run_blocks > 1});
  }
}

// Asks for transparent huge pages over the blocks' memory, as above. The
// columns of a large read are written from end to end, so every page of
// them is touched anyway; with 4 KiB pages each first touch is a fault of
// its own, which on some virtual machines costs more than filling the page.
// Without the advice (other systems, kernels where huge pages are off,
// small blocks) nothing changes.
void advise_huge_pages(MemoryBlock *blocks, size_t count);

#endif
