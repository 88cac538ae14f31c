// Mouse, wheel, pinch and context-menu input of the structure display
// window: which shown object gets the input and with which tool; the
// selection, the current object, the tool palette's icon and the info panel
// kept in step. What an object does with the input is its own business.
#include <QAction>
#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "gui/TWindowApplication.h"
#include "gui/TToolWindow.h"
#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystalObject.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "simulation/ui/display/CommandCodes.h"
#include "simulation/ui/display/DisplayWindowInput.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"

namespace {

using display_codes::C;

bool IsCrystalView(uint32_t type) { return type == C("crys") || type == C("spec") || type == C("xsec"); }
bool IsImageKind(uint32_t type) {
  return type == C("imag") || type == C("simg") || type == C("sect") || type == C("stkI");
}
bool Rotates(uint32_t type) { return IsCrystalView(type) || type == C("diff"); }

QPoint RoundedPosition(const QPointF& position) { return QPoint(inear(position.x()), inear(position.y())); }

void EnableEditActions(bool on) {
  if (!gTheApp) return;
  for (const char* name : {"actionCopy", "actionCut", "actionDuplicate"})
    if (QAction* action = gTheApp->FindAction(name)) action->setEnabled(on);
}

}  // namespace

PixelUnderMouse PixelUnderMouseOf(const QRect& shown, int nx, int ny, float gamma, QPoint p) {
  PixelUnderMouse pixel;
  const int left = shown.left(), top = shown.top();
  const int w = shown.right() - left + 1, h = shown.bottom() - top + 1;
  if (nx < 1 || ny < 1 || w < 1 || h < 1) return pixel;
  if (gamma == 90.0f) {
    pixel.x = int(int64_t(p.x() - left) * nx / w);
    pixel.y = int(int64_t(p.y() - top) * ny / h);
  } else {
    const double a = double(gamma) * M_PI / 180.0;
    const double s = gamma > 90.0f ? double(h) * std::cos(a) / std::sin(a) : 0.0;
    pixel.x = inear((double(p.x()) - (double(left) - s) - double(p.y() - top) / std::tan(a)) / (double(h) / ny));
    pixel.y = inear(double(p.y() - top) * ny / double(h));
  }
  // Truncation towards zero puts points just left of or above the image on
  // column or row 0: they are outside all the same.
  const bool before = p.x() < left || p.y() < top;
  pixel.inside = !(gamma == 90.0f && before) && pixel.x >= 0 && pixel.x < nx && pixel.y >= 0 && pixel.y < ny;
  return pixel;
}

// ---- helpers ----

void TDisplayWindow::readModifiers(Qt::KeyboardModifiers modifiers) {
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
}

TObject* TDisplayWindow::objectAt(QPoint p) const {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) return nullptr;
  if (TObject* hit = list->GetListObject(p)) return hit;
  return list->count == 1 ? list->GetListObject(0) : nullptr;
}

void TDisplayWindow::selectFromPress(TObject* hit, int tool) {
  if (!hit) {
    setLineTraceIcon();
    DeselectAllObjects();
    return;
  }
  const uint32_t type = hit->GetType();
  if (Rotates(type)) {
    setRotateIcon();
  } else {
    if (hit->IsImage()) DrawImageDisplaySettings(static_cast<TImage*>(hit), false);
    setLineTraceIcon();
  }
  if (tool == kPointerTool && mShiftDown) {
    if (hit->IsSelected()) {
      hit->Select(false);
      mSelectedObject = nullptr;
      SetCurrentObject(nullptr);
      UpdateWindow();
      mShiftDeselected = true;
      return;
    }
  } else if (!hit->IsSelected()) {
    DeselectAllObjects();
  }
  mSelectedObject = hit;
  hit->Select(true);
}

// ---- press ----

