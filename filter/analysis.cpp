// Adaptive thresholds.
//
// Precision: every threshold and every bound it is clamped to is computed in
// single precision, one rounding per product and per sum (float operands
// only, no double intermediates; the build forbids fused multiply-adds with
// -ffp-contract=off).  With scalar SSE arithmetic every compiler and every
// target, 32-bit included, then yields the same thresholds to the bit, and so
// the same levels.  The only double values are the three limits on `tel`,
// which are compared with `tel` widened to double, and the numbers handed to
// the log.
#include "analysis.h"

#include <cmath>
#include <cstdint>

#include "log.h"

namespace {

// Weights that are not the nearest single to their decimal: they are
// 1 - 0.6f, 1 - 0.9f, 1 - 0.8f and 1 / 1.1f, each rounded to single.
constexpr float k_0_4 = 0x1.999998p-2f;       // 0x3ECCCCCC, 0.39999998
constexpr float k_0_1 = 0x1.9999a0p-4f;       // 0x3DCCCCD0, 0.100000024
constexpr float k_0_2 = 0x1.999998p-3f;       // 0x3E4CCCCC, 0.19999999
constexpr float k_inv_1_1 = 0x1.d1745cp-1f;   // 0x3F68BA2E, 0.90909088
// The single nearest 1/3 (0x3EAAAAAB).
constexpr float k_third = 0x1.555556p-2f;

#if defined(__GNUC__)
static_assert(__builtin_bit_cast(uint32_t, k_0_4) == 0x3ECCCCCCu, "0.4");
static_assert(__builtin_bit_cast(uint32_t, k_0_1) == 0x3DCCCCD0u, "0.1");
static_assert(__builtin_bit_cast(uint32_t, k_0_2) == 0x3E4CCCCCu, "0.2");
static_assert(__builtin_bit_cast(uint32_t, k_inv_1_1) == 0x3F68BA2Eu, "1/1.1");
static_assert(__builtin_bit_cast(uint32_t, k_third) == 0x3EAAAAABu, "1/3");
#endif

// Which adjustments run depends on where `tel` lies against these.
constexpr double k_tel_t2_first = 0.45;  // at or below: small peaks may move t2
constexpr double k_tel_floor = 0.55;     // above: flat windows raise t1
constexpr double k_tel_revert = 0.72;    // below: quiet stretches revert

float min_f(float x, float y) { return y < x ? y : x; }
float max_f(float x, float y) { return y > x ? y : x; }
float clamp_f(float v, float low, float high) {
  if (v < low) return low;
  if (v > high) return high;
  return v;
}

// w1 * x + w2 * y, each product and the sum rounded to single.
float blend(float w1, float x, float w2, float y) {
  const float p = w1 * x;
  const float q = w2 * y;
  return p + q;
}

}  // namespace

void Analysis::reset(int32_t n) {
  t1 = t1_def;
  t2 = t2_def;
  last_set = -1;
  count = 0;
  num = n - 4;
}

FieldDiff Analysis::adv(float x) {
  ++num;
  if (count < 2) {
    d[count] = x;
    ++count;
    return empty_field_diff;
  }
  d[2] = x;
  const float a = d[0];
  const float b = d[1];
  const float c = d[2];
  const double tel_d = static_cast<double>(tel);

  // A peak that moved the thresholds skips the flat-window test.
  bool adjusted = false;
  if (a < b && c < b) {
    const float lo = min_f(a, c);
    const float hi = max_f(a, c);
    // min(b / a, b / c) is b / hi, infinite for a zero neighbour.
    const float peak = b / hi;
    const float tail_ratio = (hi - lo) / (b - lo);
    const float spread = 2.0f * (hi - lo) / (lo + hi);
    const float tail_diff = std::sqrt(tail_ratio * spread);
    log->print(4, "%d:  Peak %0.3f  Tail Diff %0.3f  (%0.3f %0.3f)", num,
               static_cast<double>(peak), static_cast<double>(tail_diff),
               static_cast<double>(tail_ratio), static_cast<double>(spread));
    // A neighbour at or above the ceiling of t2 means the window sits in
    // noise or motion too strong to place thresholds in.
    const bool rejected = hi >= t2_max;
    if (!rejected && peak > lrg_peak && tail_diff < lrg_tail_diff) {
      log->print(4, " is T2");
      last_set = 0;
      t1 = clamp_f(t1, blend(0.99f, hi, 0.01f, b), blend(0.7f, hi, 0.3f, b));
      t2 = clamp_f(t2, blend(k_0_4, hi, 0.6f, b), blend(k_0_1, hi, 0.9f, b));
      adjusted = true;
    } else if (!rejected && peak > sml_peak && tail_diff < sml_tail_diff) {
      last_set = 0;
      const float low = blend(0.5f, hi, 0.5f, b);
      const float high = blend(k_0_2, hi, 0.8f, b);
      if (b >= t2 || (tel_d <= k_tel_t2_first && t1 < lo)) {
        log->print(4, " is T1-T2");
        t2 = clamp_f(t2, low, high);
        t1 = min_f(t1, t2 * k_inv_1_1);
      } else {
        log->print(4, " is T1-T1");
        t1 = clamp_f(t1, low, high);
        t2 = max_f(t2, t1 * 1.1f);
      }
      adjusted = true;
    }
  }

  if (!adjusted && tel_d > k_tel_floor) {
    const float step = max_f(max_f(std::fabs(a - b), std::fabs(a - c)), std::fabs(b - c));
    const float mean = (b + a + c) * k_third;
    const float top = max_f(max_f(a, b), c);
    log->print(4, "%d:  Max Diff %0.6f", num, static_cast<double>(step / mean));
    if (step < mean * floor && top < t1_max) {
      last_set = 0;
      log->print(4, "  adjusting floor");
      const float raised = floor_adj * step;
      t1 = max_f(t1, top + raised);
      t2 = max_f(t2, t1 * 1.1f);
    }
  }

  if (tel_d < k_tel_revert && last_set > max_last_set) {
    log->print(4, "Reseting Thres");
    last_set = -1;
    t1 = t1_def;
    t2 = t2_def;
  }

  t1 = min_f(t1, t1_max);
  t2 = min_f(t2, t2_max);

  if (t1 != last_t1) log->print(3, "%d: Thres1 now %#g", num - 1, static_cast<double>(t1));
  if (t2 != last_t2) log->print(3, "%d: Thres2 now %#g", num - 1, static_cast<double>(t2));
  last_t1 = t1;
  last_t2 = t2;

  // Saturates rather than wrapping on an endless quiet stretch with
  // reversion off.
  if (last_set >= 0 && last_set < INT32_MAX) ++last_set;

  const int32_t level = a < t1 ? 0 : (a >= t2 ? 2 : 1);
  d[0] = d[1];
  d[1] = d[2];
  return FieldDiff{num - 1, a, level};
}
