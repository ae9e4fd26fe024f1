// Time per comparison of the reference and of each kernel this processor
// runs, against a floor: one vector pass that loads every luma byte of both
// fields once and sums them.  A summary after the runs gives each kernel's
// time as a multiple of the floor and its speed-up over the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

#include "compare.h"
#include "compare_pool.h"
#include "compare_ref.h"
#include "kernels.h"

namespace {

struct Setup {
  const char* name;
  bool yuy2;
  int32_t width, height;  // pixels, field lines
};
const Setup kSetups[] = {
    {"720x240_YV12", false, 720, 240},
    {"720x240_YUY2", true, 720, 240},
    {"1920x540_YV12", false, 1920, 540},
};

// Two fields of random content with 64-byte aligned lines and pitch, as a
// frame server hands them out, and the parameter block for them.
struct Fields {
  std::vector<uint8_t> top_bytes, bottom_bytes;
  const uint8_t* top = nullptr;
  const uint8_t* bottom = nullptr;
  int32_t pitch = 0, row_size = 0, lines = 0;
  bool yuy2 = false;
  CompareParms parms;

  explicit Fields(const Setup& s) : lines(s.height), yuy2(s.yuy2) {
    row_size = s.yuy2 ? 2 * s.width : s.width;
    pitch = (row_size + 63) / 64 * 64;
    std::mt19937 rng(5);
    top = make(top_bytes, rng);
    bottom = make(bottom_bytes, rng);
    parms.subsample_line = s.yuy2 ? subsample_line_yuy2_2 : subsample_line_yv12_2;
    parms.row_size = row_size;
    parms.num_rows = compare_num_rows(s.height);
    parms.half_width = s.width >> 1;
    if (!parms.alloc_data()) std::abort();
    parms.scale = compare_scale(parms.num_rows, parms.half_width);
  }
  ~Fields() { parms.free_data(); }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  const uint8_t* make(std::vector<uint8_t>& bytes, std::mt19937& rng) {
    bytes.resize(static_cast<size_t>(pitch) * lines + 64);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    const uintptr_t a = reinterpret_cast<uintptr_t>(bytes.data());
    return bytes.data() + ((64 - a % 64) % 64);
  }
};

// The floor: every luma byte of both fields loaded once and summed.
#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("avx2"))) uint64_t luma_sum_avx2(const uint8_t* field, int32_t pitch,
                                                       int32_t row_size, int32_t lines, bool yuy2) {
  const __m256i mask = yuy2 ? _mm256_set1_epi16(0x00FF) : _mm256_set1_epi8(-1);
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = zero;
  __m128i acc16 = _mm_setzero_si128();
  for (int32_t j = 0; j < lines; ++j, field += pitch) {
    int32_t x = 0;
    for (; row_size - x >= 32; x += 32) {
      const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(field + x)), mask);
      acc = _mm256_add_epi64(acc, _mm256_sad_epu8(v, zero));
    }
    for (; row_size - x >= 16; x += 16) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field + x)),
                                      _mm256_castsi256_si128(mask));
      acc16 = _mm_add_epi64(acc16, _mm_sad_epu8(v, _mm_setzero_si128()));
    }
    if (x < row_size) {  // 8 planar bytes
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(field + x));
      acc16 = _mm_add_epi64(acc16, _mm_sad_epu8(v, _mm_setzero_si128()));
    }
  }
  acc16 = _mm_add_epi64(acc16, _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(acc16)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc16, acc16)));
}

uint64_t luma_sum_sse2(const uint8_t* field, int32_t pitch, int32_t row_size, int32_t lines, bool yuy2) {
  const __m128i mask = yuy2 ? _mm_set1_epi16(0x00FF) : _mm_set1_epi8(-1);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (int32_t j = 0; j < lines; ++j, field += pitch) {
    int32_t x = 0;
    for (; row_size - x >= 16; x += 16) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field + x)), mask);
      acc = _mm_add_epi64(acc, _mm_sad_epu8(v, zero));
    }
    if (x < row_size)
      acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(field + x)), zero));
  }
  return static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
}

using LumaSum = uint64_t (*)(const uint8_t*, int32_t, int32_t, int32_t, bool);
LumaSum luma_sum() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? luma_sum_avx2 : luma_sum_sse2;
}
#else
uint64_t luma_sum_plain(const uint8_t* field, int32_t pitch, int32_t row_size, int32_t lines, bool yuy2) {
  uint64_t s = 0;
  for (int32_t j = 0; j < lines; ++j, field += pitch)
    for (int32_t x = 0; x < row_size; x += yuy2 ? 2 : 1) s += field[x];
  return s;
}
using LumaSum = uint64_t (*)(const uint8_t*, int32_t, int32_t, int32_t, bool);
LumaSum luma_sum() { return luma_sum_plain; }
#endif

