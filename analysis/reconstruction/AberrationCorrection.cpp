#include "analysis/reconstruction/AberrationCorrection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWCalls.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/VectorMath.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"

namespace aberration_correction {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// The signed frequency of row or column i of a transform of n, as the
// centred storage of ConvertToReciprocalSpaceStorage maps it.
inline int SignedIndex(int i, int n) { return (i + n / 2) % n - n / 2; }

// Rows and columns in blocks for the engine's parts; the selection's pass in
// blocks of pixels.
constexpr int kRowsPerTask = 16;
constexpr int kColumnsPerTask = 16;
constexpr int kSelectionPixelsPerTask = 4096;

// χc's coefficients: with gx, gy in 1/Å,
//   χc = a g² + (gx² − gy²) c2 + 2 gx gy s2 + (gx³ − 3gx gy²) c3 + (3gx² gy − gy³) s3 + g² (gx cb + gy sb),
// the cosines of the symmetric terms expanded so that no angle is taken.
struct PlateTerms {
  float a = 0, c2 = 0, s2 = 0, c3 = 0, s3 = 0, cb = 0, sb = 0;
  bool any = false;
};

PlateTerms TermsOf(const AberrationCorrectionValues& v, double lambda) {
  PlateTerms t;
  const double first = kPi * lambda, second = 2.0 / 3.0 * kPi * lambda * lambda;
  if (v.focusShift != 0.0f) t.a = float(first * v.focusShift);
  if (v.twoFold != 0.0f) {
    const double w = 2.0 * v.twoFoldAngle * kDegree;
    t.c2 = float(first * v.twoFold * std::cos(w));
    t.s2 = float(first * v.twoFold * std::sin(w));
  }
  if (v.threeFold != 0.0f) {
    const double w = 3.0 * v.threeFoldAngle * kDegree;
    t.c3 = float(second * v.threeFold * std::cos(w));
    t.s3 = float(second * v.threeFold * std::sin(w));
  }
  if (v.coma != 0.0f) {
    const double w = v.comaAngle * kDegree;
    t.cb = float(second * v.coma * std::cos(w));
    t.sb = float(second * v.coma * std::sin(w));
  }
  t.any = v.focusShift != 0.0f || v.twoFold != 0.0f || v.threeFold != 0.0f || v.coma != 0.0f;
  return t;
}

inline float ChiOf(const PlateTerms& t, float gx, float gy) {
  const float xx = gx * gx, yy = gy * gy, g2 = xx + yy;
  return t.a * g2 + (xx - yy) * t.c2 + 2.0f * gx * gy * t.s2 + gx * (xx - 3.0f * yy) * t.c3 +
         gy * (3.0f * xx - yy) * t.s3 + g2 * (gx * t.cb + gy * t.sb);
}

// sin and cos of x in single precision, reduced by multiples of π/2
// (Cody-Waite, |x| below 10⁶) and evaluated by the minimax polynomials of
// |r| ≤ π/4; written without branches, so that the plate's loop vectorises.
inline void SinCos(float x, float& s, float& c) {
  constexpr float kTwoOverPi = 0.636619772367581f, kRound = 12582912.0f;
  constexpr float kHalfPiHigh = 1.5707963705062866f, kHalfPiLow = -4.371139000186241e-08f;
  const float q = (x * kTwoOverPi + kRound) - kRound;
  const int quadrant = int(q);
  const float r = (x - q * kHalfPiHigh) - q * kHalfPiLow, r2 = r * r;
  const float sp = r + r * r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f));
  const float cp = 1.0f - 0.5f * r2 + r2 * r2 * (4.166664568298827e-2f + r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f));
  const bool swap = (quadrant & 1) != 0;
  const float sv = swap ? cp : sp, cv = swap ? sp : cp;
  s = (quadrant & 2) ? -sv : sv;
  c = ((quadrant + 1) & 2) ? -cv : cv;
}

// This thread's transform scratch of the peak width (every control change
// transforms a selection of the same size); null when there is no memory.
struct PeakWidthScratch;
Cmplx* PeakWidthBuffer(int64_t n) {
  return reinterpret_cast<Cmplx*>(ThreadScratch<float, PeakWidthScratch>(size_t(n)));
}

// The peak width of a real amplitude whose sum of squares is given (below).
float PeakWidthOf(const TArray& amplitude, double sumOfSquares);

