// The mouse tools of the image window: what each tool of the palette does on
// press, drag, release and double click, the pointer's picking, dragging,
// Alt-copy and pan, the hand, the magnifier with its zoom rectangle, the
// selections, rulers and lines, and the cursor read-out in the info panel.
//
// On Linux window managers commonly take Alt-drags for themselves, so for
// mouse gestures Control held counts as Alt; Meta is the Super key.

#include <QMouseEvent>

#include <cmath>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/MagnificationRange.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TCircleMask.h"
#include "image/TImage.h"
#include "image/TLatticeMask.h"
#include "image/TLineMask.h"
#include "image/TLineTrace.h"
#include "image/TMask.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "image/TSpotMask.h"
#include "image/TWedgeMask.h"
#include "image/ui/window/TImageWindow.h"

namespace {

// Rulers and lines shorter than this (pixels) are dropped on release.
constexpr float kShortestLine = 5.0f;
// A zoom rectangle must be wider and higher than this (pixels) to zoom onto.
constexpr double kSmallestZoomRectangle = 16.0;

const unsigned int kZoomBand = FourCharCode("tsel");
const unsigned int kPolygon = FourCharCode("psel");
const unsigned int kRuler = FourCharCode("rulr");
const unsigned int kLine = FourCharCode("line");
const unsigned int kArrow = FourCharCode("vect");
const unsigned int kTrace = FourCharCode("trac");

// An event position as a whole pixel (halves away from zero).
QPoint eventPoint(const QMouseEvent* event) { return event->position().toPoint(); }

// A press as the drawn objects read it: they take Alt from the event (a
// mask edits itself on an Alt press), and here Control held stands for it.
QMouseEvent objectPress(const QMouseEvent* event) {
  Qt::KeyboardModifiers m = event->modifiers();
  if (m & Qt::ControlModifier) m = (m & ~Qt::ControlModifier) | Qt::AltModifier;
  return QMouseEvent(event->type(), event->position(), event->globalPosition(), event->button(), event->buttons(), m);
}

} // namespace

// ---- modifiers -------------------------------------------------------------------------------

void TImageWindow::readMouseModifiers(Qt::KeyboardModifiers modifiers) {
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = (modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier);
  mControlDown = modifiers & Qt::MetaModifier;
}

void TImageWindow::readKeyModifiers(Qt::KeyboardModifiers modifiers) {
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
}

// ---- view steps ------------------------------------------------------------------------------

void TImageWindow::PlaceImageRect() {
  if (!mImage) return;
  const TRect display = mImage->imageRect();
  const int left = inear(mHorizontalOffset), top = inear(mVerticalOffset);
  mImageRect = QRect(QPoint(left, top), QPoint(left + inear((display.right - display.left) * mMagnification),
                                               top + inear((display.bottom - display.top) * mMagnification)));
}

bool TImageWindow::ZoomAbout(QPointF windowPoint, double factor) {
  const double m = mMagnification * factor;
  if (!std::isfinite(m) || m < kMinimumMagnification || m > kMaximumMagnification) return false;
  FPoint p{windowPoint.x(), windowPoint.y()};
  WindowToImagePoint(p);
  mMagnification = m;
  mMagnificationChosen = true;
  // Where the image point lands with no pan; the pan puts it back.
  mHorizontalOffset = mVerticalOffset = 0.0;
  FPoint q = p;
  ImageToWindowPoint(q);
  mHorizontalOffset = windowPoint.x() - q.x;
  mVerticalOffset = windowPoint.y() - q.y;
  PlaceImageRect();
  return true;
}

void TImageWindow::DoHandTool(QPoint& p) {
  const float dx = float(p.x() - mLastMousePoint.x()), dy = float(p.y() - mLastMousePoint.y());
  mHorizontalOffset += dx;
  mVerticalOffset += dy;
  mImageRect.translate(int(dx), int(dy));
  update();
}

