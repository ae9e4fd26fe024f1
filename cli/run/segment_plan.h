// --plan K: the output of a run cut into K segments for a job farm, each a
// --start and --frames of its own, printed as JSON.
#ifndef TRELVANE_CLI_SEGMENT_PLAN_H
#define TRELVANE_CLI_SEGMENT_PLAN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input.h"

struct PlannedSegment {
  int64_t start = 0;   // first output frame
  int64_t frames = 0;  // output frames
  double start_time = 0;  // seconds from the output's start
};

// `frames` output frames at fps_num/fps_den cut into `k` segments as even as
// whole frames allow, the longer ones first; fewer when there are fewer
// frames than k (none for none).
std::vector<PlannedSegment> plan_segments(int64_t frames, int k, int fps_num, int fps_den);

// As plan_segments, each later start moved to a keyframe: the first input
// frame a segment needs (first_input(start), increasing with start) is the
// keyframe nearest its even share of `keys` (input frame numbers, in
// order), so that its reading starts there.  Segments that would start
// at or before the one before are left out.
std::vector<PlannedSegment> plan_on_keyframes(int64_t frames, int k, int fps_num, int fps_den,
                                              const std::vector<int64_t>& keys,
                                              const std::function<int64_t(int64_t)>& first_input);

// The plan of `in` for a run whose filter clip has `out_frames` frames at
// fps_num/fps_den and `step` source fields a frame, --warm-up `warm_up`:
// for a YUV4MPEG2 file any frame starts a segment, for a container file a
// keyframe does.  Empty, with *err, when the input cannot be planned.
std::vector<PlannedSegment> plan_input(Input& in, int64_t out_frames, int fps_num, int fps_den,
                                       float step, int k, int warm_up, std::string* err);

// The plan as JSON: {"segments": [{"index", "start", "frames", "start_time"}, ...]}.
std::string plan_json(const std::vector<PlannedSegment>& plan);

#endif
