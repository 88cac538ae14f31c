// The mouse, wheel and key tools of the graph hosts (graph windows and
// graph widgets alike): the pointer with the graph cursor and the choice of
// the active graph, the magnifying glass and the wheel zoom, the selection
// rectangle that zooms, the hand that pans or stretches an axis, the ruler
// and the lattice; the resets of the limits, the options window of a right
// click and the keys that delete or nudge the selected objects.

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "display/ui/TGraphHost.h"
#include "display/ui/TGraphMarker.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TGraphRuler.h"
#include "display/ui/TSimpleGraphOptionsWindow.h"
#include "gui/GuiMessageSink.h"
#include "gui/TInfoWindow.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"

namespace {

constexpr unsigned int kZoomRectType = FourCharCode("tsel");
constexpr unsigned int kRulerType = FourCharCode("RulR");
constexpr unsigned int kGraphLatticeType = FourCharCode("latt");
constexpr unsigned int kGraphPeakListType = FourCharCode("pkLs");

int toolRound(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

QPoint roundedPosition(const QMouseEvent* event) {
  const QPointF at = event->position();
  return QPoint(toolRound(at.x()), toolRound(at.y()));
}

bool isArgandMode(const TImage* image) {
  return image && (image->mDisplayType == kDisplayArgandPlot || image->mDisplayType == kDisplayPolarPlot);
}

// Distance from p to the segment a-b.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double c1 = (px - ax) * vx + (py - ay) * vy;
  if (c1 <= 0) return std::hypot(px - ax, py - ay);
  const double c2 = vx * vx + vy * vy;
  if (c2 <= c1) return std::hypot(px - bx, py - by);
  const double t = c1 / c2;
  return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

QCursor zoomCursor(bool out) {
  const QPixmap picture(out ? ":/Images/zoomDownCursor.png" : ":/Images/zoomUpCursor.png");
  if (picture.isNull()) return QCursor(Qt::CrossCursor);
  return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

// The magnifying glass's factor for the modifiers.
double glassFactor(bool shift, bool alt) {
  if (shift && alt) return 0.5;
  if (shift) return 2.0;
  if (alt) return 1.0 / 1.1;
  return 1.1;
}

} // namespace

// ---- limits ----------------------------------------------------------------------------------

void TGraphHost::GetDataExtents(float* xMin, float* xMax, float* yMin, float* yMax) const {
  *xMin = mDataXMin;
  *xMax = mDataXMax;
  *yMin = mDataYMin;
  *yMax = mDataYMax;
}

void TGraphHost::ZoomAbout(double px, double py, double f) {
  if (!(f > 0) || !std::isfinite(f)) return;
  mXMin = float(px - (px - mXMin) / f);
  mXMax = float(px + (mXMax - px) / f);
  mYMin = float(py - (py - mYMin) / f);
  mYMax = float(py + (mYMax - py) / f);
}

void TGraphHost::RefreshOptionsWindow() {
  if (mOptionsWindow) mOptionsWindow->Update();
}

void TGraphHost::updateLimits() {
  ResetHostZoom();
  DeleteMarker();
  const bool window = !IsWidget();
  const float calibration = mImage ? mImage->mCalibrationX : 0.0f;
  SetLimitsFromExtents(window ? 1e-8f : 0.0f, calibration + 0.05f, window);
  RepaintHost();
  RefreshOptionsWindow();
}

void TGraphHost::ResetLimitsToExtents() {
  ResetHostZoom();
  SetXLimitsToData();
  mYMin = mDataYMin;
  mYMax = mDataYMax;
  RefreshOptionsWindow();
  RepaintHost();
}

// ---- the graph cursor and the line trace -------------------------------------------------------

void TGraphHost::DeleteMarker() {
  TGraphMarker* marker = mMarker;
  mMarker = nullptr;
  delete marker;
}

void TGraphHost::NewMarker(QPoint p) {
  DeleteMarker();
  if (!mData || mActiveGraph < 0 || mActiveGraph >= mNumGraphs) return;
  mMarker = new TGraphMarker(this, p, GetPlotRect(), YValues(mActiveGraph), mData->width, mXMin, mXMax, mYMin, mYMax,
                             1.0f, mXUnit, mYUnit);
}

void TGraphHost::ShowMarkerPositionOnLineTrace(float x1, float x2) {
  TLineTrace* trace = HostLineTrace();
  if (!trace) return;
  const float calibration = trace->mCalibrationFactor != 0.0f ? trace->mCalibrationFactor : 1.0f;
  const float p1 = x1 / calibration, p2 = x2 / calibration;
  const float n = mData ? float(mData->width) : 0.0f;
  auto inside = [n](float p) { return p >= 0.0f && p < n; };
  if (x2 == -1.0f) {
    if (inside(p1))
      trace->ShowMarkerPosition(p1, -1.0f);
    else
      trace->RemoveMarkerPosition();
    return;
  }
  if (inside(p1) && inside(p2))
    trace->ShowMarkerPosition(p1, p2);
  else
    trace->RemoveMarkerPosition();
}

// ---- objects -----------------------------------------------------------------------------------

TLattice* TGraphHost::GetLattice() const {
  TDisplayObjectList* list = HostDisplayList();
  return list ? dynamic_cast<TLattice*>(list->GetObjectOfType(kGraphLatticeType, 0)) : nullptr;
}

TPeakList* TGraphHost::GetPeakList() const {
  TDisplayObjectList* list = HostDisplayList();
  return list ? dynamic_cast<TPeakList*>(list->GetObjectOfType(kGraphPeakListType, 0)) : nullptr;
}

void TGraphHost::RemoveHostObject(TObject* object) {
  TDisplayObjectList* list = HostDisplayList();
  if (!list || !object) return;
  if (HostCurrentObject() == object) SetHostCurrentObject(nullptr);
  list->RemoveObject(object);
}

int TGraphHost::NumGraphChosen(double wx, double wy) const {
  if (mNumGraphs < 2 || !mData) return 0;
  double X = 0, Y = 0;
  GetGraphXYFromWindowPosition(wx, wy, X, Y);
  const bool pairs = isArgandMode(mImage);
  int best = 0;
  double nearest = 1e20;
  for (int g = 0; g < mNumGraphs; ++g) {
    const float* x = XValues(g);
    const float* y = YValues(g);
    const int n = std::min(mNumPoints[size_t(g)], mData->width);
    double d = 1e20;
    if (pairs) {
      for (int j = 0; j + 1 < n; ++j) d = std::min(d, distanceToSegment(X, Y, x[j], y[j], x[j + 1], y[j + 1]));
    } else {
      if (n < 2) continue;
      const double dx = double(x[1]) - x[0];
      if (dx == 0.0) continue;
      const double fraction = (X - x[0]) / dx;
      if (!(fraction >= 0.0)) continue;
      const int F = int(fraction);
      if (F + 1 >= n) continue;
      d = distanceToSegment(X, Y, X, y[F], X + dx, y[F + 1]);
    }
    if (d < nearest) {
      nearest = d;
      best = g;
    }
  }
  return best;
}

void TGraphHost::switchActiveGraph(int n) {
  if (IsWidget() && !mImage) return;
  mActiveGraph = n;
  if (!isArgandMode(mImage)) {
    DeleteMarker();
    RepaintHost();
  }
}

void TGraphHost::ForgetOptionsWindow(const TGraphOptionsWindow* window) {
  if (mOptionsWindow == window) mOptionsWindow = nullptr;
}

void TGraphHost::ForgetSimpleOptionsWindow(const TSimpleGraphOptionsWindow* window) {
  if (mSimpleOptionsWindow == window) mSimpleOptionsWindow = nullptr;
}

// ---- events ------------------------------------------------------------------------------------

void TGraphHost::ReadGraphModifiers(Qt::KeyboardModifiers modifiers) {
  mGraphShift = modifiers & Qt::ShiftModifier;
  mGraphAlt = modifiers & Qt::AltModifier;
  mGraphMeta = modifiers & Qt::ControlModifier;
  HostModifiersChanged();
}

void TGraphHost::GraphPress(QMouseEvent* event, QPoint p) {
  if (event->button() == Qt::RightButton) {
    mRightButtonDown = true;
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  ReadGraphModifiers(event->modifiers());
  mLeftButtonDown = true;
  TDisplayObjectList* list = HostDisplayList();
  if (TObject* hit = list ? list->GetListObject(p) : nullptr) {
    hit->Select(true);
    SetHostCurrentObject(hit);
    WriteObjectInfo(hit);
  } else {
    if (IsWidget()) SetHostCurrentObject(nullptr);
    TObject* selection = HostSelection();
    if (selection && selection->IsSelected())
      WriteObjectInfo(selection);
    else if (mImage)
      WriteObjectInfo(mImage);
  }
  const QRect plot = GetPlotRect();
  switch (GetCurrentTool()) {
  case kPointerTool:
    if (mGraphAlt)
      DoMouseDownHandTool(event);
    else
      DoMouseDownPointerTool(event);
    break;
  case kZoomTool:
    if (plot.contains(p) && ZoomAllowed()) {
      Qt::KeyboardModifiers modifiers = event->modifiers();
      auto* box = new TSelection(p, modifiers, static_cast<TObjectWindow*>(nullptr), 90.0f);
      HostAddObject(box);
      RepaintHost();
    }
    break;
  case kRectSelectionTool:
    if (plot.contains(p)) {
      if (IsWidget()) HostDeselectAll();
      DeleteMarker();
      TObject* selection = HostSelection();
      if (!selection || !selection->InObject(p)) {
        Qt::KeyboardModifiers modifiers = event->modifiers();
        SetHostSelection(nullptr);
        auto* made = new TSelection(p, modifiers, static_cast<TObjectWindow*>(nullptr), 90.0f);
        SetHostSelection(made);
      }
      RepaintHost();
    }
    break;
  case kRulerTool: DoMouseDownRulerTool(event); break;
  case kLatticeTool:
    DoMouseDownLatticeTool(event);
    SetCurrentTool(kPointerTool);
    break;
  case kHandTool: DoMouseDownHandTool(event); break;
  default: break;
  }
  mLastPosition = mCurrentPosition;
}

void TGraphHost::GraphMove(QMouseEvent* event) {
  ReadGraphModifiers(event->modifiers());
  mCurrentPosition = roundedPosition(event);
  if (mLeftButtonDown || mRightButtonDown) {
    switch (GetCurrentTool()) {
    case kPointerTool:
      if (mGraphAlt)
        DoMouseMovedHandTool(event);
      else
        DoMouseMovedPointerTool(event);
      break;
    case kZoomTool: DoMouseMovedMagnifyingGlass(event); break;
    case kRectSelectionTool:
      DoMouseMovedSelectionTool(event);
      SetCurrentTool(kPointerTool);
      break;
    case kRulerTool:
      DoMouseMovedRulerTool(event);
      SetCurrentTool(kPointerTool);
      break;
    case kLatticeTool:
      DoMouseMovedLatticeTool(event);
      SetCurrentTool(kPointerTool);
      break;
    case kHandTool: DoMouseMovedHandTool(event); break;
    default: break;
    }
    mLastPosition = mCurrentPosition;
    return;
  }
  if (mImage) WriteObjectInfo(mImage);
  const QPoint p = mCurrentPosition;
  if (!GetPlotRect().contains(p)) return;
  double x = 0, y = 0;
  GetGraphXYFromWindowPosition(p.x(), p.y(), x, y);
  const TArray* pixels = mImage ? mImage->GetArray() : nullptr;
  if (!IsWidget() && pixels && pixels->IsComplex() && pixels->height == 1) {
    const int i = int(x);
    if (x >= 0 && i < pixels->width) {
      Cmplx value{pixels->data[2 * i], pixels->data[2 * i + 1]};
      WriteCursorInfo(i, 0, value, mImage->mComplexDisplayMode);
    }
    return;
  }
  WriteCursorInfo(float(x), float(y));
}

void TGraphHost::GraphRelease(QMouseEvent* event) {
  if (mIgnoreNextRelease) {
    mIgnoreNextRelease = false;
    return;
  }
  const int tool = GetCurrentTool();
  TDisplayObjectList* list = HostDisplayList();
  if (tool == kRulerTool && list) {
    auto* ruler = dynamic_cast<TGraphRuler*>(list->GetObjectOfType(kRulerType, 0));
    if (ruler && !ruler->mFinished) {
      if (ruler->mStartX != ruler->mEndX) {
        ruler->Select(true);
        ruler->mFinished = true;
        if (IsWidget()) SetHostCurrentObject(ruler);
      } else {
        RemoveHostObject(ruler);
      }
    }
  }
  auto zoomToCorners = [this](const QRect& r) {
    double x0, y0, x1, y1;
    GetGraphXYFromWindowPosition(r.left(), r.top(), x0, y1);
    GetGraphXYFromWindowPosition(r.right(), r.bottom(), x1, y0);
    mXMin = float(x0);
    mYMax = float(y1);
    mXMax = float(x1);
    mYMin = float(y0);
  };
  auto bigEnough = [](const QRect& r) {
    return r.left() != r.right() && r.top() != r.bottom() && std::abs(r.right() - r.left()) > 16 &&
           std::abs(r.bottom() - r.top()) > 16;
  };
  if (tool == kRectSelectionTool) {
    if (auto* selection = dynamic_cast<TSelection*>(HostSelection())) {
      const TRect r(selection->selectionRect);
      const QRect box(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
      if (bigEnough(box)) zoomToCorners(box);
      SetHostSelection(nullptr);
      RepaintHost();
      RefreshOptionsWindow();
    }
  }
  // A widget whose host has not allowed zooming keeps its view.
  if (tool == kZoomTool && ZoomAllowed()) {
    auto* box = list ? dynamic_cast<TSelection*>(list->GetObjectOfType(kZoomRectType, 0)) : nullptr;
    QRect r;
    if (box) {
      const TRect t(box->selectionRect);
      r = QRect(QPoint(t.left, t.top), QPoint(t.right, t.bottom));
    }
    if (box && bigEnough(r)) {
      zoomToCorners(r);
    } else {
      const QPoint p = roundedPosition(event);
      double px = 0, py = 0;
      GetGraphXYFromWindowPosition(p.x(), p.y(), px, py);
      ZoomAbout(px, py, glassFactor(mGraphShift, mGraphAlt));
    }
    if (box) RemoveHostObject(box);
    RepaintHost();
    RefreshOptionsWindow();
  }
  mLeftButtonDown = false;
  mRightButtonDown = false;
}

void TGraphHost::GraphDoubleClick(QMouseEvent*) {
  mIgnoreNextRelease = true;
  if (GetCurrentTool() == kZoomTool) {
    updateLimits();
    SetCurrentTool(kPointerTool);
  }
}

bool TGraphHost::GraphWheel(QWheelEvent* event) {
  const int d = event->angleDelta().y();
  if (std::abs(d) < 6) {
    event->ignore();
    return false;
  }
  const double f = std::pow(1.2, d / 240.0);
  double px = 0, py = 0;
  const QPointF at = event->position();
  GetGraphXYFromWindowPosition(at.x(), at.y(), px, py);
  ZoomAbout(px, py, f);
  event->accept();
  RepaintHost();
  return true;
}

bool TGraphHost::GraphKeyPress(QKeyEvent* event) {
  ReadGraphModifiers(event->modifiers());
  QWidget* widget = HostWidget();
  if (mGraphAlt && widget) {
    if (GetCurrentTool() == kZoomTool) widget->setCursor(zoomCursor(true));
    if (GetCurrentTool() == kPointerTool) widget->setCursor(Qt::OpenHandCursor);
  }
  TDisplayObjectList* list = HostDisplayList();
  const bool selected = list && list->NumSelectedObjects() > 0;
  switch (event->key()) {
  case Qt::Key_X:
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (!selected) return false;
    HostDeleteSelectedObjects();
    RepaintHost();
    return true;
  case Qt::Key_Left:
  case Qt::Key_Right:
    if (!selected) return false;
    DeleteMarker();
    HostShiftSelectedObjects(event->key() == Qt::Key_Left ? -1 : 1, 0);
    RepaintHost();
    return true;
  default: return false;
  }
}

void TGraphHost::GraphKeyRelease(QKeyEvent* event) {
  QWidget* widget = HostWidget();
  switch (event->key()) {
  case Qt::Key_Shift: mGraphShift = false; break;
  case Qt::Key_Control: mGraphMeta = false; break;
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
    if (widget && GetCurrentTool() == kZoomTool) widget->setCursor(zoomCursor(false));
    if (widget && GetCurrentTool() == kPointerTool) widget->setCursor(Qt::ArrowCursor);
    mGraphAlt = false;
    break;
  default: break;
  }
  HostModifiersChanged();
}

void TGraphHost::GraphContextMenu(QContextMenuEvent* event) {
  event->accept();
  TDisplayObjectList* list = HostDisplayList();
  QPoint p = event->pos();
  TObject* hit = list ? list->GetListObject(p) : nullptr;
  if (hit && hit->IsSelected()) {
    hit->contextMenuEvent(event);
    return;
  }
  if (!mOptionsWindow) {
    mOptionsWindow = MakeOptionsWindow();
    if (!mOptionsWindow) return;
    mOptionsWindow->setActiveGraph(mActiveGraph);
    mOptionsWindow->move(event->globalPos());
  }
  mOptionsWindow->show();
  mOptionsWindow->raise();
}

TSimpleGraphOptionsWindow* TGraphHost::ShowSimpleOptionsWindow(GraphProperties* properties, QPoint global) {
  if (!mSimpleOptionsWindow) {
    mSimpleOptionsWindow = new TSimpleGraphOptionsWindow(this, properties, HostWidget());
    mSimpleOptionsWindow->move(global);
  }
  mSimpleOptionsWindow->show();
  mSimpleOptionsWindow->raise();
  return mSimpleOptionsWindow;
}

// ---- tools -------------------------------------------------------------------------------------

void TGraphHost::DoMouseDownPointerTool(QMouseEvent* event) {
  const QPoint p = roundedPosition(event);
  if (mGraphShift && (!IsWidget() || mNumGraphs >= 2)) {
    mActiveGraph = NumGraphChosen(p.x(), p.y());
    if (mOptionsWindow) mOptionsWindow->setActiveGraph(mActiveGraph);
    if (!mImage || isArgandMode(mImage)) return;
    NewMarker(p);
    RepaintHost();
    return;
  }
  TDisplayObjectList* list = HostDisplayList();
  TObject* current = list ? list->GetSelectedObject() : nullptr;
  SetHostCurrentObject(current);
  QPoint q = p;
  TObject* hit = current && current->InObject(q) ? current : (list ? list->GetListObject(q) : nullptr);
  if (hit) {
    DeleteMarker();
    list->DeselectAllObjects();
    hit->Select(true);
    SetHostCurrentObject(hit);
    RepaintHost();
    WriteObjectInfo(hit);
    return;
  }
  if (list) list->DeselectAllObjects();
  RepaintHost();
  if (!mImage || isArgandMode(mImage)) return;
  if (GetPlotRect().contains(p)) {
    if (TLineTrace* trace = HostLineTrace()) trace->RemoveMarkerPosition();
    if (!mMarker || !mMarker->InGrabBand(p)) NewMarker(p);
  } else {
    DeleteMarker();
  }
  RepaintHost();
}

void TGraphHost::DoMouseDownMagnifyingGlass(QMouseEvent* event) { DoMouseMovedMagnifyingGlass(event); }

void TGraphHost::DoMouseDownHandTool(QMouseEvent* event) {
  const QPoint p = roundedPosition(event);
  const QRect R = GetPlotRect();
  const QRect inner = R.adjusted(8, 8, -8, -8);
  const QRect E = R.adjusted(-8, -8, 8, 8);
  if (inner.contains(p)) {
    mHandToolMode = 1;
  } else if (E.contains(p) && E.left() + 10 < p.x() && p.x() < E.right() - 10 &&
             (p.y() > E.bottom() - 16 || p.y() < E.top() + 16)) {
    mHandToolMode = 2;
  } else if (E.contains(p) && E.top() + 10 < p.y() && p.y() < E.bottom() - 10 &&
             (p.x() < E.left() + 16 || p.x() > E.right() - 16)) {
    mHandToolMode = 3;
  } else {
    mHandToolMode = 0;
  }
}

void TGraphHost::DoMouseMovedPointerTool(QMouseEvent* event) {
  TDisplayObjectList* list = HostDisplayList();
  TObject* current = list ? list->GetSelectedObject() : nullptr;
  SetHostCurrentObject(current);
  bool taken = false;
  if (current) taken = current->mouseMoveEvent(event, 0);
  if (mImage && isArgandMode(mImage)) return;
  if (!taken && mMarker) {
    const QPoint p = roundedPosition(event);
    if (!mMarker->InGrabBand(p)) NewMarker(p);
    if (mMarker) mMarker->mouseMoveEvent(event);
  }
  RepaintHost();
}

void TGraphHost::DoMouseMovedMagnifyingGlass(QMouseEvent* event) {
  TDisplayObjectList* list = HostDisplayList();
  TObject* box = list ? list->GetObjectOfType(kZoomRectType, 0) : nullptr;
  if (!box) return;
  box->mouseMoveEvent(event, 0);
  RepaintHost();
}

void TGraphHost::DoMouseMovedSelectionTool(QMouseEvent* event) {
  TObject* selection = HostSelection();
  if (!selection) return;
  selection->mouseMoveEvent(event, 0);
  RepaintHost();
}

void TGraphHost::DoMouseMovedHandTool(QMouseEvent* event) {
  const QPoint p = roundedPosition(event);
  const int dx = p.x() - mLastPosition.x(), dy = p.y() - mLastPosition.y();
  const QRect R = GetPlotRect();
  bool changed = false;
  switch (mHandToolMode) {
  case 1: {
    const double dX = double(mXMax - mXMin) * dx / std::max(1, R.right() - R.left());
    const double dY = double(mYMax - mYMin) * dy / std::max(1, R.bottom() - R.top());
    mXMin = float(mXMin - dX);
    mXMax = float(mXMax - dX);
    mYMin = float(mYMin + dY);
    mYMax = float(mYMax + dY);
    changed = dx != 0 || dy != 0;
    break;
  }
  case 2:
    if (p.x() < R.right()) {
      double X = 0, Y = 0;
      GetGraphXYFromWindowPosition(p.x(), p.y(), X, Y);
      mXMax = float(mXMax - dx * (mXMax - X) / (R.right() - p.x()));
      changed = dx != 0;
    }
    break;
  case 3:
    if (p.y() > R.top()) {
      double X = 0, Y = 0;
      GetGraphXYFromWindowPosition(p.x(), p.y(), X, Y);
      mYMax = float(mYMax - dy * (mYMax - Y) / (R.top() - p.y()));
      changed = dy != 0;
    }
    break;
  default: break;
  }
  if (changed) {
    RepaintHost();
    RefreshOptionsWindow();
  }
}

void TGraphHost::DoMouseDownRulerTool(QMouseEvent* event) {
  if (IsWidget() && !mImage) return;
  HostDeselectAll();
  QPoint p = roundedPosition(event);
  auto* ruler = new TGraphRuler(p, this, &RGBred);
  HostAddObject(ruler);
  SetHostCurrentObject(ruler);
  RepaintHost();
}

void TGraphHost::DoMouseMovedRulerTool(QMouseEvent* event) {
  TDisplayObjectList* list = HostDisplayList();
  if (TObject* ruler = list ? list->GetObjectOfType(kRulerType, 0) : nullptr) ruler->mouseMoveEvent(event, 0);
}

void TGraphHost::DoMouseDownLatticeTool(QMouseEvent* event) {
  if (IsWidget() && !mImage) return;
  DeleteMarker();
  HostDeselectAll();
  if (TLattice* old = GetLattice()) RemoveHostObject(old);
  QPoint p = roundedPosition(event);
  auto* lattice = new TLattice(p, mImage);
  HostAddObject(lattice);
  if (IsWidget()) SetHostCurrentObject(lattice);
  RepaintHost();
}
