#include "core/numeric/ArrayFFT.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "core/numeric/VectorMath.h"

namespace {

void reportPlanFailure(int w, int h) {
  if (FFTWPlanRefusedForMemoryOnThisThread())
    PutOutOfMemory(QString("planning a %1 x %2 Fourier transform").arg(w).arg(h));
  else
    PutMessage(QString("FFTW could not make a plan for a %1 x %2 Fourier transform").arg(w).arg(h));
}

// A large 2-D transform (kThreadedTransformValues values on) goes through
// BlockFFT2D on the engine's parts: FFTW's in-place plan of such a size takes
// several times as long on one core, and needs FFTW's own threads to share it.
// A block transform refused for want of memory is not tried again through
// a context, which needs a buffer of the whole size besides.
template <typename Real>
bool transformThroughContext(FFTWPlanContext<Real>& context, Real* p, int w, int h, int sign) {
  if (h > 1 && uint64_t(w) * uint64_t(h) >= kThreadedTransformValues) {
    if (BlockTransform2D(p, w, h, sign)) return true;
    if (FFTWPlanRefusedForMemoryOnThisThread()) {
      reportPlanFailure(w, h);
      return false;
    }
  }
  const bool ready = h == 1 ? context.prepare(uint64_t(w), 1, 1, 0) : context.prepare(uint64_t(w), uint64_t(h), 1, 1);
  if (!ready || !context.execute(p, sign)) {
    reportPlanFailure(w, h);
    return false;
  }
  return true;
}

template <typename Real>
Real* realTransform(FFTWRealPlanContext<Real>& context, Real* p, int w, int h, bool forward) {
  const bool ready = h == 1 ? context.prepare(uint64_t(w), 1, 1, 0) : context.prepare(uint64_t(w), uint64_t(h), 1, 1);
  if (!ready) {
    reportPlanFailure(w, h);
    return nullptr;
  }
  return forward ? context.forwardTransform(p) : context.backwardTransform(p);
}

bool isPowerOfTwoAboveOne(long n) { return n > 1 && (n & (n - 1)) == 0; }

template <typename Real>
long fft2DComplex(FFTWPlanContext<Real>& context, Real* p, long w, long h, long direction) {
  if (reinterpret_cast<uintptr_t>(p) % 16 != 0 || !isPowerOfTwoAboveOne(w) || !isPowerOfTwoAboveOne(h)) return -50;
  if (!transformThroughContext(context, p, int(w), int(h), direction == -1 ? FFTW_BACKWARD : FFTW_FORWARD))
    return -50;
  if (direction == -1) VectorScalarMultiply(p, Real(1) / Real(w * h), p, 2 * w * h);
  return 0;
}

} // namespace

// ---- raw buffers ----------------------------------------------------------

bool FFTW(float* p, int w, int h) { return transformThroughContext(fftwFloatCtx(), p, w, h, FFTW_FORWARD); }
bool IFFTW(float* p, int w, int h) { return transformThroughContext(fftwFloatCtx(), p, w, h, FFTW_BACKWARD); }
bool FFTW(double* p, int w, int h) { return transformThroughContext(fftwDoubleCtx(), p, w, h, FFTW_FORWARD); }
bool IFFTW(double* p, int w, int h) { return transformThroughContext(fftwDoubleCtx(), p, w, h, FFTW_BACKWARD); }

// A plan that could not be had (its working memory refused) is an
// allocation failure, never a transform.
void FFTW(float* p, fftwf_plan plan) {
  if (!plan) throw std::bad_alloc();
  fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(p), reinterpret_cast<fftwf_complex*>(p));
}
void IFFTW(float* p, fftwf_plan plan) { FFTW(p, plan); }
void FFTW(double* p, fftw_plan plan) {
  if (!plan) throw std::bad_alloc();
  fftw_execute_dft(plan, reinterpret_cast<fftw_complex*>(p), reinterpret_cast<fftw_complex*>(p));
}
void IFFTW(double* p, fftw_plan plan) { FFTW(p, plan); }

float* RFFTW(float* p, int w, int h) { return realTransform(fftwRealFloatCtx(), p, w, h, true); }
float* IRFFTW(float* p, int w, int h) { return realTransform(fftwRealFloatCtx(), p, w, h, false); }
double* RFFTW(double* p, int w, int h) { return realTransform(fftwRealDoubleCtx(), p, w, h, true); }
double* IRFFTW(double* p, int w, int h) { return realTransform(fftwRealDoubleCtx(), p, w, h, false); }

long FFT2DComplex(float* p, long w, long h, long direction) { return fft2DComplex(fftwFloatCtx(), p, w, h, direction); }
long FFT2DComplex(double* p, long w, long h, long direction) { return fft2DComplex(fftwDoubleCtx(), p, w, h, direction); }

// ---- TArray ---------------------------------------------------------------
// Every size goes through FFTW with the thread's cached plans; FFT and FFTW
// (IFFT and IFFTW) are the same transform.

