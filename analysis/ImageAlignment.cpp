#include "analysis/ImageAlignment.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/progress/EngineHooks.h"
#include "analysis/PhaseCorrelation.h"
#include "core/numeric/ArrayFFT.h"
#include "core/numeric/PiConstants.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "core/progress/ParallelParts.h"
#include "image/ImageOwner.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/TImageStack.h"
#include "image/TPeak.h"
#include "image/peaks/SinglePeakFit.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"

namespace {

// A measured shift is not finer than a hundredth of a pixel; less than that
// is no shift, so an image correlated with itself stays untouched.
FPoint InHundredths(double x, double y) {
  const auto hundredths = [](double v) { return std::round(v * 100.0) / 100.0 + 0.0; };
  return FPoint{hundredths(x), hundredths(y)};
}

// The position of the largest value of a real correlation image.
void correlationMaximum(const TArray& a, int& px, int& py) {
  px = py = 0;
  float best = -INFINITY;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const float v = a.data[int64_t(y) * a.width + x];
      if (v > best) {
        best = v;
        px = x;
        py = y;
      }
    }
}

} // namespace

namespace {

bool gAlignmentFitFailureShown = false;

// A copy of the image under the name, in a window of its own.
void showAlignmentCopy(const TImage& image, const char* name) {
  auto* copy = new TImage(image, nullptr);
  copy->SetName(name);
  copy->Display(nullptr, nullptr);
  if (copy->GetWindow() == nullptr) delete copy;
}

// Lets the interface repaint between the steps of a series.
void processPendingEvents() {
  ProcessEngineEvents();
}

TRect* truncated(const FRect* area, TRect& rect) {
  if (!area) return nullptr;
  rect = *area;
  return &rect;
}

// The correlation between its pixels: the band-limited interpolation of its
// values from their spectrum. Where the fitted Gaussian is not the shape of
// the maximum (the broad maximum of a cross-correlation of smooth content,
// out to and past the fit's rings), the largest interpolated value gives
// the shift the Gaussian misses by up to a tenth of a pixel.
class BandLimitedCorrelation {
public:
  // False when the spectrum could not be made (reported).
  bool Transform(const TArray& c) {
    w_ = c.width;
    h_ = c.height;
    spectrum_.assign(size_t(2) * size_t(w_) * size_t(h_), 0.0);
    for (int64_t i = 0; i < int64_t(w_) * h_; ++i) spectrum_[size_t(2 * i)] = c.data[i];
    return FFTW(spectrum_.data(), w_, h_);
  }

  // Moves (x, y) to the largest interpolated value within `reach` pixels of
  // it, on a grid `reach / 10` fine.
  void Climb(double& x, double& y, double reach) const {
    constexpr int kSteps = 10;
    std::vector<double> xs, ys;
    for (int k = -kSteps; k <= kSteps; ++k) {
      xs.push_back(x + k * reach / kSteps);
      ys.push_back(y + k * reach / kSteps);
    }
    const std::vector<double> values = ValuesAt(xs, ys);
    size_t best = 0;
    for (size_t i = 1; i < values.size(); ++i)
      if (values[i] > values[best]) best = i;
    x = xs[best % xs.size()];
    y = ys[best / xs.size()];
  }

private:
  // The values at every (xs[i], ys[j]), row j after row j - 1: the sum over
  // the spectrum, along x first for each wanted x, then along y.
  std::vector<double> ValuesAt(const std::vector<double>& xs, const std::vector<double>& ys) const {
    using C = std::complex<double>;
    const auto frequency = [](int k, int n) { return std::remainder(double(k), double(n)); };
    const auto* f = reinterpret_cast<const C*>(spectrum_.data());
    std::vector<C> alongX(xs.size() * size_t(h_));
    // Each wanted x on a part: the sums along x cost the whole spectrum.
    RunForEachIndex(int(xs.size()), [&](int i) {
      std::vector<C> rowPhases(static_cast<size_t>(w_));
      for (int u = 0; u < w_; ++u) rowPhases[size_t(u)] = std::polar(1.0, 2.0 * Pi * frequency(u, w_) * xs[size_t(i)] / w_);
      for (int v = 0; v < h_; ++v) {
        C sum = 0.0;
        const C* row = f + size_t(v) * size_t(w_);
        for (int u = 0; u < w_; ++u) sum += row[u] * rowPhases[size_t(u)];
        alongX[size_t(i) * size_t(h_) + size_t(v)] = sum;
      }
    });
    std::vector<double> values(xs.size() * ys.size());
    for (size_t j = 0; j < ys.size(); ++j)
      for (size_t i = 0; i < xs.size(); ++i) {
        C sum = 0.0;
        for (int v = 0; v < h_; ++v)
          sum += alongX[i * size_t(h_) + size_t(v)] * std::polar(1.0, 2.0 * Pi * frequency(v, h_) * ys[j] / h_);
        values[j * xs.size() + i] = sum.real();
      }
    return values;
  }

