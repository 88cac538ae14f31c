#include "analysis/propagation/ColumnPropagation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>

#include "analysis/reconstruction/WavePropagation.h"
#include "analysis/tomography/BackPropagationTomography.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "core/progress/RunningCalculations.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/peaks/CircleFit.h"

TPropagateColumnsRecord gPropagateColumnsRecord;

void ColumnPropagationDisplay::showGraph(TImage* image, const QString&) { delete image; }

namespace column_propagation_detail {

constexpr double kPi = 3.14159265358979323846;
// Where the line of inverse angles is read off: close to, not exactly, -1/π.
constexpr double kOffsetLevel = -0.3184711;
constexpr int64_t kEventIntervalMs = 50;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Pixels (i, j) of -R..R with i² + j² ≤ R².
int DiscPixelCount(int radius) {
  if (radius < 0) radius = 0;
  int count = 0;
  for (int j = -radius; j <= radius; ++j)
    for (int i = -radius; i <= radius; ++i)
      if (i * i + j * j <= radius * radius) ++count;
  return count;
}

// A two-row array of the points, row 0 the real parts.
TArray PointArray(const std::vector<float>& re, const std::vector<float>& im) {
  const int n = int(re.size());
  TArray points(n, 2, RealArraySpace);
  for (int k = 0; k < n; ++k) {
    points.data[k] = re[size_t(k)];
    points.data[n + k] = im[size_t(k)];
  }
  return points;
}

// Sums of a Gauss-Newton pass of residuals f with gradients (gx, gy).
struct NormalSums {
  double xx = 0.0, yy = 0.0, xy = 0.0, xf = 0.0, yf = 0.0, ff = 0.0;
  void add(double gx, double gy, double f) {
    xx += gx * gx, yy += gy * gy, xy += gx * gy, xf += gx * f, yf += gy * f, ff += f * f;
  }
  // The Gauss-Newton step (solved normal equations); false when singular.
  bool step(double& dx, double& dy) const {
    const double det = xx * yy - xy * xy;
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    dx = (yy * xf - xy * yf) / det;
    dy = (xx * yf - xy * xf) / det;
    return std::isfinite(dx) && std::isfinite(dy);
  }
};

// A pass ends an iteration when its chi-square is 0 or at the rounding of
// single-precision data of the given size (residuals below a millionth of
// it), equals the previous one, or changes by less than the tolerance
// relative to itself.
bool Converged(double chi, double previous, double tolerance, double size) {
  const double rounding = 1e-6 * size;
  return chi <= rounding * rounding || chi == previous || std::fabs((chi - previous) / chi) < tolerance;
}

// The square plot window around the range, widened where it is empty.
void Widen(float& low, float& high) {
  if (low != high) return;
  if (high == 0.0f) {
    high += 0.05f, low -= 0.05f;
  } else {
    high += 0.05f * std::fabs(high);
    low -= 0.05f * std::fabs(high);
  }
}

} // namespace column_propagation_detail

using namespace column_propagation_detail;

class TColumnPropagation::RunGuard {
public:
  explicit RunGuard(TColumnPropagation& state) : mState(state), taken(!state.mRunning) {
    if (taken) mState.mRunning = true;
  }
  ~RunGuard() {
    if (taken) mState.mRunning = false;
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

private:
  TColumnPropagation& mState;

public:
  const bool taken;
};

TColumnPropagation::TColumnPropagation(PropagationWindowKind kind, ColumnPropagationDisplay* display)
    : mKind(kind), mDisplay(display) {
  if (!mDisplay) {
    mOwnDisplay = std::make_unique<ColumnPropagationDisplay>();
    mDisplay = mOwnDisplay.get();
  }
}

TColumnPropagation::~TColumnPropagation() = default;

void TColumnPropagation::SetWave(const TImage* wave) { mWave.reset(wave ? new TImage(*wave) : nullptr); }

void TColumnPropagation::report(const QString& text) const { Report(text); }

void TColumnPropagation::keepResponsive(bool force) {
  const int64_t now = NowMs();
  if (!force && now - mLastEvents < kEventIntervalMs) return;
  mLastEvents = now;
  mDisplay->handleEvents();
}

void TColumnPropagation::clearAnalysis() {
  mCommonPoint = ComplexPlanePoint();
  mChiSquares.clear();
  mOppositePoints.clear();
  mCircles.clear();
  mMaxSeparationValues.clear();
  mMaxSeparationIndices.clear();
  if (!mPeakValues.empty()) {
    mPeakValues.clear();
    mPeakSeparations.clear();
    mOriginalPeakValues.clear();
    mMeanValues.clear();
    mDisplay->repaintPlot();
  }
}

std::vector<float> TColumnPropagation::valuesOf(int peak) const {
  std::vector<float> v(size_t(mNumFocusValues) * 2);
  for (int k = 0; k < mNumFocusValues; ++k) {
    v[2 * size_t(k)] = Real(peak, k + 1);
    v[2 * size_t(k) + 1] = Imag(peak, k + 1);
  }
  return v;
}

// ---------------------------------------------------------------------------
// The focus series

bool TColumnPropagation::canPropagate(float focusStep, bool needsPositions) const {
  if (!mWave || !mWave->GetArray()) {
    PutMessage("There is no exit wave to propagate");
    return false;
  }
  if (needsPositions && mPositions.empty()) {
    PutMessage("There are no columns to propagate the wave at");
    return false;
  }
  if (!(focusStep != 0.0f) || !std::isfinite(focusStep)) {
    PutMessage("The focus step must be a number other than 0");
    return false;
  }
  return true;
}

void TColumnPropagation::takePeakRange(const PeakSeriesSettings& s, bool recordTypedStep) {
  mFocusStart = s.startFocus, mFocusEnd = s.endFocus;
  mNumFocusSteps = int(std::lround(std::fabs((s.endFocus - s.startFocus) / s.focusStep)));
  mFocusStep = mNumFocusSteps > 0 ? (s.endFocus - s.startFocus) / float(mNumFocusSteps) : s.focusStep;
  mAverageRadius = s.averageRadius, mVoltage = s.voltage, mSampling = s.sampling;
  TPropagateColumnsRecord& r = gPropagateColumnsRecord;
  r.startFocus = s.startFocus, r.endFocus = s.endFocus, r.focusStep = recordTypedStep ? s.focusStep : mFocusStep;
  r.averageRadius = s.averageRadius, r.voltage = s.voltage, r.sampling = s.sampling;
  r.numSteps = mNumFocusSteps;
}

bool TColumnPropagation::PropagateColumns(const ColumnSeriesSettings& s) {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!canPropagate(s.focusStep, true)) return false;
  if (s.numSteps < 0) {
    PutMessage("The number of focus steps must not be negative");
    return false;
  }
  clearAnalysis();
  gPropagateColumnsRecord.numSteps = s.numSteps;
  gPropagateColumnsRecord.focusStep = s.focusStep;
  gPropagateColumnsRecord.voltage = s.voltage;
  gPropagateColumnsRecord.sampling = s.sampling;
  gPropagateColumnsRecord.twoSided = s.twoSided;
  mFocusStep = s.focusStep, mVoltage = s.voltage, mSampling = s.sampling, mTwoSided = s.twoSided;
  // Two-sided: -n·step .. n·step, the wave itself in the middle.
  const int values = (s.twoSided ? 2 * s.numSteps : s.numSteps) + 1;
  const double first = s.twoSided ? -double(s.numSteps) * s.focusStep : 0.0;
  return fillValues(values, first, s.focusStep, false);
}

