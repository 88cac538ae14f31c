#include "analysis/refinement/SimulationComparison.h"

#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

#include <QCoreApplication>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace simulation_comparison {

const char* MethodName(ComparisonMethod method) {
  switch (method) {
    case XcfRealSpace: return "real-space cross-correlation";
    case XcfReciprocalSpace: return "Fourier-space cross-correlation";
    case ChiSquare: return "chi-square";
    case RMS: return "RMS difference";
    case DifferenceImage: return "difference image";
    case FMAD: return "FMAD";
  }
  return "this method";
}

// What one walk needs besides its loop.
struct Walk {
  // The walk hands out events: a work of its own, so that a stop it sees
  // is the outer work's when it is a step of one.
  const WorkScope work{QStringLiteral("the comparison with the simulation")};
  TSimulation& simulation;
  TImage* experimental;
  TImage* sigma;
  ComparisonMethod method = gComparisonMethod;
  bool shiftForm = false;
  FRect area = gComparisonRect;
  int nx = 0, ny = 0, columns = 0, rows = 0;
  float specimenGamma = 90.0f;
  bool straighten = false;
  std::unique_ptr<TImage> result;
  std::unique_ptr<TImage> scratch;
  std::unique_ptr<ResidualImageDisplayHandle> residuals;
  int shiftX = 0, shiftY = 0;
  float extentX = 0.0f, extentY = 0.0f;  // of the specimen, Å
  bool wasCurrent = gCurrentSimulation == &simulation;
  bool gone = false;
  bool sizesDiffer = false;

  Walk(TSimulation& s, TImage* e, TImage* sg, int columnCount, int rowCount)
      : simulation(s), experimental(e), sigma(sg), columns(columnCount), rows(rowCount) {
    shiftForm = method == XcfReciprocalSpace && !gCalculateExactFTXCF && gEstimateImageShift;
    nx = s.fNx, ny = s.fNy;
    if (s.fSpecimen != nullptr) {
      specimenGamma = s.fSpecimen->GetSpecimenGamma();
      extentX = float(s.fSpecimen->mA * s.fSpecimen->mSinBeta);
      extentY = float(s.fSpecimen->mB * s.fSpecimen->mSinAlpha);
    }
    const int width = columns * (shiftForm ? 3 : 1);
    const std::vector<float> zeros(size_t(width) * rows, 0.0f);
    result = std::make_unique<TImage>(width, rows, FloatData, zeros.data(), 90.0f);
  }

  void makeScratch(bool complex) {
    const std::vector<float> zeros(size_t(nx) * ny * (complex ? 2 : 1), 0.0f);
    scratch = std::make_unique<TImage>(nx, ny, complex ? ComplexFloatData : FloatData, zeros.data(), specimenGamma);
    scratch->mSimulationSampling = true;
  }

  // Fills the scratch image with a simulated array of the simulation's size.
  void loadScratch(const TArray& array) {
    TImage& f = *scratch;
    const bool complex = array.IsComplex();
    if (f.Width() != array.Width() || f.Height() != array.Height() || f.IsComplex() != complex) makeScratch(complex);
    scratch->SetData(array.data, complex ? ComplexFloatData : FloatData, false);
    scratch->GetArray()->InvalidateStatistics();
    scratch->mMeanIsZero = false;
    scratch->mRealSpace = true;
    scratch->mGamma = specimenGamma;
    resetToPixels(*scratch);
  }

  static void resetToPixels(TImage& image) {
    image.mCalibrationUnit = kPixels;
    image.mCalibrationX = image.mCalibrationY = 1.0f;
    image.mPhysicalWidth = float(image.Width());
    image.mPhysicalHeight = float(image.Height());
    std::strcpy(image.mUnitStringX, "Pixels");
    std::strcpy(image.mUnitStringY, "Pixels");
  }

  void prepare() {
    if (method == XcfReciprocalSpace) {
      experimental->ZeroMean(nullptr);
      experimental->FFT();
    } else {
      experimental->mMean = experimental->GetArray()->Mean();
      experimental->mStandardDeviation = experimental->GetArray()->Stdv();
    }
    straighten = experimental->mGamma == 90.0f && std::fabs(specimenGamma - 90.0f) > 0.1f;
  }

  // Resampling, straightening and the flip of a freshly loaded image into the
  // row order of the shown simulated images.
  void shape() {
    TImage& f = *scratch;
    if (!experimental->mSimulationSampling) f.AdjustSampling();
    f.mSimulationSampling = experimental->mSimulationSampling;
    if (straighten) f.AdjustAngle();
    FlipCellRows(f);
  }

  void put(int column, int row, float value) { result->GetArray()->data[int64_t(row) * result->Width() + column] = value; }

