/*
 * Shares a batch of independent tasks between the calling thread and helper threads. post stores
 * the task and publishes one packed atomic word under the lock; helpers woken in serve, and the
 * caller in finish, then claim indices from that word in work without the lock. A count of
 * finished tasks tells finish when to return. start must come before run, since the caller's share
 * uses the parms it stores, while each helper works with its own copy.
 */
#include "compare_pool.h"

#include <thread>

#include "kernels.h"

namespace {

// Batch 3 with two tasks, none claimed yet, packs to 0x0000000300020000.
constexpr uint64_t pack(uint32_t number, int32_t count, int32_t next) {
  return (uint64_t{number} << 32) | (uint64_t(uint32_t(count)) << 16) | uint64_t(uint32_t(next));
}
constexpr int32_t count_of(uint64_t word) { return int32_t((word >> 16) & 0xFFFF); }
constexpr int32_t next_of(uint64_t word) { return int32_t(word & 0xFFFF); }

void compare_task(void* ctx, int32_t index, const CompareParms* with) {
  CompareJob& j = static_cast<ComparePool*>(ctx)->jobs[index];
  j.result = compare_fields(with, j.top, j.top_pitch, j.bottom, j.bottom_pitch);
}

void* worker_main(void* arg) {
  CompareWorker* w = static_cast<CompareWorker*>(arg);
  w->pool->serve(&w->parms);
  return nullptr;
}

}  // namespace

ComparePool::ComparePool() {
  pthread_mutex_init(&lock, nullptr);
  pthread_cond_init(&wake, nullptr);
}

ComparePool::~ComparePool() {
  stop();
  pthread_cond_destroy(&wake);
  pthread_mutex_destroy(&lock);
}

int32_t compare_pool_workers(unsigned cores, int64_t field_bytes) {
  if (cores <= 1 || field_bytes < pooled_field_bytes) return 0;
  const unsigned helpers = cores - 1;
  return helpers < unsigned(ComparePool::most_workers) ? int32_t(helpers)
                                                       : ComparePool::most_workers;
}

void ComparePool::start(const CompareParms* caller_parms, int32_t wanted) {
  parms = caller_parms;
  // The kernel is chosen once, here on the caller's thread, before any
  // helper runs one.
  compare_kernel_chosen();
  if (wanted > most_workers) wanted = most_workers;
  stopping = false;
  for (int32_t i = worker_count; i < wanted; ++i) {
    CompareWorker& w = workers[worker_count];
    w.pool = this;
    w.parms = *caller_parms;
    // The copied pointer is the caller's block; alloc_data gives this helper its own and points
    // its rows into it.
    w.parms.data = nullptr;
    if (!w.parms.alloc_data()) break;
    if (pthread_create(&w.thread, nullptr, worker_main, &w) != 0) {
      w.parms.free_data();
      break;
    }
    w.running = true;
    ++worker_count;
  }
}

void ComparePool::stop() {
  if (worker_count == 0) return;
  pthread_mutex_lock(&lock);
  // Set under the lock, so a helper between its test and its wait cannot miss the broadcast.
  stopping = true;
  pthread_cond_broadcast(&wake);
  pthread_mutex_unlock(&lock);
  for (int32_t i = 0; i < worker_count; ++i) {
    CompareWorker& w = workers[i];
    if (!w.running) continue;
    pthread_join(w.thread, nullptr);
    w.running = false;
    w.parms.free_data();
  }
  worker_count = 0;
}

void ComparePool::work(const CompareParms* with) {
  uint64_t word = batch.load(std::memory_order_acquire);
  for (;;) {
    const int32_t next = next_of(word);
    if (next >= count_of(word)) return;
    // Adding 1 moves only the next index, which stays at or below the count and so never carries
    // into bit 16. A failed exchange reloads word, and the range test runs again.
    if (!batch.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
      continue;
    task(task_ctx, next, with);
    // Release pairs with the acquire load in finish, which makes the task's results visible to the
    // caller.
    done.fetch_add(1, std::memory_order_release);
    word = batch.load(std::memory_order_acquire);
  }
}

void ComparePool::serve(CompareParms* own) {
  uint32_t seen = 0;
  for (;;) {
    pthread_mutex_lock(&lock);
    while (!stopping && seen == posted) pthread_cond_wait(&wake, &lock);
    const bool stop_now = stopping;
    // A helper that slept through several batches catches up to the newest; if that one is fully
    // claimed, work returns at once.
    seen = posted;
    pthread_mutex_unlock(&lock);
    if (stop_now) return;
    work(own);
  }
}

void ComparePool::run(int32_t count) {
  post(count, compare_task, this);
  finish();
}

void ComparePool::post(int32_t count, PoolTask fn, void* ctx) {
  task = fn;
  task_ctx = ctx;
  task_count = count;
  if (count <= 1 || worker_count == 0) return;
  // Every task of the batch before is done (finish waited for it), so no
  // helper still reads what is written here.
  done.store(0, std::memory_order_relaxed);
  pthread_mutex_lock(&lock);
  ++posted;
  batch.store(pack(posted, count, 0), std::memory_order_release);
  pthread_cond_broadcast(&wake);
  pthread_mutex_unlock(&lock);
}

void ComparePool::finish() {
  const int32_t count = task_count;
  // Cleared so that a second finish without a post does nothing.
  task_count = 0;
  if (count <= 0) return;
  if (count == 1 || worker_count == 0) {
    for (int32_t i = 0; i < count; ++i) task(task_ctx, i, parms);
    return;
  }
  work(parms);
  // The tasks the helpers claimed are under way: each is short.
  while (done.load(std::memory_order_acquire) < count) std::this_thread::yield();
}