bool TColumnPropagation::PropagatePeaks(const PeakSeriesSettings& s) {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!canPropagate(s.focusStep, true)) return false;
  clearAnalysis();
  takePeakRange(s, false);
  return fillValues(mNumFocusSteps + 1, s.startFocus, mFocusStep, true);
}

bool TColumnPropagation::fillValues(int numValues, double firstFocus, float step, bool peakWindow) {
  const int n = int(mPositions.size());
  mNumPeaks = n;
  mNumFocusValues = numValues;
  mFirstFocus = firstFocus;
  mAveragePixelCount = DiscPixelCount(mAverageRadius);
  std::vector<std::complex<float>> values(size_t(n) * size_t(numValues + 1));
  TImage work(*mWave);
  if (peakWindow) mDisplay->showWave(&work);
  mDisplay->setStatus("Focus Shift = 0");
  if (firstFocus != 0.0) {
    ShiftWaveFocus(&work, float(firstFocus), mVoltage, mSampling, mSampling);
    if (peakWindow) mDisplay->showWave(&work);
    keepResponsive(true);
    mDisplay->setStatus(QString::asprintf("Focus Shift = %.0f", firstFocus));
  }
  mDisplay->openProgress("Propagating the Wavefunction");
  for (int k = 0; k < numValues; ++k) {
    if (k >= 1) {
      ShiftWaveFocus(&work, step, mVoltage, mSampling, mSampling);
      if (peakWindow) mDisplay->showWave(&work);
      mDisplay->setStatus(QString::asprintf("Focus Shift = %.0f", firstFocus + double(k) * step));
      keepResponsive(true);
    }
    TImage phase(work), modulus(work);
    phase.Phase(0);
    modulus.Modulus();
    for (int i = 0; i < n; ++i) {
      const ColumnPosition at = mPositions[size_t(i)];
      auto sample = [&](TImage& image, bool fit, FPoint& used) {
        used = FPoint{at.x, at.y};
        if (fit) {
          const float v = FitParabolicPeak(&image, used);
          if (v != -999.0f) return v;
        }
        return image.GetArray()->GetPixelAmplitude(at.x, at.y);
      };
      FPoint phaseAt, amplitudeAt;
      const float p = sample(phase, mFitPhaseMaximum, phaseAt);
      const float a = sample(modulus, mFitAmplitudeMaximum, amplitudeAt);
      values[size_t(i) * size_t(numValues + 1) + size_t(k) + 1] = std::polar(a, p);
      if (peakWindow && k == 0)
        values[size_t(i) * size_t(numValues + 1)] = {float(amplitudeAt.x), float(amplitudeAt.y)};
    }
    const int percent = peakWindow ? (mNumFocusSteps > 0 ? 100 * std::max(k, 1) / mNumFocusSteps : 100)
                                   : int(std::lround(100.0 * (k + 1) / numValues));
    mDisplay->setProgress(percent);
    if (k >= 1) mDisplay->repaintPlot();
  }
  mPeakValues.assign(size_t(2 * n) * rowLength(), 0.0f);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= numValues; ++j) {
      const std::complex<float> v = values[size_t(i) * size_t(numValues + 1) + size_t(j)];
      mPeakValues[size_t(i) * rowLength() + size_t(j)] = v.real();
      mPeakValues[size_t(n + i) * rowLength() + size_t(j)] = v.imag();
    }
    keepResponsive(false);
  }
  setRanges();
  mDisplay->closeProgress();
  mDisplay->showWave(nullptr);
  mDisplay->repaintPlot();
  mDisplay->setStatus("-");
  return true;
}

