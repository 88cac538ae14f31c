// Noise-spectrum filters: ring-median noise estimate, the Wiener-type,
// threshold and background-subtraction engines on raw complex buffers, their
// TImage wrappers, the noise spectrum as an image, and the strided vector
// routines they use.

#include "image/ImageNoiseFilters.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/RadialProfilePlanes.h"
#include "image/TImage.h"

namespace {

enum class NoiseFilterKind { Wiener, Threshold, BackgroundSubtract };

// The ring profile is read from rows 0 .. w/2 - 1 of the transform.
bool noiseFilterSizeAcceptable(int w, int h) {
  if (w >= 2 && h >= w / 2) return true;
  PutMessage(QString("The noise filters need an image at least 2 pixels wide and at least half as high as wide "
                     "(this one is %1 x %2)")
                 .arg(w)
                 .arg(h));
  return false;
}

bool wienerConstantAcceptable(float k) {
  if (k >= 0.0f) return true;
  PutMessage("The Wiener filter constant must not be negative");
  return false;
}

inline int ringNumber(int j, int i, int w, int h) {
  const int kx = j > w / 2 ? j - w : j;
  const int ky = i > h / 2 ? i - h : i;
  return inear(std::sqrt(float(kx * kx) + float(ky * ky)));
}

// Calls f(t, r) for every element t (row-major) with its ring number r.
template <typename F>
void forEachRing(int w, int h, F f) {
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) f(int64_t(i) * w + j, ringNumber(j, i, w, h));
}

// The squared ring medians of a transform: the noise power per ring.
std::vector<float> noisePowerProfile(const float* polarBuffer, int w) {
  std::vector<float> profile(static_cast<size_t>(std::max(w / 2, 1)), 0.0f);
  FindMedianBackground(polarBuffer, w, profile.data(), true);
  for (int r = 0; r < w / 2; ++r) profile[size_t(r)] *= profile[size_t(r)];
  return profile;
}

// The engines without their argument checks. forward and backward are either
// both given (executed in place) or both null (the thread's own plans).
bool runNoiseFilter(float* buffer, int w, int h, float k, NoiseFilterKind kind, fftwf_plan forward,
                    fftwf_plan backward) {
  const int64_t n = int64_t(w) * h;
  bool radix = false;
  if (forward != nullptr) {
    FFTW(buffer, forward);
  } else if (kind == NoiseFilterKind::Wiener && IsPower2(w) && IsPower2(h) && h != 1 &&
             FFT2DComplex(buffer, w, h, 1) == 0) {
    radix = true;
  } else if (!FFTW(buffer, w, h)) {
    return false;
  }

  const float zeroFrequencyReal = buffer[0];
  buffer[0] = 0.0f;
  std::vector<float> polarBuffer(static_cast<size_t>(2 * n));
  polar(buffer, 1, polarBuffer.data(), 1, int(n));
  if (kind == NoiseFilterKind::Wiener) {
    std::vector<float> noise = noisePowerProfile(polarBuffer.data(), w);
    std::vector<float> power(static_cast<size_t>(n));
    for (int64_t t = 0; t < n; ++t) power[size_t(t)] = polarBuffer[size_t(2 * t)] * polarBuffer[size_t(2 * t)];
    DoApplyWienerFilter(polarBuffer.data(), noise.data(), power.data(), w, h, k);
  } else {
    std::vector<float> profile(static_cast<size_t>(std::max(w / 2, 1)), 0.0f);
    FindMedianBackground(polarBuffer.data(), w, profile.data(), true);
    DoApplyThresholdFilter(polarBuffer.data(), profile.data(), w, h, k);
  }
  rect(polarBuffer.data(), 1, buffer, 1, int(n));
  buffer[0] = zeroFrequencyReal;

  if (backward != nullptr) {
    IFFTW(buffer, backward);
  } else if (radix) {
    FFT2DComplex(buffer, w, h, -1);  // divides every float by w * h itself
    return true;
  } else if (!IFFTW(buffer, w, h)) {
    return false;
  }
  const float scale = float(1.0 / double(n));
  if (kind == NoiseFilterKind::BackgroundSubtract) {
    for (int64_t t = 0; t < 2 * n; ++t) buffer[t] *= scale;
  } else {
    for (int64_t t = 0; t < n; ++t) buffer[2 * t] *= scale;
  }
  return true;
}

bool checkedNoiseFilter(float* buffer, int w, int h, float k, NoiseFilterKind kind, fftwf_plan forward,
                        fftwf_plan backward) {
  if (!noiseFilterSizeAcceptable(w, h)) return false;
  if (kind == NoiseFilterKind::Wiener && !wienerConstantAcceptable(k)) return false;
  return runNoiseFilter(buffer, w, h, k, kind, forward, backward);
}

