// Images through the objective lens: the thickness x focus series of a
// simulation from the exit waves of ".mout" into ".iout" (linear or
// non-linear imaging), the image-plane waves into ".hout", the image-beam
// list and the coherent transfer function.
//
// Linear images of one thickness are independent of each other: they are
// formed in parallel batches over the part threads (one transfer function and
// one inverse transform per image, all on one shared FFTW plan pair) and
// written in focus order, so the records stay thickness-major. Every value
// of χ and of the envelopes comes from TransferFunction.

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TDisplaySettings.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/WorkArrays.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "simulation/specimen/TSpecimen.h"

int32_t gImageNumber = 0;
int32_t gTotalImages = 0;

namespace {

// Images above this many pixels are timed and shown in the progress dialog
// when formed non-linearly.
constexpr int64_t kProgressPixels = 62720;

bool activePhasePlate(const TMicroscope& m) { return m.phasePlate && m.phasePlate->active; }

// Fills out (complex, nx x ny, unshifted order) with E_t E_s e^(-iχ) at the
// evaluator's focus; zero at and beyond the smaller of g-max and Nyquist.
// χ and the envelopes are taken about the microscope's optic-axis centre
// (h0, k0 in frequency pixels; a beam tilt), the cut about g = 0.
void fillTransferFunction(const TSimulation& s, const TransferFunction& tf, TArray& out) {
  const int nx = s.fNx, ny = s.fNy;
  const double h0 = s.fMicroscope->opticAxisH, k0 = s.fMicroscope->opticAxisK;
  const double aStar = s.fSpecimen->mAStar, bStar = s.fSpecimen->mBStar;
  const double limitX = nx / 2 * aStar, limitY = ny / 2 * bStar;
  const double g2max = std::min({limitX * limitX, limitY * limitY, double(s.fGMax) * double(s.fGMax)});
  Cmplx* d = out.ComplexData();
  for (int j = 0; j < ny; ++j) {
    const int k = j > ny / 2 ? j - ny : j;
    for (int i = 0; i < nx; ++i) {
      const int h = i > nx / 2 ? i - nx : i;
      double kx, ky;
      s.FrequencyComponents(h, k, &kx, &ky);
      Cmplx& v = d[int64_t(j) * nx + i];
      if (kx * kx + ky * ky >= g2max) {
        v = Cmplx{0.0f, 0.0f};
        continue;
      }
      if (h0 != 0.0 || k0 != 0.0) s.FrequencyComponents(h - h0, k - k0, &kx, &ky);
      const double chi = tf.Chi(kx, ky);
      const double e = tf.Envelope(kx, ky);
      v = Cmplx{float(e * std::cos(chi)), float(-e * std::sin(chi))};
    }
  }
  out.storageMode = ReciprocalSpaceStorage;
  out.InvalidateStatistics();
}

// out = spectrum x transfer function at focus / (nx ny): the spectrum of the
// image-plane wave.
void lensedSpectrum(const TSimulation& s, const TArray& spectrum, float focus, TArray& out) {
  TransferFunction tf(*s.fMicroscope);
  tf.SetFocus(focus);
  fillTransferFunction(s, tf, out);
  out *= spectrum;
  out /= float(double(s.fNx) * double(s.fNy));
  out.storageMode = ReciprocalSpaceStorage;
}

// The working arrays and open files of one image run, freed on every way out.
class ImageRunScope {
public:
  explicit ImageRunScope(TSimulation& s) : sim(s) {}
  ~ImageRunScope() { release(); }
  ImageRunScope(const ImageRunScope&) = delete;
  ImageRunScope& operator=(const ImageRunScope&) = delete;

  bool allocate() {
    release();
    return AllocateImageRunArrays(sim, plans);
  }

  // The transfer array of an active phase plate, in unshifted storage.
  void makePhasePlate() {
    delete sim.fPhasePlate;
    sim.fPhasePlate = nullptr;
    const TSpecimen& sp = *sim.fSpecimen;
    const float du = float(1.0 / (sp.mA * sp.mSinBeta));
    const float dv = float(1.0 / (sp.mB * sp.mSinAlpha));
    const float gamma = float(sp.mGamma * 180.0 / kPi);
    try {
      sim.fPhasePlate = PhasePlate(sim.fNx, sim.fNy, du, dv, gamma, sim.fMicroscope->phasePlate);
    } catch (...) {
      sim.fPhasePlate = nullptr;
    }
    if (sim.fPhasePlate) sim.fPhasePlate->ConvertToReciprocalSpaceStorage();
  }

