// The output frames a run serves: all of them, or --start N and --frames N.
#ifndef TRELVANE_CLI_SEGMENT_H
#define TRELVANE_CLI_SEGMENT_H

#include <cstdint>
#include <string>

struct Segment {
  int64_t first = 0;   // --start
  int64_t count = -1;  // --frames; -1: to the end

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
