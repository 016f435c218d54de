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
constexpr size_t SMALL_PAGE_BYTES = 4096;

// Calls advise(range) for the 2 MiB-aligned part of every run of blocks
// that lie back to back but for a small gap, in address order; runs with no
// aligned 2 MiB inside them are skipped. A run of several blocks has the
// headers of the vectors between them already in place, each holding a
// small page, so a fault on the huge page around a header would get no
// huge page: those huge pages, and only those, are then given again as
// ranges to collapse, right after their run. The rest is left to the first
// touch, which on a threaded read happens on every thread at once. Sorts
// `blocks` by address.
template <class Advise>
void for_each_huge_page_range(MemoryBlock *blocks, size_t count, Advise advise) {
  std::sort(blocks, blocks + count,
            [](const MemoryBlock &a, const MemoryBlock &b) { return a.start < b.start; });
  size_t k = 0;
  while (k < count) {
    const size_t run_first_block = k;
    uintptr_t run_start = (uintptr_t)blocks[k].start;
    uintptr_t run_end = run_start + blocks[k].bytes;
    for (k++; k < count; k++) {
      uintptr_t start = (uintptr_t)blocks[k].start;
      if (start < run_end || start - run_end > ADJACENT_GAP_BYTES) break;
      run_end = start + blocks[k].bytes;
    }
    uintptr_t first = (run_start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    uintptr_t last = run_end & ~(HUGE_PAGE_BYTES - 1);
    if (last <= first) continue;
    advise(HugePageRange{first, last, false});
    // The huge pages over each gap between two blocks of the run, joined
    // where they touch.
    HugePageRange pending = {0, 0, true};
    for (size_t b = run_first_block + 1; b < k; b++) {
      const uintptr_t gap_start = (uintptr_t)blocks[b - 1].start + blocks[b - 1].bytes;
      const uintptr_t gap_end = (uintptr_t)blocks[b].start;
      if (gap_end <= gap_start) continue;  // nothing written in between
      uintptr_t from = gap_start & ~(HUGE_PAGE_BYTES - 1);
      uintptr_t to = (gap_end + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
      from = std::max(from, first);
      to = std::min(to, last);
      if (to <= from) continue;
      if (pending.last != 0 && from <= pending.last) {
        pending.last = std::max(pending.last, to);
        continue;
      }
      if (pending.last != 0) advise(pending);
      pending = {from, to, true};
    }
    if (pending.last != 0) advise(pending);
  }
}

// Asks for transparent huge pages over the blocks' memory, as above. The
// columns of a large read are written from end to end, so every page of
// them is touched anyway; with 4 KiB pages each first touch is a fault of
// its own, which on some virtual machines costs more than filling the page.
// Without the advice (other systems, kernels where huge pages are off,
// small blocks) nothing changes. Without `collapse_gaps` the huge pages over
// the headers are left to the first touch too: a read that copies its
// kept numbers in hands their memory back as it fills the columns, which
// pages built at once would hold beside it.
void advise_huge_pages(MemoryBlock *blocks, size_t count, bool collapse_gaps);

// `bytes` of fresh memory of the reader's own, starting on a huge page and
// asked to be huge pages, filled at once when `populate`; nullptr when
// memory runs out. Handed back with munmap, in whole or in part. Where the
// system gives no huge page the memory still works, in small pages at the
// first touch. Linux only.
char *map_huge_pages(size_t bytes, bool populate);

#endif
