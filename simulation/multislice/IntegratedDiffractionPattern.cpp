// The integrated diffraction pattern: a multislice run per incident tilt of
// the convergence disc, the beams of every tilt placed into one complex
// pattern, then intensities. See IntegratedDiffractionPattern.h.

#include "simulation/multislice/IntegratedDiffractionPattern.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/FrequencyIndex.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/Propagator.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Largest pattern edge accepted from the options (pixels).
constexpr int64_t kLargestPattern = kLargestIntegratedPattern;

using frequency_index::wrapped;

// What the run changes on the simulation, put back on every way out.
class PatternRunScope {
public:
  explicit PatternRunScope(TSimulation& s)
      : sim(s), tilt(s.fCrystalTilt), totalSlices(s.fTotalSlices), sliceThickness(s.fSliceThickness) {}
  ~PatternRunScope() {
    sim.ClosePotentialFile();
    delete sim.fPotential;
    sim.fPotential = nullptr;
    sim.fPhaseGrating = nullptr;
    sim.fCrystalTilt = tilt;
    sim.fTotalSlices = totalSlices;
    sim.fSliceThickness = sliceThickness;
  }
  PatternRunScope(const PatternRunScope&) = delete;
  PatternRunScope& operator=(const PatternRunScope&) = delete;

private:
  TSimulation& sim;
  TVector tilt;
  int32_t totalSlices;
  float sliceThickness;
};

} // namespace

int IntegratedPatternDiscRadius(int64_t width, float diskSizeMrad, double wavelength, float gMax) {
  if (wavelength <= 0.0 || gMax <= 0.0f || diskSizeMrad <= 0.0f) return 0;
  return inear(double(width / 2) * (double(diskSizeMrad) * 0.001) / (wavelength * double(gMax)));
}

void CalibrateIntegratedPattern(TImage& image, float gMax) {
  image.mCalibrationX = image.mCalibrationY = image.mWidth > 0 ? 2.0f * gMax / float(image.mWidth) : 1.0f;
  image.mPhysicalWidth = image.mCalibrationX * float(image.mWidth);
  image.mPhysicalHeight = image.mCalibrationY * float(image.mHeight);
  image.mCalibrationUnit = kInverseAngstrom;
  image.UpdateCalibrationUnitString();
  image.mRealSpace = false;
}

std::vector<PatternTilt> IntegratedPatternTilts(int radius) {
  std::vector<PatternTilt> tilts;
  for (int row = -radius; row <= radius; ++row)
    for (int column = -radius; column <= radius; ++column)
      if (column * column + row * row <= radius * radius) tilts.push_back({column, row});
  return tilts;
}

bool runMultiSliceThread2(TMultiSliceThreadInfo2* info, MultisliceRun& run) {
  const TSimulation& sim = *info->simulation;
  PropagatorSettings settings = sim.SlicePropagatorSettings();
  settings.tiltX = info->tilt[0];
  settings.tiltY = info->tilt[1];
  if (info->untiltedPropagator)
    TiltPropagator(run.Propagator(), *info->untiltedPropagator, settings);
  else
    FillPropagator(run.Propagator(), settings, true);
  run.SetPlaneWave();
  if (!run.Run(*info->gratings, info->numSlices)) return false;
  run.TransformWaveForward();
  AddPatternBeams(sim, run.Wave(), info->patternGMax, info->tiltColumn, info->tiltRow, *info->pattern, false);
  return true;
}