  // Measures the scratch image into cell (column, row); false when the
  // residual window refused its image.
  bool measure(int column, int row) {
    TImage* f = scratch.get();
    // A straightened image that does not meet the experimental copy's size
    // is not measured; its cell says so.
    if (f->Width() != experimental->Width() || f->Height() != experimental->Height()) {
      if (!sizesDiffer)
        PutMessage(QStringLiteral("The simulated images (%1 x %2) do not match the experimental image (%3 x %4)")
                       .arg(f->Width()).arg(f->Height()).arg(experimental->Width()).arg(experimental->Height()));
      sizesDiffer = true;
      put(shiftForm ? 3 * column : column, row, std::nanf(""));
      return true;
    }
    switch (method) {
      case XcfRealSpace:
        put(column, row, RealSpaceXCoeffCompareFromArea(experimental, f, &area, RealImaginary));
        return true;
      case XcfReciprocalSpace: {
        f->ZeroMean(nullptr);
        f->FFT();
        const float v = FourierSpaceXCoeffCompare(experimental, f, shiftX, shiftY);
        if (!shiftForm) {
          put(column, row, v);
        } else {
          put(3 * column, row, v);
          put(3 * column + 1, row, float(-shiftX));
          put(3 * column + 2, row, float(-shiftY));
        }
        return true;
      }
      default: break;
    }
    // Complex waves are compared as they are; a real image is brought onto
    // the experimental image's spread.
    if (!f->IsComplex()) scaleOntoExperiment(*f);
    switch (method) {
      case ChiSquare: put(column, row, ComputeImageChiSquare(experimental, f, sigma, &area, 0, RealImaginary)); break;
      case RMS: put(column, row, ComputeMeanSquareDifference(experimental, f, &area, false)); break;
      case FMAD: put(column, row, ComputeFMAD(experimental, f, &area, false)); break;
      case DifferenceImage: return measureResidual(column, row);
      default: break;
    }
    return true;
  }

  // Zero mean and the experimental image's spread.
  void scaleOntoExperiment(TImage& f) {
    f.ZeroMean(nullptr);
    const double sf = f.GetArray()->Stdv();
    f.mStandardDeviation = sf;
    const float k = float(experimental->mStandardDeviation / sf);
    TArray& a = *f.GetArray();
    for (int64_t i = 0; i < a.FloatCount(); ++i) a.data[i] *= k;
    a.InvalidateStatistics();
  }

  bool measureResidual(int column, int row) {
    TImage& e = *experimental;
    const std::vector<float> zeros(size_t(e.Width()) * e.Height() * (e.IsComplex() ? 2 : 1), 0.0f);
    auto q = std::make_unique<TImage>(e.Width(), e.Height(), e.IsComplex() ? ComplexFloatData : FloatData, zeros.data(),
                                      e.mGamma);
    // On the specimen's extent, so that the map shows it with square pixels.
    if (extentX > 0.0f && extentY > 0.0f) {
      q->mPhysicalWidth = extentX, q->mPhysicalHeight = extentY;
      q->mCalibrationX = extentX / float(q->Width()), q->mCalibrationY = extentY / float(q->Height());
      q->mCalibrationUnit = kAngstrom;
    }
    float v;
    if (e.IsComplex()) {
      v = ComputeResidualImage(&e, scratch.get(), sigma, &area, q.get());
    } else {
      v = ComputeResidualImage(&e, scratch.get(), sigma, &area, q.get(), 0);
    }
    put(column, row, v);
    if (residuals->AddImageToDisplay(q.release())) return true;
    PutMessage("Memory Failure !");
    return false;
  }

  // After one image: the count on the status line, the GUI's turn, and a
  // stop. True when the walk goes on.
  bool afterImage(int k, int n) {
    WriteStatus(QStringLiteral("Comparing image #%1(of %2)").arg(k + 1).arg(n).toUtf8().constData());
    ProcessEngineEvents();
    // The current simulation may have gone with its window meanwhile.
    if (wasCurrent && gCurrentSimulation != &simulation) {
      PutMessage("The current simulation changed during the comparison, which stops");
      gone = true;
      return false;
    }
    if (!gAbort) return true;
    WriteStatus("Cancelled !");
    TakeBackTheStopOfTheWork();
    return false;
  }
  // The cells so far, or null when the simulation went.
  TImage* stopped() {
    if (gone) return nullptr;
    return result.release();
  }
};

