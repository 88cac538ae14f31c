// Images summed incoherently over a disc of beam tilts and over focus values
// drawn from the focus spread: partial spatial and temporal coherence made
// explicit. Every term is a linear image (ApplyKinematicalLens) with the
// optic axis moved to the tilt; the microscope is changed for the sum and
// restored from a copy on every way out.
//
// The two-argument form sums one image from the wave spectrum in
// fWaveFunction (CalculateImages uses it for every image when the microscope
// has an active phase plate, which then moves with each tilt); the command
// form reads the exit waves of ".mout" and shows one averaged image per
// (thickness, focus) pair.

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "simulation/multislice/CellImageRows.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/SimulationCommands.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/WorkArrays.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

bool activePlate(const TMicroscope& m) { return m.phasePlate && m.phasePlate->active; }

constexpr char kSummingText[] = "Summing the images over the beam tilts";

// A sum takes one tilt ring (the untilted beam) up to the most, and one focus
// value or more; otherwise the message says why and the answer is false.
bool SumCountsUsable(int rings, int focusValues) {
  if (rings > kMostIncoherentTiltRings) {
    PutMessage(
        QString::asprintf("An incoherent sum takes at most %d tilt rings, not %d", kMostIncoherentTiltRings, rings));
    return false;
  }
  if (focusValues > kMostIncoherentFocusValues) {
    PutMessage(QString::asprintf("An incoherent sum takes at most %d focus values, not %d", kMostIncoherentFocusValues,
                                 focusValues));
    return false;
  }
  if (rings >= 1 && focusValues >= 1) return true;
  PutMessage("An incoherent sum needs at least one tilt ring and one focus value");
  return false;
}

} // namespace

// Everything a sum changes, put back on every way out: the microscope (from
// a copy), the imaging route, the focus and the status line.
struct IncoherentSum::Restore {
  explicit Restore(TSimulation& s)
      : sim(s), microscope(*s.fMicroscope), kinematical(s.fKinematicalImaging), focus(s.fCurrentFocus) {}
  ~Restore() {
    *sim.fMicroscope = microscope;
    sim.fKinematicalImaging = kinematical;
    sim.fCurrentFocus = focus;
    WriteStatus("IDLE");
  }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

  TSimulation& sim;
  const TMicroscope microscope;
  const bool kinematical;
  const float focus;
};

std::vector<TiltPoint> IncoherentTiltPoints(int rings) {
  std::vector<TiltPoint> points;
  if (rings <= 1) return {TiltPoint{0, 0}};
  for (int u = -rings; u <= rings; ++u)
    for (int v = -rings; v <= rings; ++v)
      if (u * u + v * v <= rings * rings) points.push_back({u, v});
  return points;
}

double IncoherentFocusValue(double nominalFocus, double focusSpread) {
  // The spread is a half width at half maximum; the Gaussian's standard
  // deviation is Δ/√(2 ln 2).
  if (focusSpread == 0.0) return nominalFocus;
  return nominalFocus + focusSpread / std::sqrt(2.0 * std::log(2.0)) * gasdev();
}

TiltDisc TSimulation::IncoherentTiltDisc(int rings) const {
  TiltDisc disc;
  if (!fMicroscope || !fSpecimen || rings < 1) return disc;
  const double lambda = ElectronWavelength(double(fMicroscope->voltage));
  disc.step = double(fMicroscope->divergence) / (double(rings) * lambda);
  const double beta = (double(fSpecimen->GetSpecimenGamma()) - 90.0) * kPi / 180.0;
  disc.cosBeta = std::cos(beta);
  disc.tanBeta = std::tan(beta);
  disc.aStar = fSpecimen->mAStar;
  disc.bStar = fSpecimen->mBStar;
  disc.points = IncoherentTiltPoints(rings);
  return disc;
}

