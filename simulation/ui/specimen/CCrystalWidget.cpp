#include "simulation/ui/specimen/CCrystalWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

QPoint EventPoint(const QPointF& p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

}  // namespace

CCrystalWidget::CCrystalWidget(QWidget* parent) : TDrawingArea(parent) {}

void CCrystalWidget::setCrystal(CCrystal* view) {
  if (!view) return;
  crystal = view;
  crystal->mArea = this;
  QRect r(0, 0, width(), height());
  crystal->SetDisplayRect(r);
}

void CCrystalWidget::setZone(TVector& zone) {
  if (!crystal) return;
  crystal->DrawCrystal(zone);
  update();
}

void CCrystalWidget::selectPointerTool() { SetCurrentTool(kPointerTool); }
void CCrystalWidget::selectHandTool() { SetCurrentTool(kHandTool); }
void CCrystalWidget::selectRotateTool() { SetCurrentTool(kRotateTool); }
void CCrystalWidget::selectZoomTool() { SetCurrentTool(kZoomTool); }
void CCrystalWidget::selectMeasureTool() { SetCurrentTool(kRulerTool); }

void CCrystalWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.setBackground(Qt::black);
  const QRect frame(1, 1, width() - 3, height() - 3);
  if (crystal) {
    crystal->DrawCrystal(painter);
    crystal->DrawObjects(painter);
  }
  DrawObjects(painter);
  // Grey on a dark ground, black on a light one.
  painter.setPen(QPen(PainterBackgroundIsDark(painter) ? QColor::fromRgbF(0.7f, 0.7f, 0.7f) : QColor(Qt::black), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame);
}

void CCrystalWidget::resizeEvent(QResizeEvent* event) {
  TDrawingArea::resizeEvent(event);
  if (!crystal) return;
  QRect r(0, 0, width(), height());
  crystal->SetDisplayRect(r);
}

void CCrystalWidget::mousePressEvent(QMouseEvent* event) {
  if (!crystal) return;
  pressPoint = EventPoint(event->position());
  mLastPoint = mCurrentPoint = pressPoint;
  if (event->modifiers() & Qt::AltModifier) return;  // an Option-drag pans
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (GetCurrentTool()) {
  case kZoomTool:
    crystal->ChangeMagnification(shift ? 2.0f : 1.1f);
    break;
  case kRulerTool:
    crystal->MeasureDistance(pressPoint);
    break;
  case kQuestionTool:
    crystal->Inquire(pressPoint);
    break;
  case kAngleTool:
    crystal->MeasureAngle(pressPoint);
    break;
  case kPointerTool:
  case kHandTool:
  case kRotateTool:
  case kLineTraceTool:
    return;
  default:
    TDrawingArea::mousePressEvent(event);
    return;
  }
  update();
}

void CCrystalWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!crystal || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = EventPoint(event->position());
  mCurrentPoint = p;
  const int dx = p.x() - mLastPoint.x(), dy = p.y() - mLastPoint.y();
  mLastPoint = p;
  const int tool = GetCurrentTool();
  if ((event->modifiers() & Qt::AltModifier) || tool == kHandTool) {
    crystal->PanView(dx, -dy);
  } else if (tool == kRotateTool || tool == kLineTraceTool) {
    crystal->Rotate(dx, dy, bool(event->modifiers() & Qt::ShiftModifier));
  } else {
    return;
  }
  update();
}

void CCrystalWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!crystal) return;
  mCurrentPoint = EventPoint(event->position());
  update();
}

void CCrystalWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (crystal && crystal->mouseDoubleClickEvent(event, GetCurrentTool())) update();
}

void CCrystalWidget::wheelEvent(QWheelEvent* event) {
  if (!crystal) return;
  if (!mZoomEnabled) {
    event->accept();
    return;
  }
  const double factor = std::pow(1.2, event->angleDelta().y() / 240.0);
  if (std::fabs(1.0 - factor) < 0.01) {
    event->ignore();
    return;
  }
  crystal->ChangeMagnification(float(factor));
  update();
  event->accept();
}
