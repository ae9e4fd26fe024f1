#include "seekable_input.h"

#include <algorithm>

namespace {

// Frames the cache holds.
constexpr size_t cache_slots = 8;
// Threads that read ahead for a file or make the synthetic clip's frames.
// One: a second one gained nothing where it was measured, the copying out
// of the page cache being bound by memory, not by the thread.
constexpr int reader_threads = 1;

}  // namespace

SeekableInput::~SeekableInput() {
  // Whatever way a run ends, the frames go back while the environment lives.
  release_frames();
}

void SeekableInput::start_cache(int64_t frames) {
  total_ = frames;
  if (header_.chroma == y4m::Chroma::c422) staging_.resize(frame_bytes_);
  cache_.resize(cache_slots);
}

void SeekableInput::store(Slot& s, int64_t k, AVS_VideoFrame* f) {
  replace(&s.frame, f);
  s.num = k;
}

bool SeekableInput::fill(const Job& j, uint8_t* staging, std::string* err) const {
  const bool packed = header_.chroma == y4m::Chroma::c422;
  if (!read_frame(j.num, packed ? staging : j.data, err)) return false;
  if (packed) pack(staging, j.luma, j.pitch);
  return true;
}

void SeekableInput::wait_filled(Slot& s, std::unique_lock<std::mutex>& lock) {
  if (!s.pending) return;
  // The worker may be waiting for a second job before it starts.
  cv_.notify_all();
  cv_.wait(lock, [&s] { return !s.pending; });
}

bool SeekableInput::start(int64_t k) {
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
  if (workers_.empty()) {
    worker_staging_.assign(size_t(reader_threads), std::vector<uint8_t>(staging_.size()));
    for (int i = 0; i < reader_threads; ++i)
      workers_.emplace_back(&SeekableInput::work, this, worker_staging_[size_t(i)].data());
  }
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

void SeekableInput::work(uint8_t* staging) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || job_count_ > 0; });
    if (stop_) return;
    const Job j = jobs_[job_head_];
    job_head_ = (job_head_ + 1) % jobs_.size();
    --job_count_;
    lock.unlock();
    std::string err;
    const bool ok = fill(j, staging, &err);
    lock.lock();
    Slot& s = cache_[j.slot];
    if (!ok) s.fill_error = err;
    s.pending = false;
    cv_.notify_all();
  }
}

void SeekableInput::stop_worker() {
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

void SeekableInput::read_ahead(int frames) {
  if (!workers_.empty()) return;
  const int most = static_cast<int>(cache_.size()) - 4;
  ahead_ = std::max(0, std::min(frames, most));
  jobs_.resize(cache_.size());
}

AVS_VideoFrame* SeekableInput::load(int64_t k) {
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

AVS_VideoFrame* SeekableInput::get(int64_t k) {
  if (!error_.empty()) return nullptr;
  if (k < 0) {
    fail("frame " + std::to_string(k) + " requested");
    return nullptr;
  }
  if (k >= total_) {
    fail("frame " + std::to_string(k) + " requested past the end (" + std::to_string(total_) +
         " frames)");
    return nullptr;
  }
  return load(k);
}

void SeekableInput::release_frames() {
  stop_worker();
  for (Slot& s : cache_) store(s, -1, nullptr);
}
