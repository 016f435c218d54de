#include "read/parallel/processors.h"

#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

int32_t available_processors() {
#if defined(__linux__) && defined(CPU_COUNT)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  unsigned known = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when it cannot tell.
  return known > 0 ? static_cast<int32_t>(known) : 1;
}

int current_processor() {
#if defined(__linux__)
  return sched_getcpu();
#else
  return -1;
#endif
}

int processor_after(const int *allowed, size_t count, int from, size_t offset, bool spare_from) {
  if (count == 0) return -1;
  size_t place = 0;  // of `from`, or of the first processor above it
  while (place < count && allowed[place] < from) place++;
  const bool in_set = place < count && allowed[place] == from;
  if (in_set && spare_from && count > 1) {
    // Round the others only: the one after `from` is the first of them.
    const size_t other = offset == 0 ? 0 : (offset - 1) % (count - 1);
    return allowed[(place + 1 + other) % count];
  }
  // A `from` in the set is itself place 0 of the count; one above them all
  // stands before the first.
  const size_t start = in_set ? place : place - 1 + count;
  return allowed[(start + offset) % count];
}

void move_to_processor_after(int from, size_t offset, bool spare_from) {
#if defined(__linux__) && defined(CPU_COUNT)
  cpu_set_t allowed;
  if (from < 0 || pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
  int numbers[CPU_SETSIZE];
  size_t count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
    if (CPU_ISSET(cpu, &allowed)) numbers[count++] = cpu;
  if (count < 2) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor_after(numbers, count, from, offset, spare_from), &one);
  // Asking for one processor moves the thread there at once.
  if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
#else
  (void)from;
  (void)offset;
  (void)spare_from;
#endif
}