  int w_ = 0, h_ = 0;
  std::vector<double> spectrum_;
};

// Reads the shift off a correlation image (zero shift at (w/2, h/2)): its
// maximum, refined by the Gaussian fitted over whole rings about it (the
// chi-square limit given; none: no fit) when it lies 11 pixels or more
// inside every edge, so that mirrored or transposed images give the shift
// mirrored or transposed. The fit runs until it has converged (two quiet
// steps), within 50 steps: stopped after 10, the narrow maximum of a noisy
// phase correlation could be left most of a pixel off. The broad maximum of
// a cross-correlation is then taken to the largest band-limited value near
// the fit (the sharp one of a phase correlation is a Gaussian's shape, and
// its fit is kept). A fit that fails takes the maximum to the largest
// band-limited value near it: the phase correlation of images that differ
// by whole pixels or not at all is one bright pixel and that of a shift
// between pixels the periodic sinc about it, whose Gaussian has no width
// and whose band-limited maximum is the shift (whole shifts stay whole).
// The log says why the fit failed and the shift taken; the first failure of
// a run of a phase correlation shows what was correlated.
FPoint shiftFromCorrelation(TImage& correlation, float fitLimit, TImage* first, TImage* second, bool broadMaximum) {
  TArray& c = *correlation.GetArray();
  if (c.isComplex) c.Modulus(false);
  const int w = c.width, h = c.height;
  constexpr int kInside = 11;
  int mx = 0, my = 0;
  correlationMaximum(c, mx, my);
  double px = mx, py = my;
  if (fitLimit > 0.0f && mx >= kInside && mx < w - kInside && my >= kInside && my < h - kInside) {
    TPeak peak(mx, my, c.data[size_t(my) * size_t(w) + size_t(mx)]);
    std::string refusal;
    const bool fitted = FitPeakInRings(&peak, c, fitLimit, kInside, 100, 50, refusal);
    if (fitted) {
      px = peak.x;
      py = peak.y;
    }
    BandLimitedCorrelation interpolated;
    if ((broadMaximum || !fitted) && interpolated.Transform(c)) {
      // Steps of 0.05, then 0.005 pixel: the shift is given in hundredths.
      for (double reach : {0.5, 0.05}) interpolated.Climb(px, py, reach);
    }
    if (!fitted) {
      const FPoint shift = InHundredths(px - w / 2, py - h / 2);
      Report(QString::asprintf("%s; the shift is the band-limited maximum's, (%.2f , %.2f)\n", refusal.c_str(),
                               shift.x, shift.y));
      if (first && second && !gAlignmentFitFailureShown) {
        gAlignmentFitFailureShown = true;
        showAlignmentCopy(*first, "First Image in Alignment");
        showAlignmentCopy(*second, "Second Image in Alignment");
        showAlignmentCopy(correlation, "Corresponding PhaseCorrelation Image");
      }
    }
  }
  return InHundredths(px - w / 2, py - h / 2);
}

// The root mean square of the jumps across the seams of the array's periodic
// continuation (last column to first, last row to first) over that of the
// steps between neighbouring pixels inside it: about 1 for content that
// repeats over the array, several times that for a piece cut out of smooth
// content that does not.
double seamRoughness(const TArray& a) {
  const int w = a.width, h = a.height;
  const float* u = a.data;
  double seam = 0.0, steps = 0.0;
  for (int y = 0; y < h; ++y) {
    const float* row = u + int64_t(y) * w;
    seam += double(row[w - 1] - row[0]) * double(row[w - 1] - row[0]);
    for (int x = 0; x + 1 < w; ++x) steps += double(row[x + 1] - row[x]) * double(row[x + 1] - row[x]);
  }
  for (int x = 0; x < w; ++x) {
    const double d = double(u[int64_t(h - 1) * w + x]) - u[x];
    seam += d * d;
    for (int y = 0; y + 1 < h; ++y) {
      const double e = double(u[int64_t(y + 1) * w + x]) - u[int64_t(y) * w + x];
      steps += e * e;
    }
  }
  const int64_t stepCount = int64_t(w - 1) * h + int64_t(h - 1) * w;
  if (stepCount == 0) return 0.0;
  seam /= double(w + h);
  steps /= double(stepCount);
  if (steps == 0.0) return seam > 0.0 ? INFINITY : 0.0;
  return std::sqrt(seam / steps);
}

// How far the correlation's maximum stands out of the rest of it: its
// height above the mean of the values more than 4 pixels from it (the
// broad maximum of smooth content stays out of them), in standard
// deviations of those.
double peakSignificance(const TArray& c) {
  if (c.isComplex || c.count == 0) return 0.0;
  int mx = 0, my = 0;
  correlationMaximum(c, mx, my);
  double sum = 0.0, squares = 0.0;
  int64_t count = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const int dx = std::abs(x - mx), dy = std::abs(y - my);
      const int wx = std::min(dx, c.width - dx), wy = std::min(dy, c.height - dy);
      if (wx * wx + wy * wy <= 16) continue;
      const double v = c.data[int64_t(y) * c.width + x];
      sum += v, squares += v * v, ++count;
    }
  if (count < 2) return 0.0;
  const double mean = sum / double(count);
  const double deviation = std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
  const double peak = c.data[int64_t(my) * c.width + mx];
  return deviation > 0.0 ? (peak - mean) / deviation : 0.0;
}

