#include "image/TPolygonSelection.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/ZoneAxes.h"

void TPolygonSelection::initPolygon() {
  mType = FourCharCode("psel");
  vertices.clear();
  outline.clear();
  screenOutline.clear();
  isDefined = false;
  activeVertex = -1;
}

TPolygonSelection::TPolygonSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectWindow* window)
    : TSelection(start, modifiers, window, 90.0f) {
  initPolygon();
  appendVertex(start);
}

TPolygonSelection::TPolygonSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectSurface* area)
    : TSelection(start, modifiers, area, 90.0f) {
  initPolygon();
  appendVertex(start);
}

TPolygonSelection::TPolygonSelection(TObjectWindow* window, TRect* limit) : TSelection(window, limit, 90.0f) {
  initPolygon();
}

TPolygonSelection::TPolygonSelection(TRect& r, TObjectWindow* window) : TSelection(r, window, 90.0f) {
  initPolygon();
}

void TPolygonSelection::appendVertex(QPoint p) {
  FPoint v{double(p.x()), double(p.y())};
  ScreenToObject(v);
  vertices.push_back(v);
  outline.append(QPointF(int(v.x), int(v.y)));
  screenOutline.append(QPointF(p));
}

FPoint TPolygonSelection::vertexOnScreen(size_t i) {
  FPoint s = vertices[i];
  ObjectToScreen(s);
  return s;
}

FPoint TPolygonSelection::GetVertex(long index) const {
  if (index < 0 || size_t(index) >= vertices.size()) return FPoint{};
  return vertices[size_t(index)];
}

