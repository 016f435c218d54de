#include "kept_numbers.h"

#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "column_values.h"

// A block of kept rows: its header, then the values.
struct KeptBlock {
  KeptBlock *next;
  size_t bytes;  // the whole mapping, header included
  double rows;   // rows in it
  double *values() { return (double *)(this + 1); }
};

namespace {

// Blocks of a megabyte: few enough to cost nothing to map, small enough
// that copying them out hands memory back steadily (the values and the
// result are hardly ever held whole at the same time) and that a block
// stays in the cache while its columns are copied out one by one.
constexpr size_t BLOCK_BYTES = size_t(1) << 20;

// Mapped directly rather than from the allocator, which would keep freed
// blocks of this size for itself instead of handing them back; every page
// will be written, so they are all mapped at once where the system can.
KeptBlock *map_block(size_t bytes) {
#if defined(_WIN32)
  return (KeptBlock *)malloc(bytes);
#else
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

// The rows of the last block so far, from where the next row would go.
void close_last_block(KeptNumbers *kept) {
  if (kept->last == nullptr) return;
  kept->last->rows = (double)((kept->row - kept->last->values()) / kept->width);
}

}  // namespace

void start_kept_numbers(KeptNumbers *kept, int64_t width, int32_t conversion_mode,
                        double *inexact_wholes) {
  memset(kept, 0, sizeof *kept);
  kept->active = true;
  kept->width = width;
  kept->conversion_mode = conversion_mode;
  kept->inexact_wholes = inexact_wholes;
  for (int64_t k = 0; k < width; k++) inexact_wholes[k] = 0;
}

bool add_kept_block(KeptNumbers *kept) {
  const size_t row_bytes = (size_t)kept->width * sizeof(double);
  size_t bytes = BLOCK_BYTES;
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
  close_last_block(kept);
  close_last_block(later);
  if (kept->last != nullptr)
    kept->last->next = later->first;
  else
    kept->first = later->first;
  kept->last = later->last;
  kept->row = later->row;
  kept->block_end = later->block_end;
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