// Makes the image's pixels complex (counted), filters them as a direct-space
// image and keeps the real parts.
bool filterImagePixels(TImage& image, float k, NoiseFilterKind kind, fftwf_plan forward, fftwf_plan backward) {
  if (image.mArray == nullptr || !noiseFilterSizeAcceptable(image.mWidth, image.mHeight)) return false;
  if (kind == NoiseFilterKind::Wiener && !wienerConstantAcceptable(k)) return false;
  image.ConvertingToComplex();
  image.mArray->MakeComplex();
  const bool ok = runNoiseFilter(image.mArray->data, image.mWidth, image.mHeight, k, kind, forward, backward);
  image.ConvertingToReal();
  image.mArray->MakeReal();
  image.mArray->storageMode = RealSpaceStorage;
  image.mArray->InvalidateStatistics();
  image.mData = image.mArray->data;
  image.mIsComplex = false;
  image.mRealSpace = true;
  return ok;
}

TImage* filteredCopy(const TImage& source, float k, NoiseFilterKind kind) {
  if (source.mArray == nullptr || !noiseFilterSizeAcceptable(source.mWidth, source.mHeight)) return nullptr;
  if (kind == NoiseFilterKind::Wiener && !wienerConstantAcceptable(k)) return nullptr;
  auto* copy = new TImage(source);
  if (!filterImagePixels(*copy, k, kind, nullptr, nullptr)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

bool wienerWithNoiseImage(TImage* image, TImage* noise, float k, fftwf_plan forward, fftwf_plan backward) {
  if (image == nullptr || noise == nullptr || image->mArray == nullptr || noise->mArray == nullptr) return false;
  const int w = image->mWidth, h = image->mHeight;
  if (!wienerConstantAcceptable(k) || !noiseFilterSizeAcceptable(w, h)) return false;
  TArray& noiseArray = *noise->mArray;
  if (noiseArray.count < w / 2) {
    PutMessage(QString("The noise spectrum needs %1 values for this image; it has %2").arg(w / 2).arg(noiseArray.count));
    return false;
  }
  const int fpe = noiseArray.isComplex ? 2 : 1;
  noiseArray.data[0] = 0.0f;
  noiseArray.InvalidateStatistics();
  std::vector<float> noisePower(static_cast<size_t>(w / 2));
  for (int r = 0; r < w / 2; ++r) noisePower[size_t(r)] = noiseArray.data[int64_t(r) * fpe];

  const bool wasComplex = image->mArray->isComplex;
  image->ConvertingToComplex();
  image->mArray->MakeComplex();
  float* buffer = image->mArray->data;
  const int64_t n = int64_t(w) * h;
  if (forward != nullptr) {
    FFTW(buffer, forward);
  } else if (!FFTW(buffer, w, h)) {
    image->mData = buffer;
    image->mIsComplex = true;
    return false;
  }
  std::vector<float> polarBuffer(static_cast<size_t>(2 * n)), power(static_cast<size_t>(n));
  polar(buffer, 1, polarBuffer.data(), 1, int(n));
  for (int64_t t = 0; t < n; ++t) power[size_t(t)] = polarBuffer[size_t(2 * t)] * polarBuffer[size_t(2 * t)];
  DoApplyWienerFilter(polarBuffer.data(), noisePower.data(), power.data(), w, h, k);
  rect(polarBuffer.data(), 1, buffer, 1, int(n));
  bool ok = true;
  if (backward != nullptr) IFFTW(buffer, backward);
  else ok = IFFTW(buffer, w, h);
  const float scale = float(1.0 / double(n));
  if (wasComplex) {
    for (int64_t t = 0; t < 2 * n; ++t) buffer[t] *= scale;
  } else {
    for (int64_t t = 0; t < n; ++t) buffer[2 * t] *= scale;
    image->ConvertingToReal();
    image->mArray->MakeReal();
  }
  image->mArray->storageMode = RealSpaceStorage;
  image->mArray->InvalidateStatistics();
  image->mData = image->mArray->data;
  image->mIsComplex = image->mArray->isComplex;
  image->mRealSpace = true;
  return ok;
}

TImage* noiseSpectrumImage(TImage* image, int kind, fftwf_plan forward) {
  if (image == nullptr || image->mArray == nullptr || kind < 0 || kind > 2) return nullptr;
  const int w = image->mWidth, h = image->mHeight;
  if (!noiseFilterSizeAcceptable(w, h)) return nullptr;
  TArray transform(*image->mArray);
  transform.MakeComplex();
  if (forward != nullptr) transform.FFT(forward);
  else if (!transform.FFT()) return nullptr;
  const int64_t n = int64_t(w) * h;
  std::vector<float> polarBuffer(static_cast<size_t>(2 * n));
  polar(transform.data, 1, polarBuffer.data(), 1, int(n));
  std::vector<float> noise = noisePowerProfile(polarBuffer.data(), w);

  if (kind == 0) {
    noise[0] = 0.0f;
    return new TImage(w / 2, 1, noise.data(), 90.0f, FloatData);
  }
  if (kind == 1) {
    TImage* spectrum = image->PowerSpectrum();
    SetHalfPlane(spectrum->mArray->data, w, h, noise.data());
    spectrum->mArray->InvalidateStatistics();
    spectrum->mLogScale = true;
    return spectrum;
  }
  std::vector<float> plane(size_t(n), 0.0f);
  SetBothPlanes(plane.data(), w, h, noise.data(), false);
  auto* result = new TImage(w, h, plane.data(), 90.0f, FloatData);
  result->mLogScale = true;
  return result;
}

} // namespace

// ---- ring median ---------------------------------------------------------------------

bool FindMedianBackground(const float* pairs, int n, float* profile, bool positiveOnly) {
  const int m = n / 2;
  if (n <= 1) return true;
  std::vector<int> counts(size_t(m), 0);
  auto visit = [&](auto f) {
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        const int kx = j > m ? j - n : j;
        const int r = inear(std::sqrt(float(kx * kx) + float(i * i)));
        if (r < m) f(r, pairs[2 * (int64_t(i) * n + j)]);
      }
  };
  visit([&](int r, float) { ++counts[size_t(r)]; });
  std::vector<std::vector<float>> rings(static_cast<size_t>(m));
  for (int r = 0; r < m; ++r) rings[size_t(r)].reserve(size_t(std::max(counts[size_t(r)], 16)));
  visit([&](int r, float v) {
    if (!positiveOnly || v > 0.0f) rings[size_t(r)].push_back(v);
  });
  for (int r = 0; r < m; ++r) {
    std::vector<float>& values = rings[size_t(r)];
    const int q = int(values.size());
    if (q == 0) {
      profile[r] = 0.0f;
      continue;
    }
    sort(values.data(), q);
    profile[r] = q % 2 == 1 ? values[size_t(q / 2)] : 0.5f * (values[size_t(q / 2 - 1)] + values[size_t(q / 2)]);
  }
  return true;
}

