#pragma once
// The difference image map: the residual images of a comparison as a grid
// of tiles, one per compared simulated image (a column per focus, a row per
// thickness), each drawn at the difference levels of its values with the
// difference palette whose level 0 is black. A double click on a tile opens
// that residual image in an image window of its own; moving the cursor over
// a tile writes the pixel under it and its value to the info line.
//
// Tiles include their right and bottom edges and touch; one pixel column at
// the right and one row at the bottom of the grid stay free. Images whose
// axes are not at 90° are sheared into their bounding box (an angle above
// 90° counts as 180° less it). A grid larger than the screen is scaled down
// by one factor and the tile size recomputed. gResidualImageDisplay holds
// the window of the last exit-wave comparison, until it goes.

#include "gui/TWindow.h"
#include "core/numeric/Rectangles.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

class TImage;

class TResidualImageDisplay : public TWindow {
  Q_OBJECT

public:
  // Images of width × height pixels (square pixels), their axis angle in
  // degrees, the columns and rows of the grid. Not shown yet.
  TResidualImageDisplay(int width, int height, float angle, int columns, int rows);
  ~TResidualImageDisplay() override;

  // Takes the image, resamples it to square pixels and places it in the
  // next tile (columns advancing fastest). Always true.
  bool AddImageToDisplay(TImage* image);

  // The display level of a residual value: 0 below 1 in magnitude, 128 up to
  // 1.2, else 128 ± e^|v| limited to 1 … 255; a value that is not a number
  // takes 128.
  static int DifferenceLevel(float value);

  // The tile (from 0, in the order added) under a window position, or −1,
  // and the image pixel it reads there (inside the image).
  int TileAt(QPoint position, int* x = nullptr, int* y = nullptr) const;
  TImage* TileImage(int n) const;
  const QImage& TileBitmap(int n) const;
  TRect TileRect(int n) const;

  int64_t windowWidth = 0, windowHeight = 0;
  int64_t tileWidth = 0, tileHeight = 0;
  float tileAngle = 90.0f;
  int16_t tileColumns = 1, tileRows = 1;
  int16_t tileCount = 0;
  TRect tileRect;

protected:
  void DrawObjects(QPainter& painter) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  struct Tile {
    std::unique_ptr<TImage> image;
    QImage bitmap;
    TRect rect;
  };
  QImage render(TImage& image) const;
  std::vector<Tile> mTiles;
};

extern TResidualImageDisplay* gResidualImageDisplay;

// Makes the comparisons' residual windows these windows.
void InstallResidualImageDisplay();
