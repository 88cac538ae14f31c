// Keys, wheel, pinch, focus and the view setters of the image window:
// deleting and nudging drawn objects and the selection, closing windows,
// stepping through a stack, the magnifier's cursor, zooming about the window
// centre, and setting magnification, size and place directly. Every zoom
// keeps the magnification within 1/1024 .. 1024, and the setters keep the
// window within the available screen.

#include <QBitmap>
#include <QCursor>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/MagnificationRange.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/StackStepping.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/window/TImageWindow.h"

namespace {

bool inBounds(double m) { return std::isfinite(m) && m >= kMinimumMagnification && m <= kMaximumMagnification; }

QCursor magnifierCursor(bool zoomOut) {
  const QBitmap picture(zoomOut ? QStringLiteral(":/Images/zoomDownCursor.png") : QStringLiteral(":/Images/zoomUpCursor.png"));
  const QBitmap mask(QStringLiteral(":/Images/zoomCursorMask.png"));
  if (picture.isNull() || mask.isNull()) return QCursor(Qt::CrossCursor);
  return QCursor(picture, mask);
}

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down; }

} // namespace

// ---- keys ------------------------------------------------------------------------------------

void TImageWindow::keyPressEvent(QKeyEvent* event) {
  readKeyModifiers(event->modifiers());
  if (mOptionDown && GetCurrentTool() == kZoomTool) setCursor(magnifierCursor(true));
  if (!mImage) return;
  const int key = event->key();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  switch (key) {
  case Qt::Key_W:
    if (!(event->modifiers() & Qt::ControlModifier)) break;
    if (mShiftDown) {
      ForEachOpenWindow(qImageWindowList, [this](TWindow* window) {
        if (window != this) window->close();
      });
    }
    close();
    return;
  case Qt::Key_X:
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (IsAnyObjectSelected()) {
      DeleteSelectedObjects();
      SetCurrentObject(nullptr);
      update();
      return;
    }
    if (selection && selection->IsSelected()) {
      SetSelection(nullptr);
      update();
      selectionChanged();
      return;
    }
    break;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down: {
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    if (IsAnyObjectSelected()) {
      ShiftSelectedObjects(short(dx), short(dy));
      return;
    }
    if (selection && selection->IsSelected()) {
      selection->Shift(dx, dy);
      update();
      selectionChanged();
      return;
    }
    break;
  }
  default: break;
  }
  // The image's own keys: a stack pages through its images (left and down
  // to the previous, up and right to the next, wrapping at the ends), a
  // section through the volume, a plain image moves or deletes its line trace.
  TImage* before = mImage;
  if (before->GetType() == FourCharCode("stkI") && before->mImageStack && before->mImageStack->mWindow == nullptr)
    before->mImageStack->mWindow = this;
  const bool imageUsedTheKey = before->keyPressEvent(event);
  if (!isArrow(key)) return;
  if (before->GetType() == FourCharCode("stkI")) {
    // The stack has shown the new image here and told the listeners (or the
    // image moved its line trace, whose profile followed).
    if (!imageUsedTheKey) return;
    selectionChanged();
    update();
  } else if (mImage->GetType() == FourCharCode("sect")) {
    BroadCastMessage(FourCharCode("chIM"));
    update();
  }
}

void TImageWindow::keyReleaseEvent(QKeyEvent* event) {
  readKeyModifiers(event->modifiers());
  switch (event->key()) {
  case Qt::Key_Shift: mShiftDown = false; break;
  case Qt::Key_Control: mControlDown = false; break;
  case Qt::Key_Alt:
  case kOptionKey:
    if (GetCurrentTool() == kZoomTool) setCursor(magnifierCursor(false));
    mOptionDown = false;
    break;
  default: break;
  }
  QMainWindow::keyReleaseEvent(event);
}

// ---- wheel and pinch -------------------------------------------------------------------------

void TImageWindow::wheelEvent(QWheelEvent* event) {
  if (gCurrentFrontImageWindow != this) return;
  QMainWindow::wheelEvent(event);
  const int d = event->angleDelta().y();
  if (std::abs(d) < 6) return;
  const double f = std::pow(1.2, d / 240.0);
  if (std::fabs(1.0 - f) < 0.01) return;
  ZoomAbout(QPointF(width() / 2, height() / 2), f);
  event->accept();
  update();
}

