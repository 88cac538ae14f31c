#include "image/ui/dialogs/ImageViewMapping.h"

#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "image/TImage.h"

namespace {

// The shear of an oblique image: sin and cos of gamma and the shift that
// keeps the sheared picture at x >= 0.
struct ViewShear {
  double sn = 1.0, cs = 0.0, shift = 0.0;
};

ViewShear shearOf(const TImage& image) {
  const double g = image.mGamma * kPi / 180.0;
  ViewShear s;
  s.sn = std::sin(g);
  s.cs = std::cos(g);
  s.shift = image.mGamma > 90.0f ? -s.cs * image.mHeight : 0.0;
  return s;
}

} // namespace

bool ImageViewMapping::Oblique() const { return image != nullptr && image->mGamma != 90.0f; }

void ImageViewMapping::ToImage(double viewX, double viewY, double& x, double& y) const {
  const double u = (viewX - originX) / magnification, v = (viewY - originY) / magnification;
  if (!Oblique()) {
    x = u;
    y = v;
    return;
  }
  const ViewShear s = shearOf(*image);
  if (singlePrecisionShear) {
    const float uf = float(u), vf = float(v);
    x = uf - (s.cs / s.sn) * vf - s.shift;
    y = vf / s.sn;
  } else {
    y = v / s.sn;
    x = u - v * s.cs / s.sn - s.shift;
  }
}

void ImageViewMapping::ToView(double x, double y, double& viewX, double& viewY) const {
  const double m = magnification;
  if (!Oblique()) {
    viewX = x * m + originX;
    viewY = y * m + originY;
    return;
  }
  const ViewShear s = shearOf(*image);
  if (singlePrecisionShear) {
    const float xf = float(x), yf = float(y);
    viewX = originX + m * (xf + yf * s.cs + s.shift);
    viewY = originY + m * yf * s.sn;
  } else {
    viewX = (x + s.cs * y + s.shift) * m + originX;
    viewY = (s.sn * y) * m + originY;
  }
}

// ---- points: through the shear -------------------------------------------------------------

void TImageViewCoordinates::WindowToImagePoint(FPoint& p) const { ViewMapping().ToImage(p.x, p.y, p.x, p.y); }
void TImageViewCoordinates::ImageToWindowPoint(FPoint& p) const { ViewMapping().ToView(p.x, p.y, p.x, p.y); }

void TImageViewCoordinates::WindowToImagePoint(TPoint& p) const {
  FPoint f{p.h, p.v};
  WindowToImagePoint(f);
  p = TPoint(inear(f.x), inear(f.y));
}
void TImageViewCoordinates::ImageToWindowPoint(TPoint& p) const {
  FPoint f{p.h, p.v};
  ImageToWindowPoint(f);
  p = TPoint(inear(f.x), inear(f.y));
}

void TImageViewCoordinates::WindowToImagePoint(QPoint& p) const {
  FPoint f{double(p.x()), double(p.y())};
  WindowToImagePoint(f);
  p = QPoint(int(f.x), int(f.y));
}
void TImageViewCoordinates::ImageToWindowPoint(QPoint& p) const {
  FPoint f{double(p.x()), double(p.y())};
  ImageToWindowPoint(f);
  p = QPoint(int(f.x), int(f.y));
}

void TImageViewCoordinates::WindowToImagePoint(QPointF& p) const {
  FPoint f{p.x(), p.y()};
  WindowToImagePoint(f);
  p = QPointF(f.x, f.y);
}
void TImageViewCoordinates::ImageToWindowPoint(QPointF& p) const {
  FPoint f{p.x(), p.y()};
  ImageToWindowPoint(f);
  p = QPointF(f.x, f.y);
}

// ---- rectangles: edge by edge, without shear ------------------------------------------------

namespace {

// The linear map of each axis, from the view to the image or back.
struct EdgeMap {
  ImageViewMapping v;
  bool toImage;
  double x(double e) const { return toImage ? (e - v.originX) / v.magnification : e * v.magnification + v.originX; }
  double y(double e) const { return toImage ? (e - v.originY) / v.magnification : e * v.magnification + v.originY; }
};

void mapEdges(TRect& r, const EdgeMap& m) {
  r = TRect(inear(m.x(r.left)), inear(m.y(r.top)), inear(m.x(r.right)), inear(m.y(r.bottom)));
}
void mapEdges(FRect& r, const EdgeMap& m) {
  r.left = m.x(r.left);
  r.right = m.x(r.right);
  r.top = m.y(r.top);
  r.bottom = m.y(r.bottom);
}
void mapEdges(QRect& r, const EdgeMap& m) {
  r.setCoords(int(m.x(r.left())), int(m.y(r.top())), int(m.x(r.right())), int(m.y(r.bottom())));
}
void mapEdges(QRectF& r, const EdgeMap& m) {
  r = QRectF(QPointF(m.x(r.left()), m.y(r.top())), QPointF(m.x(r.right()), m.y(r.bottom())));
}

} // namespace

void TImageViewCoordinates::WindowToImageRect(TRect& r) const { mapEdges(r, EdgeMap{ViewMapping(), true}); }
void TImageViewCoordinates::ImageToWindowRect(TRect& r) const { mapEdges(r, EdgeMap{ViewMapping(), false}); }
void TImageViewCoordinates::WindowToImageRect(FRect& r) const { mapEdges(r, EdgeMap{ViewMapping(), true}); }
void TImageViewCoordinates::ImageToWindowRect(FRect& r) const { mapEdges(r, EdgeMap{ViewMapping(), false}); }
void TImageViewCoordinates::WindowToImageRect(QRect& r) const { mapEdges(r, EdgeMap{ViewMapping(), true}); }
void TImageViewCoordinates::ImageToWindowRect(QRect& r) const { mapEdges(r, EdgeMap{ViewMapping(), false}); }
void TImageViewCoordinates::WindowToImageRect(QRectF& r) const { mapEdges(r, EdgeMap{ViewMapping(), true}); }
void TImageViewCoordinates::ImageToWindowRect(QRectF& r) const { mapEdges(r, EdgeMap{ViewMapping(), false}); }
