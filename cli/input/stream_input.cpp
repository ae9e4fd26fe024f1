#include "stream_input.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform.h"

namespace {

// Bytes a stream's reader thread may hold ahead of the parser.
constexpr size_t feed_bytes = size_t{8} << 20;
// How long a reader thread waits for its stream before it looks whether it
// is to stop.
constexpr int feed_poll_ms = 50;

}  // namespace

// A stream's reader thread: it drains the descriptor into a ring of bytes
// as fast as the producer writes, so that the producer does not wait on the
// filter while the ring has room.  The parser takes the ring's bytes in
// place, one contiguous span at a time, and gives a span back when it has
// parsed past all of it.  Its fields are under the group's lock.
struct StreamInput::Feed {
  StreamGroup* group = nullptr;
  int fd = -1;
  std::unique_ptr<uint8_t[]> ring;
  size_t cap = feed_bytes;
  size_t head = 0;  // the first byte not given back
  size_t size = 0;  // bytes held, the parser's current span included
  bool eof = false;
  int err = 0;
  bool stop = false;
  std::condition_variable room;
  std::thread thread;

  // Whether there is more than the span of `span` bytes the parser holds,
  // or the end, or an error.
  bool ready(size_t span) const { return size > span || eof || err != 0; }

  void run() {
    std::unique_lock<std::mutex> lock(group->mu_);
    for (;;) {
      room.wait(lock, [this] { return stop || size < cap; });
      if (stop) return;
      const size_t tail = (head + size) % cap;
      const size_t n = std::min(cap - size, cap - tail);
      lock.unlock();
      pollfd p{fd, POLLIN, 0};
      const int ready_fds = poll(&p, 1, feed_poll_ms);
      ssize_t r = -1;
      int e = ready_fds < 0 ? errno : 0;
      if (ready_fds > 0) {
        r = read(fd, ring.get() + tail, n);
        e = r < 0 ? errno : 0;
      }
      lock.lock();
      if (ready_fds == 0) continue;
      if (r > 0) {
        size += size_t(r);
        group->ready_.notify_all();
        continue;
      }
      if (r == 0) {
        eof = true;
        group->ready_.notify_all();
        return;
      }
      if (e == EAGAIN || e == EINTR) continue;
      err = e;
      group->ready_.notify_all();
      return;
    }
  }

  void halt() {
    {
      std::lock_guard<std::mutex> lock(group->mu_);
      stop = true;
    }
    room.notify_all();
    if (thread.joinable()) thread.join();
  }
};

// ---- the group ----

bool StreamGroup::read_headers(std::string* err) {
  auto pending = [this] {
    for (StreamInput* s : streams_)
      if (s->error_.empty() && s->state_ == StreamInput::State::file_header) return true;
    return false;
  };
  pump([&] { return !pending(); });
  for (StreamInput* s : streams_) {
    if (!s->error_.empty()) {
      *err = s->error_;
      return false;
    }
  }
  return true;
}

bool StreamGroup::pump(const std::function<bool()>& done, const std::function<bool()>& stop) {
  for (;;) {
    for (StreamInput* s : streams_)
      if (s->error_.empty() && s->rpos_ < s->rlen_ && s->has_room()) s->parse_buffered();
    if (done()) return true;
    waiting_.clear();
    for (StreamInput* s : streams_) {
      if (!s->error_.empty() || s->eof_ || s->state_ == StreamInput::State::done) continue;
      if (s->rpos_ < s->rlen_ || !s->has_room()) continue;
      waiting_.push_back(s);
    }
    if (waiting_.empty()) return done();
    {
      std::unique_lock<std::mutex> lock(mu_);
      const auto arrived = [this] {
        for (StreamInput* s : waiting_)
          if (s->feed_->ready(s->rlen_)) return true;
        return false;
      };
      if (!stop) {
        ready_.wait(lock, arrived);
      } else {
        while (!ready_.wait_for(lock, std::chrono::milliseconds(50), arrived)) {
          lock.unlock();
          const bool give_up = stop();
          lock.lock();
          if (give_up) return done();
        }
      }
    }
    for (StreamInput* s : waiting_) s->read_some();
  }
}