void bm_floor(benchmark::State& state, const Fields* f) {
  const LumaSum sum = luma_sum();
  for (auto _ : state) {
    uint64_t s = sum(f->top, f->pitch, f->row_size, f->lines, f->yuy2);
    s += sum(f->bottom, f->pitch, f->row_size, f->lines, f->yuy2);
    benchmark::DoNotOptimize(s);
  }
}

void bm_compare(benchmark::State& state, const Fields* f, CompareFn compare) {
  for (auto _ : state) {
    float v = compare(&f->parms, f->top, f->pitch, f->bottom, f->pitch);
    benchmark::DoNotOptimize(v);
  }
}

// A batch of three comparisons, as one output frame at 2/5 measures them,
// shared with `workers` helper threads.
void bm_batch(benchmark::State& state, const Fields* f, int workers) {
  ComparePool pool;
  pool.start(&f->parms, workers);
  if (pool.worker_count != workers) {
    state.SkipWithError("the helper threads could not be started");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) pool.jobs[i] = CompareJob{f->top, f->pitch, f->bottom, f->pitch, 0.0f};
    pool.run(3);
    benchmark::DoNotOptimize(pool.jobs[2].result);
  }
}

// Console output as usual, and each run's time kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;  // by benchmark name

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double t = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_type == Run::RT_Iteration) {
        if (!seconds.count(r.run_name.str())) seconds[r.run_name.str()] = t;
      } else if (r.aggregate_name == "min") {
        // With repetitions the fastest one counts: on a shared machine the
        // slower ones measure the neighbours as much as the code.
        seconds[r.run_name.str()] = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<Fields*> fields;
  std::vector<std::string> kernels = {"reference"};
  for (int i = 0; i < compare_kernel_count; ++i)
    if (compare_kernels[i].cpu_runs()) kernels.push_back(compare_kernels[i].name);

  for (const Setup& s : kSetups) {
    Fields* f = new Fields(s);
    fields.push_back(f);
    const std::string base = std::string("metric/") + s.name + "/";
    auto setup = [](benchmark::internal::Benchmark* b) {
      b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
    };
    setup(benchmark::RegisterBenchmark((base + "floor").c_str(), bm_floor, f));
    setup(benchmark::RegisterBenchmark((base + "reference").c_str(), bm_compare, f, compare_fields_ref));
    for (int i = 0; i < compare_kernel_count; ++i)
      if (compare_kernels[i].cpu_runs())
        setup(benchmark::RegisterBenchmark((base + compare_kernels[i].name).c_str(), bm_compare, f,
                                           compare_kernels[i].compare));
    for (int workers = 0; workers <= ComparePool::most_workers; ++workers)
      setup(benchmark::RegisterBenchmark((base + "batch3_helpers" + std::to_string(workers)).c_str(),
                                         bm_batch, f, workers));
  }

  // Defaults for a shared machine: short repetitions interleaved at random
  // across the benchmarks, so that the floor and the kernels see the same
  // conditions, and the fastest repetition of each counts.  Flags on the
  // command line come after these and win.
  static char repetitions[] = "--benchmark_repetitions=30";
  static char min_time[] = "--benchmark_min_time=0.02";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, {repetitions, min_time, interleave, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-15s %-10s %12s %10s %12s\n", "fields", "kernel", "us/compare", "x floor", "x faster");
  for (const Setup& s : kSetups) {
    const std::string base = std::string("metric/") + s.name + "/";
    if (!reporter.seconds.count(base + "floor")) continue;
    const double floor = reporter.seconds[base + "floor"];
    const double ref = reporter.seconds.count(base + "reference") ? reporter.seconds[base + "reference"] : 0.0;
    std::printf("%-15s %-10s %12.2f %10s %12s\n", s.name, "floor", floor * 1e6, "1.00", "");
    for (const std::string& k : kernels) {
      if (!reporter.seconds.count(base + k)) continue;
      const double t = reporter.seconds[base + k];
      char faster[32] = "";
      if (ref > 0.0 && k != "reference") std::snprintf(faster, sizeof faster, "%.1f", ref / t);
      std::printf("%-15s %-10s %12.2f %10.2f %12s\n", s.name, k.c_str(), t * 1e6, t / floor, faster);
    }
  }
  benchmark::Shutdown();
  for (Fields* f : fields) delete f;
  return 0;
}
