// The hierarchical back-projection of 180 angles x 512 samples into 512 x
// 512 pixels on 1, 2, 4 and 8 threads, beside the direct back-projection on
// one thread (the floor), in one run. The counter "overDirect" is the
// floor's time over the run's, "overOneThread" the one-thread run's time
// over the run's. The hierarchy must be at least 1.5 times faster than the
// floor on one thread and 3 times faster than itself on four, or on a busy
// machine reach 0.8 of the parallel efficiency the machine gives a bare
// parallel job at 4 threads in the same run (bench/ParallelEfficiency.h);
// a run that misses its figure ends with an error.
//
// The 4-thread figures are taken at the same moments: every iteration of
// the 4-thread run times the machine's floor on one thread, the hierarchy
// on one thread, the floor on four and the hierarchy on four, one after
// the other, and each is the fastest of its iterations. Other work on the
// machine comes and goes within seconds and takes a share of a core from
// four threads far more often than from one, so a one-thread time from the
// benchmark before and a floor timed after (a second or more apart) could
// meet different machines.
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

// Seconds of one back-projection of the sinogram.
double Reconstruction(int base, int downsample, int threads) {
  TImage* sinogram = Sinogram();
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<TImage> image(reconstructHFBP(sinogram, kSize, base, downsample, nullptr, threads));
  benchmark::DoNotOptimize(image->GetArray()->data);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Run(benchmark::State& state, int base, int downsample, int threads) {
  double best = 1e30;
  for (auto _ : state) {
    const double seconds = Reconstruction(base, downsample, threads);
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
  }
  return best;
}

// The fastest hierarchy on one and on four threads and the fastest floor
// on one and on four, each iteration timing the four in turn.
struct AtOneAndFour {
  double one = 1e30, four = 1e30, floorOne = 1e30, floorFour = 1e30;
};

AtOneAndFour RunBesideTheFloor(benchmark::State& state) {
  static parallel_efficiency::BareParallelJob bare;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  AtOneAndFour best;
  for (auto _ : state) {
    pool->setMaxThreadCount(1);
    if (bare.isValid()) best.floorOne = std::min(best.floorOne, bare.run(pool, 1));
    best.one = std::min(best.one, Reconstruction(128, 256, 1));
    pool->setMaxThreadCount(4);
    if (bare.isValid()) best.floorFour = std::min(best.floorFour, bare.run(pool, 4));
    const double seconds = Reconstruction(128, 256, 4);
    best.four = std::min(best.four, seconds);
    state.SetIterationTime(seconds);
  }
  pool->setMaxThreadCount(saved);
  return best;
}

void BM_DirectBackProjectionFloor(benchmark::State& state) { gDirectSeconds = Run(state, kSize, kSize, 1); }

void BM_HierarchicalBackProjection(benchmark::State& state) {
  const int threads = int(state.range(0));
  if (threads != 4) {
    const double seconds = Run(state, 128, 256, threads);
    if (threads == 1) gOneThreadSeconds = seconds;
    state.counters["overDirect"] = gDirectSeconds / seconds;
    state.counters["overOneThread"] = gOneThreadSeconds / seconds;
    if (threads == 1 && gDirectSeconds / seconds < 1.5)
      state.SkipWithError("the hierarchy is less than 1.5 times faster than the direct back-projection");
    return;
  }
  const AtOneAndFour best = RunBesideTheFloor(state);
  const double speedUp = best.one / best.four, efficiency = speedUp / 4.0;
  const double machine = best.floorFour < 1e30 ? std::min(1.0, best.floorOne / best.floorFour) : 1.0;
  state.counters["overDirect"] = gDirectSeconds / best.four;
  state.counters["overOneThread"] = speedUp;
  state.counters["one_thread_s"] = best.one;
  state.counters["efficiency_at_4"] = efficiency;
  state.counters["machine_efficiency_at_4"] = machine;
  if (speedUp < 3.0 && efficiency < 0.8 * machine)
    parallel_efficiency::Fail(state, "four threads are " + std::to_string(speedUp) +
                                         " times faster than one, less than 3 (efficiency " +
                                         std::to_string(efficiency) + " where the machine gives " +
                                         std::to_string(machine) + ", 0.8 of it asked; " +
                                         std::to_string(best.one) + " s on one thread, " +
                                         std::to_string(best.four) + " s on four)");
}

}  // namespace

BENCHMARK(BM_DirectBackProjectionFloor)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseManualTime();
BENCHMARK(BM_HierarchicalBackProjection)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseManualTime();

BENCHMARK_MAIN();
