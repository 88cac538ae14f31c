// The geometric phase analysis of a 2048² lattice image (the transform and
// the power spectrum, both phase images, the displacements and the strain
// with the default outputs and their display limits) beside its floor, the
// bare transforms it needs (two forward and two inverse complex 2048²
// transforms through the shared plans), in one run. The counter "overFloor"
// is the analysis's time over the floor's; above 2.5 in wall time and in
// processor time the run ends with an error. Each takes the best of its
// iterations: the first pays for the plans and the first touch of its memory.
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
parallel_efficiency::WallAndProcessor gFloor;  // of the bare transforms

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

template <class Work>
parallel_efficiency::WallAndProcessor Best(benchmark::State& state, Work work) {
  parallel_efficiency::WallAndProcessor best;
  for (auto _ : state) best.keepLeast(parallel_efficiency::TimeOf(work));
  return best;
}

void BM_BareTransformsFloor(benchmark::State& state) {
  std::vector<std::complex<float>> a(Lattice().begin(), Lattice().end()), b = a;
  FFTWPlanContext<float>& context = fftwFloatCtx();
  context.prepare(kSize, kSize, 1, 1);
  gFloor = Best(state, [&] {
    for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
      for (auto* data : {&a, &b}) context.execute(reinterpret_cast<float*>(data->data()), sign);
    benchmark::DoNotOptimize(a.data());
  });
}

void BM_GeometricPhaseAnalysis(benchmark::State& state) {
  QuietSink quiet;
  MessageSink* previous = SetMessageSink(&quiet);
  const TImage image(kSize, kSize, Lattice().data(), 90.0f, FloatData);
  const TCalculateGeometricPhaseData options{kGaussianMask, 64, true, false, false, false};
  const int c = kSize / 2, g = kSize / 8;
  const parallel_efficiency::WallAndProcessor seconds = Best(state, [&] {
    const std::vector<std::complex<float>> transform = GeometricPhaseTransform(Lattice(), kSize, kSize);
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
  });
  SetMessageSink(previous);
  state.counters["overFloor"] = seconds.wall / gFloor.wall;
  parallel_efficiency::HoldRatio(state, seconds, gFloor, 2.5, "the analysis", "its bare transforms");
}

}  // namespace

BENCHMARK(BM_BareTransformsFloor)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_GeometricPhaseAnalysis)->Unit(benchmark::kMillisecond)->Iterations(6);

BENCHMARK_MAIN();
