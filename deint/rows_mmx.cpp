// The row kernels with MMX and the first SSE set's integer instructions
// (pminsw, pmaxsw, pavgw, pmovmskb): 4 pixels at a time in 16-bit lanes,
// for processors without SSE2 and the 32-bit Windows build, whose code
// stops at that set.  The MMX state is cleared before each row returns.
#include <mmintrin.h>
#include <xmmintrin.h>

#include "rows_simd.h"

namespace deint {
namespace {

struct MmxSse {
  using reg = __m64;
  static constexpr int lanes = 4;
  static reg zero() { return _mm_setzero_si64(); }
  static reg set(short v) { return _mm_set1_pi16(v); }
  static reg load(const uint8_t* p) {
    int32_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return _mm_unpacklo_pi8(_mm_cvtsi32_si64(v), zero());
  }
  static void store(uint8_t* p, reg v) {
    const int32_t b = _mm_cvtsi64_si32(_mm_packs_pu16(v, v));
    __builtin_memcpy(p, &b, sizeof b);
  }
  static reg add(reg a, reg b) { return _mm_add_pi16(a, b); }
  static reg sub(reg a, reg b) { return _mm_sub_pi16(a, b); }
  static reg min(reg a, reg b) { return _mm_min_pi16(a, b); }
  static reg max(reg a, reg b) { return _mm_max_pi16(a, b); }
  static reg avg(reg a, reg b) { return _mm_avg_pu16(a, b); }
  static reg mul9(reg a) { return _mm_add_pi16(_mm_slli_pi16(a, 3), a); }
  static reg sra4(reg a) { return _mm_srai_pi16(a, 4); }
  static reg sll2(reg a) { return _mm_slli_pi16(a, 2); }
  static reg srl1(reg a) { return _mm_srli_pi16(a, 1); }
  static reg lt(reg a, reg b) { return _mm_cmpgt_pi16(b, a); }
  static reg eq(reg a, reg b) { return _mm_cmpeq_pi16(a, b); }
  static bool all(reg mask) { return _mm_movemask_pi8(mask) == 0xFF; }
  static reg select(reg mask, reg a, reg b) {
    return _mm_or_si64(_mm_and_si64(mask, a), _mm_andnot_si64(mask, b));
  }
  static void done() { _mm_empty(); }
};

}  // namespace

void spatial_mmx(const RowLines& l, uint8_t* dst, int width) {
  Simd<MmxSse>::spatial_row(l, dst, width);
}
void adaptive_mmx(const RowLines& l, uint8_t* dst, int width) {
  Simd<MmxSse>::adaptive_row(l, dst, width);
}

}  // namespace deint
