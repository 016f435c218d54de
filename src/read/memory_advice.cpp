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
char *map_huge_pages(size_t bytes, bool populate) {
  // A huge page more, so that the memory can start on one; the rest is
  // handed back at once.
  const size_t mapped_bytes = bytes + HUGE_PAGE_BYTES;
  // Address space alone is not counted against the system's memory: only
  // pages written are (a region for kept columns is mostly never written).
  void *memory = mmap(nullptr, mapped_bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  char *mapped = (char *)memory;
  char *start = (char *)(((uintptr_t)mapped + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1));
  if (start > mapped) munmap(mapped, (size_t)(start - mapped));
  char *end = start + bytes;
  if (end < mapped + mapped_bytes) munmap(end, (size_t)(mapped + mapped_bytes - end));
#if defined(MADV_HUGEPAGE)
  // Only a hint: a refusal leaves small pages, which work.
  (void)madvise(start, bytes, MADV_HUGEPAGE);
#endif
  // One fault for each huge page rather than one at each first touch.
  if (populate) (void)madvise(start, bytes, MADV_POPULATE_WRITE);
  return start;
}
#endif