// Seams half as rough again as the content's own steps: below that the
// fade would cost more by weighting the content than the seams do.
constexpr double kSeamLimit = 1.5;

// Correlates the two areas (null: the whole image). Where either area's
// periodic continuation has seams (edges that stay put while the content
// moves, which would pull the maximum towards no shift) both are cut out and
// faded to their means at the edges first; areas whose content repeats over
// them are correlated as they are, unweighted. Images that cannot be
// correlated (no pixels, transforms, areas of different sizes) go to the
// correlation as they are, which says why.
template <class Correlation>
auto correlateSeamless(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                          Correlation correlate) {
  if (!first.GetArray() || !second.GetArray() || !first.mRealSpace || !second.mRealSpace)
    return correlate(first, second, firstArea, secondArea);
  TImage a(&first, firstArea), b(&second, secondArea);
  TArray* pa = a.GetArray();
  TArray* pb = b.GetArray();
  if (!pa || !pb || pa->isComplex || pb->isComplex || pa->width != pb->width || pa->height != pb->height ||
      pa->count == 0)
    return correlate(first, second, firstArea, secondArea);
  if (seamRoughness(*pa) <= kSeamLimit && seamRoughness(*pb) <= kSeamLimit)
    return correlate(first, second, firstArea, secondArea);
  for (TImage* image : {&a, &b}) {
    FadeEdgesToMean(*image->GetArray());
    image->mData = image->GetArray()->data;
  }
  return correlate(a, b, nullptr, nullptr);
}

// Whether the image's content repeats over it: its seams no rougher than
// the steps inside it.
bool repeatsOverItself(TImage& image) {
  const TArray* a = image.GetArray();
  return a && !a->isComplex && a->count > 0 && seamRoughness(*a) <= kSeamLimit;
}

} // namespace

void FadeEdgesToMean(TArray& a) {
  const int w = a.width, h = a.height;
  if (a.isComplex || a.count == 0) return;
  double sum = 0.0;
  for (int64_t i = 0; i < a.count; ++i) sum += a.data[i];
  const double mean = sum / double(a.count);
  // sin² rising over a quarter of the side from each edge, 1 between.
  const auto weights = [](int n) {
    std::vector<double> v(static_cast<size_t>(n));
    const double ramp = 0.25 * n;
    for (int i = 0; i < n; ++i) {
      const double t = std::min(1.0, std::min(i + 0.5, n - i - 0.5) / ramp);
      v[size_t(i)] = std::pow(std::sin(0.5 * Pi * t), 2);
    }
    return v;
  };
  const std::vector<double> wx = weights(w), wy = weights(h);
  for (int y = 0; y < h; ++y) {
    float* row = a.data + int64_t(y) * w;
    for (int x = 0; x < w; ++x) row[x] = float(mean + (row[x] - mean) * wx[size_t(x)] * wy[size_t(y)]);
  }
  a.InvalidateStatistics();
}

