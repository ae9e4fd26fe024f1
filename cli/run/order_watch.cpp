#include "order_watch.h"

bool OrderWatch::start(const Input& in, bool tff, int64_t from) {
  const y4m::Header& h = in.header();
  width_ = h.width;
  height_ = h.height;
  yuy2_ = h.chroma == y4m::Chroma::c422;
  tff_ = tff;
  from_ = next_ = chunk_start_ = from;
  active_ = m_.init(width_, height_, yuy2_);
  return active_;
}

bool OrderWatch::poll(Input& in) {
  if (!active_) return false;
  // Only frames already read: asking for more would wait on the pipe.
  const int64_t read = in.frames_read();
  if (read - next_ > most_behind) {
    next_ = chunk_start_ = read - most_behind;
    m_.init(width_, height_, yuy2_);
  }
  while (active_ && next_ < read) {
    const AVS_VideoFrame* f = in.get(next_);
    if (!f) {
      active_ = false;  // the run reports what is wrong with the input
      return false;
    }
    m_.add_frame(f->vfb->data + f->offset, f->pitch);
    ++next_;
    if (next_ - chunk_start_ < chunk_frames) continue;
    const measure::Measurement r = m_.result();
    const bool film = r.cadence == measure::Cadence::film32 || r.cadence == measure::Cadence::film22;
    if (film && r.order != measure::Order::undecided) {
      active_ = false;
      if ((r.order == measure::Order::tff) != tff_) {
        tff_ = r.order == measure::Order::tff;
        decided_at_ = chunk_start_;
        return true;
      }
      return false;
    }
    if (next_ - from_ >= most_frames) {
      active_ = false;
      return false;
    }
    chunk_start_ = next_;
    m_.init(width_, height_, yuy2_);
  }
  return false;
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
