#include "compare_ref.h"

#include <cstddef>
#include <cstdlib>

void compare_ref_subsample(const uint8_t* line, bool yuy2, int32_t half_width, uint16_t* out) {
  const int step = yuy2 ? 2 : 1;
  auto y = [&](int32_t i) -> int32_t { return i < 0 ? 0 : line[i * step]; };
  for (int32_t m = 0; m < half_width; ++m)
    out[m] = static_cast<uint16_t>(y(2 * m - 1) + y(2 * m) + y(2 * m + 1));
}

std::vector<uint16_t> compare_ref_diff_rows(const CompareParms* parms, const uint8_t* top,
                                            int32_t top_pitch, const uint8_t* bottom,
                                            int32_t bottom_pitch) {
  const bool yuy2 = parms->subsample_line == subsample_line_yuy2_2;
  const int32_t w = parms->half_width;
  const int32_t rows = parms->num_rows;
  // S(i) for the woven lines 0 .. 3 * rows + 1: even lines from the top
  // field, odd lines from the bottom field.
  const int32_t lines = rows > 0 ? 3 * rows + 2 : 0;
  std::vector<uint16_t> s(static_cast<size_t>(lines) * w);
  for (int32_t i = 0; i < lines; ++i) {
    const uint8_t* field = (i & 1) ? bottom : top;
    const int32_t pitch = (i & 1) ? bottom_pitch : top_pitch;
    compare_ref_subsample(field + static_cast<std::ptrdiff_t>(i / 2) * pitch, yuy2, w,
                          &s[static_cast<size_t>(i) * w]);
  }
  auto S = [&](int32_t i, int32_t x) -> int32_t { return s[static_cast<size_t>(i) * w + x]; };

  // D(k) = |4 S(3k + 2) + S(3k) + S(3k + 4) - 3 (S(3k + 1) + S(3k + 3))| + 1
  std::vector<uint16_t> d(static_cast<size_t>(rows) * w);
  for (int32_t k = 0; k < rows; ++k) {
    const int32_t c = 3 * k + 2;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = 4 * S(c, x) + S(c - 2, x) + S(c + 2, x) - 3 * (S(c - 1, x) + S(c + 1, x));
      d[static_cast<size_t>(k) * w + x] = static_cast<uint16_t>(std::abs(v) + 1);
    }
  }
  return d;
}

float compare_fields_ref(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                         const uint8_t* bottom, int32_t bottom_pitch) {
  const int32_t w = parms->half_width;
  const int32_t rows = parms->num_rows;
  if (rows <= 0) return 0.0f;
  const std::vector<uint16_t> d = compare_ref_diff_rows(parms, top, top_pitch, bottom, bottom_pitch);
  // D(-1) and E(-1) are rows of zeros.
  auto D = [&](int32_t k, int32_t x) -> int32_t {
    return k < 0 ? 0 : d[static_cast<size_t>(k) * w + x];
  };

  // E(j) = (D(2j - 1) + D(2j + 1)) * D(2j), rounded to single precision.
  const int32_t products = rows / 2;
  std::vector<float> e(static_cast<size_t>(products) * w);
  for (int32_t j = 0; j < products; ++j)
    for (int32_t x = 0; x < w; ++x)
      e[static_cast<size_t>(j) * w + x] =
          static_cast<float>(D(2 * j - 1, x) + D(2 * j + 1, x)) * static_cast<float>(D(2 * j, x));
  auto E = [&](int32_t j, int32_t x) -> float {
    return j < 0 ? 0.0f : e[static_cast<size_t>(j) * w + x];
  };

  // Lane sum x mod 4 takes (E(2i - 1) + E(2i + 1)) * E(2i), element by
  // element in increasing x, row group after row group; each operation is
  // rounded to single precision on its own.
  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < rows / 4; ++i) {
    for (int32_t x = 0; x < w; ++x) {
      const float outer = E(2 * i - 1, x) + E(2 * i + 1, x);
      const float term = outer * E(2 * i, x);
      sum[x % 4] = sum[x % 4] + term;
    }
  }
  const float even = sum[0] + sum[2];
  const float odd = sum[1] + sum[3];
  const float total = even + odd;
  return total * parms->scale;
}
