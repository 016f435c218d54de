// Allocation of the character columns' string tables.
#include "reader_strings.h"

#include <R_ext/RS.h>

namespace {

constexpr uint64_t MOST_SLOTS_PER_COLUMN = 1024;
constexpr uint64_t SLOT_BUDGET = 262144;  // 6 MiB for all columns together

}  // namespace

StringCache *allocate_string_caches(int64_t columns) {
  if (columns <= 0) return nullptr;
  StringCache *caches = (StringCache *)R_alloc((size_t)columns, sizeof(StringCache));
  // Halving keeps the count a power of two, which the mask needs: 256 columns get 1024 slots each,
  // 257 get 512, and 1000 get 256.
  uint64_t slots = MOST_SLOTS_PER_COLUMN;
  while (slots > 1 && slots * (uint64_t)columns > SLOT_BUDGET) slots /= 2;
  StringSlot *all = (StringSlot *)R_alloc((size_t)(slots * (uint64_t)columns), sizeof(StringSlot));
  // R_alloc does not clear its memory, and a null string is what marks a slot empty.
  memset(all, 0, (size_t)(slots * (uint64_t)columns) * sizeof(StringSlot));
  for (int64_t j = 0; j < columns; j++) {
    caches[j].slots = all + (uint64_t)j * slots;
    caches[j].mask = slots - 1;
  }
  return caches;
}
