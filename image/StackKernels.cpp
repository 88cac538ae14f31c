#include "image/StackKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <fftw3.h>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"

void MapImages(const QList<TImage*>& images, const std::function<void(TImage*)>& kernel) {
  // Displayed images are refreshed here, on the calling thread, once their
  // workers are done: a worker's refresh would touch the window.
  std::vector<TImage*> work, shown;
  for (TImage* image : images) {
    if (image == nullptr) continue;
    work.push_back(image);
    if (image->mDisplayed) {
      shown.push_back(image);
      image->mDisplayed = false;
    }
  }
  std::atomic<bool> outOfMemory{false};
  RunForEachIndex(int(work.size()), [&](int i) {
    try {
      kernel(work[size_t(i)]);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  for (TImage* image : shown) {
    image->mDisplayed = true;
    image->Update(true);
  }
  if (outOfMemory) throw std::bad_alloc();
}

namespace {

void notComputed(TImage* image) {
  if (TArray* a = image->GetArray()) a->InvalidateStatistics();
}

// The steps that follow the array function of a pixel function.
void finishPixelFunction(TImage* image) {
  notComputed(image);
  image->mData = image->GetArray()->data;
  image->mIsComplex = image->GetArray()->isComplex;
  image->mContrast = 1.0f;
  image->mBrightness = 0.5f;
  image->mLimitsFixed = false;
  image->Update(true);
}

template <class F>
void pixelFunction(TImage* image, F f) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  f(*a);
  finishPixelFunction(image);
}

template <class F>
void arithmetic(TImage* image, F f) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  f(*a);
  a->InvalidateStatistics();
}

} // namespace

void stack_log10(TImage* image) { pixelFunction(image, [](TArray& a) { a.log10(); }); }
void stack_log2(TImage* image) { pixelFunction(image, [](TArray& a) { a.log2(); }); }
void stack_log(TImage* image) { pixelFunction(image, [](TArray& a) { a.log(); }); }
void stack_pow2(TImage* image) { pixelFunction(image, [](TArray& a) { a.pow2(); }); }
void stack_pow10(TImage* image) { pixelFunction(image, [](TArray& a) { a.pow10(); }); }
void stack_exp(TImage* image) { pixelFunction(image, [](TArray& a) { a.exp(); }); }
void stack_sq(TImage* image) { pixelFunction(image, [](TArray& a) { a.sq(); }); }
void stack_sqrt(TImage* image) { pixelFunction(image, [](TArray& a) { a.sqrt(); }); }
void stack_abs(TImage* image) { pixelFunction(image, [](TArray& a) { a.abs(); }); }
void stack_sin(TImage* image) { pixelFunction(image, [](TArray& a) { a.sin(); }); }
void stack_cos(TImage* image) { pixelFunction(image, [](TArray& a) { a.cos(); }); }
void stack_tan(TImage* image) { pixelFunction(image, [](TArray& a) { a.tan(); }); }
void stack_asin(TImage* image) { pixelFunction(image, [](TArray& a) { a.asin(); }); }
void stack_acos(TImage* image) { pixelFunction(image, [](TArray& a) { a.acos(); }); }
void stack_atan(TImage* image) { pixelFunction(image, [](TArray& a) { a.atan(); }); }
void stack_sinh(TImage* image) { pixelFunction(image, [](TArray& a) { a.sinh(); }); }
void stack_cosh(TImage* image) { pixelFunction(image, [](TArray& a) { a.cosh(); }); }
void stack_tanh(TImage* image) { pixelFunction(image, [](TArray& a) { a.tanh(); }); }
void stack_asinh(TImage* image) { pixelFunction(image, [](TArray& a) { a.asinh(); }); }
void stack_acosh(TImage* image) { pixelFunction(image, [](TArray& a) { a.acosh(); }); }
void stack_atanh(TImage* image) { pixelFunction(image, [](TArray& a) { a.atanh(); }); }
void stack_rect(TImage* image) { pixelFunction(image, [](TArray& a) { a.rect(); }); }
void stack_log_rect(TImage* image) { pixelFunction(image, [](TArray& a) { a.log_rect(); }); }
void stack_polar(TImage* image) {
  pixelFunction(image, [](TArray& a) { a.polar(); });
  image->SetDisplayType(ImageDisplayMode(8));
}
void stack_log_polar(TImage* image) {
  pixelFunction(image, [](TArray& a) { a.log_polar(); });
  image->SetDisplayType(ImageDisplayMode(8));
}
void stack_clip(TImage* image, float low, float high) {
  pixelFunction(image, [=](TArray& a) { a.clip(low, high); });
}
void stack_pow(TImage* image, float power) {
  pixelFunction(image, [=](TArray& a) { a.pow(power); });
}
void stack_floor(TImage* image, float bound) {
  pixelFunction(image, [=](TArray& a) { a.floor(bound); });
}
void stack_ceiling(TImage* image, float bound) {
  pixelFunction(image, [=](TArray& a) { a.ceiling(bound); });
}

void stack_log1(TImage* image) {
  pixelFunction(image, [](TArray& a) {
    a += 1.0f;
    a.InvalidateStatistics();
    a.log();
  });
}

void stack_exp1(TImage* image) {
  pixelFunction(image, [](TArray& a) { a.exp(); });
  if (TArray* a = image->GetArray()) {
    *a -= 1.0f;
    a->InvalidateStatistics();
  }
  image->Update(true);
}

void stack_atan2(TImage* image) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  image->ConvertingToReal();
  a->atan2();
  image->mRealBeforeTransform = true;
  finishPixelFunction(image);
}