// ---- engines -------------------------------------------------------------------------

bool ApplyWienerFilter(float* buffer, int w, int h, float k) {
  return checkedNoiseFilter(buffer, w, h, k, NoiseFilterKind::Wiener, nullptr, nullptr);
}
bool ApplyWienerFilter(float* buffer, int w, int h, float k, fftwf_plan forward, fftwf_plan backward) {
  return checkedNoiseFilter(buffer, w, h, k, NoiseFilterKind::Wiener, forward, backward);
}
bool ApplyWienerFilter(TImage* image, TImage* noise, float k) {
  return wienerWithNoiseImage(image, noise, k, nullptr, nullptr);
}
bool ApplyWienerFilter(TImage* image, TImage* noise, float k, fftwf_plan forward, fftwf_plan backward) {
  return wienerWithNoiseImage(image, noise, k, forward, backward);
}
bool ApplyThresholdFilter(float* buffer, int w, int h, float k) {
  return checkedNoiseFilter(buffer, w, h, k, NoiseFilterKind::Threshold, nullptr, nullptr);
}
bool ApplyThresholdFilter(float* buffer, int w, int h, float k, fftwf_plan forward, fftwf_plan backward) {
  return checkedNoiseFilter(buffer, w, h, k, NoiseFilterKind::Threshold, forward, backward);
}
bool ApplyBackgroundSubtractFilter(float* buffer, int w, int h, float k) {
  return checkedNoiseFilter(buffer, w, h, k, NoiseFilterKind::BackgroundSubtract, nullptr, nullptr);
}
bool ApplyBackgroundSubtractFilter(float* buffer, int w, int h, float k, fftwf_plan forward, fftwf_plan backward) {
  return checkedNoiseFilter(buffer, w, h, k, NoiseFilterKind::BackgroundSubtract, forward, backward);
}

void DoApplyWienerFilter(float* polarBuffer, float* noise, const float* power, int w, int h, float k) {
  noise[0] = 0.0f;
  const float zeroFrequencyAmplitude = polarBuffer[0];
  forEachRing(w, h, [&](int64_t t, int r) {
    float& amplitude = polarBuffer[2 * t];
    const double p = power[t];
    if (r < w / 2 && p > 0.0) amplitude = float(amplitude * std::max(0.0, (p - double(k) * noise[r]) / (p + 1.0)));
    else amplitude = 0.0f;
  });
  polarBuffer[0] = zeroFrequencyAmplitude;
}

