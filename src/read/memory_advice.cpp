// Advice to the kernel about memory the reader is about to fill.
#include "memory_advice.h"

#if defined(__linux__)
#include <sys/mman.h>
// Linux 6.1 and later; C libraries older than the kernel lack the name. An
// older kernel refuses the unknown advice, which changes nothing.
#if !defined(MADV_COLLAPSE)
#define MADV_COLLAPSE 25
#endif
// Linux 5.14 and later.
#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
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

#if defined(__linux__)
char *map_huge_page() {
  // Twice the size, so that an aligned huge page lies inside; the rest is
  // handed back at once.
  const size_t bytes = 2 * HUGE_PAGE_BYTES;
  void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  char *start = (char *)memory;
  char *page = (char *)(((uintptr_t)start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1));
  if (page > start) munmap(start, (size_t)(page - start));
  char *page_end = page + HUGE_PAGE_BYTES;
  if (page_end < start + bytes) munmap(page_end, (size_t)(start + bytes - page_end));
#if defined(MADV_HUGEPAGE)
  (void)madvise(page, HUGE_PAGE_BYTES, MADV_HUGEPAGE);
#endif
  // One fault for the whole page rather than one at each first touch.
  (void)madvise(page, HUGE_PAGE_BYTES, MADV_POPULATE_WRITE);
  return page;
}
#endif
