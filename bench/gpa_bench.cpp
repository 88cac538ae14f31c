// The geometric phase analysis of a 2048² lattice image (the transform and
// the power spectrum, both phase images, the displacements and the strain
// with the default outputs and their display limits) beside its floor, the
// bare transforms it needs (two forward and two inverse complex 2048²
// transforms through the shared plans), in one run:
//  - on one thread (the pool limited to one worker), against the floor on
//    one thread, the two taken in turn: the counter "overFloor" is the
//    analysis's wall time over the floor's, "ratio_processor" the same in
//    processor time; above 6 in both the run ends with an error (the
//    floor holds none of the analysis's pixel passes: the masks, two
//    phase images, the distortion's four sines a pixel, the strain and the
//    limits of its five outputs, and the first touch of about 270 MB of
//    new pixel arrays, which cost about 3.9 times the transforms on one
//    thread);
//  - its parallel efficiency at 1, 2, 4 and 8 threads, against the
//    machine's (bench/ParallelEfficiency.h): as the four transforms run on
//    the calling thread, 0.8 of the machine's is asked of the rest.
// Each takes the best of its iterations: the first pays for the plans and
// the first touch of its memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseStrain.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

constexpr int kSize = 2048;

// The analysis logs the g it uses; not here.
struct QuietSink final : MessageSink {
  void putMessage(const QString&) override {}
  void report(const QString&) override {}
};

// Two cosine lattices of period 8 px under a slow displacement.
const std::vector<float>& Lattice() {
  static const std::vector<float> pixels = [] {
    std::vector<float> v(size_t(kSize) * kSize);
    const double k = 2 * std::numbers::pi / 8;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double u = 0.5 * std::sin(2 * std::numbers::pi * y / kSize);
        v[size_t(y) * kSize + x] = float(2 + std::cos(k * (x + u)) + std::cos(k * y));
      }
    return v;
  }();
  return pixels;
}

// On arrays of the analysis's own kind (GPATransform: a fresh block of
// several megabytes on huge pages, which the transform's strided passes run
// faster on), so that the floor holds the least the transforms can cost.
void BareTransforms(GPATransform& a, GPATransform& b) {
  FFTWPlanContext<float>& context = fftwFloatCtx();
  context.prepare(kSize, kSize, 1, 1);
  for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
    for (auto* data : {&a, &b}) context.execute(reinterpret_cast<float*>(data->data()), sign);
  benchmark::DoNotOptimize(a.data());
}

void Analysis(const TImage& image) {
  const TCalculateGeometricPhaseData options{kGaussianMask, 64, true, false, false, false};
  const int c = kSize / 2, g = kSize / 8;
  const GPATransform transform = GeometricPhaseTransform(Lattice(), kSize, kSize);
  std::unique_ptr<TImage> spectrum = GeometricPhasePowerSpectrum(image);
  std::vector<GeometricPhaseResult> p1 =
      CalculateGeometricPhaseResults(transform, kSize, kSize, 1.0f, {double(c + g), double(c), 1}, options);
  std::vector<GeometricPhaseResult> p2 =
      CalculateGeometricPhaseResults(transform, kSize, kSize, 1.0f, {double(c), double(c + g), 2}, options);
  const float* d1 = p1.at(0).image->GetArray()->data;
  const float* d2 = p2.at(0).image->GetArray()->data;
  GPAPixels ux, uy;
  GeometricPhaseDisplacements(d1, d2, kSize, kSize, {1.0 / 8, 0}, {0, 1.0 / 8}, ux, uy);
  GPADistortion d;
  GeometricPhaseDistortion(d1, d2, kSize, kSize, {double(g), 0}, {0, double(g)}, 1.0, d);
  const GPAStrain strain = GeometricPhaseStrain(d, false, false, true);
  float low = 0, high = 0;
  for (const GPAPixels* out : {&strain.exx, &strain.exy, &strain.eyy, &strain.e1, &strain.e2})
    CentralLimits(out->data(), kSize, kSize, low, high);
  benchmark::DoNotOptimize(low);
  benchmark::DoNotOptimize(spectrum.get());
}

void BM_GeometricPhaseAnalysisAgainstBareTransforms(benchmark::State& state) {
  QuietSink quiet;
  MessageSink* previous = SetMessageSink(&quiet);
  const TImage image(kSize, kSize, Lattice().data(), 90.0f, FloatData);
  GPATransform a(Lattice().begin(), Lattice().end()), b = a;
  parallel_efficiency::WallAndProcessor floor, analysis;
  {
    const parallel_efficiency::OneThread oneThread;
    for (auto _ : state) {
      // In turn, so that both see the same load of the machine.
      floor.keepLeast(parallel_efficiency::TimeOf([&] { BareTransforms(a, b); }));
      analysis.keepLeast(parallel_efficiency::TimeOf([&] { Analysis(image); }));
      state.SetIterationTime(analysis.wall);
    }
  }
  SetMessageSink(previous);
  state.counters["analysis_s"] = analysis.wall;
  state.counters["bare_transforms_s"] = floor.wall;
  state.counters["overFloor"] = analysis.wall / floor.wall;
  parallel_efficiency::HoldRatio(state, analysis, floor, 6.0, "the analysis on one thread",
                                 "its bare transforms");
}

void BM_GeometricPhaseAnalysisParallelEfficiency(benchmark::State& state) {
  QuietSink quiet;
  MessageSink* previous = SetMessageSink(&quiet);
  const TImage image(kSize, kSize, Lattice().data(), 90.0f, FloatData);
  // The four transforms are single plans the calling thread runs: the
  // requirement is on the rest of the analysis, which the pool shares.
  GPATransform a(Lattice().begin(), Lattice().end()), b = a;
  parallel_efficiency::MeasureParallelEfficiency(
      state,
      [&] {
        Analysis(image);
        return true;
      },
      0.8, [&] { BareTransforms(a, b); });
  SetMessageSink(previous);
}

}  // namespace

BENCHMARK(BM_GeometricPhaseAnalysisAgainstBareTransforms)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometricPhaseAnalysisParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
