#include "image/TLineMask.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/MaskDrawing.h"

namespace {

// The cap of N: with more lines on each side they lie far closer than the
// pixels of any image.
constexpr float kMostLineSteps = 1.0e7f;

// The family seen across its lines: a point's signed distance t along the
// unit normal of D from the centre, and line k at t = k·spacing (the part
// of V/n across the lines). Lines along a zero D count as vertical.
struct LineFamily {
  LineFamily(const TLineMask& mask, double cx, double cy, int steps) : cx(cx), cy(cy), steps(steps) {
    const double dx = mask.lineDirection.x, dy = mask.lineDirection.y, length = std::hypot(dx, dy);
    if (dx == 0.0) {
      ux = 1.0;
      uy = 0.0;
    } else {
      ux = -dy / length;
      uy = dx / length;
    }
    const int n = std::max<int>(1, mask.numLatticeVectors);
    spacing = (mask.latticeVector.x * ux + mask.latticeVector.y * uy) / n;
    inverseSpacing = spacing != 0.0 ? 1.0 / spacing : 0.0;
  }

  double Across(double x, double y) const { return (x - cx) * ux + (y - cy) * uy; }

  // The squared distance from the nearest of the lines −N .. N.
  double NearestSquaredDistance(double t) const {
    double k = std::floor(t * inverseSpacing + 0.5);
    k = std::clamp(k, double(-steps), double(steps));
    const double r = t - k * spacing;
    return r * r;
  }

  double cx, cy, ux = 1.0, uy = 0.0, spacing = 0.0, inverseSpacing = 0.0;
  int steps;
};

// Calls mark(first, last) for the runs of columns 0 .. columns − 1 of the
// row at t0 = Across(0, y) whose nearest line lies within √limit. Each run
// is one band's crossing of the row, found from the band's edges and then
// settled on the pixel test itself, so the runs hold exactly the pixels
// that pass it; the cost goes with the bands and pixels marked, not with
// the bands times the pixels (bands denser than the pixels are tested pixel
// by pixel).
template <class Mark>
void forEachBandRun(const LineFamily& family, double t0, int columns, double limit, Mark mark) {
  if (columns <= 0) return;
  const double ux = family.ux;
  auto inside = [&](int x) { return family.NearestSquaredDistance(t0 + x * ux) <= limit; };
  if (ux == 0.0) {  // lines along the rows: one test serves the row
    if (inside(0)) mark(0, columns - 1);
    return;
  }
  const double half = std::sqrt(limit), s = family.spacing;
  int firstBand = 0, lastBand = 0;
  if (s != 0.0) {
    const double tEnd = t0 + (columns - 1) * ux;
    double a = (std::min(t0, tEnd) - half) / s, b = (std::max(t0, tEnd) + half) / s;
    if (a > b) std::swap(a, b);
    const double steps = family.steps;
    firstBand = int(std::clamp(std::floor(a), -steps, steps + 1.0));
    lastBand = int(std::clamp(std::ceil(b), -steps - 1.0, steps));
  }
  if (lastBand - firstBand >= columns) {  // bands denser than the pixels: test each pixel
    for (int x = 0; x < columns; ++x)
      if (inside(x)) mark(x, x);
    return;
  }
  // The bands in the order they cross the row from its first column.
  const int step = (s < 0.0) == (ux < 0.0) ? 1 : -1;
  int marked = -1;  // the last column of the runs so far
  for (int k = step > 0 ? firstBand : lastBand; k >= firstBand && k <= lastBand; k += step) {
    double xa = (k * s - half - t0) / ux, xb = (k * s + half - t0) / ux;
    if (xa > xb) std::swap(xa, xb);
    int first = int(std::ceil(std::clamp(xa, -1.0, double(columns))));
    int last = int(std::floor(std::clamp(xb, -1.0, double(columns))));
    first = std::max({first, 0, marked + 1});
    last = std::min(last, columns - 1);
    while (first > marked + 1 && inside(first - 1)) --first;
    while (first <= last && !inside(first)) ++first;
    if (first > last) continue;
    while (last < columns - 1 && inside(last + 1)) ++last;
    while (!inside(last)) --last;
    mark(first, last);
    marked = last;
  }
}

}  // namespace

TLineMask::TLineMask(TObjectWindow* window, TImage* image) : TMask(kLineMaskKind, window) { initLines(image); }

TLineMask::TLineMask(TObjectSurface* area, TImage* image) : TMask(kLineMaskKind, area) { initLines(image); }

void TLineMask::initLines(TImage* image) {
  CenterOn(image ? image : OwnerImage());
  lineDirection = FPoint{center[0] / 2.0, -center[1] / 4.0};
  lineDistance = center[0] / 5.0f;
  numLatticeVectors = 1;
  lineWidth = 1.0f;
  RebuildLatticeVector();
  mFinished = true;
  ShowInfo();
}

