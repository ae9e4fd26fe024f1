// Single-precision constants given by their bits.
#ifndef TRELVANE_FLOAT_BITS_H
#define TRELVANE_FLOAT_BITS_H

#include <cstdint>

inline float from_bits(uint32_t bits) {
  float f;
  static_assert(sizeof f == sizeof bits, "float is 32 bits");
  __builtin_memcpy(&f, &bits, sizeof f);
  return f;
}

#endif