// ---- one stream ----

StreamInput::StreamInput(const std::string& label, AVS_ScriptEnvironment* env, StreamGroup* group)
    : Input(label, env), group_(group), recent_(group->window_) {}

std::unique_ptr<Input> StreamInput::open(int fd, bool own, bool fifo, const std::string& label,
                                         AVS_ScriptEnvironment* env, StreamGroup* streams,
                                         const std::string& prefix) {
  std::unique_ptr<StreamInput> in(new StreamInput(label, env, streams));
  in->fd_ = fd;
  in->own_fd_ = own;
  in->feed_.reset(new Feed);
  Feed& f = *in->feed_;
  f.group = streams;
  f.fd = fd;
#if defined(F_SETPIPE_SZ)
  // A larger pipe: fewer, larger transfers from the producer (where the
  // system allows it; the default serves as well).
  if (fifo) (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fifo;
#endif
  f.ring.reset(new uint8_t[f.cap]);
  std::memcpy(f.ring.get(), prefix.data(), std::min(prefix.size(), f.cap));
  f.size = std::min(prefix.size(), f.cap);
  f.thread = std::thread(&Feed::run, &f);
  streams->streams_.push_back(in.get());
  return in;
}

StreamInput::~StreamInput() {
  auto& list = group_->streams_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Whatever way a run ends, the frames go back while the environment lives.
  release_frames();
  if (own_fd_ && fd_ >= 0) close(fd_);
}

AVS_VideoFrame* StreamInput::get(int64_t k) { return get_recent(recent_, k, " of the stream"); }

bool StreamInput::fill_to(int64_t k) {
  recent_.reach(k);
  group_->pump([&] { return recent_.have() > k || eof_ || !error_.empty(); });
  return error_.empty();
}

bool StreamInput::fill_window() { return fill_window_unless(nullptr); }

bool StreamInput::fill_window_unless(const std::function<bool()>& stop) {
  const int64_t k = recent_.top();
  group_->pump(
      [&] {
        if (recent_.have() > k || eof_ || !error_.empty()) return true;
        for (const StreamInput* s : group_->streams_)
          if (s != this && s->error_.empty() && !s->eof_ && !s->has_room()) return true;
        return false;
      },
      stop);
  return error_.empty();
}

void StreamInput::set_low(int64_t k) { recent_.set_low(k); }

void StreamInput::release_frames() {
  if (feed_) feed_->halt();
  recent_.release();
  replace(&filling_, nullptr);
}

bool StreamInput::has_room() const {
  return state_ == State::file_header || state_ == State::data || recent_.has_room();
}

// Gives the parsed span back to the reader thread and takes the next bytes
// it has; at the end of the stream or on an error, says so.
bool StreamInput::read_some() {
  give_back();
  bool eof = false;
  int err = 0;
  {
    std::lock_guard<std::mutex> lock(group_->mu_);
    Feed& f = *feed_;
    rbuf_ = nullptr;
    rpos_ = rlen_ = 0;
    const size_t n = std::min(f.size, f.cap - f.head);
    if (n > 0) {
      rbuf_ = f.ring.get() + f.head;
      rlen_ = n;
    } else {
      eof = f.eof;
      err = f.err;
    }
  }
  if (rlen_ > 0) return parse_buffered();
  if (err != 0) return fail(std::strerror(err));
  if (eof) return at_eof();
  return true;
}

void StreamInput::give_back() {
  if (rpos_ == 0) return;
  std::lock_guard<std::mutex> lock(group_->mu_);
  Feed& f = *feed_;
  f.head = (f.head + rpos_) % f.cap;
  f.size -= rpos_;
  rbuf_ += rpos_;
  rlen_ -= rpos_;
  rpos_ = 0;
  f.room.notify_all();
}

bool StreamInput::parse_buffered() {
  const bool ok = parse_span();
  give_back();
  return ok;
}

bool StreamInput::parse_span() {
  while (rpos_ < rlen_ && error_.empty()) {
    if (state_ == State::file_header) {
      if (!parse_header_line()) return false;
    } else if (state_ == State::frame_header) {
      if (line_.empty() && !has_room()) return true;
      if (!parse_frame_line()) return false;
    } else if (state_ == State::data) {
      const size_t take = size_t(std::min<uint64_t>(frame_bytes_ - fill_pos_, rlen_ - rpos_));
      uint8_t* dst = header_.chroma == y4m::Chroma::c422 ? staging_.data() : filling_->vfb->data;
      std::memcpy(dst + fill_pos_, rbuf_ + rpos_, take);
      rpos_ += take;
      fill_pos_ += take;
      if (fill_pos_ == frame_bytes_) {
        finish_frame();
        give_back();  // the reader may refill the frame's bytes at once
      }
    } else {
      return true;
    }
  }
  return error_.empty();
}

// Takes the stream header's bytes up to its newline (or what there is of
// them) into line_, and parses the whole line.
bool StreamInput::parse_header_line() {
  const char* p = reinterpret_cast<const char*>(rbuf_) + rpos_;
  const size_t avail = rlen_ - rpos_;
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', avail));
  const size_t take = nl ? size_t(nl - p) : avail;
  line_.append(p, take);
  rpos_ += take + (nl ? 1 : 0);
  if (line_.size() > y4m::max_header_line)
    return fail(line_.compare(0, 9, "YUV4MPEG2") == 0 ? "header line too long"
                                                     : "not a YUV4MPEG2 stream");
  if (!nl) return true;
  y4m::Header h;
  const std::string bad = y4m::parse_header(line_, &h);
  line_.clear();
  if (!bad.empty()) return fail(bad);
  set_header(h);
  recent_.resize(group_->window_for(frame_bytes_));
  if (header_.chroma == y4m::Chroma::c422) staging_.resize(frame_bytes_);
  state_ = State::frame_header;
  return true;
}

// The same for a frame header, its newline included in line_.
bool StreamInput::parse_frame_line() {
  const char* p = reinterpret_cast<const char*>(rbuf_) + rpos_;
  const size_t avail = rlen_ - rpos_;
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', avail));
  const size_t take = nl ? size_t(nl - p) + 1 : avail;
  line_.append(p, take);
  rpos_ += take;
  size_t length = 0;
  const y4m::FrameLine line = y4m::scan_frame_header(line_.data(), line_.size(), &length);
  if (line == y4m::FrameLine::partial) return true;
  if (line != y4m::FrameLine::whole) return end_at_fault(y4m::frame_header_problem(recent_.have(), line));
  line_.clear();
  return begin_frame_data();
}

bool StreamInput::begin_frame_data() {
  fill_pos_ = 0;
  state_ = State::data;
  if (header_.chroma == y4m::Chroma::c420) {
    recent_.make_room();
    filling_ = new_host_frame();
    if (!filling_) return false;
  }
  return true;
}

void StreamInput::finish_frame() {
  AVS_VideoFrame* f = filling_;
  filling_ = nullptr;
  if (header_.chroma == y4m::Chroma::c422) {
    recent_.make_room();
    f = new_host_frame();
    if (!f) return;
    pack(staging_.data(), f->vfb->data + f->offset, f->pitch);
  }
  recent_.push(f);
  state_ = State::frame_header;
}

bool StreamInput::at_eof() {
  switch (state_) {
    case State::file_header:
      return fail(line_.empty() ? "empty input (no YUV4MPEG2 header)" : "header cut short");
    case State::frame_header:
      if (!line_.empty()) end_early(y4m::frame_header_problem(recent_.have(), y4m::FrameLine::partial));
      break;
    case State::data:
      end_early(y4m::frame_cut_short(recent_.have(), fill_pos_, frame_bytes_));
      break;
    case State::done:
      break;
  }
  return end_at_fault(std::string());
}

bool StreamInput::end_at_fault(const std::string& msg) {
  if (!msg.empty()) end_early(msg);
  replace(&filling_, nullptr);
  line_.clear();
  eof_ = true;
  state_ = State::done;
  // What the reader thread holds past the fault is of no use.
  rpos_ = rlen_;
  return true;
}