// The experimental copy must be on the simulation's grid: nx × ny, or, when
// the simulated images are straightened to 90°, nx wide.
bool UsableExperiment(const TImage* e, TSimulation& s) {
  if (e == nullptr || e->GetArray() == nullptr) {
    PutMessage("You haven't loaded an experimental image");
    return false;
  }
  const int nx = s.fNx, ny = s.fNy;
  const float gamma = s.fSpecimen != nullptr ? s.fSpecimen->GetSpecimenGamma() : 90.0f;
  const bool straightened = e->mGamma == 90.0f && std::fabs(gamma - 90.0f) > 0.1f;
  if (e->Width() != nx || (e->Height() != ny && !straightened)) {
    PutMessage(QStringLiteral("The experimental image (%1 x %2) is not of the simulation's size (%3 x %4)")
                   .arg(e->Width()).arg(e->Height()).arg(nx).arg(ny));
    return false;
  }
  return true;
}

// The tiles are nx wide and as high as square pixels of the specimen's
// cell make them.
int TileHeight(TSimulation& s) {
  if (s.fSpecimen == nullptr || s.fNx < 1) return s.fNy;
  const float a = float(s.fSpecimen->mA * s.fSpecimen->mSinBeta), b = float(s.fSpecimen->mB * s.fSpecimen->mSinAlpha);
  const float pixel = a / float(s.fNx);
  return pixel > 0.0f && b > 0.0f ? std::max(1, inear(b / pixel)) : s.fNy;
}

}  // namespace simulation_comparison

namespace sc = simulation_comparison;

TImage* CompareImageWithSavedImages(TSimulation& simulation, TImage* experimental, TImage* sigma) {
  if (!sc::UsableExperiment(experimental, simulation)) return nullptr;
  const int foci = std::max(1, int(simulation.fNumFocus)), thicknesses = std::max(1, int(simulation.fNumThickness));
  sc::Walk walk(simulation, experimental, sigma, foci, thicknesses);
  walk.makeScratch(false);
  if (walk.method == DifferenceImage)
    walk.residuals = MakeResidualImageDisplay(simulation.fNx, sc::TileHeight(simulation), experimental->mGamma,
                                              foci, thicknesses);
  walk.prepare();
  const int n = foci * thicknesses;
  for (int t = 0; t < thicknesses; ++t)
    for (int f = 0; f < foci; ++f) {
      const int k = t * foci + f;
      const std::unique_ptr<TArray> image(simulation.ImageLoadImage(k, kRealSpace));
      if (image != nullptr && image->Width() == simulation.fNx && image->Height() == simulation.fNy) {
        walk.loadScratch(*image);
        walk.shape();
        if (!walk.measure(f, t)) return nullptr;
      }
      if (!walk.afterImage(k, n)) return walk.stopped();
    }
  if (walk.residuals) walk.residuals->Show();
  WriteStatus("IDLE");
  return walk.result.release();
}

TImage* CompareExitWaveWithCalculation(TSimulation& simulation, TImage* experimental, TImage* sigma,
                                       ExitWaveMode mode) {
  if (!sc::UsableExperiment(experimental, simulation)) return nullptr;
  const bool complex = mode == ExitWaveMode::ComplexExitWave;
  const ComparisonMethod method = gComparisonMethod;
  if (complex && !experimental->IsComplex()) {
    PutMessage("For your Image Comparison Setting, the Exit Wave must be Complex");
    return nullptr;
  }
  if (complex && (method == XcfReciprocalSpace || method == RMS || method == FMAD)) {
    PutMessage(QStringLiteral("The %1 has no form for complex exit waves").arg(sc::MethodName(method)));
    return nullptr;
  }
  const int thicknesses = std::max(1, int(simulation.fNumThickness));
  sc::Walk walk(simulation, experimental, sigma, 1, thicknesses);
  walk.makeScratch(complex);
  if (walk.method == DifferenceImage) {
    walk.residuals =
        MakeResidualImageDisplay(simulation.fNx, sc::TileHeight(simulation), experimental->mGamma, 1, thicknesses);
    walk.residuals->MakeExitWaveDisplay();
  }
  walk.prepare();
  const DisplayObjectType kind =
      complex ? kExitWaveComplex : (mode == ExitWaveMode::Amplitude ? kExitWaveAmplitude : kExitWavePhase);
  for (int k = 0; k < thicknesses; ++k) {
    const std::unique_ptr<TArray> wave(simulation.ImageLoadExitWaveFunction(k, kind, kRealSpace));
    if (wave != nullptr && wave->Width() == simulation.fNx && wave->Height() == simulation.fNy) {
      walk.loadScratch(*wave);
      walk.shape();
      if (!walk.measure(0, k)) return nullptr;
    }
    if (!walk.afterImage(k, thicknesses)) return walk.stopped();
  }
  // Nobody else shows the exit waves' map; it stays in gResidualImageDisplay.
  if (walk.residuals) walk.residuals->Show();
  WriteStatus("IDLE");
  return walk.result.release();
}
