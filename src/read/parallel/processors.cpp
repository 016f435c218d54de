/*
 * Counts the CPUs the scheduler allows this process, falling back on the C++ library's count.
 */
#include "read/parallel/processors.h"

#include <thread>

#if defined(__linux__)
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
