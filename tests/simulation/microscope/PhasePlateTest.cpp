#include "core/numeric/TArray.h"
#include "image/microscope/TPhasePlate.h"
#include "tests/support/CapturingMessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Pixel {
  float re, im;
};

Pixel At(const TArray& a, int i, int j) {
  const float* p = a.data + (int64_t(j) * a.Width() + i) * 2;
  return {p[0], p[1]};
}

std::vector<std::pair<int, int>> BlockedPixels(const TArray& a) {
  std::vector<std::pair<int, int>> blocked;
  for (int j = 0; j < a.Height(); ++j)
    for (int i = 0; i < a.Width(); ++i) {
      const Pixel p = At(a, i, j);
      if (p.re == 0.0f && p.im == 0.0f) blocked.emplace_back(i, j);
    }
  return blocked;
}

TEST(PhasePlateTransmission, OneArmBlocksAStripFromTheCentreToTheRightEdge) {
  TPhasePlate plate(0.0f, 0.0f, 0.0f, 1, 0.05f);
  std::unique_ptr<TArray> t(PhasePlate(512, 512, 0.01f, 0.01f, 90.0f, &plate));
  ASSERT_TRUE(t->IsComplex());
  const auto blocked = BlockedPixels(*t);
  // Columns 256..511 (x from 0 to 2.55 1/Å) of the rows within 0.025 1/Å of
  // the centre row.
  EXPECT_EQ(blocked.size(), 256u * 5u);
  for (const auto& [i, j] : blocked) {
    EXPECT_GE(i, 256);
    EXPECT_LE(std::abs(j - 256), 2);
  }
  EXPECT_EQ(At(*t, 255, 256).re, 1.0f);  // left of the centre passes
  EXPECT_EQ(At(*t, 511, 258).re, 0.0f);  // out to the edge
  EXPECT_EQ(At(*t, 511, 259).re, 1.0f);
}