void TImageWindow::DoMagnifyingGlass(QPoint& r) {
  if (!mImage) return;
  TDisplayObjectList* list = GetDisplayList();
  if (auto* band = list ? dynamic_cast<TSelection*>(list->GetObjectOfType(kZoomBand, 0)) : nullptr) {
    FRect screen = band->selectionRect;
    band->SelectionToScreen(screen);
    if (GetCurrentObject() == band) SetCurrentObject(nullptr);
    list->RemoveObject(band);
    const double bw = screen.right - screen.left, bh = screen.bottom - screen.top;
    if (bw > kSmallestZoomRectangle && bh > kSmallestZoomRectangle) {
      FRect image = screen;
      WindowToImageRect(image);
      const float fx = float(width() / (image.right - image.left));
      const float fy = float(height() / (image.bottom - image.top));
      const QPointF centre((screen.left + screen.right) / 2.0, (screen.top + screen.bottom) / 2.0);
      ZoomAbout(centre, double(std::min(fx, fy)) / mMagnification);
      SetCurrentTool(kPointerTool);
      update();
      return;
    }
  }
  // A click zoom; the steps are the single-precision 1.1 and 1/1.1.
  double factor = mShiftDown ? 2.0 : double(1.1f);
  if (mOptionDown) factor = mShiftDown ? 0.5 : double(1.0f / 1.1f);
  const QPointF centre = mControlDown ? QPointF(width() / 2, height() / 2) : QPointF(r);
  ZoomAbout(centre, factor);
  update();
}

// ---- press -----------------------------------------------------------------------------------

