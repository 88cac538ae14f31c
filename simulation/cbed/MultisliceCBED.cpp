// The multislice CBED pattern: the run's stages (MultisliceCBEDRun) and
// TCBEDSimulation::CalculateMultisliceCBEDPattern, which adds the
// intensities of every direction into per-worker partial patterns and shows
// their sum as a calibrated image.

#include "simulation/cbed/MultisliceCBED.h"
#include "simulation/cbed/BlochWaveCBED.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "crystal/CBEDRecord.h"
#include "image/TImage.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/FrequencyIndex.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

using frequency_index::wrapped;

void SetSimulationName(TSimulation& simulation, const QString& name) {
  simulation.fName = name;
  const QByteArray bytes = name.toLatin1().left(int(sizeof(simulation.fNameC)) - 1);
  std::memcpy(simulation.fNameC, bytes.constData(), size_t(bytes.size()));
  simulation.fNameC[bytes.size()] = '\0';
}

void SetElectronParametrisation(TSpecimen& specimen, bool electron) {
  if (specimen.mUseElectronScatteringParameters == electron) return;
  specimen.mUseElectronScatteringParameters = electron;
  specimen.updateScatteringFactors();
}

}  // namespace

MultisliceCBEDRun::MultisliceCBEDRun(TCBEDSimulation& simulation) : mSimulation(simulation) {}

MultisliceCBEDRun::~MultisliceCBEDRun() {
  TCBEDSimulation& s = mSimulation;
  mGratings.clear();
  mCell.reset();
  s.fPhaseGrating = nullptr;
  s.ClosePotentialFile();
  delete s.fPotential;
  s.fPotential = nullptr;
  if (!mPrepared) return;
  SetSimulationName(s, mName);
  s.fSpecimen->mNumSlices = mSpecimenSlices;
  s.fSpecimen->mFull3DUnitCell = mSpecimenFull3D;
  SetElectronParametrisation(*s.fSpecimen, mElectronParametrisation);
  s.fMicroscope->SetVoltage(mVoltage);
  WriteStatus("IDLE");
}

bool MultisliceCBEDRun::Prepare() {
  TCBEDSimulation& s = mSimulation;
  if (!s.fCBEDRecord || !s.fSpecimen || !s.fMicroscope) {
    PutMessage("The CBED calculation needs a specimen, a microscope and its parameters");
    return false;
  }
  const CBEDRecord& record = *s.fCBEDRecord;
  TSpecimen& specimen = *s.fSpecimen;

  // From here on the destructor puts everything back.
  mPrepared = true;
  mName = s.fName;
  SetSimulationName(s, mName + "_CBED");
  mVoltage = s.fMicroscope->voltage;
  s.fMicroscope->SetVoltage(record.voltage);
  mElectronParametrisation = specimen.mUseElectronScatteringParameters;
  SetElectronParametrisation(specimen, false);
  mSpecimenSlices = specimen.mNumSlices;
  mSpecimenFull3D = specimen.mFull3DUnitCell;
  specimen.mGMax = s.fGMax = record.gMaxCalculation;

  if (!checkZoneAxis() || !chooseOutputImage() || !chooseSlicing()) return false;
  // The grid the potential will be calculated on (the driver chooses it
  // the same way) decides which reflections reach the image.
  specimen.SetCalculationSize(&s.fGMax, &s.fNx, &s.fNy, &s.fNz);
  if (!findOutputReflections()) return false;

  if (!s.CalculatePotential(true)) {
    if (!gAbort) PutMessage("Error in calculating the potential");
    return false;
  }
  if (!loadGratings()) return false;

  mPropagation.grid = s.SpecimenReciprocalGrid();
  mPropagation.wavelength = mWavelength;
  mPropagation.sliceThickness = double(s.fSliceThickness);
  mPropagation.gMax = double(record.gMaxCalculation);
  mDirections = CBEDBeamDirections(record.diskRadiusPixels);
  return true;
}

bool MultisliceCBEDRun::checkZoneAxis() const {
  const TVector& cbed = mSimulation.fCBEDRecord->zoneAxis;
  const TVector& own = mSimulation.fZoneAxis;
  const int u = inear(own.x), v = inear(own.y), w = inear(own.z);
  const int cu = inear(cbed.x), cv = inear(cbed.y), cw = inear(cbed.z);
  if (u == cu && v == cv && w == cw) return true;
  PutMessage(QString::asprintf("The multislice CBED calculation propagates along the specimen zone axis [%d,%d,%d], "
                               "but the CBED zone axis is [%d,%d,%d]. Rebuild the specimen along the CBED zone axis, "
                               "or use the Bloch wave method.",
                               u, v, w, cu, cv, cw));
  return false;
}

