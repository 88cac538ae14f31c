// Peak centre estimators and the pixel amplitude, the background planes
// (against a numpy implementation of the biweight iterations), the
// single-peak search with its peak forms, and the amplitude and phase of
// Fourier peaks (references from make_measurement_references.py).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <complex>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/peaks/PeakBackgrounds.h"
#include "image/peaks/PeakCentres.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/SinglePeakSearch.h"
#include "tests/image/peaks/measurements/MeasurementTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr double kEstimatorPi = 3.14159265358979323846;

float ArrayValue(TImage& image, int x, int y) { return image.GetArray()->data[size_t(y) * image.Width() + x]; }

// ---- centre estimators -----------------------------------------------------------------------

TEST(PeakCentres, CentreOfMassWindowFlatAndZeroCases) {
  auto flat = MeasureImageOf(16, 16, [](int, int) { return 2.0f; });
  float cx = -1, cy = -1, value = -1;
  // At the corner the window is clipped to 0..3: the flat centre is (1.5, 1.5).
  FindCMPeak(flat->GetArray(), 0, 0, 3, cx, cy, value);
  EXPECT_FLOAT_EQ(cx, 1.5f);
  EXPECT_FLOAT_EQ(cy, 1.5f);
  EXPECT_FLOAT_EQ(value, 2.0f);

  auto zero = MeasureImageOf(16, 16, [](int, int) { return 0.0f; });
  FindCMPeak(zero->GetArray(), 0, 0, 3, cx, cy, value);
  EXPECT_FLOAT_EQ(cx, 1.0f);  // the window's middle, truncated
  EXPECT_FLOAT_EQ(cy, 1.0f);
  EXPECT_FLOAT_EQ(value, 0.0f);

  // An off-centre weight inside the image gives the weighted centre and the
  // bilinear value there.
  auto two = MeasureImageOf(16, 16, [](int x, int y) { return (y == 8 && (x == 6 || x == 7)) ? (x == 6 ? 1.0f : 3.0f) : 0.0f; });
  FindCMPeak(two->GetArray(), 7, 8, 2, cx, cy, value);
  EXPECT_FLOAT_EQ(cx, 6.75f);
  EXPECT_FLOAT_EQ(cy, 8.0f);
  EXPECT_NEAR(value, 0.25 * 1.0 + 0.75 * 3.0, 1e-6);
}

TEST(PeakCentres, WrappedCentreOfMassReadsAcrossTheEdges) {
  // A 64 × 32 array with weights 1 on the 5 × 5 window about (0, 0) taken
  // with wrap-around, 3 more at (62, 30), and large values just outside
  // the window that must not be read.
  auto a = MeasureImageOf(64, 32, [](int x, int y) {
    const bool col = x == 62 || x == 63 || x <= 2, row = y == 30 || y == 31 || y <= 2;
    if (col && row) return (x == 62 && y == 30) ? 4.0f : 1.0f;
    if ((x == 61 || x == 3) && row) return 1000.0f;
    if ((y == 29 || y == 3) && col) return 1000.0f;
    return 0.0f;
  });
  float cx, cy, value;
  FindCMPeakWrapped(a->GetArray(), 0, 0, 2, cx, cy, value);
  // S = 24 + 4 = 28, Σ a·dx = 3·(−2) over the extra weight: −6 / 28.
  EXPECT_NEAR(cx, -6.0 / 28.0, 1e-6);
  EXPECT_NEAR(cy, -6.0 / 28.0, 1e-6);
  EXPECT_GT(value, 0.0f);
  EXPECT_LT(value, 4.0f);
}

