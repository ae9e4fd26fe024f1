// Built with -mavx2: YMM registers; the check must reject this object.
#include <immintrin.h>

void canary_add_wide(__m256i* d, const __m256i* a, const __m256i* b) {
  _mm256_storeu_si256(d, _mm256_add_epi16(_mm256_loadu_si256(a), _mm256_loadu_si256(b)));
}
