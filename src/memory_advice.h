// Advice to the kernel about memory the reader is about to fill.
#ifndef TOLVAR_MEMORY_ADVICE_H
#define TOLVAR_MEMORY_ADVICE_H

#include <cstddef>

struct MemoryBlock {
  char *start;
  size_t bytes;
};

// Asks for transparent huge pages over the 2 MiB-aligned parts of the
// blocks. The columns of a large read are written from end to end, so every
// page of them is touched anyway; with 4 KiB pages each first touch is a
// fault of its own, which on some virtual machines costs more than filling
// the page. Blocks that lie back to back but for a small gap (the headers
// of the vectors between them, all being filled) count as one, so that
// many narrow columns allocated one after the other are covered too.
// Without the advice (other systems, kernels where huge pages are off,
// small blocks) nothing changes. Sorts `blocks` by address.
void advise_huge_pages(MemoryBlock *blocks, size_t count);

#endif
