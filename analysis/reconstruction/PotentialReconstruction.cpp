#include "analysis/reconstruction/PotentialReconstruction.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/FourierField.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "core/progress/RunningCalculations.h"

using namespace fourier_field;

TPotentialReconstructionRecord gPotentialReconstructionRecord;

TPotentialReconstructionRecord::TPotentialReconstructionRecord() = default;

TPotentialReconstructionRecord::~TPotentialReconstructionRecord() {
  delete reserved6;
  delete inputImage;
}

float PotentialPixelSize(const TImage& image) {
  if (image.mCalibrationUnit == 1) return image.mCalibrationX;
  if (image.mCalibrationUnit == 2) return 10.0f * image.mCalibrationX;
  return 0.2f;
}

Field PotentialPropagator(int nx, int ny, float pixelSize, float wavelength, float sliceThickness,
                          float maxSpatialFrequency) {
  Field P(size_t(nx) * size_t(ny), Complex(0.0f, 0.0f));
  const double dkx = 1.0 / (double(pixelSize) * nx), dky = 1.0 / (double(pixelSize) * ny);
  const double kb = std::min(1.0 / (2.0 * pixelSize), double(maxSpatialFrequency));
  const double scale = 1.0 / (double(nx) * double(ny));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double kx = SignedIndex(i, nx) * dkx, ky = SignedIndex(j, ny) * dky;
      const double q2 = kx * kx + ky * ky;
      if (q2 >= kb * kb) continue;
      const double a = -M_PI * wavelength * sliceThickness * q2;
      P[size_t(j) * size_t(nx) + size_t(i)] = Complex(float(std::cos(a) * scale), float(std::sin(a) * scale));
    }
  return P;
}

namespace {

// F⁻¹ without normalisation of F[f]·P: the 1/(nx·ny) is in P.
void propagate(Field& f, const Field& P, int nx, int ny) {
  FFTW(reinterpret_cast<float*>(f.data()), nx, ny);
  for (size_t p = 0; p < f.size(); ++p) f[p] *= P[p];
  IFFTW(reinterpret_cast<float*>(f.data()), nx, ny);
}

Field conjugated(Field f) {
  for (Complex& z : f) z = std::conj(z);
  return f;
}

Field reciprocal(const Field& t) {
  Field r(t.size());
  for (size_t p = 0; p < t.size(); ++p) r[p] = 1.0f / t[p];
  return r;
}

double squaredNorm(const Field& f) {
  double s = 0.0;
  for (const Complex& z : f) s += double(z.real()) * z.real() + double(z.imag()) * z.imag();
  return s;
}

void log(const QString& text) { Report(text); }

} // namespace

Field MultisliceThrough(const Field& t, int slices, int nx, int ny, const Field& propagator) {
  Field psi(t.size(), Complex(1.0f, 0.0f));
  for (int s = 0; s < slices; ++s) {
    for (size_t p = 0; p < psi.size(); ++p) psi[p] *= t[p];
    propagate(psi, propagator, nx, ny);
  }
  return psi;
}