void stack_MakeReal(TImage* image) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  image->ConvertingToReal();
  a->MakeReal();
  image->mRealBeforeTransform = true;
  finishPixelFunction(image);
}

void stack_MakeComplex(TImage* image) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  image->ConvertingToComplex();
  a->MakeComplex();
  finishPixelFunction(image);
}

// ---- complex parts ----

void stack_modulus(TImage* image) {
  image->Modulus();
  image->Update(true);
}
void stack_real(TImage* image, bool toRealSpace) {
  image->Real(toRealSpace);
  image->Update(true);
}
void stack_imaginary(TImage* image, bool toRealSpace) {
  image->Imaginary(toRealSpace);
  image->Update(true);
}
void stack_intensity(TImage* image) {
  image->Intensity();
  image->Update(true);
}
void stack_norm(TImage* image) { stack_intensity(image); }
void stack_phase(TImage* image) {
  image->Phase(0);
  image->Update(true);
}
void stack_ComplexConjugate(TImage* image) {
  if (TArray* a = image->GetArray()) a->ComplexConjugate();
}

// ---- image operations ----

#define QUORIN_STACK_OPERATION(name, call)                                                                              \
  void name(TImage* image) {                                                                                           \
    image->call();                                                                                                     \
    image->Update(true);                                                                                               \
  }
QUORIN_STACK_OPERATION(stack_smooth, Smooth)
QUORIN_STACK_OPERATION(stack_sharpen, Sharpen)
QUORIN_STACK_OPERATION(stack_laplacian, Laplacian)
QUORIN_STACK_OPERATION(stack_sobel, Sobel)
QUORIN_STACK_OPERATION(stack_inverse, Inverse)
QUORIN_STACK_OPERATION(stack_invert, Invert)
QUORIN_STACK_OPERATION(stack_round, round)
QUORIN_STACK_OPERATION(stack_trunc, trunc)
QUORIN_STACK_OPERATION(stack_factorial, factorial)
QUORIN_STACK_OPERATION(stack_PowerSpectrum, PS)
QUORIN_STACK_OPERATION(stack_FlipHorizontal, FlipHorizontal)
QUORIN_STACK_OPERATION(stack_FlipVertical, FlipVertical)
QUORIN_STACK_OPERATION(stack_RotateLeft, RotateLeft)
QUORIN_STACK_OPERATION(stack_RotateRight, RotateRight)
QUORIN_STACK_OPERATION(stack_PadToPowersOf2, PadToPowersOf2)
#undef QUORIN_STACK_OPERATION

