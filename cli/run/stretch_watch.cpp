/*
 * Reads the input ahead of the filter in chunks of 20 frames and queues the input frames where the
 * arguments must change. start() settles the first stretch from up to eight chunks, and
 * classify_to() carries on from there. Both feed frames in order through add(), hand each full
 * chunk's figures to the chooser, then clear them with end_chunk(). Turns wait in the queue until
 * take_turn() flips the set, and they stay there even after reading has ended.
 */
#include "stretch_watch.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

// A choice made by option holds for the whole run, so it is not watched.
bool StretchWatch::wanted(const measure::Measurement& m, const measure::RunFacts& f) {
  return m.moving_blocks > 0 && f.low_contrast_source != measure::Source::option;
}

bool StretchWatch::start(std::unique_ptr<Input> in, int64_t from, bool low_contrast) {
  in_ = std::move(in);
  const y4m::Header& h = in_->header();
  width_ = h.width;
  height_ = h.height;
  yuy2_ = h.chroma == y4m::Chroma::c422;
  next_ = chunk_start_ = from;
  using_low_ = low_contrast;
  chooser_ = measure::StretchChooser(low_contrast);
  active_ = m_.init(width_, height_, yuy2_);
  if (!active_) return false;
  // The first chunks give the first stretch's kind, then go through the
  // chooser as any later chunk does.
  std::vector<measure::StretchKind> first;
  std::vector<measure::RepeatEdge> edges;  // offsets from each chunk's start
  for (int i = 0; i < first_chunks && active_; ++i) {
    const int64_t stop = chunk_start_ + chunk_frames;
    while (active_ && next_ < stop && next_ < in_->total()) active_ = add(next_++);
    // An input that ends inside a chunk leaves that chunk unclassified: 50 frames from 0 give
    // chunks at 0 and 20, and the last 10 are not judged.
    if (next_ < stop) break;
    c_.m = m_.result();
    first.push_back(measure::classify_chunk(c_));
    edges.push_back(measure::repeat_edge(c_));
    edges.back().at += static_cast<int>(next_ - static_cast<int64_t>(c_.top.size()) - chunk_start_);
    end_chunk();
  }
  // All the first chunks are judged together before any reaches the chooser, which is made again
  // if they show a kind. With neither kind the sample's choice stands.
  const measure::StretchKind k = measure::first_stretch(first);
  if (k != measure::StretchKind::neither) {
    const bool low = k == measure::StretchKind::low_contrast_film;
    first_turned_ = low != low_contrast;
    using_low_ = low;
    chooser_ = measure::StretchChooser(low);
  }
  used_low_ = using_low_;
  // Chunk i began at from + 20 * i, so chunk 3 of a watch from 0 is at 60. Its edge goes in before
  // its kind, the order classify_to() keeps too.
  for (size_t i = 0; i < first.size(); ++i) {
    const int64_t at = from + int64_t(i) * chunk_frames;
    if (edges[i].at >= 0) chooser_.edge(at + edges[i].at, at + chunk_frames, edges[i].film_first);
    if (chooser_.feed(first[i], at)) turns_.push_back(chooser_.turn_at());
  }
  return active_;
}