void TiltDisc::OpticAxis(const TiltPoint& p, double* h0, double* k0) const {
  *h0 = aStar > 0.0 ? step * p.u / cosBeta / aStar : 0.0;
  *k0 = bStar > 0.0 ? step * (p.v - p.u * tanBeta) / bStar : 0.0;
}

// The phase plate of the current microscope centred on the optic axis
// (h0, k0), in reciprocal storage, into fPhasePlate (reusing its array).
void TSimulation::placePhasePlate(double h0, double k0) {
  const TSpecimen& sp = *fSpecimen;
  const float du = float(1.0 / (sp.mA * sp.mSinBeta));
  const float dv = float(1.0 / (sp.mB * sp.mSinAlpha));
  const float gamma = float(sp.mGamma * 180.0 / kPi);
  // The plate's grid has its rows running upwards (row 0 at the top), the
  // wave spectrum's k downwards: the centre at frequency k0 lies at -k0 dv.
  const float x0 = float(h0 * du), y0 = float(-k0 * dv);
  TArray* plate = nullptr;
  try {
    plate = PhasePlate(fNx, fNy, du, dv, gamma, x0, y0, fMicroscope->phasePlate, fPhasePlate);
  } catch (...) {
    plate = nullptr;
  }
  if (!plate) return;
  fPhasePlate = plate;
  fPhasePlate->ConvertToReciprocalSpaceStorage();
}

bool TSimulation::CalculateIncoherentlySummedImages(int tiltRings, int focusValues) {
  if (!SumCountsUsable(tiltRings, focusValues)) return false;
  if (!fMicroscope || !fSpecimen || !fWaveFunction || !fImage || fNx <= 0 || fNy <= 0) return false;
  std::unique_ptr<TArray> accumulator(NewWorkArray(fNx, fNy, RealArraySpace));
  if (!accumulator) return false;
  *accumulator = 0.0f;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!plans->isValid()) return false;

  const int total = gTotalImages > 0 ? gTotalImages : 1;
  const int imageNumber = gImageNumber > 0 ? gImageNumber : 1;
  IncoherentSum sum(*this, tiltRings, focusValues);
  if (!sum.Begin()) return false;
  const bool ok = sum.Accumulate(*accumulator, *plans, fCurrentFocus, imageNumber, total, false);
  sum.End();
  if (!ok) return false;
  *accumulator /= float(sum.Terms());
  *fImage = *accumulator;
  fImage->storageMode = RealSpaceStorage;
  return true;
}

// ---- one sum over tilts and focus values ------------------------------------------------------------

IncoherentSum::IncoherentSum(TSimulation& simulation, int tiltRings, int focusValues)
    : sim(simulation), rings(tiltRings), focusCount(focusValues) {}

IncoherentSum::~IncoherentSum() { End(); }

bool IncoherentSum::Begin() {
  End();
  restore = std::make_unique<Restore>(sim);
  TMicroscope& m = *sim.fMicroscope;
  spread = m.delta;
  disc = sim.IncoherentTiltDisc(rings);
  if (focusCount > 1) m.delta = 0.0f;
  if (rings >= 2) m.divergence = 0.0f;
  sim.fKinematicalImaging = true;
  plate = activePlate(m);
  if (plate) {
    spectrum.reset(NewWorkArray(sim.fNx, sim.fNy, ComplexArraySpace));
    if (!spectrum) {
      End();
      return false;
    }
    *spectrum = *sim.fWaveFunction;
  } else {
    sim.SetImageReflections();
  }
  return true;
}

void IncoherentSum::End() {
  spectrum.reset();
  restore.reset();
}

