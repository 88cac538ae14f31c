// The grid operations of a volume: tiling, the right-angle correction,
// resampling to equal sampling, rotations (against numpy.rot90) and the
// rounding functions.

#include <gtest/gtest.h>

#include <cmath>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "tests/image/volumes/VolumeReferences.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

float& Voxel(TImage3D& v, int x, int y, int z) { return v.array->data[x + int64_t(v.width) * (y + int64_t(v.height) * z)]; }

TEST(Image3DResampling, RepeatTilesAndRefusesFactorsBelowOne) {
  TImage3D v(4, 4, 2, RealArraySpace, 90.0f);
  for (int64_t i = 0; i < v.array->count; ++i) v.array->data[i] = float(i);
  v.samplingX = v.samplingZ = 0.5f;
  v.sizeX = v.sizeZ = 2.0f;
  v.sizeZ = 1.0f;
  const int64_t before = TImage::sizeOfAllocatedImages;
  v.Repeat(1, 1, 1);
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before);
  {
    CapturingMessageSink sink;
    v.Repeat(0, 2, 2);
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(v.width, 4);
    EXPECT_EQ(v.depth, 2);
  }
  v.Repeat(2, 1, 3);
  EXPECT_EQ(v.width, 8);
  EXPECT_EQ(v.height, 4);
  EXPECT_EQ(v.depth, 6);
  EXPECT_FLOAT_EQ(v.sizeX, 4.0f);
  EXPECT_FLOAT_EQ(v.sizeZ, 3.0f);
  EXPECT_FLOAT_EQ(v.samplingX, 0.5f);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before + 4 * 5 * 32);
  EXPECT_EQ(Voxel(v, 5, 2, 3), float(1 + 4 * 2 + 16 * 1));
  ASSERT_NE(v.currentImage, nullptr);
  EXPECT_EQ(v.currentImage->Width(), 8);
}

TEST(Image3DResampling, AdjustAngleShearsRowsToARightAngle) {
  for (float gamma : {120.0f, 60.0f}) {
    SCOPED_TRACE(gamma);
    TImage3D v(6, 3, 1, RealArraySpace, gamma);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) Voxel(v, x, y, 0) = float(x * x + 10 * y);
    TImage3D old(v);
    v.AdjustAngle();
    EXPECT_FLOAT_EQ(v.cellAngle, 90.0f);
    EXPECT_NEAR(v.sizeY, 3.0f * std::sin(gamma * M_PI / 180.0), 1e-5);
    // Row 1 reads at k + 0.5 (120) or k - 0.5 (60), wrapping along the row.
    for (int k = 0; k < 6; ++k) {
      const int a = gamma > 90 ? k : (k + 5) % 6, b = gamma > 90 ? (k + 1) % 6 : k;
      EXPECT_FLOAT_EQ(Voxel(v, k, 1, 0), 0.5f * (Voxel(old, a, 1, 0) + Voxel(old, b, 1, 0))) << k;
      EXPECT_FLOAT_EQ(Voxel(v, k, 0, 0), Voxel(old, k, 0, 0));
    }
  }
}

