// Fourier transforms of images with the calibration change that goes with
// them, power spectra, the annular, Gaussian and Butterworth filters of the
// spectrum, and the removal of defective CCD pixels.

#include "image/ImageFourier.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

namespace {

void resetStatistics(TImage& image) {
  if (image.mArray != nullptr) image.mArray->InvalidateStatistics();
  image.mContrast = 1.0f;
  image.mBrightness = 0.5f;
  image.mLimitsFixed = false;
}

// The settings of an image whose pixels have just been transformed forward
// (fromReal: they were real, in real space).
void markForwardTransformed(TImage& image, bool fromReal) {
  image.mRealBeforeTransform = image.mFourierOfRealImage = fromReal;
  image.mComplexDisplayMode = kIntensity;
  image.mData = image.mArray->data;
  image.mGamma = 180.0f - image.mGamma;
  image.mRealSpace = false;
  image.mIsComplex = image.mArray->isComplex;
  image.mLogScale = true;
  resetStatistics(image);
  image.UpdateTransformedCalibration();
}

// The settings of an image whose pixels have just been transformed back.
void markInverseTransformed(TImage& image) {
  image.mFourierOfRealImage = false;
  image.mData = image.mArray->data;
  image.mGamma = 180.0f - image.mGamma;
  image.mIsComplex = image.mArray->isComplex;
  image.mLogScale = false;
  image.UpdateTransformedCalibration();
  resetStatistics(image);
  image.mRealSpace = true;
  image.mComplexDisplayMode = kModulus;
}

// After a transform that could not be made (its message is out): the image
// is what it was, its pixels perhaps held as complex values now, where the
// size accounted for them had them complex or not (accountedComplex).
void keepUntransformed(TImage& image, bool accountedComplex) {
  const bool isComplex = image.mArray->isComplex;
  if (accountedComplex != isComplex) {
    const int64_t bytes = 4 * int64_t(image.mWidth) * image.mHeight;
    image.sizeOfAllocatedImages.fetch_add(isComplex ? bytes : -bytes);
  }
  image.mData = image.mArray->data;
}

// The forward step of TImage::FFT, through the given plan when there is one.
bool forwardTransform(TImage& image, fftwf_plan plan) {
  image.ConvertingToComplex();
  const bool fromReal = image.mRealSpace && !image.mIsComplex;
  if (plan != nullptr) image.mArray->FFT(plan);
  else if (!image.mArray->FFT()) {
    keepUntransformed(image, true);
    return false;
  }
  markForwardTransformed(image, fromReal);
  return true;
}

// The inverse step of TImage::IFFT, through the given plan when there is one.
bool inverseTransform(TImage& image, bool keepComplex, fftwf_plan plan) {
  if (keepComplex) image.ConvertingToComplex();
  else image.ConvertingToReal();
  if (plan != nullptr) image.mArray->IFFT(plan, keepComplex, true);
  else if (!image.mArray->IFFT(keepComplex, true)) {
    keepUntransformed(image, keepComplex);
    return false;
  }
  markInverseTransformed(image);
  return true;
}

// Size of one frequency step along x and y, in 1/A for images calibrated in
// A or nm (or their reciprocals) and in 1/pixel otherwise.
struct FrequencyStep {
  float x, y;
};

FrequencyStep frequencyStep(const TImage& image) {
  const float w = float(image.mWidth), h = float(image.mHeight);
  const float cx = image.mCalibrationX, cy = image.mCalibrationY;
  switch (image.mCalibrationUnit) {
  case kPixels:
  case kAngstrom: return {1.0f / (cx * w), 1.0f / (cy * h)};
  case kNanometer: return {1.0f / (10.0f * cx * w), 1.0f / (10.0f * cy * h)};
  case kInversePixels:
  case kInverseAngstrom: return {cx, cy};
  case kInverseNanometer: return {cx / 10.0f, cy / 10.0f};
  default: return {1.0f / w, 1.0f / h};
  }
}

// Multiplies the spectrum (FFT order) by weight(g^2) at every signed
// frequency j = -(w-1)/2 .. w/2, k = -(h-1)/2 .. h/2 (on odd sizes the most
// negative frequency is -(w-1)/2, which an even size does not have); a
// weight of 0 clears the element. Real arrays are weighted value by value.
// The complex spectrum of w x h values (FFT order, interleaved) multiplied
// by weight(g^2), row by row in storage order: element x of row y holds
// frequency (x or x - w, y or y - h), the elements GetRealHK reaches.
template <typename Weight>
void weightComplexSpectrum(float* data, int w, int h, FrequencyStep step, Weight weight) {
  const float sx = step.x * step.x, sy = step.y * step.y;
  for (int y = 0; y < h; ++y) {
    const int k = y <= h / 2 ? y : y - h;
    const float rowPart = float(k * k) * sy;
    float* row = data + 2 * int64_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const int j = x <= w / 2 ? x : x - w;
      const float factor = weight(float(j * j) * sx + rowPart);
      if (factor == 1.0f) continue;
      float* e = row + 2 * x;
      if (factor == 0.0f) {
        e[0] = 0.0f;
        e[1] = 0.0f;
      } else {
        e[0] *= factor;
        e[1] *= factor;
      }
    }
  }
}

