#pragma once
// Per-image steps that run over many images at once, and the list functions
// that run Fourier filters and wave propagation over a list of images of one
// size with one pair of transform plans shared by every worker.
//
// A kernel changes its one image in place. Kernels run through MapImages,
// which hands each image to one of the engine's part threads (the calling
// thread among them) and waits: workers touch nothing but their own image. A refresh (TImage::Update) of a
// displayed image rebuilds its picture and may reach its window, so the map
// takes the displayed images off the display while the workers run and
// refreshes them on the calling thread afterwards; a kernel's own refresh
// does nothing there.
//
// The list functions plan on the calling thread, before the map, and destroy
// the plans after it; the workers only execute them on their own buffers.

#include <QList>

#include <cstdint>
#include <functional>

class TArray;
class TImage;
struct FRect;
class TKernel;
struct fftwf_plan_s;

// Runs kernel(image) for every image of the list on the engine's part
// threads (the calling thread takes its share) and returns when all are done;
// displayed images are refreshed afterwards on the calling thread. The list
// may hold an image once only. A kernel that runs out of memory leaves its
// image as it is; the others go on, and std::bad_alloc is thrown afterwards.
void MapImages(const QList<TImage*>& images, const std::function<void(TImage*)>& kernel);

// ---- pixel functions: the array function, then the finishing steps (statistics
// not computed, contrast 1 and brightness 0.5, limits found again, refresh) ----
void stack_log10(TImage* image);
void stack_log2(TImage* image);
void stack_log(TImage* image);
void stack_pow2(TImage* image);
void stack_pow10(TImage* image);
void stack_exp(TImage* image);
void stack_sq(TImage* image);
void stack_sqrt(TImage* image);
void stack_abs(TImage* image);
void stack_sin(TImage* image);
void stack_cos(TImage* image);
void stack_tan(TImage* image);
void stack_asin(TImage* image);
void stack_acos(TImage* image);
void stack_atan(TImage* image);
void stack_sinh(TImage* image);
void stack_cosh(TImage* image);
void stack_tanh(TImage* image);
void stack_asinh(TImage* image);
void stack_acosh(TImage* image);
void stack_atanh(TImage* image);
void stack_rect(TImage* image);
void stack_log_rect(TImage* image);
// The (modulus, phase) forms leave the display type 8.
void stack_polar(TImage* image);
void stack_log_polar(TImage* image);
void stack_clip(TImage* image, float low, float high);
void stack_pow(TImage* image, float power);
void stack_floor(TImage* image, float bound);
void stack_ceiling(TImage* image, float bound);
// ln(1 + x) and e^x - 1.
void stack_log1(TImage* image);
void stack_exp1(TImage* image);
// The phase of each value; the image becomes real.
void stack_atan2(TImage* image);
void stack_MakeReal(TImage* image);
void stack_MakeComplex(TImage* image);

// ---- complex parts ----
void stack_modulus(TImage* image);
void stack_real(TImage* image, bool toRealSpace);
void stack_imaginary(TImage* image, bool toRealSpace);
void stack_intensity(TImage* image);
void stack_norm(TImage* image);
void stack_phase(TImage* image);
// Imaginary parts negated; statistics and display settings kept.
void stack_ComplexConjugate(TImage* image);

// ---- image operations, each followed by a refresh ----
void stack_smooth(TImage* image);
void stack_sharpen(TImage* image);
void stack_laplacian(TImage* image);
void stack_sobel(TImage* image);
void stack_inverse(TImage* image);
void stack_invert(TImage* image);
void stack_round(TImage* image);
void stack_trunc(TImage* image);
void stack_factorial(TImage* image);
void stack_PowerSpectrum(TImage* image);
void stack_FlipHorizontal(TImage* image);
void stack_FlipVertical(TImage* image);
void stack_RotateLeft(TImage* image);
void stack_RotateRight(TImage* image);
void stack_RotateClockWise(TImage* image, float degrees);
void stack_PadToPowersOf2(TImage* image);
void stack_PadWithConstant(TImage* image, int width, int height, int option, float value, float imaginary);
void stack_PadWithZero(TImage* image, int width, int height);
// Centred padding with the image's own mean.
void stack_PadWithMean(TImage* image, int width, int height);
void stack_oversample(TImage* image, int factor);
void stack_Scale(TImage* image, float xPercent, float yPercent);
void stack_ScaleDownBy2n(TImage* image, int n);
void stack_Repeat(TImage* image, short nx, short ny);
void stack_ZeroMean(TImage* image, FRect* region);
void stack_Convolute(TImage* image, const TKernel* kernel);
void stack_Mask(TImage* image, int type, short radius, short edgeWidth);
// The pixels multiplied by the weights (an array of the image's size, only read).
void stack_ApplyMasks(TImage* image, TArray* weights);
void stack_ApplyAnnularMask(TImage* image, short inner, short outer, short edge, bool remove, bool keepOrigin);
void stack_BesselJ(TImage* image, int order, float a, float b);
void stack_BesselY(TImage* image, int order, float a, float b);
void stack_removeCCDDefects(TImage* image, float k);

