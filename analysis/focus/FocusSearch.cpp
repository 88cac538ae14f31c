#include "analysis/focus/FocusSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <QFileInfo>
#include <QStringList>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ImageNoiseFilters.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/microscope/ElectronWavelength.h"
#include "analysis/focus/FocusRings.h"

float gFocusScaleX = 0.2f, gFocusScaleY = 0.2f;
float gInverseAngstromPerPixel = 5.0f;
float gExclusionRadius = 0.02f;
float gCenterOfMassRadius = 0.015f;
float gCs = 0.6f;
float gAccelVoltage = 300.0f;
float gDivergence = 0.2f;
float gDelta = 30.0f;
bool gUseCenterOfMass = true;
bool gRemoveInnerPeak = true;
short gNumMaxRingsToUse = 3;
float gMaxDefocus = -600.0f, gMinDefocus = -2000.0f;
float gSuggestedStartingFocus = -2400.0f;
float gFocusTolerance = 75.0f;
float gWavelength = float(ElectronWavelength(300.0));
bool gReportPeaks = false;
bool gUseSuggestedFocusValues = false;
float gCurrentExpectedFocus = 0.0f;
float MaxFrequencyInWindow = 0.0f, MinFrequencyInWindow = 0.0f;

void UpdateFocusWavelength() { gWavelength = float(ElectronWavelength(gAccelVoltage)); }

void ApplyFocusSearchSettings(const TFocusImageSeriesRecord& r) {
  gAccelVoltage = r.voltage;
  gCs = r.cs;
  gDivergence = r.divergence;
  gDelta = r.delta;
  gExclusionRadius = r.exclusionRadius;
  gCenterOfMassRadius = r.centerOfMassRadius;
  gMaxDefocus = r.maxFocus;
  gMinDefocus = r.minFocus;
  gFocusScaleX = gFocusScaleY = r.calibration;
  gUseSuggestedFocusValues = r.useSuggestedFocusValues;
  gReportPeaks = r.reportData;
  gUseCenterOfMass = r.useCenterOfMass;
  gRemoveInnerPeak = r.removeInnerPeak;
  gNumMaxRingsToUse = short(r.numMaxRingsToUse);
  UpdateFocusWavelength();
}

namespace {

void Log(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  Report(line);
}

bool InFocusRange(double focus) { return focus >= gMinDefocus && focus <= gMaxDefocus; }

} // namespace

// ---- radial noise profile ------------------------------------------------------------------

bool FindAverageNoiseSpectrum(float* transform, int width, int height, float* profile, int* count, float* noise) {
  *count = 0;
  *noise = 0.0f;
  const int h = width / 2;
  if (transform == nullptr || profile == nullptr || h < 1 || height < h) return false;
  std::fill(profile, profile + h, 0.0f);
  polar(transform, 1, transform, 1, width * height);
  std::vector<float> power(size_t(h), 0.0f);
  const bool ok = FindMedianBackground(transform, width, power.data(), true);
  vsq(power.data(), 1, power.data(), 1, h);
  const float n = power[0] * 1.0e-9f;
  if (!(n > 0.0f) || !std::isfinite(n)) return false;
  for (int i = 0; i < h; ++i) {
    const float f = float(i) * gInverseAngstromPerPixel;
    if (f < 0.04f || f >= 1.0f) {
      power[size_t(i)] = 0.0f;
      profile[i] = 0.0f;
    } else if (f > 0.1f && power[size_t(i)] < n) {
      power[size_t(i)] = 0.0f;
    }
  }
  if (width >= 6) {
    for (int i = 1; i <= h - 2; ++i) {
      const float f = float(i) * gInverseAngstromPerPixel;
      if (f >= 0.04f && f < 1.0f)
        profile[i] = 0.5760369f * (0.736f * (power[size_t(i - 1)] + power[size_t(i + 1)]) + power[size_t(i)]) / n;
      else
        profile[i] = power[size_t(i)] / n;
    }
  }
  int last = 0;
  for (int i = 0; i < h; ++i) {
    if (profile[i] != 0.0f) last = i;
  }
  *count = last;
  *noise = n;
  return ok;
}

// ---- rings -----------------------------------------------------------------------------------

