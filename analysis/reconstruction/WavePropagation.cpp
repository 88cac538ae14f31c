#include "analysis/reconstruction/WavePropagation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <numbers>
#include <numeric>
#include <vector>

#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "image/microscope/ElectronWavelength.h"

namespace wave_propagation {

BackPropagationViewHook gBackPropagationView;

constexpr double kPi = std::numbers::pi;

inline int FrequencyOfIndex(int i, int n) { return i < (n + 1) / 2 ? i : i - n; }

// g² of every element of an nx × ny transform (transform storage), 1/Å².
std::vector<double> SquaredFrequencies(int nx, int ny, double sx, double sy) {
  const double du = 1.0 / (nx * sx), dv = 1.0 / (ny * sy);
  std::vector<double> g2(size_t(nx) * size_t(ny));
  for (int r = 0; r < ny; ++r) {
    const double v = FrequencyOfIndex(r, ny) * dv;
    for (int c = 0; c < nx; ++c) {
      const double u = FrequencyOfIndex(c, nx) * du;
      g2[size_t(r) * size_t(nx) + size_t(c)] = u * u + v * v;
    }
  }
  return g2;
}

// spectrum · exp(i·factor·g²) into out (both transform storage).
void MultiplyByPropagator(const TArray& spectrum, const std::vector<double>& g2, double factor, TArray& out) {
  const Cmplx* s = spectrum.ComplexData();
  Cmplx* o = out.ComplexData();
  for (size_t i = 0; i < g2.size(); ++i) {
    const std::complex<double> z = std::complex<double>(s[i].re, s[i].im) * std::polar(1.0, factor * g2[i]);
    o[i] = Cmplx{float(z.real()), float(z.imag())};
  }
  out.storageMode = ReciprocalSpaceStorage;
}

// The most focus planes of a focal stack, and the most steps of a focus
// map: beyond them a call would run for hours or exhaust the memory.
constexpr double kMaxFocusSteps = 100000;

struct FocusPlanes {
  int count = 0;
  double first = 0.0, step = 0.0;
};

// The planes of a focus range, or count 0 after a message.
FocusPlanes PlanesOf(float start, float end, float step) {
  const double range = double(end) - double(start);
  if (step == 0.0f || !std::isfinite(step) || !std::isfinite(range) || (range != 0.0 && (range > 0) != (step > 0))) {
    PutMessage(QString::asprintf("A focus step of %g A does not lead from %g A to %g A", double(step), double(start),
                                 double(end)));
    return {};
  }
  // Compared before rounding: a quotient beyond the range of long has no
  // rounded value.
  const double planes = std::round(std::fabs(range / double(step)));
  if (planes > kMaxFocusSteps) {
    PutMessage(QString::asprintf("%g focus planes are too many", planes + 1));
    return {};
  }
  const long k = long(planes);
  FocusPlanes p;
  p.count = int(k) + 1;
  p.first = start;
  p.step = k > 0 ? range / double(k) : double(step);
  return p;
}

void CalibrateVolume(TImage3D& volume, float sx, float sy, float sz) {
  volume.samplingX = sx, volume.samplingY = sy, volume.samplingZ = sz;
  volume.sizeX = sx * float(volume.width), volume.sizeY = sy * float(volume.height);
  volume.sizeZ = sz * float(volume.depth);
  volume.calibrationUnit = kAngstrom;
  volume.zCalibrationUnit = kAngstrom;
  volume.UpdateCalibrationUnitString();
  if (TImage* section = volume.currentImage) {
    section->mCalibrationX = sx;
    section->mCalibrationY = sy;
    section->mPhysicalWidth = sx * float(volume.width);
    section->mPhysicalHeight = sy * float(volume.height);
    section->mCalibrationUnit = kAngstrom;
    section->UpdateCalibrationUnitString();
  }
}

// The planes of the range, each made by finish(plane array) before it is
// stored; null after a message.
template <class Finish>
TImage3D* FocalStack(const TImage* wave, float start, float end, float step, float voltage, float sx, float sy,
                     bool complexResult, Finish finish) {
  if (!wave || !wave->GetArray() || sx <= 0.0f || sy <= 0.0f) return nullptr;
  const FocusPlanes planes = PlanesOf(start, end, step);
  if (planes.count == 0) return nullptr;
  const TArray& source = *wave->GetArray();
  const int nx = source.Width(), ny = source.Height();
  try {
    TArray spectrum(source);
    spectrum.MakeComplex();
    spectrum.storageMode = RealSpaceStorage;
    if (!spectrum.FFT()) return nullptr;
    const std::vector<double> g2 = SquaredFrequencies(nx, ny, sx, sy);
    const double lambda = ElectronWavelength(voltage);
    auto volume =
        std::make_unique<TImage3D>(nx, ny, planes.count, complexResult ? ComplexArraySpace : RealArraySpace, 90.0f);
    std::atomic<bool> failed{false};
    RunForEachIndex(planes.count, [&](int s) {
      try {
        const double z = planes.first + s * planes.step;
        TArray plane(nx, ny, ComplexArraySpace);
        MultiplyByPropagator(spectrum, g2, kPi * lambda * z, plane);
        if (!plane.IFFT(true, true)) {
          failed = true;
          return;
        }
        plane.storageMode = RealSpaceStorage;
        finish(plane);
        if (volume->SetImage(&plane, s) != 0) failed = true;
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    });
    if (failed) {
      PutMessage(QStringLiteral("The focal stack could not be formed"));
      return nullptr;
    }
    // The section image was made before the planes were filled.
    volume->ResetData();
    CalibrateVolume(*volume, sx, sy, float(planes.step));
    return volume.release();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making %1 focus planes of %2 x %3 pixels").arg(planes.count).arg(nx).arg(ny));
    return nullptr;
  }
}

} // namespace wave_propagation

void ShiftWaveFocus(TArray* wave, float focusShift, float voltage, float samplingX, float samplingY) {
  if (!wave || wave->Count() == 0 || samplingX <= 0.0f || samplingY <= 0.0f) return;
  const int nx = wave->Width(), ny = wave->Height();
  wave->MakeComplex();
  wave->storageMode = RealSpaceStorage;
  if (!wave->FFT()) return;
  const std::vector<double> g2 = wave_propagation::SquaredFrequencies(nx, ny, samplingX, samplingY);
  wave_propagation::MultiplyByPropagator(
      *wave, g2, -wave_propagation::kPi * ElectronWavelength(voltage) * double(focusShift), *wave);
  wave->IFFT(true, true);
  wave->storageMode = RealSpaceStorage;
  wave->InvalidateStatistics();
}

void ShiftWaveFocus(TImage* wave, float focusShift, float voltage, float samplingX, float samplingY) {
  if (!wave || !wave->GetArray()) return;
  if (!wave->GetArray()->IsComplex()) wave->ConvertingToComplex();
  ShiftWaveFocus(wave->GetArray(), focusShift, voltage, samplingX, samplingY);
  wave->mData = wave->GetArray()->data;
  wave->mIsComplex = wave->GetArray()->IsComplex();
  wave->mRealSpace = true;
}

TImage3D* PropagateExitWave(const TImage* wave, float startFocus, float endFocus, float focusStep, float voltage,
                            float samplingX, float samplingY) {
  return wave_propagation::FocalStack(wave, startFocus, endFocus, focusStep, voltage, samplingX, samplingY, true,
                                      [](TArray&) {});
}

TImage3D* PropagateSWaveModulusSquare(const TImage* wave, float startFocus, float endFocus, float focusStep,
                                      float voltage, float samplingX, float samplingY) {
  return wave_propagation::FocalStack(wave, startFocus, endFocus, focusStep, voltage, samplingX, samplingY, false,
                                      [](TArray& plane) {
                                        Cmplx* d = plane.ComplexData();
                                        for (int i = 0; i < plane.Count(); ++i) d[i].re -= 1.0f;
                                        plane.Intensity(false);
                                      });
}

TImage* ApplyFocusPlate(const TImage* wave, const TImage* focusMap, float voltage, float samplingX, float samplingY) {
  if (!wave || !focusMap || !wave->GetArray() || !focusMap->GetArray() || samplingX <= 0.0f || samplingY <= 0.0f)
    return nullptr;
  const TArray& map = *focusMap->GetArray();
  if (map.Width() != wave->GetArray()->Width() || map.Height() != wave->GetArray()->Height()) {
    PutMessage(QStringLiteral("The focus map and the wave differ in size"));
    return nullptr;
  }
  const int nx = map.Width(), ny = map.Height();
  const size_t n = size_t(nx) * size_t(ny);
  auto result = std::make_unique<TImage>(*wave);
  TArray& psi = *result->GetArray();
  if (!psi.IsComplex()) result->ConvertingToComplex();
  psi.MakeComplex();
  result->mData = psi.data;
  result->mIsComplex = true;
  // The focus of every pixel (a complex map counts by its real part).
  std::vector<double> f(n);
  const bool complexMap = map.IsComplex();
  for (size_t i = 0; i < n; ++i) f[i] = complexMap ? map.ComplexData()[i].re : map.data[i];
  const auto [lo, hi] = std::minmax_element(f.begin(), f.end());
  const double fMin = *lo, fMax = *hi, fMid = 0.5 * (fMax + fMin);
  // The residual focus is applied in steps of about 2 A.
  if (!std::isfinite(fMax - fMin) || std::round((fMax - fMin) / 2.0) > wave_propagation::kMaxFocusSteps) {
    PutMessage(QString::asprintf("A focus map from %g A to %g A needs too many steps", fMin, fMax));
    return nullptr;
  }
  ShiftWaveFocus(&psi, float(fMid), voltage, samplingX, samplingY);
  const long steps = std::lround((fMax - fMin) / 2.0);
  if (fMax == fMin || steps <= 0) return result.release();

  const double lambda = ElectronWavelength(voltage);
  const std::vector<double> g2 = wave_propagation::SquaredFrequencies(nx, ny, samplingX, samplingY);
  std::vector<double> delta(n);
  for (size_t i = 0; i < n; ++i) delta[i] = (f[i] - fMid) / double(steps);
  TArray spectrum(nx, ny, ComplexArraySpace), G2(nx, ny, ComplexArraySpace), G4(nx, ny, ComplexArraySpace);
  for (long step = 0; step < steps; ++step) {
    spectrum = psi;
    spectrum.storageMode = RealSpaceStorage;
    spectrum.FFT();
    const Cmplx* s = spectrum.ComplexData();
    Cmplx* a = G2.ComplexData();
    Cmplx* b = G4.ComplexData();
    for (size_t i = 0; i < n; ++i) {
      const float q2 = float(g2[i]), q4 = float(g2[i] * g2[i]);
      a[i] = Cmplx{s[i].re * q2, s[i].im * q2};
      b[i] = Cmplx{s[i].re * q4, s[i].im * q4};
    }
    G2.storageMode = G4.storageMode = ReciprocalSpaceStorage;
    G2.IFFT(true, true);
    G4.IFFT(true, true);
    Cmplx* p = psi.ComplexData();
    for (size_t i = 0; i < n; ++i) {
      const std::complex<double> first(-0.0, -wave_propagation::kPi * lambda * delta[i]);
      const double second =
          -0.5 * wave_propagation::kPi * wave_propagation::kPi * lambda * lambda * delta[i] * delta[i];
      const std::complex<double> z = std::complex<double>(p[i].re, p[i].im) +
                                     first * std::complex<double>(a[i].re, a[i].im) +
                                     second * std::complex<double>(b[i].re, b[i].im);
      p[i] = Cmplx{float(z.real()), float(z.imag())};
    }
  }
  psi.storageMode = RealSpaceStorage;
  psi.InvalidateStatistics();
  result->mRealSpace = true;
  return result.release();
}

void SetBackPropagationViewHook(BackPropagationViewHook hook) {
  wave_propagation::gBackPropagationView = std::move(hook);
}

TImage* AnalyzeBackPropagatedExitWave(TImage3D* waves, TPeakList* peaks) {
  if (!waves || !peaks || waves->depth <= 0 || peaks->NumberOfPeaks() <= 0) return nullptr;
  const int count = peaks->NumberOfPeaks(), depth = waves->depth;
  std::vector<double> positions;
  for (int p = 0; p < count; ++p) {
    const TPeak* peak = peaks->GetPeak(p);
    positions.push_back(peak ? peak->x : 0.0);
    positions.push_back(peak ? peak->y : 0.0);
  }
  TArray table(count, depth, ComplexArraySpace);
  table = Cmplx{0.0f, 0.0f};
  for (int s = 0; s < depth; ++s) {
    std::unique_ptr<TImage> slice(waves->GetImage(s));
    if (!slice || !slice->GetArray()) continue;
    for (int p = 0; p < count; ++p) {
      const float a =
          slice->GetArray()->GetPixelAmplitude(float(positions[2 * size_t(p)]), float(positions[2 * size_t(p) + 1]));
      table.ComplexData()[size_t(s) * size_t(count) + size_t(p)] = Cmplx{a, 0.0f};
    }
  }
  if (wave_propagation::gBackPropagationView) wave_propagation::gBackPropagationView(waves, positions, table);
  return new TImage(table, nullptr);
}
