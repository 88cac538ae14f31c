#include "image/TWedgeMask.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/MaskDrawing.h"

namespace {

// Whether the angle between d and g is at most the angle α between g and
// the other direction h: cos β ≥ cos α, that is (d·g)|h| ≥ ρ (g·h) with
// ρ = |d|. Compared in squares, which keeps a pixel exactly on a bound
// inside: left = (d·g)² |h|², right = ρ² (g·h)², gh = g·h.
bool withinAngle(double dg, double left, double right, double gh) {
  if (gh >= 0.0) return dg >= 0.0 && left >= right;
  return dg >= 0.0 || left <= right;
}

// The sector between the directions g1 and g2 from the centre.
struct Sector {
  Sector(double g1x, double g1y, double g2x, double g2y)
      : g1x(g1x), g1y(g1y), g2x(g2x), g2y(g2y), g1g1(g1x * g1x + g1y * g1y), g2g2(g2x * g2x + g2y * g2y),
        g1g2(g1x * g2x + g1y * g2y) {}

  // No sector without both directions.
  bool empty() const { return g1g1 == 0.0 || g2g2 == 0.0; }

  // Whether the offset d, and its reflection −d, lie in the sector: the
  // reflection's products are those of d with their signs turned.
  void contains(double dx, double dy, bool& own, bool& reflected) const {
    const double dd = dx * dx + dy * dy;
    own = reflected = false;
    if (dd == 0.0) return;
    const double dg1 = dx * g1x + dy * g1y, dg2 = dx * g2x + dy * g2y;
    const double left1 = dg1 * dg1 * g2g2, left2 = dg2 * dg2 * g1g1, right = dd * g1g2 * g1g2;
    own = withinAngle(dg1, left1, right, g1g2) && withinAngle(dg2, left2, right, g1g2);
    reflected = withinAngle(-dg1, left1, right, g1g2) && withinAngle(-dg2, left2, right, g1g2);
  }
  bool contains(double dx, double dy) const {
    bool own, reflected;
    contains(dx, dy, own, reflected);
    return own;
  }

  double g1x, g1y, g2x, g2y, g1g1, g2g2, g1g2;
};

// Where the displayed columns (or rows) land along one axis of the array,
// and their twins: own[i] is the array column (row) of displayed column (row)
// i, twinPixel[i] the displayed column (row) of its twin, −1 where there is
// none. For a transform the twin is the frequency −h, which always has an
// element, also where the displayed twin falls beyond the last column (the
// Nyquist column of an even size is its own twin).
struct AxisPlaces {
  AxisPlaces(const MaskArrayLayout& layout, bool columns) {
    const int n = columns ? layout.width : layout.height;
    own.resize(size_t(n));
    twinPixel.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      int t = columns ? layout.TwinX(i) : layout.TwinY(i);
      if (layout.fourier) t = (t % n + n) % n;
      own[size_t(i)] = columns ? int(layout.Element(i, 0) % layout.width) : int(layout.Element(0, i) / layout.width);
      twinPixel[size_t(i)] = t >= 0 && t < n ? t : -1;
    }
  }
  std::vector<int> own, twinPixel;
};

}  // namespace

TWedgeMask::TWedgeMask(TObjectWindow* window, TImage* image) : TMask(kWedgeMaskKind, window) { initWedge(image); }

TWedgeMask::TWedgeMask(TObjectSurface* area, TImage* image) : TMask(kWedgeMaskKind, area) { initWedge(image); }

void TWedgeMask::initWedge(TImage* image) {
  CenterOn(image ? image : OwnerImage());
  direction1.x = center[0] / 4.0;
  direction1.y = -center[1] / 8.0;
  direction2.x = center[0] / 8.0;
  direction2.y = -center[1] / 4.0;
  mFinished = true;
  ShowInfo();
}

QPointF TWedgeMask::screenPoint(double x, double y) {
  return QPointF(ObjectToScreenX(double(center[0]) + x), ObjectToScreenY(double(center[1]) + y));
}

// ---- array -------------------------------------------------------------------------------------

