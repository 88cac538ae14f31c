// The mouse, wheel and key tools of graph windows driven with QTest events:
// activation, the magnifying glass and the wheel, the choice of the active
// graph, the hand tool, the resets of the limits, closing every graph window
// and the ruler tool's release.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <cmath>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "display/ui/TGraphMarker.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TGraphRuler.h"
#include "display/ui/TGraphWidget.h"
#include "tests/display/ui/GraphTestSupport.h"

using namespace graphtest;

namespace {

class GraphToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureGraphApplication();
    Tools().tool = kPointerTool;
    gWindowPosition = QPoint(100, 100);
  }
  void TearDown() override { CloseAllGraphs(); }

  static void Limits(TGraphWindow* w, float* l) { w->GetLimits(&l[0], &l[1], &l[2], &l[3]); }
};

void SendWheel(QWidget* widget, QPoint at, int delta, bool* accepted) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  event.setAccepted(false);
  QApplication::sendEvent(widget, &event);
  *accepted = event.isAccepted();
}

} // namespace

TEST_F(GraphToolsTest, AClickIntoAWindowBehindOnlyActivatesIt) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  TGraphWindow* other = FrontGraph({Ramp(11)});
  ASSERT_EQ(gFrontWindow, other);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  EXPECT_EQ(gFrontWindow, window);
  EXPECT_EQ(window->GetMarker(), nullptr);
  // The next click acts: the pointer places the graph cursor on the point
  // clicked.
  double wx = 0.0, wy = 0.0;
  window->GetWindowPositionFromGraphXY(5.0, 5.0, wx, wy);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(int(wx), 200));
  ASSERT_NE(window->GetMarker(), nullptr);
  EXPECT_NEAR(window->GetMarker()->mGraphX, 5.0, 0.5);
}

TEST_F(GraphToolsTest, MagnifyingGlassZoomsToARectangleOrByItsFactor) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  window->SetLimits(0, 10, 0, 10);
  Tools().tool = kZoomTool;
  // A rectangle of exactly 16 pixels across zooms by 1.1 about the release point.
  double px = 0, py = 0;
  window->GetGraphXYFromWindowPosition(216, 250, px, py);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QTest::mouseMove(window, QPoint(216, 250));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(216, 250));
  float l[4];
  Limits(window, l);
  EXPECT_NEAR(l[0], px - px / 1.1, 1e-4);
  EXPECT_NEAR(l[1], px + (10 - px) / 1.1, 1e-4);
  EXPECT_NEAR(l[2], py - py / 1.1, 1e-4);
  EXPECT_NEAR(l[3], py + (10 - py) / 1.1, 1e-4);
  EXPECT_FALSE(window->GetDisplayList() && window->GetDisplayList()->HasObjectOfType(FourCharCode("tsel")));

  // A larger rectangle becomes the shown range.
  window->SetLimits(0, 10, 0, 10);
  double x0, y1, x1, y0;
  window->GetGraphXYFromWindowPosition(100, 100, x0, y1);
  window->GetGraphXYFromWindowPosition(300, 250, x1, y0);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseMove(window, QPoint(300, 250));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
  Limits(window, l);
  EXPECT_NEAR(l[0], x0, 1e-4);
  EXPECT_NEAR(l[1], x1, 1e-4);
  EXPECT_NEAR(l[2], y0, 1e-4);
  EXPECT_NEAR(l[3], y1, 1e-4);
}

TEST_F(GraphToolsTest, ShiftAltMagnifierDoublesBothRangesAboutTheClickedPoint) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  window->SetLimits(0, 10, 0, 10);
  Tools().tool = kZoomTool;
  const QPoint at(240, 130);
  double gx = 0, gy = 0;
  window->GetGraphXYFromWindowPosition(at.x(), at.y(), gx, gy);
  QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, at);
  float l[4];
  Limits(window, l);
  EXPECT_NEAR(l[1] - l[0], 20.0, 1e-4);
  EXPECT_NEAR(l[3] - l[2], 20.0, 1e-4);
  double after_x = 0, after_y = 0;
  window->GetGraphXYFromWindowPosition(at.x(), at.y(), after_x, after_y);
  EXPECT_NEAR(after_x, gx, 1e-4);
  EXPECT_NEAR(after_y, gy, 1e-4);
}

