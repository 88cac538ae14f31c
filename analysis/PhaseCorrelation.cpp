// Phase correlation over two image areas with a frequency cut-off and an
// optional focus-difference weighting.

#include "analysis/PhaseCorrelation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

// The copy of the area (whole image for none).
std::unique_ptr<TImage> areaCopy(TImage& image, const TRect* area) { return std::make_unique<TImage>(&image, area); }

// Spatial-frequency steps of one Fourier pixel along x and y (1/Å, or
// 1/pixel for uncalibrated images) and the cut-off in the same units; with
// mask false nothing is cut off.
struct FrequencyScale {
  double stepX = 0.0, stepY = 0.0;
  double cutoff = 0.0;
  bool mask = true;
};

bool inAngstromOrNanometre(const TImage& image) {
  return (image.mCalibrationUnit == 1 || image.mCalibrationUnit == 2) && image.mCalibrationX > 0.0f;
}

FrequencyScale frequencyScale(const TImage& first, const TImage& second, int w, int h, float cutoff) {
  FrequencyScale s;
  const TImage* calibrated = inAngstromOrNanometre(first) ? &first : inAngstromOrNanometre(second) ? &second : nullptr;
  if (calibrated) {
    const double toAngstrom = calibrated->mCalibrationUnit == 2 ? 10.0 : 1.0;
    const double sampling = toAngstrom * calibrated->mCalibrationX;
    s.stepX = 1.0 / (sampling * w);
    s.stepY = 1.0 / (sampling * h);
    s.cutoff = cutoff;
  } else if (first.mCalibrationUnit != 0 && second.mCalibrationUnit != 0) {
    s.mask = false;
  } else {
    s.stepX = 1.0 / w;
    s.stepY = 1.0 / h;
    s.cutoff = 0.5 * double(cutoff);
  }
  return s;
}

// The signed frequency index of storage index i of n.
inline int frequencyIndex(int i, int n) { return i <= n / 2 ? i : i - n; }

// Zeroes the zero frequency and every frequency past the cut-off of a
// spectrum in transform order.
void maskSpectrum(TArray& F, const FrequencyScale& s) {
  Cmplx* f = F.ComplexData();
  const int w = F.width, h = F.height;
  const double cut2 = s.cutoff * s.cutoff;
  for (int y = 0; y < h; ++y) {
    const double gy = frequencyIndex(y, h) * s.stepY;
    for (int x = 0; x < w; ++x) {
      const double gx = frequencyIndex(x, w) * s.stepX;
      if ((x == 0 && y == 0) || (s.mask && gx * gx + gy * gy > cut2)) f[int64_t(y) * w + x] = Cmplx{0.0f, 0.0f};
    }
  }
}

// conj(A)·B weighted by cos(π λ Δf g²) where the focus factor π λ Δf is
// not zero, divided by its modulus plus 0.01, into A; then back to a real
// array in centred order.
void phaseCorrelateSpectra(TArray& A, const TArray& B, const FrequencyScale& s, double focusFactor) {
  Cmplx* fa = A.ComplexData();
  const Cmplx* fb = B.ComplexData();
  const int w = A.width, h = A.height;
  for (int y = 0; y < h; ++y) {
    const double gy = frequencyIndex(y, h) * s.stepY;
    for (int x = 0; x < w; ++x) {
      const double gx = frequencyIndex(x, w) * s.stepX;
      const int64_t i = int64_t(y) * w + x;
      double re = double(fa[i].re) * fb[i].re + double(fa[i].im) * fb[i].im;
      double im = double(fa[i].re) * fb[i].im - double(fa[i].im) * fb[i].re;
      if (focusFactor != 0.0) {
        const double weight = std::cos(focusFactor * (gx * gx + gy * gy));
        re *= weight;
        im *= weight;
      }
      const double divisor = std::hypot(re, im) + 0.01;
      fa[i] = Cmplx{float(re / divisor), float(im / divisor)};
    }
  }
  A.IFFT(false, true);
  A.ConvertStorage(ReciprocalSpaceStorage);
  A.InvalidateStatistics();
}

// The two areas as arrays, after the checks with their messages; false when
// refused.
bool checkedAreas(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, std::unique_ptr<TImage>& a,
                  std::unique_ptr<TImage>& b) {
  if (!first.GetArray() || !second.GetArray()) return false;
  a = areaCopy(first, firstArea);
  b = areaCopy(second, secondArea);
  if (!a->GetArray() || !b->GetArray() || a->Width() != b->Width() || a->Height() != b->Height()) {
    PutMessage("Images need to have the same dimensions");
    return false;
  }
  if (!first.mRealSpace || !second.mRealSpace) {
    PutMessage("Images need to be real");
    return false;
  }
  return true;
}

} // namespace

