// Allocation of the character columns' string tables.
#include "reader_strings.h"

#include <R_ext/RS.h>

namespace {

// A column of a few hundred values (city names, pairs of words) misses a
// table of 1,024 slots one time in four, of 16,384 one time in fifty.
constexpr uint64_t MOST_SLOTS_PER_COLUMN = 16384;
constexpr uint64_t SLOT_BUDGET = 262144;  // 6 MiB for all columns together

}  // namespace

StringCache *allocate_string_caches(int64_t columns, double rows) {
  if (columns <= 0) return nullptr;
  StringCache *caches = (StringCache *)R_alloc((size_t)columns, sizeof(StringCache));
  uint64_t slots = MOST_SLOTS_PER_COLUMN;
  while (slots > 1 && (slots * (uint64_t)columns > SLOT_BUDGET || (double)slots / 2 >= rows))
    slots /= 2;
  StringSlot *all = (StringSlot *)R_alloc((size_t)(slots * (uint64_t)columns), sizeof(StringSlot));
  memset(all, 0, (size_t)(slots * (uint64_t)columns) * sizeof(StringSlot));
  for (int64_t j = 0; j < columns; j++) {
    caches[j].slots = all + (uint64_t)j * slots;
    caches[j].mask = slots - 1;
    caches[j].looked = caches[j].found = 0;
    caches[j].unused = false;
  }
  return caches;
}
