// One linear Gerchberg-Saxton iteration on 20 images of 1024 x 1024 against
// the bare single-precision transforms it needs (20 forward and 1 inverse
// for the back-propagation, 1 forward and 20 inverse for the forward step,
// the same plans), both on one thread (the pool limited to one worker) and
// taken in turn: at most 2.1 times in wall or in processor time (the floor
// holds none of the iteration's passes over the 20 images: the products
// with the transfer functions, the weighted sum, the measured amplitudes
// put in, the chi-square; 0.8-0.9 times the transforms on one thread);
// and its parallel efficiency at 1, 2, 4 and 8 threads against the
// machine's (bench/ParallelEfficiency.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/GerchbergSaxton.h"
#include "bench/ParallelEfficiency.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/progress/ParallelParts.h"

namespace {

constexpr int kSide = 1024;
constexpr int kImages = 20;

TIERecord BenchRecord() {
  TIERecord record;
  record.imageWidth = record.imageHeight = kSide;
  record.sampling = 0.2f;
  record.microscope.voltage = 300.0f;
  record.microscope.cs = 0.6f;
  record.microscope.delta = 30.0f;
  record.microscope.divergence = 0.2f;
  record.microscope.outerAperture = 1.5f;
  record.microscope.focus = -200.0f;
  record.microscope.focusStep = -20.0f;
  record.numImages = record.numImagesToUse = kImages;
  record.lastIndex = kImages - 1;
  record.allocateArrays(kImages);
  record.imagesAreSimulated = true;
  record.alignImages = false;
  record.searchForFocus = false;
  record.fadeToMean = false;
  return record;
}

std::vector<std::vector<float>> BenchSeries() {
  std::vector<std::vector<float>> series(kImages, std::vector<float>(size_t(kSide) * kSide));
  for (int i = 0; i < kImages; ++i)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        series[size_t(i)][size_t(y) * kSide + x] =
            1.0f + 0.1f * float(std::sin(0.05 * x * (1 + i % 3)) * std::cos(0.07 * y));
  return series;
}

class QuietSink final : public MessageSink {
public:
  void putMessage(const QString&) override {}
  void report(const QString&) override {}
};

struct BareTransforms {
  FFTWFloatPlanPair plans{kSide, kSide};
  std::vector<fftwf_complex*> images;
  fftwf_complex* sum = nullptr;
  BareTransforms() {
    for (int i = 0; i < kImages; ++i) images.push_back(fftwf_alloc_complex(size_t(kSide) * kSide));
    sum = fftwf_alloc_complex(size_t(kSide) * kSide);
    for (fftwf_complex* p : images) std::fill_n(reinterpret_cast<float*>(p), 2 * size_t(kSide) * kSide, 0.5f);
    std::fill_n(reinterpret_cast<float*>(sum), 2 * size_t(kSide) * kSide, 0.5f);
  }
  ~BareTransforms() {
    for (fftwf_complex* p : images) fftwf_free(p);
    fftwf_free(sum);
  }
  void run() {
    RunForEachIndex(kImages, [&](int i) { fftwf_execute_dft(plans.forward, images[size_t(i)], images[size_t(i)]); });
    fftwf_execute_dft(plans.backward, sum, sum);
    fftwf_execute_dft(plans.forward, sum, sum);
    RunForEachIndex(kImages, [&](int i) { fftwf_execute_dft(plans.backward, images[size_t(i)], images[size_t(i)]); });
  }
};

// The fastest of five runs of each, taken in turn, so that both see the
// same load of the machine.
struct Timings {
  parallel_efficiency::WallAndProcessor floor, iteration;
};
Timings FastestInTurn(auto&& floorJob, auto&& iterationJob) {
  Timings best;
  for (int r = 0; r < 5; ++r) {
    best.floor.keepLeast(parallel_efficiency::TimeOf(floorJob));
    best.iteration.keepLeast(parallel_efficiency::TimeOf(iterationJob));
  }
  return best;
}

void BM_LinearIterationAgainstBareTransforms(benchmark::State& state) {
  QuietSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  TIERecord record = BenchRecord();
  GSRunView view;
  GSLinearIterations iterations(record, BenchSeries(), view);
  BareTransforms bare;
  const parallel_efficiency::OneThread oneThread;
  Timings t;
  for (auto _ : state) {
    t = FastestInTurn([&] { bare.run(); }, [&] { benchmark::DoNotOptimize(iterations.step()); });
    state.SetIterationTime(t.iteration.wall);
  }
  state.counters["iteration_s"] = t.iteration.wall;
  state.counters["bare_transforms_s"] = t.floor.wall;
  parallel_efficiency::HoldRatio(state, t.iteration, t.floor, 2.1, "one iteration on one thread", "its bare transforms");
  SetMessageSink(previous);
}
BENCHMARK(BM_LinearIterationAgainstBareTransforms)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LinearIterationParallelEfficiency(benchmark::State& state) {
  QuietSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  TIERecord record = BenchRecord();
  GSRunView view;
  GSLinearIterations iterations(record, BenchSeries(), view);
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    benchmark::DoNotOptimize(iterations.step());
    return true;
  });
  SetMessageSink(previous);
}
BENCHMARK(BM_LinearIterationParallelEfficiency)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
