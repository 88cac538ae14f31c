#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "../ImageTestSupport.h"
#include "../ProcessingTestImages.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "core/numeric/TArray.h"
#include "image/StackKernels.h"
#include "image/TImage.h"

namespace {

std::vector<float> Values(const TImage& image) {
  const TArray& a = *image.GetArray();
  return std::vector<float>(a.data, a.data + a.FloatCount());
}

void ExpectSameValues(const TImage& a, const TImage& b, float tolerance, const char* what) {
  ASSERT_EQ(a.GetArray()->width, b.GetArray()->width) << what;
  ASSERT_EQ(a.GetArray()->height, b.GetArray()->height) << what;
  ASSERT_EQ(a.GetArray()->isComplex, b.GetArray()->isComplex) << what;
  const std::vector<float> va = Values(a), vb = Values(b);
  for (size_t i = 0; i < va.size(); ++i) {
    if (std::isnan(va[i]) && std::isnan(vb[i])) continue;
    ASSERT_NEAR(va[i], vb[i], tolerance * std::max(1.0f, std::fabs(vb[i]))) << what << " at " << i;
  }
}

// A positive pattern image (the logarithms and roots take it).
std::unique_ptr<TImage> Positive(int w, int h, uint32_t seed) {
  auto image = PatternImage(w, h, seed);
  TArray& a = *image->GetArray();
  for (int64_t i = 0; i < a.FloatCount(); ++i) a.data[i] = 0.1f + std::fabs(a.data[i]);
  a.InvalidateStatistics();
  return image;
}

struct KernelCase {
  const char* name;
  std::function<void(TImage*)> kernel;
  std::function<void(TImage&)> operation;
};

// Each kernel on one image does what its image operation does to a copy.
TEST(StackKernels, EachKernelEqualsItsImageOperation) {
  const std::vector<KernelCase> cases = {
      {"smooth", stack_smooth, [](TImage& i) { i.Smooth(); }},
      {"sharpen", stack_sharpen, [](TImage& i) { i.Sharpen(); }},
      {"laplacian", stack_laplacian, [](TImage& i) { i.Laplacian(); }},
      {"sobel", stack_sobel, [](TImage& i) { i.Sobel(); }},
      {"invert", stack_invert, [](TImage& i) { i.Invert(); }},
      {"inverse", stack_inverse, [](TImage& i) { i.Inverse(); }},
      {"round", stack_round, [](TImage& i) { i.round(); }},
      {"flip horizontal", stack_FlipHorizontal, [](TImage& i) { i.FlipHorizontal(); }},
      {"flip vertical", stack_FlipVertical, [](TImage& i) { i.FlipVertical(); }},
      {"rotate left", stack_RotateLeft, [](TImage& i) { i.RotateLeft(); }},
      {"rotate 30", [](TImage* i) { stack_RotateClockWise(i, 30.0f); }, [](TImage& i) { i.RotateClockWise(30.0f); }},
      {"pad to powers", stack_PadToPowersOf2, [](TImage& i) { i.PadToPowersOf2(); }},
      {"pad with zero", [](TImage* i) { stack_PadWithZero(i, 40, 36); },
       [](TImage& i) { i.PadWithConstant(40, 36, TImage::kPadCenter, 0.0f, 0.0f); }},
      {"oversample", [](TImage* i) { stack_oversample(i, 2); }, [](TImage& i) { i.Oversample(2); }},
      {"scale", [](TImage* i) { stack_Scale(i, 50.0f, 75.0f); }, [](TImage& i) { i.Scale(50.0f, 75.0f); }},
      {"repeat", [](TImage* i) { stack_Repeat(i, 2, 3); }, [](TImage& i) { i.Repeat(2, 3); }},
      {"power spectrum", stack_PowerSpectrum, [](TImage& i) { i.PS(); }},
      {"fft", stack_fft, [](TImage& i) { i.FFT(); }},
      {"modulus", stack_modulus, [](TImage& i) { i.Modulus(); }},
      {"Gaussian low pass", [](TImage* i) { stack_gaussianLowPassFilter(i, 0.1f); },
       [](TImage& i) { i.GaussianLowPassFilter(0.1f); }},
      {"annular low pass", [](TImage* i) { stack_AnnularLowPassFilter(i, 0.2f, 5); },
       [](TImage& i) { i.AnnularLowPassFilter(0.2f, 5); }},
      {"Wiener", [](TImage* i) { stack_wienerFilter(i, 1.0f); }, [](TImage& i) { i.wienerFilter(1.0f); }},
      {"log10", stack_log10, [](TImage& i) { i.GetArray()->log10(); }},
      {"sqrt", stack_sqrt, [](TImage& i) { i.GetArray()->sqrt(); }},
      {"clip", [](TImage* i) { stack_clip(i, 0.3f, 0.7f); }, [](TImage& i) { i.GetArray()->clip(0.3f, 0.7f); }},
      {"remove CCD defects", [](TImage* i) { stack_removeCCDDefects(i, 2.0f); },
       [](TImage& i) { i.RemoveCCDDefects(2.0f); }},
  };
  for (const KernelCase& c : cases) {
    auto source = Positive(24, 20, 3);
    TImage viaKernel(*source), direct(*source);
    c.kernel(&viaKernel);
    c.operation(direct);
    ExpectSameValues(viaKernel, direct, 0.0f, c.name);
  }
}

// The pixel functions give numpy's element-wise values (the C library's
// functions in single precision), real and complex.
TEST(StackKernels, PixelFunctionsAreElementWise) {
  struct Case {
    const char* name;
    std::function<void(TImage*)> kernel;
    std::function<double(double)> f;
  };
  const std::vector<Case> cases = {
      {"log10", stack_log10, [](double x) { return std::log10(x); }},
      {"log2", stack_log2, [](double x) { return std::log2(x); }},
      {"log", stack_log, [](double x) { return std::log(x); }},
      {"log1", stack_log1, [](double x) { return std::log1p(x); }},
      {"exp1", stack_exp1, [](double x) { return std::expm1(x); }},
      {"pow2", stack_pow2, [](double x) { return std::exp2(x); }},
      {"pow10", stack_pow10, [](double x) { return std::pow(10.0, x); }},
      {"exp", stack_exp, [](double x) { return std::exp(x); }},
      {"sq", stack_sq, [](double x) { return x * x; }},
      {"sqrt", stack_sqrt, [](double x) { return std::sqrt(x); }},
      {"abs", stack_abs, [](double x) { return std::fabs(x); }},
      {"sin", stack_sin, [](double x) { return std::sin(x); }},
      {"cos", stack_cos, [](double x) { return std::cos(x); }},
      {"tan", stack_tan, [](double x) { return std::tan(x); }},
      {"asin", stack_asin, [](double x) { return std::asin(x); }},
      {"acos", stack_acos, [](double x) { return std::acos(x); }},
      {"atan", stack_atan, [](double x) { return std::atan(x); }},
      {"sinh", stack_sinh, [](double x) { return std::sinh(x); }},
      {"cosh", stack_cosh, [](double x) { return std::cosh(x); }},
      {"tanh", stack_tanh, [](double x) { return std::tanh(x); }},
      {"asinh", stack_asinh, [](double x) { return std::asinh(x); }},
      {"atanh", stack_atanh, [](double x) { return std::atanh(x); }},
      {"pow 1.5", [](TImage* i) { stack_pow(i, 1.5f); }, [](double x) { return std::pow(x, 1.5); }},
  };
  const std::vector<float> xs = {0.0f, 0.05f, 0.25f, 0.5f, 0.75f, 0.9f};
  for (const Case& c : cases) {
    std::vector<float> data = xs;
    TImage image(3, 2, data.data(), 90.0f, FloatData);
    image.mContrast = 3.0f;
    image.mLimitsFixed = true;
    c.kernel(&image);
    for (size_t i = 0; i < xs.size(); ++i) {
      const double expected = c.f(xs[i]);
      const float got = image.GetArray()->data[i];
      if (std::isinf(expected)) {
        EXPECT_TRUE(std::isinf(got)) << c.name << " of " << xs[i];
        continue;
      }
      EXPECT_NEAR(got, expected, 2e-6 * std::max(1.0, std::fabs(expected))) << c.name << " of " << xs[i];
    }
    // The finishing steps.
    EXPECT_EQ(image.GetArray()->cachedMean, kStatisticNotComputed) << c.name;
    EXPECT_FLOAT_EQ(image.mContrast, 1.0f) << c.name;
    EXPECT_FLOAT_EQ(image.mBrightness, 0.5f) << c.name;
    EXPECT_FALSE(image.mLimitsFixed) << c.name;
  }
  // acosh is defined from 1 on.
  std::vector<float> big = {1.0f, 2.0f, 10.0f};
  TImage image(3, 1, big.data(), 90.0f, FloatData);
  stack_acosh(&image);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(image.GetArray()->data[i], std::acosh(double(big[size_t(i)])), 1e-6);
}

// The same against numpy's element-wise functions in single precision,
// over a range where each is defined.
TEST(StackKernels, PixelFunctionsEqualNumpy) {
  struct Case {
    const char* name;
    std::function<void(TImage*)> kernel;
    const char* numpy; // of x, a float32 array
  };
  const std::vector<Case> cases = {
      {"log10", stack_log10, "np.log10(x)"},   {"log2", stack_log2, "np.log2(x)"},
      {"log", stack_log, "np.log(x)"},         {"log1", stack_log1, "np.log(x + np.float32(1))"},
      {"exp1", stack_exp1, "np.exp(x) - np.float32(1)"}, {"pow2", stack_pow2, "np.power(np.float32(2), x)"},
      {"pow10", stack_pow10, "np.power(np.float32(10), x)"}, {"exp", stack_exp, "np.exp(x)"},
      {"sq", stack_sq, "x * x"},               {"sqrt", stack_sqrt, "np.sqrt(x)"},
      {"sin", stack_sin, "np.sin(x)"},         {"cos", stack_cos, "np.cos(x)"},
      {"tan", stack_tan, "np.tan(x)"},         {"asin", stack_asin, "np.arcsin(x)"},
      {"acos", stack_acos, "np.arccos(x)"},    {"atan", stack_atan, "np.arctan(x)"},
      {"sinh", stack_sinh, "np.sinh(x)"},      {"cosh", stack_cosh, "np.cosh(x)"},
      {"tanh", stack_tanh, "np.tanh(x)"},      {"asinh", stack_asinh, "np.arcsinh(x)"},
      {"atanh", stack_atanh, "np.arctanh(x)"}, {"abs", stack_abs, "np.abs(x - np.float32(0.5))"},
      {"clip", [](TImage* i) { stack_clip(i, 0.2f, 0.6f); }, "np.clip(x, np.float32(0.2), np.float32(0.6))"},
      {"pow", [](TImage* i) { stack_pow(i, 2.5f); }, "np.power(x, np.float32(2.5))"},
  };
  std::vector<float> xs;
  for (int i = 1; i < 40; ++i) xs.push_back(float(i) / 41.0f);
  for (const Case& c : cases) {
    std::vector<float> in = xs;
    if (std::string(c.name) == "abs")
      for (float& v : in) v -= 0.5f;
    TImage image(int(in.size()), 1, in.data(), 90.0f, FloatData);
    c.kernel(&image);
    const auto reference = NumpyResult(QStringLiteral("x = ins[0]\nout = (%1).astype(np.float32)").arg(c.numpy), {xs});
    if (!reference) GTEST_SKIP() << "numpy is not available";
    ASSERT_EQ(reference->size(), xs.size()) << c.name;
    for (size_t i = 0; i < xs.size(); ++i)
      EXPECT_NEAR(image.GetArray()->data[i], (*reference)[i], 3e-6 * std::max(1.0f, std::fabs((*reference)[i])))
          << c.name << " of " << xs[i];
  }
}

TEST(StackKernels, ComplexValues) {
  // norm and intensity: (3, 4) becomes the real value 25.
  for (auto kernel : {stack_norm, stack_intensity}) {
    auto image = ComplexImage(1, 1, {3.0f, 4.0f});
    kernel(image.get());
    EXPECT_FALSE(image->GetArray()->isComplex);
    EXPECT_FLOAT_EQ(image->GetArray()->data[0], 25.0f);
  }
  // ceiling 1 scales the modulus 5 down to 1, the phase kept.
  auto ceiling = ComplexImage(1, 1, {3.0f, 4.0f});
  stack_ceiling(ceiling.get(), 1.0f);
  EXPECT_NEAR(ceiling->GetArray()->data[0], 0.6f, 1e-6);
  EXPECT_NEAR(ceiling->GetArray()->data[1], 0.8f, 1e-6);
  // atan2 of (0, 1) is pi/2 and the image becomes real; the counter drops by
  // the imaginary parts.
  auto phase = ComplexImage(1, 1, {0.0f, 1.0f});
  const int64_t before = TImage::sizeOfAllocatedImages;
  stack_atan2(phase.get());
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before - 4);
  EXPECT_FALSE(phase->GetArray()->isComplex);
  EXPECT_NEAR(phase->GetArray()->data[0], M_PI / 2, 1e-6);
  // The polar forms leave the display type 8; the conjugate keeps statistics.
  auto polar = ComplexImage(1, 1, {3.0f, 4.0f});
  stack_polar(polar.get());
  EXPECT_EQ(polar->mDisplayType, 8);
  EXPECT_NEAR(polar->GetArray()->data[0], 5.0f, 1e-6);
  auto conjugate = ComplexImage(2, 1, {1.0f, 2.0f, 3.0f, -4.0f});
  conjugate->GetArray()->Mean(nullptr);
  const double mean = conjugate->GetArray()->cachedMean;
  stack_ComplexConjugate(conjugate.get());
  EXPECT_EQ(conjugate->GetArray()->cachedMean, mean);
  EXPECT_FLOAT_EQ(conjugate->GetArray()->data[1], -2.0f);
  EXPECT_FLOAT_EQ(conjugate->GetArray()->data[3], 4.0f);
}