TEST(PhasePlateTransmission, DiskAnnulusArmsAndOpaqueDisk) {
  struct Case {
    const char* what;
    float inner, outer;
    short arms;
    bool opaque;
    size_t blockedCount;  // on a 64 x 64 grid of 0.01 1/Å
  };
  const Case cases[] = {
      {"opaque disk with radii 0 stops the zero frequency alone", 0.0f, 0.0f, 0, true, 1},
      {"no arms in use although the array holds four", 0.0f, 0.0f, 0, false, 0},
      {"opaque disk inside the annulus blocks both", 0.015f, 0.035f, 0, true, 37},
      {"clear disk, blocking annulus r in [0.015, 0.035)", 0.015f, 0.035f, 0, false, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPhasePlate plate(0.5f, c.inner, c.outer, c.arms, 0.05f);
    plate.opaqueInnerDisk = c.opaque;
    std::unique_ptr<TArray> t(PhasePlate(64, 64, 0.01f, 0.01f, 90.0f, &plate));
    EXPECT_EQ(BlockedPixels(*t).size(), c.blockedCount);
    if (c.blockedCount == 1) EXPECT_EQ(BlockedPixels(*t)[0], std::make_pair(32, 32));
  }
}

TEST(PhasePlateTransmission, EveryOverloadShiftsTheDiskByPlusPhi) {
  TPhasePlate plate(0.25f, 0.035f, 0.05f, 4, 0.01f);
  std::unique_ptr<TArray> first(PhasePlate(64, 48, 0.01f, 0.01f, 90.0f, &plate));
  std::unique_ptr<TArray> shifted(PhasePlate(64, 48, 0.01f, 0.01f, 90.0f, 0.0f, 0.0f, &plate));
  TArray complexOut(64, 48, ComplexArraySpace);
  complexOut.storageMode = ReciprocalSpaceStorage;
  ASSERT_EQ(PhasePlate(64, 48, 0.01f, 0.01f, 90.0f, 0.0f, 0.0f, &plate, &complexOut), &complexOut);
  EXPECT_EQ(complexOut.storageMode, RealSpaceStorage);
  TArray realOut(64, 48, RealArraySpace);
  ASSERT_EQ(PhasePlate(64, 48, 0.01f, 0.01f, 90.0f, 0.0f, 0.0f, &plate, &realOut), &realOut);

  const float c = std::cos(0.25f * float(M_PI)), s = std::sin(0.25f * float(M_PI));
  EXPECT_NEAR(At(*first, 33, 24).re, c, 1e-6);  // inside the disk, off the arms
  EXPECT_NEAR(At(*first, 33, 23).im, s, 1e-6);
  for (int j = 0; j < 48; ++j)
    for (int i = 0; i < 64; ++i) {
      const Pixel a = At(*first, i, j), b = At(*shifted, i, j), d = At(complexOut, i, j);
      ASSERT_EQ(a.re, b.re) << i << "," << j;
      ASSERT_EQ(a.im, b.im) << i << "," << j;
      ASSERT_EQ(a.re, d.re);
      ASSERT_EQ(a.im, d.im);
      ASSERT_EQ(realOut.data[j * 64 + i], a.re);
    }

  // A shifted centre moves the disk with it.
  std::unique_ptr<TArray> moved(PhasePlate(64, 48, 0.01f, 0.01f, 90.0f, 0.1f, -0.05f, &plate));
  EXPECT_NEAR(At(*moved, 43, 29).im, s, 1e-6);
  EXPECT_EQ(At(*moved, 33, 23).im, 0.0f);

  CapturingMessageSink sink;
  TArray wrongSize(32, 48, ComplexArraySpace);
  EXPECT_EQ(PhasePlate(64, 48, 0.01f, 0.01f, 90.0f, 0.0f, 0.0f, &plate, &wrongSize), nullptr);
  EXPECT_FALSE(sink.log().isEmpty());
}

TEST(PhasePlateTransmission, ObliqueGridMeasuresDistancesInCartesianFrequencies) {
  // With gamma 60 the pixel (i, centre row) lies at u = x cos 30°,
  // v = -x sin 30°, so |g| = |x|: the disk stays round in x along the row.
  TPhasePlate plate(1.0f, 0.045f, 0.045f, 0, 0.0f);
  std::unique_ptr<TArray> t(PhasePlate(32, 32, 0.01f, 0.01f, 60.0f, &plate));
  EXPECT_NEAR(At(*t, 16 + 4, 16).re, -1.0f, 1e-6);
  EXPECT_EQ(At(*t, 16 + 5, 16).re, 1.0f);
  // Off the row the skew mixes x into v: (x, y) = (0.04, 0.02) lies at
  // v = 0.02 - 0.02 = 0, inside; (-0.04, 0.02) at v = 0.04, outside.
  EXPECT_NEAR(At(*t, 20, 14).re, -1.0f, 1e-6);
  EXPECT_EQ(At(*t, 12, 14).re, 1.0f);
}

TEST(PhasePlateArms, StripTestsAgreeOnTheArmAndDifferAtItsEnd) {
  struct Case {
    float angle, width;
    double x, y;
    bool onStrip;
  };
  const Case cases[] = {
      {0, 0.1f, 1.0, 0.04, true},    {0, 0.1f, -1.0, 0.0, false},  {90, 0.1f, 0.04, 1.0, true},
      {90, 0.1f, 0.0, -1.0, false},  {180, 0.1f, -1.0, 0.0, true}, {270, 0.1f, 0.0, -0.5, true},
      {360, 0.1f, 0.5, 0.0, true},   {45, 0.1f, 0.5, 0.5, true},   {45, 0.1f, -0.5, -0.5, false},
      {45, 0.1f, 0.5, 0.6, false},   // 0.1 off the diagonal along y, beyond 0.05/cos 45°
      {350, 0.1f, 1.0, -0.18, true}, {10, 0.1f, 1.0, 0.18, true},  {-90, 0.1f, 0.0, -1.0, true},
      // Wide arms near +x reach across the axis: the angle test wraps at 360.
      {5, 0.2f, 1.0, -0.01, true},   {355, 0.2f, 1.0, 0.01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " at " << c.x << ", " << c.y);
    EXPECT_EQ(InPhasePlateArm(float(c.x), float(c.y), TPhasePlateArm{c.width, c.angle}), c.onStrip);
    // Within the grid and away from the ends, the grid arm test agrees
    // wherever the widths agree (axis directions, and along the axis).
    if (std::fmod(c.angle, 90.0f) == 0.0f)
      EXPECT_EQ(pointInArm(c.x, c.y, c.angle, 2.0, 2.0, c.width), c.onStrip);
  }
  // The grid arm stops at the edge of the grid; the strip does not.
  EXPECT_FALSE(pointInArm(2.5, 0.0, 0.0, 2.0, 2.0, 0.1));
  EXPECT_TRUE(InPhasePlateArm(2.5f, 0.0f, TPhasePlateArm{0.1f, 0.0f}));
  EXPECT_TRUE(pointInArm(1.9, 1.9, 45.0, 2.0, 2.0, 0.1));   // corner of a square grid
  EXPECT_FALSE(pointInArm(1.0, 2.1, 63.0, 2.0, 2.0, 0.1));  // beyond the top edge
}

}  // namespace
