// Powers of ten by repeated squaring, in the arithmetic of the conversion
// mode that asks for them (double or x87 long double).
//
// The products are taken in exactly this order and each is rounded on its
// own: for large n the result carries the rounding of the successive
// squares, and that rounding is part of what R's converter computes.
#ifndef TOLVAR_DECIMAL_POWERS_H
#define TOLVAR_DECIMAL_POWERS_H

#include <stdint.h>

namespace tolvar {

// The powering loop: 10^n when multiplying, 10^-n when dividing. Dividing
// lets the result underflow gently towards zero for very negative exponents
// instead of a power overflowing to infinity.
template <class Real, bool kDivide>
Real powering_loop(uint64_t n) {
  Real power = 1;
  Real base = 10;
  do {
    if (n & 1) power = kDivide ? power / base : power * base;
    n >>= 1;
    base = base * base;
  } while (n != 0);
  return power;
}

// 10^n.
template <class Real>
Real power_of_ten(uint64_t n) {
  return powering_loop<Real, false>(n);
}

// 10^-n, built by divisions.
template <class Real>
Real reciprocal_power_of_ten(uint64_t n) {
  return powering_loop<Real, true>(n);
}

}  // namespace tolvar

#endif  // TOLVAR_DECIMAL_POWERS_H
