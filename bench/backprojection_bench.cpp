// The hierarchical back-projection of 180 angles x 512 samples into 512 x
// 512 pixels on 1, 2, 4 and 8 threads, beside the direct back-projection on
// one thread (the floor), in one run. The counter "overDirect" is the
// floor's time over the run's, "overOneThread" the one-thread run's time
// over the run's. The hierarchy must be at least 1.5 times faster than the
// floor on one thread and 3 times faster than itself on four, or on a busy
// machine reach 0.8 of the parallel efficiency the machine gives a bare
// parallel job at 4 threads in the same run (bench/ParallelEfficiency.h);
// a run that misses its figure ends with an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/propagation/SinogramBackProjection.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

constexpr int kAngles = 180;
constexpr int kSamples = 512;
constexpr int kSize = 512;

double gDirectSeconds = 0.0;
double gOneThreadSeconds = 0.0;

// A filtered sinogram of a disc and a smaller offset disc.
TImage* Sinogram() {
  static std::unique_ptr<TImage> filtered = [] {
    std::vector<float> pixels(size_t(kAngles) * kSamples);
    for (int k = 0; k < kAngles; ++k) {
      const double theta = k * M_PI / kAngles + M_PI / 2;
      for (int n = 0; n < kSamples; ++n) {
        const double t = n - 0.5 * kSamples + 0.5;
        const double u = t - 60.0 * std::cos(theta);
        double v = t * t < 180.0 * 180.0 ? 2.0 * std::sqrt(180.0 * 180.0 - t * t) : 0.0;
        if (u * u < 40.0 * 40.0) v += 2.0 * std::sqrt(40.0 * 40.0 - u * u);
        pixels[size_t(n) * kAngles + k] = float(v);
      }
    }
    TImage raw(kAngles, kSamples, pixels.data(), 90.0f, FloatData);
    return std::unique_ptr<TImage>(FilterSinogram(&raw, 0));
  }();
  return filtered.get();
}

double Run(benchmark::State& state, int base, int downsample, int threads) {
  TImage* sinogram = Sinogram();
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TImage> image(reconstructHFBP(sinogram, kSize, base, downsample, nullptr, threads));
    benchmark::DoNotOptimize(image->GetArray()->data);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The machine's parallel efficiency at 4 threads now: on a machine shared
// with other work, four threads may have fewer than four cores.
double MachineEfficiencyAt4() {
  static parallel_efficiency::BareParallelJob bare;
  if (!bare.isValid()) return 1.0;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  pool->setMaxThreadCount(4);
  const double one = bare.run(pool, 1), four = bare.run(pool, 4);
  pool->setMaxThreadCount(saved);
  return std::min(1.0, one / four);
}

void BM_DirectBackProjectionFloor(benchmark::State& state) { gDirectSeconds = Run(state, kSize, kSize, 1); }

void BM_HierarchicalBackProjection(benchmark::State& state) {
  const int threads = int(state.range(0));
  const double seconds = Run(state, 128, 256, threads);
  if (threads == 1) gOneThreadSeconds = seconds;
  state.counters["overDirect"] = gDirectSeconds / seconds;
  state.counters["overOneThread"] = gOneThreadSeconds / seconds;
  if (threads == 1 && gDirectSeconds / seconds < 1.5)
    state.SkipWithError("the hierarchy is less than 1.5 times faster than the direct back-projection");
  if (threads == 4) {
    const double machine = MachineEfficiencyAt4(), efficiency = gOneThreadSeconds / (4.0 * seconds);
    state.counters["efficiency_at_4"] = efficiency;
    state.counters["machine_efficiency_at_4"] = machine;
    if (gOneThreadSeconds / seconds < 3.0 && efficiency < 0.8 * machine)
      parallel_efficiency::Fail(state, "four threads are " + std::to_string(gOneThreadSeconds / seconds) +
                                           " times faster than one, less than 3 (efficiency " +
                                           std::to_string(efficiency) + " where the machine gives " +
                                           std::to_string(machine) + ", 0.8 of it asked)");
  }
}

}  // namespace

BENCHMARK(BM_DirectBackProjectionFloor)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_HierarchicalBackProjection)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