TEST(Image3DResampling, EqualSamplingInPlaneAndInDepth) {
  TImage3D v(100, 50, 2, RealArraySpace, 90.0f);
  v.samplingX = 0.1f;
  v.samplingY = 0.2f;
  v.sizeX = 10.0f;
  v.sizeY = 10.0f;
  TImage3D coarse(v);
  v.Adjust2DSampling(true);
  EXPECT_EQ(v.width, 100);
  EXPECT_EQ(v.height, 100);
  EXPECT_FLOAT_EQ(v.samplingY, 0.1f);
  coarse.Adjust2DSampling(false);
  EXPECT_EQ(coarse.width, 50);
  EXPECT_EQ(coarse.height, 50);

  // 10 sections at 2 become 20 at 1: section 1 the mean of old 0 and 1,
  // section 19 the mean of old 9 and (wrapping) old 0.
  TImage3D d(2, 2, 10, RealArraySpace, 90.0f);
  for (int z = 0; z < 10; ++z)
    for (int i = 0; i < 4; ++i) d.array->data[z * 4 + i] = float(z * z);
  d.samplingZ = 2.0f;
  d.sizeZ = 20.0f;
  d.AdjustSampling(true);
  EXPECT_EQ(d.depth, 20);
  EXPECT_FLOAT_EQ(Voxel(d, 0, 0, 1), 0.5f);
  EXPECT_FLOAT_EQ(Voxel(d, 1, 1, 19), 0.5f * 81.0f);
  EXPECT_FLOAT_EQ(Voxel(d, 0, 0, 4), 4.0f);
  const int64_t before = TImage::sizeOfAllocatedImages;
  d.AdjustSampling(true);  // all equal now: nothing changes
  EXPECT_EQ(d.depth, 20);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, before);

  // Through the spectrum at the same sampling: the same values.
  TImage3D f(8, 6, 4, RealArraySpace, 90.0f);
  for (int64_t i = 0; i < f.array->count; ++i) f.array->data[i] = float(std::cos(0.3 * i));
  TImage3D same(f);
  ASSERT_TRUE(f.AdjustSampling(1.0f));
  for (int64_t i = 0; i < f.array->count; ++i) ASSERT_NEAR(f.array->data[i], same.array->data[i], 1e-5);
  // Twice as fine: a constant stays constant.
  TImage3D c(4, 4, 4, RealArraySpace, 90.0f);
  *c.array = 3.0f;
  ASSERT_TRUE(c.AdjustSampling(0.5f));
  EXPECT_EQ(c.width, 8);
  EXPECT_EQ(c.depth, 8);
  for (int64_t i = 0; i < c.array->count; ++i) ASSERT_NEAR(c.array->data[i], 3.0f, 1e-5);
}

// A sampling of 0 (a section calibrated to 0), below the float's normal
// range, or not a number cannot be resampled from or to: each form says so
// at once and leaves the volume as it was, as does a sampling whose volume
// no array holds.
TEST(Image3DResampling, SamplingsThatAreNoPositiveNumberAreRefused) {
  struct Case {
    const char* name;
    float sx, sy, sz;
  };
  const Case cases[] = {{"x and y 0", 0.0f, 0.0f, 1.0f},
                        {"z 0", 1.0f, 1.0f, 0.0f},
                        {"x a denormal", 1e-40f, 1.0f, 1.0f},
                        {"y negative", 1.0f, -1.0f, 1.0f},
                        {"z not a number", 1.0f, 1.0f, std::nanf("")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage3D v(8, 8, 4, RealArraySpace, 90.0f);
    v.samplingX = c.sx, v.samplingY = c.sy, v.samplingZ = c.sz;
    v.sizeX = 8 * c.sx, v.sizeY = 8 * c.sy, v.sizeZ = 4 * c.sz;
    const int64_t before = TImage::sizeOfAllocatedImages;
    for (const bool finer : {true, false}) {
      CapturingMessageSink sink;
      v.AdjustSampling(finer);
      ASSERT_EQ(sink.messages().size(), 1);
      EXPECT_TRUE(sink.messages().front().startsWith("Unable to resample the Image3D: its sampling "))
          << sink.messages().front().toStdString();
      EXPECT_EQ(v.width, 8);
      EXPECT_EQ(v.height, 8);
      EXPECT_EQ(v.depth, 4);
      EXPECT_EQ(TImage::sizeOfAllocatedImages, before);
    }
    if (c.sz == 1.0f) {
      CapturingMessageSink sink;
      v.Adjust2DSampling(true);
      EXPECT_EQ(sink.messages().size(), 1);
      EXPECT_EQ(v.width, 8);
    }
  }
  // To a given sampling: 0 and a denormal are refused, so is a sampling
  // whose volume is more than an array holds; a coarse one that leaves a
  // voxel is taken.
  TImage3D v(8, 8, 4, RealArraySpace, 90.0f);
  for (const float s : {0.0f, 1e-40f, -2.0f, 1e-6f}) {
    CapturingMessageSink sink;
    EXPECT_FALSE(v.AdjustSampling(s)) << s;
    EXPECT_EQ(sink.messages().size(), 1) << s;
    EXPECT_EQ(v.width, 8) << s;
  }
  EXPECT_TRUE(v.AdjustSampling(2.0f));
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.depth, 2);
}

