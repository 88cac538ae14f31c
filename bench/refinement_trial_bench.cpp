// One whole trial of a structure refinement on a 300-atom cell, beside the
// multislice run it needs, timed bare in the same run: a single-slice cell
// on 256 x 256 propagated through 8 slices, and a 3-D cell on 128 x 128 x 32
// (8 slab slices, two repeats). A trial is: draw the changes, apply them,
// update the potential for the moved atom, remake the gratings, propagate,
// form the image, resample it to the experiment, measure it, judge it
// (always rejected here: the experiment is the start image) and rewind. The
// floor is the engine's multislice kernel over the same gratings, with its
// own plans of the grid, plus one image formation. The trial with a whole
// recalculation of the potential is shown beside it, and the two taken in
// turn give the trial's time over the floor's under one load.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

#include "analysis/refinement/TRefinementSimulation.h"
#include "bench/BenchResources.h"
#include "bench/RefinementBenchCell.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"
#include "image/TImage.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

constexpr int kAtoms = 300;

// The trial reports its group to the log; the bench keeps quiet.
class SilentSink final : public MessageSink {
public:
  void putMessage(const QString&) override {}
  void report(const QString&) override {}
};

// A 16 x 16 A cell of 300 Sr, Ti and O atoms at scattered positions: 2 A
// along the beam, one slice, 16 A thick; or 4 A in three dimensions with 8
// slab slices, 8 A thick.
QByteArray CellText(bool volume) {
  return RefinementBenchCellText("Refinement trial bench cell", kAtoms, volume, 2.0, volume ? 8.0 : 16.0);
}

struct Scene {
  SilentSink sink;
  QTemporaryDir dir;
  std::unique_ptr<TQuorixDataObject> document;
  TStructureRefinement r;
  TRefinementSimulation* simulation = nullptr;  // the refinement's
  std::unique_ptr<TImage> calculated = std::make_unique<TImage>(1, 1, nullptr, 90.0f, FloatData);
  std::unique_ptr<TImage> working, experimental;
  std::unique_ptr<FFTWFloatPlanPair> plans;

  explicit Scene(bool volume) {
    LoadBenchResources();
    SetMessageSink(&sink);
    gAbort = false;
    Random::seedThisThread(5);
    const QString path = dir.filePath("bench.at");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(CellText(volume));
    f.close();
    document = std::make_unique<TQuorixDataObject>(path);
    document->mSimulation->fSpecimen->mUse3DPotential = volume;
    document->mSimulation->fSpecimen->mFull3DUnitCell = volume;
    document->mSimulation->Update();
    simulation = new TRefinementSimulation(document->mSimulation, &r);
    r.mRefinementSimulation =
        RefinementOwned<TRefinementSimulation>(simulation, [](TRefinementSimulation* s) { delete s; });
    r.mSpecimen = simulation->mRefinementSpecimen;
    r.mRelaxationParams.imageComparisonType = kCompareImage;
    r.mRelaxationParams.fittingMethod = kFitChiSquare;
    RefinementGroup g;
    g.numInGroup = 1, g.atomIndex = {7}, g.refinementFlag = {kRefineX | kRefineY | kRefineZ};
    r.mRefinementList.groups = {g};
    r.mRefinementList.numGroups = 1;
    simulation->CalculateInitialPotential();
    simulation->CalculateInitialExitWaveFunction();
    simulation->CalculateNewImage(calculated.get());
    // The experiment: the start image at 0.1 A per pixel.
    experimental = std::make_unique<TImage>(*calculated);
    r.mImageSampling = 0.1f;
    experimental->AdjustSampling(r.mImageSampling);
    working = std::make_unique<TImage>(*experimental);
    r.CalculateInitialMatchingEnergy(experimental.get(), nullptr, working.get());
    r.mRelaxationParams.currentTemperature = 1e-9f;
    plans = std::make_unique<FFTWFloatPlanPair>(simulation->fNx, simulation->fNy);
  }

  ~Scene() { SetMessageSink(nullptr); }

