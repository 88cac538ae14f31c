#include <gtest/gtest.h>
#include "tests/support/TestPaths.h"
#include <utility>
#include <algorithm>
#include <QFile>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "ProcessingTestImages.h"
#include "core/numeric/FFTWPlanContext.h"
#include "image/ImageFourier.h"
#include "image/TImage.h"

namespace {

// A flat spectrum: a complex image of ones marked as Fourier space in FFT
// order, so that a filter only weights it and the weights can be read back.
std::unique_ptr<TImage> FlatSpectrum(int w, int h) {
  std::vector<float> ones(size_t(2) * w * h, 0.0f);
  for (size_t i = 0; i < ones.size(); i += 2) ones[i] = 1.0f;
  auto image = std::make_unique<TImage>(w, h, ones.data(), 90.0f, ComplexFloatData);
  image->mRealSpace = false;
  image->mArray->storageMode = ReciprocalSpaceStorage;
  return image;
}

// cos(2 pi (j1 x) / w) + cos(2 pi (j2 x) / w) on a w x w image.
std::unique_ptr<TImage> TwoWaves(int w, int j1, int j2) {
  std::vector<float> v(size_t(w) * w);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      v[size_t(y) * w + x] = float(std::cos(2.0 * M_PI * j1 * x / w) + std::cos(2.0 * M_PI * j2 * x / w));
  return std::make_unique<TImage>(w, w, v.data(), 90.0f, FloatData);
}

// Amplitude of the wave of frequency j along x in a real image.
double WaveAmplitude(const TImage& image, int j) {
  TArray a(*image.mArray);
  a.FFT();
  const float* e = a.GetRealHK(j, 0);
  return 2.0 * std::hypot(e[0], e[1]) / a.count;
}

} // namespace

TEST(ImageFourier, PowerSpectrumOfAConstantImageIsOnlyTheCentre) {
  const int w = 8, h = 6;
  const float v = 2.0f;
  const float expected = (v * w * h) * (v * w * h);
  auto check = [&](const TImage& spectrum, const char* form) {
    ASSERT_FALSE(spectrum.mArray->isComplex) << form;
    EXPECT_TRUE(spectrum.mLogScale) << form;
    EXPECT_EQ(spectrum.mCalibrationUnit, kInverseNanometer) << form;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float wanted = x == w / 2 && y == h / 2 ? expected : 0.0f;
        EXPECT_NEAR(Pixel(spectrum, x, y), wanted, 1e-6f * expected) << form << " " << x << "," << y;
      }
  };
  auto make = [&]() {
    std::vector<float> flat(size_t(w) * h, v);
    auto image = std::make_unique<TImage>(w, h, flat.data(), 90.0f, FloatData);
    image->mCalibrationUnit = kNanometer;
    image->UpdateCalibrationUnitString();
    return image;
  };
  auto image = make();
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  std::unique_ptr<TImage> copy(image->PowerSpectrum());
  check(*copy, "PowerSpectrum");
  EXPECT_EQ(Pixel(*image, 0, 0), v) << "the source stays as it was";
  copy.reset();
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load(), before);

  image->powerSpectrum();
  check(*image, "powerSpectrum");

  auto third = make();
  third->mGamma = 75.0f;
  third->PS();
  check(*third, "PS");
  EXPECT_EQ(third->mGamma, 75.0f);
  EXPECT_FLOAT_EQ(third->mPhysicalWidth, float(w)) << "PS keeps the physical size";
}

