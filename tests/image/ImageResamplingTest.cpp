#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "ProcessingTestImages.h"
#include "image/ImageGrid.h"
#include "image/ImageResampling.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/MachineMemoryLeft.h"

namespace {

// A w x h real image with pixel (x, y) = f(x, y).
template <typename F>
std::unique_ptr<TImage> ImageOfFunction(int w, int h, F f) {
  std::vector<float> v(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[size_t(y) * w + x] = float(f(x, y));
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

void Calibrate(TImage& image, CalibrationUnit unit, float cx, float cy) {
  image.mCalibrationUnit = unit;
  image.UpdateCalibrationUnitString();
  image.mCalibrationX = cx;
  image.mCalibrationY = cy;
  image.mPhysicalWidth = cx * image.mWidth;
  image.mPhysicalHeight = cy * image.mHeight;
}

// The byte count of a w x h image's pixels.
int64_t Bytes(int w, int h, bool complex) { return int64_t(w) * h * (complex ? 8 : 4); }

} // namespace

TEST(ImageResampling, ReSizeByFourierOrBilinearInterpolation) {
  // Band-limited (no Nyquist content), so Fourier interpolation reproduces the samples.
  auto pattern = ImageOfFunction(100, 100, [](int x, int y) {
    return 10 + std::cos(2 * M_PI * 3 * x / 100) + std::sin(2 * M_PI * (2 * x + 5 * y) / 100);
  });
  const double mean = MeanOf(*pattern);
  {
    TImage image(*pattern);
    Calibrate(image, kNanometer, 0.2f, 0.2f);
    const int64_t before = TImage::sizeOfAllocatedImages.load();
    ASSERT_TRUE(image.ReSize(200, 200));
    EXPECT_EQ(image.mWidth, 200);
    EXPECT_EQ(image.mArray->height, 200);
    EXPECT_FALSE(image.mArray->isComplex);
    EXPECT_EQ(image.mArray->storageMode, RealSpaceStorage);
    EXPECT_NEAR(MeanOf(image), mean, 1e-4) << "Fourier interpolation keeps the mean";
    // Band-limited: every second new pixel is an old one.
    EXPECT_NEAR(Pixel(image, 40, 60), Pixel(*pattern, 20, 30), 1e-4);
    EXPECT_FLOAT_EQ(image.mCalibrationX, 0.1f);
    EXPECT_FLOAT_EQ(image.mPhysicalWidth, 20.0f);
    EXPECT_TRUE(image.mSizeChanged);
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, Bytes(200, 200, false) - Bytes(100, 100, false));
  }
  {
    TImage image(*pattern);
    Calibrate(image, kNanometer, 0.2f, 0.2f);
    const int64_t before = TImage::sizeOfAllocatedImages.load();
    ASSERT_TRUE(image.ReSize(200, 150));
    EXPECT_EQ(image.mHeight, 150);
    // Bilinear: new (x, y) from old (x/2, y * 2/3).
    EXPECT_NEAR(Pixel(image, 40, 30), Pixel(*pattern, 20, 20), 1e-4);
    EXPECT_NEAR(Pixel(image, 41, 30), 0.5f * (Pixel(*pattern, 20, 20) + Pixel(*pattern, 21, 20)), 1e-4);
    EXPECT_FLOAT_EQ(image.mCalibrationX, 0.1f);
    EXPECT_NEAR(image.mCalibrationY, 0.2f * 100 / 150, 1e-7);
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, Bytes(200, 150, false) - Bytes(100, 100, false));
  }
  {
    TImage image(*pattern);
    image.mCalibrationX = 0.3f;
    ASSERT_TRUE(image.ReSize(100, 100));
    EXPECT_EQ(image.mCalibrationX, 0.3f);
    EXPECT_FALSE(image.mSizeChanged);
  }
  // A complex image stays complex through the Fourier path.
  auto complexImage = ComplexImage(4, 4, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(complexImage->ReSize(8, 8));
  EXPECT_TRUE(complexImage->mArray->isComplex);
  EXPECT_TRUE(complexImage->mIsComplex);
}

TEST(ImageResampling, OversampleAndAdjustSampling) {
  auto profile = ImageOfFunction(64, 1, [](int x, int) { return std::cos(2 * M_PI * 5 * x / 64.0); });
  Calibrate(*profile, kAngstrom, 0.5f, 0.7f);
  const QRect rect = profile->mRect;
  profile->Oversample(2);
  EXPECT_EQ(profile->mWidth, 128);
  EXPECT_EQ(profile->mHeight, 1);
  EXPECT_FLOAT_EQ(profile->mCalibrationX, 0.25f);
  EXPECT_FLOAT_EQ(profile->mCalibrationY, 0.7f);
  EXPECT_EQ(profile->mRect, rect);
  EXPECT_FALSE(profile->mSizeChanged);
  EXPECT_NEAR(Pixel(*profile, 1, 0), std::cos(2 * M_PI * 5 * 0.5 / 64.0), 1e-5) << "interpolated between samples";
  EXPECT_NEAR(Pixel(*profile, 10, 0), std::cos(2 * M_PI * 5 * 5 / 64.0), 1e-5);

  auto square = PatternImage(32, 32);
  const double mean = MeanOf(*square);
  square->Oversample(3);
  EXPECT_EQ(square->mWidth, 96);
  EXPECT_TRUE(square->mSizeChanged);
  EXPECT_NEAR(MeanOf(*square), mean, 1e-4);

  // A target sampling crops or pads the spectrum.
  auto coarse = PatternImage(64, 48);
  Calibrate(*coarse, kAngstrom, 0.5f, 0.5f);
  const double coarseMean = MeanOf(*coarse);
  ASSERT_TRUE(coarse->AdjustSampling(1.0f));
  EXPECT_EQ(coarse->mWidth, 32);
  EXPECT_EQ(coarse->mHeight, 24);
  EXPECT_EQ(coarse->mCalibrationX, 1.0f);
  EXPECT_EQ(coarse->mCalibrationY, 1.0f);
  EXPECT_FLOAT_EQ(coarse->mPhysicalWidth, 32.0f);
  EXPECT_TRUE(coarse->mSizeChanged);
  EXPECT_NEAR(MeanOf(*coarse), coarseMean, 1e-4);
  EXPECT_TRUE(coarse->AdjustSampling(1.0f)) << "already there";

  CapturingMessageSink sink;
  EXPECT_FALSE(coarse->AdjustSampling(0.0f));
  EXPECT_FALSE(coarse->AdjustSampling(1000.0f));
  EXPECT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(coarse->mWidth, 32);
}

namespace {

// The address space this process uses now, by the kernel's account.
double AddressSpaceInUse() {
  long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return double(pages) * double(sysconf(_SC_PAGE_SIZE));
}

}  // namespace

// The largest oversampling of an image keeps it, at three complex floats a
// pixel, within half the memory by the system's own accounts (the physical
// memory, or the room left under the address-space limit when smaller) and
// within the largest image; a side of one pixel does not grow.
TEST(ImageResampling, TheLargestOversamplingFitsTheMemory) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "an address-space limit bounds what can be had";
  // A machine on which 1 GB can be had, beside the memory kept.
  const double memory = double(1 << 30);
  const MachineMemoryLeft machine(kMachineMemoryKeptBytes + (int64_t(1) << 30));
  const double pixels = std::min(double(INT32_MAX), memory / 24.0);
  const struct {
    int64_t width, height;
    int most;
  } cases[] = {
      {22, 22, int(std::floor(std::sqrt(pixels / 484.0)))},
      {2048, 2048, std::max(1, int(std::floor(std::sqrt(pixels / (2048.0 * 2048.0)))))},
      {1000, 1, int(std::floor(pixels / 1000.0))},
      {1, 1, 1},
      {100000, 100000, 1},
  };
  for (const auto& c : cases) {
    const int most = MostOversampling(c.width, c.height);
    EXPECT_EQ(most, c.most) << c.width << " x " << c.height;
    if (c.width > 1 && c.height > 1 && most > 1)
      EXPECT_LE(double(most) * most * double(c.width) * double(c.height) * 24.0, memory);
  }

