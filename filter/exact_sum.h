// Single-precision results of sums formed exactly and rounded once.
#ifndef TRELVANE_EXACT_SUM_H
#define TRELVANE_EXACT_SUM_H

#include <cmath>

// a + b + c, rounded once to single precision (nearest, ties to even).
// The sum is carried as an unevaluated pair hi + lo of doubles (error-free
// two-sums), and lo decides the rounding of hi when hi lies exactly halfway
// between two singles: converting hi alone would round twice.
inline float round_sum_once(double a, double b, double c) {
  auto two_sum = [](double x, double y, double& err) {
    const double s = x + y;
    const double yy = s - x;
    err = (x - (s - yy)) + (y - yy);
    return s;
  };
  double e1, e2, e3;
  const double s = two_sum(a, b, e1);
  const double t = two_sum(s, c, e2);
  const double hi = two_sum(t, e1 + e2, e3);
  const double lo = e3;
  float r = static_cast<float>(hi);
  if (lo != 0.0 && static_cast<double>(r) != hi) {
    const float up = std::nextafter(r, hi > r ? INFINITY : -INFINITY);
    const double mid = (static_cast<double>(r) + static_cast<double>(up)) * 0.5;
    // Exactly halfway in hi: the sign of lo says which side the sum is on.
    if (hi == mid && ((lo > 0.0) == (up > r))) r = up;
  }
  return r;
}

#endif
