#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "ImageTestSupport.h"
#include "core/Platform.h"
#include "core/numeric/OutOfMemory.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/EngineThreadCount.h"
#include "image/ImagePalette.h"
#include "image/TDisplaySettings.h"
#include "image/TImage.h"

namespace {

int indexAt(const TImage& image, int x, int y) { return image.GetQImage()->pixelIndex(x, y); }

} // namespace

TEST(ImageDisplay, LookUpTableCases) {
  struct Case {
    const char* name;
    float contrast, brightness;
    int (*expected)(int);
  };
  const Case cases[] = {
      {"identity", 1.0f, 0.5f, [](int i) { return i; }},
      {"inverse", -1.0f, 0.5f, [](int i) { return 255 - i; }},
      {"constant", 0.0f, 0.5f, [](int) { return 255; }},
      {"brighter", 1.0f, 0.75f, [](int i) { return std::min(255, i + 128); }},
      {"steeper", 2.0f, 0.5f, [](int i) { return int(std::lround(std::clamp(2 * i - 127.5, 0.0, 255.0))); }},
  };
  TImage image(2, 2, nullptr, 90.0f, FloatData);
  for (const Case& c : cases) {
    image.mContrast = c.contrast;
    image.mBrightness = c.brightness;
    image.GenerateLUT();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(image.mLUT[i], c.expected(i)) << c.name << " " << i;
  }
}

TEST(ImageDisplay, ConstantImageUsesTheFirstOrLastEntry) {
  auto image = RealImage(3, 2, {5, 5, 5, 5, 5, 5});
  image->mContrast = -1.0f;  // entry 0 is 255, entry 255 is 0
  image->mDisplayed = true;
  image->Update(true);
  image->GenerateLUT();
  image->ApplyLUT();
  ASSERT_NE(image->GetQImage(), nullptr);
  EXPECT_EQ(image->mWhiteLimit - image->mBlackLimit, 0.0f);
  EXPECT_EQ(indexAt(*image, 2, 1), image->mLUT[0]);
  EXPECT_EQ(image->mHistogram[0], 6u);

  image->mWhiteBackground = true;
  image->Update(true);
  EXPECT_EQ(indexAt(*image, 0, 0), image->mLUT[255]);
}

TEST(ImageDisplay, MappingOfLimitsAndHistogram) {
  auto image = RealImage(3, 1, {-5, 10, 20});
  image->mDisplayed = true;
  image->Update(true);
  image->UpdateLUT(1.0f, 0.5f, 0.0f, 20.0f);
  EXPECT_EQ(indexAt(*image, 0, 0), 0);
  EXPECT_EQ(indexAt(*image, 1, 0), 128);  // 127.5 rounds away from zero
  EXPECT_EQ(indexAt(*image, 2, 0), 255);
  EXPECT_EQ(image->mHistogram[0], 1u);
  EXPECT_EQ(image->mHistogram[16], 1u);
  EXPECT_EQ(image->mHistogram[31], 1u);
}

// Contrast and brightness steps map the kept grey levels through the new
// table; new pixels (after Update) and new limits are rendered afresh.
TEST(ImageDisplay, LookUpTableStepsFollowPixelsAndLimits) {
  auto image = RealImage(3, 1, {0, 10, 20});
  image->mDisplayed = true;
  image->Update(true);
  image->UpdateLUT(-1.0f, 0.5f, 0.0f, 20.0f);
  EXPECT_EQ(indexAt(*image, 0, 0), 255);
  EXPECT_EQ(indexAt(*image, 2, 0), 0);
  image->UpdateLUT(1.0f, 0.5f, 0.0f, 20.0f);
  EXPECT_EQ(indexAt(*image, 1, 0), 128);
  EXPECT_EQ(image->mHistogram[16], 1u); // counted once per step, not added up
  EXPECT_EQ(image->mHistogram[0] + image->mHistogram[16] + image->mHistogram[31], 3u);

  image->GetArray()->data[1] = 20.0f;
  image->Update(true);
  image->UpdateLUT(1.0f, 0.5f, 0.0f, 20.0f);
  EXPECT_EQ(indexAt(*image, 1, 0), 255);
  image->UpdateLUT(1.0f, 0.5f, 0.0f, 40.0f);
  EXPECT_EQ(indexAt(*image, 1, 0), 128);
}