  void release() {
    sim.CloseImageFile();
    sim.CloseImagePlaneXWFFile();
    sim.CloseExitWaveFunctionFile();
    ReleaseImageRunArrays(sim);
    if (timed) {
      sim.stopTimer();
      sim.fImageTasksCounted = false;
      timed = false;
    }
  }

  TSimulation& sim;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  bool timed = false;
};

// Reads exit-wave record t into fWaveFunction and transforms it; "Error
// reading ..." when the record is missing, since skipping it would shift
// every later image away from its thickness.
bool loadExitWaveSpectrum(TSimulation& s, int t, const FFTWFloatPlanPair& plans) {
  if (!s.LoadExitWaveFunction(t)) {
    PutMessage(QString::asprintf("Error reading the exit wave of thickness %.2f A (record %d of %d) from %s",
                                 double(s.ExitWaveThickness(t)), t + 1, s.fNumThickness,
                                 QFileInfo(s.ResultFilePath(".mout")).fileName().toUtf8().constData()));
    return false;
  }
  s.fWaveFunction->storageMode = RealSpaceStorage;
  s.fWaveFunction->FFT(plans.forward);
  return true;
}

// Forms the linear images (intensity) or image-plane waves (complex) of the
// focus values of one thickness, batch by batch, and hands each to write in
// focus order. False when stopped, when an array could not be made or when
// write fails.
bool formLinearSeries(TSimulation& s, const FFTWFloatPlanPair& plans, bool intensity, bool verbose,
                      const char* statusFormat, const std::function<bool(TArray&)>& write) {
  const int threads = TSimulation::useConcurrentCalculation ? std::max(1, EngineThreadCount()) : 1;
  const int batch = std::min(threads, s.fNumFocus);
  std::vector<std::unique_ptr<TArray>> images;
  for (int b = 0; b < batch; ++b) {
    images.emplace_back(NewWorkArray(s.fNx, s.fNy, ComplexArraySpace));
    if (!images.back()) return false;
  }
  const TArray& spectrum = *s.fWaveFunction;
  for (int first = 0; first < s.fNumFocus; first += batch) {
    const int n = std::min(batch, s.fNumFocus - first);
    for (int b = 0; b < n; ++b) {
      ++gImageNumber;
      const QByteArray text = QString::asprintf(statusFormat, gImageNumber, gTotalImages).toLatin1();
      if (verbose) WriteStatus(text.constData());
      s.setStatus(text.constData());
    }
    ProcessEngineEvents();
    if (gAbort) return false;
    auto form = [&](int b) {
      TArray& out = *images[size_t(b)];
      out.MakeComplex();
      lensedSpectrum(s, spectrum, s.fFocusStart + float(first + b) * s.fFocusStep, out);
      out.IFFT(plans.backward, true, false);
      if (intensity) out.Intensity(false);
      out.storageMode = RealSpaceStorage;
    };
    RunForEachIndex(n, form);
    if (gAbort) return false;
    for (int b = 0; b < n; ++b) {
      s.fCurrentFocus = s.fFocusStart + float(first + b) * s.fFocusStep;
      if (!write(*images[size_t(b)])) return false;
    }
  }
  return true;
}

// Appends an array to an open result file through the simulation's writer
// of fImage, keeping fImage as it was.
bool writeAsImage(TSimulation& s, TArray& a, bool imagePlane) {
  TArray* kept = s.fImage;
  s.fImage = &a;
  const bool ok = imagePlane ? s.StoreImagePlaneWave() : s.StoreImage();
  s.fImage = kept;
  if (!ok)
    PutMessage("Error writing the file " +
               QFileInfo(s.ResultFilePath(imagePlane ? ".hout" : ".iout")).fileName() + ": the disk may be full");
  return ok;
}

} // namespace

// ---- geometry ----------------------------------------------------------------------------------

void TSimulation::FrequencyComponents(double h, double k, double* kx, double* ky) const {
  const double aStar = fSpecimen ? fSpecimen->mAStar : 0.0, bStar = fSpecimen ? fSpecimen->mBStar : 0.0;
  const double cosG = fSpecimen ? fSpecimen->mCosGammaStar : 0.0, sinG = fSpecimen ? fSpecimen->mSinGammaStar : 1.0;
  *kx = h * aStar + k * bStar * cosG;
  *ky = k * bStar * sinG;
}

