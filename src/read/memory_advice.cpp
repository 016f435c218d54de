// Advice to the kernel about memory the reader is about to fill.
#include "memory_advice.h"

#if defined(__linux__)
#include <sys/mman.h>
// Linux 6.1 and later; C libraries older than the kernel lack the name. An
// older kernel refuses the unknown advice, which changes nothing.
#if !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif
#endif

void advise_huge_pages(MemoryBlock *blocks, size_t count, bool collapse_gaps) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  for_each_huge_page_range(blocks, count, [collapse_gaps](const HugePageRange &range) {
    if (range.collapse && !collapse_gaps) return;
    void *start = (void *)range.first;
    size_t bytes = range.last - range.first;
    // The advice is only a hint: a refusal leaves ordinary pages, which work.
    (void)madvise(start, bytes, range.collapse ? MADV_COLLAPSE : MADV_HUGEPAGE);
  });
#else
  (void)blocks;
  (void)count;
  (void)collapse_gaps;
#endif
}