TEST(ImageDisplay, WideRangeSwitchesToLogScale) {
  auto image = RealImage(3, 3, {0, 2e6f});
  image->mDisplayed = true;
  image->Update(true);
  EXPECT_TRUE(image->mLogScale);
  EXPECT_NEAR(image->mMaximum, std::log(2e6 + 1), 1e-3);
}

TEST(ImageDisplay, FourierSurveyIgnoresTheCentreAndSmallValues) {
  TImage image(4, 4, nullptr, 90.0f, FloatData);
  image.mRealSpace = false;
  image.mArray->storageMode = RealSpaceStorage;
  for (int i = 0; i < 16; ++i) image.mArray->data[i] = 2.0f;
  image.mArray->data[2 * 4 + 2] = 1000.0f;  // the centre pixel
  image.mArray->data[0] = 0.005f;           // at or below 0.01: not in the means
  image.setImageStatistics();
  EXPECT_FLOAT_EQ(image.mMaximum, 2.0f);
  EXPECT_FLOAT_EQ(image.mMinimum, 0.005f);
  // The cross-hair mean includes the centre; the maximum does not.
  EXPECT_FLOAT_EQ(image.mCrossHairMinimum, (6 * 2.0f + 1000.0f) / 7.0f);
  EXPECT_FLOAT_EQ(image.mCrossHairMaximum, 2.0f);
}

TEST(ImageDisplay, SurveyModesAndFallbacks) {
  // A flat cross-hair on a varied image: cross-hair mode falls back to the entire image.
  TImage image(5, 5, nullptr, 90.0f, FloatData);
  for (int i = 0; i < 25; ++i) image.mArray->data[i] = float(i % 7);
  for (int x = 0; x < 5; ++x) image.mArray->data[2 * 5 + x] = 3.0f;
  for (int y = 0; y < 5; ++y) image.mArray->data[y * 5 + 2] = 3.0f;
  image.mSurveyMode = kSurveyCrossHair;
  image.setImageStatistics();
  EXPECT_EQ(image.mSurveyMode, kSurveyEntireImage);
  EXPECT_FLOAT_EQ(image.mBlackLimit, image.mEntireImageMinimum);

  // The central region fixes the limits for later surveys.
  TImage central(4, 4, nullptr, 90.0f, FloatData);
  for (int i = 0; i < 16; ++i) central.mArray->data[i] = float(i);
  central.mSurveyMode = kSurveyCentralRegion;
  central.setImageStatistics();
  EXPECT_TRUE(central.mLimitsFixed);
  const float black = central.mBlackLimit, white = central.mWhiteLimit;
  EXPECT_LT(black, white);
  for (int i = 0; i < 16; ++i) central.mArray->data[i] = float(100 * i);
  central.setImageStatistics();
  EXPECT_FLOAT_EQ(central.mBlackLimit, black);
  EXPECT_FLOAT_EQ(central.mWhiteLimit, white);
}

TEST(ImageDisplay, SharedDisplaySettingsGiveContrastAndLimits) {
  TDisplaySettings settings;
  settings.contrast = 2.0f;
  settings.brightness = 0.25f;
  settings.limitsFree = false;
  settings.blackLimit = 1.0f;
  settings.whiteLimit = 3.0f;
  auto image = RealImage(2, 1, {0, 10});
  image->mDisplaySettings = &settings;
  image->setImageStatistics();
  EXPECT_TRUE(image->mLimitsFixed);
  EXPECT_FLOAT_EQ(image->mBlackLimit, 1.0f);
  EXPECT_FLOAT_EQ(image->mContrast, 2.0f);
}

