// The row kernels' reference: one pixel at a time, in plain integers.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "rows.h"

namespace deint {
namespace {

// How well the pixels 5 wide around x + k on the line above match those
// around x - k below: the sum of absolute differences.
inline int match(const uint8_t* c, const uint8_t* e, int x, int k) {
  int s = 0;
  for (int j = -2; j <= 2; ++j) s += std::abs(c[x + k + j] - e[x - k + j]);
  return s;
}

// Edge-directed: the best-matching slant through x (one or two pixels
// aslant either way; on a tie the first of -1, 1, -2, 2) is taken only where
// it matches at least four times better than straight down, so that texture
// and aliased detail, which match some slant by chance, keep the vertical
// cubic through four field lines.  A slant gives the mean of its two ends,
// kept within the pixels straight above and below.
inline int spatial_at(const RowLines& l, int x) {
  const uint8_t* c = l.above;
  const uint8_t* e = l.below;
  int best = match(c, e, x, -1), dir = -1;
  for (int k : {1, -2, 2}) {
    const int s = match(c, e, x, k);
    if (s < best) {
      best = s;
      dir = k;
    }
  }
  if (4 * best < match(c, e, x, 0)) {
    const int v = (c[x + dir] + e[x - dir] + 1) >> 1;
    return std::min(std::max(v, std::min<int>(c[x], e[x])), std::max<int>(c[x], e[x]));
  }
  const int v = (9 * (c[x] + e[x]) - (l.above3[x] + l.below3[x]) + 8) >> 4;
  return std::min(std::max(v, 0), 255);
}

}  // namespace

void spatial_ref(const RowLines& l, uint8_t* dst, int from, int to) {
  for (int x = from; x < to; ++x) dst[x] = static_cast<uint8_t>(spatial_at(l, x));
}

// The temporal prediction d, the mean of the line in the fields before and
// after, stands where nothing moves: between those two fields, and between
// field n and the fields two before and two after on the lines around.
// Where something moves, the spatial prediction is taken, bounded to d plus
// or minus the motion, widened by how far d stands outside the lines above
// and below (when the lines two away agree that it should not).
void adaptive_ref(const RowLines& l, uint8_t* dst, int from, int to) {
  for (int x = from; x < to; ++x) {
    const int c = l.above[x], e = l.below[x];
    const int d = (l.prev[x] + l.next[x] + 1) >> 1;
    const int t0 = std::abs(l.prev[x] - l.next[x]) >> 1;
    const int t1 = (std::abs(l.prev2_above[x] - c) + std::abs(l.prev2_below[x] - e)) >> 1;
    const int t2 = (std::abs(l.next2_above[x] - c) + std::abs(l.next2_below[x] - e)) >> 1;
    int diff = std::max(t0, std::max(t1, t2));
    if (diff == 0) {
      dst[x] = static_cast<uint8_t>(d);
      continue;
    }
    const int b = (l.prev_up[x] + l.next_up[x] + 1) >> 1;
    const int f = (l.prev_down[x] + l.next_down[x] + 1) >> 1;
    const int hi = std::max(std::max(d - e, d - c), std::min(b - c, f - e));
    const int lo = std::min(std::min(d - e, d - c), std::max(b - c, f - e));
    diff = std::max(diff, std::max(lo, -hi));
    const int s = spatial_at(l, x);
    dst[x] = static_cast<uint8_t>(std::min(std::max(s, d - diff), d + diff));
  }
}

}  // namespace deint