template <typename Weight>
void weightSpectrum(TArray& a, FrequencyStep step, Weight weight) {
  const int w = a.width, h = a.height;
  const float sx = step.x * step.x, sy = step.y * step.y;
  if (a.isComplex) {
    weightComplexSpectrum(a.data, w, h, step, weight);
    return;
  }
  for (int k = -((h - 1) / 2); k <= h / 2; ++k) {
    const float rowPart = float(k * k) * sy;
    for (int j = -((w - 1) / 2); j <= w / 2; ++j) {
      const float g2 = float(j * j) * sx + rowPart;
      const float factor = weight(g2);
      if (factor == 1.0f) continue;
      float* e = a.isComplex ? a.GetRealHK(j, k) : a.GetDataHK(j, k);
      if (factor == 0.0f) {
        e[0] = 0.0f;
        if (a.isComplex) e[1] = 0.0f;
      } else {
        e[0] *= factor;
        if (a.isComplex) e[1] *= factor;
      }
    }
  }
}

// The frame shared by the annular and Gaussian filters: a direct-space image
// is transformed, weighted and transformed back (real stays real, complex
// complex); a Fourier-space image is only weighted.
// A complex work buffer of the calling thread for the filters with shared
// plans (FFTW-aligned like the buffers the plans were made on); buffers of
// up to 32 MiB are kept for the thread's next image.
class SpectrumScratch {
public:
  float* get(int64_t floats) {
    if (floats <= mFloats) return mData;
    release();
    mData = static_cast<float*>(fftwf_malloc(size_t(floats) * sizeof(float)));
    mFloats = mData ? floats : 0;
    return mData;
  }
  void trim() {
    if (mFloats * int64_t(sizeof(float)) > (int64_t(32) << 20)) release();
  }
  ~SpectrumScratch() { release(); }

private:
  void release() {
    if (mData) fftwf_free(mData);
    mData = nullptr;
    mFloats = 0;
  }
  float* mData = nullptr;
  int64_t mFloats = 0;
};

thread_local SpectrumScratch tSpectrumScratch;