TEST(ImageDisplay, ExportScalingWithFixedLimits) {
  auto image = RealImage(3, 1, {5, 15, 25});
  image->SetBlackAndWhiteLimits(10.0f, 20.0f);
  image->SetGrayScaleContrast(255);
  EXPECT_FLOAT_EQ(Pixel(*image, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(Pixel(*image, 1, 0), 127.5f);
  EXPECT_FLOAT_EQ(Pixel(*image, 2, 0), 255.0f);

  auto free = RealImage(3, 1, {2, 4, 6});
  free->SetGrayScaleContrast(65535);
  EXPECT_FLOAT_EQ(Pixel(*free, 1, 0), 32767.5f);
  EXPECT_FLOAT_EQ(free->mWhiteLimit, 6.0f);
}

TEST(ImageDisplay, ZoomAndTiling) {
  auto image = RealImage(2, 2, {1, 2, 3, 4});
  EXPECT_TRUE(image->AdjustZoom(1.0f));
  EXPECT_TRUE(image->AdjustNumberOfUnits(1, 1));
  EXPECT_EQ(image->mWidth, 2);
  const int64_t before = TImage::sizeOfAllocatedImages;
  EXPECT_TRUE(image->AdjustNumberOfUnits(2, 3));
  EXPECT_EQ(image->mWidth, 4);
  EXPECT_EQ(image->mHeight, 6);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - before, 4 * (24 - 4));
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 4.0f);
  EXPECT_FLOAT_EQ(Pixel(*image, 3, 5), 4.0f);
  EXPECT_FLOAT_EQ(Pixel(*image, 2, 4), 1.0f);

  image->mPhysicalWidth = 8.0f;
  image->mPhysicalHeight = 12.0f;
  EXPECT_TRUE(image->AdjustZoom(0.5f));
  EXPECT_EQ(image->mArray->width, 2);
  EXPECT_FLOAT_EQ(image->mCalibrationX, 4.0f);
  // The image's pixel counts follow its array, shrinking and growing.
  EXPECT_EQ(image->mWidth, 2);
  EXPECT_EQ(image->mHeight, 3);
  EXPECT_TRUE(image->AdjustZoom(2.0f));
  EXPECT_EQ(image->mWidth, 4);
  EXPECT_EQ(image->mHeight, 6);
  EXPECT_EQ(image->mArray->height, 6);
  EXPECT_FLOAT_EQ(image->mPhysicalWidth, 8.0f);
  // A zoom that leaves no pixel, or is no factor at all, fails and changes nothing.
  for (float zoom : {0.01f, 0.0f, -2.0f}) {
    EXPECT_FALSE(image->AdjustZoom(zoom)) << zoom;
    EXPECT_EQ(image->mWidth, 4) << zoom;
  }
}

TEST(ImageDisplay, ObliqueRenderingHasTheDisplaySizeAndFillsTheMargins) {
  TImage image(100, 100, nullptr, 60.0f, FloatData);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) image.mArray->data[y * 100 + x] = float(x);
  image.mDisplayed = true;
  image.Update(true);
  ASSERT_NE(image.GetQImage(), nullptr);
  EXPECT_EQ(image.GetQImage()->width(), 150);
  EXPECT_EQ(image.GetQImage()->height(), 87);
  // Bottom-left corner lies outside the parallelogram: the grey level of the maximum.
  const float t = std::clamp((image.mMaximum - image.mBlackLimit) / (image.mWhiteLimit - image.mBlackLimit), 0.0f, 1.0f);
  EXPECT_EQ(indexAt(image, 0, 86), image.mLUT[int(std::lround(t * 255))]);
  // Left end of the top row is the image's first column.
  EXPECT_EQ(indexAt(image, 0, 0), 0);
}