  // Under a limit of 1 GB more than the process uses, the room counts: a
  // 100 x 100 image takes a factor of floor(sqrt((2^30 - 32 MB kept for
  // FFTW) / 24 / 10^4)) = 65, however much memory the machine has. In a
  // child, whose limit is its own.
  if (limit.rlim_max != RLIM_INFINITY && double(limit.rlim_max) < AddressSpaceInUse() + double(1 << 30))
    GTEST_SKIP() << "the hard address-space limit leaves no room for the child's";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit lowered = limit;
    lowered.rlim_cur = rlim_t(AddressSpaceInUse()) + (rlim_t(1) << 30);
    if (setrlimit(RLIMIT_AS, &lowered) != 0) _exit(255);
    _exit(std::min(MostOversampling(100, 100), 254));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 65);
}

TEST(ImageResampling, EqualSamplingAndAxisAngle) {
  auto image = ImageOfFunction(100, 100, [](int x, int y) { return x + 1000 * y; });
  Calibrate(*image, kNanometer, 0.1f, 0.2f);
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  ASSERT_TRUE(image->AdjustSampling());
  EXPECT_EQ(image->mWidth, 50);
  EXPECT_EQ(image->mHeight, 100);
  EXPECT_EQ(image->mCalibrationX, 0.2f);
  EXPECT_EQ(image->mCalibrationY, 0.2f);
  EXPECT_EQ(Pixel(*image, 7, 3), 14 + 3000);
  EXPECT_FALSE(image->mSizeChanged);
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, Bytes(50, 100, false) - Bytes(100, 100, false));

  auto nearlyEqual = PatternImage(10, 10);
  Calibrate(*nearlyEqual, kNanometer, 0.1f, 0.10005f);
  ASSERT_TRUE(nearlyEqual->AdjustSampling());
  EXPECT_EQ(nearlyEqual->mWidth, 10);

  // 120 degrees with equal calibration: a shear of exactly half a pixel per
  // row, then the axis angle 90 and the height sin(120) times the old one.
  auto hex = ImageOfFunction(8, 4, [](int x, int y) { return x + 10 * y; });
  hex->mGamma = 120.0f;
  hex->mPhysicalWidth = 8.0f;
  hex->mPhysicalHeight = 4.0f;
  ASSERT_TRUE(hex->AdjustAngle());
  EXPECT_EQ(hex->mGamma, 90.0f);
  EXPECT_FLOAT_EQ(hex->mPhysicalHeight, 4.0f * std::sin(120.0f * float(M_PI) / 180.0f));
  // Row 0 is left in place by the shear and by the equal-sampling step.
  EXPECT_EQ(Pixel(*hex, 3, 0), 3.0f);
  EXPECT_EQ(hex->mRect, QRect(QPoint(0, 0), QPoint(hex->mWidth, hex->mHeight)));

  // The shear itself: x + y t, periodic along the row.
  auto sheared = ImageOfFunction(8, 3, [](int x, int y) { return x + 10 * y; });
  TArray rows(*sheared->mArray);
  ShearRowsPeriodically(rows, 0.5);
  EXPECT_FLOAT_EQ(rows.data[1 * 8 + 0], 10.5f);
  EXPECT_FLOAT_EQ(rows.data[2 * 8 + 0], 21.0f);
  EXPECT_FLOAT_EQ(rows.data[2 * 8 + 7], 20.0f) << "the row wraps";
  TArray back(*sheared->mArray);
  ShearRowsPeriodically(back, -0.5);
  EXPECT_FLOAT_EQ(back.data[1 * 8 + 3], 12.5f) << "between columns 2 and 3";

  // Degenerate calibrations are refused rather than divided by.
  {
    CapturingMessageSink sink;
    auto uncalibrated = PatternImage(6, 6);
    uncalibrated->mCalibrationY = 0.0f;
    EXPECT_FALSE(uncalibrated->AdjustSampling());
    uncalibrated->mGamma = 100.0f;
    uncalibrated->mPhysicalWidth = 0.0f;
    EXPECT_FALSE(uncalibrated->AdjustAngle());
    EXPECT_EQ(uncalibrated->mGamma, 100.0f);
    EXPECT_EQ(uncalibrated->mWidth, 6);
    EXPECT_EQ(sink.messages().size(), 2);
  }

  auto square = PatternImage(6, 6);
  square->mGamma = 89.997f;
  const TArray original(*square->mArray);
  ASSERT_TRUE(square->AdjustAngle());
  EXPECT_EQ(MaxDifference(original, *square->mArray), 0.0);
  EXPECT_TRUE(square->AdjustSamplingToEqualXY());
}