bool IncoherentSum::Accumulate(TArray& accumulator, const FFTWFloatPlanPair& plans, float nominalFocus, int imageNumber,
                               int totalImages, bool showProgress) {
  TMicroscope& m = *sim.fMicroscope;
  const int n = int(disc.points.size());
  for (int t = 0; t < n; ++t) {
    double h0 = 0.0, k0 = 0.0;
    disc.OpticAxis(disc.points[size_t(t)], &h0, &k0);
    m.opticAxisH = float(h0), m.opticAxisK = float(k0);
    m.opticAxisCentreH = h0, m.opticAxisCentreK = k0;
    WriteStatus(QString::asprintf("IMAGE:Tilt %d of %d image #%d of %d", t + 1, n, imageNumber, totalImages)
                    .toLatin1()
                    .constData());
    ProcessEngineEvents();
    if (plate) {
      // The plate moves with the optic axis; linear imaging needs no beam
      // list, so the displaced plate multiplies the kept spectrum directly.
      sim.placePhasePlate(h0, k0);
      *sim.fWaveFunction = *spectrum;
      if (sim.fPhasePlate) *sim.fWaveFunction *= *sim.fPhasePlate;
    }
    for (int j = 1; j <= focusCount; ++j) {
      if (focusCount > 1 || showProgress)
        WriteStatus(QString::asprintf("IMAGE:Tilt %d(%d), Focus %d(%d),  Image #%d of %d", t + 1, n, j, focusCount,
                                      imageNumber, totalImages)
                        .toLatin1()
                        .constData());
      sim.fCurrentFocus = j == 1 ? nominalFocus : float(IncoherentFocusValue(nominalFocus, spread));
      ProcessEngineEvents();
      if (gAbort) return false;
      sim.ApplyKinematicalLens(false);
      if (gAbort) return false;
      sim.fImage->IFFT(plans.backward, true, false);
      sim.fImage->Intensity(false);
      accumulator += *sim.fImage;
      sim.fImage->MakeComplex();
    }
    if (showProgress) sim.addCyclesCompleted(1, true, kSummingText);
  }
  if (plate) *sim.fWaveFunction = *spectrum;
  return true;
}

int64_t IncoherentSum::Terms() const { return int64_t(disc.points.size()) * focusCount; }

// ---- the command ---------------------------------------------------------------------------------

