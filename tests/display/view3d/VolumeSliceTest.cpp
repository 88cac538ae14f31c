// Slices of a volume as images, and the data of surface plots.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/view3d/SurfaceData.h"
#include "display/view3d/VolumeSlice.h"
#include "display/view3d/VolumeTexture.h"
#include "image/TArray3D.h"
#include "image/TImage.h"

using namespace view3d;

namespace {

float Voxel(int x, int y, int z) { return float(x + 100 * y + 10000 * z); }

TArray3D RampVolume(int nx, int ny, int nz) {
  TArray3D volume(nx, ny, nz, RealArraySpace);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) volume.data[VoxelNumber(volume, x, y, z)] = Voxel(x, y, z);
  return volume;
}

float Pixel(const TImage& image, int c, int r) { return image.mData[size_t(r) * image.Width() + c]; }

void FreeRows(QSurfaceDataArray* rows) {
  for (QSurfaceDataRow* row : *rows) delete row;
  delete rows;
}

}  // namespace

TEST(VolumeSlice, AxesGiveTheirPlanes) {
  const TArray3D volume = RampVolume(64, 32, 16);
  auto x = ExtractVolumeSlice(volume, SliceAxis::X, 10, 0);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->Width(), 16);
  EXPECT_EQ(x->Height(), 32);
  EXPECT_EQ(Pixel(*x, 5, 7), Voxel(10, 7, 5));
  EXPECT_EQ(x->GetName(), "Image: Slice at X = 10");

  // Y comes out flipped: the top row holds the last plane z = 15.
  auto y = ExtractVolumeSlice(volume, SliceAxis::Y, 3, 0);
  ASSERT_TRUE(y);
  EXPECT_EQ(y->Width(), 64);
  EXPECT_EQ(y->Height(), 16);
  EXPECT_EQ(Pixel(*y, 9, 0), Voxel(9, 3, 15));
  EXPECT_EQ(Pixel(*y, 9, 15), Voxel(9, 3, 0));
  EXPECT_EQ(y->GetName(), "Image: Slice at Y = 3");

  auto z = ExtractVolumeSlice(volume, SliceAxis::Z, 15, 0);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->Width(), 64);
  EXPECT_EQ(z->Height(), 32);
  EXPECT_EQ(Pixel(*z, 63, 31), Voxel(63, 31, 15));

  for (auto [axis, position] : {std::pair{SliceAxis::X, 64}, std::pair{SliceAxis::Y, -1}, std::pair{SliceAxis::Z, 16}})
    EXPECT_FALSE(ExtractVolumeSlice(volume, axis, position, 0)) << position;
}

TEST(VolumeSlice, ComplexVolumeGivesTheChosenQuantity) {
  TArray3D volume(4, 3, 2, ComplexArraySpace);
  for (int64_t i = 0; i < volume.count; ++i) {
    volume.data[2 * i] = -1.0f + 0.1f * float(i);
    volume.data[2 * i + 1] = 0.5f - 0.07f * float(i);
  }
  const int64_t v = VoxelNumber(volume, 2, 1, 1);
  const float re = volume.data[2 * v], im = volume.data[2 * v + 1];
  struct Case {
    int quantity;
    float value;
    const char* name;
  } cases[] = {
      {0, std::sqrt(re * re + im * im), "Image Modulus: Slice at X = 2"},
      {1, std::atan2(im, re), "Image Phase: Slice at X = 2"},
      {2, re * re + im * im, "Image Modulus Square: Slice at X = 2"},
      {3, re, "Image Real: Slice at X = 2"},
      {4, im, "Image Imaginary: Slice at X = 2"},
  };
  for (const Case& c : cases) {
    auto image = ExtractVolumeSlice(volume, SliceAxis::X, 2, c.quantity);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->IsComplex());
    EXPECT_FLOAT_EQ(Pixel(*image, 1, 1), c.value) << c.name;
    EXPECT_EQ(image->GetName(), c.name);
  }
}

TEST(SurfaceData, RowsComponentsAndOrder) {
  // 3 x 2: the plot window puts image row 0 at the back (z = 1).
  const float pixels[] = {1, 2, 3, 4, 5, 6};
  TImage image(3, 2, pixels, 90.0f, FloatData);
  SurfaceData data = MakeSurfaceData(image, SurfaceComponent::RealPart, SurfaceRowOrder::TopRowAtBack);
  ASSERT_EQ(data.rows->size(), 2);
  EXPECT_EQ(data.step, 1);
  EXPECT_EQ(data.rows->at(1)->at(0).position(), QVector3D(0, 1, 1));
  EXPECT_EQ(data.rows->at(0)->at(2).position(), QVector3D(2, 6, 0));
  FreeRows(data.rows);

  const float parts[] = {3, 4, -2, 1};
  TImage complex(2, 1, parts, 90.0f, ComplexFloatData);
  data = MakeSurfaceData(complex, SurfaceComponent::RealPart, SurfaceRowOrder::TopRowAtBack);
  EXPECT_FLOAT_EQ(data.rows->at(0)->at(0).y(), 3.0f);
  EXPECT_FLOAT_EQ(data.rows->at(0)->at(1).y(), -2.0f);
  FreeRows(data.rows);
  data = MakeSurfaceData(complex, SurfaceComponent::Modulus, SurfaceRowOrder::TopRowAtZero);
  EXPECT_FLOAT_EQ(data.rows->at(0)->at(0).y(), 5.0f);
  FreeRows(data.rows);
}

TEST(SurfaceData, LargeImagesAreThinned) {
  struct Case {
    int width, height, step;
  } cases[] = {{1024, 1024, 1}, {1025, 10, 2}, {4096, 4096, 4}, {100, 3000, 3}, {2049, 2048, 3}};
  for (const Case& c : cases) EXPECT_EQ(SurfaceThinningStep(c.width, c.height), c.step) << c.width << "x" << c.height;

  const int n = 4096;
  std::vector<float> pixels(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) pixels[size_t(y) * n + x] = float(x) + 0.25f * float(y);
  TImage image(n, n, pixels.data(), 90.0f, FloatData);
  const SurfaceData data = MakeSurfaceData(image, SurfaceComponent::RealPart, SurfaceRowOrder::TopRowAtBack);
  EXPECT_EQ(data.step, 4);
  ASSERT_EQ(data.rows->size(), 1024);
  ASSERT_EQ(data.rows->at(0)->size(), 1024);
  // Pixel coordinates stay: plot row 1 is z = 4, showing image row 4091.
  const QSurfaceDataItem& item = data.rows->at(1)->at(1023);
  EXPECT_EQ(item.position(), QVector3D(4092, 4092 + 0.25f * 4091, 4));
  FreeRows(data.rows);
}