float TSimulation::ExitWaveThickness(int t) const {
  // The multislice writes every output thickness start + t step and, last,
  // the final thickness when it is not itself on the grid.
  if (fNumThickness <= 1 || t >= fNumThickness - 1) return fThicknessEnd;
  return fThicknessStart + float(t) * fThicknessStep;
}

// ---- transfer function and linear imaging ------------------------------------------------------------

TArray* TSimulation::CalculateCTF() {
  if (!fSpecimen || !fMicroscope || fNx <= 0 || fNy <= 0) return nullptr;
  TArray* ctf = NewWorkArray(fNx, fNy, ComplexArraySpace);
  if (!ctf) return nullptr;
  TransferFunction tf(*fMicroscope);
  tf.SetFocus(fCurrentFocus);
  fillTransferFunction(*this, tf, *ctf);
  return ctf;
}

void TSimulation::ApplyKinematicalLens(bool verbose) {
  if (!fImage || !fWaveFunction || !fSpecimen || !fMicroscope) return;
  if (verbose)
    WriteStatus(QString::asprintf("Calc. Image %d of %d (%d beams)", gImageNumber, gTotalImages, fNumImageBeams)
                    .toLatin1()
                    .constData());
  fImage->MakeComplex();
  lensedSpectrum(*this, *fWaveFunction, fCurrentFocus, *fImage);
}

// ---- the image-beam list ------------------------------------------------------------------------------

void TSimulation::SetImageReflections() {
  fNumImageBeams = 0;
  if (!fWaveFunction || !fImageBeams || !fImageBeamH || !fImageBeamK || !fMicroscope || !fSpecimen) return;
  if (fPhasePlate) *fWaveFunction *= *fPhasePlate;
  const TMicroscope& m = *fMicroscope;
  const double inner2 = double(m.innerAperture) * m.innerAperture;
  const double outer2 = double(m.outerAperture) * m.outerAperture;
  const double threshold = std::pow(10.0, -double(m.minIntensityExponent));
  const double scale = 1.0 / (double(fNx) * double(fNy));
  const int capacity = int(fImageBeams->Count());
  const Cmplx* psi = fWaveFunction->ComplexData();
  Cmplx* beams = fImageBeams->ComplexData();
  for (int h = -fNx / 2; h <= fNx / 2; ++h) {
    for (int k = -fNy / 2; k <= fNy / 2; ++k) {
      double kx, ky;
      FrequencyComponents(h - double(m.apertureH), k - double(m.apertureK), &kx, &ky);
      const double r2 = kx * kx + ky * ky;
      if (r2 < inner2 || r2 > outer2) continue;
      const int i = (h % fNx + fNx) % fNx, j = (k % fNy + fNy) % fNy;
      const Cmplx& v = psi[int64_t(j) * fNx + i];
      const double re = v.re * scale, im = v.im * scale;
      if (re * re + im * im <= threshold || fNumImageBeams >= capacity) continue;
      beams[fNumImageBeams] = Cmplx{float(re), float(im)};
      fImageBeamH[fNumImageBeams] = h;
      fImageBeamK[fNumImageBeams] = k;
      ++fNumImageBeams;
    }
  }
}

// ---- the image series ------------------------------------------------------------------------------

