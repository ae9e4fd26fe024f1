#include "still_blocks.h"

#include <algorithm>

namespace measure {

namespace {

bool flat(const float* d, int pairs) {
  // Differences of zero (black, a frozen picture) count as the smallest
  // the metric gives.
  constexpr double tiny = 1e-30;
  double lo = 1e300, hi = 0.0;
  for (int j = 0; j < pairs; ++j) {
    const double v = std::max(static_cast<double>(d[j]), tiny);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return hi < still_ratio * lo || hi <= tiny;
}

}  // namespace

bool still_block(const float* tff, const float* bff, int pairs) {
  return flat(tff, pairs) && flat(bff, pairs);
}

bool still_calls_for_low_contrast(int still_blocks, int moving_blocks) {
  return still_blocks > 0 && moving_blocks == 0;
}

}  // namespace measure