TEST(ImageDisplay, RenderedTestPattern) {
  EnsureGuiApplication();
  // Rings and a ramp, shown straight and with oblique axes, grey and rainbow.
  const int n = 128;
  auto make = [&](float gamma) {
    auto image = std::make_unique<TImage>(n, n, nullptr, gamma, FloatData);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double r = std::hypot(x - n / 2.0, y - n / 2.0);
        image->mArray->data[y * n + x] = float(std::cos(r / 4.0) * 0.5 + x / double(n));
      }
    image->mDisplayed = true;
    image->Update(true);
    return image;
  };
  auto straight = make(90.0f);
  auto oblique = make(120.0f);
  auto colour = make(90.0f);
  SetRainbowPalette(colour.get());
  QImage canvas(3 * (n + 60) + 10, n + 20, QImage::Format_RGB32);
  canvas.fill(Qt::darkGray);
  {
    QPainter painter(&canvas);
    int left = 10;
    for (TImage* image : {straight.get(), oblique.get(), colour.get()}) {
      const TRect display = image->imageRect();
      TRect destination(left, 10, left + display.right, 10 + display.bottom);
      image->Draw(painter, destination, false);
      left += display.right + 15;
    }
  }
  SaveRendering(canvas, QStringLiteral("image_test_pattern"));
  EXPECT_EQ(oblique->GetQImage()->width(), int(std::lround(n + n * std::cos(M_PI / 3))));
  EXPECT_EQ(oblique->GetQImage()->height(), int(std::lround(n * std::sin(M_PI / 3))));
  // The centre of the straight pattern is a bright ring centre, its left edge darker.
  const QRgb centre = canvas.pixel(10 + n / 2, 10 + n / 2);
  EXPECT_GT(qGray(centre), 100);
  int coloured = 0;
  const int colourLeft = 10 + n + 15 + oblique->imageRect().right + 15;
  for (int x = colourLeft; x < colourLeft + n; ++x) {
    const QRgb c = canvas.pixel(x, 10 + n / 2);
    if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ++coloured;
  }
  EXPECT_GT(coloured, n / 2);
}

// The display picture of a transform in FFT order shows the log of its centred
// intensity, whatever the size parity (the centring is done in one pass).
// The display of a fresh transform (log of the centred intensity, axes
// cleared) and its survey, made in one pass in blocks of 65536 values: small
// sizes, odd ones, and one whose blocks end inside rows, on one and four
// threads. The survey is checked against the shown values themselves.
TEST(ImageDisplay, TransformShowsTheCentredLogIntensityAndItsSurvey) {
  for (const auto& [w, h] : {std::pair{8, 6}, std::pair{7, 5}, std::pair{1, 4}, std::pair{301, 230}}) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " on " + std::to_string(threads));
      const ThreadCount count(threads);
      std::vector<float> values(size_t(w) * h);
      for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 37) % 11) - 3.0f;
      TImage image(w, h, values.data(), 90.0f, FloatData);
      image.FFT();
      ASSERT_EQ(image.mComplexDisplayMode, kIntensity);
      image.setImageStatistics();
      ASSERT_NE(image.mDisplayArray, nullptr);
      TArray expected(*image.GetArray());
      expected.Intensity(false);
      expected.ConvertToRealSpaceStorage();
      float m = 1e30f;
      for (int i = 0; i < expected.count; ++i) m = std::min(m, expected.data[i]);
      for (int i = 0; i < expected.count; ++i)
        expected.data[i] = std::log(expected.data[i] - std::min(m, 0.0f) + 1.0f);
      const TArray& shown = *image.mDisplayArray;
      ASSERT_EQ(shown.count, expected.count);
      for (int i = 0; i < shown.count; ++i) ASSERT_FLOAT_EQ(shown.data[i], expected.data[i]) << i;

      // The survey: the largest beside the centre, the least, and the mean
      // of the values above 0.01 for the entire image's limits.
      const int centre = (h / 2) * w + w / 2;
      float least = 1e25f, largest = -1e25f;
      double sum = 0.0;
      int above = 0;
      for (int i = 0; i < shown.count; ++i) {
        least = std::min(least, shown.data[i]);
        if (i != centre) largest = std::max(largest, shown.data[i]);
        if (shown.data[i] > 0.01f) {
          sum += shown.data[i];
          ++above;
        }
      }
      const double mean = above ? sum / above : 0.0;
      EXPECT_EQ(image.mMinimum, least);
      EXPECT_EQ(image.mMaximum, largest);
      EXPECT_EQ(image.mEntireImageMaximum, largest);
      EXPECT_NEAR(image.mEntireImageMinimum, mean + 0.2 * (largest - mean), 1e-5 * std::fabs(largest));
    }
  }
}