TEST(ImageFourier, TransformsConvertAndRestoreTheCalibration) {
  auto image = PatternImage(16, 8);
  image->mCalibrationUnit = kNanometer;
  image->UpdateCalibrationUnitString();
  image->mCalibrationX = 0.25f;
  image->mCalibrationY = 0.5f;
  image->mGamma = 75.0f;
  const TArray original(*image->mArray);

  image->FFT();
  EXPECT_FALSE(image->mRealSpace);
  EXPECT_TRUE(image->mIsComplex);
  EXPECT_TRUE(image->mRealBeforeTransform);
  EXPECT_EQ(image->mCalibrationUnit, kInverseNanometer);
  EXPECT_STREQ(image->mUnitStringX, "1/nm");
  EXPECT_FLOAT_EQ(image->mCalibrationX, 1.0f / (0.25f * 16));
  EXPECT_FLOAT_EQ(image->mCalibrationY, 1.0f / (0.5f * 8));
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 16 * image->mCalibrationX);
  EXPECT_EQ(image->mGamma, 105.0f);
  EXPECT_EQ(image->mComplexDisplayMode, kIntensity);

  image->IFFT(false);
  EXPECT_TRUE(image->mRealSpace);
  EXPECT_FALSE(image->mIsComplex);
  EXPECT_EQ(image->mCalibrationUnit, kNanometer);
  EXPECT_STREQ(image->mUnitStringY, "nm");
  EXPECT_FLOAT_EQ(image->mCalibrationX, 0.25f);
  EXPECT_FLOAT_EQ(image->mCalibrationY, 0.5f);
  EXPECT_EQ(image->mGamma, 75.0f);
  EXPECT_EQ(image->mComplexDisplayMode, kModulus);
  EXPECT_FALSE(image->mLogScale);
  EXPECT_LT(MaxDifference(*image->mArray, original), 1e-4);

  // The copy forms leave the image alone; the inverse copy is real again.
  std::unique_ptr<TImage> forward(image->FourierTransform());
  EXPECT_TRUE(image->mRealSpace);
  std::unique_ptr<TImage> back(forward->InverseFourierTransform());
  EXPECT_FALSE(back->mIsComplex);
  EXPECT_EQ(back->mComplexDisplayMode, kIntensity);
  EXPECT_LT(MaxDifference(*back->mArray, original), 1e-4);

  // Units without a reciprocal keep their calibration; only the physical size follows.
  image->mCalibrationUnit = kElectronVolt;
  image->mCalibrationX = 2.0f;
  image->UpdateTransformedCalibration();
  EXPECT_EQ(image->mCalibrationUnit, kElectronVolt);
  EXPECT_EQ(image->mCalibrationX, 2.0f);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 32.0f);
}

TEST(ImageFourier, FiltersOfACalibratedImageUseReciprocalAngstroms) {
  // 64 pixels of 0.1 nm: one frequency step is 1/64 per A. A radius of 0.2/A
  // keeps the wave at step 4 (0.0625/A) and removes the one at step 20
  // (0.3125/A); read as 1/nm it would remove both.
  for (int unit : {kNanometer, kAngstrom}) {
    auto image = TwoWaves(64, 4, 20);
    image->mCalibrationUnit = unit;
    image->mCalibrationX = image->mCalibrationY = unit == kNanometer ? 0.1f : 1.0f;
    image->AnnularLowPassFilter(0.2f, 0);
    EXPECT_NEAR(WaveAmplitude(*image, 4), 1.0, 1e-4) << unit;
    EXPECT_NEAR(WaveAmplitude(*image, 20), 0.0, 1e-4) << unit;
    EXPECT_EQ(image->mCalibrationUnit, unit) << "the calibration comes back";
    EXPECT_FALSE(image->mArray->isComplex);
  }
  // Uncalibrated (pixels of size 1): radii in 1/pixel, 20/64 passes 0.35.
  auto image = TwoWaves(64, 4, 20);
  image->AnnularLowPassFilter(0.35f, 0);
  EXPECT_NEAR(WaveAmplitude(*image, 20), 1.0, 1e-4);
  // Units other than lengths filter in 1/pixel of the image's own size.
  auto energy = TwoWaves(64, 4, 20);
  energy->mCalibrationUnit = kElectronVolt;
  energy->mCalibrationX = energy->mCalibrationY = 7.0f;
  energy->AnnularLowPassFilter(0.2f, 0);
  EXPECT_NEAR(WaveAmplitude(*energy, 4), 1.0, 1e-4);
  EXPECT_NEAR(WaveAmplitude(*energy, 20), 0.0, 1e-4);
}

