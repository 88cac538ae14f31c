// One trial of the microscope-parameter refinement on a two-atom 8 x 8 A
// cell at 256 x 256, beside the work it cannot avoid, timed in turn in the
// same run: a focus trial (change, image formation, resampling to the
// experiment, cost, judgement, restore) against one image formation, and a
// thickness trial (the same plus the multislice run through the trial's
// slices) against the engine's multislice kernel over the same gratings and
// slices with its own plans of the grid, plus one image formation. Every
// trial is rejected (the accepted cost is below any), so each starts from
// the same state.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "bench/BenchResources.h"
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

namespace {

class SilentSink final : public MessageSink {
public:
  void putMessage(const QString&) override {}
  void report(const QString&) override {}
};

// One Ba and one O column, one 3 A slice, 24 A thick, focus -400 A; g-max 8
// gives the 256 x 256 grid.
const char kCell[] =
    "Parameter refinement bench cell\n1\n8.000000 8.000000 3.000000 90.000000 90.000000 90.000000\n"
    "8.000000 0\n0 0 1\n1 1 0 0 0\n2 2\n1 Ba 0.300000 0.350000 0.500000 0.500000 1.000000\n"
    "2 O 0.700000 0.800000 0.500000 0.600000 1.000000\nCM200 1.2000 20.00 0.2000\n200.000000\n"
    "0.000000 0.000000\n24.000000,24.000000,3.000000\nno\n-400.000000,-400.000000,100.000000\n3.000000\n"
    " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n1\n";

struct Scene {
  SilentSink sink;
  QTemporaryDir dir;
  std::unique_ptr<TQuorixDataObject> document;
  std::shared_ptr<TMicroscopeRefinement> r;
  TRefinementSimulation* simulation = nullptr;
  std::unique_ptr<TImage> calculated, experimental, accepted;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  int trialSlices = 0;
  bool changed = false;  // the last trial changed its parameter

  Scene() {
    LoadBenchResources();
    SetMessageSink(&sink);
    gAbort = false;
    Random::seedThisThread(5);
    const QString path = dir.filePath("bench.at");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(kCell);
    f.close();
    document = std::make_unique<TQuorixDataObject>(path);
    r = std::make_shared<TMicroscopeRefinement>(document->mSimulation);
    simulation = r->refinementSimulation();
    simulation->SetImageThickness(24.0f);
    simulation->CalculateInitialPotential();
    simulation->CalculateInitialExitWaveFunction();
    calculated = std::make_unique<TImage>(simulation->fNx, simulation->fNy, nullptr, 90.0f, FloatData);
    calculated->mPhysicalWidth = calculated->mPhysicalHeight = 8.0f;
    calculated->mCalibrationX = calculated->mCalibrationY = 8.0f / float(simulation->fNx);
    simulation->CalculateNewImage(calculated.get());
    experimental = std::make_unique<TImage>(*calculated);
    accepted = std::make_unique<TImage>(*calculated);
    r->mExperimentalSampling = experimental->mCalibrationX;
    r->comparisonType = kParameterFitXCF;
    r->acceptedEnergy = -1.0f;  // every trial is rejected
    r->currentTemperature = 1e-9f;
    plans = std::make_unique<FFTWFloatPlanPair>(simulation->fNx, simulation->fNy);
  }
  ~Scene() { SetMessageSink(nullptr); }

  bool trial(uint32_t code, float step) {
    r->numParameters = 1;
    FittingParameter& p = r->parameters[0];
    p.code = code, p.step = step, p.minValue = code == THIC ? 0.0f : -100000.0f;
    p.maxValue = code == THIC ? 1000.0f : 100000.0f;
    simulation->SaveParameters();
    int32_t index = -1;
    r->ModifyParameter(&index);
    trialSlices = simulation->PropagatedSlices();
    changed = index >= 0;
    const bool wave = code == THIC && index >= 0;
    bool ok = !wave || simulation->CalculateNewExitWaveFunction();
    if (index >= 0) ok = !r->AcceptNewParameter(experimental.get(), nullptr, calculated.get(), accepted.get()) && ok;
    simulation->RestoreParameters();
    if (wave) simulation->RestoreExitWavefunction();
    return ok;
  }
};

Scene& TheScene() {
  static Scene* s = new Scene;
  return *s;
}

// The work a trial needs, bare: the multislice kernel through the slices
// (none for a focus trial) with plans of the grid, then one image formation.
struct BareRun {
  TRefinementSimulation& sim;
  MultisliceRun run;
  explicit BareRun(Scene& s) : sim(*s.simulation), run(*s.plans, sim.fNx, sim.fNy) {
    std::copy(sim.fPropagator->data, sim.fPropagator->data + sim.fPropagator->FloatCount(), run.Propagator().data);
  }
  bool operator()(int slices) {
    if (slices > 0) {
      run.SetPlaneWave();
      for (int m = 0; m < slices; ++m) run.Step(*sim.GratingOfSlice(m), nullptr, m);
      run.TransformWaveForward();
    }
    return sim.CalculateNewImage();
  }
};

void TrialOverFloor(benchmark::State& state, uint32_t code, float step) {
  using Clock = std::chrono::steady_clock;
  Scene& s = TheScene();
  BareRun bare(s);
  s.trial(code, step);
  double trial = 0.0, floor = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!s.trial(code, step)) state.SkipWithError("the trial failed");
    const auto t1 = Clock::now();
    // A thickness step that rounds to no slice makes no image; nor does its floor.
    if (s.changed && !bare(code == THIC ? s.trialSlices : 0)) state.SkipWithError("no image");
    const auto t2 = Clock::now();
    trial += std::chrono::duration<double, std::milli>(t1 - t0).count();
    floor += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["nx"] = s.simulation->fNx;
  state.counters["trial_ms"] = trial / n;
  state.counters["floor_ms"] = floor / n;
  state.counters["trial_over_floor"] = floor > 0.0 ? trial / floor : 0.0;
}

void BM_FocusTrialOverImageFormation(benchmark::State& s) { TrialOverFloor(s, DEFO, 100.0f); }
// A step of 3 slices (never rounding to none below 0.5).
void BM_ThicknessTrialOverMultislice(benchmark::State& s) { TrialOverFloor(s, THIC, 3.0f); }

}  // namespace

BENCHMARK(BM_FocusTrialOverImageFormation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThicknessTrialOverMultislice)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
