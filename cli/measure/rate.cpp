// The rate: chosen from the input's frame rate, or from --fps.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>

#include "measure.h"

namespace measure {

namespace {

// The tolerance is relative, one part in ten thousand: 2997/100 passes for 30000/1001, while 30
// does not, being a thousandth away. den must not be zero, which choose_rate rules out before it
// calls.
bool near_rate(unsigned num, unsigned den, double rate) {
  const double r = static_cast<double>(num) / static_cast<double>(den);
  return std::fabs(r - rate) <= 1e-4 * rate;
}

std::string rate_text(uint64_t num, uint64_t den) {
  // Reduced for display: 50/2 prints as 25, and 60000/1001, which has no common factor, stays a
  // fraction.
  const uint64_t g = std::gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  char buf[64];
  if (den == 1)
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(num));
  else
    std::snprintf(buf, sizeof buf, "%llu/%llu", static_cast<unsigned long long>(num),
                  static_cast<unsigned long long>(den));
  return buf;
}

}  // namespace

Rate choose_rate(unsigned fps_num, unsigned fps_den) {
  Rate r;
  if (fps_num == 0 || fps_den == 0) {
    r.notice = "the input gives no frame rate: --rate 2/5 as for 3:2 film";
    return r;
  }
  // These rates return the Rate as constructed, without a notice; the other paths of this function
  // set one.
  if (near_rate(fps_num, fps_den, 30000.0 / 1001.0) || near_rate(fps_num, fps_den, 30.0)) return r;
  const std::string in = rate_text(fps_num, fps_den);
  if (near_rate(fps_num, fps_den, 25.0)) {
    r.num = 1;
    r.den = 2;
    r.notice = "input at " + in + " frames per second (50 fields): --rate 1/2 as for 2:2 film";
    return r;
  }
  r.notice = "input at " + in +
             " frames per second, not 30000/1001 or 30: --rate 2/5 as for 3:2 film (--rate or "
             "--fps to choose)";
  return r;
}

std::string rate_for_fps(int64_t out_num, int64_t out_den, unsigned fps_num, unsigned fps_den,
                         Rate* out) {
  const std::string given = "--fps " + std::to_string(out_num) + "/" + std::to_string(out_den);
  if (out_num <= 0 || out_den <= 0) return given + ": numerator and denominator must be positive";
  // With both below 2^31, b * fn stays under 2^64 even when the gcd steps find nothing to cancel,
  // since fn is below 2^33.
  if (out_num > std::numeric_limits<int32_t>::max() || out_den > std::numeric_limits<int32_t>::max())
    return given + ": numbers too large";
  if (fps_num == 0 || fps_den == 0) return given + ": the input gives no frame rate";
  // Output frames per field: (out_num / out_den) / (2 fps_num / fps_den),
  // reduced crosswise first so that the products stay in 64 bits.
  uint64_t a = static_cast<uint64_t>(out_num), b = static_cast<uint64_t>(out_den);
  uint64_t fn = 2 * static_cast<uint64_t>(fps_num), fd = fps_den;
  // For 24000/1001 from a 30000/1001 input, a = 24000 and fn = 60000 become 2 and 5, fd and b both
  // become 1, and the rate is 2/5.
  uint64_t g = std::gcd(a, fn);
  a /= g;
  fn /= g;
  g = std::gcd(fd, b);
  fd /= g;
  b /= g;
  const uint64_t num = a * fd, den = b * fn;  // each factor below 2^33
  const std::string field_rate = rate_text(2 * static_cast<uint64_t>(fps_num), fps_den);
  // Equality passes: 1/1 is one output frame per field.
  if (num > den)
    return given + ": above the field rate (" + field_rate + " fields per second)";
  if (den > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return given + ": no rate of the filter comes out at exactly that (fraction too fine)";
  // The plug-in's own bound on source fields per output frame.
  const float step = static_cast<float>(den) * (1.0f / static_cast<float>(num));
  // The integer test is exact; the float test also refuses a ratio whose step rounds above 15 in
  // single precision.
  if (step > 15.0f || den > 15 * num)
    return given + ": below the lowest output rate, one frame per 15 fields (" +
           rate_text(2 * static_cast<uint64_t>(fps_num), 15 * static_cast<uint64_t>(fps_den)) +
           " frames per second)";
  // The casts cannot overflow, as num <= den and den was held to the 32-bit range. out is written
  // only from here on, so a refusal leaves the caller's rate as it was.
  out->num = static_cast<int>(num);
  out->den = static_cast<int>(den);
  out->notice.clear();
  return "";
}

}  // namespace measure