// The frame below for a real direct-space image and shared plans: the
// transforms run in the thread's work buffer and the filtered real parts go
// back into the image's own array, which stays real; the values and the
// image's state are those of the transform through the image itself.
template <typename Weight>
bool filterRealThroughScratch(TImage& image, fftwf_plan forward, fftwf_plan backward, bool keepMean, Weight weight,
                              FrequencyStep step) {
  TArray& a = *image.mArray;
  const int64_t n = int64_t(a.width) * a.height;
  float* work = tSpectrumScratch.get(2 * n);
  if (work == nullptr) return false;
  for (int64_t i = 0; i < n; ++i) {
    work[2 * i] = a.data[i];
    work[2 * i + 1] = 0.0f;
  }
  auto* c = reinterpret_cast<fftwf_complex*>(work);
  fftwf_execute_dft(forward, c, c);
  const float zeroFrequency[2] = {work[0], work[1]};
  weightComplexSpectrum(work, a.width, a.height, step, weight);
  if (keepMean) std::copy(zeroFrequency, zeroFrequency + 2, work);
  fftwf_execute_dft(backward, c, c);
  const float scale = float(1.0 / (double(a.height) * double(a.width)));
  for (int64_t i = 0; i < n; ++i) a.data[i] = work[2 * i] * scale;
  tSpectrumScratch.trim();
  a.storageMode = RealSpaceStorage;
  a.InvalidateStatistics();
  image.mData = a.data;
  image.mRealBeforeTransform = true;
  image.mFourierOfRealImage = false;
  image.mComplexDisplayMode = kModulus;
  image.mLogScale = false;
  resetStatistics(image);
  return true;
}

template <typename Weight>
void filterSpectrum(TImage& image, fftwf_plan forward, fftwf_plan backward, bool keepMean, Weight weight) {
  if (image.mArray == nullptr || image.mArray->count == 0) return;
  const FrequencyStep step = frequencyStep(image);
  const bool wasComplex = image.mArray->isComplex;
  const bool directSpace = image.mRealSpace;
  if (directSpace && !wasComplex && forward && backward &&
      filterRealThroughScratch(image, forward, backward, keepMean, weight, step))
    return;
  if (directSpace) forwardTransform(image, forward);
  TArray& a = *image.mArray;
  const int fpe = a.isComplex ? 2 : 1;
  float zeroFrequency[2] = {a.data[0], fpe == 2 ? a.data[1] : 0.0f};
  weightSpectrum(a, step, weight);
  if (keepMean) std::copy(zeroFrequency, zeroFrequency + fpe, a.data);
  // The cached statistics of the old values would no longer hold.
  a.InvalidateStatistics();
  if (directSpace) inverseTransform(image, wasComplex, backward);
}

// Width of the cosine edge: 4a frequency steps along x.
float cosineEdgeWidth(FrequencyStep step, int16_t edge) { return 2.0f * (step.x * 2.0f * float(edge)); }

void annularLowPass(TImage& image, fftwf_plan forward, fftwf_plan backward, float radius, int16_t edge) {
  const FrequencyStep step = frequencyStep(image);
  const float r2 = radius * radius;
  if (edge == 0) {
    filterSpectrum(image, forward, backward, false, [=](float g2) { return g2 > r2 ? 0.0f : 1.0f; });
    return;
  }
  const float m = cosineEdgeWidth(step, edge);
  const float f = float(Pi / double(m));
  const float outer2 = (radius + m) * (radius + m);
  filterSpectrum(image, forward, backward, false, [=](float g2) {
    if (g2 > outer2) return 0.0f;
    if (g2 <= r2) return 1.0f;
    const float c = std::cos((std::sqrt(g2) - radius) * f);
    return c * c;
  });
}

void annularHighPass(TImage& image, fftwf_plan forward, fftwf_plan backward, float radius, int16_t edge,
                     bool keepMean) {
  const FrequencyStep step = frequencyStep(image);
  const float r2 = radius * radius;
  if (edge == 0) {
    filterSpectrum(image, forward, backward, keepMean, [=](float g2) { return g2 < r2 ? 0.0f : 1.0f; });
    return;
  }
  const float m = cosineEdgeWidth(step, edge);
  const float f = float(Pi / double(m));
  const float inner2 = (radius - m) * (radius - m);
  filterSpectrum(image, forward, backward, keepMean, [=](float g2) {
    if (g2 < inner2) return 0.0f;
    if (g2 >= r2) return 1.0f;
    const float c = std::cos((radius - std::sqrt(g2)) * f);
    return c * c;
  });
}

