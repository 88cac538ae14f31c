// A Fourier-space filter of a 1024 x 1024 image, the way a stack filters its
// images: through a plan pair made once for the size (the plan form) and
// through the thread's own cached plans (the plan-less form), in one run.
// Both are timed after a first call has made the plans they use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "image/TImage.h"

namespace {

constexpr int kSize = 1024;

std::unique_ptr<TImage> testImage() {
  std::vector<float> v(size_t(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      v[size_t(y) * kSize + x] = 10.0f + std::sin(0.05f * float(x)) * std::cos(0.03f * float(y)) + float((x * 7 + y * 13) % 5);
  return std::make_unique<TImage>(kSize, kSize, v.data(), 90.0f, FloatData);
}

void BM_GaussianLowPassPlanForm(benchmark::State& state) {
  auto image = testImage();
  FFTWFloatPlanPair plans(kSize, kSize);
  if (!plans.isValid()) {
    state.SkipWithError("no FFTW plans");
    return;
  }
  image->GaussianLowPassFilter(plans.forward, plans.backward, 0.1f);
  for (auto _ : state) {
    image->GaussianLowPassFilter(plans.forward, plans.backward, 0.1f);
    benchmark::DoNotOptimize(image->mArray->data);
  }
}

void BM_GaussianLowPassPlanless(benchmark::State& state) {
  auto image = testImage();
  image->GaussianLowPassFilter(0.1f);
  for (auto _ : state) {
    image->GaussianLowPassFilter(0.1f);
    benchmark::DoNotOptimize(image->mArray->data);
  }
}

void BM_WienerPlanForm(benchmark::State& state) {
  auto image = testImage();
  FFTWFloatPlanPair plans(kSize, kSize);
  if (!plans.isValid()) {
    state.SkipWithError("no FFTW plans");
    return;
  }
  for (auto _ : state) {
    image->wienerFilter(plans.forward, plans.backward, 1.0f);
    benchmark::DoNotOptimize(image->mArray->data);
  }
}

void BM_WienerPlanless(benchmark::State& state) {
  auto image = testImage();
  image->wienerFilter(1.0f);
  for (auto _ : state) {
    image->wienerFilter(1.0f);
    benchmark::DoNotOptimize(image->mArray->data);
  }
}

} // namespace

BENCHMARK(BM_GaussianLowPassPlanForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianLowPassPlanless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WienerPlanForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WienerPlanless)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
