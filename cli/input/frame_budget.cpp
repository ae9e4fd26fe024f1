/*
 * Turns a rate, a frame size or a processor count into the counts that buffers and threads are
 * sized by, with no state kept between calls.
 */
#include "frame_budget.h"

#include <algorithm>
#include <cmath>

namespace budget {

// Over one step of the filter, and one frame for each end that a field
// pair may straddle.
int stream_window(float step) {
  // A step of 2.5 gives 3 + 9 + 8 + 2 = 22 fields, hence 11 + 2 = 13 frames.
  const int64_t fields = int64_t(std::ceil(step)) + kept_behind_fields + read_past_fields + 2;
  return static_cast<int>((fields + 1) / 2 + 2);
}

int frames_kept(int rate_frames, uint64_t frame_bytes) {
  // A 1920 x 1080 4:2:0 frame has 3110400 bytes, so 8 fit.
  const uint64_t fit =
      frame_bytes > 0 ? sample_bytes / frame_bytes : uint64_t(most_sample_frames);
  const int sample = static_cast<int>(std::min<uint64_t>(fit, uint64_t(most_sample_frames)));
  return std::max(rate_frames, sample);
}

int write_behind(uint64_t frame_bytes) {
  constexpr uint64_t queued_bytes = uint64_t{4} << 20;
  constexpr int most = 3;
  if (frame_bytes == 0) return most;
  const uint64_t fit = queued_bytes / frame_bytes;
  return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(most, fit)));
}

int decode_ahead() { return 2; }

int decoder_threads(unsigned cores) {
  constexpr unsigned most = 8;
  return cores == 0 ? 0 : static_cast<int>(std::min(most, cores + 1));
}

}  // namespace budget
