// The symmetrised image over the analysed image: the frame of whole cells,
// the scaled lattice, the calibration and the synthesis itself.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/crystallography/MatchingImage.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"

namespace {

struct Frame {
  FPoint u, v;
  int W, H;
  int width, height, ax, ay, bx, by;
};

TEST(MatchingFrame, HoldsWholeCellsAndIsNeverSmallerThanTheImage) {
  const Frame cases[] = {
      {{12.3, 0.0}, {0.0, 12.3}, 512, 512, 540, 540, 13, 0, 0, 13},
      // 512 / Dx = 2.008: two cells would make a 510-pixel frame, so it takes three.
      {{2.008, 0.0}, {0.0, 2.008}, 512, 512, 764, 764, 3, 0, 0, 3},
      {{16.0, 0.0}, {0.0, 8.0}, 256, 128, 256, 128, 16, 0, 0, 8},
  };
  for (const Frame& c : cases) {
    SCOPED_TRACE(::testing::Message() << "u.x " << c.u.x << " on " << c.W);
    const MatchingFrame f = MatchingFrameOf(c.u, c.v, c.W, c.H);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_GE(f.width, c.W);
    EXPECT_GE(f.height, c.H);
    EXPECT_EQ(f.width % 2, 0);
    EXPECT_EQ(std::make_pair(f.ax, f.ay), std::make_pair(c.ax, c.ay));
    EXPECT_EQ(std::make_pair(f.bx, f.by), std::make_pair(c.bx, c.by));
  }
}

TEST(MatchingFrame, SquareAndHexagonalGroupsRegulariseTheLattice) {
  FPoint u{10.0, 0.0}, v{0.4, -10.4};
  RegulariseLattice(11, u, v);
  EXPECT_NEAR(std::hypot(u.x, u.y), std::hypot(v.x, v.y), 1e-9);
  EXPECT_NEAR(u.x * v.x + u.y * v.y, 0.0, 1e-9);
  EXPECT_LT(v.y, 0.0) << "on the side of the old v";
  FPoint hu{10.0, 0.0}, hv{-4.0, 9.0};
  RegulariseLattice(17, hu, hv);
  EXPECT_NEAR(std::atan2(hv.y, hv.x) * 180.0 / M_PI, 60.0, 1e-4);
  FPoint ru{10.0, 0.0}, rv{0.4, 7.0};
  RegulariseLattice(6, ru, rv);
  EXPECT_EQ(rv.x, 0.4) << "rectangular groups keep the measured lattice";
}

class Synthesis : public ::testing::Test {
protected:
  void SetUp() override {
    lattice.origin = FPoint{64.0, 64.0};
    lattice.u = FPoint{8.0, 0.0};
    lattice.v = FPoint{0.0, 8.0};
    TPeakArray none(0);
    peaks = std::make_unique<TDiffractionPeaks>(&none, &lattice, 1.0f, kPixels, false);
    peaks->imageWidth = peaks->imageHeight = 512;
  }
  void put(int h, int k, float a, float phase) {
    *peaks->reflections->GetRealHK(h, k) = a;
    *peaks->reflections->GetImagHK(h, k) = phase;
  }
  TLattice lattice;
  std::unique_ptr<TDiffractionPeaks> peaks;
};

TEST_F(Synthesis, PlacesTheReflectionsOnTheScaledLatticeAndCutsTheImageSize) {
  put(1, 0, 2.0f, 0.0f), put(-1, 0, 2.0f, 0.0f);
  const MatchingImage m =
      SynthesizeMatchingImage(*peaks, 6, 0.0, 0.0, {12.3, 0.0}, {0.0, 12.3}, 0.002, kInverseAngstrom, 5.0f);
  ASSERT_TRUE(m.pixels);
  EXPECT_EQ(m.pixels->Width(), 512);
  EXPECT_EQ(m.pixels->Height(), 512);
  EXPECT_FALSE(m.pixels->IsComplex());
  EXPECT_FLOAT_EQ(m.pixelSize, float(1.0 / (0.002 * 512)));
  EXPECT_EQ(m.unitCode, 1);
  // The cut starts 28 pixels into the 540-pixel frame.
  for (int x : {0, 7, 100, 511}) {
    const double expected = 5.0 + 4.0 * std::cos(2.0 * M_PI * 13.0 * (x + 28) / 540.0);
    EXPECT_NEAR(m.pixels->data[size_t(200) * 512 + size_t(x)], expected, 1e-3) << x;
  }
}

TEST_F(Synthesis, CalibratesInAngstromFromNanometresAndLeavesOtherUnitsInPixels) {
  put(1, 1, 1.0f, 0.0f);
  const MatchingImage nm =
      SynthesizeMatchingImage(*peaks, 1, 0.0, 0.0, {12.3, 0.0}, {0.0, 12.3}, 0.02, kInverseNanometer, 0.0f);
  EXPECT_FLOAT_EQ(nm.pixelSize, float(10.0 / (0.02 * 512)));
  EXPECT_EQ(nm.unitCode, 1);
  const MatchingImage px = SynthesizeMatchingImage(*peaks, 1, 0.0, 0.0, {12.3, 0.0}, {0.0, 12.3}, 0.02, kPixels, 0.0f);
  EXPECT_EQ(px.pixelSize, 1.0f);
  EXPECT_EQ(px.unitCode, 0);
}

TEST_F(Synthesis, ReflectionsBeyondTheFrameAreLeftOut) {
  // Every store position filled on a lattice whose frame is barely larger
  // than the image: the far reflections scale past the frame's frequencies.
  for (int h = -63; h <= 63; ++h)
    for (int k = -63; k <= 63; ++k) put(h, k, 1.0f, 0.1f * float(h - k));
  const MatchingImage m =
      SynthesizeMatchingImage(*peaks, 1, 3.0, 5.0, {2.008, 0.0}, {0.0, 2.008}, 1.0, kInverseAngstrom, 0.0f);
  ASSERT_TRUE(m.pixels);
  EXPECT_EQ(m.pixels->Width(), 512);
  EXPECT_EQ(m.frame.width, 764);
}

}  // namespace
