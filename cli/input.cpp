#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"

namespace {

// Open streams, so that one wait serves all of them: a producer that writes
// the input and the bobbed clip in turn is never left blocked on one while
// the other is awaited.
std::vector<Input*>& open_streams() {
  static std::vector<Input*> list;
  return list;
}

// Slack behind each buffer: vector code may read a few bytes past a row.
constexpr int buffer_slack = 64;
// Threads that read ahead for a file or make the synthetic clip's frames.
// One: a second one gained nothing where it was measured, the copying out
// of the page cache being bound by memory, not by the thread.
constexpr int reader_threads = 1;
// Bytes a stream's reader thread may hold ahead of the parser.
constexpr size_t feed_bytes = size_t{8} << 20;
// How long a reader thread waits for its stream before it looks whether it
// is to stop.
constexpr int feed_poll_ms = 50;

std::string errno_text() { return std::strerror(errno); }

// The lock over every stream's ring, and the condition that wakes the
// parsing thread when any stream has new bytes, its end or an error.
std::mutex& feed_mutex() {
  static std::mutex m;
  return m;
}
std::condition_variable& feed_ready() {
  static std::condition_variable c;
  return c;
}

}  // namespace

// A stream's reader thread: it drains the descriptor into a ring of bytes
// as fast as the producer writes, so that the producer does not wait on the
// filter while the ring has room.  The parser takes the ring's bytes in
// place, one contiguous span at a time, and gives a span back when it has
// parsed past all of it.
struct Input::Feed {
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

  // Under feed_mutex(): whether there is more than the span of `span` bytes
  // the parser holds, or the end, or an error.
  bool ready(size_t span) const { return size > span || eof || err != 0; }

  void run() {
    std::unique_lock<std::mutex> lock(feed_mutex());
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
        feed_ready().notify_all();
        continue;
      }
      if (r == 0) {
        eof = true;
        feed_ready().notify_all();
        return;
      }
      if (e == EAGAIN || e == EINTR) continue;
      err = e;
      feed_ready().notify_all();
      return;
    }
  }

  void halt() {
    {
      std::lock_guard<std::mutex> lock(feed_mutex());
      stop = true;
    }
    room.notify_all();
    if (thread.joinable()) thread.join();
  }
};

Input::Input(Kind kind, const std::string& label, AVS_ScriptEnvironment* env)
    : kind_(kind), label_(label), env_(env) {}

Input::~Input() {
  auto& list = open_streams();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Whatever way a run ends, the frames go back while the environment lives.
  release_frames();
  if (own_fd_ && fd_ >= 0) close(fd_);
}

bool Input::fail(const std::string& msg) {
  if (error_.empty()) error_ = label_ + ": " + msg;
  return false;
}

std::unique_ptr<Input> Input::open(const std::string& path, const std::string& label,
                                   AVS_ScriptEnvironment* env, std::string* err) {
  int fd = 0;
  bool own = false;
  if (path != "-") {
    struct stat st{};
    // A FIFO is opened without waiting for its writer: the writer may open
    // its outputs in another order than we open our inputs.
    const bool fifo = stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) {
      *err = label + ": cannot open " + path + ": " + errno_text();
      return nullptr;
    }
    own = true;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    *err = label + ": " + errno_text();
    if (own) close(fd);
    return nullptr;
  }
  const Kind kind = S_ISREG(st.st_mode) ? Kind::file : Kind::stream;
  std::unique_ptr<Input> in(new Input(kind, label, env));
  in->fd_ = fd;
  in->own_fd_ = own;
  if (kind == Kind::file) {
    if (!in->index_file()) {
      *err = in->error_;
      return nullptr;
    }
  } else {
    in->feed_.reset(new Feed);
    Feed& f = *in->feed_;
    f.fd = fd;
#if defined(F_SETPIPE_SZ)
    // A larger pipe: fewer, larger transfers from the producer (where the
    // system allows it; the default serves as well).
    if (S_ISFIFO(st.st_mode)) (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    f.ring.reset(new uint8_t[f.cap]);
    f.thread = std::thread(&Feed::run, &f);
    open_streams().push_back(in.get());
  }
  return in;
}

