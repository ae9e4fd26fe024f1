// The portable line routines and memclear.  Vector kernels bring their own
// line routines and use them in place of whichever of these is set.
#include <cstring>

#include "compare.h"

namespace {

// Four words from eight luma samples and the carry q, the y7 of the
// previous pass: y0 + y1 + q, y2 + y3 + y1, y4 + y5 + y3, y6 + y7 + y5.
inline uint16_t pass(const uint8_t (&y)[8], uint16_t* destination, uint16_t q) {
  destination[0] = static_cast<uint16_t>(y[0] + y[1] + q);
  destination[1] = static_cast<uint16_t>(y[2] + y[3] + y[1]);
  destination[2] = static_cast<uint16_t>(y[4] + y[5] + y[3]);
  destination[3] = static_cast<uint16_t>(y[6] + y[7] + y[5]);
  return y[7];
}

}  // namespace

void subsample_line_yuy2_2(const uint8_t* source, uint16_t* destination, int32_t bytes) {
  const uint8_t* const end = source + bytes;
  __builtin_prefetch(source, 0, 0);
  uint16_t q = 0;
  for (; source < end; source += 16, destination += 4) {
    __builtin_prefetch(source + 16, 0, 0);
    uint8_t y[8];
    for (int i = 0; i < 8; ++i) y[i] = source[2 * i];
    q = pass(y, destination, q);
  }
}

void subsample_line_yv12_2(const uint8_t* source, uint16_t* destination, int32_t bytes) {
  const uint8_t* const end = source + bytes;
  __builtin_prefetch(source, 0, 0);
  uint16_t q = 0;
  for (; source < end; source += 8, destination += 4) {
    __builtin_prefetch(source + 8, 0, 0);
    uint8_t y[8];
    std::memcpy(y, source, 8);
    q = pass(y, destination, q);
  }
}

// The ranges cleared are whole rows, multiples of 8 bytes long; a shorter
// remainder would be left as it is rather than written past `end`.
void memclear(void* begin, void* end) {
  unsigned char* p = static_cast<unsigned char*>(begin);
  unsigned char* const e = static_cast<unsigned char*>(end);
  const uint64_t zero = 0;
  for (; e - p >= 8; p += 8) std::memcpy(p, &zero, 8);
}