TEST(PeakCentres, PixelAmplitudeIsTheCursorReadOut) {
  // An exit wave (complex, direct storage) and a Fourier transform (FFT
  // order, shown centred): equal to the cursor read-out at every pixel.
  const int n = 16;
  std::vector<float> wave(size_t(2 * n * n));
  for (int i = 0; i < n * n; ++i) {
    wave[size_t(2 * i)] = float(std::cos(0.3 * i) * (1 + i % 5));
    wave[size_t(2 * i + 1)] = float(std::sin(0.7 * i));
  }
  TImage exitWave(n, n, wave.data(), 90.0f, ComplexFloatData);
  auto real = MeasureImageOf(n, n, [](int x, int y) { return float(x * x + 3 * y + (x * y) % 7); });
  std::unique_ptr<TImage> transform(real->FourierTransform());
  ASSERT_EQ(transform->GetArray()->storageMode, ReciprocalSpaceStorage);
  for (TImage* image : {&exitWave, transform.get(), real.get()})
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        ASSERT_NEAR(PixelAmplitude(image->GetArray(), x, y), image->PixelAmplitude(x, y),
                    1e-5 * (1.0 + std::fabs(image->PixelAmplitude(x, y))))
            << x << ", " << y;
  // The transform's zero frequency is shown at the centre.
  EXPECT_NEAR(PixelAmplitude(transform->GetArray(), n / 2, n / 2), std::fabs(transform->GetArray()->data[0]), 1e-3);
  // The exit wave is read where it is stored.
  EXPECT_NEAR(PixelAmplitude(exitWave.GetArray(), 0, 0), std::hypot(wave[0], wave[1]), 1e-6);
}

TEST(PeakCentres, GaussianAndSincForms) {
  auto a = MeasureImageOf(8, 8, [](int x, int y) { return float(10 * y + x); });
  float cx = -1, cy = -1, value = -1;
  FitGaussianPeak(a->GetArray(), 3, 5, 2, cx, cy, value);
  EXPECT_EQ(cx, 3.0f);
  EXPECT_EQ(cy, 5.0f);
  EXPECT_EQ(value, 53.0f);
  FitSincPeak(a->GetArray(), 1, 1, 2, cx, cy, value);
  EXPECT_EQ(value, 53.0f);
}

// ---- background planes -----------------------------------------------------------------------

TEST(PeakBackgrounds, PlaneZeroAndSaturatedRegions) {
  MeasureSettingsGuard keep;
  auto fullRing = MeasureImageOf(9, 7, [](int, int) { return 1.0f; });
  auto plane = MeasureImageOf(9, 7, [](int x, int y) { return 2.0f * x + 3.0f * y + 5.0f; });
  ASSERT_TRUE(FitAndSubtractPeakBackground(plane.get(), fullRing.get()));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_NEAR(ArrayValue(*plane, x, y), 0.0f, 2e-4) << x << ", " << y;
  EXPECT_NEAR(Bfita, 2.0f, 1e-4);
  EXPECT_NEAR(Bfitb, 3.0f, 1e-4);
  EXPECT_NEAR(Bfitc, 5.0f, 1e-3);

  // A constant 0: no biweight fit runs (its globals keep their values).
  Bfita = 123.0f;
  auto zero = MeasureImageOf(9, 7, [](int, int) { return 0.0f; });
  ASSERT_TRUE(FitAndSubtractPeakBackground(zero.get(), fullRing.get()));
  EXPECT_EQ(Bfita, 123.0f);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(ArrayValue(*zero, x, y), 0.0f);

  // One value above PeakIsSaturated: refused, nothing changed.
  auto saturated = MeasureImageOf(9, 7, [](int x, int y) { return x == 4 && y == 3 ? 70000.0f : float(x); });
  EXPECT_FALSE(FitAndSubtractPeakBackground(saturated.get(), fullRing.get()));
  EXPECT_EQ(ArrayValue(*saturated, 4, 3), 70000.0f);
  EXPECT_EQ(ArrayValue(*saturated, 2, 1), 2.0f);

  // A mask of another size is refused.
  auto small = MeasureImageOf(3, 3, [](int, int) { return 1.0f; });
  EXPECT_FALSE(FitAndSubtractPeakBackground(plane.get(), small.get()));
}

