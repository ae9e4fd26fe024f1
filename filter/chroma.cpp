/*
 * Averages two byte rows with halves rounded up and stores the result twice, which lets the chroma
 * weave fill both output lines of a pair in one call. The vector path is picked at compile time;
 * with neither instruction set, x stays 0 and the scalar loop does the whole row.
 */
#include "chroma.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__) && defined(__MMX__)
#include <xmmintrin.h>
#endif

void average_rows_ref(uint8_t* dst0, uint8_t* dst1, const uint8_t* a, const uint8_t* b, int n) {
  // The sum is formed in int, so it cannot wrap: 255 and 255 give 511 >> 1 = 255, and 1 and 2 give
  // 2.
  for (int x = 0; x < n; ++x) dst0[x] = dst1[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

void average_rows(uint8_t* dst0, uint8_t* dst1, const uint8_t* a, const uint8_t* b, int n) {
  int x = 0;
#if defined(__SSE2__)
  // The instruction rounds up just as the scalar code does, and the unaligned loads and stores let
  // rows start at any address.
  for (; x + 16 <= n; x += 16) {
    const __m128i v = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst0 + x), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst1 + x), v);
  }
  // Runs at most once: n = 30 takes 16, then 8, and leaves 6 for the tail.
  for (; x + 8 <= n; x += 8) {
    const __m128i v = _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst0 + x), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst1 + x), v);
  }
#elif defined(__SSE__) && defined(__MMX__)
  // Integer SSE on MMX registers, eight bytes at a time.
  for (; x + 8 <= n; x += 8) {
    __m64 va, vb;
    __builtin_memcpy(&va, a + x, 8);
    __builtin_memcpy(&vb, b + x, 8);
    const __m64 v = _mm_avg_pu8(va, vb);
    __builtin_memcpy(dst0 + x, &v, 8);
    __builtin_memcpy(dst1 + x, &v, 8);
  }
  // MMX registers share the x87 register stack, so it must be released before later x87
  // floating-point code runs.
  _mm_empty();
#endif
  // The short tail: the same rounded average, byte by byte.
  average_rows_ref(dst0 + x, dst1 + x, a + x, b + x, n - x);
}