void bandPass(TImage& image, fftwf_plan forward, fftwf_plan backward, float inner, float outer, bool keepMean) {
  const float i2 = inner * inner, o2 = outer * outer;
  filterSpectrum(image, forward, backward, keepMean, [=](float g2) { return g2 < i2 || g2 > o2 ? 0.0f : 1.0f; });
}

void gaussianLowPass(TImage& image, fftwf_plan forward, fftwf_plan backward, float width) {
  const float s2 = width * width;
  filterSpectrum(image, forward, backward, false, [=](float g2) { return std::exp(-g2 / s2); });
}

void gaussianHighPass(TImage& image, fftwf_plan forward, fftwf_plan backward, float width, bool keepMean) {
  const float s2 = width * width;
  filterSpectrum(image, forward, backward, keepMean, [=](float g2) { return 1.0f - std::exp(-g2 / s2); });
}

// Squared modulus of the unscaled transform of the image's pixels, centred,
// as a new real array.
TArray* centredPowerSpectrum(const TArray& pixels) {
  auto* spectrum = new TArray(pixels);
  spectrum->FFT();
  spectrum->ConvertToRealSpaceStorage();
  spectrum->Intensity(false);
  spectrum->InvalidateStatistics();
  return spectrum;
}

} // namespace

// ---- transforms ------------------------------------------------------------------------

void TImage::UpdateTransformedCalibration() {
  if (mCalibrationUnit >= kPixels && mCalibrationUnit <= kInverseNanometer) {
    mCalibrationUnit = mCalibrationUnit < kInversePixels ? mCalibrationUnit + 3 : mCalibrationUnit - 3;
    UpdateCalibrationUnitString();
    mCalibrationX = 1.0f / (mCalibrationX * float(mWidth));
    mCalibrationY = 1.0f / (mCalibrationY * float(mHeight));
  }
  mPhysicalWidth = mCalibrationX * float(mWidth);
  mPhysicalHeight = mCalibrationY * float(mHeight);
}

bool TImage::FFT() { return mArray == nullptr || forwardTransform(*this, nullptr); }

bool TImage::IFFT(bool keepComplex) { return mArray == nullptr || inverseTransform(*this, keepComplex, nullptr); }

void TImage::FFT(fftwf_plan_s* forward) {
  if (mArray != nullptr) forwardTransform(*this, forward);
}

void TImage::IFFT(fftwf_plan_s* backward, bool keepComplex) {
  if (mArray != nullptr) inverseTransform(*this, keepComplex, backward);
}

TImage* TImage::FourierTransform() { return fourierTransformAs(false); }

TImage* TImage::FourierTransformKeepingItsLook() { return fourierTransformAs(true); }

TImage* TImage::fourierTransformAs(bool commandCopy) {
  // No pixels: a copy as it is.
  if (mArray == nullptr) return commandCopy ? new TImage(this, nullptr) : new TImage(*this);
  // No plan: its message is out, and there is no transform.
  std::unique_ptr<TArray> spectrum(mArray->FourierTransform());
  if (!spectrum) return nullptr;
  auto* transform = new TImage(*this, AdoptedPixels{spectrum.release(), commandCopy});
  markForwardTransformed(*transform, mRealSpace && !mIsComplex);
  return transform;
}

TImage* TImage::InverseFourierTransform() {
  if (mArray == nullptr) return new TImage(*this);
  std::unique_ptr<TArray> pixels(mArray->InverseFourierTransform(!mRealBeforeTransform, true));
  if (!pixels) return nullptr;
  auto* transform = new TImage(*this, AdoptedPixels{pixels.release()});
  markInverseTransformed(*transform);
  transform->mComplexDisplayMode = kIntensity;
  return transform;
}

// ---- power spectra ---------------------------------------------------------------------

