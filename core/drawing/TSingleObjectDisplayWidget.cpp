#include "core/drawing/TSingleObjectDisplayWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/PointerInput.h"
#include "core/drawing/TObject.h"
#include "core/numeric/NumericHelpers.h"

namespace {

TRGBColor* backgroundColour(int index) {
  switch (index) {
  case 1: return &RGBblack;
  case 2: return &RGBwhite;
  case 3: return &RGBred;
  case 4: return &RGBgreen;
  case 5: return &RGBblue;
  default: return nullptr;
  }
}

} // namespace

TSingleObjectDisplayWidget::TSingleObjectDisplayWidget(QWidget* parent, TObject* object)
    : QWidget(parent), mObject(object) {
  setFocusPolicy(Qt::ClickFocus);
}

void TSingleObjectDisplayWidget::readModifiers(Qt::KeyboardModifiers modifiers) {
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
}

void TSingleObjectDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (TRGBColor* colour = backgroundColour(mBackground)) {
    QColor c;
    ConvertRGBColorToQColor(colour, &c);
    painter.setPen(c);
    painter.fillRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)), c);
  }
  if (!mObject) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::black);
  mObject->Draw(painter);
  char caption[64];
  std::snprintf(caption, sizeof caption, "Length of Verticies = %.3f", double(mLength));
  drawText(painter, 10.0f, 20.0f, caption, mBackground == 2 ? &RGBblack : &RGBwhite, 12, false);
}

void TSingleObjectDisplayWidget::mousePressEvent(QMouseEvent* event) {
  if (!mObject) return;
  const QPoint p = RoundedPosition(event->position());
  if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) return;
  mLastPoint = mCurrentPoint = p;
  if (event->button() != Qt::LeftButton) return;
  mMouseDown = true;
  if (mObject->mousePressEvent(event, GetCurrentTool())) update();
}

void TSingleObjectDisplayWidget::mouseReleaseEvent(QMouseEvent*) {
  mMouseDown = false;
  mDoubleClickPending = false;
}

void TSingleObjectDisplayWidget::mouseDoubleClickEvent(QMouseEvent*) {
  mDoubleClickPending = true;
  if (GetCurrentTool() != kZoomTool) return;
  mMagnification = 1.0;
  mOriginX = mOriginY = 0.0;
  update();
}

void TSingleObjectDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  readModifiers(event->modifiers());
  mCurrentPoint = RoundedPosition(event->position());
  const int dx = mCurrentPoint.x() - mLastPoint.x(), dy = mCurrentPoint.y() - mLastPoint.y();
  const int tool = GetCurrentTool();
  if (tool == kRotateTool && mObject) {
    if (mOptionDown) mObject->Shift(dx, -dy);
    else mObject->Rotate(dx, -dy, mShiftDown);
    update();
  } else if (tool == kPointerTool && mObject) {
    mObject->mouseMoveEvent(event, 0);
    update();
  }
  mLastPoint = mCurrentPoint;
}

void TSingleObjectDisplayWidget::wheelEvent(QWheelEvent* event) {
  QWidget::wheelEvent(event);
  const int d = event->angleDelta().y();
  if (std::abs(d) < 6) return;
  const double factor = std::pow(1.2, d / 240.0);
  if (std::fabs(1.0 - factor) < 0.01) return;
  mMagnification *= factor;
  if (mObject) mObject->ChangeMagnification(float(factor));
  event->accept();
  update();
}

void TSingleObjectDisplayWidget::keyPressEvent(QKeyEvent* event) {
  readModifiers(event->modifiers());
  const int key = event->key();
  switch (key) {
  case Qt::Key_X:
  case Qt::Key_Backspace:
  case Qt::Key_Delete: return;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
    if (mObject) {
      mObject->Shift(key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0,
                     key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0);
      update();
    }
    return;
  case Qt::Key_Shift: mShiftDown = true; return;
  case Qt::Key_Control: mControlDown = true; return;
  case Qt::Key_Alt:
  case kOptionKey: mOptionDown = true; return;
  default: QWidget::keyPressEvent(event); return;
  }
}

void TSingleObjectDisplayWidget::keyReleaseEvent(QKeyEvent* event) {
  readModifiers(event->modifiers());
  switch (event->key()) {
  case Qt::Key_Shift: mShiftDown = false; break;
  case Qt::Key_Control: mControlDown = false; break;
  case Qt::Key_Alt:
  case kOptionKey: mOptionDown = false; break;
  default: break;
  }
  QWidget::keyReleaseEvent(event);
}