void ShowNextAlignmentFitFailure() { gAlignmentFitFailureShown = false; }

namespace {

CorrelationShift measureCrossCorrelation(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                         bool fitPeak) {
  std::unique_ptr<TImage> correlation(
      correlateSeamless(first, second, firstArea, secondArea, [](TImage& a, TImage& b, TRect* ra, TRect* rb) {
        return CrossCorrelate(&a, &b, ra, rb);
      }));
  if (!correlation || !correlation->GetArray()) return {};
  const FPoint shift = shiftFromCorrelation(*correlation, fitPeak ? 10.0f : 0.0f, nullptr, nullptr, true);
  return {shift, peakSignificance(*correlation->GetArray())};
}

CorrelationShift measurePhaseCorrelation(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                         float cutoff, float focusShift, float wavelength) {
  std::unique_ptr<TImage> correlation(
      correlateSeamless(first, second, firstArea, secondArea, [&](TImage& a, TImage& b, TRect* ra, TRect* rb) {
        return PhaseCorrelate(a, b, ra, rb, cutoff, focusShift, wavelength, false);
      }));
  if (!correlation || !correlation->GetArray()) return {};
  const FPoint shift = shiftFromCorrelation(*correlation, 100.0f, &first, &second, false);
  return {shift, peakSignificance(*correlation->GetArray())};
}

CorrelationShift measureAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                    float cutoff) {
  // The search's own shift: a Gaussian fitted to the sharp maximum of the
  // correlation it leaves misplaces it by up to a pixel.
  const std::optional<CorrelationShift> found =
      correlateSeamless(first, second, firstArea, secondArea, [&](TImage& a, TImage& b, TRect* ra, TRect* rb) {
        return AcrossFocusShift(a, b, ra, rb, cutoff);
      });
  if (!found) return {};
  return {InHundredths(found->shift.x, found->shift.y), found->significance};
}

} // namespace

CorrelationShift MeasureImageShift(TImage& first, TImage& second, AlignmentMethod method, float cutoff) {
  if (method == 0) return measureCrossCorrelation(first, second, nullptr, nullptr, true);
  if (method == 1) return measurePhaseCorrelation(first, second, nullptr, nullptr, cutoff, 0.0f, 0.0f);
  return {};
}

FPoint CalculateCCImageShift(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, bool fitPeak) {
  return measureCrossCorrelation(first, second, firstArea, secondArea, fitPeak).shift;
}

FPoint CalculateCCImageShift(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, bool fitPeak) {
  TRect a, b;
  return CalculateCCImageShift(first, second, truncated(firstArea, a), truncated(secondArea, b), fitPeak);
}

FPoint CalculateImageShift(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                           float focusShift, float wavelength) {
  return measurePhaseCorrelation(first, second, firstArea, secondArea, cutoff, focusShift, wavelength).shift;
}

FPoint CalculateImageShiftAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                      float cutoff) {
  return measureAcrossFocus(first, second, firstArea, secondArea, cutoff).shift;
}

FPoint CalculateImageShift(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                           float focusShift, float wavelength) {
  TRect a, b;
  return CalculateImageShift(first, second, truncated(firstArea, a), truncated(secondArea, b), cutoff, focusShift,
                             wavelength);
}

void FindParabolicPeakPosition(FPoint& peak, const TMatrix& v) {
  const double dx = (v(1, 2) - v(1, 0)) / (4.0 * v(1, 1) - 2.0 * v(1, 2) - 2.0 * v(1, 0));
  const double dy = (v(2, 1) - v(0, 1)) / (4.0 * v(1, 1) - 2.0 * v(2, 1) - 2.0 * v(0, 1));
  peak.x += double(float(dx));
  peak.y += double(float(dy));
}