void TImageWindow::mousePressEvent(QMouseEvent* event) {
  if (!isActiveWindow()) {
    mDoubleClicked = false;
    SetCursor(this, GetCurrentTool());
  }
  QMainWindow::mousePressEvent(event);
  gFrontWindow = this;
  gCurrentFrontImageWindow = this;
  if (!isActiveWindow()) activateWindow();
  const QPoint p = eventPoint(event);
  mMouseDownPoint = mLastMousePoint = mCurrentMousePoint = p;
  mCopiedThisDrag = false;
  if (mImage) DrawImageDisplaySettings(mImage, false);
  if (event->button() == Qt::RightButton) {
    mRightDown = true;
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  readMouseModifiers(event->modifiers());
  mMouseDown = true;
  const int tool = GetCurrentTool();
  pressWithTool(tool, p, event);
  if (tool != kHandTool) update();
  showGestureInfo();
}

void TImageWindow::showGestureInfo() {
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (mTargetObject) WriteObjectInfo(mTargetObject);
  else if (selection && selection->IsSelected()) WriteObjectInfo(selection);
  else if (mImage) WriteObjectInfo(mImage);
}

void TImageWindow::pressWithTool(int tool, QPoint p, QMouseEvent* event) {
  QFlags<Qt::KeyboardModifier> modifiers = event->modifiers();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  switch (tool) {
  case kPointerTool:
  case kRotateTool: DoMouseDownPointerTool(event); break;
  case kZoomTool: AddObject(new TSelection(p, modifiers, static_cast<TObjectWindow*>(this), 90.0f)); break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    DeselectAllObjects();
    mTargetObject = nullptr;
    if (!(selection && selection->InObject(p))) {
      if (tool == kRectSelectionTool)
        selection = new TSelection(p, modifiers, static_cast<TObjectWindow*>(this), 90.0f);
      else
        selection = new TOvalSelection(p, modifiers, static_cast<TObjectWindow*>(this));
      SetSelection(selection);
    }
    selection->Select(true);
    break;
  case kPolygonSelectionTool: {
    DeselectAllObjects();
    auto startPolygon = [&] {
      auto* polygon = new TPolygonSelection(p, modifiers, static_cast<TObjectWindow*>(this));
      SetSelection(polygon);
      polygon->Select(true);
    };
    if (!selection) {
      startPolygon();
    } else if (!selection->IsDefined()) {
      selection->DoMouseDown(p);
      if (selection->IsDefined()) SetCurrentTool(kPointerTool);
    } else if (selection->GetType() != kPolygon || !selection->InObject(p)) {
      startPolygon();
    } else if (mOptionDown && !mShiftDown) {
      QPointF anchor(p);
      selection->AddAnchorPoint(anchor, true);
    }
    break;
  }
  case kRulerTool:
  case kLineTool: {
    DeselectAllObjects();
    TLine* line;
    if (tool == kRulerTool) line = new TRuler(p, static_cast<TObjectWindow*>(this), &RGBblack, nullptr);
    else if (mOptionDown) line = new TLineVector(p, static_cast<TObjectWindow*>(this), &RGByellow, nullptr);
    else line = new TLine(p, static_cast<TObjectWindow*>(this), &RGByellow, nullptr);
    AddObject(line);
    line->Select(true);
    mTargetObject = line;
    SetCurrentObject(line);
    break;
  }
  case kSpotMaskTool:
  case kAnnularMaskTool:
  case kWedgeMaskTool:
  case kLatticeMaskTool:
  case kLineMaskTool: createMask(tool, p); break;
  case kLineTraceTool: {
    if (!mImage) break;
    DeselectAllObjects();
    auto* trace = new TLineTrace(p, mImage, nullptr, true);
    AddObject(trace);
    trace->Select(true);
    mTargetObject = trace;
    SetCurrentObject(trace);
    break;
  }
  case kLatticeTool: {
    // The press point in image pixels, truncated.
    FPoint at{double(p.x()), double(p.y())};
    WindowToImagePoint(at);
    createLattice(QPoint(int(at.x), int(at.y)));
    break;
  }
  default: break;
  }
}

void TImageWindow::createMask(int tool, const QPoint& press) {
  auto* owner = static_cast<TObjectWindow*>(this);
  TMask* mask = nullptr;
  switch (tool) {
  case kSpotMaskTool: {
    auto* spot = new TSpotMask(owner);
    spot->StartAt(press);
    mask = spot;
    break;
  }
  case kAnnularMaskTool: mask = new TCircleMask(owner); break;
  case kWedgeMaskTool: mask = new TWedgeMask(owner); break;
  case kLineMaskTool: mask = new TLineMask(owner); break;
  case kLatticeMaskTool: mask = new TLatticeMask(owner); break;
  default: return;
  }
  DeselectAllObjects();
  AddObject(mask);
  mask->Select(true);
  mTargetObject = mask;
  SetCurrentObject(mask);
  SetCurrentTool(kPointerTool);
  adoptMask(mask);
}

void TImageWindow::adoptMask(TMask* mask) {
  mask->AddListener(this, kMaskChangedMessage);
  mask->SendMaskChanged();
}

bool TImageWindow::DoMouseDownPointerTool(QMouseEvent* event) {
  QPoint p = mCurrentMousePoint;
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  TObject* current = GetCurrentObject();
  const bool selectionWasSelected = selection && selection->IsSelected();
  // A press on the edge or a handle of an unselected selection selects it.
  if (selection && !selectionWasSelected && selection->InObject(p) && !selection->IsInside(p, true)) {
    selection->Select(true);
    WriteObjectInfo(selection);
    DeselectAllObjects();
    update();
    return true;
  }
  TDisplayObjectList* list = GetDisplayList();
  mTargetObject = list ? list->GetListObject(p) : nullptr;
  if (mTargetObject) {
    if (current && current != mTargetObject && !mShiftDown) current->Select(false);
    SetCurrentObject(mTargetObject);
    mTargetObject->Select(true);
    if (selection && selection->IsSelected()) selection->Select(false);
    if (mTargetObject->IsSelected()) {
      QMouseEvent press = objectPress(event);
      mTargetObject->mousePressEvent(&press, 0);
    } else {
      if (!mShiftDown) DeselectAllObjects();
      mTargetObject->Select(true);
      SetCurrentObject(mTargetObject);
      WriteObjectInfo(mTargetObject);
    }
    update();
    return true;
  }
  if (selection) {
    if (selectionWasSelected && !selection->InObject(p)) selection->Select(false);
    else if (!selectionWasSelected) selection->Select(false);
    if (selection->IsSelected()) WriteObjectInfo(selection);
    DeselectAllObjects();
    update();
    return true;
  }
  DeselectAllObjects();
  if (mImage) WriteObjectInfo(mImage);
  update();
  return true;
}

// ---- drag and hover --------------------------------------------------------------------------

void TImageWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = eventPoint(event);
  if (!mMouseDown && !mRightDown) {
    showCursorReadOut(p);
    return;
  }
  // The event tells which buttons are still held (a release may have been
  // lost to another window).
  if (event->buttons() == Qt::NoButton) return;
  readMouseModifiers(event->modifiers());
  mCurrentMousePoint = p;
  if (p == mLastMousePoint) return;
  if (mMouseDown) dragWithTool(GetCurrentTool(), event);
  mLastMousePoint = p;
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (mTargetObject) WriteObjectInfo(mTargetObject);
  else if (selection && selection->IsSelected()) WriteObjectInfo(selection);
}