TEST(StackKernels, ModulusOfFourByTwoComplexImageFreesThirtyTwoBytes) {
  auto image = ComplexImage(4, 2, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8});
  image->mContrast = 2.0f;
  const int64_t before = TImage::sizeOfAllocatedImages;
  image->Modulus();
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before - 32);
  EXPECT_FALSE(image->GetArray()->isComplex);
  EXPECT_EQ(image->mComplexDisplayMode, 1);
  EXPECT_EQ(image->GetArray()->cachedMean, kStatisticNotComputed);
  EXPECT_FLOAT_EQ(image->mContrast, 1.0f);
  EXPECT_NEAR(Pixel(*image, 0, 0), std::sqrt(2.0f), 1e-6);
  // A real image keeps its values (negative ones too) and the counter.
  auto real = RealImage(2, 1, {-1.0f, 2.0f});
  const int64_t realBefore = TImage::sizeOfAllocatedImages;
  real->Modulus();
  EXPECT_EQ(TImage::sizeOfAllocatedImages, realBefore);
  EXPECT_FLOAT_EQ(Pixel(*real, 0, 0), -1.0f);
}

TEST(StackKernels, NormaliseCases) {
  struct Case {
    float mean;
    float target; // 0: stack_normalizeImage
    float expectedFirst;
    bool statisticsKept;
  };
  const Case cases[] = {
      {0.0005f, 0.0f, 1.0005f, false}, // mean too small: 1 added
      {2.0f, 0.0f, 1.0f, false},       // halved
      {2.05f, 2.0f, 2.05f, true},      // within 0.1 of the target: unchanged
      {3.0f, 2.0f, 1.5f, false},       // divided by the target
  };
  for (const Case& c : cases) {
    auto image = RealImage(2, 1, {c.mean, c.mean});
    if (c.target == 0.0f) stack_normalizeImage(image.get());
    else stack_normalizeImageToMean(image.get(), c.target);
    EXPECT_NEAR(Pixel(*image, 0, 0), c.expectedFirst, 1e-5) << c.mean << " " << c.target;
    EXPECT_NEAR(image->mMean, c.mean, 1e-6);
    EXPECT_EQ(image->GetArray()->cachedMean == kStatisticNotComputed, !c.statisticsKept) << c.mean << " " << c.target;
  }
  // Dividing by 0 changes nothing but still forgets the statistics.
  auto zero = RealImage(2, 1, {4.0f, 6.0f});
  zero->GetArray()->Mean(nullptr);
  stack_DivideEqualConstant(zero.get(), 0.0f);
  EXPECT_FLOAT_EQ(Pixel(*zero, 1, 0), 6.0f);
  EXPECT_EQ(zero->GetArray()->cachedMean, kStatisticNotComputed);
}