// The grey levels of every pixel, in parts of rows on four threads: values
// below, between and above the limits and not a number (level 0), and the
// 32-bin histogram, through the identity table and another, in turn with
// the same limits (the kept levels mapped anew) and with new ones.
TEST(ImageDisplay, EveryPixelsLevelAndBinOnManyThreads) {
  const ThreadCount count(4);
  constexpr int w = 203, h = 70;
  TImage image(w, h, nullptr, 90.0f, FloatData);
  float* v = image.GetArray()->data;
  for (int i = 0; i < w * h; ++i) v[i] = float((i * 7919) % 1301) * 0.1f - 10.0f;
  v[5] = std::nanf("");
  v[w * h - 1] = std::nanf("");
  image.mDisplayed = true;
  image.Update(true);
  struct Step {
    float contrast, black, white;
  };
  for (const Step& step : {Step{1.0f, 3.0f, 97.5f}, Step{-1.0f, 3.0f, 97.5f}, Step{1.0f, 3.0f, 97.5f},
                           Step{-1.0f, -5.0f, 50.0f}, Step{0.5f, -5.0f, 50.0f}, Step{1.0f, 0.0f, 120.0f}}) {
    SCOPED_TRACE("contrast " + std::to_string(step.contrast) + ", limits " + std::to_string(step.black) + " " +
                 std::to_string(step.white));
    image.UpdateLUT(step.contrast, 0.5f, step.black, step.white);
    uint32_t bins[32] = {};
    std::vector<int> levels(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) {
      const float t =
          std::isnan(v[i]) ? 0.0f : std::clamp((v[i] - step.black) / (step.white - step.black), 0.0f, 1.0f);
      levels[size_t(i)] = int(t * 255.0f + 0.5f);
      ++bins[std::min(int(t * 32.0f), 31)];
    }
    for (int i = 0; i < w * h; ++i)
      ASSERT_EQ(indexAt(image, i % w, i / w), image.mLUT[levels[size_t(i)]] & 0xFF) << i;
    for (int b = 0; b < 32; ++b) EXPECT_EQ(image.mHistogram[b], bins[b]) << b;
  }
}

// A picture the memory cannot hold (here: an address-space limit just above
// what the process uses) is said once, with its size ("Out of Memory while
// drawing the 4096 x 17409 picture: 68.0 MB asked for"), and leaves an
// empty picture that drawing does not try again.
TEST(ImageDisplay, APictureTheMemoryCannotHoldIsSaid) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  // A picture larger than any free block the allocator keeps, in its main
  // heap or in the 64 MB heaps of its other arenas, which a failed
  // allocation tries next: it needs new address space.
  const int w = 4096, h = int((std::max<size_t>(mallinfo2().fordblks, 64u << 20) + (4u << 20)) / w) + 1;
  TImage image(w, h, nullptr, 90.0f, FloatData);
  for (int64_t i = 0; i < int64_t(w) * h; i += 7) image.GetArray()->data[i] = float(i % 5);
  image.setImageStatistics();
  ASSERT_EQ(image.GetQImage(), nullptr);
  CapturingMessageSink sink;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(AddressSpaceInUseBytes() + (4 << 20));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  image.CreateQImage(false);
  QImage drawn(8, 8, QImage::Format_RGB32);
  {
    QPainter painter(&drawn);
    TRect target(0, 0, 8, 8);
    image.Draw(painter, target, true);
  }
  setrlimit(RLIMIT_AS, &saved);
  ASSERT_NE(image.GetQImage(), nullptr);
  EXPECT_TRUE(image.GetQImage()->isNull());
  EXPECT_EQ(sink.messages(), QStringList{OutOfMemoryText(QStringLiteral("drawing the %1 x %2 picture").arg(w).arg(h),
                                                        int64_t(w) * h)});
  image.CreateQImage(false);
  EXPECT_FALSE(image.GetQImage()->isNull());
#endif
}

