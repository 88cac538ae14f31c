#include "display/ui/TOval.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "display/plot/GraphProperties.h"
#include "display/plot/PlotLayer.h"
#include "gui/TWindow.h"
#include "image/ui/dialogs/TDrawingArea.h"

namespace {

constexpr int kOvalOutline = 1;
constexpr int kOvalTop = 3;
constexpr int kOvalRight = 5;
constexpr int kOvalBottom = 7;
constexpr int kOvalLeft = 9;

int ovalRound(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace

TOval::TOval(float centerX, float centerY, float radius, float aspect, TRGBColor& color, TRect* frame, TWindow* window)
    : TObject(static_cast<TObjectWindow*>(window)), mCenterX(centerX), mCenterY(centerY), mRadius(radius),
      mAspect(aspect), mColor(color) {
  if (window) {
    int w = 0, h = 0;
    window->GetContentSize(w, h);
    mFrame = QRect(0, 0, w, h);
  } else if (frame) {
    mFrame = QRect(QPoint(frame->left, frame->top), QPoint(frame->right, frame->bottom));
  }
  setUp();
}

TOval::TOval(float centerX, float centerY, float radius, float aspect, TRGBColor& color, TDrawingArea* area)
    : TObject(static_cast<TObjectSurface*>(area)), mCenterX(centerX), mCenterY(centerY), mRadius(radius),
      mAspect(aspect), mColor(color) {
  if (area) mFrame = QRect(0, 0, area->width(), area->height());
  setUp();
}

void TOval::setUp() {
  mSelected = true;
  mFilled = false;
  mRect = ObjectBounds();
  ObjectToScreen(mRect);
}

QRect TOval::ObjectBounds(bool truncated) const {
  auto v = [truncated](double x) { return truncated ? int(x) : ovalRound(x); };
  const double ry = double(mRadius) * mAspect;
  return QRect(QPoint(v(mCenterX - mRadius), v(mCenterY - ry)), QPoint(v(mCenterX + mRadius), v(mCenterY + ry)));
}

QPointF TOval::screenCentre() {
  QPointF centre(mCenterX, mCenterY);
  ObjectToScreen(centre);
  return centre;
}

void TOval::Draw(QPainter& painter) {
  mRect = ObjectBounds();
  ObjectToScreen(mRect);
  const QColor c = QColor::fromRgbF(mColor.red, mColor.green, mColor.blue);
  painter.save();
  QPen pen = painter.pen();
  pen.setColor(c);
  painter.setPen(pen);
  painter.setBrush(mFilled ? QBrush(c) : Qt::NoBrush);
  painter.drawEllipse(mRect);
  painter.restore();
  if (mSelected) DrawHandles(painter);
}

void TOval::DrawHandles(QPainter& painter) {
  const double ry = double(mRadius) * mAspect;
  const QPointF ends[] = {{mCenterX - mRadius, mCenterY},
                          {mCenterX + mRadius, mCenterY},
                          {mCenterX, mCenterY - ry},
                          {mCenterX, mCenterY + ry}};
  const QColor green = QColor::fromRgbF(RGBgreen.red, RGBgreen.green, RGBgreen.blue);
  for (QPointF end : ends) {
    ObjectToScreen(end);
    const QPoint at(ovalRound(end.x()), ovalRound(end.y()));
    painter.fillRect(QRect(at - QPoint(2, 2), at + QPoint(2, 2)), green);
  }
  painter.setPen(Qt::black);
}

void TOval::DrawBaseUnits(QPainter& painter, int) {
  QRect r = ObjectBounds(true);
  ObjectToScreen(r);
  if (mDragPart == 0) return;
  painter.save();
  painter.setPen(QColor::fromRgbF(mColor.red, mColor.green, mColor.blue));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(r);
  painter.restore();
}

bool TOval::InHandles(QPoint& p) {
  mDragPart = 0;
  const double ry = double(mRadius) * mAspect;
  struct Handle {
    QPointF at;
    int part;
  };
  const Handle handles[] = {{{mCenterX - mRadius, mCenterY}, kOvalLeft},
                            {{mCenterX + mRadius, mCenterY}, kOvalRight},
                            {{mCenterX, mCenterY - ry}, kOvalTop},
                            {{mCenterX, mCenterY + ry}, kOvalBottom}};
  for (Handle handle : handles) {
    ObjectToScreen(handle.at);
    const QPoint at(ovalRound(handle.at.x()), ovalRound(handle.at.y()));
    if (std::abs(p.x() - at.x()) <= 3 && std::abs(p.y() - at.y()) <= 3) {
      mDragPart = handle.part;
      return true;
    }
  }
  const QPointF M = screenCentre();
  QRect screen = ObjectBounds();
  ObjectToScreen(screen);
  const double w = screen.right() - screen.left() + 1;
  const double dx = p.x() - M.x(), dy = p.y() - M.y();
  const double d = std::sqrt(dx * dx + dy * dy / (double(mAspect) * mAspect));
  if (std::fabs(d - w / 2) < 4) {
    mDragPart = kOvalBottom;
    return true;
  }
  return false;
}

bool TOval::InObject(QPoint& p) {
  mDragPart = 0;
  if (InHandles(p)) return true;
  mDragPart = 0;
  const QPointF M = screenCentre();
  const double dx = p.x() - M.x(), dy = p.y() - M.y();
  const int d = int(std::sqrt(dx * dx + dy * dy / (double(mAspect) * mAspect)));
  if (std::fabs(d - GetMagnification() * mRadius) < 3) {
    mDragPart = kOvalOutline;
    return true;
  }
  return false;
}

bool TOval::mousePressEvent(QMouseEvent* event, int) {
  const QPointF at = event->position();
  QPoint p(ovalRound(at.x()), ovalRound(at.y()));
  return InObject(p);
}

bool TOval::mouseMoveEvent(QMouseEvent* event, int) {
  const QPointF at = event->position();
  const QPoint p(ovalRound(at.x()), ovalRound(at.y()));
  const QPointF M = screenCentre();
  const double dx = p.x() - M.x(), dy = p.y() - M.y();
  const double g = std::sqrt(dx * dx + dy * dy / (double(mAspect) * mAspect));
  mRect = QRect(QPoint(ovalRound(M.x() - g), ovalRound(M.y() - mAspect * g)),
                QPoint(ovalRound(M.x() + g), ovalRound(M.y() + mAspect * g)));
  QRect object = mRect;
  ScreenToObject(object);
  mRadius = float(object.right() - object.left() + 1) / 2.0f;
  UpdateWindow();
  return true;
}

TGraphicsCircle::TGraphicsCircle(float centerX, float centerY, float radius, TRGBColor& color, TWindow* window)
    : TObject(static_cast<TObjectWindow*>(window)), mCenterX(centerX), mCenterY(centerY), mRadius(radius),
      mColor(color) {
  mRect = QRect(QPoint(ovalRound(centerX - radius), ovalRound(centerY - radius)),
                QPoint(ovalRound(centerX + radius), ovalRound(centerY + radius)));
}

TGraphicsCircle::TGraphicsCircle(float centerX, float centerY, float radius, TRGBColor& color, TDrawingArea* area)
    : TObject(static_cast<TObjectSurface*>(area)), mCenterX(centerX), mCenterY(centerY), mRadius(radius),
      mColor(color) {
  mRect = QRect(QPoint(ovalRound(centerX - radius), ovalRound(centerY - radius)),
                QPoint(ovalRound(centerX + radius), ovalRound(centerY + radius)));
}

void TGraphicsCircle::Draw(QPainter& painter) {
  GraphProperties properties;
  properties.mColor = mColor;
  circle(painter, mCenterX, mCenterY, mRadius, properties);
}
