// Template matching of a 64 x 64 template on a 1024 x 1024 image against the
// floor of the same run: a bare double-precision FFTW forward and inverse
// pair (real to complex and back) of the padded size, planned beforehand as
// the engine's plans are. The matching keeps within 3 times the floor; beyond
// that the benchmark reports an error with the ratio measured.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "image/TImage.h"
#include "image/peaks/TemplateMatching.h"

namespace {

constexpr int kImageSize = 1024;
constexpr int kTemplateSize = 64;
constexpr double kAllowedRatio = 3.0;

std::unique_ptr<TImage> NoiseImage(int size, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> v(size_t(size) * size);
  for (float& x : v) x = normal(generator);
  return std::make_unique<TImage>(size, size, v.data(), 90.0f, FloatData);
}

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TemplateMatching1024(benchmark::State& state) {
  auto image = NoiseImage(kImageSize, 1);
  auto templ = NoiseImage(kTemplateSize, 2);
  // The floor's plans, made with the planner flags the engine uses.
  const int n = kImageSize; // already a size FFTW likes: the engine pads to it
  double* real = fftw_alloc_real(size_t(n) * n);
  fftw_complex* spectrum = fftw_alloc_complex(size_t(n) * (n / 2 + 1));
  fftw_plan forward, backward;
  {
    const FFTWPlannerLock lock;
    forward = fftw_plan_dft_r2c_2d(n, n, real, spectrum, FFTWPlannerFlags());
    backward = fftw_plan_dft_c2r_2d(n, n, spectrum, real, FFTWPlannerFlags());
  }
  for (size_t i = 0; i < size_t(n) * n; ++i) real[i] = image->GetArray()->data[i];
  // The engine's plans are made on its first run.
  delete FindTemplateInImage(templ.get(), image.get(), true);

  double matching = 0.0, floor = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    const double seconds = Seconds([&] {
      std::unique_ptr<TImage> result(FindTemplateInImage(templ.get(), image.get(), true));
      benchmark::DoNotOptimize(result->GetArray()->data);
    });
    matching += seconds;
    floor += Seconds([&] {
      fftw_execute(forward);
      fftw_execute(backward);
      benchmark::DoNotOptimize(real[0]);
    });
    ++passes;
    state.SetIterationTime(seconds);
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(backward);
  fftw_free(real);
  fftw_free(spectrum);
  const double ratio = matching / floor;
  state.counters["floor_ms"] = 1e3 * floor / double(passes);
  state.counters["matching_ms"] = 1e3 * matching / double(passes);
  state.counters["ratio_to_floor"] = ratio;
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = "template matching takes " + std::to_string(ratio) + " times the floor (allowed: 3)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_TemplateMatching1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