void AddPatternBeams(const TSimulation& sim, const TArray& spectrum, float patternGMax, int tiltColumn, int tiltRow,
                     TArray& pattern, bool intensities) {
  // The beams at the pattern position of g − t (pattern rows grow
  // downwards, so y points up); the most negative row and column of the
  // grid are left out.
  const TSpecimen& sp = *sim.fSpecimen;
  const int64_t width = pattern.Width(), height = pattern.Height();
  const int64_t first = intensities ? 1 : 0;
  const float p = 2.0f * patternGMax / float(width);
  const int nx = sim.fNx, ny = sim.fNy;
  const float aStar = float(sp.mAStar), bStar = float(sp.mBStar);
  const float sinGammaStar = float(sp.mSinGammaStar), cosGammaStar = float(sp.mCosGammaStar);
  const Cmplx* wave = spectrum.ComplexData();
  for (int k = -ny / 2 + 1; k <= ny / 2 - 1; ++k) {
    for (int h = -nx / 2 + 1; h <= nx / 2 - 1; ++h) {
      const float x = sinGammaStar * float(h) * aStar;
      const float y = float(h) * aStar * cosGammaStar + float(k) * bStar;
      const int64_t column = width / 2 + inear(x / p) - tiltColumn;
      const int64_t row = height / 2 - inear(y / p) + tiltRow;
      if (column < first || column >= width || row < first || row >= height) continue;
      const Cmplx& v = wave[int64_t(wrapped(k, ny)) * nx + wrapped(h, nx)];
      if (intensities) {
        pattern.data[row * width + column] += v.re * v.re + v.im * v.im;
      } else {
        Cmplx& e = pattern.ComplexData()[row * width + column];
        e.re += v.re;
        e.im += v.im;
      }
    }
  }
}

