/*
 * Decodes frames on a second thread into buffers the caller lends, and hands them back in stream
 * order. A buffer goes from give through the empty queue to work, which fills it and queues it for
 * take with the reader's state just after that frame. One mutex guards the queues and flags but
 * not the reader, which the caller must leave alone until stop has joined the thread.
 */
#include "decode_ahead.h"

#include <new>

DecodeAhead::DecodeAhead(lavf::Reader* r, bool packed) : r_(r), packed_(packed) {
  thread_ = std::thread(&DecodeAhead::work, this);
}

void DecodeAhead::give(const Planes& p) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The thread waits only when it has no frame to fill.
    wake = empty_.empty();
    empty_.push_back(p);
  }
  // Touched by the caller's thread alone, so it needs no lock. It counts lent buffers, filled or
  // not: with 3 frames ahead, read_one gives until it is 4, and take brings it back to 3.
  ++outstanding_;
  if (wake) cv_.notify_all();
}

bool DecodeAhead::take(void** token, State* state) {
  std::unique_lock<std::mutex> lock(mu_);
  if (filled_.empty() && !ended_) {
    waiting_ = true;
    cv_.wait(lock, [this] { return !filled_.empty() || ended_; });
    waiting_ = false;
  }
  if (!filled_.empty()) {
    *token = filled_.front().first;
    *state = filled_.front().second;
    filled_.pop_front();
    --outstanding_;
    return true;
  }
  // Reached only once the filled frames are used up; the exception is thrown once, and later calls
  // return false.
  if (thrown_) {
    std::exception_ptr e = thrown_;
    thrown_ = nullptr;
    std::rethrow_exception(e);
  }
  return false;
}

void DecodeAhead::work() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || !empty_.empty(); });
    if (stop_) return;
    // The frame stays first in line until it is filled: stopped meanwhile,
    // it goes back to the caller with the others.
    const Planes p = empty_.front();
    // Decoding runs unlocked, so give and take need not wait for a picture.
    lock.unlock();
    bool ok = false;
    State s;
    std::exception_ptr thrown;
    try {
      lavf::Frame f;
      ok = r_->next(&f);
      if (ok && packed_)
        r_->copy_packed(f, p.y, p.pitch);
      else if (ok)
        r_->copy_planes(f, p.y, p.pitch, p.u, p.pitch_uv, p.v, p.pitch_uv);
      s.counts = r_->counts();
      s.kind = r_->kind();
      s.position = r_->position();
    } catch (const std::bad_alloc&) {
      ok = false;
      thrown = std::current_exception();
    }
    lock.lock();
    if (!ok) {
      thrown_ = thrown;
      ended_ = true;
      cv_.notify_all();
      return;
    }
    empty_.pop_front();
    filled_.emplace_back(p.token, s);
    if (waiting_) cv_.notify_all();
  }
}

void DecodeAhead::stop(std::vector<void*>* left) {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // With the thread joined, the queues can be read without the lock.
  if (left) {
    for (const auto& f : filled_) left->push_back(f.first);
    for (const Planes& p : empty_) left->push_back(p.token);
  }
  filled_.clear();
  empty_.clear();
  outstanding_ = 0;
}