// The plate exp(+iχc) times `scale` (transform storage) into `out`, or,
// with a spectrum, only its product with the spectrum; on the engine's
// parts. With `inverse` (blocks of kRowsPerTask rows), each task
// transforms the rows it has just written while they are in its core's
// cache.
void FillPlate(int w, int h, float sampling, double lambda, const AberrationCorrectionValues& values, float scale,
               const TArray* spectrum, TArray& out, const BlockFFT2D<float>* inverse = nullptr) {
  const PlateTerms t = TermsOf(values, lambda);
  const float dgx = float(1.0 / (w * double(sampling))), dgy = float(1.0 / (h * double(sampling)));
  const Cmplx* s = spectrum ? spectrum->ComplexData() : nullptr;
  Cmplx* o = out.ComplexData();
  std::vector<float> gxs(static_cast<size_t>(w));
  for (int c = 0; c < w; ++c) gxs[size_t(c)] = float(SignedIndex(c, w)) * dgx;
  const int tasks = (h + kRowsPerTask - 1) / kRowsPerTask;
  RunForEachIndex(tasks, [&](int task) {
    const int end = std::min(h, (task + 1) * kRowsPerTask);
    std::vector<float> re(static_cast<size_t>(w)), im(static_cast<size_t>(w));
    for (int r = task * kRowsPerTask; r < end; ++r) {
      const float gy = -float(SignedIndex(r, h)) * dgy;
      const size_t row = size_t(r) * size_t(w);
      if (t.any) {
        for (int c = 0; c < w; ++c) {
          float sn, cs;
          SinCos(ChiOf(t, gxs[size_t(c)], gy), sn, cs);
          re[size_t(c)] = cs * scale;
          im[size_t(c)] = sn * scale;
        }
      } else {
        std::fill(re.begin(), re.end(), scale);
        std::fill(im.begin(), im.end(), 0.0f);
      }
      for (int c = 0; c < w; ++c) {
        const size_t at = row + size_t(c);
        if (s) {
          const Cmplx a = s[at];
          o[at] = Cmplx{a.re * re[size_t(c)] - a.im * im[size_t(c)], a.re * im[size_t(c)] + a.im * re[size_t(c)]};
        } else {
          o[at] = Cmplx{re[size_t(c)], im[size_t(c)]};
        }
      }
    }
    if (inverse) inverse->RunRowBlock(reinterpret_cast<float*>(o), task);
  });
  out.storageMode = ReciprocalSpaceStorage;
  out.InvalidateStatistics();
}

// The sums and extremes of the selection's amplitude and phase over a run of
// its pixels, and of the runs together.
struct SelectionSums {
  double amplitude = 0.0, amplitudeSquared = 0.0;
  float amplitudeMax = -std::numeric_limits<float>::infinity();
  float phaseMin = std::numeric_limits<float>::infinity(), phaseMax = -std::numeric_limits<float>::infinity();
  void Add(float a, float p) {
    amplitude += a;
    amplitudeSquared += double(a) * double(a);
    amplitudeMax = std::max(amplitudeMax, a);
    phaseMin = std::min(phaseMin, p);
    phaseMax = std::max(phaseMax, p);
  }
  void Add(const SelectionSums& o) {
    amplitude += o.amplitude;
    amplitudeSquared += o.amplitudeSquared;
    amplitudeMax = std::max(amplitudeMax, o.amplitudeMax);
    phaseMin = std::min(phaseMin, o.phaseMin);
    phaseMax = std::max(phaseMax, o.phaseMax);
  }
  AberrationStatistics Statistics(double pixels) const {
    AberrationStatistics s;
    const double mean = amplitude / pixels;
    s.amplitudeStdv = std::sqrt(std::max(0.0, amplitudeSquared / pixels - mean * mean));
    s.amplitudeMax = amplitudeMax;
    s.phaseMin = phaseMin;
    s.phaseMax = phaseMax;
    return s;
  }
};

// Where the selection's pixels go: the selected wave, its amplitude and phase.
struct SelectionCut {
  TRect area;
  Cmplx* wave;
  float *amplitude, *phase;
};

