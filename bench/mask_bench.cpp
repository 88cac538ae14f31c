// GetMask of every mask kind on a 2048 x 2048 image, in real space and in
// Fourier order, against the floor of the same run: a new array of that
// size filled by a plain loop, the least any GetMask does. Each mask keeps
// within 10 times the floor; one that exceeds it reports an error with the
// ratio measured. A new kind joins by a row in kMaskKinds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TCircleMask.h"
#include "image/TImage.h"
#include "image/TLatticeMask.h"
#include "image/TLineMask.h"
#include "image/TSpotMask.h"
#include "image/TWedgeMask.h"

namespace {

constexpr int kSize = 2048;
constexpr double kAllowedRatio = 10.0;

TObjectSurface* const kNoOwner = nullptr;

// The masks as a user sets them on a 2048² power spectrum.
const struct MaskKindRow {
  const char* name;
  std::function<std::unique_ptr<TMask>(TImage*)> make;
} kMaskKinds[] = {
    {"Spot",
     [](TImage* image) {
       auto mask = std::make_unique<TSpotMask>(kNoOwner, image);
       mask->offset.x = 300.0;
       mask->offset.y = -200.0;
       mask->radius = 60.0f;
       mask->SetEdgeWidth(8);
       return std::unique_ptr<TMask>(std::move(mask));
     }},
    {"Lattice",
     [](TImage* image) {
       auto mask = std::make_unique<TLatticeMask>(kNoOwner, image);
       mask->vectorU.x = 3 * 41.0, mask->vectorU.y = 3 * 7.0;
       mask->numLatticeVectorsU = 3;
       mask->vectorV.x = -9.0, mask->vectorV.y = 38.0;
       mask->spotRadius = 12.0f;
       mask->SetEdgeWidth(4);
       return std::unique_ptr<TMask>(std::move(mask));
     }},
    {"Circle",
     [](TImage* image) {
       auto mask = std::make_unique<TCircleMask>(kNoOwner, image);
       mask->innerRadius = 100.0f;
       mask->outerRadius = 600.0f;
       mask->SetEdgeWidth(10);
       return std::unique_ptr<TMask>(std::move(mask));
     }},
    {"Wedge", [](TImage* image) { return std::unique_ptr<TMask>(std::make_unique<TWedgeMask>(kNoOwner, image)); }},
    {"Line",
     [](TImage* image) {
       auto mask = std::make_unique<TLineMask>(kNoOwner, image);
       mask->lineWidth = 3.0f;
       return std::unique_ptr<TMask>(std::move(mask));
     }},
};

std::unique_ptr<TImage> TestImage(bool fourier) {
  std::vector<float> v(size_t(kSize) * kSize, 1.0f);
  auto image = std::make_unique<TImage>(kSize, kSize, v.data(), 1.0f, FloatData);
  image->mRealSpace = !fourier;
  return image;
}

// The floor: a new array of the image's size filled by a plain loop.
float FillFloor() {
  TArray array(kSize, kSize, RealArraySpace);
  float* data = array.data;
  for (int i = 0; i < array.count; ++i) data[i] = 1.0f;
  benchmark::DoNotOptimize(data);
  return data[array.count / 2];
}

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstFloor(benchmark::State& state, const MaskKindRow& kind, bool fourier) {
  auto image = TestImage(fourier);
  std::unique_ptr<TMask> mask = kind.make(image.get());
  double masks = 0.0, floor = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    const double seconds = Seconds([&] {
      std::unique_ptr<TArray> weights(mask->GetMask(image.get()));
      benchmark::DoNotOptimize(weights->data);
    });
    masks += seconds;
    floor += Seconds([&] { benchmark::DoNotOptimize(FillFloor()); });
    ++passes;
    state.SetIterationTime(seconds);
  }
  const double ratio = masks / floor;
  state.counters["floor_ms"] = 1e3 * floor / double(passes);
  state.counters["mask_ms"] = 1e3 * masks / double(passes);
  state.counters["ratio_to_floor"] = ratio;
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = std::string(kind.name) + " mask takes " + std::to_string(ratio) + " times the floor (allowed: 10)";
    state.SkipWithError(message.c_str());
  }
}

const int kRegistered = [] {
  for (const MaskKindRow& kind : kMaskKinds)
    for (const bool fourier : {false, true}) {
      const std::string name = std::string("BM_") + kind.name + "Mask" + (fourier ? "FourierOrder" : "RealSpace");
      benchmark::RegisterBenchmark(name.c_str(), [&kind, fourier](benchmark::State& state) {
        RunAgainstFloor(state, kind, fourier);
      })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
