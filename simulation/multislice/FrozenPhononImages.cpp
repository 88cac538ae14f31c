// Frozen-phonon images: several configurations of thermally displaced atoms,
// each run through a full multislice of its own, their images averaged.
//
// The configurations run in parallel as an ordered pipeline
// (RunOrderedPipeline): each worker has its own copy of the specimen, wave
// and potential array and takes the next configuration as it finishes one,
// leaving the exit-wave spectra in a small reorder ring; configuration m
// draws its displacements from the stream (run seed, m), so the result does
// not depend on the thread count. Meanwhile the interface thread forms the
// images of the finished configurations in configuration order (linear or
// non-linear imaging), adds them to one accumulator per (output thickness,
// focus), and shows what the options ask for of each configuration. Every
// image is shown in the rows of every simulated image (ShownCellImage), each
// image and stack in an image window of its own.

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "simulation/multislice/CellImageRows.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/FrozenPhononImages.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/Propagator.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

std::unique_ptr<TArray> newComplex(int nx, int ny) { return std::make_unique<TArray>(nx, ny, ComplexArraySpace); }

// What one configuration leaves for the interface thread.
struct ConfigurationResult {
  std::vector<std::unique_ptr<TArray>> spectra;     // exit-wave spectrum per output
  std::vector<std::unique_ptr<TArray>> waves;       // exit waves (real space), when shown
  std::vector<std::unique_ptr<TArray>> potentials;  // slice potentials, when shown
  std::unique_ptr<TArray> average;                  // sum of the slice potentials, when shown
  int averaged = 0;
  bool done = false;
};

} // namespace

std::vector<int> FrozenPhononOutputSlices(TSimulation& simulation) {
  std::vector<int> slices;
  const float kept = simulation.fLastOutputThickness;
  simulation.fLastOutputThickness = -1.0e30f;
  for (int s = 0; s < simulation.fTotalSlices; ++s) {
    const float t = float(s + 1) * simulation.fSliceThickness;
    if (simulation.OutputThisThickness(t) || s == simulation.fTotalSlices - 1) slices.push_back(s);
  }
  simulation.fLastOutputThickness = kept;
  return slices;
}

int64_t FrozenPhononRunBytes(const FrozenPhononRunSize& n) {
  const int64_t complex = 2 * int64_t(sizeof(float)) * n.nx * n.ny;
  const int64_t real = complex / 2;
  const FrozenPhononOptions& o = n.options;
  // What one configuration keeps of itself: its exit waves, slice
  // potentials and average potential, as arrays of results and as images.
  const int64_t shownPerConfiguration =
      complex * ((o.showExitWaves ? n.outputs : 0) + (o.showIndividualPotentials ? n.slices : 0) +
                 (o.showAveragePotential ? 1 : 0));
  const int64_t perWorker = 3 * complex + 3 * int64_t(sizeof(TAtom)) * n.atoms;
  const int64_t perEntry = complex * n.outputs + shownPerConfiguration;
  // The image arrays: wave, image, beam list and the spectra of the image
  // calculation's tasks (double precision), besides the accumulators.
  const int64_t images = complex * (3 + 2 * n.workers) + real * (int64_t(n.outputs) * n.focus + 1);
  // A shown image takes about twice its array (its own copy and what its
  // window draws from): a Si [110] run of 30 configurations showing its
  // slice potentials grew the address space by 2.1 times their arrays.
  const int64_t shown = 2 * shownPerConfiguration * n.configurations;
  return perWorker * n.workers + perEntry * n.entries + shown + images;
}



