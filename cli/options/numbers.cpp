/*
 * Turns the text of option values into integers, fractions and times, and reckons with those
 * times. The parsers return false on bad text and leave the message to the caller. A parsed time
 * is a reduced fraction of a second, at least 0, whose denominator divides 10^9; add and time_text
 * rely on that. Keeping fractions rather than floating point lets frame_at round exactly, unless
 * the products overflow.
 */
#include "numbers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <numeric>

namespace opt {

bool parse_int(const std::string& s, int* out) {
  if (s.empty()) return false;
  // strtoll reports overflow only through errno and does not clear it, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// Signs and zeros pass, for the caller to judge. num may already be written when the second part
// fails.
bool parse_fraction(const std::string& s, int* num, int* den) {
  const size_t slash = s.find('/');
  return slash != std::string::npos && parse_int(s.substr(0, slash), num) &&
         parse_int(s.substr(slash + 1), den);
}

namespace {

// Digits, a point and digits: the value as whole / 10^decimals.
bool parse_decimal(const std::string& s, int64_t* whole, int* decimals) {
  int64_t v = 0;
  int after = -1;  // digits after the point; -1 before it
  int digits = 0;
  for (char c : s) {
    if (c == '.' && after < 0) {
      after = 0;
      continue;
    }
    // Up to this bound 10 * v + 9 still fits. A second point also ends here, as it is no digit.
    if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) return false;
    v = 10 * v + (c - '0');
    ++digits;
    if (after >= 0 && ++after > 9) return false;
  }
  // Refuses a lone point, while "5." and ".5" pass.
  if (digits == 0) return false;
  *whole = v;
  *decimals = after < 0 ? 0 : after;
  return true;
}

int64_t pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

// The NTSC decimals are matched as text: 23.976 gives 24000/1001, but 23.9760 is taken literally
// and reduces to 2997/125.
bool parse_frame_rate(const std::string& s, int* num, int* den) {
  if (s.find('/') != std::string::npos) return parse_fraction(s, num, den) && *num > 0 && *den > 0;
  int64_t v = 0;
  int decimals = 0;
  if (!parse_decimal(s, &v, &decimals) || v == 0) return false;
  // The rates of NTSC video and film, as x264 and ffmpeg take their decimals.
  static const struct {
    const char* text;
    int num;
  } ntsc[] = {{"11.988", 12000}, {"23.976", 24000}, {"29.97", 30000},
              {"47.952", 48000}, {"59.94", 60000},  {"119.88", 120000}};
  for (const auto& r : ntsc)
    if (s == r.text) return *num = r.num, *den = 1001, true;
  int64_t d = pow10(decimals);
  const int64_t g = std::gcd(v, d);
  v /= g;
  d /= g;
  if (v > INT_MAX || d > INT_MAX) return false;
  *num = static_cast<int>(v);
  *den = static_cast<int>(d);
  return true;
}

bool looks_like_time(const std::string& s) {
  if (s.find_first_of(":.") != std::string::npos) return true;
  return !s.empty() && s.back() == 's';
}

// Example: 1:23.5 gives before = 1 minute, v = 235 and den = 10, so (235 + 600) / 10, reduced to
// 167/2.
bool parse_time(const std::string& text, Time* out) {
  std::string s = text;
  int64_t unit = 1;  // parts of a second
  // The two-letter units come first because they end in s as well.
  if (s.size() > 2 && s.compare(s.size() - 2, 2, "ms") == 0) {
    unit = 1000, s.resize(s.size() - 2);
  } else if (s.size() > 2 && s.compare(s.size() - 2, 2, "us") == 0) {
    unit = 1000000, s.resize(s.size() - 2);
  } else if (s.size() > 1 && s.back() == 's') {
    s.pop_back();
  }
  // Fields before the seconds: minutes, or hours and minutes.
  int64_t before = 0;
  int fields = 0;
  for (size_t colon; (colon = s.find(':')) != std::string::npos; s.erase(0, colon + 1)) {
    int64_t v = 0;
    int decimals = 0;
    // A unit of ms or us excludes colons, and only the last field may have decimals. Minutes must
    // stay below 60 only after hours: 90:00 passes, 1:90:00 does not.
    if (unit != 1 || ++fields > 2 || !parse_decimal(s.substr(0, colon), &v, &decimals) ||
        decimals != 0 || s.find('.') < colon || (fields > 1 && v >= 60))
      return false;
    before = 60 * before + v;
    if (before > 100 * 60) return false;
  }
  int64_t v = 0;
  int decimals = 0;
  if (!parse_decimal(s, &v, &decimals) || (fields > 0 && v >= 60 * pow10(decimals))) return false;
  // Every time is then a whole number of nanoseconds.
  if (pow10(decimals) * unit > 1000000000) return false;
  const int64_t den = pow10(decimals) * unit;
  // Caps a time at 100 hours, which also keeps the product below small.
  if (v / den + 60 * before > 100 * 3600) return false;
  Time t{v + 60 * before * den, den};
  const int64_t g = std::gcd(t.num, t.den);
  if (g > 1) t.num /= g, t.den /= g;
  *out = t;
  return true;
}

// Frame number t * num / den, rounded up to the first frame not before t: 167/2 s at 24000/1001 is
// 2001.998, so frame 2002.
int64_t frame_at(const Time& t, int64_t num, int64_t den) {
  // Cancel first; what still overflows is reckoned in long double.
  const int64_t g1 = std::gcd(t.num, den), g2 = std::gcd(num, t.den);
  const int64_t a = t.num / (g1 ? g1 : 1), b = num / (g2 ? g2 : 1);
  const int64_t c = t.den / (g2 ? g2 : 1), d = den / (g1 ? g1 : 1);
  int64_t top = 0, bottom = 0;
  if (__builtin_mul_overflow(a, b, &top) || __builtin_mul_overflow(c, d, &bottom)) {
    const long double x = static_cast<long double>(a) * b / (static_cast<long double>(c) * d);
    const long double up = x - static_cast<long double>(static_cast<int64_t>(x)) > 0 ? 1 : 0;
    return static_cast<int64_t>(x) + static_cast<int64_t>(up);
  }
  return top / bottom + (top % bottom != 0 ? 1 : 0);
}

// The divisions by a.den and b.den are exact only for denominators that divide 10^9.
Time add(const Time& a, const Time& b) {
  const int64_t ns = 1000000000;
  Time t{a.num * (ns / a.den) + b.num * (ns / b.den), ns};
  const int64_t g = std::gcd(t.num, t.den);
  if (g > 1) t.num /= g, t.den /= g;
  return t;
}

// Long division, one digit a turn: 167/2 gives "83.5 s".
std::string time_text(const Time& t) {
  const int64_t whole = t.num / t.den;
  int64_t rest = t.num % t.den;
  std::string s = std::to_string(whole);
  if (rest != 0) {
    s += '.';
    // The exact decimals of a time that was read from decimals.
    for (int i = 0; rest != 0 && i < 9; ++i) {
      rest *= 10;
      s += static_cast<char>('0' + rest / t.den);
      rest %= t.den;
    }
  }
  return s + " s";
}

}  // namespace opt
