// The annular low-pass filter of a stack of 64 images of 512 x 512 in memory
// (ApplyLowPassFilter: one pair of shared plans, the images on the global
// pool) against its floor in the same run: the same shared plans executed
// forward and backward on the same complex buffers on the pool, nothing else.
// The filter should stay within 1.3 times the floor. The two benchmarks
// time each on its own; BM_StackLowPassAgainstFloor takes them in turn, so
// that both see the same load of the machine, and reports the ratio in
// wall and in processor time (the aim is reported, not enforced).
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/ParallelEfficiency.h"
#include "core/numeric/FFTWPlanContext.h"
#include "image/StackKernels.h"
#include "image/TImage.h"

namespace {

constexpr int kSize = 512;
constexpr int kImages = 64;

std::vector<std::unique_ptr<TImage>> testImages(bool complex) {
  std::vector<std::unique_ptr<TImage>> images;
  std::vector<float> v(size_t(kSize) * kSize);
  for (int i = 0; i < kImages; ++i) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        v[size_t(y) * kSize + x] = 10.0f + std::sin(0.05f * float(x + i)) * std::cos(0.03f * float(y)) +
                                   float((x * 7 + y * 13 + i) % 5);
    images.push_back(std::make_unique<TImage>(kSize, kSize, v.data(), 90.0f, FloatData));
    if (complex) {
      images.back()->ConvertingToComplex();
      images.back()->GetArray()->MakeComplex();
    }
  }
  return images;
}

QList<TImage*> listOf(const std::vector<std::unique_ptr<TImage>>& images) {
  QList<TImage*> list;
  for (const auto& image : images) list.append(image.get());
  return list;
}

void BM_StackLowPassFilter(benchmark::State& state) {
  auto images = testImages(false);
  QList<TImage*> list = listOf(images);
  ApplyLowPassFilter(list, 0.2f, 5);
  for (auto _ : state) {
    ApplyLowPassFilter(list, 0.2f, 5);
    benchmark::DoNotOptimize(images.front()->GetArray()->data);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kImages);
}

// The floor's work on one image: the shared plans forward and back in place.
auto floorTransforms(const FFTWFloatPlanPair& plans) {
  return [forward = plans.forward, backward = plans.backward](TImage* image) {
    auto* data = reinterpret_cast<fftwf_complex*>(image->GetArray()->data);
    fftwf_execute_dft(forward, data, data);
    fftwf_execute_dft(backward, data, data);
  };
}

// The floor: the two shared plans over the same buffers on the pool.
void BM_StackLowPassFloor(benchmark::State& state) {
  auto images = testImages(true);
  QList<TImage*> list = listOf(images);
  FFTWFloatPlanPair plans(kSize, kSize);
  if (!plans.isValid()) {
    state.SkipWithError("no FFTW plans");
    return;
  }
  const auto transforms = floorTransforms(plans);
  MapImages(list, transforms);
  for (auto _ : state) {
    MapImages(list, transforms);
    benchmark::DoNotOptimize(images.front()->GetArray()->data);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kImages);
}

void BM_StackLowPassAgainstFloor(benchmark::State& state) {
  auto images = testImages(false), floorImages = testImages(true);
  QList<TImage*> list = listOf(images), floorList = listOf(floorImages);
  FFTWFloatPlanPair plans(kSize, kSize);
  if (!plans.isValid()) {
    state.SkipWithError("no FFTW plans");
    return;
  }
  const auto transforms = floorTransforms(plans);
  ApplyLowPassFilter(list, 0.2f, 5);
  MapImages(floorList, transforms);
  parallel_efficiency::WallAndProcessor filter, floor;
  for (auto _ : state) {
    floor.keepLeast(parallel_efficiency::TimeOf([&] { MapImages(floorList, transforms); }));
    filter.keepLeast(parallel_efficiency::TimeOf([&] { ApplyLowPassFilter(list, 0.2f, 5); }));
    state.SetIterationTime(filter.wall);
  }
  state.counters["filter_ms"] = 1e3 * filter.wall;
  state.counters["floor_ms"] = 1e3 * floor.wall;
  state.counters["ratio"] = filter.wall / floor.wall;
  state.counters["ratio_processor"] = filter.processor / floor.processor;
}

} // namespace

BENCHMARK(BM_StackLowPassAgainstFloor)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackLowPassFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StackLowPassFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