// ---- Fourier filters: the image transforms itself, or uses the shared plans ----
void stack_thresholdFilter(TImage* image, float value);
void stack_wienerFilter(TImage* image, float strength);
void stack_BackgroundSubtractFilter(TImage* image, float strength);
void stack_AnnularLowPassFilter(TImage* image, float radius, short edge);
void stack_AnnularHighPassFilter(TImage* image, float radius, short edge, bool keepMean);
void stack_AnnularLowHighPassFilter(TImage* image, float inner, float outer, bool keepMean);
void stack_gaussianLowPassFilter(TImage* image, float width);
void stack_gaussianHighPassFilter(TImage* image, float width, bool keepMean);
void stack_threadThresholdFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float value);
void stack_threadWienerFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float strength);
void stack_threadBackgroundSubtractFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward,
                                          float strength);
void stack_threadAnnularLowPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float radius,
                                      int edge);
void stack_threadAnnularHighPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float radius,
                                       int edge, bool keepMean);
void stack_threadAnnularLowHighPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float inner,
                                          float outer, bool keepMean);
void stack_threadGaussianLowPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float width);
void stack_threadGaussianHighPassFilter(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward, float width,
                                        bool keepMean);

// ---- whole-image transforms ----
void stack_fft(TImage* image);
void stack_ifft(TImage* image, bool keepComplex);
// The plan executed in place on the pixel buffer (complex, of the plan's size); nothing else.
void stack_threadfft(TImage* image, fftwf_plan_s* plan);
// The plan executed in place, the imaginary parts dropped unless keepComplex,
// every value divided by width x height; nothing else.
void stack_threadifft(TImage* image, fftwf_plan_s* plan, bool keepComplex);

// ---- arithmetic: the array changes, its statistics are not computed, no refresh ----
void stack_PlusEqualConstant(TImage* image, float v);
void stack_MinusEqualConstant(TImage* image, float v);
void stack_MultiplyEqualConstant(TImage* image, float v);
void stack_DivideEqualConstant(TImage* image, float v);
// Divided by its mean (|mean| > 0.001), else 1 added.
void stack_normalizeImage(TImage* image);
// Divided by the target unless the mean lies within 0.1 of it.
void stack_normalizeImageToMean(TImage* image, float target);
void stack_FlipVerticalArray(TArray* array);

// ---- propagation: the client data of every image (mUserData) points to three
// image pointers: the propagator, the multiplier and the divisor of back-propagation ----
void stack_threadForwardPropagate(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward);
void stack_threadBackPropagate(TImage* image, fftwf_plan_s* forward, fftwf_plan_s* backward);
void stack_forwardPropagate(TImage* image);
void stack_backPropagate(TImage* image);

// ---- list functions with shared plans; every image has the size of the first,
// an empty list does nothing ----
void ApplyThresholdFilter(QList<TImage*>& images, float value);
void ApplyWienerFilter(QList<TImage*>& images, float strength);
void ApplyBackgroundSubtractFilter(QList<TImage*>& images, float strength);
void ApplyLowPassFilter(QList<TImage*>& images, float radius, short edgeWidth);
void ApplyHighPassFilter(QList<TImage*>& images, float radius, short edgeWidth, bool keepMean);
void ApplyGaussianLowPassFilter(QList<TImage*>& images, float width);
void ApplyGaussianHighPassFilter(QList<TImage*>& images, float width, bool keepMean);
void ApplyAnnularLowHighPassFilter(QList<TImage*>& images, float inner, float outer, bool keepMean);
void ForwardPropagateStack(QList<TImage*>& images);
void BackPropagateStack(QList<TImage*>& images);
// The forward and inverse transforms of every image with one shared plan; the
// images end as TImage::FFT and TImage::IFFT leave them (the inverse makes a
// real image complex first).
void FFTImages(QList<TImage*>& images);
void IFFTImages(QList<TImage*>& images, bool keepComplex);
