/*
 * Keeps each allocation behind a header in a linked list, so that release walks the list once and
 * leaves it empty.
 */
#include "arena.h"

#include <cstdint>
#include <cstdlib>

struct ArenaBlock {
  ArenaBlock *next;
  max_align_t data[1];  // the caller's bytes start here, aligned for any type
};

void *arena_alloc(Arena *arena, size_t count, size_t size) {
  // Refuses a count whose product with size, plus the header, would overflow size_t.
  if (size != 0 && count > (SIZE_MAX - sizeof(ArenaBlock)) / size) return nullptr;
  ArenaBlock *block = (ArenaBlock *)malloc(sizeof(ArenaBlock) + count * size);
  if (block == nullptr) return nullptr;
  block->next = arena->blocks;
  arena->blocks = block;
  return block->data;
}

void arena_release(Arena *arena) {
  while (arena->blocks != nullptr) {
    ArenaBlock *next = arena->blocks->next;
    free(arena->blocks);
    arena->blocks = next;
  }
}
