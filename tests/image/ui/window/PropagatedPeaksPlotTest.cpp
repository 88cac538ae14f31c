// The mouse of the complex-plane plots (zoom, hand and pointer tools, wheel,
// double click, resizing) and the peaks plot: its ranges from a peak list,
// equal scales, the peak picked by the pointer and the slPk it sends, the
// highlighted peak; the removal of a column from the analysis.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTest>
#include <QWheelEvent>

#include <complex>
#include <memory>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/ui/ComplexPlaneView.h"
#include "analysis/ui/TPropagateColumnsWidget.h"
#include "analysis/ui/TPropagatePeaksWidget.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/ui/TSimpleGraphOptionsWindow.h"
#include "image/TPeak.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/RecordingPaintDevice.h"

namespace {

// The palette's tool for one test.
class ToolForTest : public TCurrentToolHolder {
public:
  explicit ToolForTest(int id) : tool(id) { SetCurrentToolHolder(this); }
  ~ToolForTest() override { SetCurrentToolHolder(nullptr); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool;
};

// n columns on circles of radius 0.3 about (k, 0), eight foci each.
void Columns(TColumnPropagation& state, int n) {
  TArray table(9, n, ComplexArraySpace);
  for (int i = 0; i < n; ++i)
    for (int j = 1; j <= 8; ++j) {
      const std::complex<float> z = std::complex<float>(float(i), 0.0f) + std::polar(0.3f, 0.7f * j);
      table.data[2 * (i * 9 + j)] = z.real();
      table.data[2 * (i * 9 + j) + 1] = z.imag();
    }
  ASSERT_TRUE(state.SetColumnValues(table, 1.0f, false));
}

struct View {
  float xMin, xMax, yMin, yMax;
};

template <typename Widget> View ViewOf(Widget& w);
template <> View ViewOf(TPropagateColumnsWidget& w) { return {w.mXMin, w.mXMax, w.mYMin, w.mYMax}; }
template <> View ViewOf(TPropagatePeaksWidget& w) { return {w.ViewXMin(), w.ViewXMax(), w.ViewYMin(), w.ViewYMax()}; }

void SetView(TPropagateColumnsWidget& w, View v) { w.mXMin = v.xMin, w.mXMax = v.xMax, w.mYMin = v.yMin, w.mYMax = v.yMax; }
void SetView(TPropagatePeaksWidget& w, View v) {
  w.ViewXMin() = v.xMin, w.ViewXMax() = v.xMax, w.ViewYMin() = v.yMin, w.ViewYMax() = v.yMax;
}

void ExpectView(const View& v, float x0, float x1, float y0, float y1, const char* what) {
  EXPECT_NEAR(v.xMin, x0, 1e-4) << what;
  EXPECT_NEAR(v.xMax, x1, 1e-4) << what;
  EXPECT_NEAR(v.yMin, y0, 1e-4) << what;
  EXPECT_NEAR(v.yMax, y1, 1e-4) << what;
}

QPoint PixelOf(TPropagateColumnsWidget& w, double x, double y) {
  double px = 0, py = 0;
  w.GetWindowPositionFromGraphXY(x, y, px, py);
  return QPoint(int(std::lround(px)), int(std::lround(py)));
}

void Wheel(QWidget& w, QPoint at, int delta, bool& accepted) {
  QWheelEvent event(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  event.setAccepted(false);
  QApplication::sendEvent(&w, &event);
  accepted = event.isAccepted();
}

// Counts the slPk messages a commander sends and keeps the last index.
class SelectionListener : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    if (message.id != kSelectPeakMessage) return false;
    ++count;
    last = *static_cast<int*>(message.data);
    return true;
  }
  using TListener::ListenToMessage;
  int count = 0, last = 99;
};

// A peaks plot of 501 × 401 on three columns, peak i at x = 10 i.
struct PeaksPlot {
  PeaksPlot() {
    Columns(state, 3);
    for (int i = 2; i >= 0; --i) peaks.AddPeak(new TPeak(10 * i, 5, 1.0f));
    widget.resize(501, 401);
    widget.SetPeaks(&peaks);
    widget.SetAnalysis(&state, nullptr);
  }
  TColumnPropagation state{PropagationWindowKind::Peaks, nullptr};
  TPeakList peaks;
  TPropagatePeaksWidget widget;
};

} // namespace

