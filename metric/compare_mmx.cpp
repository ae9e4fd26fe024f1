// MMX + SSE kernel for 32-bit x86: four 16-bit lanes in MMX registers for
// the integer stages, four float lanes in SSE registers for the float
// stages, nothing newer than the first SSE set (it builds with
// -m32 -mmmx -msse -mno-sse2).  Every exit releases the MMX state; the
// float work between MMX code stays in SSE registers, never on the x87
// stack that MMX shares.
#if defined(__i386__) || defined(__x86_64__)

#include <mmintrin.h>
#include <xmmintrin.h>

#include "compare_steps.h"
#include "kernels.h"

namespace {

typedef int m64_unaligned __attribute__((__vector_size__(8), __may_alias__, __aligned__(1)));

inline __m64 load8(const uint8_t* p) {
  return reinterpret_cast<__m64>(*reinterpret_cast<const m64_unaligned*>(p));
}
inline __m64 ld(const uint16_t* p) { return *reinterpret_cast<const __m64*>(p); }
inline void st(uint16_t* p, __m64 v) { *reinterpret_cast<__m64*>(p) = v; }
inline void prefetch(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_NTA);
}

// Four words from eight luma bytes; the carry holds the previous pass's odd
// samples, of which word 3 (y7) enters here.
inline __m64 subsample8(__m64 luma, __m64& carry) {
  const __m64 even = _mm_and_si64(luma, _mm_set1_pi16(0x00FF));
  const __m64 odd = _mm_srli_pi16(luma, 8);
  const __m64 before = _mm_or_si64(_mm_slli_si64(odd, 16), _mm_srli_si64(carry, 48));
  carry = odd;
  return _mm_add_pi16(_mm_add_pi16(even, odd), before);
}

void line_yv12(const uint8_t* s, uint16_t* d, int32_t bytes) {
  const uint8_t* const end = s + bytes;
  __m64 carry = _mm_setzero_si64();
  prefetch(s);
  for (; s < end; s += 8, d += 4) {
    prefetch(s + 8);
    st(d, subsample8(load8(s), carry));
  }
}

void line_yuy2(const uint8_t* s, uint16_t* d, int32_t bytes) {
  const uint8_t* const end = s + bytes;
  const __m64 mask = _mm_set1_pi16(0x00FF);
  __m64 carry = _mm_setzero_si64();
  prefetch(s);
  for (; s < end; s += 16, d += 4) {
    prefetch(s + 16);
    const __m64 luma = _mm_packs_pu16(_mm_and_si64(load8(s), mask), _mm_and_si64(load8(s + 8), mask));
    st(d, subsample8(luma, carry));
  }
}

struct Mmx {
  using Sums = __m128;

  static SubsampleLine line_for(SubsampleLine set) {
    return own_line_for<line_yuy2, line_yv12>(set);
  }

  static void row(const CompareParms& p, uint16_t* destination) {
    // Locals: the stores below may alias the block's fields as far as the
    // compiler knows, which would reload every pointer per step.
    const uint16_t *w0 = p.win0, *w1 = p.win1, *w2 = p.win2, *w3 = p.win3, *w4 = p.win4;
    const int32_t count = p.half_width;
    const __m64 three = _mm_set1_pi16(3);
    const __m64 one = _mm_set1_pi16(1);
    for (int32_t x = 0; x < count; x += 4) {
      const __m64 n = _mm_mullo_pi16(_mm_adds_pi16(ld(w1 + x), ld(w3 + x)), three);
      __m64 q = _mm_adds_pi16(_mm_slli_pi16(ld(w2 + x), 2), ld(w0 + x));
      q = _mm_adds_pi16(q, ld(w4 + x));
      const __m64 d = _mm_or_si64(_mm_subs_pu16(q, n), _mm_subs_pu16(n, q));
      st(destination + x, _mm_adds_pu16(d, one));
    }
  }

  static void mul(const CompareParms& p, float* destination) {
    const uint16_t *prev = p.diff_prev, *mid = p.diff_mid, *next = p.diff_next;
    const int32_t count = p.half_width;
    for (int32_t x = 0; x < count; x += 4) {
      const __m64 outer = _mm_adds_pu16(ld(prev + x), ld(next + x));
      _mm_store_ps(destination + x,
                   _mm_mul_ps(_mm_cvtpu16_ps(outer), _mm_cvtpu16_ps(ld(mid + x))));
    }
  }

  static void accumulate(const CompareParms& p, Sums& sums) {
    const float *prev = p.prod_prev, *mid = p.prod_mid, *next = p.prod_next;
    const int32_t count = p.half_width;
    __m128 s = sums;
    for (int32_t x = 0; x < count; x += 4) {
      const __m128 outer = _mm_add_ps(_mm_load_ps(prev + x), _mm_load_ps(next + x));
      s = _mm_add_ps(s, _mm_mul_ps(outer, _mm_load_ps(mid + x)));
    }
    sums = s;
  }

  static Sums zero() { return _mm_setzero_ps(); }

  static float finish(const Sums& sums, float scale) {
    const __m128 pairs = _mm_add_ps(sums, _mm_movehl_ps(sums, sums));  // s0+s2, s1+s3
    const __m128 total = _mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1));
    const __m128 value = _mm_mul_ss(total, _mm_set_ss(scale));
    _mm_empty();
    return _mm_cvtss_f32(value);
  }

  static float finish_empty() {
    _mm_empty();
    return 0.0f;
  }
};

}  // namespace

float compare_fields_mmx(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                         const uint8_t* bottom, int32_t bottom_pitch) {
  FieldComparison<Mmx> c(parms, top, top_pitch, bottom, bottom_pitch);
  return c.run();
}

#endif
