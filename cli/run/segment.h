// The output frames a run serves: all of them, or --start N and --frames N,
// with the frames the filter runs through before --start (the warm-up) so
// that a segment's frames equal the same frames of a whole run.
#ifndef TRELVANE_CLI_SEGMENT_H
#define TRELVANE_CLI_SEGMENT_H

#include <cstdint>
#include <string>

struct Segment {
  int64_t first = 0;   // --start
  int64_t count = -1;  // --frames; -1: to the end
  // --warm-up: output frames the filter makes and lets go before `first`,
  // so that its thresholds and cadence have settled when `first` comes.
  int64_t warm = 0;

  // The first frame asked of the filter: `warm` frames before `first`, not
  // before the clip.
  int64_t lead_in() const { return first > warm ? first - warm : 0; }
  // Whether frame n is made to settle the filter only, not written.
  bool warming(int64_t n) const { return n < first; }
  // The first input frame (of two fields) a run needs at `step` source
  // fields per output frame: the filter starts measuring two fields before
  // its first position; `margin` frames more for pictures a decoder cannot
  // make whole right after a keyframe.
  static constexpr int64_t keyframe_margin = 8;
  int64_t first_input_frame(float step, int64_t margin) const {
    const int64_t k = (static_cast<int64_t>(double(lead_in()) * double(step)) - 2) / 2 - margin;
    return k > 0 ? k : 0;
  }

  // One past the last frame to serve of a clip of `frames` output frames
  // (-1: not known yet).
  int64_t end(int64_t frames) const {
    int64_t e = count < 0 ? INT64_MAX : first + count;
    if (frames >= 0 && frames < e) e = frames;
    return e;
  }
  // How many frames the run serves; -1 while that cannot be told.
  int64_t size(int64_t frames) const {
    if (frames < 0) return count;
    const int64_t e = end(frames);
    return e > first ? e - first : 0;
  }
  // What is wrong with --start for a clip of `frames` output frames, or
  // empty.
  std::string past_end(int64_t frames) const {
    if (first == 0 || first < frames) return std::string();
    std::string msg = "--start " + std::to_string(first) + " is past the end: the output has " +
                      std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    if (frames > 1) msg += ", 0 to " + std::to_string(frames - 1);
    return msg;
  }
};

#endif
