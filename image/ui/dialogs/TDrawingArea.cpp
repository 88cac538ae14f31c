#include "image/ui/dialogs/TDrawingArea.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/PointerInput.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"

TDrawingArea::TDrawingArea(QWidget* parent) : QWidget(parent), mAreaType(FourCharCode("area")) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
  setMouseTracking(true);
  if (parent) installEventFilter(parent);
}

TDrawingArea::~TDrawingArea() {
  delete mDisplayList;
  mDisplayList = nullptr;
  mCurrentObject = nullptr;
  delete mSelection;
  mSelection = nullptr;
}

// ---- surface -------------------------------------------------------------------

void TDrawingArea::GetContentSize(float* width, float* height) {
  *width = float(this->width());
  *height = float(this->height());
}

TObject* TDrawingArea::GetLineTrace() {
  return mDisplayList ? mDisplayList->GetObjectOfType(FourCharCode("trac"), 0) : nullptr;
}

void TDrawingArea::ResetPanAndZoom() {
  mOriginX = mOriginY = 0.0;
  mMagnification = 1.0;
  update();
}

bool TDrawingArea::SetMagnificationChecked(double m) {
  if (!std::isfinite(m) || !MagnificationInRange(m)) return false;
  mMagnification = m;
  return true;
}

void TDrawingArea::SetSelectionRect(TRect& r) {
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > width()) r.right = width();
  if (r.bottom > height()) r.bottom = height();
  if (mSelection) {
    mSelection->selectionRect = r;
    mSelection->GetScreenRect(mSelection->displayRect);
    mSelection->SetActiveHandles();
  } else {
    mSelection = new TSelection(r, static_cast<TObjectSurface*>(this), 90.0f);
  }
}

void TDrawingArea::SetSelection(TSelection* selection) {
  if (selection == mSelection) return;
  if (mCurrentObject == mSelection) mCurrentObject = nullptr;
  delete mSelection;
  mSelection = selection;
}

// ---- objects ---------------------------------------------------------------------

void TDrawingArea::SelectAllObjects() {
  if (mDisplayList) {
    for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) {
      e->object->Select(true);
      mCurrentObject = e->object;
    }
  }
  update();
}

void TDrawingArea::DeselectAllObjects() {
  if (mDisplayList)
    for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) e->object->Select(false);
  mCurrentObject = nullptr;
  update();
}

void TDrawingArea::SelectObjectsInRect(TRect& rect) {
  if (!mDisplayList) return;
  mCurrentObject = nullptr;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next) {
    if (e->object->InRect(rect)) {
      e->object->Select(true);
      mCurrentObject = e->object;
    }
  }
  update();
}

bool TDrawingArea::IsAnyObjectSelected() { return mDisplayList && mDisplayList->NumSelectedObjects() > 0; }

void TDrawingArea::ShiftSelectedObjects(short dx, short dy) {
  if ((dx == 0 && dy == 0) || !mDisplayList) return;
  for (TDisplayObjectEntry* e = mDisplayList->head; e; e = e->next)
    if (e->object->IsSelected()) e->object->Shift(dx, dy);
  update();
}

void TDrawingArea::DeleteSelectedObjects() {
  if (mDisplayList) {
    TDisplayObjectEntry* e = mDisplayList->head;
    while (e) {
      TDisplayObjectEntry* next = e->next;
      if (e->object->IsSelected()) mDisplayList->RemoveObject(e->object);
      e = next;
    }
  }
  mCurrentObject = nullptr;
  update();
}

void TDrawingArea::AddObject(TObject* object) {
  if (!object) return;
  if (!mDisplayList) mDisplayList = new TDisplayObjectList();
  mDisplayList->AddObject(object);
  object->SetDrawingArea(this);
  mCurrentObject = object;
}

void TDrawingArea::DrawObjects(QPainter& painter) {
  if (!mDisplayList) return;
  for (int i = 0; i < mDisplayList->count; ++i)
    if (TObject* o = mDisplayList->GetListObject(i)) o->Draw(painter);
}

void TDrawingArea::postMessage(const char* text) {
  TMessage message(this, FourCharCode("pMsg"), const_cast<char*>(text));
  BroadCastMessage(message);
}

void TDrawingArea::postMessage(unsigned long long id, TObject* object) {
  TMessage message(this, id, object);
  BroadCastMessage(message);
}

// ---- events ------------------------------------------------------------------------

void TDrawingArea::ReadModifiers(Qt::KeyboardModifiers modifiers) {
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
}

void TDrawingArea::TrackModifierKey(int key, bool down) {
  if (key == Qt::Key_Shift) mShiftDown = down;
  else if (key == Qt::Key_Control) mControlDown = down;
  else if (key == Qt::Key_Alt || key == kOptionKey) mOptionDown = down;
}