// The survey of a new picture keeps the statistics it made of the pixels in
// the pixel array, for the image control panel and the statistics calls that
// follow: a real image and a transform (the moduli of its complex values).
TEST(ImageDisplay, TheSurveyKeepsThePixelStatisticsItMade) {
  std::vector<float> values(12 * 10);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 29) % 17) - 5.0f;
  for (const bool transform : {false, true}) {
    SCOPED_TRACE(transform ? "transform" : "real");
    TImage image(12, 10, values.data(), 90.0f, FloatData);
    if (transform) {
      ASSERT_TRUE(image.FFT());
    }
    image.setImageStatistics();
    TArray& a = *image.GetArray();
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < a.count; ++i) {
      const float v = a.isComplex ? std::hypot(a.data[2 * i], a.data[2 * i + 1]) : a.data[i];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_FLOAT_EQ(a.cachedMin, lo);
    EXPECT_FLOAT_EQ(a.cachedMax, hi);
    EXPECT_EQ(a.cachedMean, image.mMean);
    EXPECT_EQ(a.cachedStdv, image.mStandardDeviation);
  }
}

namespace {

// The images of make_nan_display_references.py: a ramp 1 + 31 x + 51 y and
// integer noise (i * 2654435761) mod 1000, with the pixels that are no
// finite number.
std::unique_ptr<TImage> RampImage(int w, int h) {
  auto image = std::make_unique<TImage>(w, h, nullptr, 90.0f, FloatData);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->GetArray()->data[y * w + x] = float(1 + 31 * x + 51 * y);
  return image;
}

std::unique_ptr<TImage> NoiseImage(int w, int h) {
  auto image = std::make_unique<TImage>(w, h, nullptr, 90.0f, FloatData);
  for (int64_t i = 0; i < int64_t(w) * h; ++i)
    image->GetArray()->data[i] = float((uint64_t(i) * 2654435761u) % 1000u);
  return image;
}

void SetPixel(TImage& image, int x, int y, float value) { image.GetArray()->data[y * image.GetArray()->width + x] = value; }

// Every pixel drawn at the level the limits give it; a NaN pixel at level 0,
// an infinity at 0 or 255. Returns the mean grey of the picture.
double ExpectLevelsOfTheLimits(const TImage& image) {
  const TArray& a = *image.GetArray();
  const float black = image.mBlackLimit, white = image.mWhiteLimit;
  double sum = 0.0;
  int wrong = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const float v = a.data[y * a.width + x];
      const float t = std::isnan(v) ? 0.0f : std::clamp((v - black) / (white - black), 0.0f, 1.0f);
      const int level = indexAt(image, x, y);
      if (level != int(t * 255.0f + 0.5f) && wrong++ == 0)
        ADD_FAILURE() << "pixel " << x << " " << y << " of " << v << " at level " << level;
      sum += level;
    }
  EXPECT_EQ(wrong, 0);
  return sum / (double(a.width) * a.height);
}

} // namespace

