// The deinterlacer's kernels: a 720 x 480 luma field and a 1920 x 1080 one
// deinterlaced by each kernel the processor runs, on true motion (every
// field its own noise) and on a nearly still picture (neighbours equal but
// for a little noise in places), where the adaptive rows do the same work.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "deint.h"
#include "rows.h"

namespace {

struct Scene {
  int width, height;
  std::vector<std::vector<uint8_t>> frames;  // fields n-2..n+2, each in a frame of its own
};

Scene make_scene(int w, int h, bool still) {
  Scene s{w, h, {}};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255), small(-2, 2), pick(0, 7);
  std::vector<uint8_t> base(size_t(w) * size_t(h));
  for (size_t i = 0; i < base.size(); ++i) base[i] = uint8_t((i % size_t(w)) * 3 + byte(rng) / 8);
  for (int i = 0; i < 5; ++i) {
    std::vector<uint8_t> f = base;
    for (uint8_t& b : f)
      b = still ? (pick(rng) ? b : uint8_t(std::min(255, std::max(0, b + small(rng))))) : uint8_t(byte(rng));
    s.frames.push_back(f);
  }
  return s;
}

void bm_plane(benchmark::State& state, const Scene* s, const deint::RowKernel* k) {
  deint::Fields f;
  for (int i = 0; i < 5; ++i) f.at[i] = {s->frames[size_t(i)].data(), s->width};
  std::vector<uint8_t> out(size_t(s->width) * size_t(s->height));
  deint::Scratch scratch;
  for (auto _ : state) {
    deint::plane(f, 0, out.data(), s->width, s->width, s->height, &scratch, *k);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["Mpixel/s"] = benchmark::Counter(double(s->width) * s->height / 2,
                                                  benchmark::Counter::kIsIterationInvariantRate,
                                                  benchmark::Counter::kIs1000);
}

}  // namespace

int main(int argc, char** argv) {
  static std::vector<Scene> scenes;
  struct Size {
    int w, h;
  } const sizes[] = {{720, 480}, {1920, 1080}};
  for (const Size& z : sizes)
    for (bool still : {false, true}) scenes.push_back(make_scene(z.w, z.h, still));
  size_t i = 0;
  for (const Size& z : sizes)
    for (bool still : {false, true}) {
      const Scene* s = &scenes[i++];
      for (int k = 0; k < deint::row_kernel_count; ++k) {
        if (!deint::row_kernels[k].cpu_runs()) continue;
        const std::string name = std::to_string(z.w) + "x" + std::to_string(z.h) +
                                 (still ? "_still/" : "_moving/") + deint::row_kernels[k].name;
        benchmark::RegisterBenchmark(name.c_str(), bm_plane, s, &deint::row_kernels[k])
            ->Unit(benchmark::kMicrosecond);
      }
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