void stack_RotateClockWise(TImage* image, float degrees) {
  image->RotateClockWise(degrees);
  image->Update(true);
}
void stack_PadWithConstant(TImage* image, int width, int height, int option, float value, float imaginary) {
  image->PadWithConstant(width, height, TImage::PaddingOption(option), value, imaginary);
  image->Update(true);
}
void stack_PadWithZero(TImage* image, int width, int height) {
  stack_PadWithConstant(image, width, height, TImage::kPadCenter, 0.0f, 0.0f);
}
void stack_PadWithMean(TImage* image, int width, int height) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  const double mean = a->Mean(nullptr);
  image->mMean = mean;
  image->PadWithConstant(width, height, TImage::kPadCenter, float(mean), 0.0f);
  image->Update(true);
}
void stack_oversample(TImage* image, int factor) {
  image->Oversample(factor);
  image->Update(true);
}
void stack_Scale(TImage* image, float xPercent, float yPercent) {
  image->Scale(xPercent, yPercent);
  image->Update(true);
}
void stack_ScaleDownBy2n(TImage* image, int n) {
  image->scaleDownBy2n(n);
  image->Update(true);
}
void stack_Repeat(TImage* image, short nx, short ny) {
  image->Repeat(int(nx), int(ny));
  image->Update(true);
}
void stack_ZeroMean(TImage* image, FRect* region) {
  image->ZeroMean(region);
  image->Update(true);
}
void stack_Convolute(TImage* image, const TKernel* kernel) {
  if (kernel) *image *= *kernel;
  image->Update(true);
}
void stack_Mask(TImage* image, int type, short radius, short edgeWidth) {
  image->Mask(type, radius, edgeWidth);
  image->Update(true);
}
void stack_ApplyMasks(TImage* image, TArray* weights) {
  image->mask(weights);
  image->Update(true);
}
void stack_ApplyAnnularMask(TImage* image, short inner, short outer, short edge, bool remove, bool keepOrigin) {
  image->ApplyAnnularMask(inner, outer, edge, remove, keepOrigin);
  image->Update(true);
}
void stack_BesselJ(TImage* image, int order, float a, float b) {
  image->BesselJ(order, a, b);
  image->Update(true);
}
void stack_BesselY(TImage* image, int order, float a, float b) {
  image->BesselY(order, a, b);
  image->Update(true);
}
void stack_removeCCDDefects(TImage* image, float k) {
  image->RemoveCCDDefects(k);
  image->Update(true);
}

// ---- Fourier filters ----

void stack_thresholdFilter(TImage* image, float value) {
  image->thresholdFilter(value);
  image->Update(true);
}
void stack_wienerFilter(TImage* image, float strength) {
  image->wienerFilter(strength);
  image->Update(true);
}
void stack_BackgroundSubtractFilter(TImage* image, float strength) {
  image->backgroundSubtractFilter(strength);
  image->Update(true);
}
void stack_AnnularLowPassFilter(TImage* image, float radius, short edge) {
  image->AnnularLowPassFilter(radius, edge);
  image->Update(true);
}
void stack_AnnularHighPassFilter(TImage* image, float radius, short edge, bool keepMean) {
  image->AnnularHighPassFilter(radius, edge, keepMean);
  image->Update(true);
}
void stack_AnnularLowHighPassFilter(TImage* image, float inner, float outer, bool keepMean) {
  image->AnnularLowHighPassFilter(inner, outer, keepMean);
  image->Update(true);
}
void stack_gaussianLowPassFilter(TImage* image, float width) {
  image->GaussianLowPassFilter(width);
  image->Update(true);
}
void stack_gaussianHighPassFilter(TImage* image, float width, bool keepMean) {
  image->GaussianHighPassFilter(width, keepMean);
  image->Update(true);
}
void stack_threadThresholdFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float value) {
  image->thresholdFilter(forward, backward, value);
  image->Update(true);
}
void stack_threadWienerFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float strength) {
  image->wienerFilter(forward, backward, strength);
  image->Update(true);
}
void stack_threadBackgroundSubtractFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward,
                                          float strength) {
  image->backgroundSubtractFilter(forward, backward, strength);
  image->Update(true);
}
void stack_threadAnnularLowPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float radius,
                                      int edge) {
  image->AnnularLowPassFilter(forward, backward, radius, int16_t(edge));
  image->Update(true);
}
void stack_threadAnnularHighPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float radius,
                                       int edge, bool keepMean) {
  image->AnnularHighPassFilter(forward, backward, radius, int16_t(edge), keepMean);
  image->Update(true);
}
void stack_threadAnnularLowHighPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float inner,
                                          float outer, bool keepMean) {
  image->AnnularLowHighPassFilter(forward, backward, inner, outer, keepMean);
  image->Update(true);
}
void stack_threadGaussianLowPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float width) {
  image->GaussianLowPassFilter(forward, backward, width);
  image->Update(true);
}
void stack_threadGaussianHighPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float width,
                                        bool keepMean) {
  image->GaussianHighPassFilter(forward, backward, width, keepMean);
  image->Update(true);
}

