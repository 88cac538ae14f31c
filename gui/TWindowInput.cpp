// The objects drawn over a document window and the window's input: selecting,
// moving, deleting and reordering objects, the annotations of the display
// list, and the mouse, wheel, pinch and keys by the palette's current tool.

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

#include "core/progress/RunningCalculations.h"
#include "gui/TWindow.h"
#include "core/numeric/Messages.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/MagnificationRange.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/PointerInput.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"

namespace {
const unsigned int kAnnotation = FourCharCode("anot");
} // namespace

// ---- objects ---------------------------------------------------------------------

void TWindow::SelectAllObjects() {
  if (!mDisplayList) return;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) {
    e->object->Select(true);
    mCurrentObject = e->object;
  }
  update();
}

void TWindow::DeselectAllObjects() {
  if (!mDisplayList) return;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) e->object->Select(false);
  mCurrentObject = nullptr;
  update();
}

void TWindow::SelectObjectsInRect(TRect& rect) {
  mCurrentObject = nullptr;
  if (mDisplayList) {
    for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) {
      if (!e->object->InRect(rect)) continue;
      e->object->Select(true);
      mCurrentObject = e->object;
    }
  }
  update();
}

bool TWindow::IsAnyObjectSelected() const { return mDisplayList && mDisplayList->NumSelectedObjects() > 0; }

QList<TObject*>* TWindow::GetSelectedObjectList() const {
  if (!IsAnyObjectSelected()) return nullptr;
  auto* list = new QList<TObject*>;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next)
    if (e->object->IsSelected()) list->append(e->object);
  return list;
}

void TWindow::RemoveDisplayObject(TObject* object) {
  if (object == mCurrentObject) mCurrentObject = nullptr;
  mDisplayList->RemoveObject(object);
}

void TWindow::DeleteSelectedObjects() {
  if (!mDisplayList) return;
  TDisplayObjectEntry* e = mDisplayList->head;
  while (e) {
    TDisplayObjectEntry* next = e->next;
    if (e->object->IsSelected()) RemoveDisplayObject(e->object);
    e = next;
  }
  mCurrentObject = nullptr;
  update();
}

void TWindow::ShiftSelectedObjects(short dx, short dy) {
  if (!mDisplayList || (dx == 0 && dy == 0)) return;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next)
    if (e->object->IsSelected()) e->object->Shift(dx, dy);
  update();
}

// ---- annotations -------------------------------------------------------------------

TObject* TWindow::GetNthAnnotation(long n) const {
  if (n < 1 || !mDisplayList) return nullptr;
  return mDisplayList->GetObjectOfType(kAnnotation, int(n - 1));
}

int TWindow::GetNumberOfAnnotations() const {
  return mDisplayList ? mDisplayList->NumberOfObjectsOfType(kAnnotation) : 0;
}

void TWindow::RemoveAnnotations() {
  if (mDisplayList) {
    TDisplayObjectEntry* e = mDisplayList->head;
    while (e) {
      TDisplayObjectEntry* next = e->next;
      if (e->object->GetType() == kAnnotation) RemoveDisplayObject(e->object);
      e = next;
    }
  }
  mCurrentObject = mDisplayList ? mDisplayList->GetSelectedObject() : nullptr;
  update();
}

// ---- magnification -------------------------------------------------------------------

bool TWindow::ZoomBy(double factor) {
  const double m = mMagnification * factor;
  if (!std::isfinite(m) || m < kMinimumMagnification || m > kMaximumMagnification) return false;
  mMagnification = m;
  return true;
}

void TWindow::wheelEvent(QWheelEvent* event) {
  QMainWindow::wheelEvent(event);
  const double factor = std::pow(1.2, event->angleDelta().y() / 240.0);
  if (std::fabs(1.0 - factor) < 0.01) return;
  ZoomBy(factor);
  event->accept();
  update();
}