TImage* TImage::PowerSpectrum() {
  auto* copy = new TImage(*this);
  if (copy->mArray == nullptr) return copy;
  TArray* spectrum = centredPowerSpectrum(*copy->mArray);
  copy->ConvertingToReal();
  delete copy->mArray;
  copy->mArray = spectrum;
  copy->mData = spectrum->data;
  copy->mIsComplex = false;
  copy->mLogScale = true;
  copy->UpdateTransformedCalibration();
  return copy;
}

void TImage::powerSpectrum() {
  if (mArray == nullptr) return;
  FFT();
  mArray->ConvertToRealSpaceStorage();
  mRealSpace = true;
  Intensity();
  mIsComplex = false;
  mLogScale = true;
}

void TImage::PS() {
  if (mArray == nullptr) return;
  TArray* spectrum = centredPowerSpectrum(*mArray);
  // The power spectrum carries the reciprocal calibration; the physical size
  // of the image stays as it was.
  const float physicalWidth = mPhysicalWidth, physicalHeight = mPhysicalHeight;
  UpdateTransformedCalibration();
  mPhysicalWidth = physicalWidth;
  mPhysicalHeight = physicalHeight;
  ConvertingToReal();
  delete mArray;
  mArray = spectrum;
  mData = spectrum->data;
  mRealSpace = true;
  mLogScale = true;
  mIsComplex = false;
}

// ---- annular and Gaussian filters ------------------------------------------------------

void TImage::AnnularLowPassFilter(float radius, int16_t edge) { annularLowPass(*this, nullptr, nullptr, radius, edge); }
void TImage::AnnularHighPassFilter(float radius, int16_t edge, bool keepMean) {
  annularHighPass(*this, nullptr, nullptr, radius, edge, keepMean);
}
void TImage::AnnularLowHighPassFilter(float inner, float outer, bool keepMean) {
  bandPass(*this, nullptr, nullptr, inner, outer, keepMean);
}
void TImage::GaussianLowPassFilter(float width) { gaussianLowPass(*this, nullptr, nullptr, width); }
void TImage::GaussianHighPassFilter(float width, bool keepMean) {
  gaussianHighPass(*this, nullptr, nullptr, width, keepMean);
}

void TImage::AnnularLowPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float radius, int16_t edge) {
  annularLowPass(*this, forward, backward, radius, edge);
}
void TImage::AnnularHighPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float radius, int16_t edge,
                                   bool keepMean) {
  annularHighPass(*this, forward, backward, radius, edge, keepMean);
}
void TImage::AnnularLowHighPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float inner, float outer,
                                      bool keepMean) {
  bandPass(*this, forward, backward, inner, outer, keepMean);
}
void TImage::GaussianLowPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float width) {
  gaussianLowPass(*this, forward, backward, width);
}
void TImage::GaussianHighPassFilter(fftwf_plan_s* forward, fftwf_plan_s* backward, float width, bool keepMean) {
  gaussianHighPass(*this, forward, backward, width, keepMean);
}

// ---- Butterworth -----------------------------------------------------------------------

double BUTTERWORTH(double x, int order) { return std::sqrt(std::pow(x, 2.0 * order) + 1.0); }

namespace {

// Multiplies the elements of a w x h array in FFT order by the Butterworth
// weight of their frequency, (sx, sy) the frequency steps.
void weightButterworth(TArray& a, double sx, double sy, float cutOff, int order) {
  const int w = a.width, h = a.height;
  const int fpe = a.isComplex ? 2 : 1;
  for (int i = 0; i < h; ++i) {
    const double ky = sy * double(i > h / 2 ? i - h : i);
    for (int j = 0; j < w; ++j) {
      const double kx = sx * double(j > w / 2 ? j - w : j);
      const double weight = 1.0 / BUTTERWORTH(std::sqrt(kx * kx + ky * ky) / double(cutOff), order);
      float* e = a.data + (int64_t(i) * w + j) * fpe;
      for (int part = 0; part < fpe; ++part) e[part] = float(e[part] * weight);
    }
  }
  a.InvalidateStatistics();
}

} // namespace