// The biweight fit of the fixture's plane with 10 % outliers, and with
// UseBiweight off a single ordinary least-squares pass.
TEST(PeakBackgrounds, BiweightPlaneEqualsTheNumpyIterations) {
  MeasureSettingsGuard keep;
  auto region = MeasureFixture("biweight_region.f32", 21, 21);
  auto mask = MeasureFixture("biweight_mask.f32", 21, 21);
  QFile file(SourceTreePath("tests/image/peaks/measurements/biweight_plane.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  in.readLine();
  double biweight[3], leastSquares[3];
  in >> biweight[0] >> biweight[1] >> biweight[2] >> leastSquares[0] >> leastSquares[1] >> leastSquares[2];

  FitBiweightBackground(region.get(), mask.get());
  EXPECT_NEAR(Bfita, biweight[0], 1e-3);
  EXPECT_NEAR(Bfitb, biweight[1], 1e-3);
  EXPECT_NEAR(Bfitc, biweight[2], 1e-2);

  UseBiweight = false;
  FitBiweightBackground(region.get(), mask.get());
  EXPECT_NEAR(Bfita, leastSquares[0], 1e-3);
  EXPECT_NEAR(Bfitb, leastSquares[1], 1e-3);
  EXPECT_NEAR(Bfitc, leastSquares[2], 1e-2);
}

TEST(PeakBackgrounds, MaskedFormsAndRamp) {
  MeasureSettingsGuard keep;
  // A ring mask (1 outside radius 2 about (4, 4)) and a plane with a bump.
  auto mask = MeasureImageOf(9, 9, [](int x, int y) { return (x - 4) * (x - 4) + (y - 4) * (y - 4) > 4 ? 1.0f : 0.0f; });
  auto bumped = [](int x, int y) {
    const float bump = (x == 4 && y == 4) ? 10.0f : ((x == 4 && y == 3) ? -5.0f : 0.0f);
    return 0.5f * x + 2.0f + bump;
  };
  auto zeroMask = MeasureImageOf(9, 9, bumped);
  FitAndSubtractPeakBackZeroMask(zeroMask.get(), mask.get());
  auto backMask = MeasureImageOf(9, 9, bumped);
  FitAndSubtractPeakBackMask(backMask.get(), mask.get());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool ring = (x - 4) * (x - 4) + (y - 4) * (y - 4) > 4;
      if (ring) {
        EXPECT_EQ(ArrayValue(*zeroMask, x, y), 0.0f);
        EXPECT_EQ(ArrayValue(*backMask, x, y), 0.0f);
      }
    }
  EXPECT_NEAR(ArrayValue(*zeroMask, 4, 4), 10.0f, 1e-3);
  EXPECT_EQ(ArrayValue(*zeroMask, 4, 3), 0.0f);  // a negative remainder in the hole
  EXPECT_NEAR(ArrayValue(*backMask, 4, 3), -5.0f, 1e-3);

  // FitRamp writes the slope without the offset.
  auto ramp = MeasureImageOf(12, 10, [](int x, int) { return 100.0f + 0.5f * x; });
  auto out = MeasureImageOf(12, 10, [](int, int) { return -1.0f; });
  ASSERT_TRUE(FitRamp(ramp.get(), nullptr, out.get()));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_NEAR(ArrayValue(*out, x, y), 0.5f * x, 1e-4);
}

// ---- single-peak search and peak forms ---------------------------------------------------------

TEST(PeakForms, RectangleAndPointCases) {
  MeasureSettingsGuard keep;
  gPeakForm = kGaussianPeak;
  auto image = MeasureImageOf(32, 32, [](int x, int y) { return (x == 12 && y == 14) ? 9.0f : (x < 16 ? 1.0f : 0.0f); });
  FPoint p{-1, -1};
  TRect line(10, 10, 10, 20);
  EXPECT_EQ(FindPeak(image.get(), &line, &p, false), 0.0f);
  EXPECT_EQ(p.x, 10.0);
  EXPECT_EQ(p.y, 15.0);
  TRect rightEdge(24, 4, 32, 8);
  EXPECT_EQ(FindPeak(image.get(), &rightEdge, &p, false), 0.0f);

  TRect around(10, 12, 14, 16);
  EXPECT_EQ(FindPeak(image.get(), &around, &p, true), 9.0f);
  EXPECT_EQ(p.x, 12.0);
  EXPECT_EQ(p.y, 14.0);
  EXPECT_GT(image->mMean, 0.0);
  // A region below the image mean: 0 with the test, its value without.
  TRect dark(20, 20, 24, 24);
  EXPECT_EQ(FindPeak(image.get(), &dark, &p, true), 0.0f);
  EXPECT_EQ(FindPeak(image.get(), &dark, &p, false), 0.0f);  // the maximum of a zero region is 0
  TRect half(14, 2, 18, 6);
  EXPECT_EQ(FindPeak(image.get(), &half, &p, false), 1.0f);

  // Point form: s = 0 the centre's amplitude; a dip gives its minimum.
  p = FPoint{12.7, 14.2};
  EXPECT_EQ(FindPeak(image.get(), &p, 0, kMaximumPixelPeak), 9.0f);
  auto dip = MeasureImageOf(16, 16, [](int x, int y) { return (x == 7 && y == 9) ? -4.0f : (x == 8 && y == 8 ? 0.5f : 1.0f); });
  p = FPoint{8, 8};
  EXPECT_EQ(FindPeak(dip.get(), &p, 2, kMaximumPixelPeak), -4.0f);
  EXPECT_EQ(p.x, 7.0);
  EXPECT_EQ(p.y, 9.0);
  // A square off the image leaves the point.
  p = FPoint{1, 1};
  EXPECT_EQ(FindPeak(dip.get(), &p, 3, kMaximumPixelPeak), 0.0f);
  EXPECT_EQ(p.x, 1.0);
}

TEST(PeakForms, FormsWithoutEstimatorAndFarCentres) {
  MeasureSettingsGuard keep;
  auto image = MeasureImageOf(32, 32, [](int x, int y) { return (x == 12 && y == 14) ? 9.0f : 1.0f; });
  for (PeakForm form : {kUndefinedPeakForm, PeakForm(5)}) {
    FPoint p{12, 14};
    EXPECT_EQ(FindPeak(image.get(), &p, 2, form), 0.0f) << form;
    EXPECT_EQ(p.x, 12.0);
    gPeakForm = form;
    TRect r(10, 12, 14, 16);
    EXPECT_EQ(FindPeak(image.get(), &r, &p, false), 0.0f) << form;
    EXPECT_EQ(p.x, 12.0);
    EXPECT_EQ(p.y, 14.0);
  }
  // A centre of mass drawn far from the region's centre: 0 and the centre.
  auto edge = MeasureImageOf(32, 32, [](int x, int y) { return (x >= 14 && y == 10) ? 50.0f : (x == 10 && y == 10 ? 5.0f : 0.0f); });
  FPoint p{10, 10};
  EXPECT_EQ(FindPeak(edge.get(), &p, 2, kCentreOfMassPeak), 0.0f);
  EXPECT_EQ(p.x, 10.0);
  EXPECT_EQ(p.y, 10.0);
}

TEST(PeakForms, FourierInterpolationBetweenPixelsAndAtAPeak) {
  MeasureSettingsGuard keep;
  // Two equal pixels: offset 0.5 and the correction 0.75·(π/2).
  auto pair = MeasureImageOf(16, 16, [](int x, int y) { return y == 8 && (x == 8 || x == 9) ? 4.0f : (y == 8 && (x == 7 || x == 10) ? 0.5f : 0.0f); });
  const FourierPeakEstimate e = InterpolateFourierPeak(pair->GetArray(), 8, 8, 4.0, 0.001);
  EXPECT_NEAR(e.dx, 0.5, 1e-9);
  EXPECT_NEAR(e.fx, 0.75 * kEstimatorPi / 2.0, 1e-6);
  // Neighbours at half the peak: no offset, no correction.
  auto centred = MeasureImageOf(16, 16, [](int x, int y) {
    if (x == 8 && y == 8) return 6.0f;
    return (std::abs(x - 8) + std::abs(y - 8) == 1) ? 3.0f : 0.0f;
  });
  const FourierPeakEstimate c = InterpolateFourierPeak(centred->GetArray(), 8, 8, 6.0, 0.001);
  EXPECT_EQ(c.dx, 0.0);
  EXPECT_EQ(c.fy, 1.0);
}

// The transform of a Hann-windowed cosine of 10.3 cycles per image: form 4
// finds the frequency and the amplitude A·N²/8 of one side of it.
TEST(PeakForms, HannWindowedCosineFrequencyAndAmplitude) {
  MeasureSettingsGuard keep;
  const int n = 128;
  const double amplitude = 3.0, cycles = 10.3;
  auto image = MeasureImageOf(n, n, [&](int x, int y) {
    const double hx = 0.5 - 0.5 * std::cos(2 * kEstimatorPi * x / n), hy = 0.5 - 0.5 * std::cos(2 * kEstimatorPi * y / n);
    return float(amplitude * std::cos(2 * kEstimatorPi * cycles * x / n) * hx * hy);
  });
  std::unique_ptr<TImage> transform(image->FourierTransform());
  FPoint p{double(n / 2 + 10), double(n / 2)};
  const float value = FindPeak(transform.get(), &p, 2, kFourierPeak);
  EXPECT_NEAR(p.x - n / 2, cycles, 0.02);
  EXPECT_NEAR(p.y, n / 2, 1e-9);
  const double expected = amplitude * n * n / 8.0;
  EXPECT_NEAR(value, expected, 0.01 * expected);

  gPeakForm = kFourierPeak;
  float a = 0, phase = 0;
  ExtractAmplitudePhase(transform->GetArray(), n / 2 + 10, n / 2, a, phase);
  EXPECT_NEAR(a, 8.0 * expected, 0.08 * expected);
  float x = float(n / 2 + 10), y = float(n / 2);
  ExtractAmplitudePhaseT(transform->GetArray(), x, y, a, phase, 0.0f);
  EXPECT_NEAR(x - n / 2, cycles, 0.02);
}

TEST(FourierAmplitudes, PhaseOfAShiftedCosineAndAComplexMaximum) {
  MeasureSettingsGuard keep;
  const int n = 64, k = 5;
  const double x0 = 3.0;
  auto image = MeasureImageOf(n, n, [&](int x, int) { return float(std::cos(2 * kEstimatorPi * k * (x - x0) / n)); });
  std::unique_ptr<TImage> transform(image->FourierTransform());
  for (PeakForm form : {kMaximumPixelPeak, kGaussianPeak}) {
    gPeakForm = form;
    float a = 0, phase = 0;
    ExtractAmplitudePhase(transform->GetArray(), n / 2 + k, n / 2, a, phase);
    EXPECT_NEAR(phase, -2 * kEstimatorPi * k * x0 / n, 1e-4) << form;
    EXPECT_NEAR(a, n * n / 2.0, 1e-2) << form;
  }

  // The largest element near (x, y) is 3 + 4i.
  std::vector<float> values(2 * 8 * 8, 0.0f);
  values[2 * (3 * 8 + 4)] = 3.0f;
  values[2 * (3 * 8 + 4) + 1] = 4.0f;
  values[2 * (4 * 8 + 4)] = 1.0f;
  TImage wave(8, 8, values.data(), 90.0f, ComplexFloatData);
  gPeakForm = kGaussianPeak;
  float a = 0, phase = 0;
  ExtractAmplitudePhase(wave.GetArray(), 4, 4, a, phase);
  EXPECT_FLOAT_EQ(a, 5.0f);
  EXPECT_FLOAT_EQ(phase, std::atan2(4.0f, 3.0f));

  // Weighted sums with a noise level above every amplitude: nothing.
  float x = 4.0f, y = 4.0f;
  ExtractAmplitudePhaseT(wave.GetArray(), x, y, a, phase, 100.0f);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(phase, 0.0f);
}

} // namespace