TArray* TWedgeMask::GetMask(TImage* image) {
  TArray* weights = NewMaskArray(image);
  if (!weights) return nullptr;
  const MaskArrayLayout layout = LayoutFor(image);
  // The directions as the float pairs the angles are measured against.
  const Sector sector(float(direction1.x), float(direction1.y), float(direction2.x), float(direction2.y));
  if (sector.empty()) return weights;
  const AxisPlaces columns(layout, true), rows(layout, false);
  const float inside = InsideValue();
  float* data = weights->data;
  const int64_t w = layout.width;
  // A pixel's element is inside when the pixel or its twin is in the sector
  // (the twin of the twin is the pixel): each displayed row writes its own
  // element row alone, so the rows go on the engine's parts. A twin at the
  // reflected offset is tested with the pixel's own products.
  RunInParts(size_t(layout.height), kMaskRowsPerPart, [&](size_t first, size_t end) {
    for (int y = int(first); y < int(end); ++y) {
      const int twinY = rows.twinPixel[size_t(y)];
      const bool rowReflected = twinY + y == 2 * layout.cy;
      const double dy = y - layout.cy;
      float* row = data + rows.own[size_t(y)] * w;
      for (int x = 0; x < layout.width; ++x) {
        const int twinX = columns.twinPixel[size_t(x)];
        bool own, reflected;
        sector.contains(x - layout.cx, dy, own, reflected);
        if (twinY < 0 || twinX < 0) reflected = false;
        else if (!rowReflected || twinX + x != 2 * layout.cx)
          reflected = sector.contains(twinX - layout.cx, twinY - layout.cy);
        if (own || reflected) row[columns.own[size_t(x)]] = inside;
      }
    }
  });
  return weights;
}

// ---- hit test and drag -------------------------------------------------------------------------

bool TWedgeMask::InHandles(QPoint& p) {
  partCode = 0;
  if (InMaskHandle(p, screenPoint(direction1.x, direction1.y), 4)) partCode = kDirection1Handle;
  else if (InMaskHandle(p, screenPoint(direction2.x, direction2.y), 4)) partCode = kDirection2Handle;
  return partCode != 0;
}

bool TWedgeMask::InMask(QPoint& p) {
  partCode = 0;
  if (InHandles(p)) return true;
  FPoint q{double(p.x()), double(p.y())};
  ScreenToObject(q);
  const double px = q.x - center[0], py = q.y - center[1];
  // Squared distance from the line through the centre along g.
  auto squaredDistance = [&](const TVector& g) {
    const double gg = g.x * g.x + g.y * g.y;
    if (gg == 0.0) return px * px + py * py;
    const double cross = px * g.y - py * g.x;
    return cross * cross / gg;
  };
  if (squaredDistance(direction1) <= 16.0 || squaredDistance(direction2) <= 16.0) {
    partCode = kBody;
    return true;
  }
  return false;
}

bool TWedgeMask::mouseMoveEvent(QMouseEvent* event, int) {
  if (!event) return true;
  const QPoint p = RoundedPosition(event);
  FPoint q{double(p.x()), double(p.y())};
  ScreenToObject(q);
  TVector* direction = partCode == kDirection1Handle ? &direction1
                       : partCode == kDirection2Handle ? &direction2
                                                       : nullptr;
  if (!direction) return true;
  direction->x = q.x - center[0];
  direction->y = q.y - center[1];
  ShowInfo();
  return true;
}

// ---- drawing -----------------------------------------------------------------------------------

void TWedgeMask::Draw(QPainter& painter) {
  RGBForeColor(painter, &RGBred);
  // Each bounding line runs through the centre across the image.
  const double right = 2.0 * int(center[0]) - 1.0, bottom = 2.0 * int(center[1]) - 1.0;
  for (const TVector* g : {&direction1, &direction2}) {
    QPointF from, to;
    if (!CutLineToBox(center[0], center[1], g->x, g->y, right, bottom, &from, &to)) continue;
    painter.drawLine(QPointF(ObjectToScreenX(from.x()), ObjectToScreenY(from.y())),
                     QPointF(ObjectToScreenX(to.x()), ObjectToScreenY(to.y())));
  }
  RGBForeColor(painter, &RGBblack);
  DrawBaseUnits(painter, 0);
}

void TWedgeMask::DrawBaseUnits(QPainter& painter, int32_t part) {
  RGBForeColor(painter, &RGBred);
  const QPointF origin = screenPoint(0.0, 0.0);
  if (part == 0 || part == kDirection1Handle) DrawMaskArrow(painter, origin, screenPoint(direction1.x, direction1.y));
  if (part == 0 || part == kDirection2Handle) DrawMaskArrow(painter, origin, screenPoint(direction2.x, direction2.y));
  RGBForeColor(painter, &RGBblack);
  if (mSelected) DrawHandles(painter);
}

void TWedgeMask::DrawHandles(QPainter& painter) {
  PaintMaskHandle(painter, screenPoint(direction1.x, direction1.y));
  PaintMaskHandle(painter, screenPoint(direction2.x, direction2.y));
}

void TWedgeMask::GetObjectInfoText(char* buffer) {
  std::snprintf(buffer, 256, "Wedge Mask: \nGa1 = %.2f Deg \nGa2 = %.2f Deg", ScreenAngle(direction1.x, direction1.y),
                ScreenAngle(direction2.x, direction2.y));
}
