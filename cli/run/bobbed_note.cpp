/*
 * Collects bobbed output frames into stretches as they are reported, then words one line about
 * them at the end. The note depends on the share of bobbed frames alone; the stretches only supply
 * the frame numbers it quotes.
 */
#include "bobbed_note.h"

#include <cstdio>

void BobbedStretches::bobbed(int64_t n) {
  // Frames 12, 13, 14 and 20 become (12, 14) and (20, 20); only the last stretch is looked at,
  // hence the need for increasing order.
  if (!runs_.empty() && runs_.back().second + 1 == n)
    runs_.back().second = n;
  else
    runs_.emplace_back(n, n);
}

std::string BobbedStretches::first(size_t most) const {
  std::string s;
  for (size_t i = 0; i < runs_.size() && i < most; ++i) {
    if (i) s += ", ";
    s += std::to_string(runs_[i].first);
    if (runs_[i].second != runs_[i].first) s += "-" + std::to_string(runs_[i].second);
  }
  if (runs_.size() > most) s += ", ...";
  return s;
}

std::string bobbed_note(int64_t bobbed, int64_t frames_out, double warning_share,
                        const BobbedStretches& where, const std::string& report) {
  if (frames_out <= 0) return "";
  const double share = double(bobbed) / double(frames_out);
  // With a warning share of 0.5, 3 of 100 frames gives no note, 4 to 50 do, and 51 is left to the
  // warning.
  if (!(share > bobbed_note_share) || share > warning_share) return "";
  char head[160];
  std::snprintf(head, sizeof head,
                "%lld of %lld frames were bobbed (%.1f %%), more than film at the right field "
                "order and rate needs; ",
                static_cast<long long>(bobbed), static_cast<long long>(frames_out), 100.0 * share);
  const std::string stretches = where.count() == 1 ? "the bobbed stretch" : "the bobbed stretches";
  if (!report.empty())
    return std::string(head) + stretches + (where.count() == 1 ? " is" : " are") + " in " + report +
           " (output frames " + where.first(4) + ")";
  return std::string(head) + "look at " + stretches + " (output frames " + where.first(4) +
         "), or run again with --report FILE to see why";
}