TEST(ImageResampling, AveragingBinningAndScaling) {
  auto image = ImageOfFunction(6, 4, [](int x, int y) { return x + 10 * y; });
  Calibrate(*image, kAngstrom, 0.5f, 0.5f);
  image->downsampleAverage(2);
  EXPECT_EQ(image->mWidth, 3);
  EXPECT_EQ(image->mHeight, 2);
  EXPECT_FLOAT_EQ(Pixel(*image, 1, 1), (22 + 23 + 32 + 33) / 4.0f);
  EXPECT_EQ(image->mCalibrationX, 1.0f);
  EXPECT_EQ(image->mPhysicalWidth, 3.0f);

  auto halved = ImageOfFunction(8, 8, [](int x, int y) { return x * y; });
  TImage direct(*halved);
  halved->scaleDownBy2n(2);
  direct.downsampleAverage(4);
  EXPECT_EQ(halved->mWidth, 2);
  EXPECT_LT(MaxDifference(*halved->mArray, *direct.mArray), 1e-5);
  EXPECT_EQ(halved->mCalibrationX, 1.0f) << "uncalibrated images keep their pixel calibration";

  CapturingMessageSink sink;
  auto odd = ImageOfFunction(6, 4, [](int x, int) { return x; });
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  odd->downsampleAverage(4);
  odd->scaleDownBy2n(2);
  odd->downSampleBy2n(-1);
  odd->downsampleAverage(0);
  EXPECT_EQ(sink.messages().size(), 4);
  EXPECT_EQ(odd->mWidth, 6);
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load(), before);

  // Scale: whole reductions average blocks, other factors resize.
  struct Case {
    float percent;
    int size;
    float calibration;
  };
  for (const Case& c :
       {Case{50.0f, 150, 0.4f}, Case{33.33f, 100, 0.6f}, Case{60.0f, 180, 0.2f / 0.6f}, Case{100.0f, 300, 0.2f}}) {
    auto big = ImageOfFunction(300, 300, [](int x, int y) { return (x % 7) + y; });
    Calibrate(*big, kNanometer, 0.2f, 0.2f);
    big->Scale(c.percent, c.percent);
    EXPECT_EQ(big->mWidth, c.size) << c.percent;
    EXPECT_NEAR(big->mCalibrationX, c.calibration, 1e-6) << c.percent;
    if (c.size == 100) {
      EXPECT_FLOAT_EQ(Pixel(*big, 1, 1), (3 + 4 + 5) / 3.0f + 4.0f) << "3 x 3 block mean";
    }
  }

  // bin: sums of whole blocks, the rest dropped; this image unchanged.
  auto ten = ImageOfFunction(10, 10, [](int x, int y) { return x + 10 * y; });
  Calibrate(*ten, kNanometer, 0.1f, 0.1f);
  ten->mWhiteBackground = true;
  std::unique_ptr<TImage> binned(ten->bin(3));
  ASSERT_TRUE(binned);
  EXPECT_EQ(binned->mWidth, 3);
  EXPECT_EQ(binned->mHeight, 3);
  EXPECT_EQ(Pixel(*binned, 2, 1), float(3 * (6 + 7 + 8) + 3 * 10 * (3 + 4 + 5)));
  EXPECT_EQ(binned->mCalibrationUnit, kNanometer);
  EXPECT_FLOAT_EQ(binned->mCalibrationX, 0.3f);
  EXPECT_FLOAT_EQ(binned->mPhysicalWidth, 0.9f);
  EXPECT_TRUE(binned->mWhiteBackground);
  EXPECT_EQ(ten->mWidth, 10);
  EXPECT_EQ(ten->bin(11), nullptr);
}