// Frames must come in input order, as each is compared with the one added before it. A frame that
// cannot be had returns false with nothing changed.
bool StretchWatch::add(int64_t k) {
  const AVS_VideoFrame* f = in_->get(k);
  if (!f) return false;
  const uint8_t* luma = f->vfb->data + f->offset;
  const int pitch = f->pitch;
  // YUY2 has luma in every second byte, so its rows are twice the width.
  const int step = yuy2_ ? 2 : 1;
  const int row = width_ * step;
  if (have_prev_) {
    // Every fourth line of each field, whole: a repeated field differs by
    // nothing anywhere, and whole lines are read as a run.
    const int rows = height_ / 8;
    c_.top.push_back(measure::field_difference(luma, 8 * pitch, prev_.data(), 8 * row, width_,
                                               rows, step));
    c_.bottom.push_back(measure::field_difference(luma + pitch, 8 * pitch, prev_.data() + row,
                                                  8 * row, width_, rows, step));
  }
  // The chunk's first frame starts a run of the measurer.
  const bool in_chunk = have_prev_ && k > chunk_start_;
  m_.add_frame(luma, pitch, in_chunk ? prev_.data() : nullptr, row);
  // Copied last, after both comparisons have read the old frame. Rows are packed without padding,
  // hence the stride of `row`, not `pitch`, above.
  prev_.resize(static_cast<size_t>(row) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y)
    std::memcpy(prev_.data() + static_cast<size_t>(y) * static_cast<size_t>(row),
                luma + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(row));
  have_prev_ = true;
  return true;
}

// The figures must be read before this call. The previous frame is kept for the next chunk's first
// difference.
void StretchWatch::end_chunk() {
  chunk_start_ = next_;
  m_.init(width_, height_, yuy2_);
  c_.top.clear();
  c_.bottom.clear();
}

// May stop inside a chunk; the next call goes on with the figures gathered so far.
bool StretchWatch::classify_to(int64_t upto) {
  if (!active_) return false;
  const int64_t end = std::min(upto, in_->total());
  while (next_ < end) {
    if (!add(next_)) {
      active_ = false;
      return false;
    }
    ++next_;
    if (next_ - chunk_start_ < chunk_frames) continue;
    c_.m = m_.result();
    const int64_t first = chunk_start_;
    // Differences d[i] are of frame first + i against the one before it
    // (the input's first chunk starts one frame later).
    const measure::RepeatEdge e = measure::repeat_edge(c_);
    // With next_ at 60 and 20 differences, d0 is 40, and an edge at index 7 is input frame 47.
    const int64_t d0 = next_ - static_cast<int64_t>(c_.top.size());
    if (e.at >= 0) chooser_.edge(d0 + e.at, next_, e.film_first);
    if (chooser_.feed(measure::classify_chunk(c_), first)) turns_.push_back(chooser_.turn_at());
    end_chunk();
  }
  return true;
}

// A turn holds only a position, as there are just two sets: two turns taken in a row bring back
// the first.
void StretchWatch::take_turn() {
  if (turns_.empty()) return;
  last_turn_at_ = turns_.front();
  turns_.erase(turns_.begin());
  using_low_ = !using_low_;
  used_low_ = used_low_ || using_low_;
  ++taken_;
}

// Speaks of the turn taken last, so it belongs after take_turn().
std::string StretchWatch::notice(int64_t n) const {
  std::string s = using_low_ ? "low-contrast film" : "true video";
  s += " from input frame " + std::to_string(last_turn_at_) + " on: ";
  if (using_low_) {
    s += "the low-contrast arguments (";
    const char* sep = "";
    for (const measure::NamedValue& a : measure::low_contrast_args) {
      char v[48];
      std::snprintf(v, sizeof v, "%s--%s %g", sep, a.name, static_cast<double>(a.value));
      s += v;
      sep = " ";
    }
    s += ")";
  } else {
    s += "the plug-in's defaults";
  }
  return s + " from output frame " + std::to_string(n) + " on, where the filter starts afresh";
}

std::string StretchWatch::summary(int turns) {
  if (turns < 0) return "";
  return "; arguments per stretch, " + std::to_string(turns) + (turns == 1 ? " turn" : " turns");
}

std::string StretchWatch::kept_note() {
  return "; some of those frames move without a cadence, as true video does, and only a "
         "YUV4MPEG2 file is read far enough ahead of the filter to choose the arguments per "
         "stretch";
}

// The frames go back while the input still exists; a second call does nothing.
void StretchWatch::release() {
  if (in_) in_->release_frames();
  in_.reset();
  active_ = false;
}