void ShiftImageOrigin(TImage* image, float dx, float dy) {
  if (!image) return;
  image->ShiftOrigin(dx, dy);
  image->Update(true);
}

bool ShiftImageBandLimited(TImage& image, double dx, double dy) {
  TArray* a = image.GetArray();
  if (!a || a->count == 0 || (dx == 0.0 && dy == 0.0)) return true;
  if (dx == std::round(dx) && dy == std::round(dy)) {
    image.ShiftOrigin(float(dx), float(dy));
    return true;
  }
  const int w = a->width, h = a->height;
  const bool complex = a->isComplex;
  std::vector<std::complex<float>> z(size_t(w) * size_t(h));
  if (complex) {
    const Cmplx* c = a->ComplexData();
    for (size_t p = 0; p < z.size(); ++p) z[p] = {c[p].re, c[p].im};
  } else {
    std::copy(a->data, a->data + z.size(), z.begin());
  }
  float* f = reinterpret_cast<float*>(z.data());
  if (!FFTW(f, w, h)) return false;
  // Index i of a transform of n values is frequency i below n − n/2 and
  // i − n from there (the Nyquist index −n/2), so that whole shifts stay
  // whole.
  const auto ramp = [](int n, double shift) {
    std::vector<std::complex<float>> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const int k = i < n - n / 2 ? i : i - n;
      r[size_t(i)] = std::polar(1.0, 2.0 * Pi * k * shift / n);
    }
    return r;
  };
  const std::vector<std::complex<float>> column = ramp(w, dx), row = ramp(h, dy);
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) z[size_t(v) * size_t(w) + size_t(u)] *= row[size_t(v)] * column[size_t(u)];
  if (!IFFTW(f, w, h)) return false;
  const float scale = 1.0f / float(z.size());
  if (complex) {
    Cmplx* c = a->ComplexData();
    for (size_t p = 0; p < z.size(); ++p) c[p] = Cmplx{z[p].real() * scale, z[p].imag() * scale};
  } else {
    for (size_t p = 0; p < z.size(); ++p) a->data[p] = z[p].real() * scale;
  }
  a->InvalidateStatistics();
  return true;
}

namespace {

// A shift whose peak stands less far out of the correlation's noise is
// uncertain; below kShiftNotMeasured it is refused.
constexpr double kCertainShift = 6.0;
constexpr double kRefusedShift = kShiftNotMeasured;

// A shift measured one way, and the way ("" the alignment's own).
struct MeasuredPair {
  CorrelationShift found;
  QString how;
};

QString shiftFigures(const CorrelationShift& c) {
  return QString::asprintf("(%.2f , %.2f) pixels, its peak %.1f times its noise", c.shift.x, c.shift.y,
                           c.significance);
}

// The component-wise median of the steps.
FPoint medianStep(std::vector<FPoint> steps) {
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
  };
  std::vector<double> xs, ys;
  for (const FPoint& p : steps) xs.push_back(p.x), ys.push_back(p.y);
  return FPoint{median(xs), median(ys)};
}

} // namespace