bool ApplyButterWorthFilter(TImage* image, float cutOff, int order) {
  if (image == nullptr || image->mArray == nullptr) return false;
  const int w = image->mWidth, h = image->mHeight;
  double d0 = image->mCalibrationX;
  if (image->mCalibrationUnit == kNanometer) d0 *= 10.0;
  TArray* work = nullptr;
  try {
    work = new TArray(*image->mArray);
  } catch (const std::bad_alloc&) {
    return false;
  }
  double sx, sy;
  const bool directUnits = image->mCalibrationUnit < kInversePixels;
  if (directUnits) {
    sx = 1.0 / (d0 * w);
    sy = 1.0 / (d0 * h);
    work->FFT();
  } else {
    sx = image->mCalibrationX;
    sy = image->mCalibrationY;
    if (image->mCalibrationUnit == kInverseNanometer) {
      sx /= 10.0;
      sy /= 10.0;
    }
  }
  weightButterworth(*work, sx, sy, cutOff, order);
  if (directUnits) work->IFFT(image->mArray->isComplex, true);
  *image->mArray = *work;
  delete work;
  image->mData = image->mArray->data;
  return true;
}

TImage* TImage::ButterWorthFilter(float cutOff, int order) {
  auto* copy = new TImage(*this);
  if (!ApplyButterWorthFilter(copy, cutOff, order)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

void TImage::butterWorthFilter(float cutOff, int order) {
  if (cutOff < 16.0f && mCalibrationUnit == kPixels) cutOff = float(0.665 * 0.5 * mWidth);
  if (ApplyButterWorthFilter(this, cutOff, order) && mDisplayed) Update(true);
}

TImage* ButterWorthFilter(int size, float sampling, float cutOff, int order) {
  if (size < 1) return nullptr;
  const double d = 1.0 / (double(sampling) * size);
  TArray ones(size, size, RealArraySpace);
  ones = 1.0f;
  auto* image = new TImage(size, size, ones.data, 90.0f, FloatData);
  image->mCalibrationX = image->mCalibrationY = float(d);
  image->mPhysicalWidth = image->mPhysicalHeight = float(d * size);
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
  image->mRealSpace = false;
  image->mArray->storageMode = ReciprocalSpaceStorage;
  weightButterworth(*image->mArray, d, d, cutOff, order);
  return image;
}

// ---- CCD defects -----------------------------------------------------------------------

void TImage::RemoveCCDDefects(float k) {
  if (mArray == nullptr || mArray->count == 0) return;
  mMean = mArray->Mean();
  mStandardDeviation = mArray->Stdv();
  const float threshold = float(double(k) * mStandardDeviation + mMean);
  const int w = mWidth, h = mHeight, fpe = mArray->isComplex ? 2 : 1;
  float* p = mArray->data;
  auto value = [&](int x, int y) -> float& { return p[(int64_t(y) * w + x) * fpe]; };
  auto acceptable = [&](float u) { return u < threshold && u >= 0.0f; };
  const int reach = std::max(w, h);
  for (int r = 0; r < h; ++r)
    for (int i = 0; i < w; ++i) {
      const float v = value(i, r);
      if (!(v > threshold || v < 0.0f)) continue;
      double sum = 0.0;
      int count = 0;
      // Widen the cross until two acceptable values are found or it has
      // left the image on all four sides.
      for (int d = 1; d < reach && count < 2; ++d) {
        const int positions[4][2] = {{i - d, r}, {i + d, r}, {i, r - d}, {i, r + d}};
        for (const auto& q : positions) {
          if (q[0] < 0 || q[0] >= w || q[1] < 0 || q[1] >= h) continue;
          const float u = value(q[0], q[1]);
          if (acceptable(u)) {
            sum += u;
            ++count;
          }
        }
      }
      // A pixel without any acceptable value on its row and column keeps its value.
      if (count > 0) value(i, r) = float(sum / count);
    }
}
