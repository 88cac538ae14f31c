#include "analysis/reconstruction/TransportOfIntensity.h"

#include <QPointer>
#include <QString>

#include <cmath>
#include <memory>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/FourierField.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/RunningCalculations.h"

using namespace fourier_field;

namespace {

constexpr double kTau = 6.283185307179586;
constexpr char kTIEStopText[] = "Transport of Intensity Reconstruction in Progress";

// Frequencies of a transform-storage grid: column and row steps.
struct Grid {
  int width = 0, height = 0;
  float du = 0.0f, dv = 0.0f;
  float kx(int i) const { return float(SignedIndex(i, width)) * du; }
  float ky(int j) const { return float(SignedIndex(j, height)) * dv; }
};

// 1/q² with 0 at zero frequency.
RealField inverseSquaredFrequency(const Grid& g) {
  RealField G(size_t(g.width) * size_t(g.height));
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i) {
      const float q2 = g.kx(i) * g.kx(i) + g.ky(j) * g.ky(j);
      G[size_t(j) * size_t(g.width) + size_t(i)] = (i == 0 && j == 0) ? 0.0f : 1.0f / q2;
    }
  return G;
}

// ∂f/∂x (axis 0) or ∂f/∂y (axis 1) through 2πi·k.
RealField derivative(const RealField& f, const Grid& g, int axis) {
  Field m(f.size());
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i)
      m[size_t(j) * size_t(g.width) + size_t(i)] = Complex(0.0f, float(kTau) * (axis == 0 ? g.kx(i) : g.ky(j)));
  return Filtered(f, m, g.width, g.height);
}

RealField scaled(RealField f, float s) {
  for (float& v : f) v *= s;
  return f;
}

float planeSpacing(const TIERecord& record) {
  return float(std::max(1, int(record.increment))) * record.microscope.focusStep;
}

std::vector<std::vector<float>> pixelsOf(const std::vector<std::unique_ptr<TImage>>& planes) {
  std::vector<std::vector<float>> v;
  for (const auto& p : planes) v.push_back(PixelsOf(*p));
  return v;
}

} // namespace

std::vector<float> TIEPhase(const std::vector<float>& below, const std::vector<float>& inFocus,
                            const std::vector<float>& above, int width, int height, float sampling, float voltage,
                            float planeSpacing) {
  const float lambda = ReconstructionWavelength(voltage);
  const float k = float(kTau / double(lambda));
  const size_t N = size_t(width) * size_t(height);
  const float factor = float(double(k) / double(2.0f * planeSpacing));
  RealField D(N);
  for (size_t p = 0; p < N; ++p) D[p] = (above[p] - below[p]) * factor;
  Grid g{width, height, 1.0f / (float(width) * sampling), 1.0f / (float(height) * sampling)};
  const RealField G = inverseSquaredFrequency(g);
  const float fourPi2 = float(2.0 * kTau * kTau / 2.0);
  const RealField chi = scaled(Filtered(D, G, width, height), 1.0f / fourPi2);
  RealField R(N), S(N);
  for (size_t p = 0; p < N; ++p) R[p] = 1.0f / inFocus[p];
  const RealField Rx = derivative(R, g, 0), Ry = derivative(R, g, 1);
  const RealField Cx = derivative(chi, g, 0), Cy = derivative(chi, g, 1);
  for (size_t p = 0; p < N; ++p) S[p] = R[p] * D[p] - (Rx[p] * Cx[p] + Ry[p] * Cy[p]);
  return scaled(Filtered(S, G, width, height), 1.0f / fourPi2);
}

void TIEReconstructLowResolutionExitWave(TIERecord* record) {
  if (!record) return;
  CalculationScope running(record);
  RunStopDialog stop(QString::fromLatin1(kTIEStopText));
  std::vector<std::unique_ptr<TImage>> planes;
  if (!ReadFocalSeriesPlanes(*record, planes)) return;
  if (planes.size() < 3) {
    PutMessage(QStringLiteral("The transport-of-intensity reconstruction needs three images; the series holds %1")
                   .arg(planes.size()));
    return;
  }
  PlanePreparation how;
  how.reportCancel = [] { Report("---- Canceled ----\n"); };
  if (!PrepareFocalSeriesPlanes(*record, planes, how)) return;
  WriteStatus("Calculating Phase Image...");
  const int W = planes[0]->Width(), H = planes[0]->Height();
  const std::vector<float> phase =
      TIEPhase(PixelsOf(*planes[0]), PixelsOf(*planes[1]), PixelsOf(*planes[2]), W, H, record->sampling,
               record->microscope.voltage, planeSpacing(*record));
  TImage* result = NewRealImage(phase, W, H);
  result->SetName("Phase Image");
  result->Display(nullptr, nullptr);
  if (record->showAlignedImages) {
    std::vector<TImage*> aligned;
    for (auto& plane : planes) aligned.push_back(plane.release());
    ShowAlignedImages(*record, aligned);
  }
  WriteStatus("Finished");
}

