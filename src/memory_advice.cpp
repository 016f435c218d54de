// Advice to the kernel about memory the reader is about to fill.
#include "memory_advice.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
// Linux 6.1 and later; C libraries older than the kernel lack the name. An
// older kernel refuses the unknown advice, which changes nothing.
#if !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif
#endif

namespace {

// The most bytes between two blocks that are still taken as back to back:
// room for the allocator's and R's headers of the vector in between.
constexpr size_t ADJACENT_GAP_BYTES = 256;

void advise_range(char *start, char *end, bool collapse) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t huge_page = uintptr_t(2) << 20;
  uintptr_t first = ((uintptr_t)start + huge_page - 1) & ~(huge_page - 1);
  uintptr_t last = (uintptr_t)end & ~(huge_page - 1);
  if (last <= first) return;
  // The advice is only a hint: a refusal leaves ordinary pages, which work.
  (void)madvise((void *)first, last - first, MADV_HUGEPAGE);
  // A 2 MiB range that already has a page in place (the header of a
  // vector inside a run of them) gets no huge page at its next fault;
  // collapsing builds the huge pages at once instead. A lone block has
  // its header before its aligned part and needs no such help.
  if (collapse) (void)madvise((void *)first, last - first, MADV_COLLAPSE);
#else
  (void)start;
  (void)end;
  (void)collapse;
#endif
}

}  // namespace

void advise_huge_pages(MemoryBlock *blocks, size_t count) {
  if (count == 0) return;
  std::sort(blocks, blocks + count,
            [](const MemoryBlock &a, const MemoryBlock &b) { return a.start < b.start; });
  char *run_start = blocks[0].start;
  char *run_end = blocks[0].start + blocks[0].bytes;
  size_t run_blocks = 1;
  for (size_t k = 1; k < count; k++) {
    char *start = blocks[k].start, *end = blocks[k].start + blocks[k].bytes;
    if (start >= run_end && (size_t)(start - run_end) <= ADJACENT_GAP_BYTES) {
      run_end = end;
      run_blocks++;
      continue;
    }
    advise_range(run_start, run_end, run_blocks > 1);
    run_start = start;
    run_end = end;
    run_blocks = 1;
  }
  advise_range(run_start, run_end, run_blocks > 1);
}