bool TArray::FFT() { return FFTW(); }
bool TArray::IFFT(bool keepComplex, bool normalise) { return IFFTW(keepComplex, normalise); }

bool TArray::FFTW() {
  if (transformsInRealBlocks()) {
    TArray spectrum(width, height, ComplexArraySpace, UnsetValues{});
    if (forwardRealInBlocks(spectrum)) {
      // The spectrum's array takes the real values and frees them.
      std::swap(data, spectrum.data);
      std::swap(isComplex, spectrum.isComplex);
      storageMode = ReciprocalSpaceStorage;
      return true;
    }
    if (FFTWPlanRefusedForMemoryOnThisThread()) {
      reportPlanFailure(width, height);
      return false;
    }
  }
  MakeComplex();
  if (count > 0 && !::FFTW(data, width, height)) return false;
  storageMode = ReciprocalSpaceStorage;
  return true;
}

TArray* TArray::FourierTransform() const {
  if (transformsInRealBlocks()) {
    auto spectrum = std::make_unique<TArray>(width, height, ComplexArraySpace, UnsetValues{});
    if (forwardRealInBlocks(*spectrum)) return spectrum.release();
    if (FFTWPlanRefusedForMemoryOnThisThread()) {
      reportPlanFailure(width, height);
      return nullptr;
    }
  }
  auto copy = std::make_unique<TArray>(*this);
  return copy->FFTW() ? copy.release() : nullptr;
}

bool TArray::transformsInRealBlocks() const {
  return !isComplex && height > 1 && uint64_t(count) >= kThreadedTransformValues;
}

bool TArray::inverseTransformsInRealBlocks() const {
  return isComplex && height > 1 && uint64_t(count) >= kThreadedTransformValues;
}

// The real-to-complex blocks on the engine's parts, which also take the
// first touch of the fresh spectrum's pages.
bool TArray::forwardRealInBlocks(TArray& spectrum) const {
  const RealBlockFFT2D<float> transform(width, height);
  if (!transform.IsValid()) return false;
  transform.Run(data, spectrum.data);
  spectrum.storageMode = ReciprocalSpaceStorage;
  return true;
}

bool TArray::inverseRealInBlocks(float* real, bool normalise) const {
  const RealInverseBlockFFT2D<float> transform(width, height);
  if (!transform.IsValid()) return false;
  transform.Run(data, real, normalise ? float(1.0 / (double(height) * double(width))) : 1.0f);
  return true;
}

bool TArray::IFFTW(bool keepComplex, bool normalise) {
  if (!keepComplex && inverseTransformsInRealBlocks()) {
    float* real = AllocateArrayBuffer(count);
    bool done = false;
    try {
      done = inverseRealInBlocks(real, normalise);
    } catch (...) {
      FreeArrayBuffer(real, count);
      throw;
    }
    if (done) {
      replaceBuffer(real, false);
      storageMode = RealSpaceStorage;
      return true;
    }
    FreeArrayBuffer(real, count);
    if (FFTWPlanRefusedForMemoryOnThisThread()) {
      reportPlanFailure(width, height);
      return false;
    }
  }
  MakeComplex();
  if (count > 0 && !::IFFTW(data, width, height)) return false;
  finishInverse(keepComplex, normalise);
  return true;
}

TArray* TArray::InverseFourierTransform(bool keepComplex, bool normalise) const {
  if (!keepComplex && inverseTransformsInRealBlocks()) {
    auto real = std::make_unique<TArray>(width, height, RealArraySpace, UnsetValues{});
    if (inverseRealInBlocks(real->data, normalise)) {
      real->storageMode = RealSpaceStorage;
      return real.release();
    }
    if (FFTWPlanRefusedForMemoryOnThisThread()) {
      reportPlanFailure(width, height);
      return nullptr;
    }
  }
  auto copy = std::make_unique<TArray>(*this);
  return copy->IFFTW(keepComplex, normalise) ? copy.release() : nullptr;
}

void TArray::FFT(fftwf_plan_s* plan) { FFTW(plan); }
void TArray::IFFT(fftwf_plan_s* plan, bool keepComplex, bool normalise) { IFFTW(plan, keepComplex, normalise); }

void TArray::FFTW(fftwf_plan_s* plan) {
  MakeComplex();
  ::FFTW(data, plan);
  storageMode = ReciprocalSpaceStorage;
}

void TArray::IFFTW(fftwf_plan_s* plan, bool keepComplex, bool normalise) {
  MakeComplex();
  ::IFFTW(data, plan);
  finishInverse(keepComplex, normalise);
}

void TArray::finishInverse(bool keepComplex, bool normalise) {
  if (!keepComplex) MakeReal();
  if (normalise) {
    const float scale = float(1.0 / (double(height) * double(width)));
    VectorScalarMultiply(data, scale, data, long(FloatCount()));
  }
  storageMode = RealSpaceStorage;
}
