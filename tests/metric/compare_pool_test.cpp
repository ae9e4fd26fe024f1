// Comparisons shared with helper threads give every job the bits the same
// comparison gives on the caller's thread alone, whatever the batch size
// and however many helpers run.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "compare.h"
#include "cpu_count.h"
#include "compare_pool.h"
#include "test_fields.h"

namespace {

// The expected figures fit one processor left to the calling thread and at most two helpers: 2
// cores give 1 worker, 3 give 2, and 15 still give 2. A count of 0 gives no helpers, like a single
// core. The last two cases pin the size limit as inclusive: one byte below pooled_field_bytes
// gives none, the limit itself gives two.
TEST(ComparePool, WorkersForTheProcessorsAndTheFieldSize) {
  constexpr int64_t hd = 1920 * 540, sd = 720 * 240;
  const struct {
    unsigned cores;
    int64_t field_bytes;
    int32_t workers;
  } cases[] = {{0, hd, 0},  {1, hd, 0},  {2, hd, 1},
               {3, hd, 2},  {15, hd, 2}, {15, sd, 0},
               {15, pooled_field_bytes - 1, 0}, {15, pooled_field_bytes, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(compare_pool_workers(c.cores, c.field_bytes), c.workers)
        << c.cores << " cores, " << c.field_bytes << " bytes";
}

#if defined(__linux__)
TEST(ComparePool, CoresAreTheAffinityMasks) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // The count is taken under the narrowed mask but checked only after the saved mask is back, so a
  // wrong count cannot leave this thread pinned for the tests that follow.
  const unsigned pinned = cpu::usable_cores();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(cpu::usable_cores(), unsigned(CPU_COUNT(&saved)));
}
#endif

TEST(ComparePool, BatchesGiveTheBitsOfOneComparisonAfterAnother) {
  constexpr int32_t width = 360, height = 48;
  // A few fields of random content; jobs pair them in many orders.
  std::vector<std::unique_ptr<TestField>> fields;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 6; ++i) {
    // The last argument is the start offset, so the six fields begin at offsets 0 to 5 and the
    // jobs mix alignments.
    fields.push_back(std::make_unique<TestField>(width, height, width + 16, i));
    fields.back()->fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
  }
  TestParms parms(false, width, height);
  for (int32_t workers : {0, 1, 2}) {
    ComparePool pool;
    pool.start(&parms.p, workers);
    EXPECT_EQ(pool.worker_count, workers);
    std::uniform_int_distribution<int> pick(0, int(fields.size()) - 1);
    std::uniform_int_distribution<int> size(1, ComparePool::most_jobs);
    for (int batch = 0; batch < 300; ++batch) {
      const int count = size(rng);
      std::vector<float> expected;
      for (int i = 0; i < count; ++i) {
        const TestField& a = *fields[size_t(pick(rng))];
        const TestField& b = *fields[size_t(pick(rng))];
        // The result starts at -1, so a job that run() passed over fails the bit comparison
        // instead of showing an older batch's value.
        pool.jobs[i] = CompareJob{a.line0, a.pitch, b.line0, b.pitch, -1.0f};
        expected.push_back(compare_fields(&parms.p, a.line0, a.pitch, b.line0, b.pitch));
      }
      pool.run(count);
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(float_bits(pool.jobs[i].result), float_bits(expected[size_t(i)]))
            << workers << " workers, batch " << batch << ", job " << i << " of " << count;
    }
    pool.stop();
    EXPECT_EQ(pool.worker_count, 0);
  }
}

}  // namespace
