// How a lattice draws itself: over an image the two families of lattice
// lines clipped to the image (blue along v, red along u), the two base-unit
// arrows along the handle vectors, a red square at the origin and, when
// selected, the green handles; over a graph window vertical red lines at
// the lattice positions along x, one arrow and two handles.

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/peaks/TLattice.h"

namespace {

// At most this many lines of a family are drawn over an image (a finer
// lattice is a grey veil anyway); the lines nearest the middle are kept.
constexpr long kMostLinesPerFamily = 2001;

struct LineGeometry {
  float px, py, dx, dy;
};

// Line n of the family with zero vectors replaced by vectors perpendicular
// to the other one, so that every line has a direction; false for an
// unknown family.
bool familyLine(const TLattice& lattice, int n, AxisType axis, LineGeometry& line) {
  float ux = float(lattice.u.x), uy = float(lattice.u.y), vx = float(lattice.v.x), vy = float(lattice.v.y);
  if (ux == 0.0f && uy == 0.0f) {
    if (vx != 0.0f) {
      ux = -10.0f * vy / vx;
      uy = 10.0f;
    } else {
      ux = 10.0f;
      uy = 0.0f;
    }
    if (vx == 0.0f && vy == 0.0f) {
      vx = 0.0f;
      vy = 10.0f;
    }
  } else if (vx == 0.0f && vy == 0.0f) {
    if (ux != 0.0f) {
      vx = -10.0f * uy / ux;
      vy = 10.0f;
    } else {
      vx = 10.0f;
      vy = 0.0f;
    }
  }
  const float ox = float(lattice.origin.x), oy = float(lattice.origin.y);
  if (axis == kLinesAlongV) line = {ox + float(n) * ux, oy + float(n) * uy, vx, vy};
  else if (axis == kLinesAlongU) line = {ox + float(n) * vx, oy + float(n) * vy, ux, uy};
  else return false;
  return true;
}

void setPenWidth(QPainter& painter, double width) {
  QPen pen = painter.pen();
  pen.setWidthF(width);
  painter.setPen(pen);
}

} // namespace

// ---- intercepts ------------------------------------------------------------------------------

bool TLattice::InterceptY0(long w, long, int n, QPointF* end, AxisType axis) const {
  LineGeometry l;
  if (!familyLine(*this, n, axis, l)) return false;
  if (l.dx != 0.0f && l.dy == 0.0f) return false;
  const float x = l.dx == 0.0f ? l.px : l.px - l.py * l.dx / l.dy;
  if (!(x >= 0.0f && x < float(w - 1))) return false;
  *end = QPointF(x, 0.0);
  return true;
}

bool TLattice::InterceptYH(long w, long h, int n, QPointF* end, AxisType axis) const {
  LineGeometry l;
  if (!familyLine(*this, n, axis, l)) return false;
  if (l.dx != 0.0f && l.dy == 0.0f) return false;
  const float x = l.dx == 0.0f ? l.px : l.px - (l.py - float(h - 1)) * l.dx / l.dy;
  if (!(x >= 0.0f && x < float(w - 1))) return false;
  *end = QPointF(x, double(h - 1));
  return true;
}

bool TLattice::InterceptX0(long, long h, int n, QPointF* end, AxisType axis) const {
  LineGeometry l;
  if (!familyLine(*this, n, axis, l)) return false;
  if (l.dx == 0.0f) return false;
  const float y = l.py - l.px * l.dy / l.dx;
  if (!(y >= 0.0f && y < float(h - 1))) return false;
  *end = QPointF(0.0, y);
  return true;
}

bool TLattice::InterceptXH(long w, long h, int n, QPointF* end, AxisType axis) const {
  LineGeometry l;
  if (!familyLine(*this, n, axis, l)) return false;
  if (l.dx == 0.0f) return false;
  const float y = l.py + (float(w - 1) - l.px) * l.dy / l.dx;
  if (!(y >= 0.0f && y < float(h - 1))) return false;
  *end = QPointF(double(w - 1), y);
  return true;
}

// ---- the whole lattice -----------------------------------------------------------------------

void TLattice::Draw(QPainter& painter) {
  const bool graph = OnGraph();
  if (!image && !graph) return;
  Draw2DGrid(painter, image);
  DrawBaseUnits(painter, 1);
  if (graph) {
    double wx = 0.0, wy = 0.0;
    GraphToWindowPosition(mWindow, handleOrigin.x, handleOrigin.y, wx, wy);
    TRect square(int(wx) - 4, int(wy) - 4, int(wx) + 4, int(wy) + 4);
    paintRect(painter, square, &RGBred);
  } else {
    TRect square(-4, -4, 4, 4);
    square.left += inear(handleOrigin.x);
    square.right += inear(handleOrigin.x);
    square.top += inear(handleOrigin.y);
    square.bottom += inear(handleOrigin.y);
    ObjectToScreen(square);
    paintRect(painter, square, &RGBred);
  }
  if (mSelected) DrawHandles(painter);
}

