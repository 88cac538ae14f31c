// The arithmetic of the volume view: detail sizes, levels, look-up and
// colour tables, slice planes and the background build of the finer levels.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/view3d/VolumeTexture.h"
#include "image/TArray3D.h"

using namespace view3d;

namespace {

void ExpectSize(TextureSize s, int w, int h, int d, const char* what) {
  EXPECT_EQ(s.width, w) << what;
  EXPECT_EQ(s.height, h) << what;
  EXPECT_EQ(s.depth, d) << what;
}

}  // namespace

TEST(VolumeTexture, DetailSizesAreQuartersOfTheDivisions) {
  struct Case {
    int nx, ny, nz;
    int low[3], medium[3], high[3];
    bool lowExists;
  } cases[] = {
      {100, 100, 100, {24, 24, 24}, {48, 48, 48}, {100, 100, 100}, true},
      {15, 200, 200, {0, 48, 48}, {4, 100, 100}, {12, 200, 200}, false},
      {512, 512, 10, {128, 128, 0}, {256, 256, 4}, {512, 512, 8}, false},
      {79, 64, 3, {16, 16, 0}, {36, 32, 0}, {76, 64, 0}, false},
  };
  for (const Case& c : cases) {
    const TextureSize low = DetailSize(c.nx, c.ny, c.nz, DetailLevel::Low);
    ExpectSize(low, c.low[0], c.low[1], c.low[2], "low");
    ExpectSize(DetailSize(c.nx, c.ny, c.nz, DetailLevel::Medium), c.medium[0], c.medium[1], c.medium[2], "medium");
    ExpectSize(DetailSize(c.nx, c.ny, c.nz, DetailLevel::High), c.high[0], c.high[1], c.high[2], "high");
    EXPECT_EQ(low.exists(), c.lowExists) << c.nx << "x" << c.ny << "x" << c.nz;
  }
  EXPECT_FALSE(DetailSize(79, 64, 3, DetailLevel::High).exists());
}

TEST(VolumeTexture, LevelsCutTheFullScaleForRealData) {
  TextureLevels levels{{0.0, 1000.0}, 20, 80};
  struct Case {
    double value;
    int index;
  } cases[] = {{190.0, 0}, {810.0, 255}, {500.0, 128}, {0.0, 0}, {1000.0, 255}, {300.0, 76}};
  for (const Case& c : cases) EXPECT_EQ(RealTextureIndex(c.value, levels), c.index) << c.value;
  levels = {{0.0, 1000.0}, 0, 100};
  EXPECT_EQ(RealTextureIndex(1000.0, levels), 255);
  EXPECT_EQ(RealTextureIndex(999.0, levels), 255);
  EXPECT_EQ(RealTextureIndex(3.9, levels), 0);
  EXPECT_EQ(RealTextureIndex(4.0, levels), 1);
}

TEST(VolumeTexture, ComplexLevelsStretchBlackToWhite) {
  TextureLevels levels{{-M_PI, M_PI}, 0, 100};
  EXPECT_EQ(ComplexTextureIndex(-M_PI, levels), 0);
  EXPECT_EQ(ComplexTextureIndex(M_PI, levels), 255);
  levels = {{0.0, 100.0}, 20, 80};
  EXPECT_EQ(ComplexTextureIndex(20.0, levels), 0);
  EXPECT_EQ(ComplexTextureIndex(10.0, levels), 0);
  EXPECT_EQ(ComplexTextureIndex(50.0, levels), 128);
  EXPECT_EQ(ComplexTextureIndex(80.0, levels), 255);
  EXPECT_EQ(ComplexTextureIndex(95.0, levels), 255);
}

TEST(VolumeTexture, ConstantQuantityGivesIndexZero) {
  const TextureLevels flat{{7.0, 7.0}, 0, 100};
  EXPECT_EQ(RealTextureIndex(7.0, flat), 0);
  EXPECT_EQ(ComplexTextureIndex(7.0, flat), 0);
  // Black equal to white on a non-empty range.
  EXPECT_EQ(ComplexTextureIndex(5.0, TextureLevels{{0.0, 10.0}, 50, 50}), 0);

  TArray3D constant(8, 8, 8, RealArraySpace);
  for (int64_t i = 0; i < constant.FloatCount(); ++i) constant.data[i] = 3.5f;
  std::vector<unsigned char> bytes(8 * 8 * 8, 99);
  const TextureSize high = DetailSize(8, 8, 8, DetailLevel::High);
  TextureLevels levels{DisplayedRange(constant, kShowModulus), 0, 100};
  EXPECT_EQ(BuildTexturePlanes(constant, high, 0, 8, levels, kShowModulus, bytes), 8);
  for (unsigned char b : bytes) ASSERT_EQ(b, 0);
}