TEST_F(GraphToolsTest, WheelZoomsBySquareRootOfOnePointTwoAndIgnoresSmallDeltas) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  window->SetLimits(0, 10, 0, 10);
  bool accepted = true;
  SendWheel(window, QPoint(300, 200), 5, &accepted);
  EXPECT_FALSE(accepted);
  float l[4];
  Limits(window, l);
  EXPECT_FLOAT_EQ(l[1] - l[0], 10.0f);
  SendWheel(window, QPoint(300, 200), 120, &accepted);
  EXPECT_TRUE(accepted);
  Limits(window, l);
  EXPECT_NEAR(l[1] - l[0], 10.0 / std::sqrt(1.2), 1e-4);
  EXPECT_NEAR(l[3] - l[2], 10.0 / std::sqrt(1.2), 1e-4);
}

TEST_F(GraphToolsTest, ShiftClickPicksTheNearerOfTwoCrossingGraphs) {
  // Graph 1 rises, graph 2 falls; they cross in the middle.
  std::vector<float> falling = Ramp(11);
  std::reverse(falling.begin(), falling.end());
  TGraphWindow* window = FrontGraph({Ramp(11), falling});
  window->SetLimits(0, 10, 0, 10);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(300, 200), QPoint(300, 200));
  QApplication::sendEvent(window, &menu);
  TGraphOptionsWindow* options = window->OptionsWindow();
  ASSERT_NE(options, nullptr);
  auto* box = options->findChild<QComboBox*>("switchGraph");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->currentIndex(), 0);
  // Near x = 2: graph 1 is at 2, graph 2 at 8; the click lies at y = 7.5.
  double wx = 0, wy = 0;
  window->GetWindowPositionFromGraphXY(2.0, 7.5, wx, wy);
  QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier, QPoint(int(wx), int(wy)));
  EXPECT_EQ(window->ActiveGraph(), 1);
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(options->ActiveGraph(), 1);
  // A second right click brings up the same window.
  QApplication::sendEvent(window, &menu);
  EXPECT_EQ(window->OptionsWindow(), options);
}

TEST_F(GraphToolsTest, HandToolPansStretchesAndHasADeadCorner) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  window->SetLimits(0, 10, 0, 10);
  Tools().tool = kHandTool;
  const QRect R = window->GetPlotRect();
  // 5 pixels inside the bottom edge, away from the corners: stretch x.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(R.center().x(), R.bottom() - 5));
  EXPECT_EQ(window->HandToolMode(), 2);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(R.center().x(), R.bottom() - 5));
  // Within 10 pixels of both the left and the bottom side of the grown rectangle: nothing.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(R.left() - 8 + 5, R.bottom() + 8 - 5));
  EXPECT_EQ(window->HandToolMode(), 0);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(R.left() - 3, R.bottom() + 3));
  // Inside: the curve follows the pointer.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, R.center());
  EXPECT_EQ(window->HandToolMode(), 1);
  QTest::mouseMove(window, R.center() + QPoint(R.width() / 10, 0));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, R.center() + QPoint(R.width() / 10, 0));
  float l[4];
  Limits(window, l);
  EXPECT_LT(l[0], -0.9f);
  EXPECT_NEAR(l[1] - l[0], 10.0f, 1e-4);
  EXPECT_FLOAT_EQ(l[2], 0.0f);
}

TEST_F(GraphToolsTest, UpdateLimitsAddsMarginsWhileResetPanAndZoomShowsTheDataExactly) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  window->SetLimits(2, 3, 4, 5);
  window->mMagnification = 2;
  window->ResetPanAndZoom();
  float l[4];
  Limits(window, l);
  EXPECT_FLOAT_EQ(l[0], 0);
  EXPECT_FLOAT_EQ(l[1], 11);  // over the last point's column
  EXPECT_FLOAT_EQ(l[2], 0);
  EXPECT_FLOAT_EQ(l[3], 10);
  EXPECT_EQ(window->mMagnification, 1);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
  ASSERT_NE(window->GetMarker(), nullptr);
  window->updateLimits();
  Limits(window, l);
  EXPECT_FLOAT_EQ(l[0], 0);
  EXPECT_FLOAT_EQ(l[1], 11);  // over the last point's column
  EXPECT_FLOAT_EQ(l[2], -0.5f);
  EXPECT_FLOAT_EQ(l[3], 10.5f);
  EXPECT_EQ(window->GetMarker(), nullptr);
}

