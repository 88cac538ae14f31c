#include "analysis/ui/TPropagatePeaksWidget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "analysis/ui/ComplexPlaneMouse.h"
#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TSimpleGraphOptionsWindow.h"
#include "gui/TInfoWindow.h"
#include "image/TPeak.h"

namespace {

constexpr TRGBColor kPeaksPlotStartColour{0.0f, 0.0f, 0.55f, 1.0f};

// One axis of the initial ranges: equal ends are widened by 5 % of their
// size (a zero axis to [-0.05, zeroTop]); the y axis otherwise gains a
// twentieth of its span at each end.
void widenPeakRange(float& lo, float& hi, float zeroTop, bool margin) {
  if (lo == hi) {
    if (hi == 0.0f) {
      lo = -0.05f;
      hi = zeroTop;
    } else {
      hi = hi + 0.05f * std::fabs(hi);
      lo = lo - 0.05f * std::fabs(hi);
    }
  } else if (margin) {
    const float d = (hi - lo) / 20.0f;
    hi += d;
    lo -= d;
  }
}

} // namespace

TPropagatePeaksWidget::TPropagatePeaksWidget(QWidget* parent) : TGraphWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
  mCurveProperties = PropagationCurveProperties(false);
  mZoomEnabled = true;
  mSwitches = &mDefaultSwitches;
  float* home[4] = {&mHomeXMax, &mHomeXMin, &mHomeYMax, &mHomeYMin};
  ComplexPlaneMouse::Hooks hooks;
  hooks.toGraph = [this](double px, double py, double& x, double& y) { GetGraphXYFromWindowPosition(px, py, x, y); };
  hooks.plotRect = [this] { return PlotRect(); };
  hooks.pointerPress = [this](QPoint p) { DoPointerTool(p); };
  hooks.pointerPans = true;
  mMouse = std::make_unique<ComplexPlaneMouse>(this, ComplexPlaneRange{mXMin, mXMax, mYMin, mYMax}, home, mDragXAxis,
                                               mDragYAxis, std::move(hooks));
  SetPeaks(nullptr);
}

TPropagatePeaksWidget::~TPropagatePeaksWidget() = default;

void TPropagatePeaksWidget::SetAnalysis(const TColumnPropagation* state, const PropagationPlotSwitches* switches) {
  mState = state;
  mSwitches = switches ? switches : &mDefaultSwitches;
  update();
}

void TPropagatePeaksWidget::SetPeaks(const TPeakList* list) {
  auto copy = std::make_unique<TPeakList>();
  if (list)
    for (int i = list->NumberOfPeaks() - 1; i >= 0; --i)
      if (TPeak* peak = list->GetPeak(i)) copy->AddPeak(*peak);
  mPeakList = std::move(copy);

  ClearGraphs();
  delete mSimpleOptionsWindow;
  mSimpleOptionsWindow = nullptr;
  if (mOptionsWindow) mOptionsWindow->close();

  const int n = mPeakList->NumberOfPeaks();
  mGraphProperties.assign(size_t(n), GraphProperties());
  mGraphColors.assign(size_t(n), RGBblack);
  const TRGBColor start = kPeaksPlotStartColour;
  for (int i = 0; i < n; ++i) {
    mGraphColors[size_t(i)] = PeakCurveColour(start, i, n);
    GraphProperties& g = mGraphProperties[size_t(i)];
    g.mColor = mGraphColors[size_t(i)];
    g.mGraphStyle = kGraphPoints;
    g.mDrawGrid = false;
  }

  if (n == 0) {
    mHomeXMax = mHomeYMax = 2.0f;
    mHomeXMin = mHomeYMin = -2.0f;
    mXMin = -2.0f, mXMax = 2.0f, mYMin = -2.2f, mYMax = 2.2f;
    update();
    return;
  }
  float lo = 1e20f, hi = -1e20f;
  for (int i = 0; i < n; ++i) {
    const float v = mPeakList->GetPeak(i)->value;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  mHomeXMax = mHomeYMax = hi;
  mHomeXMin = mHomeYMin = lo;
  mXMin = mYMin = lo;
  mXMax = mYMax = hi;
  widenPeakRange(mXMin, mXMax, 0.0f, false);
  widenPeakRange(mYMin, mYMax, 0.05f, true);
  update();
}

TRect TPropagatePeaksWidget::PlotRect() const { return ComplexPlanePlotRect(width(), height()); }

QRect TPropagatePeaksWidget::GetPlotRect() const {
  const TRect r = PlotRect();
  return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

ComplexPlaneFrame TPropagatePeaksWidget::frame() const {
  return {PlotRect(), mXMin, mXMax, mYMin, mYMax, mMagnification, mOriginX, mOriginY};
}

void TPropagatePeaksWidget::GetGraphXYFromWindowPosition(double px, double py, double& x, double& y) const {
  frame().toGraph(px, py, x, y);
}

void TPropagatePeaksWidget::GetWindowPositionFromGraphXY(double x, double y, double& px, double& py) const {
  frame().toPixel(x, y, px, py);
}

void TPropagatePeaksWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!IsPlot()) {
    QPen pen(Qt::black);
    pen.setWidth(2);
    p.setPen(pen);
    p.drawRect(QRect(1, 1, width() - 2, height() - 2));
    return;
  }
  PaintPlot(p);
}

