/*
 * Decides whether input tagged progressive is taken at its word: the tag and a film frame rate are
 * both required, and a film cadence found in a measured sample overrules them.
 */
#include "tagged_progressive.h"

namespace measure {

bool film_frame_rate(unsigned fps_num, unsigned fps_den) {
  if (fps_den == 0) return false;
  // 24 and 25 also match unreduced, as 50/2 does, while 24000/1001 must come in just those terms.
  return (fps_num == 24000 && fps_den == 1001) || fps_num == 24 * fps_den ||
         fps_num == 25 * fps_den;
}

bool progressive_by_tags(char interlace, unsigned fps_num, unsigned fps_den, bool measured,
                         Cadence cadence) {
  if (interlace != 'p' || !film_frame_rate(fps_num, fps_den)) return false;
  return !measured || (cadence != Cadence::film32 && cadence != Cadence::film22);
}

std::string progressive_by_tags_notice(unsigned fps_num, unsigned fps_den, bool copied) {
  return "the input is tagged progressive (Ip) at " + std::to_string(fps_num) + "/" +
         std::to_string(fps_den) + " and its fields show no combing: " +
         (copied ? "its pictures go out as they are (--rate or --fps to filter them)"
                 : "rate 1/2, one frame out per frame in (--rate or --fps to choose)");
}

}  // namespace measure