// ---- the full-resolution path ----

bool ComputeImagePlanePhases(const TIERecord& record, const std::vector<std::vector<float>>& planes, int width,
                             int height, std::vector<WaveField>& waves) {
  const int n = int(planes.size());
  const size_t N = size_t(width) * size_t(height);
  waves.resize(size_t(n));
  const float eps = record.regularization;
  // The 5-point Laplacian (its negative: 4 − 2cos − 2cos), its regularised
  // inverse, and the forward and backward differences.
  RealField R(N);
  Field Dx(N), Dy(N), Bx(N), By(N);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const double tx = kTau * double(i) / double(width), ty = kTau * double(j) / double(height);
      const double L = 4.0 - 2.0 * std::cos(tx) - 2.0 * std::cos(ty);
      const size_t p = size_t(j) * size_t(width) + size_t(i);
      R[p] = L == 0.0 ? 0.0f : float(L / (L * L + double(eps)));
      Dx[p] = Complex(float(std::cos(tx) - 1.0), float(std::sin(tx)));
      Dy[p] = Complex(float(std::cos(ty) - 1.0), float(std::sin(ty)));
      Bx[p] = Complex(float(1.0 - std::cos(tx)), float(std::sin(tx)));
      By[p] = Complex(float(1.0 - std::cos(ty)), float(std::sin(ty)));
    }
  const float k = float(kTau / double(ReconstructionWavelength(record.microscope.voltage)));
  const float s = record.sampling;
  for (int j = 1; j + 1 < n; ++j) {
    WriteStatus(QString::asprintf("Computing starting image #%d", j).toUtf8().constData());
    if (RunCanceled()) return false;
    const std::vector<float>& I = planes[size_t(j)];
    RealField difference(N);
    for (size_t p = 0; p < N; ++p) difference[p] = planes[size_t(j - 1)][p] - planes[size_t(j + 1)][p];
    const RealField u = Filtered(difference, R, width, height);
    RealField gx = Filtered(u, Dx, width, height), gy = Filtered(u, Dy, width, height);
    for (size_t p = 0; p < N; ++p) {
      gx[p] /= I[p];
      gy[p] /= I[p];
    }
    const RealField dxp = Filtered(gx, Bx, width, height), dyp = Filtered(gy, By, width, height);
    RealField d(N);
    for (size_t p = 0; p < N; ++p) d[p] = dxp[p] + dyp[p];
    const RealField phase = Filtered(d, R, width, height);
    // In radians: the central difference over Δz_j in pixel units.
    const float dz = 0.5f * (FoundFocus(record, j + 1) - FoundFocus(record, j - 1));
    const float scale = k * s * s / (2.0f * dz);
    WaveField& wave = waves[size_t(j)];
    wave.resize(N);
    for (size_t p = 0; p < N; ++p) wave[p] = std::sqrt(std::max(I[p], 0.0f)) * std::polar(1.0f, phase[p] * scale);
  }
  return true;
}

void MakeFrequencyImages(const TIERecord& record, int width, int height, std::vector<float>& q2,
                         std::vector<float>& mask) {
  const size_t N = size_t(width) * size_t(height);
  q2.assign(N, 0.0f);
  mask.assign(N, 0.0f);
  const float du = 1.0f / (float(width) * record.sampling), dv = 1.0f / (float(height) * record.sampling);
  const float inner = record.microscope.innerAperture, outer = record.microscope.outerAperture;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const float kx = float(SignedIndex(i, width)) * du, ky = float(SignedIndex(j, height)) * dv;
      const size_t p = size_t(j) * size_t(width) + size_t(i);
      q2[p] = kx * kx + ky * ky;
      mask[p] = (inner * inner <= q2[p] && q2[p] <= outer * outer) ? 1.0f : 0.0f;
    }
}

WaveField PropagateImageWave(float focusDifference, float wavelength, int width, int height,
                             const std::vector<float>& q2, const std::vector<float>& mask) {
  WaveField P(size_t(width) * size_t(height));
  const float a = float(kTau / 2.0) * wavelength * focusDifference;
  for (size_t p = 0; p < P.size(); ++p) P[p] = mask[p] * Complex(std::cos(a * q2[p]), -std::sin(a * q2[p]));
  return P;
}