void TDisplayWindow::mousePressEvent(QMouseEvent* event) {
  activateWindow();
  gDisplayWindow = this;
  if (mDocument && mSimulation) gCurrentSimulation = mSimulation;
  const QPoint p = RoundedPosition(event->position());
  if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()) return;
  mMouseDownPoint = mLastMousePoint = mCurrentMousePoint = p;
  mMouseDown = true;
  if (event->button() != Qt::LeftButton) return;
  readModifiers(event->modifiers());
  const int tool = GetCurrentTool();
  mSelectedObject = nullptr;
  mShiftDeselected = false;
  mCopiedThisDrag = false;
  selectFromPress(objectAt(p), tool);
  if (mShiftDeselected) return;

  SetCurrentObject(mSelectedObject);
  UpdateWindow();
  TObject* current = GetCurrentObject();
  if (!current || current->GetType() == C("crys") || current->GetType() == C("spec")) setRotateIcon();
  else setLineTraceIcon();
  EnableEditActions(current != nullptr);
  if (mSelectedObject) WriteObjectInfo(mSelectedObject);

  TObject* selected = mSelectedObject;
  switch (tool) {
  case kPointerTool:
  case kZoomTool:
  case kRulerTool:
  case 17:
  case kHandTool:
    if (selected) {
      selected->mousePressEvent(event, tool);
      UpdateWindow();
    }
    break;
  case kRectSelectionTool:
  case kOvalSelectionTool: {
    DeselectAllObjects();
    QPoint at = p;
    TObject* selection = GetSelection();
    if (!(selection && selection->InObject(at))) {
      QFlags<Qt::KeyboardModifier> modifiers = event->modifiers();
      SetSelection(nullptr);
      if (tool == kRectSelectionTool) SetSelection(new TSelection(at, modifiers, this, 90.0f));
      else SetSelection(new TOvalSelection(at, modifiers, this));
    }
    UpdateWindow();
    break;
  }
  case kPolygonSelectionTool: {
    DeselectAllObjects();
    QPoint at = p;
    auto* selection = dynamic_cast<TSelection*>(GetSelection());
    QFlags<Qt::KeyboardModifier> modifiers = event->modifiers();
    if (!selection || (selection->IsDefined() && !(selection->GetType() == C("psel") && selection->InObject(at)))) {
      SetSelection(nullptr);
      auto* polygon = new TPolygonSelection(at, modifiers, this);
      SetSelection(polygon);
      polygon->Select(true);
    } else if (!selection->IsDefined()) {
      selection->DoMouseDown(at);
      if (selection->IsDefined()) SetCurrentTool(kPointerTool);
    }
    UpdateWindow();
    break;
  }
  case kRotateTool:
  case kLineTraceTool:
    if (!selected) break;
    if (Rotates(selected->GetType())) selected->mousePressEvent(event, kRotateTool);
    else if (selected->IsImage()) selected->mousePressEvent(event, kLineTraceTool);
    UpdateWindow();
    break;
  case kLineTool: {
    if (selected) {
      selected->mousePressEvent(event, kLineTool);
      UpdateWindow();
    }
    DeselectAllObjects();
    QPoint at = p;
    auto* line = new TLine(at, this, &RGByellow, nullptr);
    AddObject(line);
    line->Select(true);
    mSelectedObject = line;
    SetCurrentObject(line);
    UpdateWindow();
    break;
  }
  default:
    if (selected && selected->mousePressEvent(event, tool)) UpdateWindow();
    break;
  }
}

// ---- move ----

void TDisplayWindow::hover(QPoint p) {
  TObject* selected = mSelectedObject;
  TDisplayObjectList* list = GetDisplayList();
  if (!selected || !list->FindObject(selected)) return;
  const uint32_t type = selected->GetType();
  if (type != C("simg") && type != C("imag")) return;
  auto* image = static_cast<TImage*>(selected);
  const TArray* array = image->GetArray();
  if (!array) return;
  const PixelUnderMouse pixel = PixelUnderMouseOf(image->mRect, array->width, array->height, image->mGamma, p);
  if (!pixel.inside) return;
  if (!array->isComplex) {
    WriteCursorInfo(pixel.x, pixel.y, array->data[int64_t(pixel.y) * array->width + pixel.x]);
  } else {
    WriteCursorInfo(pixel.x, pixel.y, image->PixelAmplitude(pixel.x, pixel.y),
                    float(image->PixelPhase(pixel.x, pixel.y) * 180.0 / M_PI));
  }
}

