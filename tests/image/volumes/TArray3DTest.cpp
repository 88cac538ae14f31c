// The 3-D float array: counting, voxel writes and reads, storage orders,
// transforms, resampling, tiling, projection and the rotation matrices.

#include <gtest/gtest.h>

#include <string>

#include "image/TArray3D.h"

namespace {

TEST(TArray3D, BufferIsCountedAndFreed) {
  const int64_t before = TArray::sizeOfAllocatedArrays;
  {
    TArray3D a(4, 4, 4, ComplexArraySpace);
    EXPECT_EQ(a.count, 64);
    EXPECT_EQ(TArray::sizeOfAllocatedArrays - before, 512);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(a.data[i], 0.0f);
    a.MakeReal();
    EXPECT_EQ(TArray::sizeOfAllocatedArrays - before, 256);
    a.Repeat(2, 1, 1);
    EXPECT_EQ(TArray::sizeOfAllocatedArrays - before, 512);
  }
  EXPECT_EQ(TArray::sizeOfAllocatedArrays, before);
}

// The count is 32-bit: sizes past it are refused with a message before any
// buffer is taken, and a refused enlargement leaves the array as it was.
TEST(TArray3D, CountsPastThirtyTwoBitsAreRefused) {
  const int64_t before = TArray::sizeOfAllocatedArrays;
  auto message = [](auto make) -> std::string {
    try {
      make();
    } catch (const char* text) {
      return text;
    }
    return "";
  };
  EXPECT_EQ(message([] { TArray3D a(2048, 1024, 1025, RealArraySpace); }), "A volume holds at most 2147483647 voxels");
  EXPECT_EQ(message([] { TArray3D a(65536, 65536, 65536, ComplexArraySpace); }), "A volume holds at most 2147483647 voxels");
  EXPECT_EQ(message([] { TArray3D a(-2, 4, 4, RealArraySpace); }), "A volume cannot have a negative size");
  EXPECT_EQ(TArray::sizeOfAllocatedArrays, before);
  TArray3D small(4, 4, 4, RealArraySpace);
  small.data[5] = 3.0f;
  EXPECT_EQ(message([&] { small.Repeat(1 << 20, 1 << 10, 1); }), "A volume holds at most 2147483647 voxels");
  EXPECT_EQ(message([&] { small.Oversample(1 << 10); }), "A volume holds at most 2147483647 voxels");
  EXPECT_EQ(small.count, 64);
  EXPECT_EQ(small.data[5], 3.0f);
}

TEST(TArray3D, SetVoxelSpreadsOverTheEightSurroundingVoxels) {
  TArray3D a(4, 4, 2, RealArraySpace);
  a.SetVoxel(1.5f, 2.5f, 0.9f, 8.0f);
  // A quarter in x and y, then 0.1 of it in plane 0 and 0.9 in plane 1.
  for (int z = 0; z < 2; ++z)
    for (int i = 0; i < 16; ++i) {
      const int x = i % 4, y = i / 4;
      const bool near = (x == 1 || x == 2) && (y == 2 || y == 3);
      EXPECT_NEAR(a.data[16 * z + i], near ? (z ? 1.8 : 0.2) : 0.0, 1e-6) << x << "," << y << "," << z;
    }
  // Whole positions written in order keep their own values.
  TArray3D b(3, 3, 1, RealArraySpace);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) b.SetVoxel(float(x), float(y), 0.0f, float(10 * y + x));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.data[x + 3 * y], float(10 * y + x));
  b.SetVoxel(2.5f, 0.0f, 0.0f, 99.0f); // outside: nothing written
  b.SetVoxel(-0.25f, 0.0f, 0.0f, 99.0f);
  EXPECT_EQ(b.data[2], 2.0f);
  EXPECT_EQ(b.GetVoxelAmplitude(2.0f, 2.0f, 0.0f), 22.0f);
  EXPECT_FLOAT_EQ(b.GetVoxelAmplitude(0.5f, 1.0f, 0.0f), 10.5f);
}