// ---- whole-image transforms ----

void stack_fft(TImage* image) {
  image->FFT();
  image->Update(true);
}
void stack_ifft(TImage* image, bool keepComplex) {
  image->IFFT(keepComplex);
  image->Update(true);
}
void stack_threadfft(TImage* image, fftwf_plan_s* plan) {
  TArray* a = image->GetArray();
  if (a == nullptr || !a->isComplex || plan == nullptr) return;
  auto* data = reinterpret_cast<fftwf_complex*>(a->data);
  fftwf_execute_dft(plan, data, data);
}
void stack_threadifft(TImage* image, fftwf_plan_s* plan, bool keepComplex) {
  TArray* a = image->GetArray();
  if (a == nullptr || !a->isComplex || plan == nullptr) return;
  auto* data = reinterpret_cast<fftwf_complex*>(a->data);
  fftwf_execute_dft(plan, data, data);
  if (!keepComplex) {
    image->ConvertingToReal();
    a->MakeReal();
  }
  *a *= float(1.0 / (double(a->width) * double(a->height)));
  image->mData = a->data;
  image->mIsComplex = a->isComplex;
}

// ---- arithmetic ----

void stack_PlusEqualConstant(TImage* image, float v) {
  arithmetic(image, [v](TArray& a) { a += v; });
}
void stack_MinusEqualConstant(TImage* image, float v) {
  arithmetic(image, [v](TArray& a) { a -= v; });
}
void stack_MultiplyEqualConstant(TImage* image, float v) {
  arithmetic(image, [v](TArray& a) { a *= v; });
}
void stack_DivideEqualConstant(TImage* image, float v) {
  arithmetic(image, [v](TArray& a) { a /= v; });
}

void stack_normalizeImage(TImage* image) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  const double m = a->Mean(nullptr);
  image->mMean = m;
  if (std::fabs(m) > 0.001) *a /= float(m);
  else *a += 1.0f;
  a->InvalidateStatistics();
}

void stack_normalizeImageToMean(TImage* image, float target) {
  TArray* a = image->GetArray();
  if (a == nullptr) return;
  const double m = a->Mean(nullptr);
  image->mMean = m;
  if (std::fabs(target - float(m)) <= 0.1f) return;
  if (std::fabs(target) > 0.001f) *a /= target;
  else *a += 1.0f;
  a->InvalidateStatistics();
}

void stack_FlipVerticalArray(TArray* array) {
  if (array) array->FlipVertical();
}

// ---- propagation ----

namespace {

TImage** propagationRecord(TImage* image) { return static_cast<TImage**>(image->mUserData); }

void threadPropagate(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, bool back) {
  TImage** record = propagationRecord(image);
  TArray* a = image->GetArray();
  if (record == nullptr || a == nullptr) return;
  image->ConvertingToComplex();
  a->MakeComplex();
  auto* data = reinterpret_cast<fftwf_complex*>(a->data);
  fftwf_execute_dft(forward, data, data);
  image->mData = a->data;
  image->mIsComplex = true;
  image->mRealSpace = false;
  a->storageMode = ReciprocalSpaceStorage;
  if (!back) {
    if (record[0]) *image *= *record[0];
  } else {
    if (record[1]) *image *= *record[1];
    if (record[2]) *image /= *record[2];
  }
  a = image->GetArray();
  data = reinterpret_cast<fftwf_complex*>(a->data);
  fftwf_execute_dft(backward, data, data);
  *a *= float(1.0 / (double(a->width) * double(a->height)));
  a->storageMode = RealSpaceStorage;
  image->mRealSpace = true;
  image->mData = a->data;
}

void propagate(TImage* image, bool back) {
  TImage** record = propagationRecord(image);
  if (record == nullptr) return;
  image->FFT();
  if (!back) {
    if (record[0]) *image *= *record[0];
  } else {
    if (record[1]) *image *= *record[1];
    if (record[2]) *image /= *record[2];
  }
  image->IFFT(true);
}

} // namespace

void stack_threadForwardPropagate(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward) {
  threadPropagate(image, forward, backward, false);
}
void stack_threadBackPropagate(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward) {
  threadPropagate(image, forward, backward, true);
}
void stack_forwardPropagate(TImage* image) { propagate(image, false); }
void stack_backPropagate(TImage* image) { propagate(image, true); }

// ---- list functions ----