  bool trial(bool whole) {
    float v[5];
    r.ModifyStructure(0, &v[0], &v[1], &v[2], &v[3], &v[4]);
    r.ReplaceStructureWithNew(0, v[0], v[1], v[2], v[3], v[4]);
    const bool updated = whole ? simulation->CalculateNewPotential()
                               : simulation->CalculateNewPotential(0, v[0], v[1], v[2], v[3], v[4]);
    const bool accepted = r.AcceptNewStructure(experimental.get(), nullptr, calculated.get(), working.get(), nullptr);
    if (!accepted) r.RewindStructure(0, v[0], v[1], v[2], v[3], v[4]);
    return updated && !r.mStopRequested;
  }
};

Scene& SceneOf(bool volume) {
  static Scene* scenes[2] = {nullptr, nullptr};
  Scene*& s = scenes[volume ? 1 : 0];
  if (!s) s = new Scene(volume);
  return *s;
}

void Trial(benchmark::State& state, bool volume, bool whole) {
  Scene& s = SceneOf(volume);
  s.trial(whole);
  int rejected = 0, trials = 0;
  for (auto _ : state) {
    if (!s.trial(whole)) state.SkipWithError("the trial failed");
    ++trials;
    rejected += s.r.mRelaxationParams.acceptedEnergy != s.r.mRelaxationParams.currentEnergy;
  }
  state.counters["slices"] = s.simulation->PropagatedSlices();
  state.counters["nx"] = s.simulation->fNx;
  state.counters["nz"] = volume ? s.simulation->fNz : 1;
  state.counters["rejected"] = trials ? double(rejected) / trials : 0.0;
}

// The multislice run a trial needs, timed bare: the kernel over the same
// gratings with plans of the grid, then one image formation.
struct BareRun {
  TRefinementSimulation& sim;
  MultisliceRun run;
  explicit BareRun(Scene& s) : sim(*s.simulation), run(*s.plans, sim.fNx, sim.fNy) {
    std::copy(sim.fPropagator->data, sim.fPropagator->data + sim.fPropagator->FloatCount(), run.Propagator().data);
  }
  bool operator()() {
    run.SetPlaneWave();
    for (int m = 0; m < sim.PropagatedSlices(); ++m) run.Step(*sim.GratingOfSlice(m), nullptr, m);
    run.TransformWaveForward();
    return sim.CalculateNewImage();
  }
};

void Floor(benchmark::State& state, bool volume) {
  Scene& s = SceneOf(volume);
  BareRun bare(s);
  for (auto _ : state) {
    if (!bare()) state.SkipWithError("no image");
    benchmark::ClobberMemory();
  }
  state.counters["slices"] = s.simulation->PropagatedSlices();
}

// Trial and floor taken in turn, so that both see the same load of the
// machine: the ratio of their summed times.
void TrialOverFloor(benchmark::State& state, bool volume) {
  using Clock = std::chrono::steady_clock;
  Scene& s = SceneOf(volume);
  BareRun bare(s);
  s.trial(false);
  double trial = 0.0, floor = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!s.trial(false)) state.SkipWithError("the trial failed");
    const auto t1 = Clock::now();
    if (!bare()) state.SkipWithError("no image");
    const auto t2 = Clock::now();
    trial += std::chrono::duration<double, std::milli>(t1 - t0).count();
    floor += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["trial_ms"] = trial / n;
  state.counters["floor_ms"] = floor / n;
  state.counters["trial_over_floor"] = floor > 0.0 ? trial / floor : 0.0;
}

void BM_Floor2D(benchmark::State& s) { Floor(s, false); }
void BM_Trial2D(benchmark::State& s) { Trial(s, false, false); }
void BM_TrialWholePotential2D(benchmark::State& s) { Trial(s, false, true); }
void BM_TrialOverFloor2D(benchmark::State& s) { TrialOverFloor(s, false); }
void BM_Floor3D(benchmark::State& s) { Floor(s, true); }
void BM_Trial3D(benchmark::State& s) { Trial(s, true, false); }
void BM_TrialWholePotential3D(benchmark::State& s) { Trial(s, true, true); }
void BM_TrialOverFloor3D(benchmark::State& s) { TrialOverFloor(s, true); }

}  // namespace

BENCHMARK(BM_Floor2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trial2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrialWholePotential2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrialOverFloor2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trial3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrialWholePotential3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrialOverFloor3D)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