TEST(TArray3D, StorageConversionsAreInverseAndTheCentredFrameMaps) {
  TArray3D a(8, 6, 4, RealArraySpace);
  for (int i = 0; i < a.count; ++i) a.data[i] = float(i);
  a.ConvertToReciprocalSpaceStorage();
  EXPECT_EQ(a.data[0], float(4 + 8 * (3 + 6 * 2))); // the centre voxel moved to 0
  // Reading through the centred frame finds the voxel where it was.
  EXPECT_EQ(a.GetVoxelAmplitude(4.0f, 3.0f, 2.0f), float(4 + 8 * (3 + 6 * 2)));
  a.ConvertToReciprocalSpaceStorage(); // second call: nothing
  a.ConvertToRealSpaceStorage();
  for (int i = 0; i < a.count; ++i) ASSERT_EQ(a.data[i], float(i));
  a.ConvertStorage(RealSpaceStorage); // already there
  a.storageMode = ReciprocalSpaceStorage;
  a.ConvertStorage(RealSpaceStorage);
  a.ConvertStorage(ReciprocalSpaceStorage);
  for (int i = 0; i < a.count; ++i) ASSERT_EQ(a.data[i], float(i));
}

TEST(TArray3D, TransformRoundTripOversampleAndSubVolumeOfASpectrum) {
  TArray3D a(8, 4, 6, RealArraySpace);
  for (int i = 0; i < a.count; ++i) a.data[i] = float((i * 7) % 11) - 3.0f;
  TArray3D original(a);
  ASSERT_TRUE(a.FFTW());
  EXPECT_TRUE(a.isComplex);
  EXPECT_EQ(a.storageMode, ReciprocalSpaceStorage);
  double sum = 0;
  for (int i = 0; i < a.count; ++i) sum += original.data[i];
  EXPECT_NEAR(a.data[0], sum, 1e-3);
  ASSERT_TRUE(a.IFFTW(false, true));
  EXPECT_FALSE(a.isComplex);
  for (int i = 0; i < a.count; ++i) ASSERT_NEAR(a.data[i], original.data[i], 1e-4);

  TArray3D c(4, 4, 4, RealArraySpace);
  for (int i = 0; i < c.count; ++i) c.data[i] = 2.5f;
  c.Oversample(2);
  EXPECT_EQ(c.nx, 8);
  EXPECT_EQ(c.nz, 8);
  EXPECT_FALSE(c.isComplex);
  for (int i = 0; i < c.count; ++i) ASSERT_NEAR(c.data[i], 2.5f, 1e-5);

  // The box (2..6)^3 of an 8^3 spectrum is a 4^3 spectrum in FFT order.
  TArray3D s(8, 8, 8, ComplexArraySpace);
  s.storageMode = ReciprocalSpaceStorage;
  for (int i = 0; i < s.count; ++i) s.data[2 * i] = float(i);
  Volume box;
  SetVolume(&box, 2, 2, 2, 6, 6, 6);
  TArray3D sub(&s, &box);
  EXPECT_EQ(sub.data[0], 0.0f);          // zero frequency
  EXPECT_EQ(sub.data[2 * 3], float(7));  // frequency -1 along x
}

TEST(TArray3D, RepeatProjectAverageAndRotationMatrices) {
  TArray3D a(3, 2, 1, RealArraySpace);
  for (int i = 0; i < 6; ++i) a.data[i] = float(i);
  a.Repeat(2, 1, 1);
  ASSERT_EQ(a.nx, 6);
  const float rows[12] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.data[i], rows[i]);
  a.Repeat(0, 2, 2);
  EXPECT_EQ(a.nx, 6);

  TArray3D v(2, 2, 3, ComplexArraySpace);
  for (int i = 0; i < v.count; ++i) {
    v.data[2 * i] = float(i);
    v.data[2 * i + 1] = 100.0f;
  }
  const TArray p = v.Project(3);
  EXPECT_EQ(p.data[0], 0.0f + 4 + 8);
  const TArray m = v.Average(7); // any other axis: along x
  EXPECT_EQ(m.width, 2);
  EXPECT_EQ(m.height, 3);
  EXPECT_EQ(m.data[0], 0.5f);

  TMatrix r;
  RotateZAxisMatrix(90.0005f, r);
  EXPECT_EQ(r(0, 0), 0.0);
  EXPECT_EQ(r(0, 1), 1.0);
  EXPECT_EQ(r(3, 3), 0.0);
  RotateZAxisMatrix(90.002f, r);
  EXPECT_NE(r(0, 0), 0.0);
  RotateXAxisMatrix(-90.0f, r);
  EXPECT_EQ(r(1, 2), -1.0);
}

} // namespace
