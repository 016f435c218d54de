// The processors a read runs on: how many this process may use (the
// default thread count of a read), and where each worker starts.
#ifndef TOLVAR_PROCESSORS_H
#define TOLVAR_PROCESSORS_H

#include <cstddef>
#include <cstdint>

// The processors in this process's CPU affinity set where the platform
// keeps one (a scheduler or taskset may have narrowed it below the
// machine's count), else the processors the C++ library knows of; at least 1.
int32_t available_processors();

// The processor the calling thread runs on, or -1 where that is not known.
int current_processor();

// The processor `offset` places after `from` in the ordered set `allowed`
// of `count` processor numbers, counting round; `from` need not be in the
// set (it then stands before the first processor above it). With
// `spare_from`, a `from` in the set is passed over while there are others,
// as if it were not there. -1 when the set is empty.
int processor_after(const int *allowed, size_t count, int from, size_t offset, bool spare_from);

// Moves the calling thread to the processor `offset` places after `from`
// among those it may run on (`spare_from` as above), and then allows it all
// of them again: it stays where it was put unless the system has a reason
// to move it. Nothing happens where threads cannot be placed, with fewer
// than two processors or for a `from` of -1.
void move_to_processor_after(int from, size_t offset, bool spare_from);

#endif
