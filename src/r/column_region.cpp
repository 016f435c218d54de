// Number columns filled before R makes them vectors.
#include "column_region.h"

#include <R_ext/Rallocators.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "read/memory_advice.h"

namespace {

constexpr size_t PAGE_BYTES = SMALL_PAGE_BYTES;

// Bytes from the memory R's allocator hands out to a vector's first
// element: R's copy of the allocator, then the vector's header. Found once,
// by the probe below; 0 where vectors cannot be made around memory filled
// beforehand.
size_t element_offset = 0;

size_t element_bytes(SEXPTYPE type) { return type == REALSXP ? sizeof(double) : sizeof(int); }

size_t held_bytes = 0;  // of parts that vectors own and R has not freed

#if defined(__linux__)
bool probed = false;

// R counts none of the memory its custom allocators hand out, so it
// collects no sooner for the parts that vectors hold: a loop of reads
// whose results are dropped would hold every one until R collects for
// other reasons. Parts held beyond a bound make R collect before the next
// region is mapped; the bound grows with what stays held, as R's own
// trigger does, so that live results are not collected for again and again.
constexpr size_t LEAST_COLLECTION_BOUND = size_t(256) << 20;
size_t collection_bound = LEAST_COLLECTION_BOUND;

void collect_if_held_past_bound(size_t more_bytes) {
  if (held_bytes == 0 || held_bytes + more_bytes <= collection_bound) return;
  R_gc();
  const size_t after = 2 * (held_bytes + more_bytes);
  collection_bound = after > LEAST_COLLECTION_BOUND ? after : LEAST_COLLECTION_BOUND;
}

// An allocator that records what R asks for and hands out memory marked
// throughout, to see where R puts the elements and that R writes none of
// them.
struct Probe {
  R_allocator_t base;
  size_t asked;
  char *given;
};

constexpr unsigned char MARK = 0xA5;

void *probe_alloc(R_allocator_t *allocator, size_t size) {
  Probe *probe = (Probe *)allocator;
  probe->asked = size;
  probe->given = (char *)malloc(size);
  if (probe->given != nullptr) memset(probe->given, MARK, size);
  return probe->given;
}

void probe_free(R_allocator_t *, void *memory) { free(memory); }

void *element_data(SEXP vector) {
  return TYPEOF(vector) == REALSXP  ? (void *)REAL(vector)
         : TYPEOF(vector) == INTSXP ? (void *)INTEGER(vector)
                                    : (void *)LOGICAL(vector);
}

// Vectors of every type a region holds put their elements at one offset
// from the memory handed out, ask for no more than that offset, their
// elements and a word, and leave the elements as they were.
void probe_vectors() {
  probed = true;
  constexpr R_xlen_t LENGTH = 5;
  size_t offset = 0;
  for (SEXPTYPE type : {REALSXP, INTSXP, LGLSXP}) {
    Probe probe = {{probe_alloc, probe_free, nullptr, nullptr}, 0, nullptr};
    SEXP vector = allocVector3(type, LENGTH, &probe.base);
    const unsigned char *elements = (const unsigned char *)element_data(vector);
    const size_t at = (size_t)(elements - (const unsigned char *)probe.given);
    const size_t bytes = (size_t)LENGTH * element_bytes(type);
    if (probe.given == nullptr || at < sizeof(R_allocator_t) || at > PAGE_BYTES ||
        (offset != 0 && at != offset) || probe.asked > at + bytes + sizeof(double))
      return;
    for (size_t k = 0; k < bytes; k++)
      if (elements[k] != MARK) return;
    offset = at;
  }
  element_offset = offset;
}
#endif

// A part of the region: the vector's memory and its elements, on pages of
// its own.
size_t part_bytes(SEXPTYPE type, R_xlen_t length) {
  const size_t bytes = element_offset + (size_t)length * element_bytes(type) + sizeof(double);
  return (bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
}

// The allocator of one part. R keeps a copy of the R_allocator_t in front
// of the vector, whose `data` then tells free_part the size of the part.
struct PartAllocator {
  R_allocator_t base;
  char *part;
  size_t bytes;
};

void *give_part(R_allocator_t *allocator, size_t size) {
  PartAllocator *part = (PartAllocator *)allocator;
  return size <= part->bytes ? part->part : nullptr;
}

void free_part(R_allocator_t *allocator, void *memory) {
#if defined(__linux__)
  // The copy lies in the part itself: its size is read before it goes.
  const size_t bytes = (size_t)(uintptr_t)allocator->data;
  munmap(memory, bytes);
  held_bytes -= bytes;
#else
  (void)allocator;
  (void)memory;
#endif
}

}  // namespace

bool map_column_region(ColumnRegion *region, const SEXPTYPE *types, size_t count, R_xlen_t length,
                       void **data) {
  region->start = nullptr;
  region->bytes = region->handed = 0;
#if defined(__linux__)
  if (count == 0 || length > R_SHORT_LEN_MAX) return false;
  if (!probed) probe_vectors();
  if (element_offset == 0) return false;
  size_t bytes = 0;
  for (size_t k = 0; k < count; k++) bytes += part_bytes(types[k], length);
  // Smaller columns hold no huge page anyway.
  if (bytes < HUGE_PAGE_BYTES) return false;
  collect_if_held_past_bound(bytes);
  // Filled at the first touch, as the kept values are handed back.
  char *start = map_huge_pages(bytes, false);
  if (start == nullptr) return false;
  size_t at = 0;
  for (size_t k = 0; k < count; k++) {
    data[k] = start + at + element_offset;
    at += part_bytes(types[k], length);
  }
  region->start = start;
  region->bytes = bytes;
  return true;
#else
  (void)types;
  (void)count;
  (void)length;
  (void)data;
  return false;
#endif
}

SEXP take_region_vector(ColumnRegion *region, SEXPTYPE type, R_xlen_t length) {
  const size_t bytes = part_bytes(type, length);
  PartAllocator allocator = {{give_part, free_part, nullptr, (void *)(uintptr_t)bytes},
                             region->start + region->handed,
                             bytes};
  SEXP vector = allocVector3(type, length, &allocator.base);
  region->handed += bytes;
  held_bytes += bytes;
  return vector;
}

double *map_kept_region(ColumnRegion *region, int64_t columns, double rows, int64_t *stride) {
#if defined(__linux__)
  if (region->start != nullptr || columns <= 0 || rows > (double)R_SHORT_LEN_MAX) return nullptr;
  if (!probed) probe_vectors();
  if (element_offset == 0) return nullptr;
  const size_t part = part_bytes(REALSXP, (R_xlen_t)rows);
  // A column's values fill its part from the start, so in parts of a few
  // huge pages at least only the last huge page a column reaches is
  // filled in part. In smaller parts the huge pages, formed at the first
  // touch, would hold every part's unused room too.
  constexpr size_t LEAST_PART_BYTES = 4 * HUGE_PAGE_BYTES;
  if (part < LEAST_PART_BYTES || (double)part * (double)columns > (double)(SIZE_MAX / 2))
    return nullptr;
  bool *taken = (bool *)calloc((size_t)columns, sizeof(bool));
  if (taken == nullptr) return nullptr;
  collect_if_held_past_bound(0);
  // Only the rows written are ever backed by memory; the rest of each part
  // is address space, handed back as each part becomes a vector.
  char *start = map_huge_pages(part * (size_t)columns, false);
  if (start == nullptr) {
    free(taken);
    return nullptr;
  }
  region->start = start;
  region->bytes = part * (size_t)columns;
  region->part_bytes = part;
  region->parts = (size_t)columns;
  region->taken = taken;
  *stride = (int64_t)(part / sizeof(double));
  return (double *)(start + element_offset);
#else
  (void)region;
  (void)columns;
  (void)rows;
  (void)stride;
  return nullptr;
#endif
}

void *kept_part_data(const ColumnRegion *region, size_t k) {
  return region->start + k * region->part_bytes + element_offset;
}

SEXP take_kept_part(ColumnRegion *region, size_t k, SEXPTYPE type, R_xlen_t length) {
  char *part = region->start + k * region->part_bytes;
  size_t bytes = part_bytes(type, length);
  if (bytes > region->part_bytes) bytes = region->part_bytes;
#if defined(__linux__)
  // Before R writes the header at the part's start: the part's pages past
  // its vector are never the vector's.
  if (bytes < region->part_bytes) munmap(part + bytes, region->part_bytes - bytes);
#endif
  region->taken[k] = true;
  PartAllocator allocator = {
      {give_part, free_part, nullptr, (void *)(uintptr_t)bytes}, part, bytes};
  SEXP vector = allocVector3(type, length, &allocator.base);
  held_bytes += bytes;
  return vector;
}

void release_column_region(ColumnRegion *region) {
#if defined(__linux__)
  if (region->taken != nullptr) {
    for (size_t k = 0; k < region->parts; k++)
      if (!region->taken[k]) munmap(region->start + k * region->part_bytes, region->part_bytes);
  } else if (region->start != nullptr && region->handed < region->bytes) {
    munmap(region->start + region->handed, region->bytes - region->handed);
  }
#endif
  free(region->taken);
  region->taken = nullptr;
  region->start = nullptr;
  region->bytes = region->handed = 0;
  region->part_bytes = region->parts = 0;
}