TEST(ImageResampling, ExtractAndRepeat) {
  auto image = ImageOfFunction(20, 20, [](int x, int y) { return x + 100 * y; });
  EXPECT_EQ(image->Extract(10, 10, 20, 20), nullptr);
  std::unique_ptr<TImage> inside(image->Extract(10, 10, 18, 18));
  ASSERT_TRUE(inside);
  EXPECT_EQ(Pixel(*inside, 0, 0), 101.0f);
  EXPECT_EQ(Pixel(*inside, 17, 17), 18.0f + 1800.0f);
  std::unique_ptr<TImage> half(image->Extract(9.5f, 10, 18, 18));
  ASSERT_TRUE(half);
  EXPECT_FLOAT_EQ(Pixel(*half, 0, 0), 100.5f);
  EXPECT_FLOAT_EQ(Pixel(*half, 17, 5), 17.5f + 600.0f);
  // The box may reach the last pixel, not pass it.
  std::unique_ptr<TImage> corner(image->Extract(18, 18, 2, 2));
  ASSERT_TRUE(corner);
  EXPECT_EQ(Pixel(*corner, 1, 1), 18.0f + 1800.0f);
  EXPECT_EQ(image->Extract(18.5f, 18, 2, 2), nullptr);

  auto tile = ImageOfFunction(3, 2, [](int x, int y) { return x + 10 * y; });
  Calibrate(*tile, kAngstrom, 0.5f, 0.5f);
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  tile->Repeat(2, 3);
  EXPECT_EQ(tile->mWidth, 6);
  EXPECT_EQ(tile->mHeight, 6);
  EXPECT_EQ(Pixel(*tile, 4, 5), 1.0f + 10.0f);
  EXPECT_EQ(tile->mPhysicalWidth, 3.0f);
  EXPECT_EQ(tile->mPhysicalHeight, 3.0f);
  EXPECT_EQ(tile->mCalibrationX, 0.5f);
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, Bytes(6, 6, false) - Bytes(3, 2, false));
}