std::unique_ptr<Input> Input::synthetic(const y4m::Header& h, int64_t frames,
                                        std::function<void(int64_t, uint8_t*)> gen,
                                        AVS_ScriptEnvironment* env) {
  std::unique_ptr<Input> in(new Input(Kind::synthetic, "demo", env));
  in->header_ = h;
  in->frame_bytes_ = h.frame_bytes();
  in->total_ = frames;
  in->gen_ = std::move(gen);
  in->staging_.resize(in->frame_bytes_);
  in->host_size_ = static_cast<int>(in->frame_bytes_) + buffer_slack;
  in->cache_.resize(8);
  return in;
}

int64_t Input::total() const {
  if (kind_ == Kind::stream) return eof_ ? have_ : -1;
  return total_;
}

int64_t Input::frames_read() const { return kind_ == Kind::stream ? have_ : total_; }

// ---- files ----

// Reads the header and finds every frame, so that frames can be read by
// offset and their count is known before the filter is made.
bool Input::index_file() {
  struct stat st{};
  fstat(fd_, &st);
  const int64_t size = st.st_size;
  if (size == 0) return fail("empty file (no YUV4MPEG2 header)");
  std::vector<char> buf(y4m::max_header_line + 1);
  ssize_t got = pread(fd_, buf.data(), buf.size(), 0);
  if (got < 0) return fail(errno_text());
  const char* nl = static_cast<const char*>(std::memchr(buf.data(), '\n', size_t(got)));
  if (!nl) {
    if (got >= 9 && std::memcmp(buf.data(), "YUV4MPEG2", 9) != 0)
      return fail("not a YUV4MPEG2 stream");
    return fail(got == size ? "header cut short" : "header line too long");
  }
  const std::string line(static_cast<const char*>(buf.data()), nl);
  const std::string bad = y4m::parse_header(line, &header_);
  if (!bad.empty()) return fail(bad);
  frame_bytes_ = header_.frame_bytes();
  host_size_ = static_cast<int>(frame_bytes_) + buffer_slack;
  if (header_.chroma == y4m::Chroma::c422) staging_.resize(frame_bytes_);

  int64_t pos = static_cast<int64_t>(line.size()) + 1;
  int64_t n = 0;
  int64_t first_len = -1;
  bool regular = true;
  std::vector<int64_t> offsets;
  char fh[y4m::max_frame_header_line + 1];
  while (pos < size) {
    got = pread(fd_, fh, sizeof fh, pos);
    if (got < 0) return fail(errno_text());
    const char* e = static_cast<const char*>(std::memchr(fh, '\n', size_t(got)));
    const std::string which = "frame " + std::to_string(n);
    if (!e || !y4m::is_frame_header(fh, size_t(e - fh))) {
      if (std::memcmp(fh, "FRAME", std::min<size_t>(5, size_t(got))) == 0 && !e)
        return fail(which + ": frame header cut short");
      return fail(which + ": expected a FRAME header");
    }
    const int64_t hl = (e - fh) + 1;
    const int64_t data = pos + hl;
    if (data + int64_t(frame_bytes_) > size)
      return fail(which + " is truncated: " + std::to_string(size - data) + " of " +
                  std::to_string(frame_bytes_) + " bytes");
    if (first_len < 0) first_len = hl;
    if (hl != first_len) regular = false;
    offsets.push_back(data);
    pos = data + int64_t(frame_bytes_);
    ++n;
    if (n > INT32_MAX / 4) return fail("too many frames");
  }
  total_ = n;
  first_data_ = n > 0 ? offsets[0] : 0;
  stride_ = first_len + int64_t(frame_bytes_);
  if (!regular) offsets_ = std::move(offsets);  // else a frame's place follows from k
  cache_.resize(8);
  return true;
}

AVS_VideoFrame* Input::new_host_frame() {
  const int w = header_.width, h = header_.height;
  AVS_VideoFrame* f;
  if (header_.chroma == y4m::Chroma::c420) {
    const int cw = header_.chroma_width(), ch = header_.chroma_height();
    f = avs_host_new_frame_layout(env_, host_size_, 0, w, w, h, w * h, w * h + cw * ch, cw);
  } else {
    f = avs_host_new_frame_layout(env_, host_size_, 0, 2 * w, 2 * w, h, 0, 0, 0);
  }
  if (!f) fail("out of memory for a frame");
  return f;
}