TEST(ImageFourier, SharpAndCosineEdgesWeighTheSpectrumAsSpecified) {
  // Sharp low-pass at 3 steps: the element at exactly g = x stays.
  auto sharp = FlatSpectrum(16, 16);
  sharp->AnnularLowPassFilter(3.0f / 16.0f, 0);
  for (int v = -7; v <= 8; ++v)
    for (int u = -7; u <= 8; ++u)
      EXPECT_EQ(FrequencyValue(*sharp->mArray, u, v), u * u + v * v <= 9 ? 1.0f : 0.0f) << u << "," << v;
  EXPECT_FALSE(sharp->mRealSpace) << "a spectrum is only weighted";
  EXPECT_EQ(sharp->mArray->cachedMax, float(kStatisticNotComputed)) << "no stale statistics";

  // Cosine edge of parameter 1: width 4 steps beyond the radius of 8 steps.
  auto low = FlatSpectrum(64, 64);
  low->AnnularLowPassFilter(8.0f / 64.0f, 1);
  const float expectedLow[] = {1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f};
  for (int j = 8; j <= 13; ++j) EXPECT_NEAR(FrequencyValue(*low->mArray, j, 0), expectedLow[j - 8], 1e-5) << j;
  EXPECT_EQ(FrequencyValue(*low->mArray, 7, 0), 1.0f);

  // The high-pass edge is its mirror image below the radius.
  auto high = FlatSpectrum(64, 64);
  high->AnnularHighPassFilter(12.0f / 64.0f, 1, false);
  const float expectedHigh[] = {0.0f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f};
  for (int j = 7; j <= 12; ++j) EXPECT_NEAR(FrequencyValue(*high->mArray, j, 0), expectedHigh[j - 7], 1e-5) << j;

  // Band: steps 2 .. 4 along x pass.
  auto band = FlatSpectrum(16, 16);
  band->AnnularLowHighPassFilter(2.0f / 16.0f, 4.0f / 16.0f, false);
  for (int j = 0; j <= 6; ++j) EXPECT_EQ(FrequencyValue(*band->mArray, j, 0), j >= 2 && j <= 4 ? 1.0f : 0.0f) << j;

  // Every frequency is weighted on odd sizes too (the most negative one
  // included), and on a single row or column.
  for (const auto& [w, h] : {std::pair{5, 4}, std::pair{5, 5}, std::pair{4, 7}, std::pair{8, 1}, std::pair{1, 9}}) {
    auto odd = FlatSpectrum(w, h);
    odd->AnnularLowPassFilter(0.0f, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(Pixel(*odd, x, y), x == 0 && y == 0 ? 1.0f : 0.0f) << w << "x" << h << " at " << x << "," << y;
  }

  // Gaussian: exp(-g^2 / sigma^2).
  auto gauss = FlatSpectrum(32, 32);
  gauss->GaussianLowPassFilter(4.0f / 32.0f);
  EXPECT_NEAR(FrequencyValue(*gauss->mArray, 4, 0), std::exp(-1.0), 1e-6);
  EXPECT_NEAR(FrequencyValue(*gauss->mArray, -3, 4), std::exp(-25.0 / 16.0), 1e-6);
}

TEST(ImageFourier, FiltersKeepOrRemoveTheMeanAndTheKindOfImage) {
  auto source = PatternImage(32, 32);
  const double mean = MeanOf(*source);
  struct Case {
    const char* name;
    void (*apply)(TImage&);
    bool keepsMean;
  };
  const Case cases[] = {
      {"Gaussian low-pass", [](TImage& i) { i.GaussianLowPassFilter(0.05f); }, true},
      {"annular low-pass", [](TImage& i) { i.AnnularLowPassFilter(0.1f, 2); }, true},
      {"high-pass keeping the mean", [](TImage& i) { i.AnnularHighPassFilter(0.1f, 0, true); }, true},
      {"band-pass keeping the mean", [](TImage& i) { i.AnnularLowHighPassFilter(0.05f, 0.2f, true); }, true},
      {"Gaussian high-pass keeping the mean", [](TImage& i) { i.GaussianHighPassFilter(0.1f, true); }, true},
      {"high-pass", [](TImage& i) { i.AnnularHighPassFilter(0.1f, 1, false); }, false},
      {"band-pass", [](TImage& i) { i.AnnularLowHighPassFilter(0.05f, 0.2f, false); }, false},
      {"Gaussian high-pass", [](TImage& i) { i.GaussianHighPassFilter(0.1f, false); }, false},
  };
  for (const Case& c : cases) {
    TImage image(*source);
    image.mGamma = 80.0f;
    const int64_t before = TImage::sizeOfAllocatedImages.load();
    c.apply(image);
    EXPECT_NEAR(MeanOf(image), c.keepsMean ? mean : 0.0, 1e-4) << c.name;
    EXPECT_FALSE(image.mArray->isComplex) << c.name;
    EXPECT_FALSE(image.mIsComplex) << c.name;
    EXPECT_TRUE(image.mRealSpace) << c.name;
    EXPECT_EQ(image.mGamma, 80.0f) << c.name;
    EXPECT_EQ(image.mComplexDisplayMode, kModulus) << c.name;
    EXPECT_FALSE(image.mLogScale) << c.name;
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load(), before) << c.name;
  }
  // A complex direct-space image stays complex.
  TImage complexImage(*source);
  complexImage.ConvertingToComplex();
  complexImage.mArray->MakeComplex();
  complexImage.mIsComplex = true;
  complexImage.GaussianLowPassFilter(0.05f);
  EXPECT_TRUE(complexImage.mArray->isComplex);
  EXPECT_TRUE(complexImage.mIsComplex);
}