bool TWindow::event(QEvent* event) {
  // The title's mark follows isModified, which a run or a script may change
  // in the document or image without the window: it is looked at again
  // whenever the window is repainted.
  if (event->type() == QEvent::UpdateRequest)
    if (QWindow* handle = windowHandle(); handle && handle->title() != ShownTitle()) showShownTitle();
  // A close the window system hands out (its close box, its menu, Alt+F4)
  // asks about unsaved changes whatever keys are held: Alt held then is the
  // window system's own key, not Option. Option closes without asking only
  // through the program's own Close.
  if (event->type() == QEvent::Close && event->spontaneous()) gOptionKeyDown = mOptionDown = false;
  // A close handed out from the middle of work (an event pass of a run, a
  // question's loop) would free what the work or the question uses: it is
  // done from the main event loop once the work has ended. Only a close of
  // what the work uses stops the work, after the window's question; work
  // that takes no stop is waited for, and the question comes after its end.
  if (event->type() == QEvent::Close && WorkUnderWay()) {
    event->ignore();
    // Asked again meanwhile: the close already waits.
    static const char* const kCloseHeld = "quorinCloseHeld";
    if (property(kCloseHeld).toBool()) return true;
    setProperty(kCloseHeld, true);
    const bool stops = CloseStopsWork() && WorkTakesAStop();
    if (stops && !AskBeforeStoppingWork()) {
      setProperty(kCloseHeld, QVariant());
      return true;
    }
    const auto closeAfterTheWork = [this] {
      setProperty(kCloseHeld, QVariant());
      close();
    };
    if (stops) {
      StopCalculationsThen(this, closeAfterTheWork);
    } else {
      // The log window is never closed; any other says that it waits, when
      // it waits for a work (after a question alone it follows at once).
      if (this != gLogWindow && AWorkGoesOn())
        ReportOnItsOwnLine(QStringLiteral("\"%1\" closes when the work under way has ended\n").arg(ShownTitle()));
      AfterWorkThen(this, closeAfterTheWork);
    }
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    if (QGesture* pinch = static_cast<QGestureEvent*>(event)->gesture(Qt::PinchGesture))
      pinchTriggered(static_cast<QPinchGesture*>(pinch));
    event->accept();
    return true;
  }
  return TObjectWindow::event(event);
}

void TWindow::pinchTriggered(QPinchGesture* gesture) {
  if ((gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && gesture->scaleFactor() != 1.0)
    ZoomBy(gesture->scaleFactor());
  update();
}

// ---- mouse ---------------------------------------------------------------------------

TSelection* TWindow::AreaSelection() const { return dynamic_cast<TSelection*>(mSelection); }

void TWindow::ReadModifiers(Qt::KeyboardModifiers modifiers) {
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
}

void TWindow::PressWithSelectionTool(int tool, QPoint p, QMouseEvent* event) {
  QFlags<Qt::KeyboardModifier> modifiers = event->modifiers();
  TSelection* selection = AreaSelection();
  DeselectAllObjects();
  if (tool == kPolygonSelectionTool) {
    if (selection && !selection->IsDefined()) {
      selection->DoMouseDown(p);
      if (selection->IsDefined()) SetCurrentTool(kPointerTool);
      return;
    }
    if (selection && selection->GetType() == FourCharCode("psel") && selection->InObject(p)) return;
    auto* polygon = new TPolygonSelection(p, modifiers, this);
    SetSelection(polygon);
    polygon->Select(true);
    return;
  }
  if (selection && selection->InObject(p)) return;
  if (tool == kRectSelectionTool) SetSelection(new TSelection(p, modifiers, this, 90.0f));
  else SetSelection(new TOvalSelection(p, modifiers, this));
}

void TWindow::mousePressEvent(QMouseEvent* event) {
  if (gFrontWindow != this) SetFocus();
  const QPoint p(inear(event->position().x()), inear(event->position().y()));
  if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()) return;
  mMouseDownPoint = mLastMousePoint = mCurrentMousePoint = p;
  if (event->button() != Qt::LeftButton) return;
  mMouseDown = true;
  mDuplicatedThisDrag = false;
  ReadModifiers(event->modifiers());
  const int tool = GetCurrentTool();
  QPoint hitPoint = p;
  if (TObject* hit = mDisplayList ? mDisplayList->GetListObject(hitPoint) : nullptr) {
    if (hit->mousePressEvent(event, tool)) {
      // The pressed object is the one the drag and the keys act on.
      mCurrentObject = hit;
      update();
      return;
    }
  }
  TSelection* selection = AreaSelection();
  switch (tool) {
  case kPointerTool:
    if (!selection) return;
    if (selection->IsSelected()) {
      if (!selection->InObject(hitPoint)) selection->Select(false);
    } else if (selection->InObject(hitPoint) && selection->IsInside(hitPoint, true)) {
      selection->Select(false);
    }
    break;
  case kZoomTool: {
    double factor = mShiftDown ? 2.0 : 1.1;
    if (mOptionDown) factor = mShiftDown ? 0.5 : 1.0 / 1.1;
    ZoomBy(factor);
    break;
  }
  case kRectSelectionTool:
  case kPolygonSelectionTool:
  case kOvalSelectionTool: PressWithSelectionTool(tool, p, event); break;
  default: return;
  }
  update();
}

