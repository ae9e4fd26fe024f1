/*
 * Cuts a run's output frames into consecutive segments and formats them as JSON. plan_input picks
 * the way: an input that is not a stream gets the even cut of plan_segments, while a stream must
 * first list its keyframes, to which plan_on_keyframes shifts the even starts. Either way the
 * segments begin at frame 0 and leave no gap or overlap. An empty plan sets *err only when the
 * keyframes cannot be had.
 */
#include "segment_plan.h"

#include "segment.h"

#include <cstdio>
#include <cstdlib>

std::vector<PlannedSegment> plan_segments(int64_t frames, int k, int fps_num, int fps_den) {
  std::vector<PlannedSegment> out;
  if (frames <= 0 || k <= 0) return out;
  const int64_t n = frames < k ? frames : k;
  // The first `longer` segments take one frame more: 10 frames in 4 segments give 3, 3, 2, 2,
  // starting at 0, 3, 6, 8.
  const int64_t base = frames / n, longer = frames % n;
  int64_t at = 0;
  for (int64_t i = 0; i < n; ++i) {
    PlannedSegment s;
    s.start = at;
    s.frames = base + (i < longer ? 1 : 0);
    s.start_time = fps_num > 0 ? double(at) * double(fps_den) / double(fps_num) : 0.0;
    out.push_back(s);
    at += s.frames;
  }
  return out;
}

std::vector<PlannedSegment> plan_on_keyframes(int64_t frames, int k, int fps_num, int fps_den,
                                              const std::vector<int64_t>& keys,
                                              const std::function<int64_t(int64_t)>& first_input) {
  const std::vector<PlannedSegment> even = plan_segments(frames, k, fps_num, fps_den);
  if (even.empty()) return even;
  std::vector<int64_t> starts{0};
  for (size_t i = 1; i < even.size(); ++i) {
    // The keyframe nearest where the even start's reading would begin.
    const int64_t want = first_input(even[i].start);
    // -1 until a keyframe is seen; on a tie the earlier one in `keys` stays.
    int64_t key = -1;
    for (int64_t q : keys)
      if (key < 0 || std::llabs(q - want) < std::llabs(key - want)) key = q;
    // With step 2, no warm-up and a margin of 8, start 100 reads from input frame 91; if the
    // nearest keyframe is 95, the start moves on to 104.
    int64_t s = even[i].start;
    // A warm-up that reaches back to the clip's start reads from frame 0
    // whatever the start: the even start stays.
    if (key >= 0 && want > 0) {
      // The first start whose reading begins at or after the keyframe.
      while (s > 0 && first_input(s - 1) >= key) --s;
      while (s < frames && first_input(s) < key) ++s;
    }
    // Two even starts can land on one keyframe, and a start can run up to `frames`; dropping it
    // leaves its frames to the segment before.
    if (s > starts.back() && s < frames) starts.push_back(s);
  }
  std::vector<PlannedSegment> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    PlannedSegment p;
    p.start = starts[i];
    p.frames = (i + 1 < starts.size() ? starts[i + 1] : frames) - starts[i];
    p.start_time = fps_num > 0 ? double(p.start) * double(fps_den) / double(fps_num) : 0.0;
    out.push_back(p);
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

std::vector<PlannedSegment> plan_input(Input& in, int64_t out_frames, int fps_num, int fps_den,
                                       float step, int k, int warm_up, std::string* err) {
  if (!in.is_stream()) return plan_segments(out_frames, k, fps_num, fps_den);
  int64_t frames = 0;
  std::vector<int64_t> keys;
  if (!in.keyframes(&frames, &keys)) {
    *err = in.label() + ": --plan needs a YUV4MPEG2 file or a container file of one picture a "
           "frame (no soft telecine): a pipe is read once, and repeated fields make the frame "
           "count known only once all is decoded";
    return {};
  }
  // As many output frames as the run makes of that many input frames.
  const int64_t made = static_cast<int64_t>(float(2 * frames) * (1.0f / step));
  const int64_t total = made < out_frames ? made : out_frames;
  // The warm-up and the margin count here, so the keyframe matched is where reading begins, ahead
  // of the segment's first frame.
  const auto first_input = [&](int64_t start) {
    return Segment{start, -1, warm_up}.first_input_frame(step, Segment::keyframe_margin);
  };
  return plan_on_keyframes(total, k, fps_num, fps_den, keys, first_input);
}
