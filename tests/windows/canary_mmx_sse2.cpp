// Built with -msse2: a 64-bit add on MMX registers, paddq, is SSE2 although
// it touches no XMM register; the check must reject this object.
#include <emmintrin.h>

void canary_add_quads(__m64* d, const __m64* a, const __m64* b) {
  *d = _mm_add_si64(*a, *b);
  _mm_empty();
}