// The selection's pixels in rows top … bottom − 1 of the W-wide wave, cut
// out; returns their sums and extremes (kept apart from the other threads'
// until the end).
SelectionSums Cut(const SelectionCut& cut, const Cmplx* wave, int w, int top, int bottom) {
  SelectionSums sums;
  const size_t width = size_t(cut.area.right - cut.area.left);
  for (int y = top; y < bottom; ++y) {
    const Cmplx* row = wave + size_t(y) * size_t(w) + size_t(cut.area.left);
    const size_t out = size_t(y - cut.area.top) * width;
    for (size_t x = 0; x < width; ++x) {
      const Cmplx z = row[x];
      cut.wave[out + x] = z;
      cut.amplitude[out + x] = std::sqrt(z.re * z.re + z.im * z.im);
      cut.phase[out + x] = std::atan2(z.im, z.re);
      sums.Add(cut.amplitude[out + x], cut.phase[out + x]);
    }
  }
  return sums;
}

TRect Clamped(const TRect& r, int w, int h) {
  TRect c(std::clamp(r.left, 0, w), std::clamp(r.top, 0, h), std::clamp(r.right, 0, w), std::clamp(r.bottom, 0, h));
  if (c.right <= c.left || c.bottom <= c.top) return TRect(0, 0, w, h);
  return c;
}

// Mean and standard deviation of the modulus of a complex array over a rectangle.
double ModulusStdv(const TArray& a, const TRect& r) {
  const Cmplx* d = a.ComplexData();
  double sum = 0.0, sum2 = 0.0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const Cmplx z = d[size_t(y) * size_t(a.Width()) + size_t(x)];
      const double m = std::hypot(double(z.re), double(z.im));
      sum += m;
      sum2 += m * m;
    }
  const double n = double(r.right - r.left) * double(r.bottom - r.top);
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

} // namespace aberration_correction


TArray AberrationCorrectionPlate(int width, int height, float sampling, double wavelength,
                                 const AberrationCorrectionValues& values) {
  TArray plate(width, height, ComplexArraySpace);
  aberration_correction::FillPlate(width, height, sampling, wavelength, values, 1.0f, nullptr, plate);
  return plate;
}

AberrationCorrection::AberrationCorrection(const TArray& wave, const TMicroscope& recordMicroscope, float sampling)
    : mWave(wave), mSpectrum(wave), mPlate(wave.Width(), wave.Height(), ComplexArraySpace),
      mCorrected(wave.Width(), wave.Height(), ComplexArraySpace), mWidth(wave.Width()), mHeight(wave.Height()) {
  mWave.MakeComplex();
  mWave.storageMode = RealSpaceStorage;
  mSpectrum.MakeComplex();
  mSpectrum.storageMode = RealSpaceStorage;
  mSpectrum.FFT();
  const int s = std::min({mWidth, mHeight, 256});
  mSelection = TRect((mWidth - s) / 2, (mHeight - s) / 2, (mWidth + s) / 2, (mHeight + s) / 2);
  SetMicroscope(recordMicroscope, sampling);
}

AberrationCorrection::~AberrationCorrection() { mCTFParts.release(); }

void AberrationCorrection::SetMicroscope(const TMicroscope& recordMicroscope, float sampling) {
  mMicroscope = recordMicroscope;
  mSampling = sampling > 0.0f ? sampling : 1.0f;
  mWavelength = float(ElectronWavelength(mMicroscope.voltage));
  buildGrids();
}

void AberrationCorrection::buildGrids() {
  mCTFParts.release();
  const TMicroscope imaging = RecordMicroscopeInImagingUnits(mMicroscope);
  mCTFParts = MakeStandardTIECTFComponents(imaging, mWidth, mHeight, mSampling);
  if (!mCTFParts.c4 || imaging.cs5 == 0.0f) return;
  // The standard set's phase holds defocus and Cs; the C5 term joins it.
  const double lambda = ElectronWavelength(imaging.voltage);
  const double k5 = aberration_correction::kPi / 3.0 * double(imaging.cs5) * std::pow(lambda, 5);
  const double du = 1.0 / (mWidth * double(mSampling)), dv = 1.0 / (mHeight * double(mSampling));
  float* c4 = mCTFParts.c4->GetArray()->data;
  for (int j = 0; j < mHeight; ++j) {
    const double v = (j - mHeight / 2) * dv;
    for (int i = 0; i < mWidth; ++i) {
      const double u = (i - mWidth / 2) * du, q2 = u * u + v * v;
      c4[size_t(j) * size_t(mWidth) + size_t(i)] += float(k5 * q2 * q2 * q2);
    }
  }
  mCTFParts.c4->GetArray()->InvalidateStatistics();
}

