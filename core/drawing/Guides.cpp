#include "core/drawing/Guides.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"

namespace {

constexpr int kStrip = 8; // width of a guide strip, pixels

} // namespace

// ---- guides ----------------------------------------------------------------------------------

TGuide::TGuide(QWidget* area, float x, float y, GuideOrientation orientation)
    : TObject(area), mOrientation(orientation) {
  SetParentWidget(area);
  mType = FourCharCode("guid");
  const int ix = int(x), iy = int(y);
  mRect.setCoords(ix, iy, ix, iy);
  if (area) {
    if (orientation == kHorizontalGuide) mRect.setCoords(0, iy, area->width() - 1, iy);
    else mRect.setCoords(ix, 0, ix, area->height() - 1);
  }
  FPoint p{double(x), double(y)};
  ScreenToObject(p);
  mX = float(p.x);
  mY = float(p.y);
}

bool TGuide::InObject(QPoint& p) {
  QRect band = mRect;
  if (mOrientation == kVerticalGuide) band.setCoords(mRect.left() - 4, mRect.top(), mRect.left() + 3, mRect.bottom());
  else band.setCoords(mRect.left(), mRect.top() - 4, mRect.right(), mRect.top() + 3);
  return PtInRect(p, &band);
}

bool TGuide::mousePressEvent(QMouseEvent* event, int) {
  mSelected = PtInRect(RoundedPosition(event), &mRect);
  return true;
}

bool TGuide::mouseMoveEvent(QMouseEvent* event, int) {
  const QPoint p = RoundedPosition(event);
  FPoint position{0.0, 0.0};
  if (QWidget* window = GetWindow()) {
    const QRect extent(QPoint(0, 0), QPoint(window->width() - 1, window->height() - 1));
    if (PtInRect(p, &extent)) {
      if (mOrientation == kVerticalGuide) {
        mRect.setCoords(p.x(), 0, p.x(), window->height() - 1);
        position = FPoint{double(p.x()), 0.0};
      } else {
        mRect.setCoords(0, p.y(), window->width() - 1, p.y());
        position = FPoint{0.0, double(p.y())};
      }
    }
  }
  ScreenToObject(position);
  mX = float(position.x);
  mY = float(position.y);
  return true;
}

void TGuide::placeLine() {
  FPoint p{double(mX), double(mY)};
  ObjectToScreen(p);
  QWidget* window = GetWindow();
  if (!window) return;
  if (mOrientation == kVerticalGuide) mRect.setCoords(int(p.x), 0, int(p.x), window->height() - 1);
  else mRect.setCoords(0, int(p.y), window->width() - 1, int(p.y));
}

void TGuide::drawLine(QPainter& painter, Qt::PenStyle style) {
  QPen pen(Qt::black);
  pen.setWidth(1);
  pen.setStyle(style);
  painter.setPen(pen);
  const QLine line(mRect.topLeft(), mRect.bottomRight());
  painter.drawLines(&line, 1);
}

void TGuide::Draw(QPainter& painter) {
  placeLine();
  drawLine(painter, Qt::DashDotLine);
  QPen solid(Qt::black);
  solid.setWidth(1);
  painter.setPen(solid);
}

void TBoldGuide::Draw(QPainter& painter) {
  placeLine();
  drawLine(painter, Qt::SolidLine);
}

// ---- centre guides ---------------------------------------------------------------------------

TCenterGuide::TCenterGuide(QWidget* area) : mArea(area) {
  const double w = area ? area->width() : 0, h = area ? area->height() : 0;
  const float cx = float(w * 0.5), cy = float(h * 0.5);
  mHorizontal = new TBoldGuide(area, cx, cy, kHorizontalGuide);
  mVertical = new TBoldGuide(area, cx, cy, kVerticalGuide);
  QRect r = *mHorizontal->GetObjectRect();
  r.moveTop(r.top() + int(mYOffset));
  r.moveLeft(0);
  mHorizontal->SetObjectRect(&r);
  r = *mVertical->GetObjectRect();
  r.moveLeft(r.left() + int(mXOffset));
  r.moveTop(0);
  mVertical->SetObjectRect(&r);
}

TCenterGuide::~TCenterGuide() {
  delete mHorizontal;
  delete mVertical;
}

void TCenterGuide::Draw(QPainter& painter) {
  if (!mArea) return;
  const int w = mArea->width(), h = mArea->height();
  const int y = int(h * 0.5 + mYOffset), x = int(w * 0.5 + mXOffset);
  QRect horizontal(QPoint(0, y), QPoint(w - 1, y));
  QRect vertical(QPoint(x, 0), QPoint(x, h - 1));
  mHorizontal->SetObjectRect(&horizontal);
  mVertical->SetObjectRect(&vertical);
  mVertical->Draw(painter);
  mHorizontal->Draw(painter);
}

// ---- guide strips ----------------------------------------------------------------------------

TCreateGuideControl::TCreateGuideControl(GuideOrientation orientation, QWidget* parent)
    : TObject(parent), mOrientation(orientation) {
  if (!parent) return;
  if (orientation == kVerticalGuide) mRect.setCoords(0, kStrip, kStrip - 1, parent->height() - 1);
  else mRect.setCoords(0, 0, parent->width() - 1, kStrip - 1);
}

bool TCreateGuideControl::inControl(QPoint& p) { return PtInRect(p, &mRect); }

void TCreateGuideControl::Draw(QPainter& painter) {
  QWidget* window = GetWindow();
  if (!window) return;
  if (mOrientation == kVerticalGuide) mRect.setCoords(0, kStrip, kStrip - 1, window->height() - 1);
  else mRect.setCoords(0, 0, window->width() - 1, kStrip - 1);
  painter.fillRect(mRect, QBrush(Qt::black, Qt::DiagCrossPattern));
  QRect outline = mRect;
  if (mOrientation == kHorizontalGuide) outline.setBottom(outline.bottom() - 1);
  else outline.setRight(outline.right() - 1);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black));
  painter.drawRects(&outline, 1);
}

TGuideControl::TGuideControl(GuideOrientation orientation, QWidget* parent)
    : QWidget(parent), mOrientation(orientation) {
  if (orientation == kVerticalGuide) setFixedWidth(kStrip);
  else setFixedHeight(kStrip);
}

bool TGuideControl::inControl(QPoint& p) {
  const QRect g = geometry();
  return PtInRect(p, &g);
}

void TGuideControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect r(QPoint(0, 0), QPoint(width() - 1, height() - 1));
  const QBrush hatch(Qt::black, Qt::DiagCrossPattern);
  if (mOrientation == kHorizontalGuide) {
    painter.fillRect(r, hatch);
    r.setBottom(r.bottom() - 1);
  } else {
    r.setBottom(height());
    painter.fillRect(r, hatch);
    r.setRight(r.right() - 1);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black));
  painter.drawRects(&r, 1);
}