void TDisplayWindow::mouseMoveEvent(QMouseEvent* event) {
  TDisplayObjectList* list = GetDisplayList();
  if (!list || list->count == 0) return;
  const QPoint p = RoundedPosition(event->position());
  if (!mMouseDown) {
    hover(p);
    return;
  }
  readModifiers(event->modifiers());
  mCurrentMousePoint = p;
  if (p == mLastMousePoint) return;
  const QPoint step = p - mLastMousePoint, whole = p - mMouseDownPoint;
  TObject* selected = mSelectedObject && list->FindObject(mSelectedObject) ? mSelectedObject : nullptr;
  switch (GetCurrentTool()) {
  case kPointerTool:
    if (!selected) break;
    // One copy per drag (the Edit menu handler makes the copy current again).
    if (mOptionDown && !mCopiedThisDrag && selected == GetCurrentObject() &&
        int(std::sqrt(double(whole.x()) * whole.x() + double(whole.y()) * whole.y())) > 10) {
      // One copy per drag: the current object is cleared with it.
      TObject* copy = selected->Copy();
      if (copy) {
        mCopiedThisDrag = true;
        selected->Select(false);
        AddObject(copy);
        SetCurrentObject(nullptr);
        mSelectedObject = selected = copy;
        copy->Select(true);
        copy->mousePressEvent(event, kPointerTool);
        on_actionEditMenuAboutToShow();
      }
    }
    if (list->NumSelectedObjects() == 1) {
      if (IsCrystalView(selected->GetType())) selected->Shift(step.x(), step.y());
      else selected->mouseMoveEvent(event, kPointerTool);
    } else {
      for (TDisplayObjectEntry* e = list->head; e; e = e->next)
        if (e->object->IsSelected()) e->object->Shift(step.x(), step.y());
    }
    UpdateWindow();
    break;
  case kZoomTool:
    if (TObject* band = list->GetObjectOfType(C("tsel"), 0)) band->mouseMoveEvent(event, kPointerTool);
    UpdateWindow();
    break;
  case kRectSelectionTool:
    if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
      selection->mouseMoveEvent(event, kPointerTool);
      selection->GetScreenRect(selection->displayRect);
    }
    UpdateWindow();
    break;
  case kPolygonSelectionTool:
    if (auto* selection = dynamic_cast<TSelection*>(GetSelection()); selection && !selection->IsDefined())
      UpdateWindow();
    break;
  case kRulerTool:
    if (selected && selected->mouseMoveEvent(event, kRulerTool)) {
      UpdateWindow();
      return;
    }
    break;
  case kRotateTool:
  case kLineTraceTool:
    if (!selected) break;
    if (Rotates(selected->GetType())) {
      if (!selected->mouseMoveEvent(event, GetCurrentTool())) {
        if (mOptionDown) selected->Shift(step.x(), step.y());
        else selected->Rotate(step.x(), step.y(), mShiftDown);
      }
      UpdateWindow();
    } else if (IsImageKind(selected->GetType())) {
      selected->mouseMoveEvent(event, kLineTraceTool);
      UpdateWindow();
    }
    break;
  case kOvalSelectionTool:
    if (TObject* selection = GetSelection()) selection->mouseMoveEvent(event, kPointerTool);
    UpdateWindow();
    break;
  case kHandTool:
    for (TDisplayObjectEntry* e = list->head; e; e = e->next)
      if (e->object->IsSelected()) e->object->Shift(step.x(), step.y());
    UpdateWindow();
    break;
  case kLineTool:
    if (TObject* line = list->GetObjectOfType(C("line"), 0)) line->mouseMoveEvent(event, kPointerTool);
    UpdateWindow();
    break;
  default: break;
  }
  mLastMousePoint = p;
  if (selected && list->FindObject(selected)) WriteObjectInfo(selected);
  else if (TObject* selection = GetSelection(); selection && selection->IsSelected()) WriteObjectInfo(selection);
}

// ---- release ----

void TDisplayWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (mDoubleClicked) {
    mDoubleClicked = false;
    mMouseDown = false;
    return;
  }
  readModifiers(event->modifiers());
  TDisplayObjectList* list = GetDisplayList();
  TObject* selected = list && mSelectedObject && list->FindObject(mSelectedObject) ? mSelectedObject : nullptr;
  const int tool = GetCurrentTool();
  switch (tool) {
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
      const FRect& r = selection->selectionRect;
      if (r.right == r.left || r.bottom == r.top) {
        SetSelection(nullptr);
      } else {
        TRect area(inear(r.left), inear(r.top), inear(r.right), inear(r.bottom));
        SelectObjectsInRect(area);
        SetSelection(nullptr);
        SetCurrentTool(kPointerTool);
        // The objects the selection held are selected; the back-most is current.
        mSelectedObject = TWindow::GetCurrentObject();
      }
    }
    UpdateWindow();
    break;
  case kPolygonSelectionTool:
    if (auto* selection = dynamic_cast<TSelection*>(GetSelection()); selection && selection->IsDefined()) {
      selection->SetDefined(true, false);
      UpdateWindow();
      SetCurrentTool(kPointerTool);
    }
    break;
  case kRulerTool:
  case kLineTool:
    if (tool == kRulerTool && selected) {
      selected->mouseReleaseEvent(event, kRulerTool);
      UpdateWindow();
      break;
    }
    if (auto* line = list ? dynamic_cast<TLine*>(list->GetObjectOfType(tool == kRulerTool ? C("rulr") : C("line"), 0))
                          : nullptr) {
      if (!line->mFinished) {
        if (line->GetLength() < 5.0f) {
          if (line == mSelectedObject) mSelectedObject = nullptr;
          if (line == GetCurrentObject()) SetCurrentObject(nullptr);
          list->RemoveObject(line);
          selected = nullptr;
        } else {
          line->mFinished = true;
          line->Select(true);
          SetCurrentObject(line);
          mSelectedObject = selected = line;
          SetCurrentTool(kPointerTool);
        }
      }
      UpdateWindow();
    }
    break;
  case kRotateTool:
  case kLineTraceTool: {
    if (!selected || !IsImageKind(selected->GetType())) break;
    auto* image = static_cast<TImage*>(selected);
    image->mouseReleaseEvent(event, kLineTraceTool);
    if (!image->IsSelected()) {
      DeselectAllObjects();
      image->Select(true);
      mSelectedObject = image;
      SetCurrentObject(image);
    }
    // The window repaints whenever the trace's graph moves its markers.
    if (TLineTrace* trace = image->mLineTrace) trace->AddListener(this, kLineTraceMarkersMessage);
    UpdateWindow();
    SetCurrentTool(kPointerTool);
    break;
  }
  default:
    if (selected) selected->mouseReleaseEvent(event, tool);
    break;
  }
  if (selected && list->FindObject(selected)) mSelectedObject = selected;
  SetCurrentObject(mSelectedObject && list && list->FindObject(mSelectedObject) ? mSelectedObject : nullptr);
  mMouseDown = false;
}