bool TDrawingArea::PressPoint(QMouseEvent* event, QPoint& p) {
  p = QPoint(inear(event->position().x()), inear(event->position().y()));
  return p.x() >= 0 && p.y() >= 0 && p.x() <= width() && p.y() <= height();
}

bool TDrawingArea::event(QEvent* e) {
  if (e->type() == QEvent::Gesture) return gestureEvent(static_cast<QGestureEvent*>(e));
  if (e->type() == QEvent::TouchBegin) {
    mSecondMagnification = mMagnification;
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

bool TDrawingArea::gestureEvent(QGestureEvent* event) {
  if (QGesture* pinch = event->gesture(Qt::PinchGesture)) pinchTriggered(static_cast<QPinchGesture*>(pinch));
  event->accept();
  return true;
}

void TDrawingArea::pinchTriggered(QPinchGesture* gesture) {
  const qreal factor = gesture->scaleFactor();
  if ((gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && mZoomEnabled && factor != 1.0 && mDisplayList) {
    for (int i = 0; i < mDisplayList->count; ++i) {
      TObject* o = mDisplayList->GetListObject(i);
      if (o && o->IsSelected()) o->ChangeMagnification(float(factor));
    }
  }
  update();
}

void TDrawingArea::mousePressEvent(QMouseEvent* event) {
  QPoint p;
  if (!PressPoint(event, p)) return;
  mLastPoint = mCurrentPoint = p;
  if (event->button() != Qt::LeftButton) return;
  mPressModifiers = event->modifiers();
  ReadModifiers(mPressModifiers);
  mMouseDown = true;
  mCopiedThisDrag = false;
  if (mDisplayList) {
    if (TObject* hit = mDisplayList->GetListObject(p)) {
      if (hit->mousePressEvent(event, GetCurrentTool())) {
        mCurrentObject = hit;
        update();
        return;
      }
    }
  }
  QFlags<Qt::KeyboardModifier> modifiers = mPressModifiers;
  switch (GetCurrentTool()) {
  case kPointerTool:
    if (!mSelection) return;
    if (mSelection->IsSelected()) {
      if (!mSelection->InObject(p)) mSelection->Select(false);
    } else if (mSelection->InObject(p)) {
      // A press deep inside an unselected selection does not grab it.
      if (mSelection->IsInside(p, true)) mSelection->Select(false);
    }
    break;
  case kZoomTool: {
    double factor = mShiftDown ? 2.0 : 1.1;
    if (mOptionDown) factor = 1.0 / factor;
    SetMagnificationChecked(mMagnification * factor);
    break;
  }
  case kRectSelectionTool:
  case kOvalSelectionTool:
    DeselectAllObjects();
    if (mSelection && mSelection->InObject(p)) break;
    if (GetCurrentTool() == kRectSelectionTool)
      SetSelection(new TSelection(p, modifiers, static_cast<TObjectSurface*>(this), 90.0f));
    else
      SetSelection(new TOvalSelection(p, modifiers, static_cast<TObjectSurface*>(this)));
    break;
  case kPolygonSelectionTool:
    DeselectAllObjects();
    if (mSelection && !mSelection->IsDefined()) {
      mSelection->DoMouseDown(p);
      if (mSelection->IsDefined()) SetCurrentTool(kPointerTool);
    } else if (!(mSelection && mSelection->GetType() == FourCharCode("psel") && mSelection->InObject(p))) {
      SetSelection(new TPolygonSelection(p, modifiers, static_cast<TObjectSurface*>(this)));
      mSelection->Select(true);
    }
    break;
  default: return;
  }
  update();
}

void TDrawingArea::mouseMoveEvent(QMouseEvent* event) {
  ReadModifiers(event->modifiers());
  mCurrentPoint = QPoint(inear(event->position().x()), inear(event->position().y()));
  const int dx = mCurrentPoint.x() - mLastPoint.x(), dy = mCurrentPoint.y() - mLastPoint.y();
  if (!mMouseDown) {
    // Hover: only the rubber band of an open polygon follows the pointer.
    if (mSelection && mSelection->GetType() == FourCharCode("psel") && !mSelection->IsDefined()) update();
    mLastPoint = mCurrentPoint;
    return;
  }
  switch (GetCurrentTool()) {
  case kPointerTool:
    if (mCurrentObject && mCurrentObject != mSelection) {
      // Alt drags a copy (made once per drag; AddObject makes it current)
      // and leaves the source in place. An object without copies is dragged.
      if (mOptionDown && !mCopiedThisDrag) {
        mCopiedThisDrag = true;
        if (TObject* copy = mCurrentObject->Copy()) {
          mCurrentObject->Select(false);
          copy->Select(true);
          AddObject(copy);
        }
      }
      mCurrentObject->mouseMoveEvent(event, 0);
      update();
    } else if (mSelection && mSelection->IsSelected()) {
      mSelection->mouseMoveEvent(event, 0);
      update();
    }
    break;
  case kZoomTool:
    if (mDisplayList)
      if (TObject* band = mDisplayList->GetObjectOfType(FourCharCode("tsel"), 0)) band->mouseMoveEvent(event, 0);
    update();
    break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (mSelection) mSelection->mouseMoveEvent(event, 0);
    update();
    break;
  case kPolygonSelectionTool: update(); break;
  case kRotateTool:
    if (mCurrentObject) {
      if (mOptionDown) mCurrentObject->Shift(dx, -dy);
      else mCurrentObject->Rotate(dx, -dy, mShiftDown);
      update();
    }
    break;
  default: break;
  }
  mLastPoint = mCurrentPoint;
}

void TDrawingArea::mouseReleaseEvent(QMouseEvent* event) {
  mMouseDown = mSecondMouseDown = false;
  if (mDoubleClickPending) {
    mDoubleClickPending = false;
    return;
  }
  const int tool = GetCurrentTool();
  if (tool == kRectSelectionTool || tool == kOvalSelectionTool) {
    // (The oval tool finishes its selection like the rectangle tool: an oval
    // left undefined would never get its outline.)
    if (mSelection) {
      const FRect& r = mSelection->selectionRect;
      if (r.right == r.left || r.bottom == r.top) {
        DeleteSelection();
        postMessage(FourCharCode("CSel"), nullptr);
      } else {
        if (!mSelection->IsDefined()) {
          mSelection->SetDefined(true, mShiftDown);
          SetCurrentTool(kPointerTool);
        }
        mSelection->mouseReleaseEvent(event, 0);
        mSelection->Select(true);
        postMessage(FourCharCode("CSel"), mSelection);
      }
    }
    update();
  } else if (tool == kPointerTool) {
    if (mSelection && mSelection->IsSelected()) {
      mSelection->mouseReleaseEvent(event, 0);
      mSelection->Select(true);
      postMessage(FourCharCode("CSel"), mSelection);
    }
    update();
  }
  if (mSelection && mCurrentObject == mSelection) {
    mSelection->Select(true);
    mCurrentObject = nullptr;
    update();
  }
}

void TDrawingArea::mouseDoubleClickEvent(QMouseEvent*) {
  mDoubleClickPending = true;
  const int tool = GetCurrentTool();
  if (tool == kPolygonSelectionTool && mSelection && !mSelection->IsDefined()) {
    mSelection->SetDefined(true, false);
    update();
    SetCurrentTool(kPointerTool);
  } else if (tool == kZoomTool) {
    ResetPanAndZoom();
    update();
  }
}

void TDrawingArea::wheelEvent(QWheelEvent* event) {
  if (!mZoomEnabled) {
    event->accept();
    return;
  }
  const double factor = std::pow(1.2, event->angleDelta().y() / 240.0);
  if (std::fabs(1.0 - factor) < 0.01) {
    event->ignore();
    return;
  }
  SetMagnificationChecked(mMagnification * factor);
  event->accept();
  update();
}

void TDrawingArea::keyPressEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  const int key = event->key();
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_X) {
    if (IsAnyObjectSelected()) {
      DeleteSelectedObjects();
      mCurrentObject = nullptr;
      update();
    } else if (mSelection && mSelection->IsSelected()) {
      DeleteSelection();
      update();
    }
    return;
  }
  int dx = 0, dy = 0;
  switch (key) {
  case Qt::Key_Left: dx = -1; break;
  case Qt::Key_Up: dy = -1; break;
  case Qt::Key_Right: dx = 1; break;
  case Qt::Key_Down: dy = 1; break;
  default: TrackModifierKey(key, true); return;
  }
  if (IsAnyObjectSelected()) {
    ShiftSelectedObjects(short(dx), short(dy));
  } else if (mSelection && mSelection->IsSelected()) {
    mSelection->Shift(dx, dy);
    update();
  }
}

void TDrawingArea::keyReleaseEvent(QKeyEvent* event) {
  ReadModifiers(event->modifiers());
  TrackModifierKey(event->key(), false);
}

void TDrawingArea::DrawOpenPolygonBand(QPainter& painter) {
  auto* polygon = dynamic_cast<TPolygonSelection*>(mSelection);
  if (!polygon || polygon->IsDefined() || polygon->VertexCount() == 0 || !underMouse()) return;
  FPoint last = polygon->GetVertex(polygon->VertexCount() - 1);
  polygon->ObjectToScreen(last);
  drawLine(painter, QPointF(last.x, last.y), QPointF(mCurrentPoint), 1.0f, &polygon->unselectedColor);
}

void TDrawingArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawObjects(painter);
  if (mSelection) {
    mSelection->Draw(painter);
    DrawOpenPolygonBand(painter);
  }
}
