// A small pool of helper threads that share one job of rows: the caller
// splits [0, rows) into bands, runs the first band itself and returns when
// every band is done.  For memory-bound passes over a large frame (a blit,
// a comparison), where one core cannot draw the memory's bandwidth alone.
// One caller at a time; the helpers wait on a condition variable between
// jobs and touch nothing but the job they are given.
#ifndef TRELVANE_ROW_POOL_H
#define TRELVANE_ROW_POOL_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

class RowPool {
 public:
  // A pool of `threads` workers in all, the caller included: threads - 1
  // helpers, which poll for `spin_us` microseconds after a job before they
  // sleep.  Fewer when the system will not start them.
  explicit RowPool(int threads, int spin_us = default_spin_us) : spin_us_(spin_us) {
    for (int i = 1; i < threads; ++i) {
      try {
        helpers_.emplace_back([this, i] { serve(i); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~RowPool() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;

  // Workers, the caller included.
  int threads() const { return int(helpers_.size()) + 1; }

  // Calls fn(begin, end) on `parts` bands of [0, rows) that cover it in
  // order (at most threads() of them, none empty) and returns when all
  // are done.  Band 0 runs on the calling thread.
  template <class Fn>
  void run(int rows, int parts, Fn&& fn) {
    parts = std::min(std::min(parts, threads()), rows);
    if (parts <= 1) {
      if (rows > 0) fn(0, rows);
      return;
    }
    // Every helper acknowledges every job, with a band or without, so
    // that job_ is not rewritten while one of them may still read it.
    job_ = Job{rows, parts, &fn, [](void* f, int b, int e) { (*static_cast<Fn*>(f))(b, e); }};
    pending_.store(int(helpers_.size()));
    generation_.fetch_add(1);
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mu_);
      wake_.notify_all();
    }
    int b, e;
    band(job_, 0, &b, &e);
    fn(b, e);
    // The helpers' bands take about as long as the caller's.
    while (pending_.load(std::memory_order_acquire) != 0) relax();
  }

 private:
  struct Job {
    int rows = 0, parts = 0;
    void* fn = nullptr;
    void (*call)(void*, int, int) = nullptr;
  };
  // How long a helper polls for the next job before it sleeps.  Jobs often
  // come close together (the two fields of a frame); a wake-up costs a
  // system call on both sides and, on a virtual machine, up to 100 us.
  static constexpr int default_spin_us = 200;

  static void band(const Job& j, int i, int* b, int* e) {
    *b = int(int64_t(j.rows) * i / j.parts);
    *e = int(int64_t(j.rows) * (i + 1) / j.parts);
  }

  static void relax() {
#if defined(__SSE2__) || defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }

  // Waits for a generation past `seen`; false when the pool stops.
  bool next_job(uint64_t seen) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spin_us_);
    while (generation_.load() == seen) {
      if (stop_.load()) return false;
      if (std::chrono::steady_clock::now() < until) {
        relax();
        continue;
      }
      // The count of sleepers is raised before generation_ is read again,
      // and run() raises generation_ before it reads the count: one of the
      // two sees the other's change, so no job is missed asleep.
      std::unique_lock<std::mutex> lock(mu_);
      sleepers_.fetch_add(1);
      wake_.wait(lock, [&] { return stop_.load() || generation_.load() != seen; });
      sleepers_.fetch_sub(1);
    }
    return true;
  }

  void serve(int index) {
    uint64_t seen = 0;
    while (next_job(seen)) {
      seen = generation_.load();
      const Job job = job_;
      if (index < job.parts) {
        int b, e;
        band(job, index, &b, &e);
        job.call(job.fn, b, e);
      }
      pending_.fetch_sub(1, std::memory_order_release);
    }
  }

  const int spin_us_;
  std::vector<std::thread> helpers_;
  std::mutex mu_;
  std::condition_variable wake_;
  Job job_;  // written by run() while no helper reads it
  std::atomic<uint64_t> generation_{0};  // one more per job
  std::atomic<int> pending_{0};          // helpers yet to finish the job
  std::atomic<int> sleepers_{0};         // helpers waiting on wake_
  std::atomic<bool> stop_{false};
};

#endif