namespace {
template <typename T> void eraseEntry(std::vector<T>& v, int k, int n, size_t width = 1) {
  if (v.size() != size_t(n) * width) return;
  v.erase(v.begin() + std::ptrdiff_t(size_t(k) * width), v.begin() + std::ptrdiff_t(size_t(k + 1) * width));
}
} // namespace

bool TColumnPropagation::ClearValues() {
  if (mRunning) return false;
  clearAnalysis();
  mFocusOffsets.clear();
  mSeparationFitPoints.clear();
  mNumPeaks = 0;
  return true;
}

bool TColumnPropagation::RemovePeak(int k) {
  const int n = mNumPeaks;
  if (mRunning || k < 0 || k >= n) return false;
  if (!mPeakValues.empty()) {
    if (mUseMeanValues && mOriginalPeakValues.size() == mPeakValues.size()) mPeakValues = mOriginalPeakValues;
    const size_t row = rowLength();
    std::vector<float> values;
    values.reserve(size_t(2 * n - 2) * row);
    for (int r = 0; r < 2 * n; ++r)
      if (r != k && r != n + k)
        values.insert(values.end(), mPeakValues.begin() + std::ptrdiff_t(size_t(r) * row),
                      mPeakValues.begin() + std::ptrdiff_t(size_t(r + 1) * row));
    mPeakValues = std::move(values);
    if (!mOriginalPeakValues.empty()) mOriginalPeakValues = mPeakValues;
  }
  eraseEntry(mCircles, k, n);
  eraseEntry(mChiSquares, k, n);
  eraseEntry(mFocusOffsets, k, n);
  eraseEntry(mOppositePoints, k, n);
  eraseEntry(mSeparationFitPoints, k, n);
  eraseEntry(mMaxSeparationIndices, k, n);
  eraseEntry(mMaxSeparationValues, k, n, 2);
  eraseEntry(mPositions, k, n);
  if (n > 0 && mPeakSeparations.size() % size_t(n) == 0)
    eraseEntry(mPeakSeparations, k, n, mPeakSeparations.size() / size_t(n));
  mNumPeaks = n - 1;
  if (mPeakValues.empty() || mNumPeaks == 0) {
    if (mNumPeaks == 0) mPeakValues.clear(), mOriginalPeakValues.clear(), mMeanValues.clear();
    return true;
  }
  refreshMeans();
  return true;
}

// The copy, the means, the mean values option and the plot window of freshly
// filled values.
void TColumnPropagation::setRanges() {
  mOriginalPeakValues = mPeakValues;
  refreshMeans();
  squarePlotWindow();
}

// The mean over the columns at every focus; with the mean values option
// every column takes them.
void TColumnPropagation::refreshMeans() {
  const int n = mNumPeaks, f = mNumFocusValues;
  mMeanValues.assign(size_t(2 * f), 0.0f);
  for (int k = 0; k < f; ++k) {
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i) re += Real(i, k + 1), im += Imag(i, k + 1);
    mMeanValues[2 * size_t(k)] = float(re / n);
    mMeanValues[2 * size_t(k) + 1] = float(im / n);
  }
  if (mUseMeanValues)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < f; ++k) {
        mPeakValues[size_t(i) * rowLength() + size_t(k) + 1] = mMeanValues[2 * size_t(k)];
        mPeakValues[size_t(n + i) * rowLength() + size_t(k) + 1] = mMeanValues[2 * size_t(k) + 1];
      }
}

void TColumnPropagation::squarePlotWindow() {
  float minR = 1e20f, maxR = -1e20f, minI = 1e20f, maxI = -1e20f;
  for (int i = 0; i < mNumPeaks; ++i)
    for (int j = 1; j <= mNumFocusValues; ++j) {
      minR = std::min(minR, Real(i, j)), maxR = std::max(maxR, Real(i, j));
      minI = std::min(minI, Imag(i, j)), maxI = std::max(maxI, Imag(i, j));
    }
  const float e = 2.0f * std::max(maxR - minR, maxI - minI);
  const float cx = 0.5f * (maxR + minR), cy = 0.5f * (maxI + minI);
  mMinReal = cx - 0.5f * e, mMaxReal = cx + 0.5f * e;
  mMinImag = cy - 0.5f * e, mMaxImag = cy + 0.5f * e;
  Widen(mMinReal, mMaxReal);
  Widen(mMinImag, mMaxImag);
  mPlotLeft = mMinReal, mPlotRight = mMaxReal, mPlotBottom = mMinImag, mPlotTop = mMaxImag;
  const int w = mDisplay->plotWidth(), h = mDisplay->plotHeight();
  if (mKind == PropagationWindowKind::Peaks && w > 0 && h > 0) {
    const float scale = std::max((mPlotRight - mPlotLeft) / float(w), (mPlotTop - mPlotBottom) / float(h));
    mPlotRight = mPlotLeft + scale * float(w);
    mPlotTop = mPlotBottom + scale * float(h);
  }
  const float home[4] = {mMinReal, mMaxReal, mMinImag, mMaxImag};
  const float view[4] = {mPlotLeft, mPlotRight, mPlotBottom, mPlotTop};
  mDisplay->setPlotRanges(home, view);
}