void FindPeakPositions(const float* profile, int count, CPeakList* list) {
  if (profile == nullptr || list == nullptr || count <= 0) return;
  std::vector<float> L(size_t(count), 0.0f);
  float largest = -1.0e20f, smallest = 1.0e20f;
  for (int i = 0; i < count; ++i) {
    L[size_t(i)] = profile[i] > 1.0f ? std::log(profile[i]) : 0.0f;
    largest = std::max(largest, L[size_t(i)]);
    if (L[size_t(i)] > 0.0f) smallest = std::min(smallest, L[size_t(i)]);
  }
  const float threshold = smallest + 0.1f * (largest - smallest);
  const float exclusion = std::min(20.0f, gExclusionRadius / gInverseAngstromPerPixel);
  if (gReportPeaks) OpenFocusReportLog();

  // Candidates by increasing frequency; rings[] is kept lowest first here.
  std::vector<CPeak> rings;
  if (count > 2) {
    for (int i = 1; i <= count - 2; ++i) {
      const float v = L[size_t(i)];
      if (!(v > L[size_t(i - 1)] && v > L[size_t(i + 1)] && v > threshold)) continue;
      if (gReportPeaks) Log("Found peak at %f A-1", double(i) * gInverseAngstromPerPixel);
      const CPeak candidate{float(i), v};
      if (rings.empty() || !(candidate.position - rings.back().position < exclusion)) {
        rings.push_back(candidate);
        if (gReportPeaks) Report(" Adding... \n");
      } else if (candidate.height > rings.back().height) {
        rings.back() = candidate;
        if (gReportPeaks) Report(" Adding... Throwing away previous\n");
      } else if (gReportPeaks) {
        Report(" Not Keeping.. Previous higher within exclusion radius\n");
      }
    }
  }

  if (gUseCenterOfMass) {
    const int w = inear(gCenterOfMassRadius / gInverseAngstromPerPixel);
    if (gReportPeaks) Report("\n **** Center of Mass Refinement *** \n");
    if (w >= 0) {
      const int half = std::min(w, 8);
      for (size_t r = 0; r < rings.size(); ++r) {
        const double original = rings[r].position;
        // The centroid is taken above the window's lowest value: the log
        // profile stands on a high level, and a centroid of the bare values
        // would return the window's centre whatever the ring's shape.
        double base = std::numeric_limits<double>::max();
        for (int k = -half; k <= half; ++k) {
          const int idx = inear(rings[r].position + float(k));
          if (idx >= 0 && idx < count) base = std::min(base, double(L[size_t(idx)]));
        }
        double weighted = 0.0, sum = 0.0;
        for (int k = -half; k <= half; ++k) {
          const int idx = inear(rings[r].position + float(k));
          if (idx < 0 || idx >= count) continue;
          weighted += double(idx) * (L[size_t(idx)] - base);
          sum += L[size_t(idx)] - base;
        }
        if (sum > 0.1) rings[r].position = float(weighted / sum);
        if (gReportPeaks) {
          const int number = int(rings.size() - r);
          Log("Peak Number %d: Original Position %f \n", number, original * gInverseAngstromPerPixel);
          Log("Peak Number %d: Refined Position %f \n", number, double(rings[r].position) * gInverseAngstromPerPixel);
        }
      }
    }
  }
  if (gReportPeaks) {
    Report("\n **** Final List of peaks *** \n");
    for (size_t r = 0; r < rings.size(); ++r)
      Log("Peak Number %d: Position %f; Peak Height = %f\n", int(r + 1),
          double(rings[r].position) * gInverseAngstromPerPixel, double(rings[r].height));
    Report("\n\n");
  }
  for (const CPeak& ring : rings) list->AddPeak(ring);
}

// ---- the defocus fit ---------------------------------------------------------------------------

namespace {

struct Hypothesis {
  int start = 0;       // 0, 1, 2: which of the lowest rings starts
  int firstNumber = 0; // n0, signed
  int used = 0;
  double focus = 0.0;
  double rmsFocus = 0.0;
  double qDeviation = 0.0;
};

// Successive rings are successive odd multiples of pi/2 of the phase only
// up to its extremum (at q^2 = -df / (Cs lambda^2)); past it the rings come
// back in reverse order. A ring number that cannot exist at the focus of the
// rings numbered so far (df^2 + n Cs lambda < 0) lies beyond the extremum,
// so the numbering stops there instead of forcing outer rings into it.
bool BeyondPhaseExtremum(int n, const std::vector<double>& focusSoFar, double cs, double lambda) {
  if (focusSoFar.empty()) return false;
  double mean = 0.0;
  for (double df : focusSoFar) mean += df;
  mean /= double(focusSoFar.size());
  return mean * mean + double(n) * cs * lambda < 0.0;
}

} // namespace

