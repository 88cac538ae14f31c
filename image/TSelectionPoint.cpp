#include "image/TSelectionPoint.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/DrawingHelpers.h"
#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"

namespace {

// Half the side of the hit box, in the units it is made in.
constexpr double kPointBoxHalf = 4.0;
// Slack of the hit test for the rounding of the box's round trip through
// object coordinates.
constexpr double kPointHitSlack = 1e-6;

FRect pointBoxAround(const FPoint& c, double half) {
  FRect r;
  r.left = c.x - half;
  r.top = c.y - half;
  r.right = c.x + half;
  r.bottom = c.y + half;
  return r;
}

// The object rectangle about a screen point: the box, truncated.
QRect pointObjectRect(const FPoint& c) {
  return QRect(QPoint(int(c.x - kPointBoxHalf), int(c.y - kPointBoxHalf)),
               QPoint(int(c.x + kPointBoxHalf), int(c.y + kPointBoxHalf)));
}

} // namespace

// ---- construction -------------------------------------------------------------

void TSelectionPoint::initialise() {
  mType = FourCharCode("Psel");
  SetInfo("SelectionPoint");
  pointColor = RGBred;
  handleColor = RGBgreen;
  mSelected = false;
  mFinished = true;
  mDragPart = 6;
  mRealRect = UnboundedRect();
}

void TSelectionPoint::placeAtScreen(const FPoint& p) {
  screenPoint = p;
  point = p;
  ScreenToSelection(point);
  screenBox = pointBoxAround(p, kPointBoxHalf);
  selectionBox = screenBox;
  ScreenToSelection(selectionBox);
  mRect = pointObjectRect(p);
}

void TSelectionPoint::placeAtObject(const FPoint& q) {
  point = q;
  selectionBox = pointBoxAround(q, kPointBoxHalf);
  refreshScreenBox();
  screenPoint = q;
  SelectionToScreen(screenPoint);
  mRect = pointObjectRect(screenPoint);
}

TSelectionPoint::TSelectionPoint(QPoint p, TObjectWindow* window) : TObject(window) {
  initialise();
  SetWindow(window);
  placeAtScreen(FPoint{double(p.x()), double(p.y())});
  mRect = QRect(p - QPoint(1, 1), p + QPoint(1, 1));
}

TSelectionPoint::TSelectionPoint(QPoint p, TObjectSurface* area) : TObject(area) {
  initialise();
  placeAtScreen(FPoint{double(p.x()), double(p.y())});
  mRect = QRect(p - QPoint(1, 1), p + QPoint(1, 1));
}

TSelectionPoint::TSelectionPoint(FPoint q, TObjectWindow* window) : TObject(window) {
  initialise();
  SetWindow(window);
  placeAtObject(q);
}

TSelectionPoint::TSelectionPoint(FPoint q, TObjectSurface* area) : TObject(area) {
  initialise();
  placeAtObject(q);
}

TSelectionPoint::TSelectionPoint(const TSelectionPoint& other) : TObject(other) {
  initialise();
  mWindow = other.mWindow;
  mDrawingArea = other.mDrawingArea;
  mParentWidget = other.mParentWidget;
  mRealRect = other.mRealRect;
  point = other.point;
  selectionBox = other.selectionBox;
  screenPoint = other.screenPoint;
  screenBox = other.screenBox;
}

TObject* TSelectionPoint::Copy() { return new TSelectionPoint(*this); }

// ---- owner and conversions ----------------------------------------------------------

void TSelectionPoint::ScreenToSelection(FRect& r) {
  if (mDrawingArea) mDrawingArea->ScreenToObject(r);
  else if (mWindow) mWindow->ScreenToObject(r);
}

void TSelectionPoint::SelectionToScreen(FRect& r) {
  if (mDrawingArea) mDrawingArea->ObjectToScreen(r);
  else if (mWindow) mWindow->ObjectToScreen(r);
}

FRect TSelectionPoint::boundsRect() {
  if (mDrawingArea) return mRealRect = FRect(mDrawingArea->GetContentRect());
  if (mWindow) return mRealRect = FRect(mWindow->GetContentRect());
  return UnboundedRect();
}

void TSelectionPoint::SetWindow(TObjectWindow* window) {
  mWindow = window;
  if (!mParentWidget) mParentWidget = window;
  boundsRect();
}

void TSelectionPoint::refreshScreenBox() {
  screenBox = selectionBox;
  SelectionToScreen(screenBox);
}

// ---- hit test, mouse and shift ----------------------------------------------------------

bool TSelectionPoint::InObject(QPoint& p) {
  // The box is taken from the object coordinates each time, so that it
  // stays on the point after the owner zoomed or panned.
  refreshScreenBox();
  const FRect& b = screenBox;
  return p.x() >= b.left - kPointHitSlack && p.x() <= b.right + kPointHitSlack && p.y() >= b.top - kPointHitSlack &&
         p.y() <= b.bottom + kPointHitSlack;
}

bool TSelectionPoint::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback) return mMousePressCallback(this, event, tool);
  mSelected = true;
  boundsRect();
  return true;
}

bool TSelectionPoint::mouseMoveEvent(QMouseEvent* event, int) {
  const TPoint p = ClampedRoundedPosition(event->position());
  placeAtScreen(FPoint{p.h, p.v});
  return true;
}

void TSelectionPoint::Shift(int dx, int dy) {
  // From the point's exact place at the owner's present zoom and pan, so
  // that the step is (dx, dy) screen pixels at any magnification.
  FPoint s{ObjectToScreenX(point.x) + dx, ObjectToScreenY(point.y) + dy};
  placeAtScreen(s);
}

// ---- drawing ---------------------------------------------------------------------------

void TSelectionPoint::Draw(QPainter& painter) {
  screenPoint = point;
  SelectionToScreen(screenPoint);
  constexpr float width = 4.0f;
  drawCross(painter, screenPoint, &RGBred, 8.0f, width);
  drawCross(painter, screenPoint, &RGBblack, 4.0f, width);
  drawCross(painter, screenPoint, &RGBred, 1.0f, width);
  // The crosses leave the pen at width 1; the painter keeps width 4 and
  // black, as after the point's own drawing.
  RGBForeColor(painter, &RGBblack);
  QPen pen = painter.pen();
  pen.setWidthF(width);
  painter.setPen(pen);
}
