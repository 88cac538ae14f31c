// One change of a control of the aberration correction on a 1024 x 1024 exit
// wave (the plate and its product with the spectrum, the inverse transform,
// the cut to the 256 x 256 area, the autocorrelation of its amplitude and
// the statistics) against the bare transforms it cannot do without: one
// complex 1024 x 1024 inverse transform and two 256 x 256 transforms, with
// the same single-precision plans: at most 1.5 times, in wall or in
// processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "analysis/reconstruction/AberrationCorrection.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"

namespace {

constexpr int kSide = 1024;
constexpr int kArea = 256;

TArray BenchWave() {
  TArray wave(kSide, kSide, ComplexArraySpace);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float p = 0.3f * std::sin(0.11f * float(x)) * std::cos(0.13f * float(y));
      wave.ComplexData()[size_t(y) * kSide + size_t(x)] = Cmplx{std::cos(p), std::sin(p)};
    }
  return wave;
}

struct BareTransforms {
  FFTWFloatPlanPair large{kSide, kSide};
  FFTWFloatPlanPair small{kArea, kArea};
  fftwf_complex* wave = fftwf_alloc_complex(size_t(kSide) * kSide);
  fftwf_complex* area = fftwf_alloc_complex(size_t(kArea) * kArea);
  BareTransforms() {
    std::fill_n(reinterpret_cast<float*>(wave), 2 * size_t(kSide) * kSide, 0.5f);
    std::fill_n(reinterpret_cast<float*>(area), 2 * size_t(kArea) * kArea, 0.5f);
  }
  ~BareTransforms() {
    fftwf_free(wave);
    fftwf_free(area);
  }
  void run() {
    fftwf_execute_dft(large.backward, wave, wave);
    fftwf_execute_dft(small.forward, area, area);
    fftwf_execute_dft(small.backward, area, area);
  }
};

parallel_efficiency::WallAndProcessor Seconds(auto&& job) {
  parallel_efficiency::WallAndProcessor best;
  for (int r = 0; r < 2; ++r) best.keepLeast(parallel_efficiency::TimeOf(job));
  return best;
}

void BM_ControlChangeAgainstBareTransforms(benchmark::State& state) {
  TMicroscope m;
  m.voltage = 300.0f;
  m.cs = 0.6f;
  m.divergence = 0.2f;
  AberrationCorrection correction(BenchWave(), m, 0.1f);
  BareTransforms bare;
  AberrationCorrectionValues values;
  values.twoFold = 20.0f;
  values.threeFold = 300.0f, values.threeFoldAngle = 10.0f;
  values.coma = 500.0f, values.comaAngle = 50.0f;
  auto changeOnce = [&] {
    values.focusShift += 5.0f;
    correction.SetValues(values);
    correction.Update();
    benchmark::DoNotOptimize(correction.AveragePeakWidth());
    benchmark::DoNotOptimize(correction.Statistics());
  };
  parallel_efficiency::WallAndProcessor change, floor;
  for (auto _ : state) {
    // Alternating, so that both see the same load of the machine.
    floor = change = {};
    for (int r = 0; r < 8; ++r) {
      floor.keepLeast(Seconds([&] { bare.run(); }));
      change.keepLeast(Seconds(changeOnce));
    }
    state.SetIterationTime(change.wall);
  }
  state.counters["change_s"] = change.wall;
  state.counters["bare_transforms_s"] = floor.wall;
  parallel_efficiency::HoldRatio(state, change, floor, 1.5, "one control change", "its bare transforms");
}
BENCHMARK(BM_ControlChangeAgainstBareTransforms)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