bool FindDefocus(CPeakList* list, float sampling, float* focus, float* sigma, bool* positive) {
  *focus = 0.0f;
  *sigma = 0.0f;
  if (list == nullptr) return false;
  // The innermost ring sits on the steep low-frequency background and is
  // often displaced by it; the user may leave it out.
  if (gRemoveInnerPeak && list->Count() >= 2) list->RemovePeak(list->Count() - 1);
  const int count = list->Count();
  const double cs = double(gCs) * 1.0e7;
  const double lambda = gWavelength;
  const int maxRings = std::max<int>(1, gNumMaxRingsToUse);
  auto q = [&](int index) { return double(list->GetPeak(index)->position) * sampling; };

  static constexpr int kFirstNumbers[4] = {-1, 1, -3, 3};
  Hypothesis bestQ, bestRms;
  double bestQValue = 1.0e20, bestRmsValue = 1.0e20;
  bool haveQ = false, haveRms = false;
  for (int start = 0; start < std::min(3, count); ++start) {
    for (int n0 : kFirstNumbers) {
      const int step = n0 < 0 ? -2 : 2;
      std::vector<double> focusOfRing;
      std::vector<int> numbers, indices;
      int n = n0;
      for (int index = count - 1 - start; index >= 0 && int(focusOfRing.size()) < maxRings; --index, n += step) {
        const double df = FocusFromRing(n, q(index), cs, lambda);
        if (gUseSuggestedFocusValues && !InFocusRange(df)) continue;
        if (BeyondPhaseExtremum(n, focusOfRing, cs, lambda)) break;
        focusOfRing.push_back(df);
        numbers.push_back(n);
        indices.push_back(index);
      }
      const int m = int(focusOfRing.size());
      if (m == 0) continue;
      double mean = 0.0;
      for (double df : focusOfRing) mean += df;
      mean /= m;
      if (gUseSuggestedFocusValues && !InFocusRange(mean)) continue;
      double squares = 0.0, deviation = 0.0;
      for (int r = 0; r < m; ++r) {
        squares += (focusOfRing[size_t(r)] - mean) * (focusOfRing[size_t(r)] - mean);
        double predicted = 0.0;
        deviation += RingPosition(numbers[size_t(r)], mean, cs, lambda, &predicted)
                         ? std::fabs(predicted - q(indices[size_t(r)]))
                         : 999.0;
      }
      const Hypothesis h{start, n0, m, mean, std::sqrt(squares) / m, deviation};
      if (gReportPeaks) {
        Log("Starting Peak = %d; QDeviation = %f; rmsFocus = %f; Average Focus = %f  \n", start, deviation,
            h.rmsFocus, mean);
        for (int r = 0; r < m; ++r) {
          double predicted = 0.0;
          RingPosition(numbers[size_t(r)], mean, cs, lambda, &predicted);
          Log("\tPeak Used: %f;  q-Value for index n = %d:  %f; Focus[%d] = %f  \n", predicted, numbers[size_t(r)],
              q(indices[size_t(r)]), r, focusOfRing[size_t(r)]);
        }
      }
      if (m == 1 ? (deviation > 0.0 && deviation < bestQValue) : deviation < bestQValue) {
        bestQ = h;
        bestQValue = deviation;
        haveQ = true;
      }
      if (m > 1 && h.rmsFocus < bestRmsValue) {
        bestRms = h;
        bestRmsValue = h.rmsFocus;
        haveRms = true;
      }
    }
  }
  if (gReportPeaks) {
    if (haveRms)
      Log(" ** Optimum Starting Peak Based on RMS Focus = %d with Index %d; rmsFocus = %f; Average Focus = %f \n",
          bestRms.start, bestRms.firstNumber, bestRms.rmsFocus, bestRms.focus);
    if (haveQ)
      Log(" ** Optimum Starting Peak Based on RMS Q = %d with Index %d; rmsDeviation = %f; Average Focus = %f \n",
          bestQ.start, bestQ.firstNumber, bestQ.qDeviation, bestQ.focus);
  }
  Hypothesis chosen;
  if (haveQ && bestQ.used >= 2)
    chosen = bestQ;
  else if (haveRms)
    chosen = bestRms;
  else
    return false;

  // Final fit: a ring outside the range is passed over without using up a number.
  const int step = chosen.firstNumber < 0 ? -2 : 2;
  std::vector<double> taken;
  int n = chosen.firstNumber;
  for (int index = count - 1 - chosen.start; index >= 0 && int(taken.size()) < chosen.used; --index) {
    const double df = FocusFromRing(n, q(index), cs, lambda);
    if (gUseSuggestedFocusValues && !InFocusRange(df)) continue;
    if (BeyondPhaseExtremum(n, taken, cs, lambda)) break;
    taken.push_back(df);
    n += step;
  }
  const int k = int(taken.size());
  if (k == 0) return false;
  double mean = 0.0;
  for (double df : taken) mean += df;
  mean /= k;
  double s = 0.0;
  if (k == 1) {
    s = std::sqrt(std::fabs(mean));
  } else {
    double variance = 0.0;
    for (double df : taken) variance += (df - mean) * (df - mean);
    variance /= (k - 1);
    s = std::fabs(variance) < 0.001 ? 0.0 : std::sqrt(variance);
  }
  *focus = float(mean);
  *sigma = float(s);
  *positive = chosen.firstNumber > 0;
  gCurrentExpectedFocus = *focus;
  return true;
}

