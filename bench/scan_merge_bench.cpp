// The drift correction's image building: makeImage of one 1024 x 1024 scan
// on its 1280 x 1280 grid (the default padding), against the floor of six
// bare double-precision FFTW transforms of the grid with plans made once,
// the work of its two periodic convolutions taken one transform at a time.
// makeImage must stay within twice the floor.
//
// The whole merge of two 1024 x 1024 scans (merge01, merge02 with 2 initial
// and 4 primary iterations, merge003) at 1, 2, 4 and 8 threads must reach
// 0.8 of the machine's parallel efficiency (each figure the fastest of
// three runs); merge003 alone must stay within
// twice the bare transforms of its 2560 x 2560 working grid that the plain
// stage makes (fourteen: per image four for the density estimate, its two
// convolutions each a forward and an inverse transform, one for the
// spectrum and one for the density crop; one each for the combined image
// and its crop; the kernels, applied by their 1-D spectra, make none).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

#include "analysis/drift/ScanMergeFinalImage.h"
#include "analysis/drift/ScanMergeStages.h"
#include "analysis/drift/ScanMergeState.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/FFTWPlanContext.h"

namespace {

constexpr int kScan = 1024;
constexpr int kGrid = 1280;

// One scan at 0 degrees, its lines on the ideal raster centred on the grid.
void FillBenchState(NSMergeStruct& m) {
  m.numImages = 1;
  m.imageSize[0] = m.imageSize[1] = kGrid;
  m.scanLines = std::make_unique<NArray3D<double>>(kScan, kScan, 1);
  for (int l = 0; l < kScan; ++l)
    for (int t = 0; t < kScan; ++t)
      (*m.scanLines)(uint64_t(t), uint64_t(l), 0) = 1.0 + std::sin(0.05 * t) * std::cos(0.07 * l);
  m.scanOrigins = std::make_unique<NArray3D<double>>(2, kScan, 1);
  for (int l = 0; l < kScan; ++l) {
    (*m.scanOrigins)(0, uint64_t(l), 0) = l + (kGrid - kScan) / 2 + 0.3 * std::sin(0.01 * l);
    (*m.scanOrigins)(1, uint64_t(l), 0) = (kGrid - kScan) / 2 + 0.2;
  }
  m.scanDirections = std::make_unique<NArray2D<double>>(2, 1);
  (*m.scanDirections)(1, 0) = 1.0;
  m.imageTransform = std::make_unique<NArray3D<double>>(kGrid, kGrid, 1);
  m.imageDensity = std::make_unique<NArray3D<double>>(kGrid, kGrid, 1);
}

struct BareTransforms {
  fftw_complex* buffer = fftw_alloc_complex(size_t(kGrid) * kGrid);
  fftw_plan forward, backward;
  BareTransforms() {
    const FFTWPlannerLock lock;
    forward = fftw_plan_dft_2d(kGrid, kGrid, buffer, buffer, FFTW_FORWARD, FFTWPlannerFlags());
    backward = fftw_plan_dft_2d(kGrid, kGrid, buffer, buffer, FFTW_BACKWARD, FFTWPlannerFlags());
    std::fill_n(reinterpret_cast<double*>(buffer), 2 * size_t(kGrid) * kGrid, 0.25);
  }
  ~BareTransforms() {
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(buffer);
  }
  void run() {
    for (int i = 0; i < 2; ++i) {
      fftw_execute(forward);
      fftw_execute(forward);
      fftw_execute(backward);
    }
  }
};

void BM_MakeImageAgainstBareTransforms(benchmark::State& state) {
  NSMergeStruct merge;
  FillBenchState(merge);
  BareTransforms bare;
  makeImage(merge, 0, nullptr);  // plans and the kernel's transform made before timing
  double floor = 1e300, build = 1e300;
  for (auto _ : state) {
    // The fastest of five, taken in turn, so both see the same load.
    for (int r = 0; r < 5; ++r) {
      floor = std::min(floor, parallel_efficiency::SecondsOf([&] { bare.run(); }));
      build = std::min(build, parallel_efficiency::SecondsOf([&] { makeImage(merge, 0, nullptr); }));
    }
    state.SetIterationTime(build);
  }
  const double ratio = build / floor;
  state.counters["make_image_s"] = build;
  state.counters["six_transforms_s"] = floor;
  state.counters["ratio"] = ratio;
  if (ratio > 2.0)
    parallel_efficiency::Fail(state, "makeImage takes " + std::to_string(ratio) + " times six bare transforms");
}
BENCHMARK(BM_MakeImageAgainstBareTransforms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two drifted scans at 0 and 90 degrees of one analytic texture.
NArray1D<double> gAngles;
NArray3D<double> MakeTwoScans() {
  const double grid = 1280;
  NArray3D<double> scans(kScan, kScan, 2);
  gAngles = NArray1D<double>(2);
  gAngles(1) = 90;
  auto texture = [](double x, double y) {
    return 10 + std::sin(0.3 * x + 0.1 * y) + std::cos(0.17 * x - 0.23 * y) + 0.5 * std::sin(0.61 * x + 0.47 * y);
  };
  for (int k = 0; k < 2; ++k)
    for (int l = 0; l < kScan; ++l) {
      const double drift = 1.5 * std::sin(0.004 * l + k);
      for (int t = 0; t < kScan; ++t) {
        const double a = l - kScan / 2.0 + grid / 2 + drift, b = t - kScan / 2.0 + grid / 2;
        scans(uint64_t(t), uint64_t(l), uint64_t(k)) = k == 0 ? texture(a, b) : texture(b, grid - a);
      }
    }
  return scans;
}

void ShortMergeSettings(NSMergeStruct& m) {
  m.numInitialGlobalIterations = 2;
  m.numRefinementCycles = 4;
  m.reportProgress = false;
  m.graphProgress = false;
}

void BM_WholeMergeParallelEfficiency(benchmark::State& state) {
  const NArray3D<double> scans = MakeTwoScans();
  const auto job = [&] {
    NSMergeStruct m;
    ShortMergeSettings(m);
    merge01(gAngles, scans, m);
    merge02(m);
    const auto final = merge003(m);
    return final && final->numel > 0;
  };
  // Once before timing, so that no run pays for making the plans of its
  // transforms (measured plans of awkward sizes take seconds).
  job();
  parallel_efficiency::MeasureParallelEfficiency(state, job);
}
BENCHMARK(BM_WholeMergeParallelEfficiency)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

struct BareWorkingGridTransforms {
  static constexpr int kWorking = 2560;
  static constexpr int kCount = 14;
  fftw_complex* buffer = fftw_alloc_complex(size_t(kWorking) * kWorking);
  fftw_plan forward;
  BareWorkingGridTransforms() {
    const FFTWPlannerLock lock;
    forward = fftw_plan_dft_2d(kWorking, kWorking, buffer, buffer, FFTW_FORWARD, FFTWPlannerFlags());
    std::fill_n(reinterpret_cast<double*>(buffer), 2 * size_t(kWorking) * kWorking, 0.25);
  }
  ~BareWorkingGridTransforms() {
    fftw_destroy_plan(forward);
    fftw_free(buffer);
  }
  void run() {
    for (int i = 0; i < kCount; ++i) fftw_execute(forward);
  }
};

void BM_FinalImageAgainstBareTransforms(benchmark::State& state) {
  const NArray3D<double> scans = MakeTwoScans();
  NSMergeStruct m;
  ShortMergeSettings(m);
  merge01(gAngles, scans, m);
  BareWorkingGridTransforms bare;
  merge003(m);  // plans made before timing
  double floor = 1e300, stage = 1e300;
  for (auto _ : state) {
    for (int r = 0; r < 3; ++r) {
      floor = std::min(floor, parallel_efficiency::SecondsOf([&] { bare.run(); }));
      stage = std::min(stage, parallel_efficiency::SecondsOf([&] { merge003(m); }));
    }
    state.SetIterationTime(stage);
  }
  const double ratio = stage / floor;
  state.counters["merge003_s"] = stage;
  state.counters["bare_transforms_s"] = floor;
  state.counters["ratio"] = ratio;
  if (ratio > 2.0)
    parallel_efficiency::Fail(state, "merge003 takes " + std::to_string(ratio) + " times its bare transforms");
}
BENCHMARK(BM_FinalImageAgainstBareTransforms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
