#include "analysis/reconstruction/MaximumEntropy.h"

#include <algorithm>
#include <cmath>

#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/FourierField.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"

using namespace fourier_field;

WPO_MEMRecord gWPO_MEMRecord;
MEMRecord gMEMRecord;

namespace {

// The weak-phase run's fixed total of the map: its prediction's mean is 1
// whatever the total.
constexpr float kWeakPhaseFlux = 7500.0f;

double sumOf(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) s += x;
  return s;
}

// Pixel (cx, cy) moved to (0, 0), cyclically.
std::vector<float> shiftedToOrigin(const std::vector<float>& v, int nx, int ny, int cx, int cy) {
  std::vector<float> out(v.size());
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      out[size_t((y - cy + ny) % ny) * size_t(nx) + size_t((x - cx + nx) % nx)] = v[size_t(y) * size_t(nx) + size_t(x)];
  return out;
}

// The real pixels of a region: a complex one by its display mode.
std::vector<float> realPixels(const TImage& image) {
  const TArray& a = *image.GetArray();
  std::vector<float> v(size_t(a.count));
  if (!a.isComplex) {
    std::copy(a.data, a.data + a.count, v.begin());
    return v;
  }
  for (int p = 0; p < a.count; ++p) {
    const float re = a.data[2 * p], im = a.data[2 * p + 1];
    switch (image.mComplexDisplayMode) {
    case 1: v[size_t(p)] = std::sqrt(re * re + im * im); break;
    case 2: v[size_t(p)] = std::atan2(im, re); break;
    case 3: v[size_t(p)] = re * re + im * im; break;
    case 5: v[size_t(p)] = im; break;
    default: v[size_t(p)] = re; break;
    }
  }
  return v;
}

// Divided by the mean; false for a mean of 0.
bool normalised(std::vector<float>& data) {
  const double mean = sumOf(data) / double(data.size());
  if (mean == 0.0 || !std::isfinite(mean)) return false;
  for (float& v : data) v = float(v / mean);
  return true;
}

std::unique_ptr<TImage> imageOf(const std::vector<float>& v, int nx, int ny) {
  return std::unique_ptr<TImage>(NewRealImage(v, nx, ny));
}

// The noise estimate by the chosen source (none for an unknown one).
std::unique_ptr<TImage> noiseEstimate(int source, float percentage, const std::vector<float>& data, int nx, int ny,
                                      const TImage* noise) {
  if (source == 0) {
    std::unique_ptr<TImage> d = imageOf(data, nx, ny);
    std::unique_ptr<TImage> filtered(d->WienerFilter(1.0f));
    if (!filtered) return nullptr;
    std::vector<float> f = PixelsOf(*filtered);
    for (size_t p = 0; p < f.size(); ++p) f[p] -= data[p];
    return imageOf(f, nx, ny);
  }
  if (source == 1) {
    std::vector<float> f = data;
    for (float& v : f) v *= percentage / 100.0f;
    return imageOf(f, nx, ny);
  }
  if (source == 2 && noise) return std::make_unique<TImage>(*noise, nullptr);
  return nullptr;
}

// Non-negative model: the Wiener-filtered inverse F⁻¹{F[data]·H*/(|H|²+0.25)}
// less its minimum, scaled to the flux. False when it sums to 0.
bool makeModel(MEMRunState& s, float flux) {
  Field z = ToComplex(s.data);
  Forward(z, s.nx, s.ny);
  for (size_t p = 0; p < z.size(); ++p) {
    const Complex h = s.transfer[p];
    z[p] = z[p] * std::conj(h) / (std::norm(h) + 0.25f);
  }
  Inverse(z, s.nx, s.ny);
  s.model = RealPart(z);
  const float minimum = *std::min_element(s.model.begin(), s.model.end());
  for (float& v : s.model) v -= minimum;
  const double sum = sumOf(s.model);
  if (!(sum > 0.0) || !std::isfinite(flux) || !(flux > 0.0f)) return false;
  for (float& v : s.model) v = float(v * (flux / sum));
  s.flux = float(sumOf(s.model));
  return true;
}

void prepareWorkingImages(MEMRunState& s) {
  const size_t N = s.size();
  s.multipliers.assign(N, 0.0f);
  s.map.assign(N, 0.0f);
  s.predicted.assign(N, 0.0f);
  s.gradient.assign(N, 0.0f);
  s.direction.assign(N, 0.0f);
  s.g2 = s.g2old = 0.0f;
  s.count = 0;
  s.t = 0.0f;
}

