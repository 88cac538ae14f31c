#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/numeric/NumericHelpers.h"
#include "image/ImageMasks.h"
#include "image/TSelection.h"
#include "tests/image/ProcessingTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Centred squared distance of a pixel.
int r2(int x, int y, int w, int h) { return (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2); }

// An oval selection: inside the ellipse inscribed in its rectangle.
class OvalSelection : public TSelection {
public:
  using TSelection::TSelection;
  using TSelection::IsInside;
  bool IsInside(QPointF& p, bool) override {
    const FRect& r = selectionRect;
    const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const double ax = (r.right - r.left) / 2, ay = (r.bottom - r.top) / 2;
    const double u = (p.x() - cx) / ax, v = (p.y() - cy) / ay;
    return u * u + v * v <= 1.0;
  }
};

}  // namespace

TEST(ImageWindows, HanningAndCosineWindowsWeighAboutTheMinimum) {
  auto hann = ImageOf(16, 12, [](int x, int y) { return 1.0f + Pattern(x, y); });
  auto source = ImageOf(16, 12, [](int x, int y) { return 1.0f + Pattern(x, y); });
  const float m = source->mArray->Min();
  hann->Mask(kHanningMask);
  for (int x = 0; x < 16; ++x) EXPECT_NEAR(At(*hann, x, 0), m, 1e-5f);
  for (int y = 0; y < 12; ++y) EXPECT_NEAR(At(*hann, 0, y), m, 1e-5f);
  EXPECT_NEAR(At(*hann, 8, 6), At(*source, 8, 6), 1e-5f);
  const float w = std::pow(std::sin(kPiF * 3 / 16), 2.0f) * std::pow(std::sin(kPiF * 5 / 12), 2.0f);
  EXPECT_NEAR(At(*hann, 3, 5), m + (At(*source, 3, 5) - m) * w, 1e-5f);

  auto constant = ImageOf(9, 7, [](int, int) { return 2.5f; });
  constant->Mask(kCosineMask);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_NEAR(At(*constant, x, y), 2.5f, 1e-6f);
  auto cosine = ImageOf(9, 7, [](int x, int y) { return x == 0 && y == 0 ? 3.0f : 1.0f; });
  cosine->Mask(kCosineMask);
  const float corner = std::pow(std::sin(kPiF / 10), 2.0f) * std::pow(std::sin(kPiF / 8), 2.0f);
  EXPECT_NEAR(At(*cosine, 0, 0), 1.0f + 2.0f * corner, 1e-6f);  // positive on the outermost pixels

  auto other = ImageOf(9, 7, Pattern);
  other->Mask(3);
  EXPECT_EQ(MaxDifference(*other, *ImageOf(9, 7, Pattern)), 0.0f);
}

TEST(ImageWindows, CircularWindowKeepsTheDiscAndFeathersItsEdge) {
  const int n = 64, a = n / 2 - 20, b = 20;
  auto image = ImageOf(n, n, [](int x, int y) { return 1.0f + Pattern(x, y); });
  auto source = ImageOf(n, n, [](int x, int y) { return 1.0f + Pattern(x, y); });
  const float m = source->mArray->Min();
  image->Mask(kCircularMask, a, b);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int d2 = r2(x, y, n, n);
      if (d2 <= a * a) {
        ASSERT_EQ(At(*image, x, y), At(*source, x, y));
      }
      if (d2 > (n / 2) * (n / 2)) {
        ASSERT_NEAR(At(*image, x, y), m, 1e-5f);
      }
    }
  // At distance a + 10 along the x axis: m + (v − m)·cos(π/4).
  const int x = n / 2 + a + 10, y = n / 2;
  EXPECT_NEAR(At(*image, x, y), m + (At(*source, x, y) - m) * std::cos(kPiF / 4), 1e-5f);

  // Without an edge: a hard disc; a complex image keeps the phase of its pixels.
  TImage wave(16, 16, nullptr, 90.0f, ComplexFloatData);
  Cmplx* z = wave.mArray->ComplexData();
  for (int i = 0; i < 256; ++i) z[i] = Cmplx{1.0f + 0.01f * float(i % 16), 1.0f};
  wave.Mask(kCircularMask, 4, 0);
  EXPECT_NEAR(z[8 * 16 + 8].re, 1.08f, 1e-6f);
  EXPECT_NEAR(z[8 * 16 + 8].im, 1.0f, 1e-6f);
  const Cmplx outside = z[15];  // becomes the minimum modulus, with its own phase
  EXPECT_NEAR(std::hypot(outside.re, outside.im), std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(std::atan2(outside.im, outside.re), std::atan2(1.0f, 1.15f), 1e-5f);
}

TEST(ImageWindows, CircularWindowOnAFourierArrayUsesFrequencyDistances) {
  auto image = ImageOf(16, 16, [](int, int) { return 1.0f; });
  image->mArray->storageMode = ReciprocalSpaceStorage;
  image->Mask(kCircularMask, 2, 2);
  EXPECT_EQ(At(*image, 0, 0), 1.0f);
  EXPECT_EQ(At(*image, 15, 15), 1.0f);  // frequency (−1, −1)
  EXPECT_NEAR(At(*image, 3, 0), std::pow(std::cos(kPiF / 4), 2.0f), 1e-6f);
  EXPECT_EQ(At(*image, 8, 8), 0.0f);
}

