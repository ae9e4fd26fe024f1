#include "write_behind.h"

#include <algorithm>
#include <new>

WriteBehind::WriteBehind(Writer* out, const y4m::Header& h, int depth)
    : out_(out), header_(h), items_(size_t(std::max(depth, 1))) {
  thread_ = std::thread(&WriteBehind::run, this);
}

namespace {
// Made at start-up: when memory runs out there may be none for a message.
const std::string out_of_memory_message = "out of memory while writing the output";
}  // namespace

WriteBehind::~WriteBehind() { finish(); }

const std::string& WriteBehind::error() const {
  return out_->error().empty() && out_of_memory_ ? out_of_memory_message : out_->error();
}

void WriteBehind::give_back(uint64_t written) {
  for (; given_back_ < written; ++given_back_) {
    Item& it = items_[size_t(given_back_ % items_.size())];
    avs_release_video_frame(it.ref);
    it.ref = nullptr;
    if (it.hook.done) it.hook.done(it.hook.ctx);
    it.hook = WriteHook();
  }
}

void WriteBehind::give_back_written() {
  uint64_t written;
  {
    std::lock_guard<std::mutex> lock(mu_);
    written = written_;
  }
  give_back(written);
}

void WriteBehind::wait_written() {
  uint64_t written;
  {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.notify_all();  // the thread may be waiting for a second frame
    cv_.wait(lock, [&] { return written_ == queued_; });
    written = written_;
  }
  give_back(written);
}

bool WriteBehind::put(AVS_VideoFrame* f, WriteHook hook) {
  uint64_t written;
  bool failed;
  {
    std::unique_lock<std::mutex> lock(mu_);
    auto room = [&] { return queued_ - written_ < items_.size() || failed_; };
    if (!room()) {
      cv_.notify_all();  // the thread may be waiting for a second frame
      cv_.wait(lock, room);
    }
    written = written_;
    failed = failed_;
  }
  give_back(written);
  if (failed || finished_) {
    avs_release_video_frame(f);
    if (hook.done) hook.done(hook.ctx);
    return false;
  }
  // The only slot that can be taken is behind every frame given back.
  Item& it = items_[size_t(queued_ % items_.size())];
  it.ref = f;
  it.hook = hook;
  it.frame = *f;
  it.buffer = *f->vfb;
  it.frame.vfb = &it.buffer;
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++queued_;
    // Frames go to the thread two at a time (or when the queue is full, or
    // at the end): every wake-up costs both threads a system call.
    wake = queued_ - written_ >= 2 || items_.size() < 2;
  }
  if (wake) cv_.notify_all();
  return true;
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (uint64_t next = 0;; ++next) {
    cv_.wait(lock, [&] { return stop_ || next < queued_; });
    if (next == queued_) break;  // stopped, everything written
    const bool skip = failed_;
    lock.unlock();
    Item& it = items_[size_t(next % items_.size())];
    bool ok = skip;
    if (!skip) {
      if (it.hook.run) it.hook.run(it.hook.ctx, &it.frame);
      // Nothing may leave this thread: memory that runs out is a failed write.
      try {
        ok = out_->write_frame_in_place(&it.frame, header_);
      } catch (const std::bad_alloc&) {
        out_of_memory_ = true;  // said by finish(), on the caller's thread
      }
    }
    lock.lock();
    // Nothing more to write for now: what is buffered goes out, so that a
    // reader downstream gets the frames as they come.
    if (ok && !skip && next + 1 == queued_ && !stop_) {
      lock.unlock();
      ok = out_->flush();
      lock.lock();
    }
    if (!ok) failed_ = true;
    written_ = next + 1;
    cv_.notify_all();
  }
  lock.unlock();
  if (!failed_ && !out_->flush()) {
    lock.lock();
    failed_ = true;
  }
}

bool WriteBehind::finish() {
  if (finished_) {
    std::lock_guard<std::mutex> lock(mu_);
    return !failed_;
  }
  finished_ = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  give_back(queued_);
  if (out_of_memory_) out_->out_of_memory();
  return !failed_;
}