// The map squared, given back the Fourier amplitudes it had.
void squaringStep(MEMRunState& s) {
  Field a = ToComplex(s.map);
  Forward(a, s.nx, s.ny);
  std::vector<float> squared = s.map;
  for (float& v : squared) v *= v;
  Field z = ToComplex(squared);
  Forward(z, s.nx, s.ny);
  for (size_t p = 0; p < z.size(); ++p) {
    const float m = std::abs(z[p]);
    z[p] = m > 0.0f ? z[p] * (std::abs(a[p]) / m) : Complex(std::abs(a[p]), 0.0f);
  }
  Inverse(z, s.nx, s.ny);
  s.map = RealPart(z);
}

// The iterations with their status lines; the user may stop between them.
void iterate(MEMRunState& s, int iterations, bool squaring, MEMResult& result) {
  for (int k = 1; k <= iterations; ++k) {
    const int status = s.weakPhase ? MWDONEIT(k, s.nx, s.ny, s) : MEMSingleIteration(k, s.nx, s.ny, s);
    float chi = 0.0f;
    ComputeChiSquare(s.data, s.predicted, chi);
    result.chiSquares.push_back(chi);
    result.statuses.push_back(status);
    WriteStatus(MEMStatusLine(s.weakPhase, k, chi, status).toUtf8().constData());
    if (squaring) squaringStep(s);
    if (RunCanceled()) break;
  }
}

// The model of the flux, the iterations and the predicted and map images;
// false (after a message) for a model that sums to 0.
bool modelAndIterations(MEMRunState& s, float flux, int iterations, bool squaring, MEMResult& result) {
  if (!makeModel(s, flux)) {
    PutMessage("The image is constant: there is nothing to deconvolve");
    return false;
  }
  prepareWorkingImages(s);
  iterate(s, iterations, squaring, result);
  result.predicted = imageOf(s.predicted, s.nx, s.ny);
  result.map = imageOf(s.map, s.nx, s.ny);
  return true;
}

} // namespace

TImage* GenerateCTFImage(const WPO_MEMRecord& record, int nx, int ny, float pixelSize) {
  auto* image = new TImage(std::max(nx, 1), std::max(ny, 1), ComplexFloatData, nullptr, 90.0f);
  image->SetName("CTF");
  image->GetArray()->storageMode = ReciprocalSpaceStorage;
  if (nx < 2 || ny < 2 || !(pixelSize > 0.0f)) return image;
  TMicroscope m;
  m.SetVoltage(record.voltage);
  m.cs = record.cs * 1.0e7f;
  m.cs5 = 0.0f;
  m.focus = record.defocus;
  m.delta = record.delta;
  m.divergence = record.divergence * 0.001f;
  TransferFunction tf(m);
  tf.SetFocus(record.defocus);
  const double du = 1.0 / (double(pixelSize) * nx);
  Cmplx* c = image->GetArray()->ComplexData();
  for (int h = -nx / 2; h < nx - nx / 2 - (nx % 2); ++h)
    for (int k = -ny / 2; k < ny - ny / 2 - (ny % 2); ++k) {
      const double gx = h * du, gy = k * du;
      const double chi = tf.Chi(gx, gy), e = tf.Envelope(gx, gy);
      const size_t at = size_t((k + ny) % ny) * size_t(nx) + size_t((h + nx) % nx);
      c[at].re = float(e * std::cos(chi));
      c[at].im = float(e * std::sin(chi));
    }
  image->GetArray()->InvalidateStatistics();
  return image;
}

std::vector<float> GaussianBlur(int nx, int ny, float halfWidth) {
  const double A = std::pow(double(halfWidth) / std::sqrt(std::log(2.0)), 2.0);
  std::vector<float> g(size_t(nx) * size_t(ny));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double dx = x - nx / 2, dy = y - ny / 2;
      g[size_t(y) * size_t(nx) + size_t(x)] = float(std::exp(-(dx * dx + dy * dy) / float(A)));
    }
  return shiftedToOrigin(g, nx, ny, nx / 2, ny / 2);
}

// ---- the iteration steps ----

std::vector<float> MEMRunState::conv(const std::vector<float>& a) const {
  return Filtered(a, transfer, nx, ny);
}

void MEMRunState::MWDCF() {
  const std::vector<float> e = conv(multipliers);
  for (size_t p = 0; p < map.size(); ++p) map[p] = model[p] * std::exp(std::min(-e[p], 20.0f));
  const double S = sumOf(map);
  if (flux > 0.0f && S > 0.0)
    for (float& v : map) v = float(v * (flux / S));
}

void MEMRunState::predict() {
  predicted = conv(map);
  if (weakPhase)
    for (float& v : predicted) v += 1.0f;
}

