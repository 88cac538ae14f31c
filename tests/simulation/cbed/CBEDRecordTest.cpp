// The CBED record: its defaults, which reflections count as inside the
// output image, the output size, and the record's life with the simulation
// that owns it (copied with a copy, freed with it: AddressSanitizer reports
// a record left behind).

#include <gtest/gtest.h>

#include <memory>

#include "crystal/CBEDRecord.h"
#include "simulation/cbed/CBEDGeometry.h"
#include "simulation/multislice/TSimulation.h"

TEST(CBEDRecord, DefaultsAndTheGlobalRecord) {
  const CBEDRecord r;
  EXPECT_EQ(r.useBlochWave, 1);
  EXPECT_EQ(r.snapToSpotDistances, 0);
  EXPECT_EQ(r.includePartialBeams, 0);
  EXPECT_EQ(r.zoneAxis, (TVector{1, 1, 1, 0}));
  EXPECT_EQ(r.surfaceNormal, (TVector{1, 1, 1, 0}));
  EXPECT_EQ(r.tiltDirection, (TVector{0, 0, 0, 0}));
  EXPECT_EQ(r.xAxis, (TVector{2, 2, 2, 0}));
  EXPECT_EQ(r.voltage, 100.0f);
  EXPECT_EQ(r.thickness, 1500.0f);
  EXPECT_EQ(r.diskRadius, -1.0f);
  EXPECT_EQ(r.diskRadiusPixels, 64);
  EXPECT_EQ(r.maxExcitation, 2.0f);
  EXPECT_EQ(r.gMaxCalculation, 4.0f);
  EXPECT_EQ(r.minWeakBeamStrength, 0.1f);
  EXPECT_EQ(r.strongBeamExcitation, 0.3f);
  EXPECT_EQ(r.couplingFactor, 20.0f);
  EXPECT_EQ(r.absorptionRatio, 0.0f);
  EXPECT_EQ(r.reciprocalPerPixel, 1.0f);
  EXPECT_EQ(r.unusedFloats[0], 1.0f);
  EXPECT_EQ(r.unusedFloats[1], 1.0f);
  EXPECT_EQ(r.unusedFloats[2], 0.0f);
  EXPECT_EQ(r.imageCorners.topLeft[0], -0.5);
  EXPECT_EQ(r.imageCorners.topLeft[1], 0.5);
  EXPECT_EQ(r.imageCorners.bottomRight[0], 0.5);
  EXPECT_EQ(r.imageCorners.bottomRight[1], -0.5);
  EXPECT_EQ(r.hklToPattern, TMatrix(1.0));
  EXPECT_EQ(r.hklToImage, TMatrix(1.0));
  EXPECT_EQ(r.imageRect.left, 0);
  EXPECT_EQ(r.imageRect.right, 0);
  EXPECT_EQ(r.imageRect.bottom, 0);
  EXPECT_EQ(r.unusedInteger, 300);
  EXPECT_EQ(r.gMaxDisplay, 0.75f);
  EXPECT_EQ(gCBEDRecord.zoneAxis, r.zoneAxis);
  EXPECT_EQ(gCBEDRecord.diskRadiusPixels, 64);
}

TEST(CBEDRecord, ReflectionsInsideTheImage) {
  // The pane point of (h, k, l) is (h, k); the disk is 10 pane pixels.
  CBEDRecord r;
  r.diskRadius = 0.1f;
  r.reciprocalPerPixel = 0.01f;
  r.imageRect = TRect(100, 100, 200, 200);
  struct Case {
    double h, k;
    uint8_t partial;
    bool inside;
  };
  const Case cases[] = {
      {150, 150, 0, true},  {150, 150, 1, true},
      // A centre 5 pixels outside: its disk reaches in, its whole disk does not.
      {95, 150, 1, true},   {95, 150, 0, false},  {150, 205, 1, true}, {150, 205, 0, false},
      // 5 pixels inside: only the overlap counts.
      {105, 150, 1, true},  {105, 150, 0, false},
      // The edges of the grown and of the shrunk rectangle are inside.
      {90, 150, 1, true},   {89, 150, 1, false},  {210, 210, 1, true}, {211, 150, 1, false},
      {110, 190, 0, true},  {109, 190, 0, false}, {190, 110, 0, true}, {191, 110, 0, false},
  };
  for (const Case& c : cases) {
    r.includePartialBeams = c.partial;
    EXPECT_EQ(r.IsWithinImage(TVector{c.h, c.k, 0, 0}), c.inside) << c.h << " " << c.k << " partial " << int(c.partial);
  }
  // The translation column of the matrix moves the point.
  r.hklToImage(0, 3) = 50.0;
  r.includePartialBeams = 0;
  EXPECT_TRUE(r.IsWithinImage(TVector{100, 150, 0, 0}));
  // No pane scale: no reflection is placed.
  r.reciprocalPerPixel = 0.0f;
  EXPECT_FALSE(r.IsWithinImage(TVector{150, 150, 0, 0}));
}