bool TColumnPropagation::SetColumnValues(const TArray& table, float focusStep, bool twoSided) {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!table.isComplex || table.width < 2 || table.height < 1 || !(focusStep != 0.0f)) {
    PutMessage("The column values must be a complex table of positions and values, with a focus step other than 0");
    return false;
  }
  clearAnalysis();
  mNumPeaks = table.height;
  mNumFocusValues = table.width - 1;
  mFocusStep = focusStep, mTwoSided = twoSided;
  mFirstFocus = twoSided ? -double((mNumFocusValues - 1) / 2) * focusStep : 0.0;
  mPeakValues.assign(size_t(2 * mNumPeaks) * rowLength(), 0.0f);
  for (int i = 0; i < mNumPeaks; ++i)
    for (int j = 0; j <= mNumFocusValues; ++j) {
      const size_t at = 2 * (size_t(i) * size_t(table.width) + size_t(j));
      mPeakValues[size_t(i) * rowLength() + size_t(j)] = table.data[at];
      mPeakValues[size_t(mNumPeaks + i) * rowLength() + size_t(j)] = table.data[at + 1];
    }
  setRanges();
  return true;
}

bool TColumnPropagation::PropagateExitWave(const PeakSeriesSettings& s) {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!canPropagate(s.focusStep, false)) return false;
  mFocusSeries.reset();
  takePeakRange(s, true);
  mDisplay->setStatus("Focus Shift = 0");
  mDisplay->openProgress("Propagating the Wavefunction");
  // Plane s of the focal stack is the wave shifted by minus its focus: the
  // stack from -start to -end holds the wave at start + s·step.
  const float step = mNumFocusSteps > 0 ? -mFocusStep : -1.0f;
  mFocusSeries.reset(::PropagateExitWave(mWave.get(), -s.startFocus,
                                         mNumFocusSteps > 0 ? -s.endFocus : -s.startFocus, step, mVoltage,
                                         mSampling, mSampling));
  mDisplay->setProgress(100);
  mDisplay->closeProgress();
  if (!mFocusSeries) return false;
  mFocusSeries->samplingZ = mFocusStep;
  mFocusSeries->SetCurrentPosition(0);
  if (mFocusSeries->currentImage) mFocusSeries->currentImage->mComplexDisplayMode = mWave->mComplexDisplayMode;
  mDisplay->showFocusSeries(mFocusSeries.get());
  mDisplay->setStatus(QString::asprintf("Focus Shift = %.0f", double(s.startFocus) + mNumFocusSteps * mFocusStep));
  return true;
}

// ---------------------------------------------------------------------------
// Circles and the common point

bool TColumnPropagation::FitCircles() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!Propagated() || mNumFocusValues < 3) {
    PutMessage("Circles need the wave propagated to at least three focus values");
    return false;
  }
  mOppositePoints.clear();
  mFitting = true;
  mChiSquares.resize(size_t(mNumPeaks), 0.0f);
  mCircles.resize(size_t(mNumPeaks));
  if (mKind == PropagationWindowKind::Peaks) mFitMethod = 1;
  mDisplay->openProgress("Fitting Circles");
  if (mLogProgress) {
    mDisplay->openLog();
    report("\n\n*** FitCircles ***\n\n");
    keepResponsive(true);
  }
  float cx = 0.0f, cy = 0.0f, r = 0.0f;
  for (int i = 0; i < mNumPeaks; ++i) {
    if (mLogProgress) report(QString::asprintf("-- Fitting Cicle # %d\n", i + 1));
    std::vector<float> re(static_cast<size_t>(mNumFocusValues)), im(static_cast<size_t>(mNumFocusValues));
    for (int k = 0; k < mNumFocusValues; ++k) re[size_t(k)] = Real(i, k + 1), im[size_t(k)] = Imag(i, k + 1);
    TArray points = PointArray(re, im);
    FittedCircleRecord& c = mCircles[size_t(i)];
    c.startX = Real(i, 0), c.startY = Imag(i, 0);
    const float chi = FitCircle(&points, cx, cy, r, mMaxIterations, mGamma, mLogProgress, mTargetChiSquare, mFitMethod);
    mChiSquares[size_t(i)] = chi;
    c.centerX = cx, c.centerY = cy, c.radius = r;
    if (mLogProgress) {
      report(QString::asprintf("Fitted Cicle # %d: xo = %f, yo = %f, ro = %f; Chi-Square = %f\n", i + 1, cx, cy, r,
                               chi));
      keepResponsive(true);
    }
    mDisplay->setProgress(int(std::lround(100.0 * (i + 1) / mNumPeaks)));
  }
  mDisplay->closeProgress();
  mFitting = false;
  mDisplay->repaintPlot();
  return true;
}