TEST(ImageWindows, AnnularMaskPassesOrBlocksTheRing) {
  const int n = 64;
  for (bool opaque : {true, false}) {
    auto image = ImageOf(n, n, [](int, int) { return 1.0f; });
    image->ApplyAnnularMask(10, 20, 0, opaque, false);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int d2 = r2(x, y, n, n);
        const bool inRing = d2 > 100 && d2 < 400;
        const bool onEdge = d2 == 100 || d2 == 400;
        const float expected = onEdge ? 1.0f : (inRing != opaque ? 1.0f : 0.0f);
        ASSERT_EQ(At(*image, x, y), expected) << opaque << " " << x << "," << y;
      }
  }
  // A soft edge of 6 pixels: the kept ring has weight 0.5 at outer + 6, 0 beyond.
  auto soft = ImageOf(n, n, [](int, int) { return 1.0f; });
  soft->ApplyAnnularMask(10, 20, 6, false, false);
  EXPECT_NEAR(At(*soft, n / 2 + 26, n / 2), 0.5f, 1e-6f);
  EXPECT_EQ(At(*soft, n / 2 + 27, n / 2), 0.0f);
  EXPECT_NEAR(At(*soft, n / 2 + 4, n / 2), 0.5f, 1e-6f);
  EXPECT_EQ(At(*soft, n / 2 + 3, n / 2), 0.0f);

  // Keep-zero restores the mean of a transform in FFT order.
  auto spectrum = ImageOf(32, 32, [](int, int) { return 2.0f; });
  spectrum->mArray->storageMode = ReciprocalSpaceStorage;
  spectrum->ApplyAnnularMask(3, 6, 0, false, true);
  EXPECT_EQ(At(*spectrum, 0, 0), 2.0f);
  EXPECT_EQ(At(*spectrum, 1, 0), 0.0f);
  EXPECT_EQ(At(*spectrum, 4, 0), 2.0f);
  EXPECT_EQ(At(*spectrum, 28, 0), 2.0f);  // frequency −4
}

TEST(ImageWindows, CosineToMeanFeathersTheBorder) {
  auto image = ImageOf(100, 100, [](int x, int y) { return Pattern(x, y); });
  auto source = ImageOf(100, 100, [](int x, int y) { return Pattern(x, y); });
  const float d = float(source->mArray->Mean());
  image->cosineToMean(10.0f);
  EXPECT_FLOAT_EQ(float(image->mMean), d);
  for (int y = 0; y < 100; ++y) {
    for (int x : {0, 1, 4, 5, 95, 99}) ASSERT_NEAR(At(*image, x, y), d, 1e-5f) << x << "," << y;
    if (y >= 10 && y < 90) {
      const float w = 0.5f * (1.0f - std::cos(0.8f * kPiF));
      ASSERT_NEAR(At(*image, 9, y), d + (At(*source, 9, y) - d) * w, 1e-5f);
      ASSERT_FLOAT_EQ(At(*image, 50, y), At(*source, 50, y));
    }
  }

  // The rectangle form: outside the kept rectangle the mean of the rectangle.
  auto box = ImageOf(40, 30, Pattern);
  TRect keep(10, 8, 30, 22);
  box->cosineToMean(keep, 4);
  EXPECT_NEAR(At(*box, 2, 15), At(*box, 35, 2), 1e-6f);
  EXPECT_FLOAT_EQ(At(*box, 20, 15), Pattern(20, 15));
  EXPECT_NEAR(At(*box, 10, 15), At(*box, 0, 15), 1e-6f);  // the ramp starts at the mean
}

TEST(ImagePointwise, FunctionsOfEachPixel) {
  struct Case {
    const char* name;
    void (TImage::*op)();
    float in, out;
  } cases[] = {
      {"round 2.5", &TImage::round, 2.5f, 3.0f},        {"round -2.5", &TImage::round, -2.5f, -3.0f},
      {"trunc -2.7", &TImage::trunc, -2.7f, -2.0f},      {"factorial 0.4", &TImage::factorial, 0.4f, 1.0f},
      {"factorial 4.6", &TImage::factorial, 4.6f, 120.0f}, {"factorial -3", &TImage::factorial, -3.0f, 0.0f},
      {"inverse 4", &TImage::Inverse, 4.0f, 0.25f},      {"inverse 0", &TImage::Inverse, 0.0f, 0.0f},
      {"invert 3", &TImage::Invert, 3.0f, -3.0f},        {"negate 2", &TImage::Negate, 2.0f, -2.0f},
  };
  for (const Case& c : cases) {
    auto image = ImageOf(1, 1, [&](int, int) { return c.in; });
    (image.get()->*c.op)();
    EXPECT_EQ(At(*image, 0, 0), c.out) << c.name;
  }
  auto zero = ImageOf(1, 1, [](int, int) { return 0.0f; });
  zero->Negate();
  EXPECT_TRUE(std::signbit(At(*zero, 0, 0)));

  TImage complexImage(2, 1, nullptr, 90.0f, ComplexFloatData);
  float* z = complexImage.mArray->data;
  z[0] = 0, z[1] = 2, z[2] = 0, z[3] = 0;
  complexImage.Inverse();
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[1], -0.5f);
  EXPECT_EQ(z[2], 0.0f);
  EXPECT_EQ(z[3], 0.0f);
  z[0] = 2.6f;
  complexImage.round();  // complex pixels are left as they are
  EXPECT_EQ(z[0], 2.6f);
}