TEST(Image3DResampling, RotationsMatchNumpyAndTheirGrids) {
  const std::vector<double>& shape = VolumeReference("rot90_shape");
  const std::vector<double>& position = VolumeReference("rot90_position");
  ASSERT_EQ(position.size(), 3u);
  TImage3D v(64, 32, 10, RealArraySpace, 90.0f);
  Voxel(v, 5, 3, 7) = 1.0f;
  v.RotateAboutZ(90.0f);
  EXPECT_EQ(v.width, int(shape[0]));
  EXPECT_EQ(v.height, int(shape[1]));
  EXPECT_EQ(v.depth, int(shape[2]));
  EXPECT_FLOAT_EQ(v.sizeX, 32.0f);
  EXPECT_NEAR(Voxel(v, int(position[0]), int(position[1]), int(position[2])), 1.0f, 1e-5);
  double total = 0;
  for (int64_t i = 0; i < v.array->count; ++i) total += v.array->data[i];
  EXPECT_NEAR(total, 1.0, 1e-5);
  EXPECT_EQ(v.currentPosition, 0);
  ASSERT_NE(v.currentImage, nullptr);
  EXPECT_EQ(v.currentImage->Width(), 32);

  TImage3D y(100, 50, 20, RealArraySpace, 90.0f);
  y.RotateAboutY(30.0f);
  EXPECT_EQ(y.width, 97);
  EXPECT_EQ(y.height, 50);
  EXPECT_EQ(y.depth, 67);

  TImage3D x(6, 4, 3, RealArraySpace, 90.0f);
  for (int64_t i = 0; i < x.array->count; ++i) x.array->data[i] = float(i + 1);
  TImage3D zero(x);
  zero.RotateAboutX(0.0f);
  for (int64_t i = 0; i < x.array->count; ++i) ASSERT_FLOAT_EQ(zero.array->data[i], x.array->data[i]);
  x.RotateAboutX(180.0f);
  EXPECT_EQ(x.height, 4);
  EXPECT_EQ(x.depth, 3);
  // (x, y, z) goes to (x, 3 - y, 2 - z).
  EXPECT_FLOAT_EQ(Voxel(x, 2, 3, 2), Voxel(zero, 2, 0, 0));
}

TEST(Image3DResampling, RoundingFunctionsAndFlips) {
  const float values[4] = {-2.5f, -2.7f, 4.4f, 0.0f};
  TImage3D r(4, 1, 1, values, FloatData, 90.0f, false), t(r), f(r);
  r.round();
  t.trunc();
  f.factorial();
  EXPECT_EQ(r.array->data[0], -3.0f);
  EXPECT_EQ(t.array->data[1], -2.0f);
  EXPECT_EQ(f.array->data[2], 24.0f);
  EXPECT_EQ(f.array->data[3], 1.0f);  // 0! = 1
  TImage3D complex(2, 1, 1, ComplexArraySpace, 90.0f);
  complex.array->data[0] = 2.5f;
  complex.round();
  EXPECT_EQ(complex.array->data[0], 2.5f);

  TImage3D v(3, 5, 2, ComplexArraySpace, 70.0f);
  for (int64_t i = 0; i < v.array->FloatCount(); ++i) v.array->data[i] = float(i);
  v.FlipVertical();
  EXPECT_FLOAT_EQ(v.cellAngle, 110.0f);
  EXPECT_EQ(v.array->data[0], float(2 * 3 * 4));
  v.FlipVertical();
  EXPECT_FLOAT_EQ(v.cellAngle, 70.0f);
  for (int64_t i = 0; i < v.array->FloatCount(); ++i) ASSERT_EQ(v.array->data[i], float(i));
}

} // namespace