bool TSimulation::CalculateFrozenPhononImages() {
  if (!fSpecimen || !fMicroscope) return false;
  FrozenPhononOptions options;
  if (!EditFrozenPhononOptions(options, "Frozen Phonon Options for " + QFileInfo(fPath).completeBaseName()))
    return false;
  if (options.numConfigurations < 1) {
    PutMessage("Number of configurations cannot be 0");
    return false;
  }
  const int configurations = options.numConfigurations;

  TakeSpecimenGrid();
  if (fNx <= 0 || fNy <= 0 || fSliceThickness <= 0.0f) return false;
  if (fTotalSlices <= 0) SetNumSlices();
  // No amplitudes are stored here: only the run's own limit applies.
  if (fTotalSlices > kMaxTotalSlices && !CheckSliceCount()) return false;
  if (fTotalSlices <= 0) {
    PutMessage(QString::asprintf("The thickness (%.2f A) must be at least one slice (%.2f A)",
                                 double(fThicknessEnd), double(fSliceThickness)));
    return false;
  }
  int imaged = 0;
  try {
    return runFrozenPhonons(options, imaged);
  } catch (const std::bad_alloc&) {
    // The run's arrays are gone by now; what it had shown stays.
    stopTimer();
    closeProgressDialog();
    WriteStatus("IDLE");
    PutOutOfMemory("calculating the frozen-phonon configurations");
    Report(QString::asprintf("Out of memory: the frozen-phonon run had finished %d of %d configurations; its "
                             "partial sum is dropped and no image was made\n",
                             imaged, configurations));
    return false;
  }
}