TEST(ImagePointwise, SphericalBesselImages) {
  auto j = ImageOf(32, 32, [](int, int) { return 0.0f; });
  j->BesselJ(0, 0.0f, 16.0f);
  EXPECT_EQ(At(*j, 16, 16), 1.0f);
  for (int n = 0; n <= 3; ++n) {
    auto image = ImageOf(32, 32, [](int, int) { return 0.0f; });
    image->BesselJ(n, 1.0f, 9.0f);
    auto second = ImageOf(32, 32, [](int, int) { return 0.0f; });
    second->BesselY(n, 1.0f, 9.0f);
    for (auto [x, y] : {std::pair{16, 16}, {20, 16}, {3, 30}, {31, 0}}) {
      const float r = std::sqrt(float((x - 16) * (x - 16) + (y - 16) * (y - 16)));
      const double arg = 1.0 + r * 8.0 / 32.0;
      // Single-precision formulas against the double-precision functions.
      EXPECT_NEAR(At(*image, x, y), sphericaljn(n, arg), 1e-4) << n;
      EXPECT_NEAR(At(*second, x, y), sphericalyn(n, arg), 1e-4 * std::fabs(sphericalyn(n, arg)) + 1e-4) << n;
    }
  }
  auto y0 = ImageOf(8, 8, [](int, int) { return 0.0f; });
  y0->BesselY(0, 0.0f, 4.0f);
  EXPECT_FALSE(std::isfinite(At(*y0, 4, 4)));
  auto unchanged = ImageOf(4, 4, [](int, int) { return 5.0f; });
  unchanged->BesselJ(4, 0.0f, 1.0f);
  EXPECT_EQ(At(*unchanged, 0, 0), 5.0f);
}

TEST(ImageSelections, ZeroOutsideAndInsideAnOval) {
  OvalSelection oval{FRect()};
  oval.selectionRect.left = 10;
  oval.selectionRect.top = 20;
  oval.selectionRect.right = 30;
  oval.selectionRect.bottom = 40;
  auto outside = ImageOf(20, 20, [](int, int) { return 1.0f; });
  outside->ZeroOutsideSelection(&oval);
  auto inside = ImageOf(20, 20, [](int, int) { return 1.0f; });
  inside->ZeroInsideSelection(&oval);
  for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}}) {
    EXPECT_EQ(At(*outside, x, y), 0.0f);
    EXPECT_EQ(At(*inside, x, y), 1.0f);
  }
  EXPECT_EQ(At(*outside, 10, 10), 1.0f);
  EXPECT_EQ(At(*inside, 10, 10), 0.0f);

  // A Fourier image in FFT order: pixel (x, y) of the centred view is the
  // frequency (x − 10, y − 10), so the corner (0, 0) is frequency (−10, −10).
  auto spectrum = ImageOf(20, 20, [](int, int) { return 1.0f; });
  spectrum->mRealSpace = false;
  spectrum->ZeroOutsideSelection(&oval);
  EXPECT_EQ(At(*spectrum, 10, 10), 0.0f);
  EXPECT_EQ(At(*spectrum, 0, 0), 1.0f);
}

TEST(ImageComplex, TwoRealImagesBecomeOneComplexImage) {
  auto re = ImageOf(4, 3, [](int x, int y) { return float(x + 10 * y); });
  auto im = ImageOf(4, 3, [](int x, int y) { return -float(x * y); });
  auto target = ImageOf(4, 3, [](int, int) { return 0.0f; });
  const int64_t before = TImage::sizeOfAllocatedImages.load();
  ASSERT_TRUE(target->complex(*re, *im));
  EXPECT_EQ(TImage::sizeOfAllocatedImages.load() - before, 4 * 12);
  EXPECT_TRUE(target->mIsComplex);
  EXPECT_EQ(target->mData, target->mArray->data);
  const Cmplx* z = target->mArray->ComplexData();
  EXPECT_EQ(z[2 * 4 + 3].re, 23.0f);
  EXPECT_EQ(z[2 * 4 + 3].im, -6.0f);

  CapturingMessageSink sink;
  auto small = ImageOf(2, 3, [](int, int) { return 0.0f; });
  auto other = ImageOf(4, 3, [](int, int) { return 0.0f; });
  EXPECT_FALSE(other->complex(*small, *im));
  EXPECT_FALSE(other->mIsComplex);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Images need to have the same dimensions");
}
