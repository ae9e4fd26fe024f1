// Built with -msse2: the instruction-set check must reject this object for
// integer SSE2 on XMM registers and for SSE2 doubles (cvtss2sd, addsd).
#include <emmintrin.h>

void canary_add_words(__m128i* d, const __m128i* a, const __m128i* b) {
  _mm_storeu_si128(d, _mm_add_epi16(_mm_loadu_si128(a), _mm_loadu_si128(b)));
}

double canary_widen_and_add(float x, double y) { return static_cast<double>(x) + y; }
