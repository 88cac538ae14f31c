// The plane-group origin search on a transformed crystal image: every pixel
// is a candidate origin, so the cost grows with the square of the pixel
// count (times the number of reflection sets above the mean modulus). Also
// the image-pair correlation and the rotation angle at a common size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "image/ImagePairs.h"
#include "image/OriginSearch.h"
#include "image/TImage.h"

namespace {

std::unique_ptr<TImage> crystalImage(int n) {
  std::vector<float> v(size_t(n) * n);
  const float t = 6.2831853f / float(n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      v[size_t(y) * n + x] = 2.0f + std::cos(t * float(4 * (x - 5) + 8 * (y - 9))) +
                             0.6f * std::cos(t * float(12 * (x - 5) - 4 * (y - 9))) +
                             0.1f * float((x * 7 + y * 13) % 5);
  return std::make_unique<TImage>(n, n, v.data(), 90.0f, FloatData);
}

void BM_FindOrigin(benchmark::State& state) {
  const int n = int(state.range(0));
  auto image = crystalImage(n);
  image->FFT();
  const PlaneGroup group = PlaneGroup(state.range(1));
  for (auto _ : state) {
    int64_t x = 0, y = 0;
    FindOrigin(image.get(), &x, &y, group);
    benchmark::DoNotOptimize(x + y);
  }
}
BENCHMARK(BM_FindOrigin)
    ->Args({64, kPlaneGroupP2})
    ->Args({128, kPlaneGroupP2})
    ->Args({128, kPlaneGroupP4m})
    ->Args({256, kPlaneGroupP2})
    ->Unit(benchmark::kMillisecond);

void BM_Correlate(benchmark::State& state) {
  auto a = crystalImage(512), b = crystalImage(512);
  for (auto _ : state) {
    std::unique_ptr<TImage> c(Correlate(a.get(), b.get()));
    benchmark::DoNotOptimize(c->mArray->data);
  }
}
BENCHMARK(BM_Correlate)->Unit(benchmark::kMillisecond);

void BM_AngleOfRotation(benchmark::State& state) {
  auto a = crystalImage(256), b = crystalImage(256);
  for (auto _ : state) benchmark::DoNotOptimize(angleOfRotation(a.get(), b.get()));
}
BENCHMARK(BM_AngleOfRotation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