bool TColumnPropagation::FitCircleToCenters() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (int(mCircles.size()) != mNumPeaks || mNumPeaks < 3) {
    PutMessage("A circle through the centres needs at least three fitted circles");
    return false;
  }
  std::vector<float> re, im;
  for (const FittedCircleRecord& c : mCircles) re.push_back(c.centerX), im.push_back(c.centerY);
  TArray points = PointArray(re, im);
  float* c = mCenterCircle;
  const float chi = FitCircle(&points, c[0], c[1], c[2], mMaxIterations, mGamma, mLogProgress, mTargetChiSquare, 1);
  if (mLogProgress)
    report(QString::asprintf("\n ** Fitted Center Cicle : xo = %f, yo = %f, ro = %f; Chi-Square = %f **\n", c[0], c[1],
                             c[2], chi));
  mDisplay->repaintPlot();
  return chi >= 0.0f;
}

bool TColumnPropagation::EstimateCommonPoint(float& x, float& y) {
  mNumIntersections = 0;
  const int n = int(mCircles.size());
  if (n < 2) {
    PutMessage("The common point needs at least two fitted circles");
    return false;
  }
  double mx = 0.0, my = 0.0, mb = 0.0;
  for (const FittedCircleRecord& c : mCircles) {
    mx += c.centerX, my += c.centerY;
    mb += double(c.centerX) * c.centerX + double(c.centerY) * c.centerY - double(c.radius) * c.radius;
  }
  mx /= n, my /= n, mb /= n;
  double sxx = 0.0, syy = 0.0, sxy = 0.0, sxb = 0.0, syb = 0.0;
  for (const FittedCircleRecord& c : mCircles) {
    const double ax = 2.0 * (c.centerX - mx), ay = 2.0 * (c.centerY - my);
    const double b = double(c.centerX) * c.centerX + double(c.centerY) * c.centerY - double(c.radius) * c.radius - mb;
    sxx += ax * ax, syy += ay * ay, sxy += ax * ay, sxb += ax * b, syb += ay * b;
  }
  const double d = sxx * syy - sxy * sxy;
  // Centres on one line leave the normal equations singular (up to rounding).
  if (!(std::fabs(d) > 1e-12 * std::max(1.0, sxx * syy)) || !std::isfinite(d)) {
    PutMessage("The circle centres lie on one line: the common point cannot be estimated");
    return false;
  }
  x = float((sxb * syy - sxy * syb) / d);
  y = float((sxx * syb - sxy * sxb) / d);
  return true;
}

bool TColumnPropagation::EstimateCommonPoint2(float& x, float& y) {
  mNumIntersections = 0;
  const int n = int(mCircles.size());
  float sumX = 0.0f, sumY = 0.0f;
  int kept = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const FittedCircleRecord& a = mCircles[size_t(i)];
      const FittedCircleRecord& b = mCircles[size_t(j)];
      const double x1 = a.centerX, y1 = a.centerY, r1 = a.radius, x2 = b.centerX, y2 = b.centerY, r2 = b.radius;
      const double d = std::hypot(x2 - x1, y2 - y1);
      if (d > r1 + r2 || std::fabs(r2 - r1) > d) continue;
      // The intersections lie on the line y = m x + L (not a number for
      // centres of one imaginary part, which then fail every test below).
      const double m = -(x2 - x1) / (y2 - y1);
      const double L = (r1 * r1 - r2 * r2 - x1 * x1 + x2 * x2 - y1 * y1 + y2 * y2) / (2.0 * (y2 - y1));
      const double a2 = m * m + 1.0, a1 = 2.0 * (m * (L - y1) - x1), a0 = L * L - 2.0 * L * y1 + x1 * x1 + y1 * y1 - r1 * r1;
      const double root = std::sqrt(a1 * a1 - 4.0 * a2 * a0) / (2.0 * a2);
      const double px[2] = {-a1 / (2.0 * a2) - root, -a1 / (2.0 * a2) + root};
      const double vix = Real(i, 1), viy = Imag(i, 1), vjx = Real(j, 1), vjy = Imag(j, 1);
      bool qualifies[2];
      double sums[2];
      for (int s = 0; s < 2; ++s) {
        const double py = m * px[s] + L;
        const double di = (px[s] - vix) * (px[s] - vix) + (py - viy) * (py - viy);
        const double dj = (px[s] - vjx) * (px[s] - vjx) + (py - vjy) * (py - vjy);
        qualifies[s] = di > r1 * r1 && dj > r2 * r2;
        sums[s] = di + dj;
      }
      int chosen = -1;
      if (qualifies[0] && qualifies[1]) chosen = sums[0] > sums[1] ? 0 : (sums[1] > sums[0] ? 1 : -1);
      else if (qualifies[0]) chosen = 0;
      else if (qualifies[1]) chosen = 1;
      if (chosen < 0) continue;
      sumX += float(px[chosen]);
      sumY += float(m * px[chosen] + L);
      ++kept;
    }
  mNumIntersections = kept;
  if (kept == 0) {
    PutMessage("No intersection of the circles qualifies: the common point cannot be estimated");
    return false;
  }
  x = sumX / float(kept);
  y = sumY / float(kept);
  return true;
}

