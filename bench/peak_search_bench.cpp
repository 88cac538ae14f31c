// FindPeaks on a 2048² lattice image and on one holding a flat saturated
// disc of radius 300 pixels (one plateau of some 280 000 pixels), each held
// against the floor of the same run: a plain 3 x 3 maximum filter over the
// same image into a new buffer. Each search keeps within 4 times the floor;
// one that exceeds it reports an error with the ratio measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/FindPeaks.h"

namespace {

constexpr int kSize = 2048;
constexpr double kAllowedRatio = 4.0;

// An oblique lattice of Gaussian peaks (spacing about 12 pixels) with noise;
// with disc, a flat disc at the saturation level in the middle.
std::unique_ptr<TImage> LatticeImage(bool disc) {
  std::vector<float> v(size_t(kSize) * kSize);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 2.0f);
  const double ax = 12.3, ay = 1.7, bx = -3.1, by = 11.6;
  const double det = ax * by - ay * bx;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Distance to the nearest lattice point through the fractional coordinates.
      const double s = (x * by - y * bx) / det, t = (y * ax - x * ay) / det;
      const double ds = s - std::round(s), dt = t - std::round(t);
      const double dx = ds * ax + dt * bx, dy = ds * ay + dt * by;
      float value = 20.0f + 200.0f * float(std::exp(-(dx * dx + dy * dy) / 4.5)) + noise(random);
      if (disc && std::hypot(x - kSize / 2.0, y - kSize / 2.0) <= 300.0) value = 255.0f;
      v[size_t(y) * kSize + x] = value;
    }
  return std::make_unique<TImage>(kSize, kSize, v.data(), 90.0f, FloatData);
}

// The floor: a plain 3 x 3 maximum filter of the interior into a new buffer.
float MaximumFilterFloor(const float* source) {
  std::unique_ptr<float[]> out(new float[size_t(kSize) * kSize]);
  for (int y = 1; y < kSize - 1; ++y)
    for (int x = 1; x < kSize - 1; ++x) {
      float m = source[size_t(y - 1) * kSize + x - 1];
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::max(m, source[size_t(y + dy) * kSize + x + dx]);
      out[size_t(y) * kSize + x] = m;
    }
  benchmark::DoNotOptimize(out.get());
  return out[size_t(kSize / 2) * kSize + kSize / 2];
}

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstFloor(benchmark::State& state, bool disc) {
  auto image = LatticeImage(disc);
  PeakCriteraRecord criteria;
  criteria.lowerThreshold = 120.0f;
  criteria.upperThreshold = 256.0f;
  criteria.cmRadius = 3;
  criteria.edgeDistance = 5;
  criteria.minDistance = 4;
  double search = 0.0, floor = 0.0;
  int64_t passes = 0, peaks = 0;
  for (auto _ : state) {
    const double seconds = Seconds([&] {
      std::unique_ptr<TPeakList> list(FindPeaks(image.get(), &criteria, nullptr));
      peaks = list ? list->count : 0;
    });
    search += seconds;
    floor += Seconds([&] { benchmark::DoNotOptimize(MaximumFilterFloor(image->GetArray()->data)); });
    ++passes;
    state.SetIterationTime(seconds);
  }
  const double ratio = search / floor;
  state.counters["floor_ms"] = 1e3 * floor / double(passes);
  state.counters["search_ms"] = 1e3 * search / double(passes);
  state.counters["ratio_to_floor"] = ratio;
  state.counters["peaks"] = double(peaks);
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = std::string(disc ? "Disc" : "Lattice") + " search takes " + std::to_string(ratio) +
              " times the floor (allowed: 4)";
    state.SkipWithError(message.c_str());
  }
}

void BM_FindPeaksLattice(benchmark::State& state) { RunAgainstFloor(state, false); }
void BM_FindPeaksSaturatedDisc(benchmark::State& state) { RunAgainstFloor(state, true); }
BENCHMARK(BM_FindPeaksLattice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_FindPeaksSaturatedDisc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
