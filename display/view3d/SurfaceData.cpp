#include "display/view3d/SurfaceData.h"

#include <Q3DTheme>

#include <algorithm>
#include <cmath>

#include "image/TImage.h"

int SurfaceThinningStep(int width, int height) {
  auto stepFor = [](int n) { return n > kMaxSurfaceSide ? (n + kMaxSurfaceSide - 1) / kMaxSurfaceSide : 1; };
  return std::max(stepFor(width), stepFor(height));
}

SurfaceData MakeSurfaceData(const TImage& image, SurfaceComponent component, SurfaceRowOrder order) {
  const int width = image.Width();
  const int height = image.Height();
  SurfaceData result;
  result.rows = new QSurfaceDataArray;
  if (!image.mData || width <= 0 || height <= 0) return result;
  const int step = SurfaceThinningStep(width, height);
  result.step = step;
  const int columns = (width + step - 1) / step;
  result.rows->reserve((height + step - 1) / step);
  const float* data = image.mData;
  const bool complex = image.IsComplex();
  for (int r = 0; r < height; r += step) {
    // The plot row r shows image row r, or row H - 1 - r in back-to-front order.
    const int y = order == SurfaceRowOrder::TopRowAtZero ? r : height - 1 - r;
    auto* row = new QSurfaceDataRow(columns);
    for (int c = 0, x = 0; c < columns; ++c, x += step) {
      const size_t index = size_t(y) * size_t(width) + size_t(x);
      float value = data[index];
      if (complex) {
        // Interleaved (real, imaginary) pairs.
        value = component == SurfaceComponent::Modulus ? std::hypot(data[2 * index], data[2 * index + 1])
                                                       : data[2 * index];
      }
      (*row)[c].setPosition(QVector3D(float(x), value, float(r)));
    }
    result.rows->append(row);
  }
  // The toolkit draws a surface over two rows and two columns at least: a
  // single row or column becomes a strip one pixel deep.
  if (columns == 1)
    for (QSurfaceDataRow* row : *result.rows) {
      QSurfaceDataItem twin = row->first();
      twin.setX(twin.x() + 1.0f);
      row->append(twin);
    }
  if (result.rows->size() == 1) {
    auto* twin = new QSurfaceDataRow(*result.rows->first());
    for (QSurfaceDataItem& item : *twin) item.setZ(item.z() + 1.0f);
    result.rows->append(twin);
  }
  return result;
}

void SetLegibleAxisLabels(Q3DTheme& theme) {
  // The graph draws its axis numbers and titles as textures placed in the
  // scene, at a size that follows the font's point size rather than its
  // pixel size: this size gives digits about 12 px high on the surface plot
  // window's 640 x 480, from textures drawn larger than shown, so they stay
  // sharp.
  QFont font = theme.font();
  font.setPointSizeF(kSurfaceLabelPoints);
  font.setStyleStrategy(QFont::PreferAntialias);
  theme.setFont(font);
}