bool MultisliceCBEDRun::chooseOutputImage() {
  const CBEDRecord& record = *mSimulation.fCBEDRecord;
  int64_t width = 0, height = 0;
  if (!record.OutputImageExtent(width, height) || width < 2 || height < 2) {
    PutMessage("The CBED output window is empty");
    return false;
  }
  record.OutputImageSize(width, height);
  mWidth = int(width);
  mHeight = int(height);
  mFrame = std::make_unique<CBEDFrame>(record, *mSimulation.fSpecimen);
  if (mFrame->IsValid()) return true;
  // A pattern plane the zone's reciprocal axes do not span would place
  // every direction's tilt wrongly.
  PutMessage("The axes of the CBED pattern do not span the zero-order zone of the specimen");
  return false;
}

bool MultisliceCBEDRun::chooseSlicing() {
  TCBEDSimulation& s = mSimulation;
  const CBEDRecord& record = *s.fCBEDRecord;
  TSpecimen& specimen = *s.fSpecimen;
  mWavelength = ElectronWavelength(double(record.voltage));
  // Slices thin enough that the curvature of the Ewald sphere within one
  // stays below a quarter turn of phase out to g-max.
  const double depth = specimen.mC;
  const double gMax = double(record.gMaxCalculation);
  const int n = std::max(0, int(4.0 * depth * mWavelength * gMax * gMax));
  mSlicesPerCell = n + 1;
  s.fSliceThickness = float(depth / double(mSlicesPerCell));
  // Counted in double: a thick specimen of thin slices overflows an int.
  const double total = std::round(double(record.thickness) / double(s.fSliceThickness));
  if (!(total <= double(kMaxTotalSlices))) {
    PutMessage(QString::asprintf("The thickness of %.2f A needs more than %d slices of %.4f A, the most one run can "
                                 "calculate",
                                 double(record.thickness), kMaxTotalSlices, double(s.fSliceThickness)));
    return false;
  }
  mTotalSlices = total < 2 ? 1 : int(total);
  s.fNumSlices = s.fSlicesPerCell = mSlicesPerCell;
  s.fTotalSlices = mTotalSlices;
  // The driver cuts the cell into the slices by atom height.
  specimen.mNumSlices = mSlicesPerCell;
  if (mSlicesPerCell > 1 && !s.fUse3DPotential) specimen.mFull3DUnitCell = true;
  return true;
}

bool MultisliceCBEDRun::findOutputReflections() {
  const TCBEDSimulation& s = mSimulation;
  const int r = int(s.fCBEDRecord->diskRadiusPixels);
  mReflections.clear();
  for (int row = 1 - s.fNy / 2; row <= s.fNy / 2 - 1; ++row)
    for (int column = 1 - s.fNx / 2; column <= s.fNx / 2 - 1; ++column) {
      double x, y;
      mFrame->GridPatternPosition(column, row, x, y);
      int px, py;
      mFrame->OutputPixel(x, y, px, py);
      if (px >= -r && px - r < mWidth && py >= -r && py - r < mHeight) mReflections.push_back({column, row, px, py});
    }
  if (!mReflections.empty()) return true;
  PutMessage("No reflections fall inside the CBED output window");
  return false;
}

bool MultisliceCBEDRun::loadGratings() {
  TCBEDSimulation& s = mSimulation;
  const auto unreadable = [] {
    PutMessage("Unable to read the Potential File. Please calculate the projected potential");
    return false;
  };
  if (!s.OpenPotentialFile(kReadFile)) return unreadable();
  mCell = std::make_unique<CellSlices>();
  for (int i = 0; i < mSlicesPerCell; ++i) {
    if (!s.LoadPotential(i)) return unreadable();
    auto slice = std::make_unique<TArray>(*s.fPotential);
    slice->MakeComplex();
    TPotentialTaskRecord task{&s, s.fSpecimen, i, mSlicesPerCell, 0, float(s.fSpecimen->mC), s.fSliceThickness};
    mCell->Append(std::move(slice), task);
  }
  s.ClosePotentialFile();
  CalculatePhasegratings(mCell->Arrays(), s.RunInteractionConstant(), s.fSliceThickness);
  mGratings = mCell->Gratings();
  return true;
}

bool MultisliceCBEDRun::RunDirections(int workers, const IntensityTaker& take) {
  const int count = int(mDirections.size());
  const int nx = mSimulation.fNx, ny = mSimulation.fNy;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  std::unique_ptr<TArray> untilted;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(nx, ny);
    untilted = std::make_unique<TArray>(nx, ny, ComplexArraySpace);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!plans->isValid() || !untilted->data) return false;
  FillPropagator(*untilted, mPropagation, true);
  workers = std::clamp(workers, 1, std::max(count, 1));
  // The amplitude of the unit incident wave after the unscaled transform.
  const double norm = 1.0 / (double(nx) * double(ny) * double(nx) * double(ny));
  std::vector<std::vector<float>> intensities(size_t(workers), std::vector<float>(mReflections.size()));
  const auto direction = [&](int index, int worker, MultisliceRun& run) {
    const CBEDBeamDirection d = mDirections[size_t(index)];
    PropagatorSettings settings = mPropagation;
    mFrame->GridLaueCentre(d.kx, d.ky, settings.tiltX, settings.tiltY);
    TiltPropagator(run.Propagator(), *untilted, settings);
    run.SetPlaneWave();
    if (!run.Run(mGratings, mTotalSlices)) return false;
    run.TransformWaveForward();
    const Cmplx* wave = run.Wave().ComplexData();
    std::vector<float>& own = intensities[size_t(worker)];
    for (size_t i = 0; i < mReflections.size(); ++i) {
      const CBEDOutputReflection& g = mReflections[i];
      const Cmplx& v = wave[int64_t(wrapped(g.row, ny)) * nx + wrapped(g.column, nx)];
      own[i] = float((double(v.re) * v.re + double(v.im) * v.im) * norm);
    }
    take(worker, index, own);
    return true;
  };
  return RunMultislicesOnWorkers(count, workers, *plans, nx, ny, direction);
}

