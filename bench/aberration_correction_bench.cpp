// One change of a control of the aberration correction on a 1024 x 1024 exit
// wave (the plate and its product with the spectrum, the inverse transform,
// the cut to the 256 x 256 area, the autocorrelation of its amplitude and
// the statistics) against the bare transforms it cannot do without: one
// complex 1024 x 1024 inverse transform and two 256 x 256 transforms, with
// the same single-precision plans. Both run on one thread (the pool limited
// to one worker), taken in turn: at most 3 times, in wall or in processor
// time (the floor holds no plate: a complex exponential and a product for
// each of the 10⁶ pixels, 0.6-1.2 times the transforms on one thread as
// the machine's caches are shared); no plan may be made after the first
// change. The change's parallel efficiency at 1, 2, 4 and 8 threads is held
// against the machine's (bench/ParallelEfficiency.h): the wave's transform
// runs in blocks of rows and columns on the threads, the selection's two
// on the calling thread, so 0.8 of the machine's is asked of all but those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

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
    runSmall();
  }
  // The selection's transforms alone.
  void runSmall() {
    fftwf_execute_dft(small.forward, area, area);
    fftwf_execute_dft(small.backward, area, area);
  }
};

parallel_efficiency::WallAndProcessor Seconds(auto&& job) {
  parallel_efficiency::WallAndProcessor best;
  for (int r = 0; r < 2; ++r) best.keepLeast(parallel_efficiency::TimeOf(job));
  return best;
}

struct ControlChange {
  TMicroscope m = [] {
    TMicroscope microscope;
    microscope.voltage = 300.0f;
    microscope.cs = 0.6f;
    microscope.divergence = 0.2f;
    return microscope;
  }();
  AberrationCorrection correction{BenchWave(), m, 0.1f};
  AberrationCorrectionValues values = [] {
    AberrationCorrectionValues v;
    v.twoFold = 20.0f;
    v.threeFold = 300.0f, v.threeFoldAngle = 10.0f;
    v.coma = 500.0f, v.comaAngle = 50.0f;
    return v;
  }();
  void operator()() {
    values.focusShift += 5.0f;
    correction.SetValues(values);
    correction.Update();
    benchmark::DoNotOptimize(correction.AveragePeakWidth());
    benchmark::DoNotOptimize(correction.Statistics());
  }
};

void BM_ControlChangeAgainstBareTransforms(benchmark::State& state) {
  ControlChange changeOnce;
  BareTransforms bare;
  const parallel_efficiency::OneThread oneThread;
  changeOnce();  // from here on no plan may be made
  const int64_t plansBefore = FFTWPlansMadeOnThisThread();
  parallel_efficiency::WallAndProcessor change, floor;
  for (auto _ : state) {
    // Alternating, so that both see the same load of the machine.
    floor = change = {};
    for (int r = 0; r < 8; ++r) {
      floor.keepLeast(Seconds([&] { bare.run(); }));
      change.keepLeast(Seconds([&] { changeOnce(); }));
    }
    state.SetIterationTime(change.wall);
  }
  state.counters["change_s"] = change.wall;
  state.counters["bare_transforms_s"] = floor.wall;
  const int64_t plansMade = FFTWPlansMadeOnThisThread() - plansBefore;
  state.counters["plans_made_after_first_change"] = double(plansMade);
  if (plansMade != 0)
    return parallel_efficiency::Fail(state, std::to_string(plansMade) + " plans were made after the first change");
  parallel_efficiency::HoldRatio(state, change, floor, 3.0, "one control change on one thread", "its bare transforms");
}
BENCHMARK(BM_ControlChangeAgainstBareTransforms)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ControlChangeParallelEfficiency(benchmark::State& state) {
  constexpr int kChanges = 8;  // a run of about a tenth of a second
  ControlChange changeOnce;
  changeOnce();
  // The selection's transforms are single plans the calling thread runs:
  // the requirement is on the rest of the change, which the threads share.
  BareTransforms bare;
  parallel_efficiency::MeasureParallelEfficiency(
      state,
      [&] {
        for (int c = 0; c < kChanges; ++c) changeOnce();
        return true;
      },
      0.8,
      [&] {
        for (int c = 0; c < kChanges; ++c) bare.runSmall();
      });
}
BENCHMARK(BM_ControlChangeParallelEfficiency)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