TEST(ImageFourier, PlanFormsGiveThePlanlessResult) {
  auto source = PatternImage(48, 32);
  FFTWFloatPlanPair plans(48, 32);
  ASSERT_TRUE(plans.isValid());
  struct Case {
    const char* name;
    void (*planless)(TImage&);
    void (*planned)(TImage&, fftwf_plan, fftwf_plan);
  };
  const Case cases[] = {
      {"annular low", [](TImage& i) { i.AnnularLowPassFilter(0.2f, 1); },
       [](TImage& i, fftwf_plan f, fftwf_plan b) { i.AnnularLowPassFilter(f, b, 0.2f, 1); }},
      {"annular high", [](TImage& i) { i.AnnularHighPassFilter(0.1f, 1, true); },
       [](TImage& i, fftwf_plan f, fftwf_plan b) { i.AnnularHighPassFilter(f, b, 0.1f, 1, true); }},
      {"band", [](TImage& i) { i.AnnularLowHighPassFilter(0.05f, 0.3f, false); },
       [](TImage& i, fftwf_plan f, fftwf_plan b) { i.AnnularLowHighPassFilter(f, b, 0.05f, 0.3f, false); }},
      {"Gaussian low", [](TImage& i) { i.GaussianLowPassFilter(0.1f); },
       [](TImage& i, fftwf_plan f, fftwf_plan b) { i.GaussianLowPassFilter(f, b, 0.1f); }},
      {"Gaussian high", [](TImage& i) { i.GaussianHighPassFilter(0.1f, false); },
       [](TImage& i, fftwf_plan f, fftwf_plan b) { i.GaussianHighPassFilter(f, b, 0.1f, false); }},
  };
  for (const Case& c : cases) {
    TImage a(*source), b(*source);
    c.planless(a);
    c.planned(b, plans.forward, plans.backward);
    EXPECT_FALSE(b.mArray->isComplex) << c.name;
    EXPECT_LT(MaxDifference(*a.mArray, *b.mArray), 1e-4) << c.name;
  }
}