void AberrationCorrection::SetSelection(const TRect& area) { mSelection = aberration_correction::Clamped(area, mWidth, mHeight); }

void AberrationCorrection::Update() {
  // The product takes the inverse transform's 1/(W·H); the plate itself is
  // made when it is asked for.
  const float scale = float(1.0 / (double(mWidth) * double(mHeight)));
  Cmplx* wave = mCorrected.ComplexData();
  if (!mInverse)
    mInverse = std::make_unique<BlockFFT2D<float>>(mWidth, mHeight, FFTW_BACKWARD, aberration_correction::kRowsPerTask,
                                                   aberration_correction::kColumnsPerTask);
  const bool inBlocks = mInverse->IsValid();
  aberration_correction::FillPlate(mWidth, mHeight, mSampling, mWavelength, mValues, scale, &mSpectrum, mCorrected,
                                   inBlocks ? mInverse.get() : nullptr);
  mPlateValues.reset();
  if (inBlocks)
    RunForEachIndex(mInverse->ColumnBlocks(), [&](int block) { mInverse->RunColumnBlock(mCorrected.data, block); });
  else mCorrected.IFFT(true, false);
  mCorrected.storageMode = RealSpaceStorage;
  const int w = mSelection.right - mSelection.left, h = mSelection.bottom - mSelection.top;
  if (!mAmplitude || mAmplitude->Width() != w || mAmplitude->Height() != h) {
    mSelected = std::make_unique<TArray>(w, h, ComplexArraySpace);
    mAmplitude = std::make_unique<TArray>(w, h, RealArraySpace);
    mPhase = std::make_unique<TArray>(w, h, RealArraySpace);
  }
  // The selection is small (256 x 256 by default): tasks of a few thousand
  // pixels, so that the threads share it evenly however late they join,
  // each with the sums and extremes of its pixels for the statistics.
  const aberration_correction::SelectionCut cut{mSelection, mSelected->ComplexData(), mAmplitude->data, mPhase->data};
  const int rows = std::max(1, aberration_correction::kSelectionPixelsPerTask / std::max(1, w));
  std::vector<aberration_correction::SelectionSums> sums(static_cast<size_t>((h + rows - 1) / rows));
  RunForEachIndex(int(sums.size()), [&](int task) {
    const int top = mSelection.top + task * rows;
    sums[size_t(task)] = Cut(cut, wave, mWidth, top, std::min(mSelection.bottom, top + rows));
  });
  mSelected->InvalidateStatistics();
  mAmplitude->InvalidateStatistics();
  mPhase->InvalidateStatistics();
  for (size_t t = 1; t < sums.size(); ++t) sums[0].Add(sums[t]);
  mStatistics = sums[0].Statistics(double(w) * double(h));
  mAmplitudeSumOfSquares = sums[0].amplitudeSquared;
}

float AberrationCorrection::AveragePeakWidth() const {
  // The sum of squares comes from the cut's pass, in double precision.
  return mAmplitude ? aberration_correction::PeakWidthOf(*mAmplitude, mAmplitudeSumOfSquares) : 0.0f;
}

TArray AberrationCorrection::ComputeCTF(float focus) const {
  TImage out(mWidth, mHeight, ComplexFloatData, nullptr, 90.0f);
  if (mCTFParts.c3) {
    TImage unused(1, 1, FloatData, nullptr, 90.0f);
    ComputeTIECTF(unused, unused, *mCTFParts.c3, *mCTFParts.c4, *mCTFParts.c5, *mCTFParts.c6, *mCTFParts.c7,
                  *mCTFParts.c8, *mCTFParts.c9, focus, out);
  }
  return TArray(*out.GetArray());
}

const TArray& AberrationCorrection::Plate() const {
  if (!mPlateValues || !(*mPlateValues == mValues)) {
    aberration_correction::FillPlate(mWidth, mHeight, mSampling, mWavelength, mValues, 1.0f, nullptr, mPlate);
    mPlateValues = mValues;
  }
  return mPlate;
}

TArray AberrationCorrection::PropagatedIntensity(float focus) const {
  TArray work(mSpectrum);
  work *= Plate();
  work *= ComputeCTF(focus + mValues.focusShift);
  work.storageMode = ReciprocalSpaceStorage;
  work.IFFT(true, true);
  work.Intensity(false);
  work.storageMode = RealSpaceStorage;
  work.InvalidateStatistics();
  return work;
}

