// The portable kernel, for processors without the vector kernels.  For
// 8-bit sources the vector lanes never reach a saturation bound (the sums
// stay at or below 4590 and 9182), so plain integer arithmetic gives the
// same rows; the float stages round exactly as the vector lanes do.
#include "compare_steps.h"
#include "kernels.h"

namespace {

struct Scalar {
  struct Sums {
    float s[4];
  };

  static SubsampleLine line_for(SubsampleLine set) { return set; }

  static void row(const CompareParms& p, uint16_t* destination) {
    const uint16_t *w0 = p.win0, *w1 = p.win1, *w2 = p.win2, *w3 = p.win3, *w4 = p.win4;
    for (int32_t x = 0; x < p.half_width; ++x) {
      const int32_t v = 4 * w2[x] + w0[x] + w4[x] - 3 * (w1[x] + w3[x]);
      destination[x] = static_cast<uint16_t>((v < 0 ? -v : v) + 1);
    }
  }

  static void mul(const CompareParms& p, float* destination) {
    const uint16_t *prev = p.diff_prev, *mid = p.diff_mid, *next = p.diff_next;
    for (int32_t x = 0; x < p.half_width; ++x)
      destination[x] = static_cast<float>(prev[x] + next[x]) * static_cast<float>(mid[x]);
  }

  // Lane sum j takes the elements x = j mod 4, in increasing x; half_width
  // is a multiple of 4.
  static void accumulate(const CompareParms& p, Sums& sums) {
    const float *prev = p.prod_prev, *mid = p.prod_mid, *next = p.prod_next;
    float s[4] = {sums.s[0], sums.s[1], sums.s[2], sums.s[3]};
    for (int32_t x = 0; x < p.half_width; x += 4) {
      for (int j = 0; j < 4; ++j) {
        const float outer = prev[x + j] + next[x + j];
        const float term = outer * mid[x + j];
        s[j] = s[j] + term;
      }
    }
    for (int j = 0; j < 4; ++j) sums.s[j] = s[j];
  }

  static Sums zero() { return Sums{{0.0f, 0.0f, 0.0f, 0.0f}}; }

  static float finish(const Sums& sums, float scale) {
    const float even = sums.s[0] + sums.s[2];
    const float odd = sums.s[1] + sums.s[3];
    const float total = even + odd;
    return total * scale;
  }

  static float finish_empty() { return 0.0f; }
};

}  // namespace

float compare_fields_scalar(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                            const uint8_t* bottom, int32_t bottom_pitch) {
  FieldComparison<Scalar> c(parms, top, top_pitch, bottom, bottom_pitch);
  return c.run();
}