void TPropagatePeaksWidget::PaintPlot(QPainter& p) {
  if (!IsPlot()) return;
  p.setClipRect(QRect(0, 0, width(), height()));
  float w[4];
  frame().worldWindow(w);
  const TRect r = PlotRect();
  EqualiseScales(ComplexPlaneRange{mXMin, mXMax, mYMin, mYMax}, r.right - r.left, r.bottom - r.top, mMagnification);
  ComplexPlaneStyle style;
  style.perPeak = &mGraphProperties;
  style.peaksPlot = true;
  style.selected = mSelectedPeak;
  // The plot draws at most the peaks that have properties.
  if (size_t(mState->NumPeaks()) <= mGraphProperties.size())
    PaintComplexPlane(p, width(), height(), w, *mState, *mSwitches, style);
  p.setClipRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
  DrawObjects(p);
  p.setClipRect(QRect(0, 0, width(), height()));
}

void TPropagatePeaksWidget::resizeEvent(QResizeEvent* event) {
  if (!IsPlot()) return;
  const TRect before = ComplexPlanePlotRect(event->oldSize().width(), event->oldSize().height());
  const int W = before.right - before.left, H = before.bottom - before.top;
  if (event->oldSize().isValid() && W > 0 && H > 0) {
    const double m = mMagnification;
    const double s = std::max((double(mXMax) - mXMin) / (m * W), (double(mYMax) - mYMin) / (m * H));
    const TRect after = PlotRect();
    mXMax = float(mXMin + (after.right - after.left) * s * m);
    mYMax = float(mYMin + (after.bottom - after.top) * s * m);
  }
  update();
}

void TPropagatePeaksWidget::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  QPoint p = event->pos();
  if (TDisplayObjectList* list = GetDisplayList())
    if (TObject* object = list->GetListObject(p); object && object->IsSelected()) {
      object->contextMenuEvent(event);
      return;
    }
  ShowSimpleOptionsWindow(&mCurveProperties, event->globalPos());
}

void TPropagatePeaksWidget::mousePressEvent(QMouseEvent* event) {
  if (IsPlot()) mMouse->press(event);
}

void TPropagatePeaksWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!IsPlot()) return;
  if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
    const QPoint p(inear(event->position().x()), inear(event->position().y()));
    mCurrentPoint = p;
    if (GetPlotRect().contains(p)) {
      double x = 0.0, y = 0.0;
      GetGraphXYFromWindowPosition(p.x(), p.y(), x, y);
      WriteCursorInfo(float(x), float(y));
    }
    return;
  }
  mMouse->move(event);
}

void TPropagatePeaksWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (IsPlot()) mMouse->release(event);
}

void TPropagatePeaksWidget::mouseDoubleClickEvent(QMouseEvent*) {
  if (IsPlot()) mMouse->doubleClick();
}

void TPropagatePeaksWidget::wheelEvent(QWheelEvent* event) {
  if (IsPlot()) mMouse->wheel(event);
  else event->ignore();
}

void TPropagatePeaksWidget::DoPointerTool(QPoint p) {
  const int n = std::min(mState->NumPeaks(), int(mGraphProperties.size()));
  int hit = -1;
  for (int i = 0; i < n && hit < 0; ++i)
    for (int j = 1; j <= mState->NumFocusValues(); ++j) {
      double px = 0.0, py = 0.0;
      GetWindowPositionFromGraphXY(mState->Real(i, j), mState->Imag(i, j), px, py);
      if ((px - p.x()) * (px - p.x()) + (py - p.y()) * (py - p.y()) <= 25.0) {
        hit = i;
        break;
      }
    }
  if (hit >= 0) {
    mActiveGraph = hit;
    if (hit == mSelectedPeak) return;
    mSelectedPeak = hit;
    if (const TPeak* peak = mPeakList->GetPeak(hit)) {
      char text[64];
      std::snprintf(text, sizeof text, "Peak at %.2f, %.2f", peak->x, peak->y);
      WriteStatus(text);
    }
  } else {
    mSelectedPeak = -1;
  }
  int index = mSelectedPeak;
  TMessage message(this, kSelectPeakMessage, &index);
  BroadCastMessage(message);
  update();
}

bool TPropagatePeaksWidget::ListenToMessage(TMessage& message) {
  if (message.id == kSelectPeakMessage) {
    mSelectedPeak = message.data ? *static_cast<int*>(message.data) : -1;
    update();
    return true;
  }
  return message.id == kDeletePeakMessage;
}
