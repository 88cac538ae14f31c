#include "analysis/ui/ComplexPlaneMouse.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TDrawingArea.h"

namespace {

constexpr unsigned int kSelectionType = FourCharCode("tsel");

QPoint rounded(const QPointF& p) { return QPoint(inear(p.x()), inear(p.y())); }

TSelection* zoomRectangle(TDrawingArea* area) {
  TDisplayObjectList* list = area->GetDisplayList();
  return list ? dynamic_cast<TSelection*>(list->GetObjectOfType(kSelectionType, 0)) : nullptr;
}

} // namespace

ComplexPlaneMouse::ComplexPlaneMouse(TDrawingArea* area, ComplexPlaneRange view, float* home[4], bool& dragX,
                                     bool& dragY, Hooks hooks)
    : mArea(area), mView(view), mHome{home[0], home[1], home[2], home[3]}, mDragX(dragX), mDragY(dragY),
      mHooks(std::move(hooks)) {}

void ComplexPlaneMouse::press(QMouseEvent* event) {
  const QPoint p = rounded(event->position());
  if (p.x() < 0 || p.y() < 0 || p.x() > mArea->width() || p.y() > mArea->height()) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  mArea->mShiftDown = mods & Qt::ShiftModifier;
  mArea->mOptionDown = mods & Qt::AltModifier;
  mArea->mControlDown = mods & Qt::MetaModifier;
  mArea->SetCurrentObject(nullptr);
  mArea->mLastPoint = mArea->mCurrentPoint = p;
  mArea->mMouseDown = true;
  mArea->mCopiedThisDrag = false;
  double x = 0.0, y = 0.0;
  mHooks.toGraph(p.x(), p.y(), x, y);
  if (mHooks.clickToSet && mHooks.clickToSet(x, y)) {
    mArea->update();
    return;
  }
  switch (GetCurrentTool()) {
  case kHandTool: handDown(p); break;
  case kZoomTool: {
    QFlags<Qt::KeyboardModifier> m = mods;
    mArea->AddObject(new TSelection(p, m, mArea, 90.0f));
    mArea->update();
    break;
  }
  case kPointerTool: {
    if (TSelection* s = mArea->GetSelection()) {
      QPoint q = p;
      if (s->IsSelected() && !s->InObject(q)) {
        s->Select(false);
      } else if (!s->IsSelected() && s->InObject(q) && !s->IsInside(q, true)) {
        s->Select(true);
        mArea->update();
        return;
      }
    }
    mArea->update();
    if (mHooks.pointerPress) mHooks.pointerPress(p);
    break;
  }
  default: break;
  }
}

void ComplexPlaneMouse::move(QMouseEvent* event) {
  const QPoint p = rounded(event->position());
  const Qt::KeyboardModifiers mods = event->modifiers();
  mArea->mShiftDown = mods & Qt::ShiftModifier;
  mArea->mOptionDown = mods & Qt::AltModifier;
  mArea->mControlDown = mods & Qt::MetaModifier;
  mArea->mCurrentPoint = p;
  if (p == mArea->mLastPoint) return;
  switch (GetCurrentTool()) {
  case kHandTool: handDrag(p); break;
  case kZoomTool:
    if (TSelection* box = zoomRectangle(mArea)) {
      box->mouseMoveEvent(event, 0);
      mArea->update();
    } else {
      magnify(p);
    }
    break;
  case kPointerTool:
    if (TObject* current = mArea->GetCurrentObject()) {
      // Alt drags a copy, made once per drag.
      if (mArea->mOptionDown && !mArea->mCopiedThisDrag) {
        if (TObject* copy = current->Copy()) {
          mArea->mCopiedThisDrag = true;
          current->Select(false);
          copy->Select(true);
          mArea->AddObject(copy);
          current = copy;
        }
      }
      current->mouseMoveEvent(event, 0);
      mArea->update();
    } else if (TSelection* s = mArea->GetSelection(); s && s->IsSelected()) {
      s->mouseMoveEvent(event, 0);
      mArea->update();
    } else if (mHooks.pointerPans) {
      handDrag(p);
    }
    break;
  default: break;
  }
  mArea->mLastPoint = p;
}

void ComplexPlaneMouse::release(QMouseEvent* event) {
  const QPoint p = rounded(event->position());
  if (GetCurrentTool() == kZoomTool) {
    if (TSelection* box = zoomRectangle(mArea)) {
      FRect screen;
      box->GetScreenRect(screen);
      const TRect r(screen);
      const bool big = r.right - r.left > 16 && r.bottom - r.top > 16;
      if (mArea->GetCurrentObject() == box) mArea->SetCurrentObject(nullptr);
      delete box;
      if (big) {
        double x1, y1, x2, y2;
        mHooks.toGraph(r.left, r.top, x1, y1);
        mHooks.toGraph(r.right, r.bottom, x2, y2);
        const TRect plot = mHooks.plotRect();
        ZoomViewToRectangle(mView, x1, y1, x2, y2, plot.right - plot.left, plot.bottom - plot.top,
                            mArea->mMagnification);
        mArea->update();
      } else {
        magnify(p);
      }
    } else {
      magnify(p);
    }
  }
  mDragX = mDragY = false;
  mArea->mMouseDown = false;
}

void ComplexPlaneMouse::doubleClick() {
  mArea->mMagnification = 1.0;
  mArea->mOriginX = mArea->mOriginY = 0.0;
  mView.xMin = *mHome[1];
  mView.xMax = *mHome[0];
  mView.yMin = *mHome[3];
  mView.yMax = *mHome[2];
  const TRect plot = mHooks.plotRect();
  EqualiseScales(mView, plot.right - plot.left, plot.bottom - plot.top, 1.0);
  mArea->update();
}

void ComplexPlaneMouse::wheel(QWheelEvent* event) {
  if (!mArea->mZoomEnabled) {
    event->accept();
    return;
  }
  const double f = WheelZoomFactor(event->angleDelta().y());
  if (f == 0.0) {
    event->ignore();
    return;
  }
  const QPoint p = rounded(event->position());
  double x = 0.0, y = 0.0;
  mHooks.toGraph(p.x(), p.y(), x, y);
  ZoomViewAbout(mView, x, y, f);
  event->accept();
  mArea->update();
}

void ComplexPlaneMouse::magnify(QPoint p) {
  double x = 0.0, y = 0.0;
  mHooks.toGraph(p.x(), p.y(), x, y);
  ZoomViewAbout(mView, x, y, MagnifierFactor(mArea->mShiftDown, mArea->mOptionDown));
  mArea->update();
}

void ComplexPlaneMouse::handDown(QPoint p) {
  const int axis = HandToolAxis(mHooks.plotRect(), p.x(), p.y());
  mDragX = axis == 1;
  mDragY = axis == 2;
}

void ComplexPlaneMouse::handDrag(QPoint p) {
  double x = 0.0, y = 0.0;
  mHooks.toGraph(p.x(), p.y(), x, y);
  const int axis = mDragX ? 1 : mDragY ? 2 : 0;
  const QPoint d = p - mArea->mLastPoint;
  if (HandToolDrag(mView, mHooks.plotRect(), axis, p.x(), p.y(), d.x(), d.y(), x, y)) mArea->update();
  mArea->mLastPoint = p;
}
