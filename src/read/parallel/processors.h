// How many processors this process may run on: the default thread count
// of a read.
#ifndef TOLVAR_PROCESSORS_H
#define TOLVAR_PROCESSORS_H

#include <cstdint>

// The processors in this process's CPU affinity set where the platform
// keeps one (a scheduler or taskset may have narrowed it below the
// machine's count), else the processors the C++ library knows of; at least 1.
int32_t available_processors();

#endif
