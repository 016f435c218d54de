#include "kept_numbers.h"

#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "column_values.h"
#include "memory_advice.h"

// A block of kept rows: its header, then the values.
struct KeptBlock {
  KeptBlock *next;
  size_t bytes;  // the whole mapping, header included
  double rows;   // rows in it
  double *values() { return (double *)(this + 1); }
};

namespace {

// Blocks start small, so that a small read maps little, and double up to
// one huge page, the size of every block after: the kept values of a large
// read are as large as its result, and in pages of 4 KiB the system's work
// for them (a fault and a release per page, several µs each on a virtual
// machine) took 7% of a number read. A block still stays small enough
// that copying the blocks out hands memory back steadily (the values and
// the result are hardly ever held whole at the same time).
constexpr size_t FIRST_BLOCK_BYTES = size_t(64) << 10;
constexpr size_t PAGE_BYTES = 4096;

// Mapped directly rather than from the allocator, which would keep freed
// blocks of this size for itself instead of handing them back; every page
// will be written, so they are all mapped at once where the system can.
KeptBlock *map_block(size_t bytes) {
#if defined(_WIN32)
  return (KeptBlock *)malloc(bytes);
#else
#if defined(__linux__)
  if (bytes == HUGE_PAGE_BYTES) return (KeptBlock *)map_huge_page();
#endif
#if defined(MAP_POPULATE)
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE;
#else
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
  void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return memory == MAP_FAILED ? nullptr : (KeptBlock *)memory;
#endif
}

void unmap_block(KeptBlock *block) {
#if defined(_WIN32)
  free(block);
#else
  munmap(block, block->bytes);
#endif
}

// The rows of the last block so far, from where the next row would go;
// once the block is trimmed no row goes there any more.
void close_last_block(KeptNumbers *kept) {
  if (kept->last == nullptr || kept->row == nullptr) return;
  kept->last->rows = (double)((kept->row - kept->last->values()) / kept->width);
}

// Hands the unused pages at the end of the last block back: a run of rows
// that will have no more (a chunk of a threaded read, or the first rows
// before the chunks) would otherwise hold up to a block of pages it never
// wrote, once per chunk.
void trim_last_block(KeptNumbers *kept) {
  close_last_block(kept);
  kept->row = kept->block_end = nullptr;
#if !defined(_WIN32)
  KeptBlock *block = kept->last;
  if (block == nullptr) return;
  const size_t used =
      sizeof(KeptBlock) + (size_t)block->rows * (size_t)kept->width * sizeof(double);
  const size_t keep = (used + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
  if (keep < block->bytes && munmap((char *)block + keep, block->bytes - keep) == 0)
    block->bytes = keep;
#endif
}

}  // namespace

void start_kept_numbers(KeptNumbers *kept, int64_t width, int32_t conversion_mode,
                        double *inexact_wholes) {
  memset(kept, 0, sizeof *kept);
  kept->active = true;
  kept->next_block_bytes = FIRST_BLOCK_BYTES;
  kept->width = width;
  kept->conversion_mode = conversion_mode;
  kept->inexact_wholes = inexact_wholes;
  for (int64_t k = 0; k < width; k++) inexact_wholes[k] = 0;
}

void expect_many_kept_rows(KeptNumbers *kept) { kept->next_block_bytes = HUGE_PAGE_BYTES; }

bool add_kept_block(KeptNumbers *kept) {
  const size_t row_bytes = (size_t)kept->width * sizeof(double);
  size_t bytes = kept->next_block_bytes;
  if (bytes < HUGE_PAGE_BYTES) kept->next_block_bytes = 2 * bytes;
  if (bytes < sizeof(KeptBlock) + 16 * row_bytes) bytes = sizeof(KeptBlock) + 16 * row_bytes;
  KeptBlock *block = map_block(bytes);
  if (block == nullptr) {
    stop_kept_numbers(kept);
    return false;
  }
  close_last_block(kept);
  block->next = nullptr;
  block->bytes = bytes;
  block->rows = 0;
  if (kept->last != nullptr)
    kept->last->next = block;
  else
    kept->first = block;
  kept->last = block;
  kept->row = block->values();
  kept->block_end = kept->row + (bytes - sizeof(KeptBlock)) / row_bytes * (size_t)kept->width;
  return true;
}

void stop_kept_numbers(KeptNumbers *kept) {
  kept->active = false;
  for (KeptBlock *block = kept->first; block != nullptr;) {
    KeptBlock *next = block->next;
    unmap_block(block);
    block = next;
  }
  kept->first = kept->last = nullptr;
  kept->row = kept->block_end = nullptr;
  kept->rows = 0;
}

void append_kept_numbers(KeptNumbers *kept, KeptNumbers *later) {
  if (!later->active) stop_kept_numbers(kept);
  if (!kept->active) {
    stop_kept_numbers(later);
    return;
  }
  for (int64_t k = 0; k < kept->width; k++) kept->inexact_wholes[k] += later->inexact_wholes[k];
  if (later->first == nullptr) return;
  trim_last_block(kept);
  trim_last_block(later);
  if (kept->last != nullptr)
    kept->last->next = later->first;
  else
    kept->first = later->first;
  kept->last = later->last;
  kept->rows += later->rows;
  later->first = later->last = nullptr;
  later->row = later->block_end = nullptr;
  later->rows = 0;
}

size_t kept_block_count(const KeptNumbers *kept) {
  size_t count = 0;
  for (const KeptBlock *block = kept->first; block != nullptr; block = block->next) count++;
  return count;
}

void hand_over_kept_blocks(KeptNumbers *kept, KeptBlock **blocks, int64_t *first_rows) {
  close_last_block(kept);
  int64_t at = 0;
  size_t k = 0;
  for (KeptBlock *block = kept->first; block != nullptr; block = block->next) {
    blocks[k] = block;
    first_rows[k++] = at;
    at += (int64_t)block->rows;
  }
  kept->first = kept->last = nullptr;
  kept->row = kept->block_end = nullptr;
  kept->rows = 0;
}

void copy_kept_block(const KeptCopy &copy, KeptBlock *block, int64_t first_row) {
  const int64_t rows = (int64_t)block->rows;
  const int64_t width = copy.width;
  // Column by column: a block is small enough to stay in the cache while
  // its columns are read out of it, and each column is written in order.
  for (int64_t k = 0; k < copy.count; k++) {
    const double *from = block->values() + copy.position[k];
    switch (copy.storage[k]) {
      case KeptStorage::real: {
        double *to = (double *)copy.data[k] + first_row;
        for (int64_t i = 0; i < rows; i++) to[i] = from[i * width];
        break;
      }
      case KeptStorage::integer: {
        // Every value is a whole number in int32_t's range, or NA.
        int32_t *to = (int32_t *)copy.data[k] + first_row;
        for (int64_t i = 0; i < rows; i++) {
          const double value = from[i * width];
          to[i] = value == value ? (int32_t)value : NA_INT32;
        }
        break;
      }
      case KeptStorage::missing_text: break;
    }
  }
  unmap_block(block);
}
