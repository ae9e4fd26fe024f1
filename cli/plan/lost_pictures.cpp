/*
 * Compares the pictures a second that the measured fields hold with the frames a second the asked
 * rate puts out, and words a warning when the rate falls short. The rate is read from the plan's
 * facts, so the plan must have its rate settled before lost_pictures() is called. A warning also
 * takes the plan's own note on filtering at that rate out of its notices.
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
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string lost_pictures_warning(measure::Cadence cadence, unsigned fps_num, unsigned fps_den,
                                  int num, int den, const std::string& asked) {
  if (cadence != measure::Cadence::film22 && cadence != measure::Cadence::progressive) return "";
  // From 1/2 up, two fields give at least one frame and nothing is lost; 2/5 goes on, since 4 < 5.
  if (fps_den == 0 || num <= 0 || den <= 0 || 2LL * num >= den) return "";
  // One picture per frame: two fields each.
  const double pictures = double(fps_num) / double(fps_den);
  // At 25 pictures a second and rate 2/5 this is 2 * 25 * 2 / 5 = 20, so 5 are reported lost.
  const double kept = 2.0 * pictures * double(num) / double(den);
  const std::string shown = cadence == measure::Cadence::film22
                                ? "2:2, a picture in every two fields"
                                : "progressive, a picture in every frame";
  return "warning: the fields show " + per_second(pictures) + " pictures a second (" + shown +
         "), but " + asked + " keeps " + per_second(kept) + ": " + per_second(pictures - kept) +
         " pictures a second are lost; leave it out (rate 1/2 keeps every picture), and to play "
         "them at another speed let the encoder retime (x264 --fps 24000/1001)";
}

namespace plan {

std::string lost_pictures(const Options& o, const y4m::Header& ih, const measure::Measurement* m,
                          Plan* p) {
  if (!m || !rate_asked(o) || p->copy) return "";
  const int num = p->facts.rate_num, den = p->facts.rate_den;
  const std::string asked =
      o.fps_given ? "--fps " + std::to_string(o.fps_num) + "/" + std::to_string(o.fps_den)
                  : "--rate " + std::to_string(num) + "/" + std::to_string(den);
  const std::string w = lost_pictures_warning(m->cadence, ih.fps_num, ih.fps_den, num, den, asked);
  if (w.empty()) return w;
  // Must stay the opening words of the note that note_progressive() writes; the rate follows them
  // there, hence the match by prefix.
  const std::string as_asked = "the input looks progressive already (whole pictures in every "
                               "frame, no combing); filtering at rate";
  // The step back after an erase lets the note that moved into the gap be tested too; at 0 the
  // index wraps and ++i brings it back to 0.
  for (size_t i = 0; i < p->notices.size(); ++i)
    if (p->notices[i].rfind(as_asked, 0) == 0) p->notices.erase(p->notices.begin() + long(i--));
  return w;
}

}  // namespace plan