TEST(ComplexPlaneView, ZoomFactorsWheelAndHandBands) {
  struct Case {
    bool shift, alt;
    float lo, hi;
  } cases[] = {{true, false, 0.5f, 2.5f}, {true, true, -1.0f, 7.0f}};
  for (const Case& c : cases) {
    float x0 = 0, x1 = 4, y0 = 0, y1 = 4;
    ZoomViewAbout({x0, x1, y0, y1}, 1.0, 1.0, MagnifierFactor(c.shift, c.alt));
    ExpectView({x0, x1, y0, y1}, c.lo, c.hi, c.lo, c.hi, c.alt ? "Alt+Shift" : "Shift");
  }
  EXPECT_EQ(WheelZoomFactor(5), 0.0) << "ignored";
  EXPECT_NEAR(WheelZoomFactor(-240), 1 / 1.2, 1e-12);
  EXPECT_NEAR(WheelZoomFactor(120), 1.0954451, 1e-6);

  const TRect plot(50, 30, 475, 370);
  struct Band {
    int x, y, axis;
  } bands[] = {{70, 380, 1}, {70, 20, 1}, {40, 200, 2}, {485, 200, 2}, {50, 370, 0}, {475, 30, 0}, {200, 200, 0}};
  for (const Band& b : bands) EXPECT_EQ(HandToolAxis(plot, b.x, b.y), b.axis) << b.x << ", " << b.y;
  // A corner press pans only while the pointer is more than 16 pixels inside.
  float x0 = 0, x1 = 4, y0 = 0, y1 = 4;
  EXPECT_FALSE(HandToolDrag({x0, x1, y0, y1}, plot, 0, 60, 360, 10, -10, 0.0, 0.0));
  EXPECT_TRUE(HandToolDrag({x0, x1, y0, y1}, plot, 0, 100, 300, 10, -10, 0.0, 0.0));
  EXPECT_NEAR(x0, -10 * 4.0 / 425, 1e-5) << "the picture follows the mouse";
  EXPECT_NEAR(y0, -10 * 4.0 / 340, 1e-5);
}

TEST(PropagateColumnsWidgetTools, ZoomWheelDoubleClickAndResize) {
  TColumnPropagation state(PropagationWindowKind::Columns, nullptr);
  PropagationPlotSwitches show;
  Columns(state, 2);
  TPropagateColumnsWidget widget;
  widget.resize(501, 401);
  widget.SetAnalysis(&state, &show);
  {
    ToolForTest zoom(kZoomTool);
    SetView(widget, {0, 4, 0, 4});
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::ShiftModifier, PixelOf(widget, 1.0, 1.0));
    const View v = ViewOf(widget);
    EXPECT_NEAR(v.xMin, 0.5, 0.02);
    EXPECT_NEAR(v.xMax, 2.5, 0.02);
    EXPECT_EQ(widget.GetDisplayList() ? widget.GetDisplayList()->GetObjectOfType(FourCharCode("tsel"), 0) : nullptr,
              nullptr)
        << "the release removes the zoom rectangle";

    // A rectangle 16 wide does not zoom to itself: it zooms by the factor.
    SetView(widget, {0, 4, 0, 4});
    const QPoint start = PixelOf(widget, 1.0, 3.0);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&widget, start + QPoint(16, 40));
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, start + QPoint(16, 40));
    const View small = ViewOf(widget);
    EXPECT_NEAR(small.xMax - small.xMin, 4 / 1.1, 1e-3);
    // A large one shows itself whole, centred.
    SetView(widget, {0, 4, 0, 4});
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, PixelOf(widget, 1.0, 3.0));
    QTest::mouseMove(&widget, PixelOf(widget, 3.0, 1.0));
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, PixelOf(widget, 3.0, 1.0));
    const View big = ViewOf(widget);
    EXPECT_NEAR((big.xMin + big.xMax) / 2, 2.0, 0.03);
    EXPECT_NEAR((big.yMin + big.yMax) / 2, 2.0, 0.03);
    EXPECT_NEAR(big.xMax - big.xMin, 2.0 * 1.25, 0.05) << "the taller axis decides the scale";
  }
  bool accepted = true;
  SetView(widget, {0, 4, 0, 4});
  Wheel(widget, PixelOf(widget, 2.0, 2.0), 5, accepted);
  EXPECT_FALSE(accepted);
  ExpectView(ViewOf(widget), 0, 4, 0, 4, "wheel 5");
  Wheel(widget, PixelOf(widget, 2.0, 2.0), -240, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_NEAR(ViewOf(widget).xMax - ViewOf(widget).xMin, 4.8, 0.01);

  // Double click: home view with equal scales in a 400 × 400 plot.
  widget.resize(472, 472);
  const TRect r = widget.PlotRect();
  ASSERT_EQ(r.right - r.left, 400);
  ASSERT_EQ(r.bottom - r.top, 400);
  widget.mHomeXMin = -1, widget.mHomeXMax = 1, widget.mHomeYMin = -0.5f, widget.mHomeYMax = 0.5f;
  widget.mMagnification = 2.0;
  QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  ExpectView(ViewOf(widget), -1, 1, -0.5f, 1.5f, "double click");
  EXPECT_EQ(widget.mMagnification, 1.0);
  // The columns plot keeps its view on a resize.
  widget.resize(600, 300);
  QApplication::processEvents();
  ExpectView(ViewOf(widget), -1, 1, -0.5f, 1.5f, "resize");
}

