// SSE2 kernel: eight 16-bit lanes for the integer stages, four float lanes
// for the float stages.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include "compare_steps.h"
#include "kernels.h"
#include "lines_sse2.h"

namespace {

// Passing s as both line start and position makes the first pass use 0 for y(-1) instead of
// reading the byte before the line.
void line_yv12(const uint8_t* s, uint16_t* d, int32_t bytes) { yv12_from(s, s, s + bytes, d); }

void line_yuy2(const uint8_t* s, uint16_t* d, int32_t bytes) {
  yuy2_tail(s, s + bytes, d, _mm_setzero_si128());
}

// An aligned load, which faults off a 16-byte boundary: rows must start on one, and x advances by
// whole registers.
inline __m128i ld(const uint16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

struct Sse2 {
  using Sums = __m128;

  static SubsampleLine line_for(SubsampleLine set) {
    return own_line_for<line_yuy2, line_yv12>(set);
  }

  // The rows hold aligned_width elements, a multiple of 16, so whole
  // registers cover them; elements past half_width are never summed.
  static void row(const CompareParms& p, uint16_t* destination) {
    // Locals: the stores below may alias the block's fields as far as the
    // compiler knows, which would reload every pointer per step.
    const uint16_t *w0 = p.win0, *w1 = p.win1, *w2 = p.win2, *w3 = p.win3, *w4 = p.win4;
    const int32_t count = p.aligned_width;
    const __m128i three = _mm_set1_epi16(3);
    const __m128i one = _mm_set1_epi16(1);
    for (int32_t x = 0; x < count; x += 8) {
      // A subsampled value is at most 3 * 255 = 765, so n peaks at 3 * 1530 = 4590 and q at 6 *
      // 765 = 4590, inside signed 16 bits.
      const __m128i n = _mm_mullo_epi16(_mm_adds_epi16(ld(w1 + x), ld(w3 + x)), three);
      __m128i q = _mm_adds_epi16(_mm_slli_epi16(ld(w2 + x), 2), ld(w0 + x));
      q = _mm_adds_epi16(q, ld(w4 + x));
      // Unsigned saturation turns the negative difference into 0, so the OR is |q - n|: q = 100
      // and n = 130 give 0 and 30, hence 30, stored as 31.
      const __m128i d = _mm_or_si128(_mm_subs_epu16(q, n), _mm_subs_epu16(n, q));
      _mm_store_si128(reinterpret_cast<__m128i*>(destination + x), _mm_adds_epu16(d, one));
    }
  }

  static void mul(const CompareParms& p, float* destination) {
    const uint16_t *prev = p.diff_prev, *mid = p.diff_mid, *next = p.diff_next;
    const int32_t count = p.aligned_width;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t x = 0; x < count; x += 8) {
      const __m128i outer = _mm_adds_epu16(ld(prev + x), ld(next + x));
      const __m128i centre = ld(mid + x);
      // Interleaving with zero widens the words to 32 bits for the conversion. Both factors are
      // exact as floats, but their product can reach 9182 * 4591 = 42154562, past 2^24, so it may
      // round.
      const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(outer, zero)),
                                   _mm_cvtepi32_ps(_mm_unpacklo_epi16(centre, zero)));
      const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(outer, zero)),
                                   _mm_cvtepi32_ps(_mm_unpackhi_epi16(centre, zero)));
      _mm_store_ps(destination + x, lo);
      _mm_store_ps(destination + x + 4, hi);
    }
  }

  static void accumulate(const CompareParms& p, Sums& sums) {
    const float *prev = p.prod_prev, *mid = p.prod_mid, *next = p.prod_next;
    // Stops at half_width because the padding would change the sums. It must be a multiple of 4,
    // or the last step would take elements past it.
    const int32_t count = p.half_width;
    __m128 s = sums;
    for (int32_t x = 0; x < count; x += 4) {
      const __m128 outer = _mm_add_ps(_mm_load_ps(prev + x), _mm_load_ps(next + x));
      // Multiply and add are separate steps, each rounded, to match the reference bit for bit.
      s = _mm_add_ps(s, _mm_mul_ps(outer, _mm_load_ps(mid + x)));
    }
    sums = s;
  }

  static Sums zero() { return _mm_setzero_ps(); }
  static float finish(const Sums& sums, float scale) {
    return _mm_cvtss_f32(reduce_scaled(sums, scale));
  }
  static float finish_empty() { return 0.0f; }
};

}  // namespace

float compare_fields_sse2(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                          const uint8_t* bottom, int32_t bottom_pitch) {
  FieldComparison<Sse2> c(parms, top, top_pitch, bottom, bottom_pitch);
  return c.run();
}

#endif
