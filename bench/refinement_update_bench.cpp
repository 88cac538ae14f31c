// The one-group update of a structure refinement's simulation on a 300-atom
// cell: the single-slice potential on a 256 x 256 grid (the moved group's
// contribution alone) and the 3-D cell on 128 x 128 x 32, each beside its
// floor in the same run: one bare inverse FFT of the grid (planned with the
// engine's planner flags) plus one complex addition of the whole array. The counters give the update's time over the
// floor's and the growth of the array byte counter after the first update
// (0: nothing is allocated per trial), and a whole single-slice trial
// (update, exit wave, image) with the same counter.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <fftw3.h>

#include <cstring>
#include <memory>

#include "analysis/refinement/TRefinementSimulation.h"
#include "bench/BenchResources.h"
#include "bench/RefinementBenchCell.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "crystal/ScatteringFactors.h"

namespace {

constexpr int kAtoms = 300;

// A 16 x 16 x 8 A cell of 300 Sr, Ti and O atoms at scattered positions;
// 16 x 16 x 4 A and three dimensional (8 slices) when asked.
QByteArray CellText(bool volume) {
  return RefinementBenchCellText("Refinement bench cell", kAtoms, volume, 8.0, 8.0);
}

struct Scene {
  QTemporaryDir dir;
  std::unique_ptr<TQuorixDataObject> document;
  TStructureRefinement refinement;
  std::unique_ptr<TRefinementSimulation> simulation;

  explicit Scene(bool volume) {
    LoadBenchResources();
    gAbort = false;
    const QString path = dir.filePath("bench.at");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(CellText(volume));
    f.close();
    document = std::make_unique<TQuorixDataObject>(path);
    document->mSimulation->fSpecimen->mUse3DPotential = volume;
    document->mSimulation->Update();
    simulation = std::make_unique<TRefinementSimulation>(document->mSimulation, &refinement);
    simulation->CalculateInitialPotential();
    RefinementGroup g;
    g.numInGroup = 1, g.atomIndex = {7}, g.refinementFlag = {kRefineX | kRefineY};
    refinement.mRefinementList.groups = {g};
    refinement.mRefinementList.numGroups = 1;
  }

  // One trial: the atom moves and back on alternate calls.
  bool move(float& sign) {
    const float dx = 0.01f * sign;
    simulation->mRefinementSpecimen->mAtoms[7].x += dx;
    sign = -sign;
    return simulation->CalculateNewPotential(0, dx, 0, 0, 0, 0);
  }
};

// The floor: one inverse FFT of the grid in place and one complex addition.
void Floor(benchmark::State& state, int nx, int ny, int nz) {
  // The program's resources, among them the FFT wisdom every plan of the
  // engine is made with: the floor is planned after it too.
  LoadBenchResources();
  const int64_t n = int64_t(nx) * ny * nz;
  auto* a = fftwf_alloc_complex(size_t(n));
  auto* b = fftwf_alloc_complex(size_t(n));
  std::memset(a, 0, size_t(n) * sizeof(fftwf_complex));
  std::memset(b, 0, size_t(n) * sizeof(fftwf_complex));
  // Planned as the engine plans (FFTWPlannerFlags, under the planner's
  // lock), so that both sides have plans of the same rigour.
  fftwf_plan plan = nullptr;
  {
    const FFTWPlannerLock planner;
    plan = nz > 1 ? fftwf_plan_dft_3d(nz, ny, nx, a, a, FFTW_BACKWARD, FFTWPlannerFlags())
                  : fftwf_plan_dft_2d(ny, nx, a, a, FFTW_BACKWARD, FFTWPlannerFlags());
  }
  std::memset(a, 0, size_t(n) * sizeof(fftwf_complex));
  for (auto _ : state) {
    fftwf_execute(plan);
    float* x = reinterpret_cast<float*>(a);
    const float* y = reinterpret_cast<const float*>(b);
    for (int64_t i = 0; i < 2 * n; ++i) x[i] += y[i];
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(a);
  fftwf_free(b);
}

void Update(benchmark::State& state, bool volume) {
  static Scene* scenes[2] = {nullptr, nullptr};
  Scene*& scene = scenes[volume ? 1 : 0];
  if (!scene) scene = new Scene(volume);
  float sign = 1.0f;
  scene->move(sign);  // the first update may set things up
  const int64_t bytes = TArray::sizeOfAllocatedArrays.load();
  for (auto _ : state) {
    if (!scene->move(sign)) state.SkipWithError("the update failed");
  }
  state.counters["array_bytes_growth"] = double(TArray::sizeOfAllocatedArrays.load() - bytes);
  state.counters["nx"] = scene->simulation->fNx;
  state.counters["ny"] = scene->simulation->fNy;
  state.counters["nz"] = volume ? scene->simulation->fNz : 1;
}

// A whole trial on the single slice: update, exit wave and image; the array
// byte counter must not grow either.
void BM_Trial2D(benchmark::State& state) {
  static Scene* scene = nullptr;
  if (!scene) scene = new Scene(false);
  float sign = 1.0f;
  auto trial = [&] {
    return scene->move(sign) && scene->simulation->CalculateNewExitWaveFunction() &&
           scene->simulation->CalculateNewImage();
  };
  trial();
  const int64_t bytes = TArray::sizeOfAllocatedArrays.load();
  for (auto _ : state)
    if (!trial()) state.SkipWithError("the trial failed");
  state.counters["array_bytes_growth"] = double(TArray::sizeOfAllocatedArrays.load() - bytes);
  state.counters["slices"] = scene->simulation->PropagatedSlices();
}

void BM_Floor2D(benchmark::State& s) { Floor(s, 256, 256, 1); }
void BM_Update2D(benchmark::State& s) { Update(s, false); }
void BM_Floor3D(benchmark::State& s) { Floor(s, 128, 128, 32); }
void BM_Update3D(benchmark::State& s) { Update(s, true); }

}  // namespace

BENCHMARK(BM_Floor2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Update2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trial2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Update3D)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