std::vector<std::pair<float, float>> AberrationCorrection::FocusVariation(float from, float to) const {
  const float lo = std::min(from, to), hi = std::max(from, to);
  const int n = inear(hi - lo);
  std::vector<std::pair<float, float>> samples(size_t(n) + 1);
  const double lambda = mWavelength;
  const double du = 1.0 / (mWidth * double(mSampling)), dv = 1.0 / (mHeight * double(mSampling));
  std::vector<double> g2(size_t(mWidth) * size_t(mHeight));
  for (int r = 0; r < mHeight; ++r)
    for (int c = 0; c < mWidth; ++c) {
      const double u = aberration_correction::SignedIndex(c, mWidth) * du, v = aberration_correction::SignedIndex(r, mHeight) * dv;
      g2[size_t(r) * size_t(mWidth) + size_t(c)] = u * u + v * v;
    }
  RunForEachIndex(n + 1, [&](int k) {
    const float f = lo + float(k);
    TArray q(mSpectrum);
    Cmplx* d = q.ComplexData();
    for (size_t i = 0; i < g2.size(); ++i) {
      const double chi = -aberration_correction::kPi * lambda * double(f) * g2[i];
      const float c = float(std::cos(chi)), s = float(std::sin(chi));
      const Cmplx a = d[i];
      d[i] = Cmplx{a.re * c - a.im * s, a.re * s + a.im * c};
    }
    q.storageMode = ReciprocalSpaceStorage;
    q.IFFT(true, true);
    samples[size_t(k)] = {f, float(aberration_correction::ModulusStdv(q, mSelection))};
  });
  return samples;
}

float ProfilePeakWidth(const float* p, int n) {
  if (n < 2) return 0.0f;
  int rise = 0;
  for (int k = 1; k <= 64 && k < n; ++k)
    if (p[k] > p[k - 1]) {
      rise = k;
      break;
    }
  if (rise == 0 || rise == 64) return 128.0f;
  const float m = p[rise - 1];
  if (m >= p[0]) return 0.0f;
  const float level = (p[0] - m) * -0.36787945f + p[0];
  for (int q = 1; q < n; ++q)
    if (p[q] <= level) return 2.0f * ((level - p[q - 1]) / (p[q] - p[q - 1]) + float(q - 1));
  return 0.0f;
}

namespace aberration_correction {

float PeakWidthOf(const TArray& amplitude, double sumOfSquares) {
  const int w = amplitude.Width(), h = amplitude.Height();
  const int64_t n = int64_t(w) * h;
  Cmplx* z = amplitude.IsComplex() || n == 0 ? nullptr : PeakWidthBuffer(n);
  if (z == nullptr) {
    TArray r(amplitude);
    r.MakeReal();
    r.storageMode = RealSpaceStorage;
    r.AutoCorrelation();
    return ProfilePeakWidth(r.data, r.Width());
  }
  // TArray::AutoCorrelation's steps with the same float operations, but in
  // one scratch buffer and with only the row that is measured taken out:
  // its first row is the last of the inverse transform, as it reverses the
  // rows.
  const float scale = float(1.0 / std::sqrt(sumOfSquares));
  for (int64_t i = 0; i < n; ++i) z[i] = Cmplx{amplitude.data[i], 0.0f};
  float* values = reinterpret_cast<float*>(z);
  if (!FFTW(values, w, h)) return 0.0f;
  VectorScalarMultiply(values, scale, values, long(2 * n));
  AV_vmulvconjugate(values, long(n), values);
  if (!IFFTW(values, w, h)) return 0.0f;
  const float norm = float(1.0 / (double(h) * double(w)));
  std::vector<float> profile(static_cast<size_t>(w));
  const Cmplx* last = z + int64_t(h - 1) * w;
  for (int x = 0; x < w; ++x) profile[size_t(x)] = last[x].re * norm;
  return ProfilePeakWidth(profile.data(), w);
}

} // namespace aberration_correction

float AverageAmplitudePeakWidth(const TArray& amplitude) {
  const long n = amplitude.IsComplex() ? 0 : long(amplitude.Width()) * amplitude.Height();
  return aberration_correction::PeakWidthOf(amplitude, double(AV_vsumsq(amplitude.data, n)));
}