TEST(PropagateColumnsWidgetTools, HandToolStretchesAnAxisAndPointerDragDoesNotPan) {
  TColumnPropagation state(PropagationWindowKind::Columns, nullptr);
  Columns(state, 2);
  TPropagateColumnsWidget widget;
  widget.resize(501, 401);
  widget.SetAnalysis(&state, nullptr);
  SetView(widget, {0, 4, 0, 4});
  {
    ToolForTest hand(kHandTool);
    // 10 pixels below the bottom edge, 20 from the left end: the real axis.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(70, 380));
    EXPECT_TRUE(widget.mDragXAxis);
    QTest::mouseMove(&widget, QPoint(80, 380));
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(80, 380));
    EXPECT_FALSE(widget.mDragXAxis);
    const View v = ViewOf(widget);
    EXPECT_LT(v.xMax, 4.0f) << "dragging right shrinks the real range";
    EXPECT_NEAR((v.yMax - v.yMin) / 340, (v.xMax - v.xMin) / 425, 1e-5) << "equal units per pixel";
  }
  SetView(widget, {0, 4, 0, 4});
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
  QTest::mouseMove(&widget, QPoint(240, 230));
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(240, 230));
  ExpectView(ViewOf(widget), 0, 4, 0, 4, "pointer drag in the columns plot");
}

TEST(PropagatePeaksWidget, RangesFromThePeakList) {
  TPropagatePeaksWidget widget;
  TPeakList threes;
  for (int i = 0; i < 3; ++i) threes.AddPeak(new TPeak(i, i, 3.0f));
  widget.SetPeaks(&threes);
  ExpectView(ViewOf(widget), 2.8425f, 3.15f, 2.8425f, 3.15f, "all values 3");
  EXPECT_EQ(widget.mHomeXMax, 3.0f);
  EXPECT_EQ(widget.mHomeYMin, 3.0f);
  EXPECT_EQ(widget.PropertiesList().size(), 3u);
  EXPECT_EQ(widget.PropertiesList()[0].mGraphStyle, kGraphPoints);
  EXPECT_FALSE(widget.PropertiesList()[0].mDrawGrid);
  TPeakList empty;
  widget.SetPeaks(&empty);
  ExpectView(ViewOf(widget), -2, 2, -2.2f, 2.2f, "empty list");
  EXPECT_TRUE(widget.PropertiesList().empty());
}

TEST(PropagatePeaksWidget, EqualScalesAtPaintAndThroughResizes) {
  PeaksPlot plot;
  TPropagatePeaksWidget& widget = plot.widget;
  SetView(widget, {-1, 3, -1, 1});
  auto device = std::make_unique<RecordingPaintDevice>(501, 401);
  {
    QPainter p(device.get());
    widget.PaintPlot(p);
  }
  View v = ViewOf(widget);
  EXPECT_NEAR((v.xMax - v.xMin) / 425, (v.yMax - v.yMin) / 340, 1e-6);
  EXPECT_NEAR(v.xMax, 3.0f, 1e-5) << "the wider unit per pixel wins";
  const double unit = (v.xMax - v.xMin) / 425;
  widget.show();
  QApplication::processEvents();
  widget.resize(801, 401);
  QApplication::processEvents();
  v = ViewOf(widget);
  const TRect r = widget.PlotRect();
  EXPECT_NEAR((v.xMax - v.xMin) / (r.right - r.left), unit, 1e-6);
  EXPECT_NEAR((v.yMax - v.yMin) / (r.bottom - r.top), unit, 1e-6);
}