void DoApplyThresholdFilter(float* polarBuffer, float* profile, int w, int h, float k) {
  profile[0] = 0.0f;
  forEachRing(w, h, [&](int64_t t, int r) {
    float& amplitude = polarBuffer[2 * t];
    const float reduced = r < w / 2 ? amplitude - k * profile[r] : -1.0f;
    amplitude = amplitude > 0.0f && reduced >= 0.0f ? reduced : 0.0f;
  });
}

void DoApplyBackgroundSubtractFilter(float* polarBuffer, float* profile, int w, int h, float k) {
  DoApplyThresholdFilter(polarBuffer, profile, w, h, k);
}

TImage* FindNoiseSpectrum(TImage* image, int kind) { return noiseSpectrumImage(image, kind, nullptr); }
TImage* FindNoiseSpectrum(TImage* image, int kind, fftwf_plan forward) {
  return noiseSpectrumImage(image, kind, forward);
}

// ---- TImage wrappers -----------------------------------------------------------------

TImage* TImage::WienerFilter(float k) { return filteredCopy(*this, k, NoiseFilterKind::Wiener); }
TImage* TImage::ThresholdFilter(float k) { return filteredCopy(*this, k, NoiseFilterKind::Threshold); }
TImage* TImage::BackgroundSubtractFilter(float k) { return filteredCopy(*this, k, NoiseFilterKind::BackgroundSubtract); }

void TImage::wienerFilter(float k) {
  if (filterImagePixels(*this, k, NoiseFilterKind::Wiener, nullptr, nullptr) && mDisplayed) Update(true);
}
void TImage::wienerFilter(fftwf_plan forward, fftwf_plan backward, float k) {
  if (filterImagePixels(*this, k, NoiseFilterKind::Wiener, forward, backward) && mDisplayed) Update(true);
}
void TImage::thresholdFilter(float k) { filterImagePixels(*this, k, NoiseFilterKind::Threshold, nullptr, nullptr); }
void TImage::thresholdFilter(fftwf_plan forward, fftwf_plan backward, float k) {
  filterImagePixels(*this, k, NoiseFilterKind::Threshold, forward, backward);
}
void TImage::backgroundSubtractFilter(float k) {
  filterImagePixels(*this, k, NoiseFilterKind::BackgroundSubtract, nullptr, nullptr);
}
void TImage::backgroundSubtractFilter(fftwf_plan forward, fftwf_plan backward, float k) {
  filterImagePixels(*this, k, NoiseFilterKind::BackgroundSubtract, forward, backward);
}

// ---- strided vector routines ---------------------------------------------------------

void polar(const float* src, int srcStride, float* dst, int dstStride, int n) {
  for (int t = 0; t < n; ++t) {
    const float re = src[2 * int64_t(t) * srcStride], im = src[2 * int64_t(t) * srcStride + 1];
    float* out = dst + 2 * int64_t(t) * dstStride;
    out[0] = std::sqrt(re * re + im * im);
    out[1] = std::atan2(im, re);
  }
}

void rect(const float* src, int srcStride, float* dst, int dstStride, int n) {
  for (int t = 0; t < n; ++t) {
    const float a = src[2 * int64_t(t) * srcStride], phi = src[2 * int64_t(t) * srcStride + 1];
    float* out = dst + 2 * int64_t(t) * dstStride;
    out[0] = a * std::cos(phi);
    out[1] = a * std::sin(phi);
  }
}

void vsq(const float* src, int srcStride, float* dst, int dstStride, int n) {
  for (int t = 0; t < n; ++t) dst[int64_t(t) * dstStride] *= src[int64_t(t) * srcStride];
}

void vmov(const float* src, int srcStride, float* dst, int dstStride, int n) {
  for (int t = 0; t < n; ++t) dst[int64_t(t) * dstStride] = src[int64_t(t) * srcStride];
}

void vsmul(const float* src, int srcStride, float scalar, float* dst, int dstStride, int n) {
  for (int t = 0; t < n; ++t) dst[int64_t(t) * dstStride] = src[int64_t(t) * srcStride] * scalar;
}

void vclr(float* v, int stride, int n) {
  for (int t = 0; t < n; ++t) v[int64_t(t) * stride] = 0.0f;
}

void vsqrt(const float* src, int srcStride, float* dst, int dstStride, int n) {
  for (int t = 0; t < n; ++t) dst[int64_t(t) * dstStride] = std::sqrt(src[int64_t(t) * srcStride]);
}
