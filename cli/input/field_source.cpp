#include "field_source.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "frame_budget.h"
#include "measure.h"
#include "signals.h"

namespace {

// Frames read ahead of the one the filter asks for.
constexpr int read_ahead_frames = 3;

using budget::kept_behind_fields;
using budget::read_past_fields;

// The step a stream's window is sized for before the input's frame rate is
// known: the one --rate gives, the largest --fps may come to, or the
// largest of the rates chosen by the frame rate (2/5).  0 for a --rate
// the plug-in will refuse.
float window_step(const Options& o) {
  if (o.fps_given) return 15.0f;
  if (!o.rate_given) return 2.5f;
  if (o.rate_num <= 0 || o.rate_den <= 0) return 0.0f;
  return float(o.rate_den) * (1.0f / float(o.rate_num));
}

constexpr int sample_windows = 3, window_frames = 6;

}  // namespace

int FieldSource::stream_window(const Options& o) {
  const float step = window_step(o);
  return step > 0.0f ? budget::stream_window(step) : 0;
}

// The output frame count, scaled by the rate, must stay well inside 32 bits.
int64_t FieldSource::stream_fields_cap(int num, int den) {
  int64_t cap = int64_t{1} << 28;
  if (num > den) cap = std::min<int64_t>(cap, (int64_t{INT_MAX} / 4) / num * den);
  return std::max<int64_t>(cap & ~int64_t{1}, 2);
}

void FieldSource::attach(Input* main, Input* bob) {
  main_ = main;
  bob_ = bob;
  main_->read_ahead(read_ahead_frames);
}

namespace {

// A container file, read in order, is a file all the same: windows of its
// middle and near its end are read apart.  The end is found by time, which
// a container may state loosely: a window that runs past the end is tried
// again earlier.
std::vector<std::vector<AVS_VideoFrame*>> container_windows(Input* in) {
  std::vector<std::vector<AVS_VideoFrame*>> apart;
  for (const std::vector<double>& tries : {std::vector<double>{0.5}, {0.9, 0.75}}) {
    for (const double at : tries) {
      std::vector<AVS_VideoFrame*> frames;
      if (!in->sample_at(at, window_frames, &frames)) continue;
      apart.push_back(std::move(frames));
      break;
    }
  }
  in->end_sampling();
  return apart;
}

}  // namespace

bool FieldSource::sample(
    const std::function<void(const AVS_VideoFrame*, const AVS_VideoFrame*)>& add,
    bool* start_only) {
  std::vector<std::pair<int64_t, int>> windows;
  std::vector<std::vector<AVS_VideoFrame*>> apart;  // windows read apart from the run's reading
  *start_only = false;
  if (main_->is_stream()) {
    // The stream's read window, which is filled before the filter is made
    // anyway.  A signal while the stream stalls ends the wait: the run
    // then ends as it does between frames.
    main_->prepare_sampling();
    main_->fill_window_unless([] { return signals::received() != 0; });
    int first = static_cast<int>(main_->frames_read());
    // Unless a container file's first frames were all of it, its middle
    // and end, when both could be read, are measured with its first
    // window_frames frames, as a file is.
    if (main_->total() < 0) {
      apart = container_windows(main_);
      if (apart.size() == 2) first = std::min(first, window_frames);
    }
    *start_only = apart.size() < 2;
    windows.emplace_back(0, first);
  } else {
    windows = measure::spread_windows(main_->total(), sample_windows, window_frames);
    // The first window last: its frames are still held when the filter
    // starts.  The reader thread reads ahead within the windows too: the
    // few frames it reads past the ends of the other two are wasted, but
    // the windows' frames no longer come one by one after each comparison
    // (at 2160 lines the sample took a quarter less time).
    std::reverse(windows.begin(), windows.end());
  }
  // The previous frame of a window stays held by a view of its own (the
  // input may let its frame go), so no copy is made.
  AVS_VideoFrame* prev = nullptr;
  bool whole = true;
  for (const auto& w : windows) {
    if (prev) avs_release_video_frame(prev);
    prev = nullptr;
    for (int i = 0; i < w.second && whole; ++i) {
      AVS_VideoFrame* f = main_->get(w.first + i);
      if (!f) {
        whole = false;
        break;
      }
      add(f, prev);
      if (prev) avs_release_video_frame(prev);
      prev = avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height, f->offsetU,
                                     f->offsetV, f->pitchUV);
    }
  }
  if (prev) avs_release_video_frame(prev);
  for (std::vector<AVS_VideoFrame*>& frames : apart) {
    const AVS_VideoFrame* before = nullptr;
    for (const AVS_VideoFrame* f : frames) {
      add(f, before);
      before = f;
    }
    for (AVS_VideoFrame* f : frames) avs_release_video_frame(f);
  }
  return whole;
}

int64_t FieldSource::fields(int num, int den, std::string* err) {
  if (!main_->fill_window()) {
    *err = main_->error();
    return -1;
  }
  if (main_->frames_read() == 0) {
    const std::string& fault = main_->fault();
    *err = fault.empty() ? main_->label() + ": no frames" : fault;
    return -1;
  }
  const int64_t total = main_->total();
  return total >= 0 ? 2 * total : stream_fields_cap(num, den);
}

void FieldSource::begin(float step, int64_t fields, int64_t clip_frames) {
  step_ = step;
  fields_ = fields;
  if (step_ == 0.0f)
    out_total_ = main_->total();
  else
    out_total_ = main_->total() < 0 ? -1 : clip_frames;
}

bool FieldSource::advance(int64_t n, int64_t highest_field, std::string* err) {
  if (!main_->is_stream()) return true;
  if (step_ == 0.0f) {  // a copy: frame n itself
    main_->set_low(n);
    if (!main_->fill_to(n)) return *err = main_->error(), false;
    out_total_ = main_->total();
    return true;
  }
  // The ideal source field of output frame n, as the filter reckons it.
  const int64_t pos = static_cast<int64_t>(double(n) * double(step_));
  main_->set_low((highest_field - kept_behind_fields) / 2);
  if (!main_->fill_to((pos + read_past_fields) / 2 + 1)) return *err = main_->error(), false;
  if (out_total_ < 0 && main_->total() >= 0)
    out_total_ = static_cast<int64_t>(float(2 * main_->total()) * (1.0f / step_));
  if (out_total_ < 0 && 2 * main_->frames_read() >= fields_) {
    *err = main_->label() + ": more than " + std::to_string(fields_ / 2) +
           " frames, the most a stream can have at this rate; give the input as a file";
    return false;
  }
  return true;
}

void FieldSource::keep_bob_from(int64_t highest_field) {
  // The bobbed clip is asked for at the filter's current field only.
  if (bob_) bob_->set_low(highest_field - kept_behind_fields);
}

std::string FieldSource::end_fault() {
  std::string fault = main_->fault();
  if (!bob_) return fault;
  if (bob_->is_stream() && !bob_->fill_to(INT64_MAX / 4) && fault.empty()) fault = bob_->error();
  if (fault.empty()) fault = bob_->fault();
  return fault;
}