// One NaN pixel, a few, a block of them, an infinity: the limits are the
// finite pixels' (numpy's nanmean and nanstd, clipped to nanmin and nanmax),
// the picture is drawn between them, and a NaN pixel at one fixed level;
// the mean and deviation of the image keep numpy's answers for every pixel.
TEST(ImageDisplay, PixelsThatAreNoFiniteNumberLeaveThePictureToTheOthers) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    double black, white;  // make_nan_display_references.py
    std::unique_ptr<TImage> (*make)();
  };
  const Case cases[] = {
      {"ramp, one NaN", 1, 2239, [] { auto i = RampImage(37, 23); SetPixel(*i, 18, 11, nan); return i; }},
      {"ramp, three NaN", 32, 2208,
       [] {
         auto i = RampImage(37, 23);
         SetPixel(*i, 0, 0, nan);
         SetPixel(*i, 18, 11, nan);
         SetPixel(*i, 36, 22, nan);
         return i;
       }},
      {"noise, NaN block", 0, 999,
       [] {
         auto i = NoiseImage(400, 300);
         for (int y = 100; y < 110; ++y)
           for (int x = 200; x < 210; ++x) SetPixel(*i, x, y, nan);
         return i;
       }},
      {"noise, NaN block, hot and cold pixel", -528.538425, 1527.71145,
       [] {
         auto i = NoiseImage(400, 300);
         for (int y = 100; y < 110; ++y)
           for (int x = 200; x < 210; ++x) SetPixel(*i, x, y, nan);
         SetPixel(*i, 3, 3, 50000.0f);
         SetPixel(*i, 4, 4, -40000.0f);
         return i;
       }},
      {"ramp, inf and NaN", 1, 2239,
       [] {
         auto i = RampImage(37, 23);
         SetPixel(*i, 7, 5, inf);
         SetPixel(*i, 7, 6, -inf);
         SetPixel(*i, 7, 7, nan);
         return i;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = c.make();
    image->mSurveyMode = kSurveyEntireImage;
    image->mDisplayed = true;
    image->Update(true);
    ASSERT_NE(image->GetQImage(), nullptr);
    EXPECT_FALSE(image->mLogScale);
    EXPECT_NEAR(image->mBlackLimit, c.black, 1e-4 * std::max(1.0, std::fabs(c.black)));
    EXPECT_NEAR(image->mWhiteLimit, c.white, 1e-4 * std::fabs(c.white));
    const double grey = ExpectLevelsOfTheLimits(*image);
    EXPECT_GT(grey, 100.0);
    EXPECT_TRUE(std::isnan(image->mMean));
    EXPECT_TRUE(std::isnan(image->GetArray()->Mean()));
    // The cross-hair survey takes the finite pixels of its row and column.
    image->mSurveyMode = kSurveyCrossHair;
    image->mLimitsFixed = false;
    image->Update(true);
    EXPECT_TRUE(std::isfinite(image->mBlackLimit) && std::isfinite(image->mWhiteLimit));
    EXPECT_LT(image->mBlackLimit, image->mWhiteLimit);
  }
}

// A wide range with NaN and infinite pixels: the log display is chosen by
// the finite range and surveyed without them.
TEST(ImageDisplay, TheLogDisplayOfAWideRangeLeavesOutTheValuesThatAreNoNumber) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto image = RealImage(4, 2, {0, 2e6f, nan, inf, 5, -inf, 1e3f, 7});
  image->mDisplayed = true;
  image->Update(true);
  EXPECT_TRUE(image->mLogScale);
  EXPECT_NEAR(image->mMaximum, std::log(2e6 + 1), 1e-3);
  EXPECT_TRUE(std::isfinite(image->mBlackLimit) && std::isfinite(image->mWhiteLimit));
  EXPECT_LT(image->mBlackLimit, image->mWhiteLimit);
  EXPECT_EQ(indexAt(*image, 1, 0), 255);  // 2e6 at the top of the finite range
  EXPECT_EQ(indexAt(*image, 2, 0), 0);    // NaN
}

// All NaN but one pixel, and all NaN: one level for the whole picture, no
// limit that is no number; a transform of NaN likewise.
TEST(ImageDisplay, AnImageWithoutTwoFiniteValuesIsDrawnAtOneLevel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const bool onePixel : {true, false}) {
    SCOPED_TRACE(onePixel ? "all NaN but one" : "all NaN");
    TImage image(9, 7, nullptr, 90.0f, FloatData);
    std::fill_n(image.GetArray()->data, 63, nan);
    if (onePixel) SetPixel(image, 4, 3, 17.5f);
    image.mDisplayed = true;
    image.Update(true);
    ASSERT_NE(image.GetQImage(), nullptr);
    EXPECT_FLOAT_EQ(image.mBlackLimit, onePixel ? 17.5f : 0.0f);
    EXPECT_FLOAT_EQ(image.mWhiteLimit, image.mBlackLimit);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(indexAt(image, x, y), indexAt(image, 0, 0));
  }
  TImage transform(8, 8, nullptr, 90.0f, FloatData);
  std::fill_n(transform.GetArray()->data, 64, nan);
  transform.mRealSpace = false;
  transform.GetArray()->storageMode = RealSpaceStorage;
  transform.mDisplayed = true;
  transform.Update(true);
  EXPECT_TRUE(std::isfinite(transform.mBlackLimit) && std::isfinite(transform.mWhiteLimit));
}