// ---- hooks -------------------------------------------------------------------------------------

namespace {
std::function<void()>& ReportLogOpener() {
  static std::function<void()> open;
  return open;
}
FocusSeriesGraphHook& SeriesGraphHook() {
  static FocusSeriesGraphHook hook;
  return hook;
}
} // namespace

void SetFocusReportLogOpener(std::function<void()> open) { ReportLogOpener() = std::move(open); }
void OpenFocusReportLog() {
  if (ReportLogOpener()) ReportLogOpener()();
}
void SetFocusSeriesGraphHook(FocusSeriesGraphHook hook) { SeriesGraphHook() = std::move(hook); }

// ---- the transform of an image -----------------------------------------------------------------

namespace {

enum class SearchForm { SingleImage, SeriesImage };

// Scale in Å per pixel of an image calibrated in Å or nm; 0 otherwise.
float AngstromScale(const TImage& image, float sampling) {
  if (image.mCalibrationUnit == kAngstrom) return sampling;
  if (image.mCalibrationUnit == kNanometer) return sampling * 10.0f;
  return 0.0f;
}

// A complex image is taken as its own transform. Δk in 1/Å per pixel.
TImage* ComplexImageAsTransform(TImage* image, SearchForm form, float* dk) {
  const int nx = image->mWidth;
  if (image->mCalibrationX == 1.0f || image->mCalibrationY == 1.0f || image->mUnitStringX[0] == '\0') {
    const float sampling = form == SearchForm::SingleImage ? 1.0f / (float(nx) * gFocusScaleX) : gInverseAngstromPerPixel;
    image->mCalibrationX = image->mCalibrationY = sampling;
    std::snprintf(image->mUnitStringX, sizeof image->mUnitStringX, "1/A");
    std::snprintf(image->mUnitStringY, sizeof image->mUnitStringY, "1/A");
  }
  const float s = image->mCalibrationX;
  switch (image->mCalibrationUnit) {
  case kInverseNanometer: *dk = s / 10.0f; break;
  case kInverseAngstrom:
  case kInversePixels: *dk = s; break;
  default: *dk = form == SearchForm::SingleImage ? 1.0f : s; break;
  }
  gInverseAngstromPerPixel = *dk;
  gFocusScaleX = gFocusScaleY = 1.0f / *dk;
  return image;
}

// A real image: calibrated with the dialog's scale when it has none, cut to
// its central square (a ring of the transform of a non-square image would
// mix frequencies, its two axes having different steps), its noise-like
// part kept (image minus its background-subtract-filtered copy), made
// non-negative and transformed (unscaled, transform order); null, after
// the message, when no plan could be made.
TImage* RealImageTransform(TImage* image, SearchForm form, float* dk) {
  if (image->mWidth != image->mHeight) {
    const int side = std::min(image->mWidth, image->mHeight);
    const int left = (image->mWidth - side) / 2, top = (image->mHeight - side) / 2;
    const TRect square(left, top, left + side, top + side);
    auto* cut = new TImage(*image, &square);
    delete image;
    image = cut;
  }
  const int nx = image->mWidth;
  if (image->mCalibrationUnit == kPixels) {
    image->mCalibrationX = gFocusScaleX;
    image->mCalibrationY = gFocusScaleY;
    image->mPhysicalWidth = gFocusScaleX * float(image->mWidth);
    image->mPhysicalHeight = gFocusScaleY * float(image->mHeight);
    image->mCalibrationUnit = kAngstrom;
    image->UpdateCalibrationUnitString();
  }
  const float scaleX = AngstromScale(*image, image->mCalibrationX);
  if (scaleX > 0.0f) {
    gFocusScaleX = scaleX;
    gFocusScaleY = AngstromScale(*image, image->mCalibrationY);
    *dk = 1.0f / (scaleX * float(nx));
  } else {
    *dk = form == SearchForm::SingleImage ? 1.0f : 1.0f / float(nx);
  }
  gInverseAngstromPerPixel = *dk;

  if (TImage* filtered = image->BackgroundSubtractFilter(1.0f)) {
    *image -= *filtered;
    delete filtered;
  }
  const float minimum = image->mArray->Min();
  *image->mArray -= minimum;
  image->mArray->InvalidateStatistics();
  TImage* transform = image->FourierTransform();
  delete image;
  return transform;
}

TImage* TransformForFocus(TImage* image, SearchForm form, float* dk) {
  if (image->IsComplex()) return ComplexImageAsTransform(image, form, dk);
  return RealImageTransform(image, form, dk);
}

float Log2Power(const float* transform, int width, int row, int column) {
  const float* z = transform + 2 * (int64_t(row) * width + column);
  return std::log2(z[0] * z[0] + z[1] * z[1] + 1.0f);
}

struct PictureStatistics {
  double mean = 0.0;
  float maximum = -1.0e7f;
};

// Steps of the power-spectrum picture before the profile exists: log2(|F|^2
// + 1) of the right half-plane, bilinear between transform elements, and the
// mean and maximum over the window's frequency band.
PictureStatistics SpectrumPicture(float* transform, int width, int height, float dk, std::vector<float>& picture) {
  const int size = kFocusRingViewSize;
  MaxFrequencyInWindow = std::min(0.75f, float(width) * dk * 0.5f);
  MinFrequencyInWindow = std::min(0.05f, 10.0f * dk);
  const double t = MaxFrequencyInWindow / double(size);
  const float zeroReal = transform[0];
  transform[0] = 0.0f;
  picture.assign(size_t(size) * size, 0.0f);
  PictureStatistics stats;
  double sum = 0.0;
  int64_t counted = 0;
  for (int r = 0; r < size; ++r) {
    const double ky = (r - size / 2) * t;
    const double y = ky / dk;
    const int v = int(y);
    const int v2 = ky >= 0.0 ? v + 1 : v - 1;
    const double fy = std::fabs(y - v);
    const int row0 = ((v % height) + height) % height, row1 = ((v2 % height) + height) % height;
    for (int j = 0; j < size; ++j) {
      const double kx = j * t;
      const double x = kx / dk;
      const int u = std::min(int(x), width - 1);
      const int u1 = (u + 1) % width;
      const double fx = x - u;
      const double value = (1 - fy) * ((1 - fx) * Log2Power(transform, width, row0, u) + fx * Log2Power(transform, width, row0, u1)) +
                           fy * ((1 - fx) * Log2Power(transform, width, row1, u) + fx * Log2Power(transform, width, row1, u1));
      picture[size_t(r) * size + j] = float(value);
      const double radius = std::sqrt(kx * kx + ky * ky);
      if (radius > MinFrequencyInWindow && radius < MaxFrequencyInWindow) {
        sum += value;
        ++counted;
        stats.maximum = std::max(stats.maximum, float(value));
      }
    }
  }
  stats.mean = counted > 0 ? sum / double(counted) : 0.0;
  transform[0] = zeroReal;
  return stats;
}

// Scales the picture between the profile's and the picture's levels and
// lays the profile in as a wedge along the lower edge of the upper half.
void FinishSpectrumPicture(std::vector<float>& picture, const PictureStatistics& pictureStats, const float* profile,
                           int count, float noise, float dk) {
  const int size = kFocusRingViewSize;
  auto level = [&](int i) { return std::log2(double(profile[i]) * noise + 1.0); };
  double profileSum = 0.0, profileMax = -1.0e8;
  for (int i = 1; i <= count - 2; ++i) {
    profileSum += level(i);
    profileMax = std::max(profileMax, level(i));
  }
  const double picMax = pictureStats.maximum;
  double lower = pictureStats.mean;
  if (count >= 3) lower = std::min(lower, profileSum / double(count - 2));
  const double upper = picMax > profileMax ? (profileMax + picMax) / 2.0 : profileMax;
  const double range = upper - lower;
  if (!(range > 0.0)) return;
  for (float& v : picture) v = float(std::clamp((double(v) - lower) * picMax / range, 0.0, std::max(picMax, 0.0)));
  const double t = MaxFrequencyInWindow / double(size);
  for (int i = 0; i < size / 2; ++i) {
    for (int j = 3 * i; j < size; ++j) {
      const double rho = std::sqrt(double(i) * i + double(j) * j) * t / dk;
      const int k = int(rho);
      if (!(k > 0 && k < count - 1)) continue;
      const double w = level(k) + (rho - k) * (level(k + 1) - level(k));
      picture[size_t(size / 2 - i) * size + j] = float(std::max(0.0, (w - lower) * picMax / range));
    }
  }
}

} // namespace

