// The weak-phase-object series: the projected potential's Fourier
// coefficients once, then one image per resolution limit from the beams
// inside it. No multislice, lens or result file is involved; the
// simulation's sampling is set for the finest resolution while the series
// runs and put back afterwards.

#include "simulation/multislice/WeakPhaseObject.h"
#include "simulation/multislice/CellImageRows.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/FrequencyIndex.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/TWPOCalculation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

using frequency_index::wrapped;

// The sampling a run changes, on the simulation and its specimen, put back
// exactly on every way out.
class SamplingScope {
public:
  explicit SamplingScope(TSimulation& s)
      : sim(s), gMax(s.fGMax), nx(s.fNx), ny(s.fNy), nz(s.fNz), specimenGMax(s.fSpecimen->mGMax),
        specimenNx(s.fSpecimen->mNx), specimenNy(s.fSpecimen->mNy), specimenNz(s.fSpecimen->mNz) {}
  ~SamplingScope() {
    delete sim.fPotential;
    sim.fPotential = nullptr;
    sim.fPhaseGrating = nullptr;
    sim.fGMax = gMax, sim.fNx = nx, sim.fNy = ny, sim.fNz = nz;
    TSpecimen& sp = *sim.fSpecimen;
    sp.mGMax = specimenGMax, sp.mNx = specimenNx, sp.mNy = specimenNy, sp.mNz = specimenNz;
  }
  SamplingScope(const SamplingScope&) = delete;
  SamplingScope& operator=(const SamplingScope&) = delete;

private:
  TSimulation& sim;
  float gMax;
  int nx, ny, nz;
  float specimenGMax;
  int32_t specimenNx, specimenNy, specimenNz;
};

} // namespace

void TWPOObjectInfo::Show() { WriteStatus(text); }

std::vector<WPOBeam> WPOBeamList(const TArray& coefficients, double aStar, double bStar, double cosGammaStar,
                                 double s, float endResolution) {
  std::vector<WPOBeam> beams;
  const int nx = coefficients.Width(), ny = coefficients.Height();
  if (!coefficients.IsComplex() || nx <= 0 || ny <= 0 || endResolution <= 0.0f) return beams;
  const double limit = 1.1 / (double(endResolution) * endResolution);
  const Cmplx* v = coefficients.ComplexData();
  for (int h = -int(int16_t(nx / 2)); h < int(int16_t(nx / 2)); ++h) {
    for (int k = -int(int16_t(ny / 2)); k < int(int16_t(ny / 2)); ++k) {
      const double g2 = h * h * aStar * aStar + k * k * bStar * bStar + 2.0 * h * k * aStar * bStar * cosGammaStar;
      if (!(g2 < limit)) continue;
      const Cmplx c = v[int64_t(wrapped(k, ny)) * nx + wrapped(h, nx)];
      if (!(std::abs(c.re) > 0.005f)) continue;
      WPOBeam beam;
      beam.amplitude = Cmplx{float(s * c.re), float(s * c.im)};
      if (g2 == 0.0) beam.amplitude.re = float(1.0 - s * c.re);
      beam.g2 = float(g2);
      beam.h = int16_t(h);
      beam.k = int16_t(k);
      // The list grows as needed: no estimate of its length can overflow it.
      beams.push_back(beam);
    }
  }
  std::stable_sort(beams.begin(), beams.end(), [](const WPOBeam& a, const WPOBeam& b) { return a.g2 < b.g2; });
  return beams;
}

bool WPOImage(const std::vector<WPOBeam>& beams, float resolution, TArray& image, int* lastBeam) {
  const int nx = image.Width(), ny = image.Height();
  *lastBeam = 0;
  std::unique_ptr<TArray> spectrum;
  try {
    spectrum = std::make_unique<TArray>(nx, ny, ComplexArraySpace);
  } catch (...) {
    return false;
  }
  if (!spectrum->data) return false;
  *spectrum = Cmplx{0.0f, 0.0f};
  const float limit = 1.0f / (resolution * resolution) + 0.001f;
  Cmplx* d = spectrum->ComplexData();
  for (size_t i = 0; i < beams.size() && beams[i].g2 <= limit; ++i) {
    d[int64_t(wrapped(beams[i].k, ny)) * nx + wrapped(beams[i].h, nx)] = beams[i].amplitude;
    *lastBeam = int(i);
  }
  spectrum->storageMode = ReciprocalSpaceStorage;
  WriteStatus("FFT to get image intensities");
  spectrum->IFFT(true, false);
  spectrum->Intensity(false);
  spectrum->storageMode = RealSpaceStorage;
  image = *spectrum;
  return true;
}

