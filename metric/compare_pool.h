// Field comparisons side by side.  The filter measures the pairs one
// output frame needs in one pass (two or three at 2/5 of the field rate),
// and each comparison is a pure function of its two fields: the pass hands
// them to `run`, which shares them between the calling thread and a few
// helper threads.  The same helpers take other work of the filter's call
// that splits into independent tasks (the chroma rows of a woven frame):
// `post` hands the tasks out and returns, `finish` joins in and waits.
// A helper touches only what its task names and its own work rows; every
// host call stays with the caller.
#ifndef TRELVANE_COMPARE_POOL_H
#define TRELVANE_COMPARE_POOL_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "compare.h"

// One comparison: the top field goes first, as for compare_fields.
struct CompareJob {
  const uint8_t* top;
  int32_t top_pitch;
  const uint8_t* bottom;
  int32_t bottom_pitch;
  float result;
};

struct ComparePool;

// Task `index` of a batch; `parms` is the calling thread's own block.
using PoolTask = void (*)(void* ctx, int32_t index, const CompareParms* parms);

// A helper thread and its own copy of the parameters with a work block of
// its own.
struct CompareWorker {
  ComparePool* pool = nullptr;
  CompareParms parms;
  pthread_t thread{};
  bool running = false;
};

struct ComparePool {
  static constexpr int most_workers = 2;
  static constexpr int most_jobs = 8;

  CompareJob jobs[most_jobs] = {};
  CompareWorker workers[most_workers];
  int32_t worker_count = 0;
  const CompareParms* parms = nullptr;  // the caller's, borrowed
  PoolTask task = nullptr;  // the batch's tasks, set before it is handed out
  void* task_ctx = nullptr;
  int32_t task_count = 0;
  // The batch being shared: its number in bits 32-63, its job count in
  // 16-31 and the next job to claim in 0-15.  Claims compare-and-swap the
  // whole word, so a helper that wakes late never takes a job of a batch
  // other than the one it read.
  std::atomic<uint64_t> batch{0};
  std::atomic<int32_t> done{0};
  uint32_t posted = 0;  // batches handed out so far
  bool stopping = false;
  pthread_mutex_t lock;
  pthread_cond_t wake;

  ComparePool();
  ~ComparePool();
  ComparePool(const ComparePool&) = delete;
  ComparePool& operator=(const ComparePool&) = delete;

  // Starts up to `wanted` helpers (at most most_workers) for comparisons
  // with `caller_parms`, which must outlive the pool's use.  A helper whose
  // work block or thread cannot be made is left out: the pool then runs
  // with fewer, or none, and `run` still computes every job.
  void start(const CompareParms* caller_parms, int32_t wanted);
  // Computes jobs[0, count), count at most most_jobs, and returns when
  // every result is in.  The caller works on the jobs too.
  void run(int32_t count);
  // Hands out tasks 0 to count - 1 (count below 65536) and returns; with
  // no helpers, or a single task, they wait for finish.  At most one batch
  // is out at a time: finish before the next post.
  void post(int32_t count, PoolTask fn, void* ctx);
  // Runs what the helpers have not taken and returns when every task of
  // the posted batch is done.
  void finish();
  // Stops and joins the helpers; also done by the destructor.
  void stop();

  // A helper's loop; public for the thread's entry function.
  void serve(CompareParms* own);
  // Claims and runs tasks of the current batch until none is left.
  void work(const CompareParms* with);
};

// Helpers worth starting for fields of `field_bytes` bytes of lines on a
// machine of `cores` processors: one fewer than the processors, up to
// most_workers, for fields of at least pooled_field_bytes; none for
// smaller ones, whose comparisons take less time than waking a helper.
constexpr int64_t pooled_field_bytes = int64_t{512} << 10;
int32_t compare_pool_workers(unsigned cores, int64_t field_bytes);

#endif