void Input::pack(const uint8_t* planar, uint8_t* dst, int pitch) const {
  const int w = header_.width, h = header_.height, cw = header_.chroma_width();
  const uint8_t* y = planar;
  const uint8_t* u = y + size_t(w) * size_t(h);
  const uint8_t* v = u + size_t(cw) * size_t(h);
  for (int line = 0; line < h; ++line) {
    const uint8_t* yl = y + size_t(line) * size_t(w);
    const uint8_t* ul = u + size_t(line) * size_t(cw);
    const uint8_t* vl = v + size_t(line) * size_t(cw);
    uint8_t* d = dst + size_t(line) * size_t(pitch);
    for (int x = 0; x < cw; ++x) {
      d[4 * x] = yl[2 * x];
      d[4 * x + 1] = ul[x];
      d[4 * x + 2] = yl[2 * x + 1];
      d[4 * x + 3] = vl[x];
    }
  }
}

void Input::store(Slot& s, int64_t k, AVS_VideoFrame* f) {
  // The old frame's buffer lives on while the filter holds field views of it.
  if (s.frame) avs_release_video_frame(s.frame);
  s.num = k;
  s.frame = f;
}

bool Input::fill(const Job& j, uint8_t* staging, std::string* err) const {
  const bool packed = header_.chroma == y4m::Chroma::c422;
  uint8_t* dst = packed ? staging : j.data;
  if (kind_ == Kind::synthetic) {
    gen_(j.num, dst);
  } else {
    const int64_t off = offsets_.empty() ? first_data_ + j.num * stride_ : offsets_[size_t(j.num)];
    uint64_t done = 0;
    while (done < frame_bytes_) {
      ssize_t r = pread(fd_, dst + done, frame_bytes_ - done, off + int64_t(done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        *err = "frame " + std::to_string(j.num) + ": " +
               (r < 0 ? errno_text() : std::string("the file was cut short while it was read"));
        return false;
      }
      done += uint64_t(r);
    }
  }
  if (packed) pack(staging, j.luma, j.pitch);
  return true;
}

void Input::wait_filled(Slot& s, std::unique_lock<std::mutex>& lock) {
  if (!s.pending) return;
  // The worker may be waiting for a second job before it starts.
  cv_.notify_all();
  cv_.wait(lock, [&s] { return !s.pending; });
}

bool Input::start(int64_t k) {
  const size_t at = size_t(k) % cache_.size();
  Slot& s = cache_[at];
  if (s.num == k && s.frame) return true;
  if (ahead_ > 0) {
    // The worker may still be writing into the frame the slot holds.
    std::unique_lock<std::mutex> lock(mu_);
    wait_filled(s, lock);
  }
  s.fill_error.clear();
  // The old frame goes first, so that its buffer can serve the new one.
  store(s, -1, nullptr);
  AVS_VideoFrame* f = new_host_frame();
  if (!f) return false;
  store(s, k, f);
  const Job j{at, k, f->vfb->data, f->vfb->data + f->offset, f->pitch};
  if (ahead_ == 0) {
    std::string err;
    if (!fill(j, staging_.data(), &err)) s.fill_error = err;
    return true;
  }
  if (workers_.empty())
    for (int i = 0; i < reader_threads; ++i) workers_.emplace_back(&Input::work, this);
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    s.pending = true;
    jobs_[(job_head_ + job_count_) % jobs_.size()] = j;
    ++job_count_;
    // Jobs go to the worker two at a time (or when a frame is awaited):
    // every wake-up costs both threads a system call.
    wake = job_count_ >= 2;
  }
  if (wake) cv_.notify_all();
  return true;
}

void Input::work() {
  std::vector<uint8_t> staging(header_.chroma == y4m::Chroma::c422 ? frame_bytes_ : 0);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || job_count_ > 0; });
    if (stop_) return;
    const Job j = jobs_[job_head_];
    job_head_ = (job_head_ + 1) % jobs_.size();
    --job_count_;
    lock.unlock();
    std::string err;
    const bool ok = fill(j, staging.data(), &err);
    lock.lock();
    Slot& s = cache_[j.slot];
    if (!ok) s.fill_error = err;
    s.pending = false;
    cv_.notify_all();
  }
}