TEST(VolumeTexture, PlanesSubsampleNearestVoxels) {
  // v(x, y, z) = x + 100 y + 10000 z on 100^3; the low level takes every 4th voxel.
  TArray3D volume(100, 100, 100, RealArraySpace);
  for (int z = 0; z < 100; ++z)
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) volume.data[VoxelNumber(volume, x, y, z)] = float(x + 100 * y + 10000 * z);
  const TextureSize low = DetailSize(100, 100, 100, DetailLevel::Low);
  const TextureLevels levels{DisplayedRange(volume, 0), 0, 100};
  std::vector<unsigned char> bytes;
  EXPECT_EQ(BuildTexturePlanes(volume, low, 0, 3, levels, 0, bytes), 3);
  ASSERT_EQ(bytes.size(), size_t(low.texels()));
  for (auto [x, y, z] : {std::array{0, 0, 0}, std::array{5, 7, 2}, std::array{23, 23, 1}}) {
    const double v = volume.data[VoxelNumber(volume, 4 * x, 4 * y, 4 * z)];
    EXPECT_EQ(bytes[size_t((z * low.height + y) * low.width + x)], RealTextureIndex(v, levels)) << x << y << z;
  }
  // Planes past the ones asked for stay untouched; the depth bounds the build.
  EXPECT_EQ(bytes[size_t(3 * low.width * low.height + 5)], 0);
  EXPECT_EQ(BuildTexturePlanes(volume, low, 22, 5, levels, 0, bytes), 24);
  EXPECT_NE(bytes.back(), 0);
}

TEST(VolumeTexture, ComplexQuantitiesAndTheirRanges) {
  TArray3D volume(4, 4, 4, ComplexArraySpace);
  for (int64_t i = 0; i < volume.count; ++i) {
    volume.data[2 * i] = float(i % 5) - 2.0f;
    volume.data[2 * i + 1] = float(i % 3) - 1.0f;
  }
  const ValueRange phase = DisplayedRange(volume, kShowPhase);
  EXPECT_LT(phase.minimum, 0.0);
  EXPECT_GE(phase.minimum, -M_PI - 1e-6);
  EXPECT_LE(phase.maximum, M_PI + 1e-6);
  const ValueRange modulus = DisplayedRange(volume, kShowModulus);
  const ValueRange square = DisplayedRange(volume, kShowModulusSquare);
  EXPECT_NEAR(square.maximum, modulus.maximum * modulus.maximum, 1e-9);
  EXPECT_DOUBLE_EQ(DisplayedRange(volume, kShowReal).minimum, -2.0);
  EXPECT_DOUBLE_EQ(DisplayedRange(volume, kShowImaginary).maximum, 1.0);
  EXPECT_DOUBLE_EQ(ComplexQuantityValue(3, 4, kShowModulus), 5.0);
  EXPECT_DOUBLE_EQ(ComplexQuantityValue(3, 4, kShowModulusSquare), 25.0);
  EXPECT_DOUBLE_EQ(ComplexQuantityValue(0, -1, kShowPhase), -M_PI / 2);

  // Phase mode with levels 0 % and 100 %: the extreme phases map to 0 and 255.
  const TextureLevels levels{phase, 0, 100};
  std::vector<unsigned char> bytes;
  BuildTexturePlanes(volume, DetailSize(4, 4, 4, DetailLevel::High), 0, 4, levels, kShowPhase, bytes);
  EXPECT_EQ(*std::min_element(bytes.begin(), bytes.end()), 0);
  EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), 255);
}

TEST(VolumeTexture, LookupTableFollowsBrightnessAndContrast) {
  const auto identity = LookupTable(1.0, 0.5);
  const auto inverted = LookupTable(-1.0, 0.5);
  const auto flat = LookupTable(0.0, 0.5);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(identity[i], i);
    ASSERT_EQ(inverted[i], 255 - i);
    ASSERT_EQ(flat[i], 255);
  }
  // Steep contrast saturates; brightness shifts the curve.
  const auto steep = LookupTable(ContrastOfSlider(100, 1.0), 0.5);
  EXPECT_EQ(steep[127], 0);
  EXPECT_EQ(steep[128], 255);
  EXPECT_EQ(LookupTable(1.0, 0.6)[100], 151);
  EXPECT_EQ(LookupTable(1.0, 0.6)[250], 255);

  EXPECT_NEAR(ContrastOfSlider(50, 1.0), 0.99998, 5e-6);
  EXPECT_NEAR(ContrastOfSlider(100, 1.0), 100000.0, 1e-3);
  EXPECT_EQ(ContrastOfSlider(0, 1.0), 0.0);
  EXPECT_LT(ContrastOfSlider(50, -1.0), 0.0);  // an inversion survives
}