bool TSimulation::CalculateWeakPhaseObject() {
  if (!fSpecimen || !fMicroscope) return false;
  TWPOCalculation record;
  if (!EditWPOCalculation(record) || !ValidateWPOCalculation(record)) return false;

  SamplingScope sampling(*this);
  const float endResolution = record.endResolution;
  if (!(endResolution > 0.0f)) {
    PutMessage("The end resolution of a weak-phase-object series must be above 0");
    return false;
  }
  fGMax = 1.0f / endResolution;
  fSpecimen->SetCalculationSize(&fGMax, &fNx, &fNy, &fNz);
  try {
    fPotential = new TArray(fNx, fNy, ComplexArraySpace);
  } catch (...) {
    fPotential = nullptr;
  }
  if (!fPotential || !TArray::AssertArray(&fPotential)) {
    PutMessage("Error allocating space for the WPO calculation");
    return false;
  }
  fSpecimen->CalculateWPOPotential(fPotential);

  // The coefficients are Fourier-series coefficients in volts and the
  // inverse transform is unscaled, so a beam's weak-phase amplitude is
  // -2σt·V(g) with no grid factor.
  const double s = -2.0 * RunInteractionConstant() * double(record.phaseFactor);
  const std::vector<WPOBeam> beams =
      WPOBeamList(*fPotential, fSpecimen->mAStar, fSpecimen->mBStar, fSpecimen->mCosGammaStar, s, endResolution);
  if (beams.empty()) {
    PutMessage("No reflections above the threshold");
    return true;
  }

  const bool stackMode = record.asImageStack;
  std::unique_ptr<TImageStack> stack;
  if (stackMode)
    stack = std::make_unique<TImageStack>();
  else
    BeginWPOMontage(*this);
  // Each cell of the image a by b (Å) at γ.
  const SimulationCell cell{float(fSpecimen->mA), float(fSpecimen->mB), float(fSpecimen->mGamma * 180.0 / kPi)};
  const float step = std::abs(record.resolutionStep);
  const int last = int(beams.size()) - 1;
  bool completed = true, result = true;
  float r = record.startResolution;
  while (r >= endResolution - 0.0001f) {
    ProcessEngineEvents();
    if (gAbort) {
      TakeBackTheStopOfTheWork();
      completed = false;
      break;
    }
    TArray intensities(fNx, fNy, RealArraySpace);
    int lastBeam = 0;
    if (!intensities.data || !WPOImage(beams, r, intensities, &lastBeam)) {
      completed = false;
      result = false;
      break;
    }
    TImage* image = ShownCellImage(intensities, cell, [&](std::unique_ptr<TImage>& i) {
                      i->Repeat(std::max(1, record.cellsX), std::max(1, record.cellsY));
                      return true;
                    }).release();
    const QByteArray label = QString::asprintf("WPO: Resolution=%.2f", double(r)).toLatin1();
    image->SetInfo(new TWPOObjectInfo(label.constData()));
    image->SetName(label.constData());
    image->mWindowMagnification = record.zoomFactor;
    if (stackMode) {
      stack->AddImage(image);
    } else if (!PlaceWPOMontageImage(*this, image)) {
      completed = false;
      break;
    }
    WriteStatus(QString::asprintf("WPO: Res = %4.2f", double(r)).toLatin1().constData());
    if (lastBeam == last)
      r = 0.0f;
    else if (record.autoDecrement)
      r = float(1.0 / std::sqrt(double(beams[size_t(lastBeam) + 1].g2)));
    else {
      // A step too small to lower the resolution (0 between equal limits)
      // ends the series after this image instead of repeating it.
      const float next = r - step;
      r = (next < r && next >= endResolution - 0.0001f) ? next : 0.0f;
    }
  }
  if (!stackMode) EndWPOMontage(*this);
  if (stackMode && completed && stack->NumberOfImages() > 0) {
    auto* volume = new TImage3D(stack.get());
    volume->SetName("WPO Images for " + QFileInfo(fFilePath).completeBaseName());
    stack.reset();
    ShowSimulationVolume(*this, volume);
  }
  return result;
}