void TLattice::Draw2DGrid(QPainter& painter, TImage* onImage) {
  if (OnGraph()) {
    drawGraphGrid(painter);
    return;
  }
  if (onImage == nullptr) return;
  const long w = onImage->mWidth, h = onImage->mHeight;
  if (w <= 1 || h <= 1) return;
  setPenWidth(painter, 1.0);
  for (AxisType axis : {kLinesAlongV, kLinesAlongU}) {
    TRGBColor* colour = axis == kLinesAlongV ? &RGBblue : &RGBred;
    const int count = axis == kLinesAlongV ? numLatticeVectorsU : numLatticeVectorsV;
    // The line numbers n whose lines can meet the image: the lattice
    // coordinate across the family at the four corners of the image.
    long first = 0, last = 0;
    if (count > 0) {
      LineGeometry l0, l1;
      familyLine(*this, 0, axis, l0);
      familyLine(*this, 1, axis, l1);
      const double sx = double(l1.px) - l0.px, sy = double(l1.py) - l0.py;
      const double across = double(l0.dx) * sy - double(l0.dy) * sx;
      if (across != 0.0 && std::isfinite(across)) {
        double lo = INFINITY, hi = -INFINITY;
        for (double cx : {0.0, double(w - 1)})
          for (double cy : {0.0, double(h - 1)}) {
            const double s = (double(l0.dx) * (cy - l0.py) - double(l0.dy) * (cx - l0.px)) / across;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
          }
        if (!std::isfinite(lo) || !std::isfinite(hi)) continue;
        lo = std::ceil(lo);
        hi = std::floor(hi);
        if (hi - lo + 1 > double(kMostLinesPerFamily)) {
          const double middle = std::floor((lo + hi) / 2);
          lo = middle - double(kMostLinesPerFamily / 2);
          hi = middle + double(kMostLinesPerFamily / 2);
        }
        if (lo > hi || lo < -2e9 || hi > 2e9) continue;
        first = long(lo);
        last = long(hi);
      }
    }
    RGBForeColor(painter, colour);
    for (long n = first; n <= last; ++n) {
      QPointF ends[2];
      int found = 0;
      QPointF point;
      if (InterceptY0(w, h, int(n), &point, axis)) ends[found++] = point;
      if (InterceptYH(w, h, int(n), &point, axis)) ends[found++] = point;
      if (found < 2 && InterceptX0(w, h, int(n), &point, axis)) ends[found++] = point;
      if (found < 2 && InterceptXH(w, h, int(n), &point, axis)) ends[found++] = point;
      if (found < 2) continue;
      ObjectToScreen(ends[0]);
      ObjectToScreen(ends[1]);
      if (ends[0] == ends[1]) continue;
      drawLine(painter, float(ends[0].x()), float(ends[0].y()), float(ends[1].x()), float(ends[1].y()), colour);
    }
  }
}

void TLattice::drawGraphGrid(QPainter& painter) {
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  if (!GraphShownRange(mWindow, xMin, xMax, yMin, yMax)) return;
  origin.y = handleOrigin.y = double(float((yMin + yMax) * 0.5));
  double wx = 0.0, wBottom = 0.0, wTop = 0.0, wLeft = 0.0, wRight = 0.0;
  GraphToWindowPosition(mWindow, xMin, yMin, wLeft, wBottom);
  GraphToWindowPosition(mWindow, xMax, yMax, wRight, wTop);
  // At most one line per pixel of the plot's width: a finer lattice shows
  // every k-th line.
  const double pixels = std::max(1.0, std::fabs(wRight - wLeft));
  const double step = std::fabs(u.x);
  long every = 1;
  if (step > 0.0 && std::isfinite(step)) {
    const double lines = (xMax - xMin) / step;
    if (lines > pixels) every = long(std::ceil(lines / pixels));
  }
  setPenWidth(painter, 1.0);
  auto drawAt = [&](double x) {
    double wy = 0.0;
    GraphToWindowPosition(mWindow, x, yMin, wx, wy);
    drawLine(painter, float(wx), float(wBottom), float(wx), float(wTop), &RGBred);
  };
  const double ox = origin.x;
  if (ox >= xMin && ox <= xMax) drawAt(ox);
  if (!(step > 0.0) || !std::isfinite(step)) return;
  // The lattice positions inside the range, from the first multiple of the
  // step on either side of the origin.
  const double firstIndex = std::ceil((xMin - ox) / step), lastIndex = std::floor((xMax - ox) / step);
  if (!std::isfinite(firstIndex) || !std::isfinite(lastIndex)) return;
  // Every k-th line counts from the origin's line.
  const double k = double(every);
  for (double i = std::ceil(firstIndex / k) * k; i <= lastIndex; i += k) {
    if (i == 0.0) continue;
    const double x = ox + i * step;
    if (x >= xMin && x <= xMax) drawAt(x);
  }
}

// ---- arrows and handles ----------------------------------------------------------------------