bool TImageWindow::event(QEvent* event) {
  if (event->type() == QEvent::Gesture) return gestureEvent(static_cast<QGestureEvent*>(event));
  return TWindow::event(event);
}

bool TImageWindow::gestureEvent(QGestureEvent* event) {
  if (QGesture* pinch = event->gesture(Qt::PinchGesture)) pinchTriggered(static_cast<QPinchGesture*>(pinch));
  event->accept();
  return true;
}

void TImageWindow::pinchTriggered(QPinchGesture* gesture) {
  if ((gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && gesture->scaleFactor() != 1.0)
    ZoomAbout(QPointF(width() / 2, height() / 2), gesture->scaleFactor());
  update();
}

// ---- focus -----------------------------------------------------------------------------------

void TImageWindow::SetFocus() {
  setFocus(Qt::OtherFocusReason);
  gFrontWindow = this;
  gCurrentFrontImageWindow = this;
  if (gTheApp) SetWindowsMenu(this);
  if (mImage) DrawImageDisplaySettings(mImage, false);
  TDisplayObjectList* list = GetDisplayList();
  SetCurrentObject(list ? list->GetSelectedObject() : nullptr);
  writeObjectReadOut();
}

void TImageWindow::writeObjectReadOut() {
  TDisplayObjectList* list = GetDisplayList();
  TObject* current = list ? list->GetSelectedObject() : nullptr;
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (current) WriteObjectInfo(current);
  else if (selection && selection->IsSelected()) WriteObjectInfo(selection);
  else if (mImage) WriteObjectInfo(mImage);
}

// ---- view setters ----------------------------------------------------------------------------

double TImageWindow::screenBoundMagnification(double m) const {
  const TRect display = mImage->imageRect();
  const QRect screen = screenRect();
  const double w = std::max(display.right - display.left, 1), h = std::max(display.bottom - display.top, 1);
  return std::min({m, screen.width() / w, screen.height() / h});
}

QSize TImageWindow::sizeAtMagnification(double m) const {
  const TRect display = mImage->imageRect();
  return QSize(std::max(1, inear((display.right - display.left) * m)), std::max(1, inear((display.bottom - display.top) * m)));
}

void TImageWindow::ResetPanAndZoom() {
  if (!mImage) return;
  const TRect display = mImage->imageRect();
  const QRect r(QPoint(0, 0), QPoint(display.right - display.left, display.bottom - display.top));
  resize(r.width(), r.height());
  // Set after the resize, whose handler fits the image into the window.
  mMagnification = 1.0;
  mMagnificationChosen = false;
  mHorizontalOffset = mVerticalOffset = 0.0;
  mImageRect = r;
  update();
}

// The window must fit the available screen: a magnification that would make
// it larger is lowered to the largest that fits.
void TImageWindow::SetMagnification(float m) {
  if (!mImage || !inBounds(m)) return;
  const double fitting = screenBoundMagnification(m);
  const QSize size = sizeAtMagnification(fitting);
  resize(size);
  // Set after the resize, whose handler fits the image into the window.
  mMagnification = fitting;
  mMagnificationChosen = true;
  mHorizontalOffset = mVerticalOffset = 0.0;
  mImageRect = QRect(0, 0, size.width(), size.height());
}

void TImageWindow::SizeAndPosition(short x, short y, float m) {
  if (!mImage || !inBounds(m)) return;
  const double fitting = screenBoundMagnification(m);
  const QSize size = sizeAtMagnification(fitting);
  // The whole window stays on the available screen.
  const QRect screen = screenRect();
  const int left = std::clamp(int(x), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int top = std::clamp(int(y), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  setGeometry(left, top, size.width(), size.height());
  mMagnification = fitting;
  mMagnificationChosen = true;
  mHorizontalOffset = mVerticalOffset = 0.0;
  mImageRect = QRect(0, 0, size.width(), size.height());
}

void TImageWindow::SetWindowRect(TRect* r) {
  if (!r) return;
  setGeometry(QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)));
}