bool TSimulation::CalculateImages(bool verbose) {
  if (!fSpecimen || !fMicroscope || fNx <= 0 || fNy <= 0 || fNumThickness < 1 || fNumFocus < 1) return false;
  ImageRunScope scope(*this);
  if (!scope.allocate()) return false;
  if (fDisplaySettings) {
    fDisplaySettings->montageStartFocus = 1, fDisplaySettings->montageFocusStep = 1;
    fDisplaySettings->montageEndFocus = int16_t(fNumFocus);
    fDisplaySettings->montageStartThickness = 1, fDisplaySettings->montageThicknessStep = 1;
    fDisplaySettings->montageEndThickness = int16_t(fNumThickness);
  }
  const bool linear = fKinematicalImaging;
  // With an active phase plate every image is an incoherent sum over the
  // tilts of the convergence disc (7 rings when the convergence is above 0),
  // with the plate moving with each tilt (IncoherentImages.cpp).
  const bool plate = activePhasePlate(*fMicroscope);
  const int plateRings = fMicroscope->divergence > 0.0f ? 7 : 1;
  if (plate) scope.makePhasePlate();
  gImageNumber = 0;
  gTotalImages = fNumFocus * fNumThickness;

  if (!linear && !plate && int64_t(fNx) * fNy > kProgressPixels) {
    if (verbose) openProgressDialog("Calculating Images(s)", "");
    startTimer("Calculating Images(s)", gTotalImages * std::max(1, EngineThreadCount()));
    scope.timed = true;
    fImageTasksCounted = true;
  }
  if (!OpenImageFile(kWriteFile) || !OpenExitWaveFunctionFile(kReadFile)) return false;

  const FFTWFloatPlanPair& plans = *scope.plans;
  for (int t = 0; t < fNumThickness; ++t) {
    if (verbose) WriteStatus("Reading File...");
    fCurrentThickness = ExitWaveThickness(t);
    if (!loadExitWaveSpectrum(*this, t, plans)) return false;
    if (verbose) {
      WriteStatus("-IMAGE- FFT on the WaveFunction..");
      WriteStatus(QString::asprintf("Image# %d (%d): Sorting Reflections", gImageNumber + 1, gTotalImages)
                      .toLatin1()
                      .constData());
    }
    if (plate) {
      for (int f = 0; f < fNumFocus; ++f) {
        fCurrentFocus = fFocusStart + float(f) * fFocusStep;
        ++gImageNumber;
        const QByteArray text =
            QString::asprintf("Calculating: image # %d of %d...", gImageNumber, gTotalImages).toLatin1();
        if (verbose) WriteStatus(text.constData());
        setStatus(text.constData());
        ProcessEngineEvents();
        if (gAbort) return false;
        if (!CalculateIncoherentlySummedImages(plateRings, 1)) return false;
        if (!writeAsImage(*this, *fImage, false)) return false;
        fImage->MakeComplex();
      }
      continue;
    }
    SetImageReflections();
    if (linear) {
      if (!formLinearSeries(*this, plans, true, verbose, "Calculating: image # %d of %d...",
                            [this](TArray& image) { return writeAsImage(*this, image, false); }))
        return false;
      continue;
    }
    for (int f = 0; f < fNumFocus; ++f) {
      fCurrentFocus = fFocusStart + float(f) * fFocusStep;
      ++gImageNumber;
      const QByteArray text = QString::asprintf("Calculating: image # %d of %d...", gImageNumber, gTotalImages).toLatin1();
      if (verbose) WriteStatus(text.constData());
      setStatus(text.constData());
      ProcessEngineEvents();
      if (gAbort) return false;
      if (useConcurrentCalculation)
        CalculateConcurrentImage();
      else
        ApplyLens(verbose);
      if (gAbort) return false;
      fImage->IFFT(plans.backward, true, false);
      fImage->ConvertToFloat();
      fImage->storageMode = RealSpaceStorage;
      if (!writeAsImage(*this, *fImage, false)) return false;
      fImage->MakeComplex();
    }
  }
  // Only a finished series replaces the earlier ".iout".
  if (!FinishImageFile()) return false;
  if (verbose) WriteStatus("IDLE");
  return true;
}

bool TSimulation::CalculateImagePlaneWaveFunctions() {
  if (!fSpecimen || !fMicroscope || fNx <= 0 || fNy <= 0 || fNumThickness < 1 || fNumFocus < 1) return false;
  ImageRunScope scope(*this);
  if (!scope.allocate()) {
    PutMessage("Failed to allocate requested memory");
    return false;
  }
  if (activePhasePlate(*fMicroscope)) scope.makePhasePlate();
  WriteStatus("Calculating Image Plane XWF");
  if (!OpenImagePlaneXWFFile(kWriteFile) || !OpenExitWaveFunctionFile(kReadFile)) return false;
  gImageNumber = 0;
  gTotalImages = fNumFocus * fNumThickness;
  const FFTWFloatPlanPair& plans = *scope.plans;
  for (int t = 0; t < fNumThickness; ++t) {
    WriteStatus("Reading File...");
    fCurrentThickness = ExitWaveThickness(t);
    if (!loadExitWaveSpectrum(*this, t, plans)) return false;
    WriteStatus("-IMAGE- FFT on the WaveFunction..");
    WriteStatus(
        QString::asprintf("Image# %d (%d): Sorting Reflections", gImageNumber + 1, gTotalImages).toLatin1().constData());
    SetImageReflections();
    if (!formLinearSeries(*this, plans, false, true, "IMAGE: Calc. image #%d of %d",
                          [this](TArray& wave) { return writeAsImage(*this, wave, true); }))
      return false;
  }
  if (!FinishImagePlaneXWFFile()) return false;
  WriteStatus("IDLE");
  return true;
}