void TLattice::drawArrow(QPainter& painter, const FPoint& p0, const FPoint& p1, TRGBColor* colour) {
  const double dx = p1.x - p0.x, dy = p1.y - p0.y, length = std::hypot(dx, dy);
  // A zero handle vector has no direction: neither shaft nor head.
  if (!(length > 0.0) || !std::isfinite(length)) return;
  auto line = [&](const FPoint& a, const FPoint& b) {
    drawLine(painter, float(ObjectToScreenX(a.x)), float(ObjectToScreenY(a.y)), float(ObjectToScreenX(b.x)),
             float(ObjectToScreenY(b.y)), 3.0f, colour);
  };
  line(p0, p1);
  // The head in object units: 8 back from the tip, 4 to either side.
  const FPoint q{p1.x - 8.0 * dx / length, p1.y - 8.0 * dy / length};
  const double nx = -dy / length, ny = dx / length;
  line(p1, FPoint{q.x + 4.0 * nx, q.y + 4.0 * ny});
  line(p1, FPoint{q.x - 4.0 * nx, q.y - 4.0 * ny});
}

void TLattice::DrawBaseUnits(QPainter& painter, int partCode) {
  if (OnGraph()) {
    if ((partCode != 0 && partCode != 1) || numLatticeVectorsU <= 0) return;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    GraphToWindowPosition(mWindow, handleOrigin.x, handleOrigin.y, x0, y0);
    GraphToWindowPosition(mWindow, handleOrigin.x + handleU.x, handleOrigin.y, x1, y1);
    drawLine(painter, float(x0), float(y0), float(x1), float(y1), 3.0f, &RGBred);
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (std::fabs(handleU.x) > 1e-5 && x1 != x0) {
      const double xa = x1 - 8.0 * length / (x1 - x0);
      drawLine(painter, float(x1), float(y1), float(xa), float(y0 + 4.0), 3.0f, &RGBred);
      drawLine(painter, float(x1), float(y0), float(xa), float(y0 - 4.0), 3.0f, &RGBred);
    }
    return;
  }
  if ((partCode == 1 || partCode == 11) && numLatticeVectorsU > 0)
    drawArrow(painter, handleOrigin, FPoint{handleOrigin.x + handleU.x, handleOrigin.y + handleU.y}, &RGBred);
  if ((partCode == 1 || partCode == 10) && numLatticeVectorsV > 0)
    drawArrow(painter, handleOrigin, FPoint{handleOrigin.x + handleV.x, handleOrigin.y + handleV.y}, &RGBblue);
}

void TLattice::DrawHandles(QPainter& painter) {
  auto square = [&](double x, double y, bool convert) {
    TRect r(-4, -4, 4, 4);
    const int ix = convert ? inear(x) : int(x), iy = convert ? inear(y) : int(y);
    r.left += ix;
    r.right += ix;
    r.top += iy;
    r.bottom += iy;
    if (convert) ObjectToScreen(r);
    paintRect(painter, r, &RGBgreen);
  };
  if (OnGraph()) {
    double wx = 0.0, wy = 0.0;
    if (numLatticeVectorsU > 0) {
      GraphToWindowPosition(mWindow, handleOrigin.x + handleU.x, handleOrigin.y, wx, wy);
      square(wx, wy, false);
    }
    GraphToWindowPosition(mWindow, handleOrigin.x, handleOrigin.y, wx, wy);
    square(wx, wy, false);
    return;
  }
  if (numLatticeVectorsU > 0) square(handleOrigin.x + handleU.x, handleOrigin.y + handleU.y, true);
  if (numLatticeVectorsV > 0) square(handleOrigin.x + handleV.x, handleOrigin.y + handleV.y, true);
  square(handleOrigin.x, handleOrigin.y, true);
}

// ---- plain lines -----------------------------------------------------------------------------

void TLattice::Draw2DVectors(QPainter& painter, TImage* onImage) {
  if (onImage == nullptr || OnGraph()) return;
  if (std::hypot(float(u.x), float(u.y)) < 1.0f || std::hypot(float(v.x), float(v.y)) < 1.0f) return;
  const long w = onImage->mWidth, h = onImage->mHeight;
  for (AxisType axis : {kLinesAlongV, kLinesAlongU}) {
    QPointF ends[2], point;
    int found = 0;
    if (InterceptY0(w, h, 0, &point, axis)) ends[found++] = point;
    if (InterceptYH(w, h, 0, &point, axis)) ends[found++] = point;
    if (found < 2 && InterceptX0(w, h, 0, &point, axis)) ends[found++] = point;
    if (found < 2 && InterceptXH(w, h, 0, &point, axis)) ends[found++] = point;
    if (found < 2) continue;
    ObjectToScreen(ends[0]);
    ObjectToScreen(ends[1]);
    if (ends[0] != ends[1]) painter.drawLine(ends[0], ends[1]);
  }
}

void TLattice::DrawUnitVectors(QPainter& painter, TImage* onImage) {
  if (onImage == nullptr || OnGraph()) return;
  if (numLatticeVectorsU > 0) painter.drawLine(QPointF(origin.x, origin.y), QPointF(u.x, u.y));
  if (numLatticeVectorsV > 0) painter.drawLine(QPointF(origin.x, origin.y), QPointF(v.x, v.y));
}
