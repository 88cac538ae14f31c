// The calculations that sum many independent multislice runs, each run on
// the engine's part threads at 1, 2, 4 and 8 threads against itself at one thread:
//  - the integrated diffraction pattern of a 300-atom SrTiO3-like cell
//    (32 × 30 × 5 Å, 256² grid, 24 slices per tilt) over a disc of 81
//    tilts, the whole driver (gratings, workers with their own partial
//    patterns, the final sum and intensities);
//  - frozen-phonon images of the same cell: 8 configurations of 8 slices
//    (40 Å), each with its displaced slice potentials, gratings and
//    multislice on a worker, and the linear image of each configuration;
// Parallel efficiency T1/(t·Tt) of at least 0.8 at 4 threads is required,
// of what the machine gives a bare parallel job in the same run
// (bench/ParallelEfficiency.h); the figures at every thread count are
// reported as counters.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "bench/ParallelEfficiency.h"

int InitQuorinResources();

namespace {

constexpr int kAtoms = 300;

void Fail(benchmark::State& state, const std::string& text) { parallel_efficiency::Fail(state, text); }

// The cell, its specimen and a simulation on it with its ".pout" in a
// temporary folder.
struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;

  Setup() {
    InitQuorinResources();
    LoadAtomData();
    LoadXRayScatteringFactors();
    crystal = std::make_unique<TCrystal>();
    TCrystal& x = *crystal;
    x.mA = 32.0;
    x.mB = 30.0;
    x.mC = 5.0;
    x.mAlpha = x.mBeta = x.mGamma = M_PI / 2;
    delete[] x.mBasisAtoms;
    x.mBasisAtoms = new TAtom[kAtoms];
    x.mNumBasisAtoms = kAtoms;
    const char* elements[3] = {"Sr", "Ti", "O"};
    for (int i = 0; i < kAtoms; ++i) {
      TAtom& atom = x.mBasisAtoms[i];
      setChemicalSymbolAndTag(&atom, elements[i % 3]);
      atom.x = std::fmod(0.6180339887 * i, 1.0);
      atom.y = std::fmod(0.7548776662 * i + 0.1, 1.0);
      atom.z = std::fmod(0.5698402910 * i, 1.0);
      atom.occupancy = 1.0;
      atom.debyeWaller = 0.4;
    }
    x.AssembleSpacegroup(1);
    x.Update();
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(300.0f);
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    specimen->mSimulation = &simulation;
    simulation.fZoneAxis = zone;
    simulation.fGMax = 2.0f;
    specimen->SetCalculationSize(&simulation.fGMax, &simulation.fNx, &simulation.fNy, &simulation.fNz);
    simulation.SetFilePath(dir.filePath("cell.at"));
    simulation.fNumSlices = 1;
    simulation.fSlicesPerCell = 1;
    simulation.fThicknessStart = simulation.fThicknessEnd = 120.0f;
    simulation.fNumThickness = 1;
  }
  ~Setup() {
    specimen->mSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }

  bool writePotential() {
    TArray v(simulation.fNx, simulation.fNy, ComplexArraySpace);
    if (!specimen->Calculate2DPotential(&v, false)) return false;
    v.MakeComplex();
    simulation.fOutputComplex = true;
    std::unique_ptr<QFile> file(simulation.OpenOutputFile(simulation.ResultFilePath(".pout")));
    return file && file->write(reinterpret_cast<const char*>(v.data), v.CountedBytes()) == v.CountedBytes();
  }
};

void BM_IntegratedPatternTiltsParallelEfficiency(benchmark::State& state) {
  Setup setup;
  if (!setup.writePotential()) return Fail(state, "no potential");
  if (setup.simulation.fNx != 256 || setup.simulation.fNy != 256)
    return Fail(state, "the grid is not 256 x 256 but " + std::to_string(setup.simulation.fNx) + " x " +
                           std::to_string(setup.simulation.fNy));
  CalculationOptionDialogs dialogs;
  dialogs.diffractionPattern = [&](DiffractionPatternRecord& r, const QString&) {
    r.gMax = 1.9f;
    r.width = r.height = 512;
    // A disc radius of 5 pattern pixels: 81 tilts.
    r.diskSize = float(5.5 * (2.0 * r.gMax / 512) * r.wavelength * 1000.0);
    return true;
  };
  SimulationOutputHooks outputs;
  int shown = 0;
  outputs.showImage = [&shown](TSimulation&, TImage* image) {
    ++shown;
    delete image;
  };
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
  const SimulationOutputHooks previousOutputs = SetSimulationOutputHooks(outputs);
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    const int before = shown;
    return setup.simulation.CalculateIntegratedDiffractionPattern() && shown == before + 1;
  });
  SetCalculationOptionDialogs(previousDialogs);
  SetSimulationOutputHooks(previousOutputs);
}
BENCHMARK(BM_IntegratedPatternTiltsParallelEfficiency)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrozenPhononConfigurationsParallelEfficiency(benchmark::State& state) {
  Setup setup;
  TSimulation& s = setup.simulation;
  s.fSliceThickness = 5.0f;
  s.fThicknessStart = s.fThicknessEnd = 40.0f;
  s.fThicknessStep = 0.0f;
  s.fTotalSlices = 8;
  s.fNumFocus = 1;
  s.fFocusStart = s.fFocusEnd = -300.0f;
  s.fKinematicalImaging = true;
  setup.specimen->mGMax = 2.0f;
  CalculationOptionDialogs dialogs;
  dialogs.frozenPhonons = [](FrozenPhononOptions& o, const QString&) {
    o.numConfigurations = 8;
    return true;
  };
  int shown = 0;
  SetImageDisplayHook([&shown](TImage* image) {
    ++shown;
    delete image;
  });
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs(dialogs);
  parallel_efficiency::MeasureParallelEfficiency(state, [&] {
    const int before = shown;
    return s.CalculateFrozenPhononImages() && shown == before + 1 && s.fNx == 256;
  });
  SetCalculationOptionDialogs(previousDialogs);
  SetImageDisplayHook({});
}
BENCHMARK(BM_FrozenPhononConfigurationsParallelEfficiency)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
