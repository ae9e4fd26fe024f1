/*
 * Cuts one zeroed heap block into the rows a comparison works on, frees it, and derives the row
 * count and the scale that multiplies the summed metric.
 */
#include <cstdlib>
#include <cstring>

#include "compare.h"

bool CompareParms::alloc_data() {
  aligned_width = half_width;
  // Rounds up to a multiple of 16 elements: a half_width of 360 gives 368.
  if (half_width % 16 != 0) aligned_width = half_width / 16 * 16 + 16;
  const size_t size = static_cast<size_t>(compare_block_size(aligned_width));
  data = std::malloc(size);
  if (!data) return false;
  std::memset(data, 0, size);
  // Skips up to 31 bytes to reach a 32-byte boundary; data keeps the malloc pointer that free
  // needs.
  const uintptr_t base = (reinterpret_cast<uintptr_t>(data) + 31) & ~uintptr_t{31};
  const size_t w = static_cast<size_t>(aligned_width);
  uint16_t* row16 = reinterpret_cast<uint16_t*>(base);
  uint16_t** rows16[] = {&win0, &win1, &win2, &win3, &win4, &diff_prev, &diff_mid, &diff_next};
  for (uint16_t** r : rows16) {
    *r = row16;
    row16 += w;
  }
  float* rowf = reinterpret_cast<float*>(row16);
  float** rowsf[] = {&prod_prev, &prod_mid, &prod_next};
  for (float** r : rowsf) {
    *r = rowf;
    rowf += w;
  }
  return true;
}

void CompareParms::free_data() {
  std::free(data);
  // With data null, a second call frees nothing.
  data = nullptr;
}

int32_t compare_num_rows(int32_t height) {
  // Divided as unsigned; callers refuse fields shorter than 7 lines, for
  // which there is no whole row group.
  if (height < 7) return 0;
  const uint32_t h2 = 2u * static_cast<uint32_t>(height) - 2u;
  // Height 480 gives 958 / 12 = 79 groups, so 316 rows.
  return static_cast<int32_t>((h2 / 12u) * 4u);
}

float compare_scale(int32_t num_rows, int32_t half_width) {
  const float f = static_cast<float>(num_rows * half_width);
  const float fourth = 450868486864896.0f;  // 4608^4, exact in single precision
  return static_cast<float>(1.0 / (static_cast<double>(f) * static_cast<double>(fourth)));
}