void MEMRunState::MWDCGRAD() {
  g2old = g2;
  double s = 0.0;
  for (size_t p = 0; p < gradient.size(); ++p) {
    gradient[p] = predicted[p] - data[p];
    s += double(gradient[p]) * gradient[p];
  }
  g2 = float(s / double(size()));
}

void MEMRunState::MWDCDEL(int k) {
  float beta = 0.0f;
  if (k == 1 || count >= numConjugateSteps || g2old == 0.0f || std::fabs(g2 / g2old) > 1000.0f) {
    count = 0;
  } else {
    beta = g2 / g2old;
    ++count;
  }
  for (size_t p = 0; p < direction.size(); ++p) direction[p] = gradient[p] + beta * direction[p];
}

float MEMRunState::MWDCLEN(const std::vector<float>& d) const {
  double s = 0.0;
  for (float v : d) s += double(v) * v;
  return float(std::sqrt(s) / double(size()));
}

float MEMRunState::MWDCGDST() const {
  double s = 0.0;
  for (size_t p = 0; p < direction.size(); ++p) s += double(direction[p]) * (predicted[p] - data[p]);
  return float(-s / double(size()));
}

void MEMRunState::MWDTAKST(const std::vector<float>& a, float scale, const std::vector<float>& b,
                           std::vector<float>& result) {
  result.resize(a.size());
  for (size_t p = 0; p < a.size(); ++p) result[p] = a[p] + scale * b[p];
}

int MEMSingleIteration(int k, int, int, MEMRunState& s) {
  if (k == 1) {
    s.MWDCF();
    s.predict();
    s.MWDCGRAD();
  }
  s.MWDCDEL(k);
  const float L = s.MWDCLEN(s.direction);
  // The prediction already equals the data: there is nowhere to go.
  if (!(L > 0.0f)) return kMEMNoProgress;
  float Ls = 0.0f;
  if (k == 1) {
    s.t = s.changeLambda / L;
    Ls = L;
  } else {
    Ls = L * s.t;
  }
  const float G0 = s.MWDCGDST();
  float Hmax = 10.0f, H0 = 1.0f;
  if (Ls > 0.0f) {
    const float Dw = s.changeLambda / Ls;
    Hmax = std::clamp(Dw, 1.0f, 10.0f);
    H0 = std::min(Dw, 1.0f);
  }
  MEMRunState::MWDTAKST(s.multipliers, s.t * H0, s.direction, s.multipliers);
  s.MWDCF();
  s.predict();
  const float G1 = s.MWDCGDST();
  int status = kMEMNormal;
  float H = 1.0f;
  if (G0 == G1) {
    status = kMEMNoProgress;
  } else {
    H = H0 * G0 / (G0 - G1);
    if (H < 0.0f) {
      status = kMEMWrongCurvature;
      H = 1.0f;
    } else {
      H = std::min(H, Hmax);
      if (H <= 0.0f) {
        status = kMEMWrongCurvature;
        H = 1.0f;
      }
    }
  }
  MEMRunState::MWDTAKST(s.multipliers, s.t * (H - H0), s.direction, s.multipliers);
  s.MWDCF();
  s.predict();
  s.MWDCGRAD();
  s.t *= (H + 3.0f) * 0.25f;
  return status;
}

int MWDONEIT(int k, int nx, int ny, MEMRunState& s) {
  s.weakPhase = true;
  return MEMSingleIteration(k, nx, ny, s);
}

void ComputeChiSquare(const std::vector<float>& data, const std::vector<float>& predicted, float& chiSquare) {
  double s = 0.0;
  for (size_t p = 0; p < data.size() && p < predicted.size(); ++p) {
    const double d = double(data[p]) - predicted[p];
    s += d * d;
  }
  chiSquare = float(s);
}

QString MEMStatusLine(bool weakPhase, int k, float chi, int status) {
  if (weakPhase) {
    if (status == kMEMWrongCurvature) return QString::asprintf("Iter # %d, Chisq  = %.0f (Incorr. Curvature)", k, chi);
    if (status == kMEMNoProgress) return QString::asprintf("Iter # %d, Chisq  = %.0f (No Progress)", k, chi);
    return QString::asprintf("Iter # %d, Chisq = %.0f", k, chi);
  }
  if (status == kMEMWrongCurvature) return QString::asprintf("Iter#%d,Chi2=%.0f(Wrong Curv.)", k, chi);
  if (status == kMEMNoProgress) return QString::asprintf("Iter#%d,Chi2=%.0f(No Progress)", k, chi);
  return QString::asprintf("Iter# %d,Chi2=%.0f", k, chi);
}

// ---- the runs ----