TEST(VolumeTexture, ColourTables) {
  const auto table2 = BaseColorTable(2);
  EXPECT_EQ(table2[84], qRgb(255, 0, 0));
  EXPECT_EQ(table2[169], qRgb(255, 255, 0));
  EXPECT_EQ(table2[254], qRgb(255, 255, 255));
  EXPECT_EQ(table2[255], qRgb(255, 255, 255));
  EXPECT_EQ(table2[0], qRgb(0, 0, 0));
  EXPECT_EQ(BaseColorTable(1)[77], qRgb(77, 77, 77));
  const auto hue = BaseColorTable(3);
  EXPECT_EQ(hue[0], qRgb(255, 0, 0));
  EXPECT_EQ(hue[85], qRgb(0, 255, 0));

  // Transparent end indices, and the output table colours through the look-up.
  const auto transparent = BaseColorTable(1, 1, 254);
  EXPECT_EQ(qAlpha(transparent[0]), 0);
  EXPECT_EQ(qAlpha(transparent[255]), 0);
  EXPECT_EQ(qAlpha(transparent[1]), 255);
  const auto output = OutputColorTable(table2, LookupTable(-1.0, 0.5), transparent);
  EXPECT_EQ(output[1], table2[254]);
  EXPECT_EQ(qRgb(qRed(output[0]), qGreen(output[0]), qBlue(output[0])), table2[255]);
  EXPECT_EQ(qAlpha(output[0]), 0);
  const auto single = OutputColorTable(table2, LookupTable(0.0, 0.5), BaseColorTable(2));
  for (QRgb c : single) ASSERT_EQ(c, table2[255]);
}

TEST(VolumeTexture, SliceIndexOfSlider) {
  // nx = 79: a low texture of 16 and a divisor of 4.
  const int side = DetailSize(79, 79, 79, DetailLevel::Low).width;
  ASSERT_EQ(side, 16);
  for (int v = 60; v <= 78; ++v) EXPECT_EQ(SliceIndex(v, 79, side), 15) << v;
  EXPECT_EQ(SliceIndex(59, 79, side), 14);
  EXPECT_EQ(SliceIndex(0, 79, side), 0);
  EXPECT_EQ(SliceIndex(78, 79, 76), 75);
  EXPECT_EQ(SliceIndex(5, 79, 0), -1);
}

TEST(VolumeTexture, BackgroundBuildTicks) {
  struct Case {
    int nx, ny, nz;
    int mediumReadyTick, highReadyTick;  // 0: never
  } cases[] = {
      {100, 100, 100, 25, 126},  // 24 ticks of two planes, then 100 of one
      {15, 200, 200, 1, 202},    // medium built at construction
      {7, 64, 64, 0, 0},         // no medium level: the build stops at once
  };
  for (const Case& c : cases) {
    const TextureSize medium = DetailSize(c.nx, c.ny, c.nz, DetailLevel::Medium);
    const TextureSize high = DetailSize(c.nx, c.ny, c.nz, DetailLevel::High);
    const bool lowExists = DetailSize(c.nx, c.ny, c.nz, DetailLevel::Low).exists();
    std::vector<int> planesBuilt;
    BackgroundBuild build(medium, high, lowExists ? 0 : medium.depth, 0,
                          [&](DetailLevel level, int start, int count) {
                            const int depth = level == DetailLevel::Medium ? medium.depth : high.depth;
                            planesBuilt.push_back(count);
                            return std::min(start + count, depth);
                          });
    int mediumTick = 0, highTick = 0;
    for (int tick = 1; tick <= 1000 && build.running(); ++tick) {
      const auto step = build.Tick();
      if (step == BackgroundBuild::Step::MediumReady) mediumTick = tick;
      if (step == BackgroundBuild::Step::HighReady) highTick = tick;
    }
    EXPECT_EQ(mediumTick, c.mediumReadyTick) << c.nx;
    EXPECT_EQ(highTick, c.highReadyTick) << c.nx;
    EXPECT_FALSE(build.running());
    EXPECT_EQ(build.Tick(), BackgroundBuild::Step::Idle);
  }
}