PotentialForSlices ReconstructPotentialForSlices(const TPotentialReconstructionRecord& record,
                                                 const Field& exitWave, int nx, int ny, int n) {
  PotentialForSlices out;
  out.slices = n;
  const size_t N = size_t(nx) * size_t(ny);
  const float lambda = float(ElectronWavelength(record.voltage));
  const Field P = PotentialPropagator(nx, ny, record.pixelSize, lambda, record.sliceThickness,
                                      record.maxSpatialFrequency);
  const Field Pc = conjugated(P);
  const float wE = record.weightExperiment, wP = record.weightPlaneWave;
  Field t(N, Complex(1.0f, 0.0f)), inv = t, best = t, psi(N), phi(N), U(N, Complex(1.0f, 0.0f)), W(N), R(N);
  float step = record.stepSize;
  int count = 0;
  bool halvedAt10 = false, halvedAt1 = false;
  double dChi = 100.0, chi2 = 1.0e10, previous = 0.0;
  int index = 0;
  auto cancelTest = [&](bool& canceled) {
    ProcessRunEvents();
    if (!gAbort.load()) return;
    gAbort = false;
    if (!canceled) log("\nCanceled.. Will Finish the Iteration\n");
    canceled = true;
  };
  while (std::fabs(dChi) > record.convergencePercent) {
    log(QString::asprintf("Iteration # %d ... ", index + 1));
    bool canceled = false, stopping = false;
    cancelTest(canceled);
    std::fill(psi.begin(), psi.end(), Complex(1.0f, 0.0f));
    phi = exitWave;
    for (int s = 1; s <= n && !canceled; ++s) {
      for (size_t p = 0; p < N; ++p) psi[p] *= t[p];
      propagate(psi, P, nx, ny);
      if (s == n - 1) U = psi;
      propagate(phi, Pc, nx, ny);
      for (size_t p = 0; p < N; ++p) phi[p] *= inv[p];
      cancelTest(canceled);
    }
    if (!canceled) {
      for (size_t p = 0; p < N; ++p) {
        W[p] = psi[p] - exitWave[p];
        R[p] = phi[p] - Complex(1.0f, 0.0f);
      }
      chi2 = float(wE * squaredNorm(W) + wP * squaredNorm(R));
      out.chiSquares.push_back(float(chi2));
      if (index == 0) {
        log(QString::asprintf(" Chisq2 = %.2f", chi2));
        best = t;
        log("\n");
        previous = chi2;
      } else {
        dChi = (chi2 - previous) * 100.0 / previous;
        log(QString::asprintf(" Chisq2 = %.2f  dChiSq = %.2f Perc.", chi2, dChi));
        if (dChi > 0.0) {
          log("\n");
          ++count;
          if (count % 5 == 2) step /= 4.0f;
          if (count % 5 == 0) {
            log(QString::asprintf("\n *** ChiSq has increased %d consecutive times. Stopping *** \n", count));
            stopping = true;
          }
          t = best;
          inv = reciprocal(best);
          dChi = 100.0;
        } else if (dChi < 0.0) {
          if (!halvedAt10 && std::fabs(dChi) < 10.0) {
            step *= 0.5f;
            halvedAt10 = true;
          }
          if (!halvedAt1 && std::fabs(dChi) < 1.0) {
            step *= 0.5f;
            halvedAt1 = true;
          }
          best = t;
          count = 0;
          log("\n");
          previous = chi2;
        }
      }
      if (!stopping && index < record.maxIterations - 1) {
        for (size_t p = 0; p < N; ++p) {
          const Complex V = float(n) * U[p];
          const Complex Pb = (-float(n) * phi[p]) / t[p];
          const Complex X = (wE * W[p] * V + wP * R[p] * Pb) / (wE * V * V + wP * Pb * Pb);
          t[p] -= step * X;
        }
        cancelTest(canceled);
        for (size_t p = 0; p < N; ++p) {
          const float angle = std::arg(t[p]);
          t[p] = std::polar(1.0f, std::max(angle, 0.0f));
        }
        inv = reciprocal(t);
      }
    }
    ProcessRunEvents();
    ++index;
    if (canceled || stopping || index >= record.maxIterations || chi2 <= 1.0) {
      out.canceled = canceled;
      break;
    }
  }
  out.iterations = index;
  const float scale = float(InteractionConstant(record.voltage)) * record.sliceThickness;
  out.potential.resize(N);
  for (size_t p = 0; p < N; ++p) out.potential[p] = std::arg(t[p]) / scale;
  out.exitWave = psi;
  return out;
}

void ReconstructPotential(TImage* image) {
  if (!image || !image->GetArray()) {
    delete image;
    return;
  }
  TPotentialReconstructionRecord& record = gPotentialReconstructionRecord;
  CalculationScope running(&record);
  record.pixelSize = PotentialPixelSize(*image);
  delete record.inputImage;
  record.inputImage = image;
  log("\n *** Starting Potential Reconstruction ***\n");
  log("\n Press 'Ctrl' + '.'  (Control key plus Period) to cancel at any time\n");
  const int nmin = int(std::lround(record.minThickness / record.sliceThickness));
  const int nmax = int(std::lround(record.maxThickness / record.sliceThickness));
  log("Allocating all needed arrays...\n");
  const int nx = image->Width(), ny = image->Height();
  const TArray& a = *image->GetArray();
  Field wave(size_t(nx) * size_t(ny));
  for (int p = 0; p < a.count; ++p)
    wave[size_t(p)] = a.isComplex ? Complex(a.data[2 * p], a.data[2 * p + 1]) : Complex(a.data[p], 0.0f);
  log("Calculating aperture...\n");
  log("Calculating propagator...\n");
  log("Setting up initial potential...\n");
  for (int n = nmin; n <= nmax; ++n) {
    const PotentialForSlices result = ReconstructPotentialForSlices(record, wave, nx, ny, n);
    TImage* potential = NewRealImage(result.potential, nx, ny);
    potential->SetName(QString::asprintf("Optimum Potential for %d slices", n));
    CalibrateInAngstrom(*potential, record.pixelSize);
    potential->Display(nullptr, nullptr);
    if (record.showExitWaves) {
      TImage* exit = NewComplexImage(result.exitWave, nx, ny);
      exit->SetName(QString::asprintf("Optimum EW_%d", n));
      CalibrateInAngstrom(*exit, record.pixelSize);
      exit->Display(nullptr, nullptr);
    }
  }
  gAbort = false;
  log("Finished !\n");
}
