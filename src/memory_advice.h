// Advice to the kernel about memory the reader is about to fill.
#ifndef TOLVAR_MEMORY_ADVICE_H
#define TOLVAR_MEMORY_ADVICE_H

#include <cstddef>

// Asks for transparent huge pages over the 2 MiB-aligned part of
// [start, start + bytes). A column of a large read is written from end to
// end, so every page of it is touched anyway; with 4 KiB pages each first
// touch is a fault of its own, which on some virtual machines costs more
// than filling the page. Without the advice (other systems, kernels where
// huge pages are off, small blocks) nothing changes.
void advise_huge_pages(void *start, size_t bytes);

#endif
