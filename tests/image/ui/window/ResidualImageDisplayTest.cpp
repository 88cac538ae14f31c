// The difference image map: grid and tile geometry, sheared tiles, the
// difference levels, the placement of the images, the read-out at the free
// edge and a grid larger than the screen; and its picture of a 3 × 2 map
// of sheared tiles (saved to QUORIN_SCREENSHOT_DIR when it is set).

#include "analysis/ui/TResidualImageDisplay.h"
#include "analysis/ImageMatching.h"

#include "core/numeric/TArray.h"
#include "image/TImage.h"

#include <QDir>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace residual_image_display_test {

TImage* Residual(int w, int h, float gamma, float scale) {
  std::vector<float> values(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) values[size_t(y) * w + x] = scale * float(std::sin(0.3 * x) * std::cos(0.2 * y) * 4.0);
  return new TImage(w, h, FloatData, values.data(), gamma);
}

TEST(ResidualImageDisplay, GridAndTiles) {
  TResidualImageDisplay map(100, 80, 90.0f, 2, 3);
  EXPECT_EQ(map.windowWidth, 203);
  EXPECT_EQ(map.windowHeight, 244);
  EXPECT_EQ(map.windowTitle(), QString("Difference Image Map"));
  for (int n = 0; n < 6; ++n) ASSERT_TRUE(map.AddImageToDisplay(Residual(100, 80, 90.0f, 1.0f)));
  const int xs[] = {0, 101}, ys[] = {0, 81, 162};
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(map.TileRect(n).left, xs[n % 2]) << n;
    EXPECT_EQ(map.TileRect(n).top, ys[n / 2]) << n;
  }
  EXPECT_EQ(map.TileRect(0).right, 100);
  EXPECT_EQ(map.TileRect(0).bottom, 80);
  EXPECT_EQ(map.TileRect(5).left, 101) << "image 5: column 1";
  EXPECT_EQ(map.TileRect(5).top, 162) << "image 5: row 2";
  // The free column at the right edge reads nothing; the tile edges stay inside the image.
  EXPECT_EQ(map.TileAt(QPoint(202, 10)), -1);
  int x = -1, y = -1;
  EXPECT_EQ(map.TileAt(QPoint(100, 80), &x, &y), 0);
  EXPECT_EQ(x, 99);
  EXPECT_EQ(y, 79);

  TResidualImageDisplay sheared(100, 80, 120.0f, 1, 1);
  EXPECT_EQ(sheared.tileWidth, 140);
  EXPECT_EQ(sheared.tileHeight, 69);
}

TEST(ResidualImageDisplay, DifferenceLevels) {
  const std::vector<std::pair<float, int>> levels = {{0.5f, 0},  {-0.5f, 0}, {1.1f, 128}, {2.0f, 135}, {-2.0f, 121},
                                                     {6.0f, 255}, {-6.0f, 1}, {NAN, 128},  {1e9f, 255}};
  for (const auto& [v, level] : levels) EXPECT_EQ(TResidualImageDisplay::DifferenceLevel(v), level) << v;
}

TEST(ResidualImageDisplay, AGridLargerThanTheScreenIsScaledDown) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  TResidualImageDisplay map(available.width(), available.height(), 90.0f, 3, 2);
  EXPECT_LE(map.windowWidth, available.width() - 140);
  EXPECT_LE(map.windowHeight, available.height() - 80);
  EXPECT_EQ(map.tileWidth, (map.windowWidth - 4) / 3);
  EXPECT_EQ(map.tileHeight, (map.windowHeight - 3) / 2);
  const double sx = double(map.windowWidth) / (3.0 * (available.width() + 1) + 1);
  const double sy = double(map.windowHeight) / (2.0 * (available.height() + 1) + 1);
  EXPECT_NEAR(sx, sy, 0.01) << "one factor for both directions";
}

TEST(ResidualImageDisplay, ShearedTilesArePainted) {
  TResidualImageDisplay map(60, 40, 120.0f, 3, 2);
  for (int n = 0; n < 6; ++n) map.AddImageToDisplay(Residual(60, 40, 120.0f, 0.5f + 0.4f * n));
  // Rows sheared into the bounding box: the first row starts at the left
  // of the last bitmap row (angle above 90: the image's last row on top).
  const QImage& bitmap = map.TileBitmap(5);
  EXPECT_EQ(bitmap.width(), map.tileWidth);
  EXPECT_EQ(bitmap.height(), map.tileHeight);
  EXPECT_EQ(bitmap.pixelIndex(bitmap.width() - 1, 0), 0) << "outside the sheared image";
  map.resize(int(map.windowWidth), int(map.windowHeight));
  const QImage picture = map.grab().toImage();
  EXPECT_EQ(picture.width(), map.windowWidth);
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) picture.save(QDir(folder).filePath("difference_image_map.png"));
}

}  // namespace residual_image_display_test

namespace residual_image_display_test {

// The exit-wave comparison's map is gResidualImageDisplay: a new one
// replaces it (the one before goes), a map not shown goes with its handle,
// and a shown one keeps the global until it is closed.
TEST(ResidualImageDisplay, TheExitWaveMapReplacesTheOneBefore) {
  InstallResidualImageDisplay();
  std::unique_ptr<ResidualImageDisplayHandle> first = MakeResidualImageDisplay(16, 16, 90.0f, 1, 2);
  first->MakeExitWaveDisplay();
  QPointer<TResidualImageDisplay> before = gResidualImageDisplay;
  ASSERT_FALSE(before.isNull());
  first->Show();
  first.reset();
  EXPECT_EQ(gResidualImageDisplay, before.data()) << "shown, it stays";
  // An image comparison's map leaves the global alone.
  MakeResidualImageDisplay(16, 16, 90.0f, 3, 2).reset();
  EXPECT_EQ(gResidualImageDisplay, before.data());
  std::unique_ptr<ResidualImageDisplayHandle> second = MakeResidualImageDisplay(16, 16, 90.0f, 1, 2);
  second->MakeExitWaveDisplay();
  EXPECT_TRUE(before.isNull()) << "the map before is gone";
  EXPECT_NE(gResidualImageDisplay, nullptr);
  second.reset();  // stopped before it was shown
  EXPECT_EQ(gResidualImageDisplay, nullptr);
  SetResidualImageDisplayMaker({});
}

}  // namespace residual_image_display_test