TEST(ImageResampling, PaddingPlacesTheImage) {
  auto image = ImageOfFunction(100, 60, [](int x, int y) { return 1 + x + y; });
  const float mean = float(image->mArray->Mean());
  image->PadToPowersOf2();
  EXPECT_EQ(image->mWidth, 128);
  EXPECT_EQ(image->mHeight, 128);
  EXPECT_EQ(Pixel(*image, 14, 34), 1.0f);
  EXPECT_EQ(Pixel(*image, 113, 93), 1.0f + 99 + 59);
  EXPECT_FLOAT_EQ(Pixel(*image, 0, 0), mean);
  EXPECT_FLOAT_EQ(Pixel(*image, 114, 34), mean);
  EXPECT_EQ(image->mRect, QRect(QPoint(0, 0), QPoint(128, 128)));

  auto complexImage = ComplexImage(3, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  complexImage->PadToPowersOf2();
  EXPECT_EQ(complexImage->mWidth, 4);
  EXPECT_EQ(complexImage->mArray->data[0], 0.0f) << "a complex margin is zero";

  auto power = ImageOfFunction(64, 64, [](int x, int) { return x; });
  const TArray original(*power->mArray);
  power->PadToPowersOf2();
  EXPECT_EQ(MaxDifference(original, *power->mArray), 0.0);

  struct Case {
    TImage::PaddingOption option;
    int left, top;
  };
  for (const Case& c : {Case{TImage::kPadCenter, 2, 7}, Case{TImage::kPadTopLeft, 0, 0}, Case{TImage::kPadTopRight, 4, 0},
                        Case{TImage::kPadBottomLeft, 0, 14}, Case{TImage::kPadBottomRight, 4, 14},
                        Case{TImage::PaddingOption(9), 0, 0}}) {
    auto small = ImageOfFunction(60, 50, [](int x, int y) { return 100 + x + 100 * y; });
    const int64_t before = TImage::sizeOfAllocatedImages.load();
    small->PadWithConstant(64, 64, c.option, 5.0f, 0.0f);
    EXPECT_EQ(small->mWidth, 64) << c.option;
    EXPECT_EQ(Pixel(*small, c.left, c.top), 100.0f) << c.option;
    EXPECT_EQ(Pixel(*small, c.left + 59, c.top + 49), 100.0f + 59 + 4900) << c.option;
    EXPECT_EQ(Pixel(*small, (c.left + 60) % 64, c.top), 5.0f) << c.option;
    EXPECT_EQ(Pixel(*small, c.left, (c.top + 50) % 64), 5.0f) << c.option;
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, Bytes(64, 64, false) - Bytes(60, 50, false));
    EXPECT_EQ(small->mArray->cachedMean, kStatisticNotComputed);
  }

  // A spectrum in FFT order is padded at its high frequencies, whatever the option.
  auto spectrum = ComplexImage(4, 4, {});
  for (int i = 0; i < 16; ++i) spectrum->mArray->data[2 * i] = float(i + 1);
  spectrum->mArray->storageMode = ReciprocalSpaceStorage;
  spectrum->PadWithConstant(8, 8, TImage::kPadBottomRight, 0.0f, 0.0f);
  const TArray& a = *spectrum->mArray;
  EXPECT_EQ(a.GetRealHK(0, 0)[0], 1.0f);
  EXPECT_EQ(a.GetRealHK(2, 0)[0], 3.0f);
  EXPECT_EQ(a.GetRealHK(-1, 0)[0], 4.0f);
  EXPECT_EQ(a.GetRealHK(-1, -1)[0], 16.0f);
  EXPECT_EQ(a.GetRealHK(3, 0)[0], 0.0f);

  CapturingMessageSink sink;
  auto refused = ImageOfFunction(10, 10, [](int x, int) { return x; });
  refused->PadWithConstant(8, 12, TImage::kPadCenter, 0.0f, 0.0f);
  EXPECT_EQ(refused->mWidth, 10);
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(ImageResampling, ShiftsMeanAndCentreOfMass) {
  auto image = ImageOfFunction(4, 2, [](int x, int y) { return x + 10 * y; });
  image->ShiftOrigin(1, 0);
  EXPECT_EQ(Pixel(*image, 0, 0), 1.0f);
  EXPECT_EQ(Pixel(*image, 3, 1), 10.0f);
  auto half = ImageOfFunction(4, 1, [](int x, int) { return x; });
  half->ShiftOrigin(0.5f, 0);
  EXPECT_FLOAT_EQ(Pixel(*half, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(Pixel(*half, 3, 0), 1.5f) << "the last column blends with the first";

  auto meanImage = ImageOfFunction(4, 4, [](int x, int y) { return x + y; });
  meanImage->ZeroMean(nullptr);
  EXPECT_NEAR(MeanOf(*meanImage), 0.0, 1e-6);
  EXPECT_TRUE(meanImage->mMeanIsZero);
  meanImage->mArray->data[0] += 8.0f;
  meanImage->ZeroMean(nullptr);
  EXPECT_NEAR(MeanOf(*meanImage), 0.5, 1e-6) << "a second call does nothing";

  auto region = ImageOfFunction(4, 4, [](int x, int y) { return x + 4 * y; });
  FRect r;
  r.top = 0.5;
  r.left = 0.5;
  r.bottom = 1.0;
  r.right = 1.0;
  region->ZeroMean(&r);
  EXPECT_DOUBLE_EQ(region->mMean, (10 + 11 + 14 + 15) / 4.0);
  EXPECT_FLOAT_EQ(Pixel(*region, 2, 2), 10 - 12.5f);
  EXPECT_EQ(Pixel(*region, 1, 2), 9.0f);
  EXPECT_FALSE(region->mMeanIsZero);

  auto mass =
      ImageOfFunction(5, 4, [](int x, int y) { return x == 3 && y == 1 ? 3.0 : (x == 1 && y == 3 ? 1.0 : 0.0); });
  float cx = 0, cy = 0;
  mass->CenterOfMass(cx, cy);
  EXPECT_FLOAT_EQ(cx, 2.5f);
  EXPECT_FLOAT_EQ(cy, 1.5f);
  auto empty = ImageOfFunction(5, 4, [](int, int) { return 0.0; });
  empty->CenterOfMass(cx, cy);
  EXPECT_EQ(cx, 2.0f);
  EXPECT_EQ(cy, 1.5f);
}

TEST(ImageResampling, CopyingBetweenImages) {
  auto source = ImageOfFunction(4, 3, [](int x, int y) { return x + 10 * y; });
  auto target = ImageOfFunction(4, 3, [](int, int) { return 0.0; });
  CopyImage(source.get(), target.get(), nullptr, nullptr);
  EXPECT_EQ(Pixel(*target, 3, 2), 23.0f);

  auto part = ImageOfFunction(2, 2, [](int, int) { return 0.0; });
  TRect r(1, 1, 3, 3);
  CopyImage(source.get(), part.get(), &r, nullptr);
  EXPECT_EQ(Pixel(*part, 0, 0), 11.0f);
  EXPECT_EQ(Pixel(*part, 1, 1), 22.0f);
  TRect outside(2, 2, 6, 6);
  {
    CapturingMessageSink sink;
    CopyImage(source.get(), part.get(), &outside, nullptr);
    EXPECT_EQ(sink.messages().size(), 1);
    CopyImage(source.get(), part.get(), nullptr, nullptr);  // pixel counts differ
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_EQ(Pixel(*part, 1, 1), 22.0f);
  }

  auto canvas = ImageOfFunction(5, 5, [](int, int) { return -1.0; });
  TRect from(0, 1, 2, 3), to(3, 3, 5, 5);
  CopyImageToImage(source.get(), &from, canvas.get(), &to, 2.0f);
  EXPECT_EQ(Pixel(*canvas, 3, 3), 20.0f);
  EXPECT_EQ(Pixel(*canvas, 4, 4), 42.0f);
  EXPECT_EQ(Pixel(*canvas, 2, 3), -1.0f);
  TRect tooBig(3, 3, 6, 5);
  CopyImageToImage(source.get(), &from, canvas.get(), &tooBig, 1.0f);
  auto complexCanvas = ComplexImage(5, 5, {});
  CopyImageToImage(source.get(), &from, complexCanvas.get(), &to, 1.0f);
  EXPECT_EQ(complexCanvas->mArray->data[2 * (3 * 5 + 3)], 0.0f) << "real into complex copies nothing";
}
