/*
 * Looks for a film cadence in the frames already read and reports when its field order differs
 * from the one in use. After a start, repeated polls feed each frame to two staggered measurers,
 * and a full chunk's result goes to the decision step. Polling is a no-op once watching has ended,
 * so a turn is reported at most once per start.
 */
#include "order_watch.h"

#include <algorithm>

bool OrderWatch::start(const Input& in, bool tff, int64_t from) {
  const y4m::Header& h = in.header();
  width_ = h.width;
  height_ = h.height;
  yuy2_ = h.chroma == y4m::Chroma::c422;
  tff_ = tff;
  from_ = next_ = from;
  restart(from);
  return active_;
}

void OrderWatch::restart(int64_t at) {
  active_ = true;
  for (int i = 0; i < 2; ++i) {
    chunk_start_[i] = at + i * (chunk_frames / 2);
    // init stands left of && so that both measurers are set up even when the first fails; one
    // failure ends the watching.
    active_ = m_[i].init(width_, height_, yuy2_) && active_;
  }
}

bool OrderWatch::poll(Input& in, int64_t upto, int64_t lowest) {
  if (!active_) return false;
  // Only frames already read: asking for more would wait on the pipe.
  const int64_t read = std::min(upto, in.frames_read());
  // A gap would mix distant frames in one chunk, so both begin again. from_ stays put, so skipped
  // frames count towards most_frames.
  if (next_ < lowest) {
    next_ = lowest;
    restart(lowest);
  }
  while (active_ && next_ < read) {
    const AVS_VideoFrame* f = in.get(next_);
    if (!f) {
      active_ = false;  // the run reports what is wrong with the input
      return false;
    }
    // Two chunks overlapping by half, so that film is seen within half a
    // chunk of where it starts, whatever the chunks' phase.
    for (int i = 0; i < 2 && active_; ++i) {
      if (next_ < chunk_start_[i]) continue;
      m_[i].add_frame(f->vfb->data + f->offset, f->pitch);
      // Started at 0, the first chunk takes frames 0 to 15 and restarts at 16; the second takes 8
      // to 23.
      if (next_ + 1 - chunk_start_[i] < chunk_frames) continue;
      if (decide(m_[i].result(), chunk_start_[i])) return true;
      chunk_start_[i] = next_ + 1;
      m_[i].init(width_, height_, yuy2_);
    }
    ++next_;
    if (next_ - from_ >= most_frames) active_ = false;
  }
  return false;
}

bool OrderWatch::decide(const measure::Measurement& r, int64_t chunk_start) {
  const bool film = r.cadence == measure::Cadence::film32 || r.cadence == measure::Cadence::film22;
  if (!film || r.order == measure::Order::undecided) return false;
  active_ = false;
  // Film in the order already in use ends the watching without a turn.
  if ((r.order == measure::Order::tff) == tff_) return false;
  tff_ = r.order == measure::Order::tff;
  decided_at_ = chunk_start;
  return true;
}

std::string OrderWatch::notice(char tag, int64_t n) const {
  const bool tagged = tag == 't' || tag == 'b';
  const std::string order = tff_ ? "top field first" : "bottom field first";
  std::string s = "the stream's first frames showed no cadence; its fields from frame " +
                  std::to_string(decided_at_) + " on show " + order;
  if (tagged) s += std::string(", against its tag (I") + tag + ")";
  s += ": using " + std::string(tff_ ? "tff" : "bff") + " from output frame " + std::to_string(n) +
       " on, where the filter starts afresh";
  if (tagged) s += std::string(" (--") + (tag == 't' ? "tff" : "bff") + " keeps the tag)";
  return s;
}