int TLineMask::NumLineSteps() const {
  if (!HasLines()) return -1;
  const float reach = std::sqrt(center[0] * center[0] + center[1] * center[1]) / lineDistance + 1.0f;
  return inear(std::min(reach, kMostLineSteps));
}

QPointF TLineMask::screenPoint(double x, double y) {
  return QPointF(ObjectToScreenX(double(center[0]) + x), ObjectToScreenY(double(center[1]) + y));
}

void TLineMask::updateLineDistance() {
  if (numLatticeVectors >= 1)
    lineDistance = float(std::hypot(latticeVector.x, latticeVector.y) / numLatticeVectors);
}

void TLineMask::RebuildLatticeVector() {
  const float length = float(numLatticeVectors) * lineDistance;
  if (lineDirection.x != 0.0) {
    const float s = float(lineDirection.y / lineDirection.x);
    if (std::fabs(s) < center[1]) {
      const float norm = std::sqrt(s * s + 1.0f);
      latticeVector = FPoint{length * s / norm, -length / norm};
      return;
    }
  }
  latticeVector = FPoint{length, 0.0};
}

// ---- array -------------------------------------------------------------------------------------

TArray* TLineMask::GetMask(TImage* image) {
  TArray* weights = NewMaskArray(image);
  if (!weights || !HasLines()) return weights;
  const MaskArrayLayout layout = LayoutFor(image);
  const int columns = int(2.0f * center[0]), rows = int(2.0f * center[1]);
  // Where each displayed column and row lands (−1: outside the array).
  std::vector<int64_t> columnElement(size_t(std::max(columns, 0)));
  for (int x = 0; x < columns; ++x)
    columnElement[size_t(x)] = layout.Contains(x, 0) ? layout.Element(x, 0) % layout.width : -1;
  const LineFamily family(*this, center[0], center[1], NumLineSteps());
  const double limit = double(lineWidth) * double(lineWidth) / 4.0;
  const float inside = InsideValue();
  float* data = weights->data;
  for (int y = 0; y < rows; ++y) {
    if (!layout.Contains(0, y)) continue;
    float* row = data + layout.Element(0, y) / layout.width * layout.width;
    forEachBandRun(family, family.Across(0.0, y), columns, limit, [&](int first, int last) {
      for (int x = first; x <= last; ++x)
        if (const int64_t column = columnElement[size_t(x)]; column >= 0) row[column] = inside;
    });
  }
  return weights;
}

// ---- hit test, drag and Alt edit ---------------------------------------------------------------

bool TLineMask::InHandles(QPoint& p) {
  const struct {
    Part part;
    QPointF at;
  } handles[3] = {{kDirectionHandle, screenPoint(lineDirection.x, lineDirection.y)},
                  {kVectorHandle, screenPoint(latticeVector.x, latticeVector.y)},
                  {kOppositeHandle, screenPoint(-latticeVector.x, -latticeVector.y)}};
  for (const auto& handle : handles)
    if (InMaskHandle(p, handle.at, 3)) {
      partCode = handle.part;
      return true;
    }
  return false;
}

bool TLineMask::InMask(QPoint& p) {
  partCode = 0;
  if (InHandles(p)) return true;
  if (!HasLines()) return false;
  FPoint q{double(p.x()), double(p.y())};
  ScreenToObject(q);
  const LineFamily family(*this, center[0], center[1], NumLineSteps());
  const double reach = double(lineWidth) + 6.0;
  if (family.NearestSquaredDistance(family.Across(q.x, q.y)) > reach * reach) return false;
  partCode = kBody;
  return true;
}

void TLineMask::dragLatticeVector(const FPoint& q, bool opposite) {
  const double tx = opposite ? center[0] - q.x : q.x - center[0];
  const double ty = opposite ? center[1] - q.y : q.y - center[1];
  const float vx = float(latticeVector.x);
  if (vx == 0.0f) {
    latticeVector.y = ty;
  } else {
    const float s = float(latticeVector.y / vx);
    if (s == 0.0f) {
      latticeVector.x = tx;
    } else if (std::fabs(s) < 1.0f) {
      latticeVector.x = tx;
      latticeVector.y = s * tx;
    } else {
      latticeVector.y = ty;
      latticeVector.x = ty / s;
    }
  }
  updateLineDistance();
}

bool TLineMask::mouseMoveEvent(QMouseEvent* event, int) {
  if (!event) return true;
  const QPoint p = RoundedPosition(event);
  FPoint q{double(p.x()), double(p.y())};
  ScreenToObject(q);
  switch (partCode) {
    case kDirectionHandle:
      lineDirection = FPoint{q.x - center[0], q.y - center[1]};
      RebuildLatticeVector();
      break;
    case kVectorHandle:
    case kOppositeHandle:
      dragLatticeVector(q, partCode == kOppositeHandle);
      break;
    default:
      return true;
  }
  UpdatePropertyWindow();
  ShowInfo();
  return true;
}