std::vector<ImageShift> AlignImages(TImage** images, int n, AlignmentMethod method, float cutoff, float focusShift,
                                    float wavelength, const TRect* area, bool integerShifts,
                                    ShiftInterpolation interpolation) {
  std::vector<ImageShift> shifts;
  if (images == nullptr || n < 1 || images[0] == nullptr) return shifts;
  // Images at different focus are correlated on what focus leaves alone
  // (the doubled phase correlation), so that the contrast reversals between
  // them invent no shift; the wavelength is not needed for that.
  (void)wavelength;
  const bool acrossFocus = focusShift != 0.0f;
  const int w = images[0]->Width(), h = images[0]->Height();
  for (int i = 0; i < n; ++i) {
    if (images[i] == nullptr || images[i]->Width() != w || images[i]->Height() != h) {
      PutMessage("Images need to have the same dimensions");
      return {};
    }
    if (!images[i]->mRealSpace) {
      PutMessage("Images need to be real");
      return {};
    }
  }
  // Without an area, images whose content repeats over them (a periodic
  // simulation, a Fourier-shifted series) are correlated whole: a central
  // square cut out of them has edges again, which the fade only softens.
  // Recorded images are correlated over the centred square.
  const int d = int(0.8 * std::min(w, h)) / 2;
  const TRect centred(w / 2 - d, h / 2 - d, w / 2 + d, h / 2 + d), whole(0, 0, w, h);
  const auto pairArea = [&](int i, int j) {
    if (area) return *area;
    return repeatsOverItself(*images[i]) && repeatsOverItself(*images[j]) ? whole : centred;
  };
  // Method 0 cross correlation, 1 phase correlation (across focus when the
  // images lie at different focus).
  const auto measure = [&](int kind, int reference, int i, TRect region) {
    TRect a = region, b = region;
    if (kind == 0) return measureCrossCorrelation(*images[reference], *images[i], &a, &b, true);
    if (acrossFocus) return measureAcrossFocus(*images[reference], *images[i], &a, &b, cutoff);
    return measurePhaseCorrelation(*images[reference], *images[i], &a, &b, cutoff, 0.0f, 0.0f);
  };
  shifts.resize(size_t(n));
  Report(QString::asprintf("Shift of image # %d is (%.3f , %.3f) pixels\n", 1, 0.0, 0.0));
  if (method != 0 && method != 1) return shifts;
  const char* name = method == 1 ? "AlignByPhaseCorrelation" : "AlignByCrossCorrelation";
  // The most a shift can be that its window holds: beyond a quarter of the
  // window the two areas share less than three quarters of it, and a peak
  // found there is more likely the noise's than the images'.
  const auto reachOf = [](const TRect& region) {
    return std::min(region.right - region.left, region.bottom - region.top) / 4.0;
  };
  // Moves image i by the shift measured for it into the frame and logs it;
  // false when it could not be moved (logged).
  const auto place = [&](int i, const CorrelationShift& found) {
    FPoint s = found.shift;
    if (integerShifts) s = FPoint{std::round(s.x), std::round(s.y)};
    if (s.x != 0.0 || s.y != 0.0) {
      if (interpolation == ShiftInterpolation::BandLimited) {
        if (!ShiftImageBandLimited(*images[i], s.x, s.y)) {
          shifts[size_t(i)].refused = true;
          Report(QString::asprintf("Shift of image # %d is (%.3f , %.3f) pixels, but the image could not be moved "
                                   "(its Fourier transform could not be made); it is left where it was\n",
                                   i + 1, s.x, s.y));
          return false;
        }
        images[i]->Update(true);
      } else {
        ShiftImageOrigin(images[i], float(s.x), float(s.y));
      }
    }
    shifts[size_t(i)] = ImageShift{float(s.x), float(s.y)};
    if (found.significance < kCertainShift)
      Report(QStringLiteral("Shift of image # %1 is uncertain: its correlation peak stands %2 times its noise "
                            "(%3 or more is clear)\n")
                 .arg(i + 1)
                 .arg(found.significance, 0, 'f', 1)
                 .arg(kCertainShift, 0, 'f', 1));
    Report(QString::asprintf("%s: Shift of image # %d is (%.3f , %.3f) pixels\n", name, i + 1, s.x, s.y));
    return true;
  };
  // Each image is measured against the last one that lies in the series'
  // frame (its predecessor, unless that was refused), where it is moved.
  std::vector<int> inFrame{0}, refused;
  std::vector<FPoint> steps;
  for (int i = 1; i < n; ++i) {
    processPendingEvents();
    const int reference = inFrame.back();
    const TRect region = pairArea(reference, i);
    const int side = std::min(region.right - region.left, region.bottom - region.top);
    const double reach = reachOf(region);
    const auto held = [&](const CorrelationShift& c) {
      return std::fabs(c.shift.x) <= reach && std::fabs(c.shift.y) <= reach;
    };
    const MeasuredPair first{measure(method, reference, i, region), QString()};
    const FPoint previous{shifts[size_t(reference)].x, shifts[size_t(reference)].y};
    // Far from the steps the images before it made (two at the least):
    // more than an eighth of the window off their median.
    bool far = false;
    if (steps.size() >= 2) {
      const FPoint m = medianStep(steps);
      far = std::hypot(first.found.shift.x - previous.x - m.x, first.found.shift.y - previous.y - m.y) > reach / 2;
    }
    MeasuredPair best = first;
    const auto measured = [&](const MeasuredPair& m) { return held(m.found) && m.found.significance >= kRefusedShift; };
    if (!measured(first) || far) {
      // Measured again over the whole images (more of them to compare) and
      // against the images before the reference in the frame (the
      // neighbours' chain), the clearest peak a window holds taken; where
      // none of those measures it, by the other method.
      std::vector<MeasuredPair> again;
      if (region.left != 0 || region.top != 0 || region.right != w || region.bottom != h)
        again.push_back({measure(method, reference, i, whole), QStringLiteral("over the whole images")});
      for (size_t k = inFrame.size() - 1; k-- > 0 && k + 3 >= inFrame.size();)
        again.push_back({measure(method, inFrame[k], i, pairArea(inFrame[k], i)),
                         QStringLiteral("against image %1").arg(inFrame[k] + 1)});
      const auto takeClearest = [&](const std::vector<MeasuredPair>& found) {
        for (const MeasuredPair& m : found)
          if (held(m.found) && (!held(best.found) || m.found.significance > best.found.significance)) best = m;
      };
      takeClearest(again);
      // Not for images at different focus: the other method takes the
      // contrast that focus reverses for disagreement, and its peak, however
      // clear, can lie a pixel or more off.
      if (!measured(best) && !acrossFocus) {
        const QString other = method == 1 ? QStringLiteral("by cross correlation") : QStringLiteral("by phase correlation");
        takeClearest({{measure(1 - method, reference, i, region), other},
                      {measure(1 - method, reference, i, whole), other + QStringLiteral(" over the whole images")}});
      }
      QString reasons;
      if (!held(first.found)) reasons += QStringLiteral(", past the %1 pixels its %2-pixel window holds").arg(int(reach)).arg(side);
      if (far) reasons += QStringLiteral(", far from the shifts of the images before it");
      Report(QStringLiteral("Shift of image # %1 against image # %2: %3%4\n")
                 .arg(i + 1)
                 .arg(reference + 1)
                 .arg(shiftFigures(first.found), reasons));
      if (!best.how.isEmpty())
        Report(QStringLiteral("  measured again %1: %2\n").arg(best.how, shiftFigures(best.found)));
    }
    if (!held(best.found) || best.found.significance < kRefusedShift) {
      shifts[size_t(i)].refused = true;
      refused.push_back(i);
      continue;
    }
    if (place(i, best.found)) {
      steps.push_back(FPoint{shifts[size_t(i)].x - previous.x, shifts[size_t(i)].y - previous.y});
      inFrame.push_back(i);
    }
  }
  // An image no measurement placed is measured again against the images
  // that came after it into the frame (the neighbours' chain forward), the
  // nearest three; still unmeasured, its shift is refused.
  for (const int i : refused) {
    std::vector<int> later;
    for (const int j : inFrame)
      if (j > i) later.push_back(j);
    if (later.size() > 3) later.resize(3);
    std::optional<MeasuredPair> best;
    for (const int j : later) {
      MeasuredPair m{measure(method, j, i, pairArea(j, i)), QStringLiteral("against image %1").arg(j + 1)};
      const bool inside = std::fabs(m.found.shift.x) <= reachOf(pairArea(j, i)) &&
                          std::fabs(m.found.shift.y) <= reachOf(pairArea(j, i));
      if (inside && m.found.significance >= kRefusedShift && (!best || m.found.significance > best->found.significance))
        best = m;
    }
    if (best) {
      Report(QStringLiteral("  measured again %1: %2\n").arg(best->how, shiftFigures(best->found)));
      if (place(i, best->found)) continue;
    }
    Report(QStringLiteral("Shift of image # %1 refused: no measurement stands out of the noise within its window "
                          "(%2 or more is needed); image %1 is not moved\n")
               .arg(i + 1)
               .arg(kRefusedShift, 0, 'f', 1));
  }
  return shifts;
}

