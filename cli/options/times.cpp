// --start TIME and --duration TIME as output frames, once the output frame
// rate is known.
#include "options.h"

namespace opt {

std::string frames_at_times(const Options& o, int64_t num, int64_t den, int64_t* start,
                            int64_t* count) {
  if ((!o.start_by_time && !o.duration_given) || num <= 0 || den <= 0) return "";
  std::string line = "at " + std::to_string(num) + "/" + std::to_string(den) + " fps, ";
  if (o.start_by_time) {
    *start = frame_at(o.start_time, num, den);
    line += "--start " + time_text(o.start_time) + " is output frame " + std::to_string(*start);
  }
  if (o.duration_given) {
    // The frames that start before the end of the span: from --start to
    // the last frame before start + duration.
    const int64_t first = o.start_by_time ? *start : o.start;
    const int64_t end = o.start_by_time ? frame_at(add(o.start_time, o.duration), num, den)
                                        : first + frame_at(o.duration, num, den);
    *count = end > first ? end - first : 1;
    if (o.start_by_time) line += "; ";
    line += (o.duration_by_frames ? "--frames " : "--duration ") + time_text(o.duration) + " is " +
            std::to_string(*count) + (*count == 1 ? " frame" : " frames") + ", " +
            std::to_string(first) + " to " + std::to_string(first + *count - 1);
  }
  return line;
}

}  // namespace opt
