#include "bob.h"

#include <cstring>

void bob_plane(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int row_bytes,
               int height, int parity) {
  if (height <= 0 || row_bytes <= 0) return;
  // The field's first and last lines; a plane of one line has only the
  // even field, which then stands in for both.
  const int first = height > parity ? parity : 0;
  const int last = ((height - 1 - first) / 2) * 2 + first;
  auto field_line = [&](int y) {
    if (y < first) y = first;
    if (y > last) y = last;
    return src + static_cast<long>(y) * src_pitch;
  };
  for (int y = 0; y < height; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dst_pitch;
    if ((y & 1) == (first & 1)) {
      std::memcpy(d, src + static_cast<long>(y) * src_pitch, static_cast<size_t>(row_bytes));
      continue;
    }
    const uint8_t* a = field_line(y - 3);
    const uint8_t* b = field_line(y - 1);
    const uint8_t* c = field_line(y + 1);
    const uint8_t* e = field_line(y + 3);
    for (int x = 0; x < row_bytes; ++x) {
      int v = 9 * (b[x] + c[x]) - a[x] - e[x] + 8;
      v = v < 0 ? 0 : v >> 4;
      d[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}
