// Electron-dose simulation and display rendering of a 1024 x 1024 image:
// the ticket sampler on the calling thread and on the pool, the exact
// sampler, and one survey plus rendering of the display picture.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "image/ElectronDose.h"
#include "image/TImage.h"

namespace {

std::unique_ptr<TImage> pattern(int n) {
  auto image = std::make_unique<TImage>(n, n, nullptr, 90.0f, FloatData);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      image->mArray->data[int64_t(y) * n + x] = float(1.0 + std::cos(std::hypot(x - n / 2.0, y - n / 2.0) / 8.0));
  return image;
}

bool gOption = false;

void BM_TicketSampler(benchmark::State& state) {
  auto image = pattern(1024);
  gOption = state.range(1) != 0;
  SetDoseModifierKeyQueries(nullptr, [] { return gOption; });
  for (auto _ : state) {
    std::unique_ptr<TImage> counts(CreateSparseImage(image.get(), int(state.range(0)), 10.0));
    benchmark::DoNotOptimize(counts->mArray->data[0]);
  }
  SetDoseModifierKeyQueries(nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TicketSampler)->Args({1000000, 1})->Args({1000000, 0})->Unit(benchmark::kMillisecond);

void BM_ExactSampler(benchmark::State& state) {
  auto image = pattern(1024);
  for (auto _ : state) {
    const auto counts = simulateHitsFromPsiSquared(image->mArray->data, 1024, 1024, state.range(0), 12345);
    benchmark::DoNotOptimize(counts.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExactSampler)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RenderDisplay(benchmark::State& state) {
  auto image = pattern(1024);
  image->mGamma = float(state.range(0));
  image->mDisplayed = true;
  for (auto _ : state) {
    image->Update(true);
    benchmark::DoNotOptimize(image->GetQImage());
  }
}
BENCHMARK(BM_RenderDisplay)->Arg(90)->Arg(60)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
