// The one always-inline marker of the library. The scanning kernels and the
// cell recognisers are small functions called once per block or per cell;
// their masks and cursors stay in registers only when they are compiled
// into the caller's loop, so that is not left to the compiler's heuristics.
#ifndef TOLVAR_ALWAYS_INLINE_H
#define TOLVAR_ALWAYS_INLINE_H

#if defined(__GNUC__)
#define TOLVAR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TOLVAR_ALWAYS_INLINE inline
#endif

#endif  // TOLVAR_ALWAYS_INLINE_H