TEST(PropagatePeaksWidget, PointerPicksAPeakAndSendsSlPk) {
  PeaksPlot plot;
  TPropagatePeaksWidget& widget = plot.widget;
  TColumnPropagation& state = plot.state;
  EXPECT_EQ(widget.Peaks()->GetPeak(2)->x, 20.0) << "the copy keeps the list's order";
  SetView(widget, {-0.5f, 2.5f, -1.2f, 1.2f});
  SelectionListener listener;
  widget.AddListener(&listener);
  double px = 0, py = 0;
  widget.GetWindowPositionFromGraphXY(state.Real(1, 3), state.Imag(1, 3), px, py);
  const QPoint onPeak(int(std::lround(px)), int(std::lround(py)));
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, onPeak);
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, onPeak);
  EXPECT_EQ(listener.count, 1) << "a second click on the same peak says nothing";
  EXPECT_EQ(listener.last, 1);
  EXPECT_EQ(widget.mSelectedPeak, 1);

  // The highlighted peak is drawn again in yellow, its circle too.
  ASSERT_TRUE(state.FitCircles());
  SaveWindowScreenshot(widget, "propagate-peaks-plot");
  auto device = std::make_unique<RecordingPaintDevice>(501, 401);
  {
    QPainter p(device.get());
    widget.PaintPlot(p);
  }
  int yellow = 0;
  for (const auto& kind : {RecordingPaintDevice::kRect, RecordingPaintDevice::kEllipse, RecordingPaintDevice::kPoint,
                           RecordingPaintDevice::kPath, RecordingPaintDevice::kLine})
    for (const auto& item : device->OfKind(kind))
      yellow += item.pen.color() == QColor(Qt::yellow) || item.brush.color() == QColor(Qt::yellow);
  EXPECT_GT(yellow, 0);

  const QPoint empty(60, 40);
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, empty);
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, empty);
  EXPECT_EQ(listener.count, 3) << "empty plot says -1 every time";
  EXPECT_EQ(listener.last, -1);
  EXPECT_EQ(widget.mSelectedPeak, -1);

  // slPk from the list selects without a broadcast; dlPk is taken.
  int index = 2;
  TMessage select(nullptr, kSelectPeakMessage, &index);
  EXPECT_TRUE(widget.ListenToMessage(select));
  EXPECT_EQ(widget.mSelectedPeak, 2);
  TMessage removed(nullptr, kDeletePeakMessage, &index);
  EXPECT_TRUE(widget.ListenToMessage(removed));
  EXPECT_EQ(listener.count, 3);

  // A pointer drag on empty plot pans the peaks plot.
  const View before = ViewOf(widget);
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
  QTest::mouseMove(&widget, QPoint(240, 300));
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(240, 300));
  EXPECT_LT(ViewOf(widget).xMin, before.xMin);
  widget.RemoveListener(&listener);
}

TEST(ColumnPropagationPeaks, RemovingAColumnDropsItFromEveryResult) {
  TColumnPropagation state(PropagationWindowKind::Peaks, nullptr);
  Columns(state, 3);
  ASSERT_TRUE(state.FitCircles());
  state.mFocusOffsets = {10, 11, 12};
  state.mOppositePoints = {{0, 0}, {1, 1}, {2, 2}};
  state.mSeparationFitPoints = {{0.0f}, {1.0f}, {2.0f}};
  state.SetPositions({{0, 0}, {10, 0}, {20, 0}});
  const float column2 = state.Real(2, 4), centre2 = state.mCircles[2].centerX;
  ASSERT_TRUE(state.RemovePeak(1));
  EXPECT_EQ(state.NumPeaks(), 2);
  EXPECT_EQ(state.Real(1, 4), column2) << "the last column moves up a row";
  EXPECT_EQ(state.mCircles.size(), 2u);
  EXPECT_EQ(state.mCircles[1].centerX, centre2);
  EXPECT_EQ(state.mChiSquares.size(), 2u);
  EXPECT_EQ(state.mFocusOffsets, (std::vector<float>{10, 12}));
  EXPECT_EQ(state.mOppositePoints[1].x, 2.0);
  EXPECT_EQ(state.mSeparationFitPoints[1][0], 2.0f);
  EXPECT_EQ(state.Positions()[1].x, 20.0f);
  EXPECT_NEAR(state.MeanValues()[6], (state.Real(0, 4) + state.Real(1, 4)) / 2, 1e-6);
  EXPECT_FALSE(state.RemovePeak(2));
  EXPECT_FALSE(state.RemovePeak(-1));
}

TEST(PropagatePeaksWidget, TheRightButtonsStyleWindowDrawsEveryPeak) {
  PeaksPlot plot;
  TPropagatePeaksWidget& widget = plot.widget;
  auto rightClick = [&] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 200), widget.mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(&widget, &event);
    return widget.findChild<TSimpleGraphOptionsWindow*>();
  };
  TSimpleGraphOptionsWindow* first = rightClick();
  ASSERT_TRUE(first);
  EXPECT_EQ(rightClick(), first) << "made once";
  first->setGraphStyleToLine();
  for (const GraphProperties& g : widget.PropertiesList()) EXPECT_EQ(g.mGraphStyle, kGraphLine);
  // A new list gives new curves and closes the window.
  widget.SetPeaks(&plot.peaks);
  EXPECT_EQ(widget.findChild<TSimpleGraphOptionsWindow*>(), nullptr);
  EXPECT_EQ(widget.PropertiesList()[2].mGraphStyle, kGraphPoints);
}