TEST_F(GraphToolsTest, ControlShiftWClosesEveryGraphWindow) {
  QPointer<TGraphWindow> first = FrontGraph({Ramp(5)});
  QPointer<TGraphWindow> second = FrontGraph({Ramp(5)});
  QPointer<TGraphWindow> third = FrontGraph({Ramp(5)});
  QTest::keyClick(third, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(third.isNull());
}

TEST_F(GraphToolsTest, RulerToolPlacesADraggedRulerAndDropsAZeroLengthOne) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  Tools().tool = kRulerTool;
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
  EXPECT_FALSE(window->GetDisplayList() && window->GetDisplayList()->HasObjectOfType(FourCharCode("RulR")));
  EXPECT_EQ(Tools().tool, kRulerTool);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
  QTest::mouseMove(window, QPoint(350, 200));
  // The drag returns the palette to the pointer, which keeps moving the end.
  EXPECT_EQ(Tools().tool, kPointerTool);
  QTest::mouseMove(window, QPoint(400, 200));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
  ASSERT_TRUE(window->GetDisplayList() && window->GetDisplayList()->HasObjectOfType(FourCharCode("RulR")));
}

TEST_F(GraphToolsTest, AGraphWidgetZoomsOnlyWhenItsHostAllowsIt) {
  TGraphWidget widget(RowsImage({Ramp(11)}), nullptr);
  widget.resize(400, 300);
  widget.SetLimits(0, 10, 0, 10);
  bool accepted = false;
  SendWheel(&widget, QPoint(200, 150), 120, &accepted);
  EXPECT_TRUE(accepted);
  float l[4];
  widget.GetLimits(&l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[1] - l[0], 10.0f);
  Tools().tool = kZoomTool;
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  EXPECT_FALSE(widget.GetDisplayList() && widget.GetDisplayList()->HasObjectOfType(FourCharCode("tsel")));

  widget.mZoomEnabled = true;
  SendWheel(&widget, QPoint(200, 150), 120, &accepted);
  widget.GetLimits(&l[0], &l[1], &l[2], &l[3]);
  EXPECT_NEAR(l[1] - l[0], 10.0 / std::sqrt(1.2), 1e-4);
  // A double click with the magnifying glass resets the view with margins.
  QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  widget.GetLimits(&l[0], &l[1], &l[2], &l[3]);
  EXPECT_FLOAT_EQ(l[0], 0.0f);
  EXPECT_FLOAT_EQ(l[1], 11.0f);  // over the last point's column
  EXPECT_FLOAT_EQ(l[2], -0.5f);
  EXPECT_FLOAT_EQ(l[3], 10.5f);
  EXPECT_EQ(Tools().tool, kPointerTool);

  // The pointer places the graph cursor in a widget too.
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.GetPlotRect().center());
  EXPECT_NE(widget.GetMarker(), nullptr);
  widget.mToolsEnabled = false;
  widget.DeleteMarker();
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.GetPlotRect().center());
  EXPECT_EQ(widget.GetMarker(), nullptr);
}

TEST_F(GraphToolsTest, ArrowKeysNudgeTheSelectedRulerAndDeleteRemovesIt) {
  TGraphWindow* window = FrontGraph({Ramp(11)});
  window->SetLimits(0, 10, 0, 10);
  Tools().tool = kRulerTool;
  double sx = 0, sy = 0, ex = 0, ey = 0;
  window->GetWindowPositionFromGraphXY(2, 5, sx, sy);
  window->GetWindowPositionFromGraphXY(6, 5, ex, ey);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(int(sx), int(sy)));
  QTest::mouseMove(window, QPoint(int(ex), int(sy)));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(int(ex), int(sy)));
  auto* ruler = dynamic_cast<TGraphRuler*>(window->GetDisplayList()->GetObjectOfType(FourCharCode("RulR"), 0));
  ASSERT_NE(ruler, nullptr);
  ASSERT_TRUE(ruler->IsSelected());
  const double start = ruler->mStartX, length = ruler->mEndX - ruler->mStartX;
  QTest::keyClick(window, Qt::Key_Right);
  const double step = 10.0 / (window->GetPlotRect().right() - window->GetPlotRect().left());
  EXPECT_NEAR(ruler->mStartX, start + step, step / 2);
  EXPECT_NEAR(ruler->mEndX - ruler->mStartX, length, 1e-9);
  QTest::keyClick(window, Qt::Key_Delete);
  EXPECT_FALSE(window->GetDisplayList()->HasObjectOfType(FourCharCode("RulR")));
}