bool TSimulation::CalculateIncoherentlySummedImages() {
  if (!fMicroscope || !fSpecimen) return false;
  IncoherentImageOptions options;
  if (!EditIncoherentImageOptions(options, "Calculate Incoherent Images -  " + QFileInfo(fPath).completeBaseName()))
    return false;
  // No tilt ring, like one, is the untilted beam alone.
  const int rings = options.numTiltBins == 0 ? 1 : options.numTiltBins;
  const int focusValues = options.numFocusConfigs;
  if (!SumCountsUsable(rings, focusValues)) return false;

  // Missing results are calculated first; the images come from the next use
  // of the command.
  if (!(fStatus & kStatusPotentials)) {
    if (!CalculatePotential(true)) {
      PutMessage("An Error occurred while calculating the Potential");
      WriteStatus("Idle");
      return false;
    }
    fStatus = kStatusNothing | kStatusPotentials;
    SaveSimulationDocument(*this);
  }
  if (!(fStatus & kStatusExitWaves)) {
    if (!CalculateExitWaveFunctions(true)) {
      PutMessage("An Error occurred while calculating the Exit Waves");
      WriteStatus("Idle");
      return false;
    }
    fStatus = kStatusNothing | kStatusPotentials | kStatusExitWaves;
    SaveSimulationDocument(*this);
    ReportOnItsOwnLine("The exit waves are calculated; choose Image(s) (incoherent summation)... again for the images\n");
    return false;
  }
  if (fNx <= 0 || fNy <= 0 || fNumThickness < 1 || fNumFocus < 1) return false;

  ImageSumArrays arrays(*this);
  if (!arrays.allocate()) return false;
  if (activePlate(*fMicroscope)) placePhasePlate(0.0, 0.0);
  gImageNumber = 0;
  gTotalImages = fNumFocus * fNumThickness;
  if (!OpenExitWaveFunctionFile(kReadFile)) return true;

  const FFTWFloatPlanPair& plans = *arrays.plans;
  IncoherentSum sum(*this, rings, focusValues);
  const SimulationCell cell = SimulationCellOf(*this);
  const auto sumSeries = [&] {
    for (int t = 0; t < fNumThickness; ++t) {
      WriteStatus("Reading File...");
      fCurrentThickness = ExitWaveThickness(t);
      if (!LoadExitWaveFunction(t)) {
        PutMessage(QString::asprintf("Error reading the exit wave of thickness %.2f A (record %d of %d) from %s",
                                     double(fCurrentThickness), t + 1, fNumThickness,
                                     QFileInfo(ResultFilePath(".mout")).fileName().toUtf8().constData()));
        return false;
      }
      fWaveFunction->storageMode = RealSpaceStorage;
      fWaveFunction->FFT(plans.forward);
      if (!sum.Begin()) return false;
      for (int f = 0; f < fNumFocus; ++f) {
        const float focus = fFocusStart + float(f) * fFocusStep;
        ++gImageNumber;
        *arrays.accumulator = 0.0f;
        if (!sum.Accumulate(*arrays.accumulator, plans, focus, gImageNumber, gTotalImages, true)) return false;
        *arrays.accumulator /= float(sum.Terms());
        std::unique_ptr<TImage> image = ShownCellImage(*arrays.accumulator, cell, [&](std::unique_ptr<TImage>& i) {
          i->Repeat(std::max(1, options.nX), std::max(1, options.nY));
          return true;
        });
        image->SetName(QString::asprintf("Image %d", gImageNumber));
        ShowImportedImage(image.release());
      }
      sum.End();
    }
    return true;
  };
  // The bar counts the tilts summed over every image of the series.
  const int64_t cycles = int64_t(gTotalImages) * int64_t(IncoherentTiltPoints(rings).size());
  openProgressDialog("Incoherent Summation", kSummingText);
  startTimer("Incoherent Summation", int(std::min<int64_t>(cycles, INT_MAX)));
  const bool completed = sumSeries();
  sum.End();
  stopTimer();
  closeProgressDialog();
  if (!completed && gAbort) {
    // The images finished before the stop stay; the one being summed is dropped.
    const int made = std::max(0, gImageNumber - 1);
    Report(QString::asprintf("Stopped: the incoherent summation had finished %d of %d images; the partial sum of "
                             "image %d is dropped\n",
                             made, gTotalImages, gImageNumber));
  }
  return completed;
}

// ---- helpers ---------------------------------------------------------------------------------------

void CalibrateSimulationImage(TImage& image, float width, float height) {
  image.mPhysicalWidth = width;
  image.mPhysicalHeight = height;
  image.mCalibrationX = image.mWidth > 0 ? width / float(image.mWidth) : 1.0f;
  image.mCalibrationY = image.mHeight > 0 ? height / float(image.mHeight) : 1.0f;
  image.mCalibrationUnit = kAngstrom;
  image.UpdateCalibrationUnitString();
}

SimulationCell SimulationCellOf(const TSimulation& simulation) {
  SimulationCell cell;
  if (TSpecimen* specimen = simulation.fSpecimen) {
    cell.width = float(specimen->mA * specimen->mSinBeta);
    cell.height = float(specimen->mB * specimen->mSinAlpha);
    cell.gamma = specimen->GetSpecimenGamma();
  }
  return cell;
}

ImageSumArrays::ImageSumArrays(TSimulation& s) : sim(s) {}

ImageSumArrays::~ImageSumArrays() {
  sim.CloseExitWaveFunctionFile();
  ReleaseImageRunArrays(sim);
}

bool ImageSumArrays::allocate() {
  const bool made = AllocateImageRunArrays(sim, plans);
  accumulator.reset(NewWorkArray(sim.fNx, sim.fNy, RealArraySpace));
  return made && accumulator;
}