// ---- the calculation ------------------------------------------------------------------------------

bool TCBEDSimulation::CalculateMultisliceCBEDPattern() {
  QElapsedTimer timer;
  timer.start();
  MultisliceCBEDRun run(*this);
  if (!run.Prepare()) {
    if (gAbort) WriteStatus("Cancelled");
    return false;
  }

  const CBEDRecord& record = *fCBEDRecord;
  const int count = int(run.Directions().size());
  const int width = run.OutputWidth(), height = run.OutputHeight();
  Report(QString::asprintf("\nMultislice CBED: %d beam directions, %d slices each, %d output reflections\n", count,
                           run.TotalSlices(), int(run.Reflections().size())));
  Report(CBEDConvergenceText(record) + QString::asprintf(", %g 1/A per pixel\n", run.Frame().PixelSize()));
  Report(QString::asprintf("Beams: every reflection within g-max %g 1/A of the %d x %d grid; %s\n",
                           double(record.gMaxCalculation), fNx, fNy,
                           CBEDAbsorptionText(*fSpecimen).toLatin1().constData()));
  WriteStatus("Calculating Pattern...");
  openProgressDialog("Calculating CBED Pattern", "Multislice -- this may take a long time...");
  startTimer("Calculating Pattern...", count);

  // One partial pattern per worker, made by the worker at its first
  // direction; the directions of a worker add into it without a lock.
  const int workers = useConcurrentCalculation ? std::clamp(EngineThreadCount(), 1, std::max(count, 1)) : 1;
  std::vector<std::unique_ptr<TArray>> partial(static_cast<size_t>(workers));
  const std::vector<CBEDOutputReflection>& reflections = run.Reflections();
  const std::vector<CBEDBeamDirection>& directions = run.Directions();
  std::atomic<int> directionsDone{0};
  const auto add = [&](int worker, int index, const std::vector<float>& intensities) {
    std::unique_ptr<TArray>& own = partial[size_t(worker)];
    if (!own) {
      own = std::make_unique<TArray>(width, height, RealArraySpace);
      if (!own->data) throw std::bad_alloc();
      std::fill(own->data, own->data + own->FloatCount(), 0.0f);
    }
    const CBEDBeamDirection d = directions[size_t(index)];
    for (size_t i = 0; i < reflections.size(); ++i) {
      const int x = reflections[i].px + d.kx, y = reflections[i].py - d.ky;
      if (x >= 0 && x < width && y >= 0 && y < height) own->data[int64_t(y) * width + x] += intensities[i];
    }
    // The line names the directions done; the display adds the time left.
    const int finished = ++directionsDone;
    char text[96];
    std::snprintf(text, sizeof text, "Calculating Pattern: %d of %d beam directions", finished, count);
    addCyclesCompleted(1, true, text);
  };
  const bool done = run.RunDirections(workers, add);
  // The workers' last lines may arrive out of order: the count as it ends.
  if (done) {
    const QByteArray last = QString::asprintf("Calculating Pattern: %d of %d beam directions", directionsDone.load(), count)
                                .toLatin1();
    addCyclesCompleted(0, true, last.constData());
  }
  stopTimer();
  closeProgressDialog();
  if (!done) {
    if (gAbort) {
      WriteStatus("Cancelled");
    } else {
      PutMessage(OutOfMemoryText("calculating the multislice CBED pattern", 0));
    }
    return false;
  }

  partial.erase(std::remove(partial.begin(), partial.end(), nullptr), partial.end());
  if (partial.empty()) return false;
  SumPartialResults(partial);
  auto* image = new TImage(partial.front().get(), 90.0f);
  const float t = float(run.Frame().PixelSize());
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
  image->mCalibrationX = image->mCalibrationY = t;
  image->mPhysicalWidth = float(width) * t;
  image->mPhysicalHeight = float(height) * t;
  image->SetName("Calculated CBED Pattern (multislice)");
  Report(QString::asprintf("Multislice CBED pattern calculated in %.1f s\n", double(timer.elapsed()) / 1000.0));
  ShowSimulationImage(*this, image);
  return true;
}