bool AlignImageStack(TImageStack& stack, AlignmentMethod method, float cutoff, float focusShift, float voltage) {
  if (stack.mFileBacked) {
    PutMessage("The images of a stack kept in its file cannot be aligned in place. Save the stack as an MRC file "
               "small enough to be held in memory, or extract a part of it, and align that");
    return false;
  }
  std::vector<TImage*> images;
  for (int i = 0; i < stack.NumberOfImages(); ++i)
    if (TImage* image = stack.GetImage(i)) images.push_back(image);
  const double lambda = ElectronWavelength(voltage);
  const std::vector<ImageShift> shifts = AlignImages(images.data(), int(images.size()), method, cutoff, focusShift,
                                                     float(lambda), nullptr, false);
  WriteStatus("Idle");
  for (TImage* image : images) image->Update(true);
  return !shifts.empty();
}

QString SeriesImagePath(const TIERecord& record, int k) {
  const int number = record.firstIndex + k * std::max(1, record.increment);
  const int digits = record.numberFormat == 1 ? 2 : record.numberFormat == 2 ? 3 : 1;
  QString extension = record.extension;
  if (extension.startsWith('.')) extension.remove(0, 1);
  return record.directory + '/' + record.baseName + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0')) +
         (extension.isEmpty() ? QString() : '.' + extension);
}

