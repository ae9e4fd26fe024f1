// The row kernels with AVX2: 16 pixels at a time in 16-bit lanes.
#include <immintrin.h>

#include "rows_simd.h"

namespace deint {
namespace {

// Supplies the register type and lane operations from which Simd builds both row functions. Pixels
// are widened from bytes to 16-bit lanes by load, worked on lane by lane, and narrowed again by
// store. The wrappers below hand whole rows to Simd, which leaves the last width % 16 pixels to
// the reference.
struct Avx2 {
  using reg = __m256i;
  static constexpr int lanes = 16;
  static reg zero() { return _mm256_setzero_si256(); }
  static reg set(short v) { return _mm256_set1_epi16(v); }
  static reg load(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static void store(uint8_t* p, reg v) {
    // A 256-bit pack works within each 128-bit half and would leave the pixels out of order, so
    // the halves are split first.
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
  }
  static reg add(reg a, reg b) { return _mm256_add_epi16(a, b); }
  static reg sub(reg a, reg b) { return _mm256_sub_epi16(a, b); }
  static reg min(reg a, reg b) { return _mm256_min_epi16(a, b); }
  static reg max(reg a, reg b) { return _mm256_max_epi16(a, b); }
  static reg avg(reg a, reg b) { return _mm256_avg_epu16(a, b); }
  static reg mul9(reg a) { return _mm256_add_epi16(_mm256_slli_epi16(a, 3), a); }
  static reg sra4(reg a) { return _mm256_srai_epi16(a, 4); }
  static reg sll2(reg a) { return _mm256_slli_epi16(a, 2); }
  static reg srl1(reg a) { return _mm256_srli_epi16(a, 1); }
  static reg lt(reg a, reg b) { return _mm256_cmpgt_epi16(b, a); }
  static reg eq(reg a, reg b) { return _mm256_cmpeq_epi16(a, b); }
  static bool all(reg mask) { return _mm256_movemask_epi8(mask) == -1; }
  static void done() {}
  // The blend takes its second operand where the mask is set, hence b before a.
  static reg select(reg mask, reg a, reg b) { return _mm256_blendv_epi8(b, a, mask); }
};

}  // namespace

void spatial_avx2(const RowLines& l, uint8_t* dst, int width) {
  Simd<Avx2>::spatial_row(l, dst, width);
}
void adaptive_avx2(const RowLines& l, uint8_t* dst, int width) {
  Simd<Avx2>::adaptive_row(l, dst, width);
}

}  // namespace deint