FRect TPolygonSelection::vertexBounds() const {
  float left = 1e10f, top = 1e10f, right = -1e10f, bottom = -1e10f;
  for (const FPoint& v : vertices) {
    left = std::min(left, float(v.x));
    right = std::max(right, float(v.x));
    top = std::min(top, float(v.y));
    bottom = std::max(bottom, float(v.y));
  }
  FRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

void TPolygonSelection::rewriteOutlines() {
  outline.clear();
  screenOutline.clear();
  for (size_t i = 0; i < vertices.size(); ++i) {
    outline.append(QPointF(vertices[i].x, vertices[i].y));
    const FPoint s = vertexOnScreen(i);
    screenOutline.append(QPointF(s.x, s.y));
  }
  if (isDefined && !vertices.empty()) {
    outline.append(outline.first());
    screenOutline.append(screenOutline.first());
  }
}

void TPolygonSelection::DoMouseDown(QPoint& p) {
  if (isDefined) return;
  if (!vertices.empty()) {
    const FPoint first = vertexOnScreen(0);
    const double dx = p.x() - first.x, dy = p.y() - first.y;
    if (dx * dx + dy * dy < 30.0) {
      SetDefined(true, false);
      return;
    }
  }
  appendVertex(p);
}

void TPolygonSelection::SetDefined(bool defined, bool) {
  if (!vertices.empty() && !isDefined && defined) {
    outline.append(outline.first());
    screenOutline.append(screenOutline.first());
  }
  isDefined = defined;
  mFinished = true;
  if (!vertices.empty()) {
    const FRect box = vertexBounds();
    mRect.setCoords(int(box.left), int(box.top), int(box.right), int(box.bottom));
    selectionRect.left = mRect.left();
    selectionRect.top = mRect.top();
    selectionRect.right = mRect.right();
    selectionRect.bottom = mRect.bottom();
    GetScreenRect(displayRect);
  }
  mSelected = true;
}

bool TPolygonSelection::IsInSelection(QPointF& p, bool screen) {
  boundsRect();
  activeVertex = -1;
  dragAnchor = TPoint(p.x(), p.y());
  const TPoint tq = toScreen(p, screen);
  const QPointF q(tq.h, tq.v);
  mDragPart = 0;
  rewriteOutlines();
  for (size_t i = 0; i < vertices.size(); ++i) {
    const FPoint s = vertexOnScreen(i);
    const TRect square(inear(s.x - 4), inear(s.y - 4), inear(s.x + 4), inear(s.y + 4));
    if (PtInRect(q, &square)) {
      mSelected = true;
      mDragPart = 2;
      dragAnchor = tq;
      activeVertex = int(i);
    }
  }
  if (!vertices.empty()) {
    selectionRect = vertexBounds();
    GetScreenRect(displayRect);
  }
  if (activeVertex >= 0) return true;
  const int edges = int(screenOutline.size()) - 1;
  for (int i = 0; i < edges; ++i) {
    FPoint a{screenOutline[i].x(), screenOutline[i].y()}, b{screenOutline[i + 1].x(), screenOutline[i + 1].y()};
    FPoint f{q.x(), q.y()};
    if (isCloseToLine(f, a, b)) {
      mSelected = true;
      mDragPart = 1;
      dragAnchor = tq;
      return true;
    }
  }
  if (mSelected && (screen ? screenOutline : outline).containsPoint(screen ? q : p, Qt::OddEvenFill)) {
    mDragPart = 1;
    dragAnchor = tq;
    return true;
  }
  return false;
}

void TPolygonSelection::AddAnchorPoint(QPointF& p, bool screen) {
  if (!isDefined) return;
  const TPoint tq = toScreen(p, screen);
  dragAnchor = tq;
  const int edges = int(screenOutline.size()) - 1;
  for (int i = 0; i < edges; ++i) {
    FPoint a{screenOutline[i].x(), screenOutline[i].y()}, b{screenOutline[i + 1].x(), screenOutline[i + 1].y()};
    FPoint f{tq.h, tq.v};
    if (!isCloseToLine(f, a, b)) continue;
    FPoint v = f;
    ScreenToObject(v);
    vertices.insert(vertices.begin() + std::min<size_t>(size_t(i) + 1, vertices.size()), v);
    mSelected = true;
    mDragPart = 1;
    activeVertex = i;
    rewriteOutlines();
    return;
  }
}

bool TPolygonSelection::IsInside(QPointF& p, bool screen) {
  return (screen ? screenOutline : outline).containsPoint(p, Qt::OddEvenFill);
}

void TPolygonSelection::DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>&) {
  if (activeVertex < 0 || size_t(activeVertex) >= vertices.size()) return;
  FPoint v{p.h, p.v};
  ScreenToObject(v);
  vertices[size_t(activeVertex)] = v;
  outline[activeVertex] = QPointF(v.x, v.y);
  screenOutline[activeVertex] = QPointF(p.h, p.v);
  if (activeVertex == 0 && isDefined) {
    outline.last() = outline.first();
    screenOutline.last() = screenOutline.first();
  }
}

void TPolygonSelection::Drag(TPoint& p) {
  boundsRect();
  moveRect(p);
}

void TPolygonSelection::Shift(int dx, int dy) {
  boundsRect();
  if (dx == 0 && dy == 0) return;
  shiftRect(dx, dy);
  SetVerticies();
  WriteInfo();
}

void TPolygonSelection::SetVerticies() {
  if (!vertices.empty()) {
    const FRect box = vertexBounds();
    const double dx = selectionRect.left - box.left, dy = selectionRect.top - box.top;
    for (FPoint& v : vertices) {
      v.x += dx;
      v.y += dy;
    }
  }
  rewriteOutlines();
}

void TPolygonSelection::Draw(QPainter& painter) {
  if (vertices.empty()) return;
  TRGBColor* colour = mSelected ? &selectedColor : &unselectedColor;
  std::vector<QPointF> points;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const FPoint s = vertexOnScreen(i);
    points.emplace_back(s.x, s.y);
  }
  for (size_t i = 0; i + 1 < points.size(); ++i) drawLine(painter, points[i], points[i + 1], penWidth, colour);
  if (isDefined && points.size() > 1) drawLine(painter, points.back(), points.front(), penWidth, colour);
  if (mSelected) {
    for (const QPointF& s : points) {
      const TRect square(inear(s.x() - 4), inear(s.y() - 4), inear(s.x() + 4), inear(s.y() + 4));
      paintRect(painter, square, &handleColor);
    }
  }
}
