/*
 * Cuts a run of output frames into back-to-back segments and prints them as JSON; each start is
 * the sum of the lengths before it, so the segments cover the frames with no gap or overlap.
 */
#include "plan.h"

#include <cstdio>

std::vector<PlannedSegment> plan_segments(int64_t frames, int k, int fps_num, int fps_den) {
  std::vector<PlannedSegment> out;
  if (frames <= 0 || k <= 0) return out;
  const int64_t n = frames < k ? frames : k;
  const int64_t base = frames / n, longer = frames % n;
  int64_t at = 0;
  for (int64_t i = 0; i < n; ++i) {
    PlannedSegment s;
    s.start = at;
    // The remainder is spread one frame each over the first segments: 10 frames in 4 give base 2
    // and longer 2, so 3, 3, 2, 2.
    s.frames = base + (i < longer ? 1 : 0);
    s.start_time = fps_num > 0 ? double(at) * double(fps_den) / double(fps_num) : 0.0;
    out.push_back(s);
    at += s.frames;
  }
  return out;
}

std::string plan_json(const std::vector<PlannedSegment>& plan) {
  std::string o = "{\n  \"segments\": [";
  for (size_t i = 0; i < plan.size(); ++i) {
    char b[160];
    std::snprintf(b, sizeof b,
                  "%s\n    {\"index\": %zu, \"start\": %lld, \"frames\": %lld, "
                  "\"start_time\": %.6f}",
                  i ? "," : "", i, (long long)plan[i].start, (long long)plan[i].frames,
                  plan[i].start_time);
    o += b;
  }
  o += plan.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return o;
}