// ---- one image ---------------------------------------------------------------------------------

bool CalculateImageFocus(TImage* image, float* focus, float* sigma) {
  *focus = -600.0f;
  *sigma = 10.0f;
  if (image == nullptr || image->mArray == nullptr) {
    delete image;
    *sigma = 0.0f;
    return false;
  }
  const float scale = AngstromScale(*image, image->mCalibrationX);
  if (scale > 0.0f) {
    gFocusScaleX = scale;
    gFocusScaleY = AngstromScale(*image, image->mCalibrationY);
    gInverseAngstromPerPixel = 1.0f / (scale * float(image->mWidth));
  }
  float dk = 0.0f;
  TImage* transform = TransformForFocus(image, SearchForm::SeriesImage, &dk);
  if (transform == nullptr) {
    *sigma = 0.0f;
    return false;
  }
  const int width = transform->mWidth, height = transform->mHeight;
  std::vector<float> profile(size_t(std::max(width / 2, 1)), 0.0f);
  int count = 0;
  float noise = 0.0f;
  FindAverageNoiseSpectrum(transform->mArray->data, width, height, profile.data(), &count, &noise);
  delete transform;
  if (count == 0) {
    *sigma = 0.0f;
    return false;
  }
  CPeakList rings;
  FindPeakPositions(profile.data(), count, &rings);
  if (rings.Count() == 0) {
    Report("Failed to find any peaks for the specified parameters\n");
    return false;
  }
  float f = 0.0f, s = 0.0f;
  bool positive = false;
  if (!FindDefocus(&rings, dk, &f, &s, &positive)) return false;
  *focus = f;
  *sigma = s;
  return true;
}

