// 128-bit line-subsampling passes shared by the SSE2 and AVX2 kernels.  The
// helpers sit in an unnamed namespace so that each kernel keeps its own
// copy, compiled with its own instruction set.
#ifndef TRELVANE_LINES_SSE2_H
#define TRELVANE_LINES_SSE2_H

#include <emmintrin.h>

#include <cstdint>

namespace {

// Eight words from sixteen luma bytes: word m = y(2m - 1) + y(2m) + y(2m + 1),
// with y(-1) taken from word 7 of `carry`, the odd samples of the previous
// pass.  On return `carry` holds this pass's odd samples.
inline __m128i subsample16(__m128i luma, __m128i& carry) {
  const __m128i even = _mm_and_si128(luma, _mm_set1_epi16(0x00FF));
  const __m128i odd = _mm_srli_epi16(luma, 8);
  const __m128i before = _mm_or_si128(_mm_slli_si128(odd, 2), _mm_srli_si128(carry, 14));
  carry = odd;
  return _mm_add_epi16(_mm_add_epi16(even, odd), before);
}

// Fields arrive from memory or another core's cache: ask for the bytes a
// kilobyte ahead while this pass works.  A hint past the line end reads
// nothing that matters and cannot fault.
inline void prefetch_ahead(const uint8_t* s) {
  _mm_prefetch(reinterpret_cast<const char*>(s) + 1024, _MM_HINT_T0);
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store8words(uint16_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
inline void store4words(uint16_t* d, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v); }

// The luma bytes of 16 YUY2 bytes (8 pixels) in the low half.
inline __m128i yuy2_luma8(const uint8_t* s) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_packus_epi16(_mm_and_si128(load16(s), mask), _mm_setzero_si128());
}
// The luma bytes of 32 YUY2 bytes (16 pixels).
inline __m128i yuy2_luma16(const uint8_t* s) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_packus_epi16(_mm_and_si128(load16(s), mask), _mm_and_si128(load16(s + 16), mask));
}

// Planar passes.  Past the line start the byte before a pass supplies
// y(-1) directly: the even bytes of the load at s - 1 are y(-1), y1, y3, ...
// The first pass of a line shifts its own odd samples up one word instead,
// with y(-1) = 0, and reads nothing before the line.
inline __m128i yv12_words(__m128i luma, __m128i before_bytes) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_add_epi16(_mm_add_epi16(_mm_and_si128(luma, mask), _mm_srli_epi16(luma, 8)),
                       _mm_and_si128(before_bytes, mask));
}
inline __m128i yv12_first(__m128i luma) {
  const __m128i odd = _mm_srli_epi16(luma, 8);
  return _mm_add_epi16(_mm_add_epi16(_mm_and_si128(luma, _mm_set1_epi16(0x00FF)), odd),
                       _mm_slli_si128(odd, 2));
}

// A planar line from s to end (a multiple of 8 bytes); `start` is the line
// start, which s may still be.
inline void yv12_from(const uint8_t* start, const uint8_t* s, const uint8_t* end, uint16_t* d) {
  if (s == start) {
    if (end - s < 16) {
      store4words(d, yv12_first(load8(s)));
      return;
    }
    store8words(d, yv12_first(load16(s)));
    s += 16;
    d += 8;
  }
  for (; end - s >= 32; s += 32, d += 16) {  // two passes per step: less loop overhead
    prefetch_ahead(s);
    store8words(d, yv12_words(load16(s), load16(s - 1)));
    store8words(d + 8, yv12_words(load16(s + 16), load16(s + 15)));
  }
  if (end - s >= 16) {
    store8words(d, yv12_words(load16(s), load16(s - 1)));
    s += 16;
    d += 8;
  }
  if (s < end) store4words(d, yv12_words(load8(s), load8(s - 1)));
}

// Finish a YUY2 line from s to end (a multiple of 16 bytes).
inline void yuy2_tail(const uint8_t* s, const uint8_t* end, uint16_t* d, __m128i carry) {
  for (; end - s >= 32; s += 32, d += 8) {
    prefetch_ahead(s);
    store8words(d, subsample16(yuy2_luma16(s), carry));
  }
  if (s < end) store4words(d, subsample16(yuy2_luma8(s), carry));
}

// Sums by x mod 4: ((s0 + s2) + (s1 + s3)) * scale, each rounded to single.
inline __m128 reduce_scaled(__m128 sums, float scale) {
  const __m128 pairs = _mm_add_ps(sums, _mm_movehl_ps(sums, sums));  // s0+s2, s1+s3
  const __m128 total = _mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1));
  return _mm_mul_ss(total, _mm_set_ss(scale));
}

}  // namespace

#endif
