// Advice to the kernel about memory the reader is about to fill.
#include "memory_advice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void advise_huge_pages(void *start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t huge_page = uintptr_t(2) << 20;
  uintptr_t first = ((uintptr_t)start + huge_page - 1) & ~(huge_page - 1);
  uintptr_t end = ((uintptr_t)start + bytes) & ~(huge_page - 1);
  // The advice is only a hint: a refusal leaves ordinary pages, which work.
  if (end > first) (void)madvise((void *)first, end - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}