bool AnalyseImageForFocus(TImage* image, FocusImageAnalysis* result) {
  if (image == nullptr || image->mArray == nullptr) {
    delete image;
    return false;
  }
  result->imageName = image->GetName().left(255);
  float dk = 0.0f;
  TImage* transform = TransformForFocus(image, SearchForm::SingleImage, &dk);
  if (transform == nullptr) return false;
  const int width = transform->mWidth, height = transform->mHeight;
  std::vector<float> picture;
  const PictureStatistics stats = SpectrumPicture(transform->mArray->data, width, height, dk, picture);
  std::vector<float> profile(size_t(std::max(width / 2, 1)), 0.0f);
  int count = 0;
  float noise = 0.0f;
  FindAverageNoiseSpectrum(transform->mArray->data, width, height, profile.data(), &count, &noise);
  delete transform;
  if (count == 0) {
    PutMessage("We had an error in 'FindAverageNoiseSpectrum'. Number of data points = 0");
    return false;
  }
  FinishSpectrumPicture(picture, stats, profile.data(), count, noise, dk);
  result->profile.assign(profile.begin(), profile.begin() + count);
  result->count = count;
  result->sampling = dk;
  result->noise = noise;
  result->picture = std::move(picture);

  CPeakList rings;
  FindPeakPositions(profile.data(), count, &rings);
  result->ringCount = rings.Count();
  if (rings.Count() == 0) {
    PutMessage("Failed to find any peaks for the specified parameters");
    return true;
  }
  float f = 0.0f, s = 0.0f;
  bool positive = false;
  result->found = FindDefocus(&rings, dk, &f, &s, &positive);
  if (result->found) {
    result->focus = f;
    result->sigma = s;
    result->positive = positive;
    Log("Found Focus : %.1f \n", double(f));
  } else {
    result->focus = -600.0f;
    result->sigma = 10.0f;
    result->positive = false;
    Report("No focus found: no ring numbering explains the rings\n");
  }
  return true;
}

