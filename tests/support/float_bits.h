// The bits of a single-precision value, for tests that compare floats to
// the bit (a NaN or -0.0 included).
#ifndef TRELVANE_TEST_FLOAT_BITS_H
#define TRELVANE_TEST_FLOAT_BITS_H

#include <cstdint>
#include <cstring>

inline uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

#endif