bool TColumnPropagation::FindCommonPoint() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (mUseSpecifiedEstimate && !mSpecifiedCommonPoint.isSet()) {
    PutMessage("Estimated Common Point Has Not Been Set");
    return false;
  }
  if (mCircles.empty() || int(mCircles.size()) != mNumPeaks) {
    PutMessage("Fit the circles before the common point");
    return false;
  }
  mOppositePoints.clear();
  if (mNumPeaks == 1) return true;
  double px = 0.0, py = 0.0;
  if (mUseSpecifiedEstimate) {
    px = mSpecifiedCommonPoint.x, py = mSpecifiedCommonPoint.y;
  } else {
    float ex = 0.0f, ey = 0.0f;
    const bool estimated = mDisplay->optionKeyDown() ? EstimateCommonPoint2(ex, ey) : EstimateCommonPoint(ex, ey);
    if (!estimated) {
      mCommonPoint = ComplexPlanePoint();
      return false;
    }
    px = ex, py = ey;
  }
  if (mLogProgress) {
    mDisplay->openLog();
    report("\n\n*** FindCommonPoint ***\n\n");
    report(QString::asprintf("Initial Estimate of Common Point : xc = %f , yc = %f \n", px, py));
    keepResponsive(true);
  }
  mCommonPointEstimate = {px, py};
  const int n = mNumPeaks;
  double g = mGamma, previous = 1e10, accepted = previous;
  int rises = 0, passes = 0;
  double size = 0.0;
  for (const FittedCircleRecord& c : mCircles) size += double(c.radius) * c.radius / n;
  for (; passes < mMaxIterations; ++passes) {
    NormalSums sums;
    for (const FittedCircleRecord& c : mCircles) {
      const double dx = px - c.centerX, dy = py - c.centerY;
      sums.add(2.0 * dx, 2.0 * dy, dx * dx + dy * dy - double(c.radius) * c.radius);
    }
    const double chi = sums.ff / n;
    if (chi > previous) {
      g /= 10.0;
      if (++rises == 4) break;
      continue;
    }
    accepted = chi;
    double sx = 0.0, sy = 0.0;
    if (!sums.step(sx, sy)) {
      if (chi == 0.0) break;
      PutMessage("The equations of the common point are singular: it cannot be found from this estimate");
      mCommonPoint = ComplexPlanePoint();
      TakeBackTheStopOfTheWork();
      return false;
    }
    px -= g * sx, py -= g * sy;
    if (Converged(chi, previous, mTargetChiSquare, size)) break;
    keepResponsive(false);
    if (gAbort) break;
    previous = chi;
  }
  mCommonPointPasses = passes;
  if (mLogProgress)
    report(QString::asprintf("Common Point : xc = %f , yc = %f  Num Iterattions = %d;  Chi-Square = %f\n", px, py,
                             passes, accepted));
  mCommonPoint = {px, py};
  TakeBackTheStopOfTheWork();
  mDisplay->repaintPlot();
  return true;
}

// Moves the centre of the circle of one peak so that the circle through the
// common point fits its points (re, im pairs) best. False when the fit was
// stopped (then nothing is stored); stopAll asks the caller to stop too.
bool TColumnPropagation::refitThroughCommonPoint(int peak, const std::vector<float>& points, float& chi,
                                                 bool& stopAll) {
  FittedCircleRecord& c = mCircles[size_t(peak)];
  const double px = mCommonPoint.x, py = mCommonPoint.y;
  double qx = c.centerX, qy = c.centerY;
  double g = mGamma, previous = 1e10;
  chi = float(previous);
  int rises = 0;
  auto store = [&] {
    c.centerX = float(qx), c.centerY = float(qy);
    c.radius = float(std::hypot(qx - px, qy - py));
  };
  for (int pass = 0; pass < mMaxIterations; ++pass) {
    NormalSums sums;
    for (size_t k = 0; k + 1 < points.size(); k += 2) {
      const double vx = points[k], vy = points[k + 1];
      const double f = (vx - qx) * (vx - qx) + (vy - qy) * (vy - qy) - ((px - qx) * (px - qx) + (py - qy) * (py - qy));
      sums.add(2.0 * (px - vx), 2.0 * (py - vy), f);
    }
    const double current = sums.ff;
    if (current > previous) {
      g /= 10.0;
      if (++rises == 2) {
        store();
        return true;
      }
      continue;
    }
    chi = float(current);
    double sx = 0.0, sy = 0.0;
    if (!sums.step(sx, sy)) {
      if (current != 0.0) PutMessage(QString::asprintf("The circle of peak %d cannot be fitted through the common point", peak + 1));
      store();
      return true;
    }
    qx -= g * sx, qy -= g * sy;
    const double size = (px - qx) * (px - qx) + (py - qy) * (py - qy);
    if (Converged(current / double(points.size() / 2), previous / double(points.size() / 2), mTargetChiSquare, size)) {
      store();
      return true;
    }
    keepResponsive(false);
    if (gAbort) {
      stopAll = true;
      return false;
    }
    previous = current;
  }
  // At the limit: the last accepted centre, with its radius to the common point.
  store();
  return true;
}

bool TColumnPropagation::FitToCommonPoint() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (mCircles.empty() || !mCommonPoint.isSet()) {
    PutMessage("Fit the circles and find the common point first");
    return false;
  }
  mOppositePoints.clear();
  if (mLogProgress) {
    mDisplay->openLog();
    report("\n\n*** FitToCommonPoint ***\n\n");
    report(QString::asprintf("Common Point : xc = %f , yc = %f \n\n", mCommonPoint.x, mCommonPoint.y));
    keepResponsive(true);
  }
  mDisplay->openProgress("Fitting Circles to Common Point");
  bool stopAll = false;
  for (int i = 0; i < mNumPeaks && !stopAll; ++i) {
    const FittedCircleRecord& c = mCircles[size_t(i)];
    if (mLogProgress) {
      report(QString::asprintf("Circle # %d Initial origin and radius:  xo = %f , yo = %f;  ro = %f", i + 1, c.centerX,
                               c.centerY, c.radius));
      keepResponsive(true);
    }
    if (gAbort) break;
    float chi = 0.0f;
    refitThroughCommonPoint(i, valuesOf(i), chi, stopAll);
    if (mLogProgress)
      report(QString::asprintf("; Final:  xo = %f , yo = %f ,  ro = %f; Chi-Square = %f\n", c.centerX, c.centerY,
                               c.radius, chi));
    mDisplay->setProgress(int(std::lround(100.0 * (i + 1) / mNumPeaks)));
  }
  mDisplay->closeProgress();
  TakeBackTheStopOfTheWork();
  mDisplay->repaintPlot();
  return true;
}