void Input::stop_worker() {
  if (workers_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  // Jobs not begun are dropped: their frames stay unfilled.
  job_count_ = 0;
  for (Slot& s : cache_)
    if (s.pending) s.pending = false, s.num = -1;
  ahead_ = 0;
}

void Input::read_ahead(int frames) {
  if (kind_ == Kind::stream || !workers_.empty()) return;
  const int most = static_cast<int>(cache_.size()) - 4;
  ahead_ = std::max(0, std::min(frames, most));
  jobs_.resize(cache_.size());
}

AVS_VideoFrame* Input::load(int64_t k) {
  if (!start(k)) return nullptr;
  for (int64_t j = k + 1; j <= k + ahead_ && j < total_; ++j)
    if (!start(j)) return nullptr;
  Slot& s = cache_[size_t(k) % cache_.size()];
  if (ahead_ > 0) {
    std::unique_lock<std::mutex> lock(mu_);
    wait_filled(s, lock);
  }
  if (!s.fill_error.empty()) {
    fail(s.fill_error);
    return nullptr;
  }
  return s.frame;
}

AVS_VideoFrame* Input::get(int64_t k) {
  if (!error_.empty()) return nullptr;
  if (k < 0) {
    fail("frame " + std::to_string(k) + " requested");
    return nullptr;
  }
  if (kind_ != Kind::stream) {
    if (k >= total_) {
      fail("frame " + std::to_string(k) + " requested past the end (" +
           std::to_string(total_) + " frames)");
      return nullptr;
    }
    return load(k);
  }
  if (k < have_) {
    const Slot& s = ring_[size_t(k % window)];
    if (s.num == k) return s.frame;
    fail("frame " + std::to_string(k) + " was requested after it left the window of the " +
         std::to_string(window) + " most recent frames of the stream (frames " +
         std::to_string(std::max<int64_t>(0, have_ - window)) + " to " +
         std::to_string(have_ - 1) + " are held)");
    return nullptr;
  }
  if (k >= low_ + window) low_ = k - window + 1;
  if (!fill_to(k)) return nullptr;
  if (k >= have_) {
    fail("frame " + std::to_string(k) + " requested past the end (" + std::to_string(have_) +
         " frames)");
    return nullptr;
  }
  return ring_[size_t(k % window)].frame;
}

bool Input::fill_to(int64_t k) {
  if (kind_ != Kind::stream) return error_.empty();
  if (k >= low_ + window) low_ = k - window + 1;
  pump([&] { return have_ > k || eof_ || !error_.empty(); });
  return error_.empty();
}

void Input::set_low(int64_t k) {
  if (k > low_) low_ = k;
}

void Input::release_frames() {
  stop_worker();
  if (feed_) feed_->halt();
  for (Slot& s : cache_) store(s, -1, nullptr);
  for (Slot& s : ring_) store(s, -1, nullptr);
  if (filling_) avs_release_video_frame(filling_);
  filling_ = nullptr;
}

// ---- streams ----

bool Input::read_headers(std::string* err) {
  auto pending = [] {
    for (Input* s : open_streams())
      if (s->error_.empty() && s->state_ == State::file_header) return true;
    return false;
  };
  pump([&] { return !pending(); });
  for (Input* s : open_streams()) {
    if (!s->error_.empty()) {
      *err = s->error_;
      return false;
    }
  }
  return true;
}

bool Input::has_room() const {
  return state_ == State::file_header || state_ == State::data || have_ < low_ + window;
}

// Waits on every open stream that can take more until `done` holds or
// nothing more can arrive.
bool Input::pump(const std::function<bool()>& done) {
  static std::vector<Input*> who;  // the parsing thread's only
  for (;;) {
    for (Input* s : open_streams())
      if (s->error_.empty() && s->rpos_ < s->rlen_ && s->has_room()) s->parse_buffered();
    if (done()) return true;
    who.clear();
    for (Input* s : open_streams()) {
      if (!s->error_.empty() || s->eof_ || s->state_ == State::done) continue;
      if (s->rpos_ < s->rlen_ || !s->has_room()) continue;
      who.push_back(s);
    }
    if (who.empty()) return done();
    {
      std::unique_lock<std::mutex> lock(feed_mutex());
      feed_ready().wait(lock, [] {
        for (Input* s : who)
          if (s->feed_->ready(s->rlen_)) return true;
        return false;
      });
    }
    for (Input* s : who) s->read_some();
  }
}

// Gives the parsed span back to the reader thread and takes the next bytes
// it has; at the end of the stream or on an error, says so.
bool Input::read_some() {
  give_back();
  bool eof = false;
  int err = 0;
  {
    std::lock_guard<std::mutex> lock(feed_mutex());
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

void Input::give_back() {
  if (rpos_ == 0) return;
  std::lock_guard<std::mutex> lock(feed_mutex());
  Feed& f = *feed_;
  f.head = (f.head + rpos_) % f.cap;
  f.size -= rpos_;
  rbuf_ += rpos_;
  rlen_ -= rpos_;
  rpos_ = 0;
  f.room.notify_all();
}

bool Input::parse_buffered() {
  const bool ok = parse_span();
  give_back();
  return ok;
}

bool Input::parse_span() {
  while (rpos_ < rlen_ && error_.empty()) {
    if (state_ == State::file_header || state_ == State::frame_header) {
      if (state_ == State::frame_header && line_.empty() && !has_room()) return true;
      const char* p = reinterpret_cast<const char*>(rbuf_) + rpos_;
      const size_t avail = rlen_ - rpos_;
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', avail));
      const size_t take = nl ? size_t(nl - p) : avail;
      line_.append(p, take);
      rpos_ += take + (nl ? 1 : 0);
      const size_t limit =
          state_ == State::file_header ? y4m::max_header_line : y4m::max_frame_header_line;
      if (line_.size() > limit) {
        if (state_ == State::file_header)
          return fail(line_.compare(0, 9, "YUV4MPEG2") == 0 ? "header line too long"
                                                           : "not a YUV4MPEG2 stream");
        return fail("frame " + std::to_string(have_) + ": expected a FRAME header");
      }
      if (!nl) continue;
      if (state_ == State::file_header) {
        const std::string bad = y4m::parse_header(line_, &header_);
        line_.clear();
        if (!bad.empty()) return fail(bad);
        frame_bytes_ = header_.frame_bytes();
        host_size_ = static_cast<int>(frame_bytes_) + buffer_slack;
        if (header_.chroma == y4m::Chroma::c422) staging_.resize(frame_bytes_);
        ring_.resize(window);
        state_ = State::frame_header;
      } else {
        if (!y4m::is_frame_header(line_.data(), line_.size()))
          return fail("frame " + std::to_string(have_) + ": expected a FRAME header");
        line_.clear();
        if (!begin_frame_data()) return false;
      }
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

bool Input::begin_frame_data() {
  fill_pos_ = 0;
  state_ = State::data;
  if (header_.chroma == y4m::Chroma::c420) {
    filling_ = new_host_frame();
    if (!filling_) return false;
  }
  return true;
}

void Input::finish_frame() {
  AVS_VideoFrame* f = filling_;
  filling_ = nullptr;
  if (header_.chroma == y4m::Chroma::c422) {
    f = new_host_frame();
    if (!f) return;
    pack(staging_.data(), f->vfb->data + f->offset, f->pitch);
  }
  store(ring_[size_t(have_ % window)], have_, f);
  ++have_;
  state_ = State::frame_header;
}

bool Input::at_eof() {
  switch (state_) {
    case State::file_header:
      return fail(line_.empty() ? "empty input (no YUV4MPEG2 header)" : "header cut short");
    case State::frame_header:
      if (!line_.empty()) return fail("frame " + std::to_string(have_) + ": frame header cut short");
      break;
    case State::data:
      return fail("frame " + std::to_string(have_) + " is truncated: " +
                  std::to_string(fill_pos_) + " of " + std::to_string(frame_bytes_) + " bytes");
    case State::done:
      break;
  }
  eof_ = true;
  state_ = State::done;
  return true;
}