MEMResult RunMaximumEntropyDeconvolution(const MEMRecord& record, const TImage& region, const TImage* blur,
                                         const TImage* noise, bool squaring) {
  MEMResult result;
  MEMRunState s;
  s.nx = region.Width();
  s.ny = region.Height();
  s.changeLambda = record.changeLambda;
  s.numConjugateSteps = record.numConjugateSteps;
  s.data = realPixels(region);
  std::vector<float> blurring;
  if (record.blurSource == 1) {
    if (record.sigmaBlur <= 0) {
      PutMessage("The half width of the Gaussian blur must be above 0 pixels");
      return result;
    }
    blurring = GaussianBlur(s.nx, s.ny, float(record.sigmaBlur));
  } else {
    if (!blur || !blur->GetArray()) {
      PutMessage("No blurring image: choose an open image window");
      return result;
    }
    const int bw = blur->Width(), bh = blur->Height();
    if (bw > s.nx || bh > s.ny) {
      PutMessage(QStringLiteral("The blurring image (%1 x %2) is larger than the region deconvolved (%3 x %4)")
                     .arg(bw).arg(bh).arg(s.nx).arg(s.ny));
      return result;
    }
    const std::vector<float> b = realPixels(*blur);
    blurring.assign(s.size(), 0.0f);
    const int x0 = (s.nx - bw) / 2, y0 = (s.ny - bh) / 2;
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x)
        blurring[size_t(y + y0) * size_t(s.nx) + size_t(x + x0)] = b[size_t(y) * size_t(bw) + size_t(x)];
    if (record.shiftToZero) blurring = shiftedToOrigin(blurring, s.nx, s.ny, s.nx / 2, s.ny / 2);
  }
  if (!normalised(s.data)) {
    PutMessage("The image has a mean of 0 and cannot be deconvolved");
    return result;
  }
  result.noise = noiseEstimate(record.noiseSource, record.noisePercentage, s.data, s.nx, s.ny, noise);
  s.transfer = ToComplex(blurring);
  Forward(s.transfer, s.nx, s.ny);
  // The map keeps the data's total through the blur's gain at zero frequency.
  const float gain = s.transfer[0].real();
  if (!(std::fabs(gain) > 0.0f)) {
    PutMessage("The blurring function sums to 0 and cannot be deconvolved");
    return result;
  }
  if (!modelAndIterations(s, float(sumOf(s.data) / gain), record.numIterations, squaring, result)) return result;
  result.transfer = imageOf(shiftedToOrigin(blurring, s.nx, s.ny, s.nx - s.nx / 2, s.ny - s.ny / 2), s.nx, s.ny);
  result.ok = true;
  return result;
}

MEMResult RunWPOMaximumEntropyDeconvolution(const WPO_MEMRecord& record, const TImage& region, float pixelSize,
                                            const TImage* noise) {
  MEMResult result;
  MEMRunState s;
  s.nx = region.Width();
  s.ny = region.Height();
  s.weakPhase = true;
  s.changeLambda = record.changeLambda;
  s.numConjugateSteps = record.numConjugateSteps;
  std::unique_ptr<TImage> ctf(GenerateCTFImage(record, s.nx, s.ny, pixelSize));
  s.transfer.resize(s.size());
  const Cmplx* c = ctf->GetArray()->ComplexData();
  for (size_t p = 0; p < s.size(); ++p) s.transfer[p] = Complex(c[p].im, 0.0f);
  s.data = realPixels(region);
  if (!normalised(s.data)) {
    PutMessage("The image has a mean of 0 and cannot be deconvolved");
    return result;
  }
  result.noise = noiseEstimate(record.noiseSource, record.noisePercentage, s.data, s.nx, s.ny, noise);
  if (!modelAndIterations(s, kWeakPhaseFlux, record.numIterations, false, result)) return result;
  std::vector<float> sine(s.size());
  for (size_t p = 0; p < s.size(); ++p) sine[p] = s.transfer[p].real();
  result.transfer = imageOf(sine, s.nx, s.ny);
  result.ok = true;
  return result;
}

void ShowMaximumEntropyResults(MEMResult& result, bool weakPhase, bool showTransfer, bool showNoise) {
  if (!result.ok) return;
  auto show = [](std::unique_ptr<TImage>& image, const char* name) {
    if (!image) return;
    image->SetName(name);
    image->Display(nullptr, nullptr);
    image.release();
  };
  if (showTransfer) show(result.transfer, weakPhase ? "CTF" : "Blurring Function");
  if (showNoise) show(result.noise, "Noise");
  show(result.predicted, weakPhase ? "Predicted Image From Extended Potential Map" : "Predicted Image From Signal");
  show(result.map, weakPhase ? "Extended Potential Map" : "Deconvoluted Image");
}