void TWindow::mouseMoveEvent(QMouseEvent* event) {
  QMainWindow::mouseMoveEvent(event);
  ReadModifiers(event->modifiers());
  mCurrentMousePoint = QPoint(inear(event->position().x()), inear(event->position().y()));
  const int dx = mCurrentMousePoint.x() - mLastMousePoint.x(), dy = mCurrentMousePoint.y() - mLastMousePoint.y();
  TSelection* selection = AreaSelection();
  bool repaint = false;
  switch (GetCurrentTool()) {
  case kPointerTool:
    if (TObject* current = GetCurrentObject()) {
      // Alt drags a copy, made once per drag.
      if (mOptionDown && !mDuplicatedThisDrag && mMouseDown) {
        TObject* copy = current->Copy();
        current->Select(false);
        copy->Select(true);
        AddObject(copy);
        // The copy is dragged from now on, whatever AddObject made current.
        mCurrentObject = copy;
        current = copy;
        mDuplicatedThisDrag = true;
      }
      if (mDisplayList->NumSelectedObjects() == 1) current->mouseMoveEvent(event, 0);
      else ShiftSelectedObjects(short(dx), short(dy));
      repaint = true;
    } else if (selection && selection->IsSelected()) {
      selection->mouseMoveEvent(event, 0);
      repaint = true;
    }
    break;
  case kZoomTool:
    if (mDisplayList)
      if (TObject* band = mDisplayList->GetObjectOfType(FourCharCode("tsel"), 0)) {
        band->mouseMoveEvent(event, 0);
        repaint = true;
      }
    break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (selection) {
      selection->mouseMoveEvent(event, 0);
      repaint = true;
    }
    break;
  case kPolygonSelectionTool: repaint = selection && !selection->IsDefined(); break;
  default: break;
  }
  if (repaint) update();
  mLastMousePoint = mCurrentMousePoint;
}

void TWindow::mouseReleaseEvent(QMouseEvent* event) {
  const bool afterDoubleClick = mDoubleClicked;
  mMouseDown = false;
  mDoubleClicked = false;
  if (afterDoubleClick) return;
  // A selection drawn with the rectangle or oval tool is finished on the
  // release (one with no width or height is dropped); a moved selection
  // ends its drag.
  TSelection* selection = AreaSelection();
  if (!selection) return;
  const int tool = GetCurrentTool();
  if (tool == kRectSelectionTool || tool == kOvalSelectionTool) {
    const FRect& r = selection->selectionRect;
    if (r.right == r.left || r.bottom == r.top) {
      SetSelection(nullptr);
    } else {
      if (!selection->IsDefined()) {
        selection->SetDefined(true, mShiftDown);
        SetCurrentTool(kPointerTool);
      }
      selection->mouseReleaseEvent(event, 0);
      selection->Select(true);
    }
    update();
  } else if (tool == kPointerTool && selection->IsSelected()) {
    selection->mouseReleaseEvent(event, 0);
    update();
  }
}

void TWindow::mouseDoubleClickEvent(QMouseEvent*) {
  mDoubleClicked = true;
  const int tool = GetCurrentTool();
  TSelection* selection = AreaSelection();
  if (tool == kPolygonSelectionTool && selection && !selection->IsDefined()) {
    selection->SetDefined(true, false);
    update();
    SetCurrentTool(kPointerTool);
  } else if (tool == kZoomTool) {
    ResetPanAndZoom();
    update();
  }
}

// ---- keys ------------------------------------------------------------------------------

bool TWindow::HandleObjectKey(QKeyEvent* event) {
  const int key = event->key();
  const bool control = event->modifiers() & Qt::ControlModifier;
  TSelection* selection = AreaSelection();
  switch (key) {
  case Qt::Key_W:
    if (!control) return true;
    if (mShiftDown) closeAllWindowsOfType(this, GetWindowType());
    close();
    return true;
  case Qt::Key_X:
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (IsAnyObjectSelected()) {
      DeleteSelectedObjects();
      mCurrentObject = nullptr;
    } else if (selection && selection->IsSelected()) {
      SetSelection(nullptr);
      update();
    }
    return true;
  case Qt::Key_Z:
    if (!control) return true;
    // Undoes the newest object: the front-most one leaves the list.
    if (mDisplayList && mDisplayList->count > 0) {
      TObject* newest = mDisplayList->GetLastObject();
      if (newest == mCurrentObject) mCurrentObject = nullptr;
      mDisplayList->RemoveObject(0);
      update();
    }
    return true;
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down: {
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    if (IsAnyObjectSelected()) {
      ShiftSelectedObjects(short(dx), short(dy));
    } else if (selection && selection->IsSelected()) {
      selection->Shift(dx, dy);
      update();
    }
    return true;
  }
  case Qt::Key_Shift: mShiftDown = true; return true;
  case Qt::Key_Control: mControlDown = true; return true;
  case Qt::Key_Alt:
  case kOptionKey: mOptionDown = true; return true;
  default: return false;
  }
}

void TWindow::keyPressEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  if (TObject* current = GetCurrentObject()) {
    if (current->keyPressEvent(event)) {
      update();
      return;
    }
  }
  if (!HandleObjectKey(event)) QMainWindow::keyPressEvent(event);
}

void TWindow::keyReleaseEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  switch (event->key()) {
  case Qt::Key_Shift: mShiftDown = false; break;
  case Qt::Key_Control: mControlDown = false; break;
  case Qt::Key_Alt:
  case kOptionKey: mOptionDown = false; break;
  default: break;
  }
  QMainWindow::keyReleaseEvent(event);
}
