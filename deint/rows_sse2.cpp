// The row kernels with SSE2: 8 pixels at a time in 16-bit lanes.
#include <emmintrin.h>

#include "rows_simd.h"

namespace deint {
namespace {

// Gives Simd its 128-bit register and lane operations, so that the shared row code runs on 8
// pixels a step. Bytes become 16-bit lanes on load and saturate back to bytes on store; the width
// % 8 pixels left over go to the reference.
struct Sse2 {
  using reg = __m128i;
  static constexpr int lanes = 8;
  static reg zero() { return _mm_setzero_si128(); }
  static reg set(short v) { return _mm_set1_epi16(v); }
  static reg load(const uint8_t* p) {
    // Reads exactly 8 bytes; interleaving them with zeros widens them unsigned.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero());
  }
  static void store(uint8_t* p, reg v) {
    // Packing v with itself fills both halves alike, and just the low 8 bytes are written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
  }
  static reg add(reg a, reg b) { return _mm_add_epi16(a, b); }
  static reg sub(reg a, reg b) { return _mm_sub_epi16(a, b); }
  static reg min(reg a, reg b) { return _mm_min_epi16(a, b); }
  static reg max(reg a, reg b) { return _mm_max_epi16(a, b); }
  static reg avg(reg a, reg b) { return _mm_avg_epu16(a, b); }
  static reg mul9(reg a) { return _mm_add_epi16(_mm_slli_epi16(a, 3), a); }
  static reg sra4(reg a) { return _mm_srai_epi16(a, 4); }
  static reg sll2(reg a) { return _mm_slli_epi16(a, 2); }
  static reg srl1(reg a) { return _mm_srli_epi16(a, 1); }
  static reg lt(reg a, reg b) { return _mm_cmplt_epi16(a, b); }
  static reg eq(reg a, reg b) { return _mm_cmpeq_epi16(a, b); }
  static bool all(reg mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
  static void done() {}
  static reg select(reg mask, reg a, reg b) {
    // SSE2 has no blend instruction; this needs masks whose lanes are all ones or all zeros, as lt
    // and eq give.
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
};

}  // namespace

void spatial_sse2(const RowLines& l, uint8_t* dst, int width) {
  Simd<Sse2>::spatial_row(l, dst, width);
}
void adaptive_sse2(const RowLines& l, uint8_t* dst, int width) {
  Simd<Sse2>::adaptive_row(l, dst, width);
}

}  // namespace deint
