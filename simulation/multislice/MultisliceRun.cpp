#include "simulation/multislice/MultisliceRun.h"

#include <fftw3.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"

namespace {

// The portable loop, written as independent real and imaginary lanes so that
// the compiler packs it without the library's NaN handling of std::complex
// products.
void multiplyComplexLanes(float* __restrict wave, const float* __restrict factor, int64_t complexCount) {
  for (int64_t i = 0; i < complexCount; ++i) {
    const float ar = wave[2 * i], ai = wave[2 * i + 1];
    const float br = factor[2 * i], bi = factor[2 * i + 1];
    wave[2 * i] = ar * br - ai * bi;
    wave[2 * i + 1] = ar * bi + ai * br;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four products per 256-bit step: (ar·br, ai·br) ∓ (ai·bi, ar·bi) in one
// add-subtract, two shuffles and two multiplies, where the baseline
// instruction set needs eight shuffles for two products. The roundings are
// those of the portable loop (no fused multiply-add), so results do not
// depend on the machine.
__attribute__((target("avx"))) void multiplyComplexAvx(float* __restrict wave, const float* __restrict factor,
                                                       int64_t complexCount) {
  int64_t i = 0;
  for (; i + 4 <= complexCount; i += 4) {
    const __m256 a = _mm256_loadu_ps(wave + 2 * i);
    const __m256 b = _mm256_loadu_ps(factor + 2 * i);
    const __m256 real = _mm256_mul_ps(a, _mm256_moveldup_ps(b));
    const __m256 imaginary = _mm256_mul_ps(_mm256_permute_ps(a, 0xB1), _mm256_movehdup_ps(b));
    _mm256_storeu_ps(wave + 2 * i, _mm256_addsub_ps(real, imaginary));
  }
  multiplyComplexLanes(wave + 2 * i, factor + 2 * i, complexCount - i);
}

__attribute__((target("avx"))) void multiplyComplexRowsAvx(float* __restrict wave, const float* __restrict factor,
                                                           int64_t stride, int rows, int width) {
  for (int r = 0; r < rows; ++r) multiplyComplexAvx(wave + 2 * stride * r, factor + 2 * stride * r, width);
}

bool haveAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}
#endif

void multiplyComplexRowsLanes(float* __restrict wave, const float* __restrict factor, int64_t stride, int rows,
                              int width) {
  for (int r = 0; r < rows; ++r) multiplyComplexLanes(wave + 2 * stride * r, factor + 2 * stride * r, width);
}

} // namespace

void MultiplyComplexInPlace(float* __restrict wave, const float* __restrict factor, int64_t complexCount) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const auto kernel = haveAvx() ? multiplyComplexAvx : multiplyComplexLanes;
  kernel(wave, factor, complexCount);
#else
  multiplyComplexLanes(wave, factor, complexCount);
#endif
}

void MultiplyComplexRowsInPlace(float* __restrict wave, const float* __restrict factor, int64_t stride, int rows,
                                int width) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const auto kernel = haveAvx() ? multiplyComplexRowsAvx : multiplyComplexRowsLanes;
  kernel(wave, factor, stride, rows, width);
#else
  multiplyComplexRowsLanes(wave, factor, stride, rows, width);
#endif
}

namespace {

inline void transform(fftwf_plan plan, TArray& a) {
  auto* p = reinterpret_cast<fftwf_complex*>(a.data);
  fftwf_execute_dft(plan, p, p);
}

} // namespace

MultisliceRun::MultisliceRun(const FFTWFloatPlanPair& plans, int nx, int ny)
    : mPlans(plans), mOwnedWave(std::make_unique<TArray>(nx, ny, ComplexArraySpace)),
      mOwnedPropagator(std::make_unique<TArray>(nx, ny, ComplexArraySpace)), mWave(mOwnedWave.get()),
      mPropagator(mOwnedPropagator.get()) {
  mPropagator->storageMode = ReciprocalSpaceStorage;
}

MultisliceRun::MultisliceRun(const FFTWFloatPlanPair& plans, TArray& wave, TArray& propagator)
    : mPlans(plans), mWave(&wave), mPropagator(&propagator) {}

void MultisliceRun::SetPlaneWave() {
  *mWave = Cmplx{1.0f, 0.0f};
  mWave->storageMode = RealSpaceStorage;
}

void MultisliceRun::Step(const TArray& grating, ReciprocalWaveObserver* observer, int slice) {
  const int64_t n = mWave->Count();
  MultiplyComplexInPlace(mWave->data, grating.data, n);
  transform(mPlans.forward, *mWave);
  MultiplyComplexInPlace(mWave->data, mPropagator->data, n);
  if (observer != nullptr) {
    mWave->storageMode = ReciprocalSpaceStorage;
    observer->ObserveSlice(slice, *mWave);
  }
  transform(mPlans.backward, *mWave);
  mWave->storageMode = RealSpaceStorage;
  mWave->InvalidateStatistics();
}

void MultisliceRun::StepWindow(const TArray& grating, int x0, int y0, bool inverse) {
  const int nx = mWave->Width(), ny = mWave->Height();
  const int w = grating.Width(), h = grating.Height();
  const auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
  for (int r = 0; r < ny; ++r) {
    const float* row = grating.data + 2 * int64_t(wrap(y0 + r, h)) * w;
    float* wave = mWave->data + 2 * int64_t(r) * nx;
    for (int c = 0; c < nx;) {
      const int g = wrap(x0 + c, w);
      const int length = std::min(nx - c, w - g);
      MultiplyComplexInPlace(wave + 2 * c, row + 2 * g, length);
      c += length;
    }
  }
  transform(mPlans.forward, *mWave);
  MultiplyComplexInPlace(mWave->data, mPropagator->data, mWave->Count());
  if (inverse) {
    transform(mPlans.backward, *mWave);
    mWave->storageMode = RealSpaceStorage;
  } else {
    mWave->storageMode = ReciprocalSpaceStorage;
  }
  mWave->InvalidateStatistics();
}

bool MultisliceRun::Run(const std::vector<const TArray*>& gratings, int count,
                        const std::function<bool(int slice)>& afterSlice, ReciprocalWaveObserver* observer) {
  if (gratings.empty()) return false;
  const size_t n = gratings.size();
  for (int m = 0; m < count; ++m) {
    if (gAbort.load(std::memory_order_relaxed)) return false;
    Step(*gratings[size_t(m) % n], observer, m);
    if (afterSlice && !afterSlice(m)) return false;
  }
  return true;
}

void MultisliceRun::TransformWaveBackward() {
  transform(mPlans.backward, *mWave);
  mWave->storageMode = RealSpaceStorage;
}

void MultisliceRun::TransformWaveForward() {
  transform(mPlans.forward, *mWave);
  mWave->storageMode = ReciprocalSpaceStorage;
}