bool TSimulation::runFrozenPhonons(const FrozenPhononOptions& options, int& imaged) {
  const int configurations = options.numConfigurations;
  const std::vector<int> outputSlices = FrozenPhononOutputSlices(*this);
  const int outputs = int(outputSlices.size());
  const int slices = fTotalSlices;
  const int perCell = std::max(1, fSpecimen->mNumSlices);
  const int workers = useConcurrentCalculation ? std::clamp(EngineThreadCount(), 1, configurations) : 1;
  // Two results per worker wait for their images; the arrays of an entry
  // are used again by the configurations that pass through it.
  const int entries = std::min(configurations, 2 * workers);
  FrozenPhononRunSize size;
  size.nx = fNx, size.ny = fNy;
  size.configurations = configurations, size.workers = workers, size.entries = entries;
  size.outputs = outputs, size.focus = fNumFocus, size.slices = slices, size.atoms = fSpecimen->mNumAtoms;
  size.options = options;
  if (const QString refusal = MemoryRefusal(QStringLiteral("frozen-phonon run"), FrozenPhononRunBytes(size));
      !refusal.isEmpty()) {
    PutMemoryMessage(refusal);
    return false;
  }

  ImageSumArrays arrays(*this);
  if (!arrays.allocate()) {
    PutMessage(OutOfMemoryText(QStringLiteral("setting up the frozen-phonon run"), 0));
    return false;
  }
  // The run's one plan pair, made before it starts: every transform of the
  // run, on whichever worker, executes it, so no plan is made meanwhile.
  const FFTWFloatPlanPair& plans = *arrays.plans;
  std::vector<std::unique_ptr<TArray>> accumulators;
  for (int j = 0; j < outputs * fNumFocus; ++j) {
    accumulators.push_back(std::make_unique<TArray>(fNx, fNy, RealArraySpace));
    *accumulators.back() = 0.0f;
  }
  if (fMicroscope->phasePlate && fMicroscope->phasePlate->active) placePhasePlate(0.0, 0.0);
  gImageNumber = 0;
  gTotalImages = fNumFocus * outputs;

  // The gratings as CalculatePhaseGrating makes them for this simulation.
  const double sigma = RunInteractionConstant();
  const float sliceThickness = fSliceThickness;
  const AbsorptionControl absorption = fAbsorption;
  const PropagatorSettings propagation = SlicePropagatorSettings();
  // The run's seed from this thread's stream; configuration m then draws
  // from the stream (run seed, m) on whichever worker runs it.
  const uint64_t seedHigh = Random::engine()();
  const uint64_t seedLow = Random::engine()();
  const uint64_t runSeed = (seedHigh << 32) | seedLow;
  const SimulationCell cell = SimulationCellOf(*this);

  std::vector<std::unique_ptr<TImageStack>> exitWaveStacks;
  if (options.showExitWaves)
    for (int o = 0; o < outputs; ++o) exitWaveStacks.push_back(std::make_unique<TImageStack>());

  // Per worker: a specimen copy (made and freed on this thread), its run
  // and slice potential, made on the worker at its first configuration.
  std::vector<std::unique_ptr<TSpecimen>> specimens;
  for (int w = 0; w < workers; ++w) {
    specimens.push_back(std::make_unique<TSpecimen>(fSpecimen));
    specimens.back()->mSimulation = this;
  }
  std::vector<std::unique_ptr<MultisliceRun>> runs(static_cast<size_t>(workers));
  std::vector<std::unique_ptr<TArray>> potentials(static_cast<size_t>(workers));
  std::vector<ConfigurationResult> results(static_cast<size_t>(entries));

  const auto runConfiguration = [&](int m, int worker, int entry) {
    TSpecimen& specimen = *specimens[size_t(worker)];
    ConfigurationResult& result = results[size_t(entry)];
    std::unique_ptr<MultisliceRun>& runOfWorker = runs[size_t(worker)];
    std::unique_ptr<TArray>& potential = potentials[size_t(worker)];
    if (!runOfWorker) runOfWorker = std::make_unique<MultisliceRun>(plans, fNx, fNy);
    if (!potential) potential = newComplex(fNx, fNy);
    MultisliceRun& run = *runOfWorker;
    Random::seedThisThread(runSeed, uint64_t(m));
    result.done = false;
    result.waves.clear();
    result.potentials.clear();
    result.averaged = 0;
    if (options.showAveragePotential) {
      result.average = newComplex(fNx, fNy);
      *result.average = Cmplx{0.0f, 0.0f};
    }
    result.spectra.resize(size_t(outputs));
    FillPropagator(run.Propagator(), propagation, true);
    run.SetPlaneWave();
    size_t nextOutput = 0;
    for (int s = 0; s < slices; ++s) {
      if (gAbort.load(std::memory_order_relaxed)) return false;
      if (!specimen.CalculateFrozenPhonon2DPotential(potential.get(), s % perCell, plans.backward)) return false;
      potential->MakeComplex();
      if (options.showIndividualPotentials) result.potentials.push_back(std::make_unique<TArray>(*potential));
      if (options.showAveragePotential) {
        *result.average += *potential;
        ++result.averaged;
      }
      ApplyPhaseGrating(*potential, sigma, sliceThickness, &absorption, ImaginaryPotential::kAlwaysAbsorbs);
      run.Step(*potential);
      addCyclesCompleted(1, false, nullptr);
      if (nextOutput < outputSlices.size() && outputSlices[nextOutput] == s) {
        if (options.showExitWaves) result.waves.push_back(std::make_unique<TArray>(run.Wave()));
        std::unique_ptr<TArray>& spectrum = result.spectra[nextOutput];
        if (!spectrum) spectrum = newComplex(fNx, fNy);
        std::copy(run.Wave().data, run.Wave().data + run.Wave().FloatCount(), spectrum->data);
        spectrum->storageMode = RealSpaceStorage;
        spectrum->FFT(plans.forward);
        ++nextOutput;
      }
    }
    result.done = nextOutput == outputSlices.size();
    return result.done;
  };

  // The images of configuration m (one-based m + 1), added to the
  // accumulators in configuration order whatever the thread count.
  bool stopped = false;
  const auto imageConfiguration = [&](int index, int entry) {
    ConfigurationResult& result = results[size_t(entry)];
    const int m = index + 1;
    if (!result.done || int(result.spectra.size()) != outputs) return false;
    for (int o = 0; o < outputs; ++o) {
      if (options.showExitWaves) {
        std::unique_ptr<TImage> image = ShownCellImage(*result.waves[size_t(o)], cell);
        image->SetName(QString::asprintf("Config #%d", m));
        exitWaveStacks[size_t(o)]->AddImage(image.release());
      }
      *fWaveFunction = *result.spectra[size_t(o)];
      fWaveFunction->storageMode = ReciprocalSpaceStorage;
      SetImageReflections();
      for (int f = 0; f < fNumFocus; ++f) {
        fCurrentFocus = fFocusStart + float(f) * fFocusStep;
        WriteStatus(QString::asprintf("Config #%d - Calc. image #%d of %d", m, o * fNumFocus + f + 1, gTotalImages)
                        .toLatin1()
                        .constData());
        ProcessEngineEvents();
        if (gAbort) {
          stopped = true;
          return false;
        }
        fImage->MakeComplex();
        if (fKinematicalImaging) {
          ApplyKinematicalLens(false);
          fImage->IFFT(plans.backward, true, false);
          fImage->Intensity(false);
        } else {
          CalculateConcurrentImage();
          fImage->IFFT(plans.backward, true, false);
          fImage->ConvertToFloat();
        }
        *accumulators[size_t(o * fNumFocus + f)] += *fImage;
      }
    }
    if (options.showAveragePotential && result.average && result.averaged > 0) {
      *result.average /= float(result.averaged);
      result.average->Modulus(false);
      std::unique_ptr<TImage> image = ShownCellImage(*result.average, cell);
      image->SetName(QString::asprintf("Average Potential for onfiguration %d", m));
      ShowImportedImage(image.release());
    }
    if (options.showIndividualPotentials) {
      auto stack = std::make_unique<TImageStack>();
      for (const auto& p : result.potentials) stack->AddImage(ShownCellImage(*p, cell).release());
      stack->SetName(QString::asprintf("Config #%d Slice Potentials", m));
      ShowStackInOwnWindow(stack.release());
    }
    ++imaged;
    return true;
  };

  openProgressDialog("Frozen Phonons", "Calculating configurations...");
  startTimer("Frozen Phonons", configurations * slices);
  WriteStatus(QString::asprintf("MSLICE: %d configurations of %d slices", configurations, slices).toLatin1().constData());
  const bool completed =
      RunOrderedPipeline(configurations, workers, int(results.size()), runConfiguration, imageConfiguration);
  runs.clear();
  potentials.clear();
  specimens.clear();
  if (gAbort) stopped = true;
  stopTimer();
  closeProgressDialog();
  WriteStatus("IDLE");
  if (stopped) {
    // The partial sums are dropped: what is on screen is from earlier runs.
    Report(QString::asprintf("Stopped: the frozen-phonon run had finished %d of %d configurations; its partial "
                             "sum is dropped and no image was made\n",
                             imaged, configurations));
    return false;
  }
  if (!completed) {
    // A configuration failed after its own message (a potential refused).
    Report(QString::asprintf("The frozen-phonon run ended after %d of %d configurations; no image was made\n",
                             imaged, configurations));
    return false;
  }

  // Every image is made before any is shown: a run that runs out of memory
  // here shows none of them.
  std::vector<std::unique_ptr<TImage>> averaged;
  for (size_t j = 0; j < accumulators.size(); ++j) {
    *accumulators[j] /= float(configurations);
    averaged.push_back(ShownCellImage(*accumulators[j], cell));
    averaged.back()->SetName(QString::asprintf("Image %d", int(j) + 1));
    accumulators[j].reset();
  }
  for (int o = 0; o < int(exitWaveStacks.size()); ++o) {
    exitWaveStacks[size_t(o)]->SetName(QString::asprintf("Exit Waves Thickness %d", o + 1));
    ShowStackInOwnWindow(exitWaveStacks[size_t(o)].release());
  }
  for (std::unique_ptr<TImage>& image : averaged) ShowImportedImage(image.release());
  return true;
}