bool TSimulation::CalculateIntegratedDiffractionPattern() {
  if (!fSpecimen || !fMicroscope || fNx <= 0 || fNy <= 0) return false;
  const double lambda = ElectronWavelength(double(fMicroscope->voltage));
  DiffractionPatternRecord record;
  record.thickness = fThicknessEnd;
  record.gMax = fGMax;
  record.diskSize = fMicroscope->divergence * 1000.0f;
  record.wavelength = float(lambda);
  record.sliceThickness = float(fSpecimen->mC) / float(std::max(1, fNumSlices));
  record.cellSlices = (fUse3DPotential || fSpecimen->mFull3DUnitCell) ? std::max(1, fSpecimen->mNumSlices) : 1;
  record.potentialGMax = fGMax;
  record.patternsAtOnce = useConcurrentCalculation ? std::max(1, EngineThreadCount()) : 1;
  if (!EditDiffractionPatternRecord(record, "Calculate Integrated Diffraction Pattern for " +
                                                QFileInfo(fPath).completeBaseName()))
    return true;
  if (record.width < 1 || record.height < 1 || record.width > kLargestPattern || record.height > kLargestPattern) {
    PutMessage(QString::asprintf("The pattern size must lie between 1 and %lld pixels", (long long)kLargestPattern));
    return true;
  }

  PatternRunScope scope(*this);
  fSliceThickness = float(fSpecimen->mC) / float(std::max(1, fNumSlices));
  SetNumSlices();
  const int perCell = (fUse3DPotential || fSpecimen->mFull3DUnitCell) ? std::max(1, fSpecimen->mNumSlices) : 1;
  fTotalSlices -= fTotalSlices % perCell;
  int slices = fTotalSlices;
  if (std::fabs(record.thickness - fThicknessEnd) > 0.1f) {
    // Counted in double: a thickness of many slices passes int's range.
    const double count = std::round(double(record.thickness) / double(fSliceThickness));
    if (!(count <= double(kMaxTotalSlices))) {
      PutMessage(QString::asprintf("The thickness of %.2f A needs more than %d slices of %.4f A, the most one run can "
                                   "calculate",
                                   double(record.thickness), kMaxTotalSlices, double(fSliceThickness)));
      return true;
    }
    slices = int(count);
    slices -= slices % perCell;
  }
  if (record.gMax > fGMax) {
    PutMessage("gmax is greater than gmax for the calculated potential. Set gmax in parameters to the desired value "
               "and rerun the potential calculation");
    return true;
  }
  if (slices <= 0) {
    PutMessage(QString::asprintf("The thickness (%.2f A) must be at least one unit cell (%.2f A)",
                                 double(record.thickness), double(fSliceThickness) * perCell));
    return true;
  }

  // The potential: calculated when its file does not exist yet.
  const QString potentialPath = ResultFilePath(".pout");
  if (!QFile::exists(potentialPath)) {
    if (!CalculatePotential(true)) return false;
  }
  if (!OpenPotentialFile(kReadFile)) return false;
  CellSlices cell;
  for (int i = 0; i < perCell; ++i) {
    if (!LoadPotential(i)) {
      PutMessage(QString::asprintf("Error reading slice %d of %d of the potential file %s", i + 1, perCell,
                                   QFileInfo(potentialPath).fileName().toUtf8().constData()));
      return false;
    }
    std::unique_ptr<TArray> slice;
    try {
      slice = std::make_unique<TArray>(*fPotential);
    } catch (...) {
      return false;
    }
    slice->MakeComplex();
    // A record that names no specimen: the grating is a pure phase.
    TPotentialTaskRecord record;
    record.simulation = this;
    record.index = i;
    record.count = perCell;
    record.sliceThickness = fSliceThickness;
    cell.Append(std::move(slice), record);
  }
  ClosePotentialFile();
  ProcessEngineEvents();
  if (gAbort) return false;

  // Pure phase gratings: the absorption option plays no part in this pattern.
  const double sigma = RunInteractionConstant();
  if (useConcurrentCalculation)
    CalculatePhasegratings(cell.Arrays(), sigma, fSliceThickness);
  else
    for (TArray* s : cell.Arrays()) CalculatePhasegrating(s, sigma, fSliceThickness);
  const std::vector<const TArray*> gratings = cell.Gratings();

  const int radius = IntegratedPatternDiscRadius(record.width, record.diskSize, lambda, record.gMax);
  const std::vector<PatternTilt> tilts = IntegratedPatternTilts(radius);
  const int count = int(tilts.size());
  const int workers = useConcurrentCalculation ? std::clamp(EngineThreadCount(), 1, count) : 1;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  // One partial pattern per worker, made and cleared by the worker itself
  // at its first tilt (nothing on this thread that grows with the threads).
  std::vector<std::unique_ptr<TArray>> partial(static_cast<size_t>(workers));
  std::unique_ptr<TArray> untilted;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
    untilted = std::make_unique<TArray>(fNx, fNy, ComplexArraySpace);
  } catch (...) {
    return false;
  }
  if (!plans->isValid() || !untilted->data) return false;
  {
    PropagatorSettings settings = SlicePropagatorSettings();
    settings.tiltX = settings.tiltY = 0.0;
    FillPropagator(*untilted, settings, true);
  }

  openProgressDialog("Calculating Multislice Diffraction Image", "Initializing...");
  startTimer("Summing Over Tilts..", count);
  const float p = 2.0f * record.gMax / float(record.width);
  const TSpecimen& sp = *fSpecimen;
  const TVector kept = fCrystalTilt;
  std::atomic<int> done{0};
  const auto runTilt = [&](int index, int worker, MultisliceRun& run) {
    const PatternTilt& at = tilts[size_t(index)];
    const float x = float(at.column) * p, y = float(at.row) * p;
    TMultiSliceThreadInfo2 info;
    info.simulation = this;
    info.gratings = &gratings;
    info.patternGMax = record.gMax;
    info.tilt[0] = x / float(sp.mAStar * sp.mSinGammaStar) + float(kept.x);
    info.tilt[1] = (y - x * float(sp.mCosGammaStar / sp.mSinGammaStar)) / float(sp.mBStar) + float(kept.y);
    info.tiltColumn = at.column;
    info.tiltRow = at.row;
    info.numSlices = slices;
    std::unique_ptr<TArray>& own = partial[size_t(worker)];
    if (!own) {
      own = std::make_unique<TArray>(int(record.width), int(record.height), ComplexArraySpace);
      if (!own->data) throw std::bad_alloc();
      *own = Cmplx{0.0f, 0.0f};
    }
    info.pattern = own.get();
    info.untiltedPropagator = untilted.get();
    const bool ok = runMultiSliceThread2(&info, run);
    if (ok) ++done;
    addCyclesCompleted(1, true, "Summing Over Tilts..");
    return ok;
  };
  RunMultislicesOnWorkers(count, workers, *plans, fNx, fNy, runTilt);
  stopTimer();
  closeProgressDialog();
  Report(QString::asprintf("Computed %d Tilts of %d\n", done.load(), count));

  // The partial patterns in worker order; a stop shows the tilts finished.
  partial.erase(std::remove(partial.begin(), partial.end(), nullptr), partial.end());
  if (partial.empty()) return false;
  SumPartialResults(partial);
  TArray& pattern = *partial.front();
  pattern.Intensity(false);
  auto* image = new TImage(&pattern, 90.0f);
  CalibrateIntegratedPattern(*image, record.gMax);
  image->mLogScale = true;
  image->SetName(QString("Integrated Diffraction Pattern - ") + QString::fromLatin1(fNameC));
  ShowSimulationImage(*this, image);
  return true;
}