void TImageWindow::dragWithTool(int tool, QMouseEvent* event) {
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  TDisplayObjectList* list = GetDisplayList();
  auto moveFirst = [&](unsigned int kind) {
    if (TObject* object = list ? list->GetObjectOfType(kind, 0) : nullptr) {
      object->mouseMoveEvent(event, 0);
      update();
    }
  };
  switch (tool) {
  case kPointerTool:
  case kRotateTool: DoMouseMovedPointerTool(event); break;
  case kZoomTool: moveFirst(kZoomBand); break;
  case kRectSelectionTool:
    if (!selection) break;
    selection->mouseMoveEvent(event, 0);
    selection->GetScreenRect(selection->displayRect);
    update();
    if (selection->mFinished) {
      const FRect& d = selection->displayRect;
      if (d.right - d.left == d.bottom - d.top) Q_EMIT selectionChanged(this);
    }
    break;
  case kOvalSelectionTool:
    if (!selection) break;
    selection->mouseMoveEvent(event, 0);
    update();
    break;
  case kPolygonSelectionTool:
    if (selection && !selection->IsDefined()) update();
    break;
  case kRulerTool: moveFirst(kRuler); break;
  case kLineTool: moveFirst(mOptionDown ? kArrow : kLine); break;
  case kLineTraceTool: moveFirst(kTrace); break;
  case kHandTool: DoHandTool(mCurrentMousePoint); break;
  default: break;
  }
}

bool TImageWindow::DoMouseMovedPointerTool(QMouseEvent* event) {
  const int dx = mCurrentMousePoint.x() - mLastMousePoint.x(), dy = mCurrentMousePoint.y() - mLastMousePoint.y();
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (mTargetObject) {
    // Alt drags a copy and leaves the source in place (one copy per drag).
    if (mOptionDown && !mCopiedThisDrag && mTargetObject == GetCurrentObject()) {
      TObject* copy = mTargetObject->Copy();
      if (copy) {
        mTargetObject->Select(false);
        AddObject(copy);
        copy->Select(true);
        mTargetObject = copy;
        mCopiedThisDrag = true;
        // The copy is pressed where the source was held, so the drag
        // carries it from there; the press is no Alt edit of the copy.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(mLastMousePoint), mapToGlobal(QPointF(mLastMousePoint)),
                          Qt::LeftButton, event->buttons(),
                          event->modifiers() & ~(Qt::AltModifier | Qt::ControlModifier));
        copy->mousePressEvent(&press, 0);
        if (auto* mask = dynamic_cast<TMask*>(copy)) adoptMask(mask);
      }
    }
    if (!mTargetObject->mouseMoveEvent(event, 0)) {
      if (TDisplayObjectList* list = GetDisplayList())
        for (TDisplayObjectEntry* e = list->head; e; e = e->next)
          if (e->object->IsSelected()) e->object->Shift(short(dx), short(dy));
    }
    update();
    return true;
  }
  if (selection && selection->IsSelected()) {
    selection->mouseMoveEvent(event, 0);
    TMessage message(this, FourCharCode("chsl"), this);
    BroadCastMessage(message);
    update();
    return true;
  }
  // Nothing to drag: the pointer pans the image.
  mHorizontalOffset += dx;
  mVerticalOffset += dy;
  mImageRect.translate(dx, dy);
  update();
  return true;
}

void TImageWindow::showCursorReadOut(QPoint p) {
  if (!mImage) return;
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  TObject* current = GetCurrentObject();
  if (mTargetObject && mTargetObject->IsSelected()) WriteObjectInfo(mTargetObject);
  else if (current && current->IsSelected()) WriteObjectInfo(current);
  else if (selection && selection->IsSelected()) WriteObjectInfo(selection);
  else WriteObjectInfo(mImage);
  FPoint f{double(p.x()), double(p.y())};
  WindowToImagePoint(f);
  int x, y;
  if (mImage->mGamma == 90.0f) {
    x = inear(f.x);
    y = inear(f.y);
  } else {
    x = int(f.x);
    y = int(f.y);
  }
  if (x < 0 || y < 0 || x >= mImage->mWidth || y >= mImage->mHeight) return;
  const TArray* array = mImage->GetArray();
  if (!array) return;
  if (!array->isComplex) {
    WriteCursorInfo(x, y, mImage->PixelAmplitude(x, y));
  } else if (mImage->mRealSpace) {
    const Cmplx value = array->ComplexData()[int64_t(y) * mImage->mWidth + x];
    WriteCursorInfo(x, y, value, int(mImage->mComplexDisplayMode));
  } else {
    WriteCursorInfo(x, y, mImage->PixelAmplitude(x, y), mImage->PixelPhase(x, y));
  }
}

// ---- release and double click ----------------------------------------------------------------

void TImageWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (mDoubleClicked) {
    mDoubleClicked = false;
    return;
  }
  readMouseModifiers(event->modifiers());
  if (mMouseDown) releaseWithTool(GetCurrentTool(), eventPoint(event), event);
  SetCurrentObject(mTargetObject);
  mTargetObject = nullptr;
  mMouseDown = mRightDown = false;
  mCopiedThisDrag = false;
}

void TImageWindow::finishLine(unsigned int kind) {
  TDisplayObjectList* list = GetDisplayList();
  auto* line = list ? dynamic_cast<TLine*>(list->GetObjectOfType(kind, 0)) : nullptr;
  if (!line) return;
  if (!line->mFinished) {
    if (line->GetLength() < kShortestLine) {
      if (mTargetObject == line) mTargetObject = nullptr;
      SetCurrentObject(nullptr);
      list->RemoveObject(line);
    } else {
      line->mFinished = true;
      line->Select(true);
      mTargetObject = line;
      SetCurrentTool(kPointerTool);
    }
  }
  update();
}

void TImageWindow::releaseWithTool(int tool, QPoint r, QMouseEvent* event) {
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  switch (tool) {
  case kPointerTool:
  case kRotateTool:
    if (mTargetObject) {
      if (auto* mask = dynamic_cast<TMask*>(mTargetObject)) {
        // The drag steps changed the mask silently; its listeners (this
        // window and a live filtered view) recombine now.
        mask->SendMaskChanged();
        mask->Select(true);
        update();
      } else {
        mTargetObject->mouseReleaseEvent(event, 0);
      }
    } else if (selection && selection->IsSelected()) {
      selection->mouseReleaseEvent(event, 0);
      selectionChanged();
      update();
      on_actionImageMenuAboutToShow();
    }
    break;
  case kZoomTool: DoMagnifyingGlass(r); break;
  case kRectSelectionTool:
  case kOvalSelectionTool:
    if (selection) {
      const FRect& s = selection->selectionRect;
      if (s.right == s.left || s.bottom == s.top) {
        SetSelection(nullptr);
      } else {
        if (!selection->IsDefined()) {
          selection->SetDefined(true, mShiftDown);
          SetCurrentTool(kPointerTool);
        }
        selection->mouseReleaseEvent(event, 0);
      }
      // A new, resized or removed selection: linked transforms follow.
      selectionChanged();
    }
    SetFocus();
    on_actionImageMenuAboutToShow();
    on_actionImageStackMenuAboutToShow();
    update();
    break;
  case kPolygonSelectionTool:
    if (selection && selection->IsDefined()) {
      selection->SetDefined(true, false);
      update();
      SetCurrentTool(kPointerTool);
      selectionChanged();
    }
    on_actionImageMenuAboutToShow();
    on_actionImageStackMenuAboutToShow();
    SetFocus();
    break;
  case kRulerTool:
    finishLine(kRuler);
    on_actionImageMenuAboutToShow();
    break;
  case kLineTool: finishLine(mOptionDown ? kArrow : kLine); break;
  case kLineTraceTool: finishTrace(); break;
  default: break;
  }
}

void TImageWindow::finishTrace() {
  TDisplayObjectList* list = GetDisplayList();
  auto* trace = list ? dynamic_cast<TLineTrace*>(list->GetObjectOfType(kTrace, 0)) : nullptr;
  if (!trace || trace != GetCurrentObject()) return;
  if (!trace->finishCreate()) {
    // Too short: the trace has logged why.
    if (mTargetObject == trace) mTargetObject = nullptr;
    SetCurrentObject(nullptr);
    list->RemoveObject(trace);
    update();
    return;
  }
  mTargetObject = trace;
  adoptTrace(trace);
  SetCurrentTool(kPointerTool);
}

void TImageWindow::adoptTrace(TLineTrace* trace) {
  if (trace->GetImage() != mImage) trace->SetImage(mImage);
  AddListener(trace, kImageReplacedMessage);
  trace->AddListener(this, kLineTraceMarkersMessage);
}

void TImageWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  mDoubleClicked = true;
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  switch (GetCurrentTool()) {
  case kPolygonSelectionTool:
    if (selection && !selection->IsDefined()) {
      selection->SetDefined(true, false);
      update();
      SetCurrentTool(kPointerTool);
    }
    break;
  case kZoomTool:
    ResetPanAndZoom();
    update();
    break;
  case kPointerTool:
    if (TObject* current = GetCurrentObject()) {
      current->mouseDoubleClickEvent(event, 0);
      update();
    }
    break;
  default: break;
  }
}