namespace {

// F⁻¹{F[ψ]·P} for a spectrum already transformed.
WaveField propagated(const WaveField& spectrum, const WaveField& P, int width, int height) {
  WaveField z(spectrum.size());
  for (size_t p = 0; p < z.size(); ++p) z[p] = spectrum[p] * P[p];
  Inverse(z, width, height);
  return z;
}

WaveField spectrumOf(WaveField w, int width, int height) {
  Forward(w, width, height);
  return w;
}

void takePhase(WaveField& wave, const std::vector<float>& intensity, const WaveField& phaseSource) {
  for (size_t p = 0; p < wave.size(); ++p)
    wave[p] = std::sqrt(std::max(intensity[p], 0.0f)) * std::polar(1.0f, std::arg(phaseSource[p]));
}

// The modulus or the phase of the exit wave after an iteration, in a window
// of its own that later iterations retitle and refill.
struct IterationImage {
  TImage* image = nullptr;
  QPointer<TObjectWindow> window;

  void show(const RealField& pixels, int width, int height, const QString& text, int x, int y, float scale) {
    if (image && window) {
      image->SetData(pixels.data(), FloatData, false);
      window->setWindowTitle(QStringLiteral("%1 : %2").arg(QString::fromLatin1(window->GetWindowTag()), text));
      image->Update(true);
      window->update();
      return;
    }
    image = NewRealImage(pixels, width, height);
    image->SetName(text);
    image->mWindowMagnification = scale;
    image->DisplayAt(x, y, nullptr, nullptr);
    window = image->GetWindow();
  }
};

struct IterationImages {
  IterationImage amplitude, phase;
};

bool showIteration(const TIERecord& record, const std::vector<WaveField>& waves, int width, int height,
                   int iteration, IterationImages& shown) {
  // The transfer functions are shown once, with the final exit wave.
  TIERecord quiet(record);
  quiet.showTransferFunctions = false;
  WaveField exit;
  if (!ComputeReconstructedExitWaveFunction(quiet, waves, width, height, exit)) return false;
  RealField modulus(exit.size()), phase(exit.size());
  for (size_t p = 0; p < exit.size(); ++p) {
    modulus[p] = std::abs(exit[p]);
    phase[p] = std::arg(exit[p]);
  }
  const float scale = std::min(1.0f, 384.0f / float(width));
  shown.amplitude.show(modulus, width, height, QString::asprintf("Amplitude Iteration #%d", iteration), 130, 90,
                       scale);
  shown.phase.show(phase, width, height, QString::asprintf("Phase Iteration #%d", iteration),
                   int(float(width) * scale + 140.0f), 90, scale);
  return true;
}

} // namespace

bool ComputeOptimumImageWaves(const TIERecord& record, const std::vector<std::vector<float>>& planes, int width,
                              int height, std::vector<WaveField>& waves, const std::vector<float>& q2,
                              const std::vector<float>& mask) {
  const int n = int(planes.size());
  const float lambda = ReconstructionWavelength(record.microscope.voltage);
  auto P = [&](float df) { return PropagateImageWave(df, lambda, width, height, q2, mask); };
  auto f = [&](int i) { return FoundFocus(record, i); };
  waves[0].resize(planes[0].size());
  takePhase(waves[0], planes[0], propagated(spectrumOf(waves[1], width, height), P(f(0) - f(1)), width, height));
  waves[size_t(n - 1)].resize(planes[0].size());
  takePhase(waves[size_t(n - 1)], planes[size_t(n - 1)],
            propagated(spectrumOf(waves[size_t(n - 2)], width, height), P(f(n - 1) - f(n - 2)), width, height));
  std::vector<int> targets;
  for (int u = 0; u < n; ++u) targets.push_back(u);
  for (int u = n - 2; u > 0; --u) targets.push_back(u);
  IterationImages shown;
  for (int iteration = 1; iteration <= record.iterationsPerCycle; ++iteration) {
    for (size_t t = 0; t < targets.size(); ++t) {
      const int U = targets[t];
      WriteStatus(QString::asprintf("Iteration #%d (%c) for wave #%d", iteration, t < size_t(n) ? '+' : '-', U)
                      .toUtf8()
                      .constData());
      WaveField h(planes[0].size(), Complex(0.0f, 0.0f));
      for (int i = 0; i < n; ++i) {
        const WaveField term = propagated(spectrumOf(waves[size_t(i)], width, height), P(f(U) - f(i)), width, height);
        for (size_t p = 0; p < h.size(); ++p) h[p] += term[p];
        if (RunCanceled()) return false;
      }
      WaveField& w = waves[size_t(U)];
      for (size_t p = 0; p < w.size(); ++p) w[p] = std::abs(w[p]) * std::polar(1.0f, std::arg(h[p]));
    }
    if (record.liveUpdate && !showIteration(record, waves, width, height, iteration, shown)) return false;
  }
  return true;
}