namespace {

// Plans for the size of the first image on this thread, maps the kernel with
// them and destroys them.
void withSharedPlans(QList<TImage*>& images,
                     const std::function<void(TImage*, fftwf_plan_s*, fftwf_plan_s*)>& kernel) {
  if (images.isEmpty() || images.front() == nullptr || images.front()->GetArray() == nullptr) return;
  const TArray* first = images.front()->GetArray();
  const FFTWFloatPlanPair plans(first->width, first->height);
  if (!plans.isValid()) {
    // Without plans every image transforms itself.
    MapImages(images, [kernel](TImage* image) { kernel(image, nullptr, nullptr); });
    return;
  }
  const int w = first->width, h = first->height;
  fftwf_plan_s* forward = plans.forward;
  fftwf_plan_s* backward = plans.backward;
  // The workers get copies of what they need; nothing of this frame.
  MapImages(images, [kernel, w, h, forward, backward](TImage* image) {
    // The plans are made for one size; an image of another size transforms itself.
    const TArray* a = image->GetArray();
    const bool fits = a && a->width == w && a->height == h;
    kernel(image, fits ? forward : nullptr, fits ? backward : nullptr);
  });
}

} // namespace

void ApplyThresholdFilter(QList<TImage*>& images, float value) {
  withSharedPlans(images, [value](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadThresholdFilter(i, f, b, value);
    else stack_thresholdFilter(i, value);
  });
}
void ApplyWienerFilter(QList<TImage*>& images, float strength) {
  withSharedPlans(images, [strength](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadWienerFilter(i, f, b, strength);
    else stack_wienerFilter(i, strength);
  });
}
void ApplyBackgroundSubtractFilter(QList<TImage*>& images, float strength) {
  withSharedPlans(images, [strength](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadBackgroundSubtractFilter(i, f, b, strength);
    else stack_BackgroundSubtractFilter(i, strength);
  });
}
void ApplyLowPassFilter(QList<TImage*>& images, float radius, short edgeWidth) {
  withSharedPlans(images, [=](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadAnnularLowPassFilter(i, f, b, radius, edgeWidth);
    else stack_AnnularLowPassFilter(i, radius, edgeWidth);
  });
}
void ApplyHighPassFilter(QList<TImage*>& images, float radius, short edgeWidth, bool keepMean) {
  withSharedPlans(images, [=](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadAnnularHighPassFilter(i, f, b, radius, edgeWidth, keepMean);
    else stack_AnnularHighPassFilter(i, radius, edgeWidth, keepMean);
  });
}
void ApplyGaussianLowPassFilter(QList<TImage*>& images, float width) {
  withSharedPlans(images, [=](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadGaussianLowPassFilter(i, f, b, width);
    else stack_gaussianLowPassFilter(i, width);
  });
}
void ApplyGaussianHighPassFilter(QList<TImage*>& images, float width, bool keepMean) {
  withSharedPlans(images, [=](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadGaussianHighPassFilter(i, f, b, width, keepMean);
    else stack_gaussianHighPassFilter(i, width, keepMean);
  });
}
void ApplyAnnularLowHighPassFilter(QList<TImage*>& images, float inner, float outer, bool keepMean) {
  withSharedPlans(images, [=](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadAnnularLowHighPassFilter(i, f, b, inner, outer, keepMean);
    else stack_AnnularLowHighPassFilter(i, inner, outer, keepMean);
  });
}
void ForwardPropagateStack(QList<TImage*>& images) {
  withSharedPlans(images, [](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadForwardPropagate(i, f, b);
    else stack_forwardPropagate(i);
  });
}
void BackPropagateStack(QList<TImage*>& images) {
  withSharedPlans(images, [](TImage* i, fftwf_plan_s* f, fftwf_plan_s* b) {
    if (f) stack_threadBackPropagate(i, f, b);
    else stack_backPropagate(i);
  });
}
void FFTImages(QList<TImage*>& images) {
  withSharedPlans(images, [](TImage* i, fftwf_plan_s* f, fftwf_plan_s*) {
    if (f) i->FFT(f);
    else i->FFT();
    i->Update(true);
  });
}
void IFFTImages(QList<TImage*>& images, bool keepComplex) {
  withSharedPlans(images, [keepComplex](TImage* i, fftwf_plan_s*, fftwf_plan_s* b) {
    if (b) i->IFFT(b, keepComplex);
    else i->IFFT(keepComplex);
    i->Update(true);
  });
}
