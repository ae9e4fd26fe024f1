/*
 * Words the warning for a rate that would drop pictures from film22 or progressive input, and
 * returns an empty string when there is nothing to warn of. The rate num/den counts frames kept
 * per field.
 */
#include "lost_pictures.h"

#include <cmath>
#include <cstdio>

namespace {

// A rate in frames a second with up to three decimals, no trailing zeros.
std::string per_second(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the loop above, so 30.000 is "30." here and not "3".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string lost_pictures_warning(measure::Cadence cadence, unsigned fps_num, unsigned fps_den,
                                  int num, int den, const std::string& asked) {
  if (cadence != measure::Cadence::film22 && cadence != measure::Cadence::progressive) return "";
  // At two fields a frame, 1/2 already keeps every picture, so only lower rates go on; 2LL keeps
  // the doubling from overflowing int.
  if (fps_den == 0 || num <= 0 || den <= 0 || 2LL * num >= den) return "";
  // One picture per frame: two fields each.
  const double pictures = double(fps_num) / double(fps_den);
  // 30000/1001 at 2/5: 29.97 pictures, 23.976 kept, 5.994 lost.
  const double kept = 2.0 * pictures * double(num) / double(den);
  const std::string shown = cadence == measure::Cadence::film22
                                ? "2:2, a picture in every two fields"
                                : "progressive, a picture in every frame";
  return "warning: the fields show " + per_second(pictures) + " pictures a second (" + shown +
         "), but " + asked + " keeps " + per_second(kept) + ": " + per_second(pictures - kept) +
         " pictures a second are lost; leave it out (rate 1/2 keeps every picture), and to play "
         "them at another speed let the encoder retime (x264 --fps 24000/1001)";
}