bool TColumnPropagation::CenterCircles() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!Propagated()) return false;
  mOppositePoints.clear();
  mCircles.resize(size_t(mNumPeaks));
  for (int i = 0; i < mNumPeaks; ++i) {
    FittedCircleRecord& c = mCircles[size_t(i)];
    for (int k = 1; k <= mNumFocusValues; ++k) {
      mPeakValues[size_t(i) * rowLength() + size_t(k)] -= c.centerX;
      mPeakValues[size_t(mNumPeaks + i) * rowLength() + size_t(k)] -= c.centerY;
    }
    c.startX = Real(i, 0), c.startY = Imag(i, 0);
    c.centerX = 0.0f, c.centerY = 0.0f;
  }
  squarePlotWindow();
  mDisplay->repaintPlot();
  return true;
}

// ---------------------------------------------------------------------------
// Separations and focus offsets

bool TColumnPropagation::FindPropagatedPeakSeparations() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (!Propagated() || mNumFocusValues < 2) {
    PutMessage("The separations are not defined for fewer than two focus values");
    return false;
  }
  const int n = mNumPeaks, pairs = mNumFocusValues - 1;
  mFocusOffsets.resize(size_t(n), 0.0f);
  mMaxSeparationValues.assign(size_t(2 * n), 0.0f);
  mMaxSeparationIndices.assign(size_t(n), 0);
  mPeakSeparations.assign(size_t(n) * size_t(pairs), 0.0f);
  for (int i = 0; i < n; ++i) {
    float best = -1.0f;
    int at = 0;
    for (int k = 0; k < pairs; ++k) {
      const float s = std::hypot(Real(i, k + 2) - Real(i, k + 1), Imag(i, k + 2) - Imag(i, k + 1));
      mPeakSeparations[size_t(i) * size_t(pairs) + size_t(k)] = s;
      if (s > best) best = s, at = k;
    }
    mMaxSeparationValues[2 * size_t(i)] = Real(i, at + 2);
    mMaxSeparationValues[2 * size_t(i) + 1] = Imag(i, at + 2);
    mMaxSeparationIndices[size_t(i)] = at;
    const double focus = FocusOfValue(at + 2);
    mFocusOffsets[size_t(i)] = float(focus);
    report(QString::asprintf("Maximum Separation for peak %d occurs at focus distance %.2f\n", i + 1, focus));
  }
  auto* graph = new TImage(pairs, n, mPeakSeparations.data(), 90.0f, FloatData);
  mDisplay->showGraph(graph, "Propagated Peak Separations vs focus");
  return true;
}

bool TColumnPropagation::FitPeakSeparationsToCosines() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (mMaxSeparationIndices.empty()) return false;
  const int n = mNumPeaks, f = mNumFocusValues, pairs = f - 1;
  mSeparationFitPoints.assign(size_t(n), {});
  if (int(mCircles.size()) != n) {
    mCircles.assign(size_t(n), {});
    for (int i = 0; i < n; ++i) mCircles[size_t(i)].startX = Real(i, 0), mCircles[size_t(i)].startY = Imag(i, 0);
  }
  mChiSquares.resize(size_t(n), 0.0f);
  float cx = 0.0f, cy = 0.0f, r = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float* s = &mPeakSeparations[size_t(i) * size_t(pairs)];
    const int k = mMaxSeparationIndices[size_t(i)];
    int a = k, b = k;
    while (a > 0 && s[a - 1] <= s[a]) --a;
    while (b < pairs - 1 && s[b + 1] <= s[b]) ++b;
    if (b >= pairs - 1) b = f - 1;
    std::vector<float> re, im, pairsOfPoints;
    for (int j = a; j <= b; ++j) {
      re.push_back(Real(i, j + 1)), im.push_back(Imag(i, j + 1));
      pairsOfPoints.push_back(Real(i, j + 1)), pairsOfPoints.push_back(Imag(i, j + 1));
    }
    mSeparationFitPoints[size_t(i)] = pairsOfPoints;
    TArray points = PointArray(re, im);
    mChiSquares[size_t(i)] =
        FitCircle(&points, cx, cy, r, mMaxIterations, mGamma, mLogProgress, mTargetChiSquare, mFitMethod);
    FittedCircleRecord& c = mCircles[size_t(i)];
    c.centerX = cx, c.centerY = cy, c.radius = r;
  }
  mDisplay->repaintPlot();
  return true;
}

