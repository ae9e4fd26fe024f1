// --plan K: the output of a run cut into K segments for a job farm, each a
// --start and --frames of its own, printed as JSON.
#ifndef TRELVANE_CLI_PLAN_H
#define TRELVANE_CLI_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

struct PlannedSegment {
  int64_t start = 0;   // first output frame
  int64_t frames = 0;  // output frames
  double start_time = 0;  // seconds from the output's start
};

// `frames` output frames at fps_num/fps_den cut into `k` segments as even as
// whole frames allow, the longer ones first; fewer when there are fewer
// frames than k (none for none).
std::vector<PlannedSegment> plan_segments(int64_t frames, int k, int fps_num, int fps_den);

// The plan as JSON: {"segments": [{"index", "start", "frames", "start_time"}, ...]}.
std::string plan_json(const std::vector<PlannedSegment>& plan);

#endif