void FindPhaseCorrelationFocusDifference(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                         float cutoff) {
  std::unique_ptr<TImage> a, b;
  if (!checkedAreas(first, second, firstArea, secondArea, a, b)) return;
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return;
  const FrequencyScale s = frequencyScale(first, second, A.width, A.height, cutoff);
  maskSpectrum(A, s);
  maskSpectrum(B, s);
}

TImage* PhaseCorrelate(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus) {
  std::unique_ptr<TImage> a, b;
  if (!checkedAreas(first, second, firstArea, secondArea, a, b)) return nullptr;
  if (findFocus) {
    FindPhaseCorrelationFocusDifference(first, second, firstArea, secondArea, cutoff);
    return nullptr;
  }
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return nullptr;
  const FrequencyScale s = frequencyScale(first, second, A.width, A.height, cutoff);
  maskSpectrum(A, s);
  maskSpectrum(B, s);
  phaseCorrelateSpectra(A, B, s, kPi * double(wavelength) * double(focusDifference));
  auto* result = new TImage(&A, 90.0f);
  result->mData = result->GetArray()->data;
  result->GetArray()->InvalidateStatistics();
  return result;
}

namespace {

// One frequency of the cross spectrum of two images at different focus: its
// signed indices (u along x, v along y), its ring (one frequency pixel
// wide), conj(F1)·F2 turned to unit modulus, and that times its ring's
// weight.
struct WeightedProduct {
  int u = 0, v = 0;
  size_t ring = 0;
  std::complex<double> unit, z;
};

struct AcrossFocusSpectrum {
  int width = 0, height = 0;
  size_t rings = 0;
  std::vector<WeightedProduct> products;
};

size_t ringOf(int u, int v, int w, int h) {
  const double fu = double(u) / w, fv = double(v) / h;
  return size_t(std::lround(std::sqrt(fu * fu + fv * fv) * std::max(w, h)));
}

// The mean power |F|² of every ring of a spectrum in transform order, and
// the number of frequencies on it.
void ringPowers(const TArray& F, std::vector<double>& power, std::vector<int>& count) {
  const int w = F.width, h = F.height;
  const Cmplx* f = F.ComplexData();
  power.assign(size_t(std::max(w, h)) + 1, 0.0);
  count.assign(power.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t r = ringOf(frequencyIndex(x, w), frequencyIndex(y, h), w, h);
      const Cmplx c = f[int64_t(y) * w + x];
      power[r] += double(c.re) * c.re + double(c.im) * c.im;
      ++count[r];
    }
  for (size_t r = 0; r < power.size(); ++r)
    if (count[r] > 0) power[r] /= count[r];
}

// How much each ring's products tell about the shift, from the powers of
// both spectra (before any mask): noise recorded with an image is white, so
// each image's noise power is its least ring power; the rest of a ring's
// power is signal, S = P − N. With γ² = S1·S2 / (P1·P2), the coherence the
// two images would have with no shift between them (at most 0.999,
// noiseless rings alike), a ring's weight is √(S1·S2) · γ² / (1 − γ²): the
// signal both images carry there (what the transfer functions at both
// foci leave of the object) times its certainty. Rings that focus leaves
// empty in either image, or that carry only noise, count for little.
std::vector<double> ringWeights(const TArray& A, const TArray& B) {
  std::vector<double> pa, pb;
  std::vector<int> count, countB;
  ringPowers(A, pa, count);
  ringPowers(B, pb, countB);
  // Rings of a few frequencies (the innermost, the corners) give no floor.
  constexpr int kFloorRing = 8;
  double na = INFINITY, nb = INFINITY;
  for (size_t r = 1; r < pa.size(); ++r)
    if (count[r] >= kFloorRing) {
      na = std::min(na, pa[r]);
      nb = std::min(nb, pb[r]);
    }
  if (!std::isfinite(na)) na = nb = 0.0;
  std::vector<double> weight(pa.size(), 0.0);
  for (size_t r = 1; r < pa.size(); ++r) {
    if (pa[r] <= 0.0 || pb[r] <= 0.0) continue;
    const double coherence = std::min(0.999, std::max(0.0, pa[r] - na) * std::max(0.0, pb[r] - nb) / (pa[r] * pb[r]));
    const double signal = std::sqrt(std::max(0.0, pa[r] - na) * std::max(0.0, pb[r] - nb));
    weight[r] = signal * coherence / (1.0 - coherence);
  }
  return weight;
}

// The weighted products of the two spectra inside the cut-off (no zero
// frequency).
AcrossFocusSpectrum acrossFocusSpectrum(const TArray& A, const TArray& B, const FrequencyScale& s) {
  AcrossFocusSpectrum c;
  c.width = A.width;
  c.height = A.height;
  const std::vector<double> weight = ringWeights(A, B);
  c.rings = weight.size();
  const Cmplx* fa = A.ComplexData();
  const Cmplx* fb = B.ComplexData();
  const double cut2 = s.cutoff * s.cutoff;
  for (int y = 0; y < c.height; ++y) {
    const int v = frequencyIndex(y, c.height);
    for (int x = 0; x < c.width; ++x) {
      const int u = frequencyIndex(x, c.width);
      const double gx = u * s.stepX, gy = v * s.stepY;
      if ((u == 0 && v == 0) || (s.mask && gx * gx + gy * gy > cut2)) continue;
      const size_t r = ringOf(u, v, c.width, c.height);
      const int64_t i = int64_t(y) * c.width + x;
      const std::complex<double> product = std::conj(std::complex<double>(fa[i].re, fa[i].im)) *
                                           std::complex<double>(fb[i].re, fb[i].im);
      const double m = std::abs(product);
      if (m == 0.0) continue;
      c.products.push_back({u, v, r, product / m, product * (weight[r] / m)});
    }
  }
  return c;
}

// The shift (columns, rows) at the maximum of the correlation of the
// products, their phases doubled or not, refined by a parabola through the
// maximum and its neighbours; doubled, the maximum lies at twice the shift.
FPoint correlationPeak(const AcrossFocusSpectrum& c, bool doubled) {
  const int w = c.width, h = c.height;
  TArray a(w, h, ComplexArraySpace);
  Cmplx* f = a.ComplexData();
  for (const WeightedProduct& p : c.products) {
    // A ring that carries no signal in either image (its weight 0: the
    // ring a noise floor is read from has none) adds nothing; its doubled
    // phase, 0/0, would make every value of the correlation NaN and lose
    // this start.
    const double m = std::abs(p.z);
    if (m == 0.0) continue;
    const std::complex<double> z = doubled ? p.z * p.z / m : p.z;
    f[int64_t((p.v + h) % h) * w + (p.u + w) % w] = Cmplx{float(z.real()), float(z.imag())};
  }
  if (!a.IFFT(false, false)) return FPoint{};
  const float* d = a.data;
  int mx = 0, my = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (d[int64_t(y) * w + x] > d[int64_t(my) * w + mx]) mx = x, my = y;
  const auto at = [&](int x, int y) { return double(d[int64_t((y + h) % h) * w + (x + w) % w]); };
  const auto vertex = [](double minus, double centre, double plus) {
    const double curvature = 2.0 * centre - minus - plus;
    return curvature > 0.0 ? 0.5 * (plus - minus) / curvature : 0.0;
  };
  const double x = frequencyIndex(mx, w) + vertex(at(mx - 1, my), at(mx, my), at(mx + 1, my));
  const double y = frequencyIndex(my, h) + vertex(at(mx, my - 1), at(mx, my), at(mx, my + 1));
  return doubled ? FPoint{0.5 * x, 0.5 * y} : FPoint{x, y};
}

// The products turned back by a shift (columns, rows): each times
// exp(2πi (u·x/w + v·y/h)), from the factors of the columns and the rows.
template <class Visit>
void visitTurned(const AcrossFocusSpectrum& c, const FPoint& shift, Visit visit) {
  const int w = c.width, h = c.height;
  // Signed indices run from −(n − 1)/2 to n/2 (frequencyIndex): n/2 + 1 on
  // either side of zero covers them.
  std::vector<std::complex<double>> column(static_cast<size_t>(w + 1)), row(static_cast<size_t>(h + 1));
  for (int u = -w / 2; u <= w / 2; ++u) column[size_t(u + w / 2)] = std::polar(1.0, 2.0 * kPi * u * shift.x / w);
  for (int v = -h / 2; v <= h / 2; ++v) row[size_t(v + h / 2)] = std::polar(1.0, 2.0 * kPi * v * shift.y / h);
  for (const WeightedProduct& p : c.products) visit(p, p.z * column[size_t(p.u + w / 2)] * row[size_t(p.v + h / 2)]);
}

// The agreement of the products with a shift: focus turns each ring of
// frequencies by 0 or π, so the real parts of the turned-back products are
// summed ring by ring and the sums' moduli added. The sign of each ring's
// sum goes to the signs.
double shiftAgreement(const AcrossFocusSpectrum& c, const FPoint& shift, std::vector<double>& signs) {
  std::vector<double> sums(c.rings, 0.0);
  visitTurned(c, shift, [&](const WeightedProduct& p, std::complex<double> z) { sums[p.ring] += z.real(); });
  signs.assign(c.rings, 1.0);
  double total = 0.0;
  for (size_t r = 0; r < c.rings; ++r) {
    total += std::fabs(sums[r]);
    if (sums[r] < 0.0) signs[r] = -1.0;
  }
  return total;
}

// The shift near the start where the agreement is largest: Newton steps on
// the sum of the turned-back products, each ring taken with the sign it has
// at the step's start (steps of at most half a pixel, while the sum curves
// down in every direction).
FPoint refinedShift(const AcrossFocusSpectrum& c, FPoint shift) {
  const double ku = 2.0 * kPi / c.width, kv = 2.0 * kPi / c.height;
  std::vector<double> signs;
  for (int step = 0; step < 20; ++step) {
    shiftAgreement(c, shift, signs);
    double gx = 0.0, gy = 0.0, hxx = 0.0, hxy = 0.0, hyy = 0.0;
    visitTurned(c, shift, [&](const WeightedProduct& p, std::complex<double> z) {
      const double re = signs[p.ring] * z.real(), im = signs[p.ring] * z.imag();
      const double a = ku * p.u, b = kv * p.v;
      gx -= a * im;
      gy -= b * im;
      hxx -= a * a * re;
      hxy -= a * b * re;
      hyy -= b * b * re;
    });
    const double det = hxx * hyy - hxy * hxy;
    if (!(hxx < 0.0 && det > 0.0)) break;
    double dx = -(hyy * gx - hxy * gy) / det, dy = -(hxx * gy - hxy * gx) / det;
    const double length = std::hypot(dx, dy);
    if (length > 0.5) dx *= 0.5 / length, dy *= 0.5 / length;
    shift.x += dx;
    shift.y += dy;
    if (length < 1e-4) break;
  }
  return shift;
}

// The products turned to unit modulus.
AcrossFocusSpectrum unitProducts(const AcrossFocusSpectrum& c) {
  AcrossFocusSpectrum unit = c;
  for (WeightedProduct& p : unit.products) p.z = p.unit;
  return unit;
}

} // namespace