// ---- double click ----

void TDisplayWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  TDisplayObjectList* list = GetDisplayList();
  const int tool = GetCurrentTool();
  if (mSelectedObject && list && list->FindObject(mSelectedObject) && mSelectedObject->IsSelected()) {
    if (mSelectedObject->mouseDoubleClickEvent(event, tool)) UpdateWindow();
    return;
  }
  if (!list) {
    mSelectedObject = nullptr;
    return;
  }
  QPoint p = RoundedPosition(event->position());
  mSelectedObject = list->GetListObject(p);
  if (!mSelectedObject || !mSelectedObject->IsSelected()) return;
  if (!mSelectedObject->mouseDoubleClickEvent(event, tool)) return;
  if (mSelectedObject != GetCurrentObject()) {
    if (TObject* current = GetCurrentObject()) current->Select(false);
    SetCurrentObject(mSelectedObject);
    mSelectedObject->Select(true);
  }
  UpdateWindow();
}

// ---- wheel and pinch ----

void TDisplayWindow::selectLoneObject() {
  TDisplayObjectList* list = GetDisplayList();
  if (!list || GetCurrentObject() || list->count != 1) return;
  TObject* lone = list->GetListObject(0);
  mSelectedObject = lone;
  SetCurrentObject(lone);
  lone->Select(true);
}

void TDisplayWindow::wheelEvent(QWheelEvent* event) {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) return;
  selectLoneObject();
  bool any = false;
  for (TDisplayObjectEntry* e = list->head; e; e = e->next)
    if (e->object->IsSelected()) {
      e->object->wheelEvent(event);
      any = true;
    }
  if (any) UpdateWindow();
  event->accept();
}

bool TDisplayWindow::event(QEvent* event) {
  if (event->type() == QEvent::Gesture) {
    gestureEvent(static_cast<QGestureEvent*>(event));
    return true;
  }
  return TWindow::event(event);
}

bool TDisplayWindow::gestureEvent(QGestureEvent* event) {
  if (QGesture* pinch = event->gesture(Qt::PinchGesture)) pinchTriggered(static_cast<QPinchGesture*>(pinch));
  event->accept();
  return true;
}

void TDisplayWindow::pinchTriggered(QPinchGesture* gesture) {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) return;
  if ((gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && gesture->scaleFactor() != 1.0) {
    selectLoneObject();
    for (TDisplayObjectEntry* e = list->head; e; e = e->next)
      if (e->object->IsSelected()) e->object->ChangeMagnification(float(gesture->scaleFactor()));
  }
  UpdateWindow();
}

// ---- context menu ----

void TDisplayWindow::contextMenuEvent(QContextMenuEvent* event) {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) {
    mMouseDown = false;
    event->accept();
    return;
  }
  QPoint p = event->pos();
  TObject* object = list->GetListObject(p);
  if (!object && list->count == 1) {
    object = list->GetListObject(0);
    SetCurrentObject(object);
    mSelectedObject = object;
    object->Select(true);
  }
  if (!object) {
    mMouseDown = false;
    event->accept();
    return;
  }
  const bool answered = object->contextMenuEvent(event);
  // The menu may have removed the object or closed the document.
  if (list->FindObject(object)) object->Select(false);
  SetCurrentObject(nullptr);
  mSelectedObject = nullptr;
  mMouseDown = false;
  if (answered) UpdateWindow();
  event->accept();
}
