// The byte-vector primitives the scanning kernels and the cell recognisers
// are written over, for the processor being compiled for: SSE2 on x86-64,
// NEON on 64-bit ARM, otherwise plain 64-bit words. The algorithms above
// them are written once, against the names in namespace vex::simd:
//
//   bytes16                   sixteen bytes
//   load16(bytes)             sixteen bytes from memory, any alignment
//   from_words(low, high)     sixteen bytes from two little-endian words
//   splat(byte)               the byte in every lane
//   equal(a, b)               lane mask of the bytes that are equal
//   bit_or(a, b)              bitwise or (of lane masks, or of bytes)
//   in_range(v, low, high)    lane mask of the bytes from low to high, ASCII
//   to_mask16(lanes)          lane k as bit k
//   to_mask64(m0, m1, m2, m3) four windows' lane masks as one 64-bit mask
//
// Defining TOLVAR_PORTABLE_KERNELS selects the plain form on any processor,
// so that it can be tested against the vector forms on the same machine.
// The plain form is always available as vex::simd_portable.
#ifndef VEX_SIMD_H
#define VEX_SIMD_H

#include "portable.h"

#if defined(TOLVAR_PORTABLE_KERNELS)
namespace vex {
namespace simd = simd_portable;
}
#elif defined(TOLVAR_SIMDE_KERNELS)
// Only to measure the hand-written NEON primitives against the SSE2 ones
// translated by SIMDe (libsimde-dev), on the processor being built for.
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#include "sse2.h"
namespace vex {
namespace simd = simd_sse2;
}
#elif defined(__SSE2__)
#include "sse2.h"
namespace vex {
namespace simd = simd_sse2;
}
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "neon.h"
namespace vex {
namespace simd = simd_neon;
}
#else
namespace vex {
namespace simd = simd_portable;
}
#endif

#endif  // VEX_SIMD_H