namespace {

// The shift the products agree with most: the doubled correlation, the
// plain one and no shift at all start the search. None without products.
FPoint bestAcrossFocusShift(const AcrossFocusSpectrum& c) {
  FPoint best;
  double bestAgreement = -1.0;
  std::vector<double> signs;
  if (!c.products.empty())
    for (const FPoint& start : {correlationPeak(c, true), correlationPeak(c, false), FPoint{}}) {
      const FPoint shift = refinedShift(c, start);
      const double agreement = shiftAgreement(c, shift, signs);
      if (agreement > bestAgreement) bestAgreement = agreement, best = shift;
    }
  return best;
}

// The agreement of the best other peak 1 to 3 pixels from the shift: a
// ring of frequencies whose products the noise turned can take a shift a
// pixel or two off (where those frequencies go round by half a turn more)
// nearly as well as the one the starts climbed to, or better. On a grid of
// half pixels there, a point counts where the agreement halfway back to the
// shift is lower (a valley between): the points of the shift's own peak
// rise towards it. −∞ when there is none.
double bestOtherPeakNearby(const AcrossFocusSpectrum& c, const FPoint& shift) {
  std::vector<double> signs;
  double best = -INFINITY;
  for (int gy = -6; gy <= 6; ++gy)
    for (int gx = -6; gx <= 6; ++gx) {
      const double r2 = 0.25 * (gx * gx + gy * gy);
      if (r2 < 1.0 || r2 > 9.0) continue;
      const double a = shiftAgreement(c, FPoint{shift.x + 0.5 * gx, shift.y + 0.5 * gy}, signs);
      if (a <= best) continue;
      const double halfway = shiftAgreement(c, FPoint{shift.x + 0.25 * gx, shift.y + 0.25 * gy}, signs);
      if (halfway < a) best = a;
    }
  return best;
}

// The shift the products agree with most, and how far that agreement stands
// out: (A − max(m, B)) / σ, with m and σ the mean and deviation the
// agreement has at a shift the images do not hold and B that of the best
// other peak nearby. There each product's turn is at random: a ring's sum
// of real parts S_r is about normal with variance Σ|z|² over the ring
// (the products of g and −g are conjugates: their real parts agree), and
// since each ring takes its best sign, the agreement Σ|S_r| has the mean
// √(2/π)·Σσ_r and the variance (1 − 2/π)·Σσ_r². Noise thus agrees with any
// shift somewhat; measured against that, the bias drops out, and a shift
// the images do not carry stands at most about 4.5 (the largest of an
// area's many shifts). A peak that stands 25 or more is clear whatever
// stands nearby; below, one the best other peak nearby agrees with as well
// stands at 0 or below.
CorrelationShift significantAcrossFocusShift(const AcrossFocusSpectrum& c) {
  const FPoint shift = bestAcrossFocusShift(c);
  std::vector<double> signs, variance(c.rings, 0.0);
  const double best = shiftAgreement(c, shift, signs);
  for (const WeightedProduct& p : c.products) variance[p.ring] += std::norm(p.z);
  double mean = 0.0, spread = 0.0;
  for (const double v : variance) mean += std::sqrt(v), spread += v;
  mean *= std::sqrt(2.0 / kPi);
  const double deviation = std::sqrt((1.0 - 2.0 / kPi) * spread);
  if (!(deviation > 0.0)) return {shift, 0.0};
  constexpr double kClear = 25.0;
  const double significance = (best - mean) / deviation;
  if (significance >= kClear) return {shift, significance};
  return {shift, (best - std::max(mean, bestOtherPeakNearby(c, shift))) / deviation};
}

// The spectra of the two areas after the checks; false when refused.
bool acrossFocusSpectrum(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                         AcrossFocusSpectrum& c) {
  std::unique_ptr<TImage> a, b;
  if (!checkedAreas(first, second, firstArea, secondArea, a, b)) return false;
  TArray A(*a->GetArray()), B(*b->GetArray());
  if (!A.FFT() || !B.FFT()) return false;
  c = acrossFocusSpectrum(A, B, frequencyScale(first, second, A.width, A.height, cutoff));
  return true;
}

} // namespace

