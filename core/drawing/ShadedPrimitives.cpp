#include "core/drawing/ShadedPrimitives.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

// Fills the band of half-width h around the segment, lit across its width.
// slope is dy/dx as the caller computed it (used only when x1 != x2).
void ShadeBand(QPainter& p, float x1, float y1, float x2, float y2, float slope, double h, const QColor& color) {
  const float a = (x1 == x2) ? 0.0f : std::atan(-1.0f / slope);
  const double ox = h * std::cos(a), oy = h * std::sin(a);

  QPainterPath band;
  band.moveTo(x1 - ox, y1 - oy);
  band.lineTo(x2 - ox, y2 - oy);
  band.lineTo(x2 + ox, y2 + oy);
  band.lineTo(x1 + ox, y1 + oy);
  band.closeSubpath();

  const double mx = (double(x1) + double(x2)) / 2.0, my = (double(y1) + double(y2)) / 2.0;
  QLinearGradient gradient(mx - ox, my - oy, mx + ox, my + oy);
  const CylinderShades shades = CylinderShadesOf(color);
  gradient.setColorAt(0.0, shades.edge);
  gradient.setColorAt(0.5, shades.centre);
  gradient.setColorAt(1.0, shades.edge);
  p.fillPath(band, QBrush(gradient));
}

void ShadePoints(QPainter& p, double ax, double ay, double bx, double by, float thickness, const QColor& color) {
  const float x1 = float(ax), y1 = float(ay), x2 = float(bx), y2 = float(by);
  ShadeBand(p, x1, y1, x2, y2, (y2 - y1) / (x2 - x1), thickness * 0.5f, color);
}

void ShadeInts(QPainter& p, int x1, int y1, int x2, int y2, float thickness, const QColor& color) {
  const float slope = float(double(y2 - y1) / double(x2 - x1));
  ShadeBand(p, float(x1), float(y1), float(x2), float(y2), slope, thickness, color);
}

float Brightened(float component) {
  const float product = float(double(component) * 1.2);
  return product < 1.0f ? product : 1.0f;
}

// shadeOval on the ellipse of rect with radius from width; k and stop as the
// overload asks. The colour is darkened in place for the outer stop.
void ShadeEllipse(QPainter& p, const QRectF& rect, int left, int top, int width, float k, double stop,
                  QColor& color, const FPoint3D* light) {
  QPainterPath path;
  path.addEllipse(rect);
  const OvalHighlight h = OvalHighlightOf(left, top, width, k, light);
  QRadialGradient gradient(h.centre, h.radius, h.focal);
  gradient.setColorAt(0.0, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f));
  gradient.setColorAt(stop, color);
  color.setRgbF(color.redF() * 0.25f, color.greenF() * 0.25f, color.blueF() * 0.25f, color.alphaF());
  gradient.setColorAt(1.0, color);
  p.fillPath(path, QBrush(gradient));
}

QRectF AsRectF(const TRect& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void ShadeTRect(QPainter& p, const TRect& r, float k, double stop, QColor& color, const FPoint3D* light) {
  ShadeEllipse(p, AsRectF(r), r.left, r.top, r.right - r.left, k, stop, color, light);
}

void ShadeQRect(QPainter& p, const QRect& r, float k, double stop, QColor& color, const FPoint3D* light) {
  ShadeEllipse(p, QRectF(r), r.left(), r.top(), r.width(), k, stop, color, light);
}

}  // namespace

CylinderShades CylinderShadesOf(const QColor& color) {
  const float r = color.redF(), g = color.greenF(), b = color.blueF();
  CylinderShades shades;
  shades.edge = QColor::fromRgbF(float(r * 0.45), float(g * 0.45), float(b * 0.45), 1.0f);
  shades.centre = QColor::fromRgbF(Brightened(r), Brightened(g), Brightened(b), 1.0f);
  return shades;
}

OvalHighlight OvalHighlightOf(int left, int top, int width, float k, const FPoint3D* light) {
  OvalHighlight h;
  h.radius = width / 2;
  h.centre = QPointF(left + h.radius, top + h.radius);
  h.focal = h.centre;
  if (light) {
    const double rho = std::sqrt(light->x * light->x + light->y * light->y);
    // A light along the line of sight has no direction in the picture plane:
    // the highlight stays at the centre.
    if (rho > 0.0) {
      const double length = std::sqrt(light->x * light->x + light->y * light->y + light->z * light->z);
      const double d = k * rho / length * h.radius;
      h.focal = h.centre + QPointF(d * light->x / rho, -d * light->y / rho);
    }
  }
  return h;
}

void shadeCylinder(QPainter& p, const TPoint& a, const TPoint& b, float thickness, const QColor& color) {
  ShadePoints(p, a.h, a.v, b.h, b.v, thickness, color);
}
void shadeCylinder(QPainter& p, const TPoint& a, const TPoint& b, float thickness, TRGBColor* color) {
  ShadePoints(p, a.h, a.v, b.h, b.v, thickness, ToQColor(color));
}
void shadeCylinder(QPainter& p, const FPoint& a, const FPoint& b, float thickness, const QColor& color) {
  ShadePoints(p, a.x, a.y, b.x, b.y, thickness, color);
}
void shadeCylinder(QPainter& p, const FPoint& a, const FPoint& b, float thickness, TRGBColor* color) {
  ShadePoints(p, a.x, a.y, b.x, b.y, thickness, ToQColor(color));
}
void shadeCylinder(QPainter& p, int x1, int y1, int x2, int y2, float thickness, const QColor& color) {
  ShadeInts(p, x1, y1, x2, y2, thickness, color);
}
void shadeCylinder(QPainter& p, int x1, int y1, int x2, int y2, float thickness, TRGBColor* color) {
  ShadeInts(p, x1, y1, x2, y2, thickness, ToQColor(color));
}

void shadeOval(QPainter& p, const TRect& r, QColor& color, FPoint3D* light) { ShadeTRect(p, r, 0.5f, 0.2, color, light); }
void shadeOval(QPainter& p, const TRect* r, QColor& color, FPoint3D* light) { ShadeTRect(p, *r, 0.5f, 0.3, color, light); }
void shadeOval(QPainter& p, const QRect& r, QColor& color, FPoint3D* light) { ShadeQRect(p, r, 0.5f, 0.3, color, light); }
void shadeOval(QPainter& p, const QRect* r, QColor& color, FPoint3D* light) { ShadeQRect(p, *r, 1.0f, 0.3, color, light); }

#define QUORIN_SHADE_OVAL_COLOURED(Colour)                                                                  \
  void shadeOval(QPainter& p, const TRect& r, Colour* color, FPoint3D* light) {                             \
    QColor c = ToQColor(color);                                                                             \
    ShadeTRect(p, r, 1.0f, 0.3, c, light);                                                                  \
  }                                                                                                         \
  void shadeOval(QPainter& p, const TRect* r, Colour* color, FPoint3D* light) { shadeOval(p, *r, color, light); } \
  void shadeOval(QPainter& p, const QRect& r, Colour* color, FPoint3D* light) {                             \
    QColor c = ToQColor(color);                                                                             \
    ShadeQRect(p, r, 1.0f, 0.3, c, light);                                                                  \
  }                                                                                                         \
  void shadeOval(QPainter& p, const QRect* r, Colour* color, FPoint3D* light) { shadeOval(p, *r, color, light); }

QUORIN_SHADE_OVAL_COLOURED(TRGBColor)
QUORIN_SHADE_OVAL_COLOURED(CRGBColor)
#undef QUORIN_SHADE_OVAL_COLOURED
