#include "kept_numbers.h"

#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include "column_values.h"
#include "memory_advice.h"

// A block of kept rows: its header, alone on the first page, then the
// values, column by column: checked column k's value of row i at
// values()[k * stride + i].
struct KeptBlock {
  KeptBlock *next;
  size_t bytes;    // the whole mapping, header included
  double rows;     // rows in it
  int64_t stride;  // room for rows in each column
  double *values() { return (double *)((char *)this + VALUES_OFFSET); }
  static constexpr size_t VALUES_OFFSET = 4096;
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
constexpr size_t PAGE_BYTES = SMALL_PAGE_BYTES;

// Mapped directly rather than from the allocator, which would keep freed
// blocks of this size for itself instead of handing them back; every page
// will be written, so they are all mapped at once where the system can.
KeptBlock *map_block(size_t bytes) {
#if defined(_WIN32)
  return (KeptBlock *)malloc(bytes);
#else
#if defined(__linux__)
  if (bytes == HUGE_PAGE_BYTES) return (KeptBlock *)map_huge_pages(bytes, true);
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

void lock_pool(KeptBlockPool *pool) {
  while (__atomic_test_and_set(&pool->locked, __ATOMIC_ACQUIRE)) {
  }
}

void unlock_pool(KeptBlockPool *pool) { __atomic_clear(&pool->locked, __ATOMIC_RELEASE); }

// A block of `bytes` from the pool, or a new one.
KeptBlock *get_block(KeptBlockPool *pool, size_t bytes) {
  if (pool != nullptr && bytes == HUGE_PAGE_BYTES) {
    lock_pool(pool);
    KeptBlock *block = pool->free;
    if (block != nullptr) pool->free = block->next;
    unlock_pool(pool);
    if (block != nullptr) return block;
  }
  return map_block(bytes);
}

// A block whose rows are read no more: to the pool when it is a whole huge
// page, else back to the system.
void put_block(KeptBlockPool *pool, KeptBlock *block) {
  if (pool == nullptr || block->bytes != HUGE_PAGE_BYTES) {
    unmap_block(block);
    return;
  }
  lock_pool(pool);
  block->next = pool->free;
  pool->free = block;
  unlock_pool(pool);
}

// The rows of the last block so far, from where the next row would go;
// once the block is trimmed no row goes there any more.
void close_last_block(KeptNumbers *kept) {
  if (kept->last == nullptr || kept->row == nullptr) return;
  kept->last->rows = (double)(kept->row - kept->last->values());
}

// Copies the rows of kept's blocks into `direct` (`stride` values from
// one column to the next) from row `at` on, and hands the blocks on to
// `pool`. Returns the row after the last.
int64_t move_blocks_into(KeptNumbers *kept, double *direct, int64_t stride, int64_t at,
                         KeptBlockPool *pool) {
  close_last_block(kept);
  for (KeptBlock *block = kept->first; block != nullptr;) {
    const int64_t rows = (int64_t)block->rows;
    for (int64_t k = 0; k < kept->width; k++)
      memcpy(direct + k * stride + at, block->values() + k * block->stride,
             (size_t)rows * sizeof(double));
    at += rows;
    KeptBlock *next = block->next;
    put_block(pool, block);
    block = next;
  }
  kept->first = kept->last = nullptr;
  kept->row = kept->block_end = nullptr;
  return at;
}

// Hands the unused pages of the last block back: a run of rows that will
// have no more (a chunk of a threaded read, or the first rows before the
// chunks) would otherwise hold up to a block of pages it never wrote, once
// per chunk. The columns are moved together first, to follow one another
// with no room between.
void trim_last_block(KeptNumbers *kept) {
  close_last_block(kept);
  kept->row = kept->block_end = nullptr;
#if !defined(_WIN32)
  KeptBlock *block = kept->last;
  if (block == nullptr) return;
  const int64_t rows = (int64_t)block->rows;
  if (rows < block->stride) {
    double *values = block->values();
    for (int64_t k = 1; k < kept->width; k++)
      memmove(values + k * rows, values + k * block->stride, (size_t)rows * sizeof(double));
    block->stride = rows;
  }
  const size_t used = KeptBlock::VALUES_OFFSET + (size_t)(rows * kept->width) * sizeof(double);
  const size_t keep = (used + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
  if (keep < block->bytes && munmap((char *)block + keep, block->bytes - keep) == 0)
    block->bytes = keep;
#endif
}

// Hands back the memory of the whole pages of [from, to), when there are
// enough of them to be worth a call to the system. They stay mapped, so
// that nothing else can be mapped there before the block is unmapped.
void hand_back_pages(const double *from, const double *to) {
#if defined(__linux__) || defined(__APPLE__)
  constexpr uintptr_t LEAST_BYTES = 16 * PAGE_BYTES;
  const uintptr_t first = ((uintptr_t)from + PAGE_BYTES - 1) & ~(uintptr_t)(PAGE_BYTES - 1);
  const uintptr_t last = (uintptr_t)to & ~(uintptr_t)(PAGE_BYTES - 1);
  if (last >= first + LEAST_BYTES) (void)madvise((void *)first, last - first, MADV_DONTNEED);
#else
  (void)from;
  (void)to;
#endif
}

// A kept value of an integer column: a whole number in int32_t's range, or NA.
inline int32_t as_integer(double value) { return value == value ? (int32_t)value : NA_INT32; }

void narrow_into(int32_t *to, const double *from, int64_t rows) {
  for (int64_t i = 0; i < rows; i++) to[i] = as_integer(from[i]);
}

// Rows [0, rows) of an integer column, kept as doubles at `values`, as
// int32_t from the same place on: each value is written no further on than
// it was read from, and before any value after it is read. Through bytes,
// so that no reading of the one type is thought to be apart from the
// writing of the other.
void narrow_in_place(void *values, int64_t rows) {
  char *bytes = (char *)values;
  for (int64_t i = 0; i < rows; i++) {
    double value;
    memcpy(&value, bytes + i * (int64_t)sizeof(double), sizeof value);
    const int32_t whole = as_integer(value);
    memcpy(bytes + i * (int64_t)sizeof(int32_t), &whole, sizeof whole);
  }
}

// Result columns first to end - 1 from the rows kept in direct, before
// any block's rows are copied in after them.
void copy_direct_rows(const KeptCopy &copy, int64_t first, int64_t end) {
  if (copy.direct == nullptr || copy.direct_rows == 0) return;
  for (int64_t k = first; k < end; k++) {
    const double *from = copy.direct + copy.position[k] * copy.direct_stride;
    const size_t rows = (size_t)copy.direct_rows;
    switch (copy.storage[k]) {
      case KeptStorage::real:
        if (copy.data[k] != from) memcpy(copy.data[k], from, rows * sizeof(double));
        break;
      case KeptStorage::integer:
        if (copy.data[k] == from)
          narrow_in_place(copy.data[k], copy.direct_rows);
        else
          narrow_into((int32_t *)copy.data[k], from, copy.direct_rows);
        break;
      case KeptStorage::missing_text:
      case KeptStorage::made_text: break;
    }
  }
}

// Whether result columns first to end - 1 take consecutive checked
// columns, whose values then lie back to back in a block.
bool takes_consecutive_values(const KeptCopy &copy, int64_t first, int64_t end) {
  for (int64_t k = first + 1; k < end; k++)
    if (copy.position[k] != copy.position[first] + (k - first)) return false;
  return true;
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

void empty_kept_block_pool(KeptBlockPool *pool) {
  for (KeptBlock *block = pool->free; block != nullptr;) {
    KeptBlock *next = block->next;
    unmap_block(block);
    block = next;
  }
  pool->free = nullptr;
}

void move_kept_into(KeptNumbers *kept, double *direct, int64_t stride, double capacity) {
  if (kept->rows > capacity) return;
  const int64_t at = move_blocks_into(kept, direct, stride, 0, nullptr);
  kept->direct = direct;
  kept->direct_stride = stride;
  kept->direct_capacity = capacity;
  kept->row = direct + at;
  kept->block_end = direct + (int64_t)capacity;
  kept->stride = stride;
}

void expect_many_kept_rows(KeptNumbers *kept) { kept->next_block_bytes = HUGE_PAGE_BYTES; }

bool add_kept_block(KeptNumbers *kept) {
  if (kept->direct != nullptr) {  // more rows than the room was made for
    stop_kept_numbers(kept);
    return false;
  }
  const size_t row_bytes = (size_t)kept->width * sizeof(double);
  size_t bytes = kept->next_block_bytes;
  if (bytes < HUGE_PAGE_BYTES) kept->next_block_bytes = 2 * bytes;
  if (bytes < KeptBlock::VALUES_OFFSET + 16 * row_bytes)
    bytes = KeptBlock::VALUES_OFFSET + 16 * row_bytes;
  KeptBlock *block = get_block(kept->pool, bytes);
  if (block == nullptr) {
    stop_kept_numbers(kept);
    return false;
  }
  close_last_block(kept);
  block->next = nullptr;
  block->bytes = bytes;
  block->rows = 0;
  // Room for whole pages of each column where there is room for many, so
  // that a column's pages hold its values alone.
  int64_t stride = (int64_t)((bytes - KeptBlock::VALUES_OFFSET) / row_bytes);
  constexpr int64_t PAGE_VALUES = PAGE_BYTES / sizeof(double);
  if (stride >= 4 * PAGE_VALUES) stride -= stride % PAGE_VALUES;
  block->stride = stride;
  if (kept->last != nullptr)
    kept->last->next = block;
  else
    kept->first = block;
  kept->last = block;
  kept->row = block->values();
  kept->block_end = kept->row + stride;
  kept->stride = stride;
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
  kept->direct = nullptr;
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

void move_kept_rows_into(KeptNumbers *kept, KeptNumbers *later) {
  if (!later->active || kept->rows + later->rows > kept->direct_capacity) stop_kept_numbers(kept);
  if (!kept->active) {
    stop_kept_numbers(later);
    return;
  }
  for (int64_t k = 0; k < kept->width; k++) kept->inexact_wholes[k] += later->inexact_wholes[k];
  kept->rows = (double)move_blocks_into(later, kept->direct, kept->direct_stride,
                                        (int64_t)kept->rows, kept->pool);
  kept->row = kept->direct + (int64_t)kept->rows;
  later->rows = 0;
}

size_t kept_block_count(const KeptNumbers *kept) {
  size_t count = 0;
  for (const KeptBlock *block = kept->first; block != nullptr; block = block->next) count++;
  return count;
}

void list_kept_blocks(KeptNumbers *kept, KeptBlock **blocks, int64_t *first_rows) {
  close_last_block(kept);
  int64_t at = 0;
  size_t k = 0;
  for (KeptBlock *block = kept->first; block != nullptr; block = block->next) {
    blocks[k] = block;
    first_rows[k++] = at;
    at += (int64_t)block->rows;
  }
  // No row is added any more.
  kept->row = kept->block_end = nullptr;
}

void copy_kept_columns(const KeptCopy &copy, const KeptBlocks &blocks, int64_t first, int64_t end) {
  copy_direct_rows(copy, first, end);
  const bool consecutive = takes_consecutive_values(copy, first, end);
  for (size_t b = 0; b < blocks.count; b++) {
    KeptBlock *block = blocks.blocks[b];
    const int64_t first_row = blocks.first_rows[b];
    const int64_t rows = (int64_t)block->rows;
    for (int64_t k = first; k < end; k++) {
      const double *from = block->values() + copy.position[k] * block->stride;
      switch (copy.storage[k]) {
        case KeptStorage::real:
          memcpy((double *)copy.data[k] + first_row, from, (size_t)rows * sizeof(double));
          break;
        case KeptStorage::integer:
          narrow_into((int32_t *)copy.data[k] + first_row, from, rows);
          break;
        case KeptStorage::missing_text:
        case KeptStorage::made_text: break;
      }
      if (!consecutive) hand_back_pages(from, from + block->stride);
    }
    // The values of these columns are read no more; no other columns'
    // lie in the pages between them.
    if (consecutive) {
      const double *values = block->values();
      hand_back_pages(values + copy.position[first] * block->stride,
                      values + (copy.position[end - 1] + 1) * block->stride);
    }
  }
}