bool ComputeReconstructedExitWaveFunction(const TIERecord& record, const std::vector<WaveField>& waves, int width,
                                          int height, WaveField& exitWave) {
  const size_t N = size_t(width) * size_t(height);
  TIECTFComponents c = MakeStandardTIECTFComponents(ImagingMicroscopeOf(record), width, height, record.sampling);
  TImage transfer(width, height, ComplexFloatData, nullptr, 90.0f);
  std::vector<WaveField> conjugates;
  RealField D(N, 0.0f);
  for (size_t i = 0; i < waves.size(); ++i) {
    ComputeTIECTF(*c.c3, *c.c3, *c.c3, *c.c4, *c.c5, *c.c6, *c.c7, *c.c8, *c.c9, FoundFocus(record, int(i)), transfer);
    const Cmplx* t = transfer.GetArray()->ComplexData();
    WaveField conj(N);
    for (size_t p = 0; p < N; ++p) {
      conj[p] = Complex(t[p].re, -t[p].im);
      D[p] += t[p].re * t[p].re + t[p].im * t[p].im;
    }
    if (record.showTransferFunctions) {
      RealField shown(N);
      for (size_t p = 0; p < N; ++p) shown[p] = -t[p].im;
      TImage* image = NewRealImage(shown, width, height);
      image->SetName(QString::asprintf("CTF %.0f", FoundFocus(record, int(i))) + QChar(0x00C5));
      image->Display(nullptr, nullptr);
    }
    conjugates.push_back(std::move(conj));
  }
  c.release();
  for (float& v : D) v += record.wienerConstant;
  WaveField sum(N, Complex(0.0f, 0.0f));
  for (size_t i = 0; i < waves.size(); ++i) {
    const WaveField s = spectrumOf(waves[i], width, height);
    for (size_t p = 0; p < N; ++p) sum[p] += conjugates[i][p] * s[p] / D[p];
    if (RunCanceled()) return false;
  }
  Inverse(sum, width, height);
  exitWave = std::move(sum);
  return true;
}

void TIEReconstructExitWaveFunction(TIERecord* record) {
  if (!record) return;
  CalculationScope running(record);
  RunStopDialog stop(QString::fromLatin1(kTIEStopText));
  std::vector<std::unique_ptr<TImage>> images;
  if (!ReadFocalSeriesPlanes(*record, images)) return;
  if (images.size() < 3) {
    PutMessage(QStringLiteral("The focal-series reconstruction needs three images; the series holds %1")
                   .arg(images.size()));
    return;
  }
  PlanePreparation how;
  how.reportCancel = [] { WriteStatus("Canceled"); };
  if (!PrepareFocalSeriesPlanes(*record, images, how)) return;
  const int W = images[0]->Width(), H = images[0]->Height();
  const std::vector<std::vector<float>> planes = pixelsOf(images);
  images.clear();
  const int n = int(planes.size());
  auto canceled = [] {
    WriteStatus("Canceled");
    return;
  };
  std::vector<WaveField> waves;
  if (!ComputeImagePlanePhases(*record, planes, W, H, waves)) return canceled();
  auto show = [&](const WaveField& w, const QString& name) {
    TImage* image = NewComplexImage(w, W, H);
    image->SetName(name);
    image->Display(nullptr, nullptr);
  };
  if (record->showIntermediateWaves)
    for (int j = 1; j + 1 < n; ++j) show(waves[size_t(j)], QString::asprintf("StartIW%d", j));
  std::vector<float> q2, mask;
  MakeFrequencyImages(*record, W, H, q2, mask);
  if (RunCanceled()) return canceled();
  if (!ComputeOptimumImageWaves(*record, planes, W, H, waves, q2, mask)) return canceled();
  if (record->showIntermediateWaves)
    for (int j = 0; j < n; ++j) show(waves[size_t(j)], QString::asprintf("OptimumIW%d", j));
  WriteStatus("Calculating Exit Wave");
  WaveField exit;
  if (!ComputeReconstructedExitWaveFunction(*record, waves, W, H, exit)) return canceled();
  if (RunCanceled()) return canceled();
  TImage* image = NewComplexImage(exit, W, H);
  CalibrateInAngstrom(*image, record->sampling);
  image->SetName("Exit Wave");
  image->Display(nullptr, nullptr);
  WriteStatus("Finished");
}