// ---- series ------------------------------------------------------------------------------------

SeriesFocusChoice SeriesFocusValue(bool found, float focus, float expected, float tolerance) {
  SeriesFocusChoice choice;
  choice.reliable = found && std::isfinite(focus) && std::fabs(focus - expected) <= tolerance;
  choice.value = choice.reliable ? focus : expected;
  return choice;
}

float SeriesFocusTolerance(int index, float focusVariance) {
  constexpr float kStepTolerance = 200.0f;
  return index == 0 ? std::max(kStepTolerance, 2.0f * std::fabs(focusVariance)) : kStepTolerance;
}

bool FindImageFocii(TFocusImageSeriesRecord* record, std::vector<float>* valuesOut) {
  if (record == nullptr) return false;
  gSuggestedStartingFocus = record->focusStart;
  gFocusTolerance = record->focusVariance;
  gCurrentExpectedFocus = record->focusStart;
  gMaxDefocus = record->focusStart + 2.0f * gFocusTolerance;
  gMinDefocus = record->focusStart - 2.0f * gFocusTolerance;
  UpdateFocusWavelength();

  TImageStack* stack = record->ReleaseImageStack();
  std::vector<float> values;
  bool complete = true;
  float previous = gCurrentExpectedFocus;
  QStringList unreliable;
  for (int i = 0; i < record->numImages; ++i) {
    TImage* image = nullptr;
    if (stack) {
      if (TImage* source = stack->GetImage(short(i))) image = new TImage(*source);
    } else {
      const QString path = SeriesImagePath(*record, i);
      if (QFileInfo::exists(path)) image = ReadSeriesImage(*record, path);
    }
    if (image == nullptr) {
      const QString name = stack ? QStringLiteral("%1, image %2").arg(record->filePath).arg(i + 1)
                                 : SeriesImageName(*record, i);
      PutMessage(QStringLiteral("Unable to open the Image File '%1'").arg(name));
      complete = false;
      break;
    }
    // The search of every image is centred on its expected focus, whatever
    // the search of the image before found.
    const float expected = i == 0 ? record->focusStart : previous + record->focusStep;
    gCurrentExpectedFocus = expected;
    gMaxDefocus = expected + 2.0f * gFocusTolerance;
    gMinDefocus = expected - 2.0f * gFocusTolerance;
    float focus = 0.0f, sigma = 0.0f;
    const bool found = CalculateImageFocus(image, &focus, &sigma);
    const float tolerance = SeriesFocusTolerance(i, record->focusVariance);
    // Without a known starting focus (and step) nothing is expected of an
    // image: each keeps what its own rings give, and one whose rings give
    // nothing takes the value before it.
    const SeriesFocusChoice choice =
        record->useSuggestedFocusValues
            ? SeriesFocusValue(found, focus, expected, tolerance)
            : SeriesFocusValue(found, focus, found ? focus : (i == 0 ? record->focusStart : previous), 0.0f);
    if (found)
      Log("Suggested Focus value for Image # %d : %.0f; Sigma : %.2f\n", i + 1, double(focus), double(sigma));
    else
      Log("Suggested Focus value for Image # %d : No focus found, took the expected value %.0f\n", i + 1,
          double(choice.value));
    if (found && !choice.reliable && record->useSuggestedFocusValues)
      Log("  Image # %d: %.0f lies more than %.0f A from the expected %.0f, took %.0f\n", i + 1, double(focus),
          double(tolerance), double(expected), double(choice.value));
    if (!choice.reliable) unreliable << QString::number(i + 1);
    values.push_back(choice.value);
    previous = choice.value;
  }
  if (complete && !unreliable.isEmpty())
    Report(QStringLiteral("No reliable focus for image # %1 of %2: the expected values stand for them\n")
               .arg(unreliable.join(QStringLiteral(", ")))
               .arg(record->numImages));
  delete stack;
  if (!complete) return false;
  if (valuesOut) *valuesOut = values;
  if (SeriesGraphHook()) SeriesGraphHook()(QStringLiteral("Focii values"), values);
  return true;
}