TEST(CBEDRecord, OutputPixelSizeAndImageSize) {
  struct Case {
    double left, right, bottom;  // corners: top 0.5
    float radius;
    int64_t pixels;
    bool valid;
    int64_t width, height;
  };
  const Case cases[] = {
      {-0.5, 0.5, -0.5, 0.1f, 10, true, 100, 100},
      // 101 by 103 pixels round down to even.
      {-0.505, 0.5, -0.53, 0.1f, 10, true, 100, 102},
      {-0.2, 0.3, 0.0, 0.05f, 4, true, 40, 40},
      // No pixel size: a radius of 0 pixels, an unset radius.
      {-0.5, 0.5, -0.5, 0.1f, 0, false, 0, 0},
      {-0.5, 0.5, -0.5, -1.0f, 64, false, 0, 0},
  };
  for (const Case& c : cases) {
    CBEDRecord r;
    r.imageCorners.topLeft[0] = r.imageCorners.bottomLeft[0] = c.left;
    r.imageCorners.topRight[0] = r.imageCorners.bottomRight[0] = c.right;
    r.imageCorners.bottomLeft[1] = r.imageCorners.bottomRight[1] = c.bottom;
    r.diskRadius = c.radius;
    r.diskRadiusPixels = c.pixels;
    int64_t w = -1, h = -1;
    EXPECT_EQ(r.OutputImageSize(w, h), c.valid) << c.left << " " << c.pixels;
    EXPECT_EQ(w, c.width) << c.left;
    EXPECT_EQ(h, c.height) << c.left;
  }
}

TEST(CBEDRecord, ASimulationCopyHasItsOwnRecord) {
  TSimulation original;
  original.fCBEDRecord = new CBEDRecord;
  original.fCBEDRecord->diskRadius = 0.3f;
  original.fCBEDRecord->hklToPattern(0, 1) = 2.5;
  original.fCBEDRecord->imageRect = TRect(1, 2, 3, 4);
  auto copy = std::make_unique<TSimulation>(&original);
  ASSERT_NE(copy->fCBEDRecord, nullptr);
  EXPECT_NE(copy->fCBEDRecord, original.fCBEDRecord);
  EXPECT_EQ(copy->fCBEDRecord->diskRadius, 0.3f);
  EXPECT_EQ(copy->fCBEDRecord->hklToPattern, original.fCBEDRecord->hklToPattern);
  EXPECT_EQ(copy->fCBEDRecord->imageRect.bottom, 4);
  copy->fCBEDRecord->diskRadius = 0.5f;
  EXPECT_EQ(original.fCBEDRecord->diskRadius, 0.3f);
  copy.reset();  // frees the copy's record; the original frees its own
  TSimulation without;
  EXPECT_EQ(TSimulation(&without).fCBEDRecord, nullptr);
}

TEST(CBEDBeamDirections, TheDiskRowByRow) {
  struct Case {
    int64_t r;
    size_t count;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 5}, Case{2, 13}, Case{3, 29}, Case{-1, 0}})
    EXPECT_EQ(CBEDBeamDirections(c.r).size(), c.count) << c.r;
  const std::vector<CBEDBeamDirection> five = CBEDBeamDirections(1);
  const std::vector<std::pair<int, int>> expected = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}};
  for (size_t i = 0; i < five.size(); ++i) {
    EXPECT_EQ(five[i].kx, expected[i].first) << i;
    EXPECT_EQ(five[i].ky, expected[i].second) << i;
  }
}