TEST(ImageFourier, Butterworth) {
  EXPECT_DOUBLE_EQ(BUTTERWORTH(1.0, 3), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(BUTTERWORTH(0.0, 2), 1.0);

  // Transfer function: 1 at [0,0], 1/sqrt(2) at g = fc, falling with g.
  const int n = 64;
  const float sampling = 0.5f, cutOff = 0.25f;  // one step is 1/32 per A: fc at 8 steps
  std::unique_ptr<TImage> transfer(ButterWorthFilter(n, sampling, cutOff, 4));
  ASSERT_TRUE(transfer);
  EXPECT_EQ(transfer->mCalibrationUnit, kInverseAngstrom);
  EXPECT_FALSE(transfer->mRealSpace);
  EXPECT_FLOAT_EQ(transfer->mCalibrationX, 1.0f / 32.0f);
  EXPECT_FLOAT_EQ(Pixel(*transfer, 0, 0), 1.0f);
  EXPECT_NEAR(FrequencyValue(*transfer->mArray, 8, 0), 1.0 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(FrequencyValue(*transfer->mArray, 0, -8), 1.0 / std::sqrt(2.0), 1e-6);
  for (int j = 1; j <= 32; ++j) EXPECT_LE(FrequencyValue(*transfer->mArray, j, 0), FrequencyValue(*transfer->mArray, j - 1, 0));
  EXPECT_LT(FrequencyValue(*transfer->mArray, 12, 0), FrequencyValue(*transfer->mArray, 10, 0));
  EXPECT_LT(FrequencyValue(*transfer->mArray, 32, 0), 0.01f);

  // An image with reciprocal units is weighted as it stands: ones become the transfer function.
  std::vector<float> ones(size_t(n) * n, 1.0f);
  TImage spectrum(n, n, ones.data(), 90.0f, FloatData);
  spectrum.mCalibrationUnit = kInverseAngstrom;
  spectrum.mCalibrationX = spectrum.mCalibrationY = 1.0f / 32.0f;
  ASSERT_TRUE(ApplyButterWorthFilter(&spectrum, cutOff, 4));
  EXPECT_LT(MaxDifference(*spectrum.mArray, *transfer->mArray), 1e-6);

  // In place on a pixel-calibrated image a cut-off below 16 means 0.665 * w/2 pixels.
  auto source = PatternImage(32, 32);
  TImage inPlace(*source);
  inPlace.butterWorthFilter(1.5f, 2);
  std::unique_ptr<TImage> expected(source->ButterWorthFilter(float(0.665 * 0.5 * 32), 2));
  ASSERT_TRUE(expected);
  EXPECT_LT(MaxDifference(*inPlace.mArray, *expected->mArray), 1e-5);
  EXPECT_NEAR(MeanOf(inPlace), MeanOf(*source), 1e-4) << "weight 1 at zero frequency";
  // Calibrated in A, the cut-off is taken as it stands, in 1/A.
  TImage angstrom(*source);
  angstrom.mCalibrationUnit = kAngstrom;
  angstrom.butterWorthFilter(1.5f, 2);
  std::unique_ptr<TImage> direct(source->ButterWorthFilter(1.5f, 2));
  EXPECT_LT(MaxDifference(*angstrom.mArray, *direct->mArray), 1e-5);
}

TEST(ImageFourier, RemoveCCDDefectsReplacesHotAndNegativePixels) {
  // 7 x 7 of 10 with a little texture; hot pixels far above the threshold.
  auto flat = [] {
    std::vector<float> v(49);
    for (int i = 0; i < 49; ++i) v[size_t(i)] = 10.0f + float(i % 3);
    return v;
  };
  {
    std::vector<float> v = flat();
    v[3 * 7 + 3] = 1000.0f;  // centre
    v[0] = 1000.0f;          // corner
    v[6 * 7 + 2] = -5.0f;    // negative
    TImage image(7, 7, v.data(), 90.0f, FloatData);
    const std::vector<float> before = flat();
    image.RemoveCCDDefects(2.0f);
    auto at = [&](int x, int y) { return before[size_t(y * 7 + x)]; };
    EXPECT_FLOAT_EQ(Pixel(image, 3, 3), (at(2, 3) + at(4, 3) + at(3, 2) + at(3, 4)) / 4.0f);
    EXPECT_FLOAT_EQ(Pixel(image, 0, 0), (at(1, 0) + at(0, 1)) / 2.0f);
    EXPECT_FLOAT_EQ(Pixel(image, 2, 6), (at(1, 6) + at(3, 6) + at(2, 5)) / 3.0f);
    EXPECT_FLOAT_EQ(Pixel(image, 1, 1), at(1, 1)) << "good pixels stay";
    EXPECT_NE(image.mMean, kStatisticNotComputed);
  }
  {
    // Two hot pixels side by side: the second counts the repaired first.
    std::vector<float> v = flat();
    v[3 * 7 + 3] = v[3 * 7 + 4] = 1000.0f;
    TImage image(7, 7, v.data(), 90.0f, FloatData);
    const std::vector<float> b = flat();
    image.RemoveCCDDefects(1.0f);
    const float first = (b[3 * 7 + 2] + b[2 * 7 + 3] + b[4 * 7 + 3]) / 3.0f;
    EXPECT_FLOAT_EQ(Pixel(image, 3, 3), first);
    EXPECT_FLOAT_EQ(Pixel(image, 4, 3), (first + b[3 * 7 + 5] + b[2 * 7 + 4] + b[4 * 7 + 4]) / 4.0f);
  }
  {
    // A single negative pixel with no acceptable neighbour keeps its value.
    const float v[] = {-1.0f};
    TImage image(1, 1, v, 90.0f, FloatData);
    image.RemoveCCDDefects(3.0f);
    EXPECT_EQ(Pixel(image, 0, 0), -1.0f);
  }
}

namespace {

std::vector<float> ReadFloats(const char* fixture, size_t count) {
  std::vector<float> v(count);
  QFile f(SourceTreePath(QStringLiteral("tests/image/fixtures/") + QLatin1String(fixture)));
  if (!f.open(QIODevice::ReadOnly) || f.read(reinterpret_cast<char*>(v.data()), qint64(count * sizeof(float))) !=
                                          qint64(count * sizeof(float)))
    v.clear();
  return v;
}

} // namespace

// The Gaussian low-pass of a periodic image equals numpy's evaluation of the
// filter's transfer function exp(-g^2 / s^2) on every frequency of the grid,
// on odd sizes as on even ones; on the even size it is scipy.ndimage's
// Gaussian in wrap mode (tests/image/fixtures/make_fourier_filter_references.py).
TEST(ImageFourier, GaussianLowPassEqualsItsTransferFunctionOnOddAndEvenSizes) {
  struct Case {
    int w, h;
    const char *in, *expected;
  } cases[] = {
      {51, 37, "fourier_51x37_in.raw", "fourier_51x37_gauss.raw"},
      {45, 45, "fourier_45x45_in.raw", "fourier_45x45_gauss.raw"},
      {64, 48, "fourier_64x48_in.raw", "fourier_64x48_gauss.raw"},
      {64, 48, "fourier_64x48_in.raw", "fourier_64x48_scipy.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const size_t n = size_t(c.w) * c.h;
    std::vector<float> in = ReadFloats(c.in, n), expected = ReadFloats(c.expected, n);
    ASSERT_EQ(in.size(), n);
    ASSERT_EQ(expected.size(), n);
    TImage image(c.w, c.h, in.data(), 90.0f, FloatData);
    image.GaussianLowPassFilter(0.1125f);
    ASSERT_FALSE(image.IsComplex());
    const float peak = *std::max_element(expected.begin(), expected.end());
    double worst = 0.0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, double(std::fabs(image.GetArray()->data[i] - expected[i])));
    EXPECT_LT(worst, 1e-5 * peak);
  }
}
