// AVX2 kernel: sixteen 16-bit lanes for the integer stages and eight float
// lanes for the products.  The lane sums stay four wide: each eight-element
// step adds its low four terms to the sums and then its high four, which is
// the order of increasing x.  Built with -mavx2 and run only where the
// processor has AVX2.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "compare_steps.h"
#include "kernels.h"
#include "lines_sse2.h"

namespace {

inline __m256i load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store16words(uint16_t* d, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

// Sixteen words from 32 luma bytes; `carry` holds the odd samples of the
// previous pass (word 15 is the one needed) and takes this pass's.
inline __m256i subsample32(__m256i luma, __m256i& carry) {
  const __m256i even = _mm256_and_si256(luma, _mm256_set1_epi16(0x00FF));
  const __m256i odd = _mm256_srli_epi16(luma, 8);
  // Odd samples moved up one word across the whole register:
  // [carry.hi | odd.lo] supplies the word that enters each 128-bit half.
  const __m256i cross = _mm256_permute2x128_si256(carry, odd, 0x21);
  const __m256i before = _mm256_alignr_epi8(odd, cross, 14);
  carry = odd;
  return _mm256_add_epi16(_mm256_add_epi16(even, odd), before);
}

inline __m128i high_half(__m256i v) { return _mm256_extracti128_si256(v, 1); }

// Past the first pass, the byte before each pass supplies y(-1) (see
// yv12_from).
void line_yv12(const uint8_t* s, uint16_t* d, int32_t bytes) {
  const uint8_t* const start = s;
  const uint8_t* const end = s + bytes;
  if (bytes >= 32) {
    __m256i carry = _mm256_setzero_si256();
    store16words(d, subsample32(load32(s), carry));
    s += 32;
    d += 16;
    // The bytes from s - 1 pair up as y(2m - 1), y(2m); the odd bytes at s
    // add y(2m + 1).
    const __m256i ones = _mm256_set1_epi8(1);
    for (; end - s >= 32; s += 32, d += 16) {
      prefetch_ahead(s);
      const __m256i pairs = _mm256_maddubs_epi16(load32(s - 1), ones);
      store16words(d, _mm256_add_epi16(pairs, _mm256_srli_epi16(load32(s), 8)));
    }
  }
  yv12_from(start, s, end, d);
}

void line_yuy2(const uint8_t* s, uint16_t* d, int32_t bytes) {
  const uint8_t* const end = s + bytes;
  const __m256i mask = _mm256_set1_epi16(0x00FF);
  __m256i carry = _mm256_setzero_si256();
  for (; end - s >= 64; s += 64, d += 16) {
    prefetch_ahead(s);
    const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(load32(s), mask),
                                               _mm256_and_si256(load32(s + 32), mask));
    // packus works per 128-bit half: restore the pixel order 0-7, 8-15, 16-23, 24-31.
    const __m256i luma = _mm256_permute4x64_epi64(packed, 0xD8);
    store16words(d, subsample32(luma, carry));
  }
  yuy2_tail(s, end, d, high_half(carry));
}

inline __m256i ld(const uint16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256 to_float(__m128i words) { return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(words)); }

struct Avx2 {
  using Sums = __m128;

  static SubsampleLine line_for(SubsampleLine set) {
    return own_line_for<line_yuy2, line_yv12>(set);
  }

  // aligned_width is a multiple of 16: whole registers cover the rows, and
  // elements past half_width are never summed.
  static void row(const CompareParms& p, uint16_t* destination) {
    // Locals: the stores below may alias the block's fields as far as the
    // compiler knows, which would reload every pointer per step.
    const uint16_t *w0 = p.win0, *w1 = p.win1, *w2 = p.win2, *w3 = p.win3, *w4 = p.win4;
    const int32_t count = p.aligned_width;
    const __m256i three = _mm256_set1_epi16(3);
    const __m256i one = _mm256_set1_epi16(1);
    for (int32_t x = 0; x < count; x += 16) {
      const __m256i n = _mm256_mullo_epi16(_mm256_adds_epi16(ld(w1 + x), ld(w3 + x)), three);
      __m256i q = _mm256_adds_epi16(_mm256_slli_epi16(ld(w2 + x), 2), ld(w0 + x));
      q = _mm256_adds_epi16(q, ld(w4 + x));
      const __m256i d = _mm256_or_si256(_mm256_subs_epu16(q, n), _mm256_subs_epu16(n, q));
      _mm256_store_si256(reinterpret_cast<__m256i*>(destination + x), _mm256_adds_epu16(d, one));
    }
  }

  static void mul(const CompareParms& p, float* destination) {
    const uint16_t *prev = p.diff_prev, *mid = p.diff_mid, *next = p.diff_next;
    const int32_t count = p.aligned_width;
    for (int32_t x = 0; x < count; x += 16) {
      const __m256i outer = _mm256_adds_epu16(ld(prev + x), ld(next + x));
      const __m256i centre = ld(mid + x);
      _mm256_store_ps(destination + x, _mm256_mul_ps(to_float(_mm256_castsi256_si128(outer)),
                                                     to_float(_mm256_castsi256_si128(centre))));
      _mm256_store_ps(destination + x + 8,
                      _mm256_mul_ps(to_float(high_half(outer)), to_float(high_half(centre))));
    }
  }

  static void accumulate(const CompareParms& p, Sums& sums) {
    const float *prev = p.prod_prev, *mid = p.prod_mid, *next = p.prod_next;
    const int32_t count = p.half_width;
    __m128 s = sums;
    int32_t x = 0;
    for (; count - x >= 8; x += 8) {
      const __m256 outer =
          _mm256_add_ps(_mm256_load_ps(prev + x), _mm256_load_ps(next + x));
      const __m256 term = _mm256_mul_ps(outer, _mm256_load_ps(mid + x));
      s = _mm_add_ps(s, _mm256_castps256_ps128(term));
      s = _mm_add_ps(s, _mm256_extractf128_ps(term, 1));
    }
    if (x < count) {
      const __m128 outer = _mm_add_ps(_mm_load_ps(prev + x), _mm_load_ps(next + x));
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

float compare_fields_avx2(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                          const uint8_t* bottom, int32_t bottom_pitch) {
  FieldComparison<Avx2> c(parms, top, top_pitch, bottom, bottom_pitch);
  return c.run();
}

#endif
