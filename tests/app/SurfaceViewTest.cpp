// The surface view's data: one row per image row, one item per pixel.

#include <gtest/gtest.h>

#include <vector>

#include "app/SurfaceView.h"
#include "image/TImage.h"

TEST(SurfaceView, ItemsCarryColumnValueAndRow) {
  const int width = 256, height = 128;
  std::vector<float> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = float(x) - 0.5f * float(y * y);
  TImage image(width, height, pixels.data(), 90.0f, FloatData);
  QSurfaceDataArray* rows = SurfaceDataOfImage(image);
  ASSERT_EQ(rows->size(), height);
  for (int y = 0; y < height; ++y) {
    const QSurfaceDataRow& row = *rows->at(y);
    ASSERT_EQ(row.size(), width);
    for (int x : {0, 1, 77, width - 1}) {
      EXPECT_EQ(row[x].position(), QVector3D(float(x), pixels[size_t(y) * width + x], float(y))) << x << "," << y;
    }
  }
  for (QSurfaceDataRow* row : *rows) delete row;
  delete rows;

  // A complex image shows its modulus, not the interleaved parts.
  const float parts[] = {3, 4, 0, -2, 1, 0, 0, 0};
  TImage complex(2, 2, parts, 90.0f, ComplexFloatData);
  rows = SurfaceDataOfImage(complex);
  ASSERT_EQ(rows->size(), 2);
  EXPECT_FLOAT_EQ(rows->at(0)->at(0).y(), 5.0f);
  EXPECT_FLOAT_EQ(rows->at(0)->at(1).y(), 2.0f);
  EXPECT_FLOAT_EQ(rows->at(1)->at(0).y(), 1.0f);
  EXPECT_FLOAT_EQ(rows->at(1)->at(1).y(), 0.0f);
  for (QSurfaceDataRow* row : *rows) delete row;
  delete rows;
}