bool TColumnPropagation::FitCommonPointToCosineFittedPeaks() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (mMaxSeparationIndices.empty() || int(mCircles.size()) != mNumPeaks) return false;
  float sx = 0.0f, sy = 0.0f;
  for (int i = 0; i < mNumPeaks; ++i) {
    const FittedCircleRecord& c = mCircles[size_t(i)];
    sx += 2.0f * c.centerX - mMaxSeparationValues[2 * size_t(i)];
    sy += 2.0f * c.centerY - mMaxSeparationValues[2 * size_t(i) + 1];
  }
  mCommonPoint = {double(sx / float(mNumPeaks)), double(sy / float(mNumPeaks))};
  mDisplay->repaintPlot();
  return true;
}

bool TColumnPropagation::FitCosineFittedPeaksToCommonPoint() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  const bool peaks = mKind == PropagationWindowKind::Peaks;
  if (mMaxSeparationIndices.empty() || int(mSeparationFitPoints.size()) != mNumPeaks ||
      int(mCircles.size()) != mNumPeaks)
    return false;
  const bool unset = peaks ? std::fabs(mCommonPoint.x + 1.0) <= 1e-6 && std::fabs(mCommonPoint.y + 1.0) <= 1e-6
                           : !mCommonPoint.isSet();
  if (unset) return false;
  bool stopAll = false;
  for (int i = 0; i < mNumPeaks && !stopAll; ++i) {
    const FittedCircleRecord& c = mCircles[size_t(i)];
    if (mLogProgress) {
      mDisplay->openLog();
      report(peaks ? "\n\n*** FitToCommonPoint ***\n" : "\n\n*** FitToCommonPoint ***\n\n");
      report(QString::asprintf(peaks ? "Common Point : xc = %f , yc = %f \n" : "Common Point : xc = %f , yc = %f \n\n",
                               mCommonPoint.x, mCommonPoint.y));
      report(QString::asprintf(peaks ? "Circle # %d Initial origin and radius:  xo = %f , yo = %f;  ro = %f\n"
                                     : "Circle # %d Initial origin and radius:  xo = %f , yo = %f;  ro = %f",
                               i + 1, c.centerX, c.centerY, c.radius));
      keepResponsive(true);
    }
    if (gAbort) break;
    float chi = 0.0f;
    refitThroughCommonPoint(i, mSeparationFitPoints[size_t(i)], chi, stopAll);
    if (mLogProgress)
      report(QString::asprintf(peaks ? "Final:  xo = %f , yo = %f ,  ro = %f; Chi-Square = %f\n"
                                     : "; Final:  xo = %f , yo = %f ,  ro = %f; Chi-Square = %f\n",
                               c.centerX, c.centerY, c.radius, chi));
  }
  TakeBackTheStopOfTheWork();
  mDisplay->repaintPlot();
  return true;
}

bool TColumnPropagation::FindFocusOffsets() {
  RunGuard guard(*this);
  if (!guard.taken) return false;
  if (int(mCircles.size()) != mNumPeaks || mNumPeaks == 0 || !mCommonPoint.isSet()) {
    PutMessage("The focus offsets need fitted circles and a common point");
    return false;
  }
  const int n = mNumPeaks, f = mNumFocusValues;
  mFocusOffsets.resize(size_t(n), 0.0f);
  mOppositePoints.assign(size_t(n), ComplexPlanePoint{0.0, 0.0});
  if (mLogProgress) {
    mDisplay->openLog();
    report("\n\n*** FindFocusVariation ***\n\n");
    keepResponsive(true);
  }
  const double xc = mCommonPoint.x, yc = mCommonPoint.y;
  for (int i = 0; i < n; ++i) {
    const FittedCircleRecord& c = mCircles[size_t(i)];
    mOppositePoints[size_t(i)] = {2.0 * c.centerX - xc, 2.0 * c.centerY - yc};
    const double t0 = std::atan2(yc - c.centerY, xc - c.centerX);
    // The line u = b0 + b1 k through the inverse angles; an angle of 0 (the
    // value at the common point's direction) has no inverse and is left out.
    double count = 0.0, sk = 0.0, skk = 0.0, su = 0.0, sku = 0.0;
    for (int k = 0; k < f; ++k) {
      double t = std::atan2(Imag(i, k + 1) - c.centerY, Real(i, k + 1) - c.centerX) - t0;
      if (t > 0.0) t -= 2.0 * kPi;
      if (t == 0.0) continue;
      const double u = 1.0 / t;
      count += 1.0, sk += k, skk += double(k) * k, su += u, sku += k * u;
    }
    const double d = count * skk - sk * sk;
    double offset = std::numeric_limits<double>::quiet_NaN();
    if (count >= 2.0 && d != 0.0) {
      const double b1 = (count * sku - sk * su) / d, b0 = (skk * su - sk * sku) / d;
      offset = (kOffsetLevel - b0) / b1;
    }
    mFocusOffsets[size_t(i)] = float(offset);
    if (mLogProgress) {
      const double x = i < int(mPositions.size()) ? mPositions[size_t(i)].x : Real(i, 0);
      const double y = i < int(mPositions.size()) ? mPositions[size_t(i)].y : Imag(i, 0);
      const QString value = std::isfinite(offset) ? QString::asprintf("%.2f", offset) : QStringLiteral("undefined");
      report(QString::asprintf("Focus Shift for Peak # %d at (%d,%d)  :  ", i + 1, inear(x), inear(y)) + value +
             QStringLiteral("  \n"));
      keepResponsive(true);
    }
  }
  mDisplay->repaintPlot();
  return true;
}
