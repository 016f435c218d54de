// Memory that lives as long as one read: the columns' set-up, the row
// intake's buffers, the names. A plain record (a pointer), so that it can
// sit where R errors unwind; the read's release frees it all at once.
#ifndef TOLVAR_ARENA_H
#define TOLVAR_ARENA_H

#include <cstddef>

struct ArenaBlock;

struct Arena {
  ArenaBlock *blocks;  // the latest first; null when empty
};

// `count` items of `size` bytes, suitably aligned for any type; null when
// memory runs out. The contents are undefined.
void *arena_alloc(Arena *arena, size_t count, size_t size);

// Frees every block; safe to repeat.
void arena_release(Arena *arena);

#endif
