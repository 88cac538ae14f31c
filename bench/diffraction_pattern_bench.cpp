// The diffraction pattern at 1024 x 1024: the reflection search over a
// synthetic exit-wave spectrum (a few thousand admitted reflections among a
// million pixels) and the rendered image (CreateImage: spike image and
// kernel, two forward transforms, product, inverse transform), beside the
// floor of the same run: one bare FFTW plan of that size executing the same
// three complex transforms. CreateImage should stay within 1.3 times the
// floor.

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"

namespace {

constexpr int kSize = 1024;

struct Fixture {
  Fixture() {
    // Bragg beams on a lattice out to |h|, |k| = 40 with falling intensity,
    // over a diffuse floor far below the threshold.
    TArray spectrum(kSize, kSize, ComplexArraySpace);
    Cmplx* v = spectrum.ComplexData();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> phase(-3.14159f, 3.14159f), noise(0.0f, 1.0f);
    const float n = float(kSize) * float(kSize);
    for (int i = 0; i < kSize * kSize; ++i) v[i] = Cmplx{n * 1e-5f * noise(random), 0.0f};
    for (int h = -40; h <= 40; ++h)
      for (int k = -40; k <= 40; ++k) {
        const float amplitude = n * 0.3f * std::exp(-0.002f * float(h * h + k * k));
        const float p = phase(random);
        v[((k + kSize) % kSize) * kSize + (h + kSize) % kSize] = Cmplx{amplitude * std::cos(p), amplitude * std::sin(p)};
      }
    pattern = std::make_unique<TDiffractionPattern>(&spectrum, nullptr, 1.0f);
    pattern->mAStar = pattern->mBStar = 0.05f;
    pattern->mCosGammaStar = 0.0f;
    pattern->mSinGammaStar = 1.0f;
    pattern->mGMax = 2.0f;
    pattern->SetReflections();
    pattern->mOptions.mDivergence = 0.0002f;
    // Plans of this size are made (and measured) once, before timing.
    delete pattern->CreateImage(kSize, nullptr);
  }
  std::unique_ptr<TDiffractionPattern> pattern;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_ReflectionSearch(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(f.pattern->SetReflections());
  state.counters["reflections"] = double(f.pattern->ReflectionCount());
}
BENCHMARK(BM_ReflectionSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateImage(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    std::unique_ptr<TImage> image(f.pattern->CreateImage(kSize, nullptr));
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_CreateImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: three in-place complex transforms of one measured plan.
void BM_ThreeTransformsFloor(benchmark::State& state) {
  auto* a = fftwf_alloc_complex(size_t(kSize) * kSize);
  auto* b = fftwf_alloc_complex(size_t(kSize) * kSize);
  fftwf_plan forward = nullptr, backward = nullptr;
  {
    const FFTWPlannerLock lock;
    forward = fftwf_plan_dft_2d(kSize, kSize, a, a, FFTW_FORWARD, FFTW_MEASURE);
    backward = fftwf_plan_dft_2d(kSize, kSize, a, a, FFTW_BACKWARD, FFTW_MEASURE);
  }
  for (size_t i = 0; i < size_t(kSize) * kSize; ++i) {
    a[i][0] = b[i][0] = float(i % 17);
    a[i][1] = b[i][1] = 0.0f;
  }
  for (auto _ : state) {
    fftwf_execute_dft(forward, a, a);
    fftwf_execute_dft(forward, b, b);
    fftwf_execute_dft(backward, a, a);
    benchmark::DoNotOptimize(a);
  }
  const FFTWPlannerLock lock;
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(backward);
  fftwf_free(a);
  fftwf_free(b);
}
BENCHMARK(BM_ThreeTransformsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