void TLineMask::EditMask(QMouseEvent* event) {
  if (!event) return;
  const QPoint p = RoundedPosition(event);
  // A handle is touched within about 3 pixels: the squared distance rounded is at most 9.
  auto touched = [&](const QPointF& at) {
    const double dx = p.x() - at.x(), dy = p.y() - at.y();
    return dx * dx + dy * dy < 9.5;
  };
  const bool reverse = event->modifiers() & Qt::ShiftModifier;
  const int step = reverse ? -1 : 1;
  int n = numLatticeVectors;
  if (touched(screenPoint(latticeVector.x, latticeVector.y))) n += step;
  if (touched(screenPoint(-latticeVector.x, -latticeVector.y))) n += step;
  if (touched(screenPoint(lineDirection.x, lineDirection.y)))
    lineWidth = reverse ? std::max(1.0f, lineWidth - 1.0f) : lineWidth + 1.0f;
  numLatticeVectors = int16_t(std::clamp(n, 1, 32767));
  updateLineDistance();
  UpdateWindow();
  UpdatePropertyWindow();
}

// ---- drawing -----------------------------------------------------------------------------------

void TLineMask::Draw(QPainter& painter) {
  painter.save();
  RGBForeColor(painter, &RGBred);
  if (HasLines()) {
    QPen pen = painter.pen();
    pen.setWidthF(GetMagnification() * lineWidth);
    painter.setPen(pen);
    const int steps = NumLineSteps(), n = numLatticeVectors;
    const double right = int(2.0f * center[0]) - 1.0, bottom = int(2.0f * center[1]) - 1.0;
    const bool vertical = lineDirection.x == 0.0;
    const double dx = vertical ? 0.0 : lineDirection.x, dy = vertical ? 1.0 : lineDirection.y;
    // Lines closer than half a screen pixel cover each other: every stride-th is drawn.
    const double screenSpacing = std::fabs(LineFamily(*this, center[0], center[1], steps).spacing) * GetMagnification();
    const int stride = screenSpacing >= 0.5 ? 1 : int(std::min(std::ceil(0.5 / screenSpacing), double(steps) + 1.0));
    for (int k = -steps / stride * stride; k <= steps; k += stride) {
      const double px = center[0] + k * latticeVector.x / n, py = center[1] + k * latticeVector.y / n;
      QPointF from, to;
      if (!CutLineToBox(px, py, dx, dy, right, bottom, &from, &to)) continue;
      painter.drawLine(QPointF(ObjectToScreenX(from.x()), ObjectToScreenY(from.y())),
                       QPointF(ObjectToScreenX(to.x()), ObjectToScreenY(to.y())));
    }
  }
  painter.restore();
  RGBForeColor(painter, &RGBblack);
  DrawBaseUnits(painter, 0);
}

void TLineMask::DrawBaseUnits(QPainter& painter, int32_t) {
  RGBForeColor(painter, &RGBred);
  const QPointF origin = screenPoint(0.0, 0.0);
  DrawMaskArrow(painter, origin, screenPoint(lineDirection.x, lineDirection.y));
  DrawMaskArrow(painter, origin, screenPoint(latticeVector.x, latticeVector.y));
  DrawMaskArrow(painter, origin, screenPoint(-latticeVector.x, -latticeVector.y));
  RGBForeColor(painter, &RGBblack);
  if (mSelected) DrawHandles(painter);
}

void TLineMask::DrawHandles(QPainter& painter) {
  PaintMaskHandle(painter, screenPoint(lineDirection.x, lineDirection.y));
  PaintMaskHandle(painter, screenPoint(latticeVector.x, latticeVector.y));
  PaintMaskHandle(painter, screenPoint(-latticeVector.x, -latticeVector.y));
}

void TLineMask::GetObjectInfoText(char* buffer) {
  static const char* const kUnits[6] = {"Px", "A", "nm", "1/Px", "1/A", "1/nm"};
  int unit = 0;
  double pixelSize = 1.0;
  if (!InfoUnit(&unit, &pixelSize)) return;
  const float spacing =
      float(pixelSize * std::hypot(latticeVector.x, latticeVector.y) / std::max<int>(1, numLatticeVectors));
  std::snprintf(buffer, 256, "Line Mask: \nSpacing = %.*f %s \nGa = %.2f Deg", LengthDecimals(spacing), double(spacing),
                kUnits[unit], ScreenAngle(lineDirection.x, lineDirection.y));
}