int SeriesImageCount(const TIERecord& record) {
  const int increment = std::max(1, record.increment);
  return std::max(1, (record.numImages + increment - 1) / increment);
}

TImage* ReadSeriesImage(const TIERecord& record, const QString& path) {
  TImage* image = nullptr;
  if (record.imageFileFormat == 0) {
    RawImageFileRecord raw;
    raw.fileName = QFileInfo(path).completeBaseName();
    raw.fileLength = QFileInfo(path).size();
    raw.imageWidth = int32_t(record.imageWidth);
    raw.imageHeight = int32_t(record.imageHeight);
    raw.byteOffset = record.dataOffset;
    raw.dataType = ImageDataType(record.imageDataType);
    raw.bytesPerPixel = int16_t(BytesPerPixel(raw.dataType));
    raw.swapBytes = record.byteSwap;
    image = ImportRawFile(path, raw);
  } else {
    image = ReadImageFromFile(path);
  }
  // The shown image of a stack or section of a volume of its own (a
  // multi-image file) is copied out of it.
  if (image && ImageHasOwner(image)) {
    TImage* owned = image;
    image = new TImage(owned, nullptr);
    DeleteImageWithOwner(owned);
  }
  return image;
}

TImageStack* CreateImageStack(TIERecord* record) {
  if (record == nullptr) return nullptr;
  if (record->increment < 1) {
    PutMessage(QStringLiteral("The image number increment must be 1 or more (it is %1)").arg(record->increment));
    return nullptr;
  }
  if (record->numberFormat < 0 || record->numberFormat > 2) {
    PutMessage(QStringLiteral("Unknown number format %1 of the file names").arg(record->numberFormat));
    return nullptr;
  }
  const int count = record->numImages <= 0 ? 0 : (record->numImages + record->increment - 1) / record->increment;
  auto stack = std::make_unique<TImageStack>();
  for (int k = 0; k < count; ++k) {
    const QString path = SeriesImagePath(*record, k);
    const QString name = QFileInfo(path).fileName();
    WriteStatus(QString::asprintf("Reading Image # %d", k + 1).toUtf8().constData());
    TImage* image = nullptr;
    try {
      image = ReadSeriesImage(*record, path);
    } catch (const std::exception&) {
      Report(QStringLiteral("Canceled. Could not open file %1\n").arg(name));
      return nullptr;
    }
    if (image == nullptr) {
      const QString text = QStringLiteral("Canceled. Could not create an Image from file: %1").arg(name);
      Report(text + '\n');
      PutMessage(text);
      return nullptr;
    }
    stack->AddImage(image);
  }
  stack->SetName(record->baseName);
  return stack.release();
}

FPoint AlignTwoImages(TImage* first, TImage* second, AlignmentMethod method, float cutoff, float focus,
                      float wavelength) {
  if (first == nullptr || second == nullptr || (method != 0 && method != 1)) return FPoint();
  // The wavelength is not passed on: the focus term is the focal series' own.
  (void)wavelength;
  const FPoint shift = method == 1 ? CalculateImageShift(*first, *second, static_cast<TRect*>(nullptr), nullptr,
                                                         cutoff, focus, 0.0f)
                                   : CalculateCCImageShift(*first, *second, static_cast<TRect*>(nullptr), nullptr, true);
  if (shift.x != 0.0 || shift.y != 0.0) ShiftImageOrigin(second, float(shift.x), float(shift.y));
  return shift;
}
