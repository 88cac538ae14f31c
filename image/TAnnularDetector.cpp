#include "image/TAnnularDetector.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/MaskDrawing.h"
#include "image/TImage.h"

namespace {

// A press this close to a circle grabs it.
constexpr float kDetectorCircleReach = 6.0f;
// An inner radius dragged below this becomes 0.
constexpr float kDetectorSmallestInner = 2.0f;
// A handle is hit this many pixels beyond its drawn square.
constexpr int kDetectorHandleGrow = 1;

} // namespace

// ---- construction -------------------------------------------------------------

void TAnnularDetector::centreOn(float width, float height) {
  center[0] = float(int(width) / 2);
  center[1] = float(int(height) / 2);
  innerRadius = center[0] / 8.0f;
  outerRadius = center[0] / 4.0f;
  mFinished = true;
  PostObjectInfo(this);
}

TAnnularDetector::TAnnularDetector(TObjectWindow* window) : TObject(window), TCommander() {
  auto* host = dynamic_cast<TImageHost*>(window);
  const TImage* image = host ? host->HostedImage() : nullptr;
  if (image && image->GetArray()) centreOn(float(image->GetArray()->Width()), float(image->GetArray()->Height()));
  else if (window) centreOn(float(window->width() - 1), float(window->height() - 1));
  else centreOn(0.0f, 0.0f);
}

TAnnularDetector::TAnnularDetector(TObjectSurface* area) : TObject(area), TCommander() {
  QWidget* widget = area ? area->SurfaceWidget() : nullptr;
  if (widget) centreOn(float(widget->width() - 1), float(widget->height() - 1));
  else centreOn(0.0f, 0.0f);
}

TAnnularDetector::TAnnularDetector(const TAnnularDetector& other) : TObject(other), TCommander() {
  mWindow = other.mWindow;
  mDrawingArea = other.mDrawingArea;
  mParentWidget = other.mParentWidget;
  center[0] = other.center[0];
  center[1] = other.center[1];
  innerRadius = other.innerRadius;
  outerRadius = other.outerRadius;
  // A copy made during a drag goes on with the circle that was grabbed.
  mDragPart = other.mDragPart;
  mFinished = true;
}

TObject* TAnnularDetector::Copy() { return new TAnnularDetector(*this); }

// ---- drawing -------------------------------------------------------------------------

void TAnnularDetector::Draw(QPainter& painter) {
  drawCircle(painter, center[0], center[1], innerRadius, &RGBred, -1.0f);
  drawCircle(painter, center[0], center[1], outerRadius, &RGBred, -1.0f);
  if (mSelected) DrawHandles(painter);
}

void TAnnularDetector::DrawBaseUnits(QPainter& painter) {
  if (mDragPart == kInnerCircle || mDragPart == kNoCircle)
    drawCircle(painter, center[0], center[1], innerRadius, &RGBred, -1.0f);
  if (mDragPart == kOuterCircle || mDragPart == kNoCircle)
    drawCircle(painter, center[0], center[1], outerRadius, &RGBred, -1.0f);
}

void TAnnularDetector::handlePoints(QPointF points[8]) const {
  const float cx = center[0], cy = center[1];
  const float radii[2] = {innerRadius, outerRadius};
  for (int i = 0; i < 2; ++i) {
    const float r = radii[i];
    points[4 * i + 0] = QPointF(cx - r, cy);
    points[4 * i + 1] = QPointF(cx + r, cy);
    points[4 * i + 2] = QPointF(cx, cy - r);
    points[4 * i + 3] = QPointF(cx, cy + r);
  }
}

void TAnnularDetector::DrawHandles(QPainter& painter) {
  QPointF points[8];
  handlePoints(points);
  for (const QPointF& h : points) PaintMaskHandle(painter, h);
}

// ---- hit tests -------------------------------------------------------------------------

bool TAnnularDetector::InHandles(QPoint& p) {
  mDragPart = kNoCircle;
  QPointF points[8];
  handlePoints(points);
  for (int i = 0; i < 8; ++i) {
    if (InMaskHandle(p, points[i], kDetectorHandleGrow)) {
      mDragPart = i < 4 ? kInnerCircle : kOuterCircle;
      return true;
    }
  }
  return false;
}

bool TAnnularDetector::InObject(QPoint& p) {
  mDragPart = kNoCircle;
  if (InHandles(p)) return true;
  const float r = float(std::hypot(double(p.x()) - center[0], double(p.y()) - center[1]));
  if (std::fabs(r - innerRadius) <= kDetectorCircleReach) mDragPart = kInnerCircle;
  else if (std::fabs(r - outerRadius) <= kDetectorCircleReach) mDragPart = kOuterCircle;
  return mDragPart != kNoCircle;
}

// ---- mouse --------------------------------------------------------------------------------

bool TAnnularDetector::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback) return mMousePressCallback(this, event, tool);
  mSelected = true;
  return true;
}

bool TAnnularDetector::mouseMoveEvent(QMouseEvent* event, int) {
  const TPoint p = ClampedRoundedPosition(event->position());
  const float r = float(std::hypot(p.h - center[0], p.v - center[1]));
  if (mDragPart == kOuterCircle || mDragPart == kInnerCircle) {
    if (mDragPart == kOuterCircle) outerRadius = r;
    else innerRadius = r < kDetectorSmallestInner ? 0.0f : r;
    PostObjectInfo(this);
  }
  sendRadii();
  return true;
}

void TAnnularDetector::sendRadii() {
  float radii[2] = {innerRadius, outerRadius};
  TMessage message(this, MessageId("aDet"), radii);
  BroadCastMessage(message);
}