std::optional<CorrelationShift> AcrossFocusShift(TImage& first, TImage& second, TRect* firstArea,
                                                 TRect* secondArea, float cutoff) {
  AcrossFocusSpectrum c;
  if (!acrossFocusSpectrum(first, second, firstArea, secondArea, cutoff, c)) return std::nullopt;
  return significantAcrossFocusShift(c);
}

TImage* PhaseCorrelateAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                  float cutoff) {
  AcrossFocusSpectrum c;
  if (!acrossFocusSpectrum(first, second, firstArea, secondArea, cutoff, c)) return nullptr;
  const FPoint best = bestAcrossFocusShift(c);
  // The unit products, each ring turned towards that shift, are
  // correlated: the weights found it, the maximum is read as that of the
  // plain phase correlation (content as rough as noise, which the weights
  // take for noise, counts in full).
  std::vector<double> signs;
  const AcrossFocusSpectrum turned = unitProducts(c);
  shiftAgreement(turned, best, signs);
  const int w = c.width, h = c.height;
  TArray result(w, h, ComplexArraySpace);
  Cmplx* f = result.ComplexData();
  for (const WeightedProduct& p : turned.products) {
    const std::complex<double> z = signs[p.ring] * p.z;
    f[int64_t((p.v + h) % h) * w + (p.u + w) % w] = Cmplx{float(z.real()), float(z.imag())};
  }
  result.IFFT(false, true);
  result.ConvertStorage(ReciprocalSpaceStorage);
  result.InvalidateStatistics();
  auto* image = new TImage(&result, 90.0f);
  image->mData = image->GetArray()->data;
  image->GetArray()->InvalidateStatistics();
  return image;
}

TImage* PhaseCorrelate(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus) {
  // Pixel coordinates as doubles, truncated.
  TRect a, b;
  if (firstArea) a = *firstArea;
  if (secondArea) b = *secondArea;
  return PhaseCorrelate(first, second, firstArea ? &a : nullptr, secondArea ? &b : nullptr, cutoff, focusDifference,
                        wavelength, findFocus);
}

TArray* PhaseCorrelate(TArray& first, TArray& second) {
  if (first.width != second.width || first.height != second.height || first.count == 0) return nullptr;
  auto A = std::make_unique<TArray>(first);
  TArray B(second);
  if (!A->FFT() || !B.FFT()) return nullptr;
  FrequencyScale s;
  s.stepX = 1.0 / A->width;
  s.stepY = 1.0 / A->height;
  s.cutoff = std::sqrt(0.11111112);
  maskSpectrum(*A, s);
  maskSpectrum(B, s);
  phaseCorrelateSpectra(*A, B, s, 0.0);
  return A.release();
}