TEST(StackKernels, InverseTransformKernelScalesAndDropsImaginaryParts) {
  auto image = RealImage(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  TImage reference(*image);
  image->FFT();
  QList<TImage*> list{image.get()};
  fftwf_plan plan = nullptr;
  {
    std::vector<float> scratch(16);
    plan = fftwf_plan_dft_2d(2, 4, reinterpret_cast<fftwf_complex*>(scratch.data()),
                             reinterpret_cast<fftwf_complex*>(scratch.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  stack_threadifft(image.get(), plan, false);
  fftwf_destroy_plan(plan);
  EXPECT_FALSE(image->GetArray()->isComplex);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(Pixel(*image, x, 1), Pixel(reference, x, 1), 1e-5);
}

// Propagators of 1 leave every wave as it was, in direct storage.
TEST(StackKernels, PropagatorsOfOneLeaveTheWaves) {
  const int n = 5;
  std::vector<std::unique_ptr<TImage>> waves, propagators;
  std::vector<std::vector<TImage*>> records(n);
  QList<TImage*> list;
  for (int i = 0; i < n; ++i) {
    waves.push_back(PatternImage(16, 12, uint32_t(i + 1)));
    waves.back()->GetArray()->MakeComplex();
    waves.back()->mIsComplex = true;
    waves.back()->mData = waves.back()->GetArray()->data;
    std::vector<float> ones(2 * 16 * 12, 0.0f);
    for (size_t k = 0; k < ones.size(); k += 2) ones[k] = 1.0f;
    propagators.push_back(std::make_unique<TImage>(16, 12, ones.data(), 90.0f, ComplexFloatData));
    propagators.back()->mRealSpace = false;
    propagators.back()->GetArray()->storageMode = ReciprocalSpaceStorage;
    records[size_t(i)] = {propagators.back().get(), nullptr, nullptr};
    waves.back()->mUserData = records[size_t(i)].data();
    list.append(waves.back().get());
  }
  std::vector<std::unique_ptr<TImage>> originals;
  for (auto& w : waves) originals.push_back(std::make_unique<TImage>(*w));
  ForwardPropagateStack(list);
  for (int i = 0; i < n; ++i) {
    ExpectSameValues(*waves[size_t(i)], *originals[size_t(i)], 1e-5f, "forward propagation");
    EXPECT_TRUE(waves[size_t(i)]->mRealSpace);
    EXPECT_EQ(waves[size_t(i)]->GetArray()->storageMode, RealSpaceStorage);
  }
  // The per-image form too.
  stack_forwardPropagate(waves[0].get());
  ExpectSameValues(*waves[0], *originals[0], 1e-5f, "per-image propagation");
}

// Every in-memory filter and transform over 64 displayed images equals the
// image-by-image result (the shared plans against each image's own).
TEST(StackKernels, SharedPlanListFunctionsEqualImageByImage) {
  EnsureGuiApplication();
  struct Case {
    const char* name;
    std::function<void(QList<TImage*>&)> list;
    std::function<void(TImage&)> single;
  };
  const std::vector<Case> cases = {
      {"low pass", [](QList<TImage*>& l) { ApplyLowPassFilter(l, 0.2f, 5); },
       [](TImage& i) { i.AnnularLowPassFilter(0.2f, 5); }},
      {"high pass", [](QList<TImage*>& l) { ApplyHighPassFilter(l, 0.05f, 2, false); },
       [](TImage& i) { i.AnnularHighPassFilter(0.05f, 2, false); }},
      {"band pass", [](QList<TImage*>& l) { ApplyAnnularLowHighPassFilter(l, 0.05f, 0.3f, true); },
       [](TImage& i) { i.AnnularLowHighPassFilter(0.05f, 0.3f, true); }},
      {"Gaussian low", [](QList<TImage*>& l) { ApplyGaussianLowPassFilter(l, 0.1f); },
       [](TImage& i) { i.GaussianLowPassFilter(0.1f); }},
      {"Gaussian high", [](QList<TImage*>& l) { ApplyGaussianHighPassFilter(l, 0.1f, true); },
       [](TImage& i) { i.GaussianHighPassFilter(0.1f, true); }},
      {"Wiener", [](QList<TImage*>& l) { ApplyWienerFilter(l, 1.0f); }, [](TImage& i) { i.wienerFilter(1.0f); }},
      {"threshold", [](QList<TImage*>& l) { ApplyThresholdFilter(l, 1.0f); },
       [](TImage& i) { i.thresholdFilter(1.0f); }},
      {"background", [](QList<TImage*>& l) { ApplyBackgroundSubtractFilter(l, 1.0f); },
       [](TImage& i) { i.backgroundSubtractFilter(1.0f); }},
      {"FFT", [](QList<TImage*>& l) { FFTImages(l); }, [](TImage& i) { i.FFT(); }},
      {"inverse FFT of real images", [](QList<TImage*>& l) { IFFTImages(l, true); },
       [](TImage& i) { i.IFFT(true); }},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<TImage>> images, singles;
    QList<TImage*> list;
    for (int i = 0; i < 64; ++i) {
      images.push_back(PatternImage(48, 40, uint32_t(i + 7)));
      singles.push_back(std::make_unique<TImage>(*images.back()));
      // Displayed: the refresh comes after the workers, on this thread.
      images.back()->mDisplayed = true;
      list.append(images.back().get());
    }
    c.list(list);
    for (int i = 0; i < 64; ++i) {
      c.single(*singles[size_t(i)]);
      ExpectSameValues(*images[size_t(i)], *singles[size_t(i)], 1e-6f, c.name);
      EXPECT_TRUE(images[size_t(i)]->mDisplayed);
      EXPECT_NE(images[size_t(i)]->GetQImage(), nullptr) << c.name << ": refreshed after the map";
    }
  }
  QList<TImage*> empty;
  ApplyLowPassFilter(empty, 0.2f, 5); // nothing to do, nothing planned
}

} // namespace
