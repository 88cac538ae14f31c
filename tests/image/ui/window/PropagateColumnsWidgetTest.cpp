// The complex-plane plot of the column propagation window: its plot
// rectangle and conversions, the colours of the columns, and which layers a
// paint draws for the state it is given (read back from a recording paint
// device).
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <complex>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/ui/TPropagateColumnsWidget.h"
#include "core/numeric/TArray.h"
#include "tests/support/RecordingPaintDevice.h"

namespace {

int EllipsesFilled(const RecordingPaintDevice& device, const QColor& colour) {
  int count = 0;
  for (const auto& item : device.OfKind(RecordingPaintDevice::kEllipse))
    count += item.brush.style() != Qt::NoBrush && item.brush.color() == colour;
  return count;
}

int Outlines(const RecordingPaintDevice& device) {
  int count = 0;
  for (const auto& item : device.OfKind(RecordingPaintDevice::kEllipse))
    count += item.brush.style() == Qt::NoBrush && item.rect.width() > 20;
  return count;
}

// Two columns on circles of radius 0.5 about (±0.5, 0), through (0, 0).
void TwoColumns(TColumnPropagation& state) {
  TArray table(9, 2, ComplexArraySpace);
  for (int i = 0; i < 2; ++i)
    for (int j = 1; j <= 8; ++j) {
      const std::complex<float> z = std::complex<float>(i == 0 ? -0.5f : 0.5f, 0.0f) + std::polar(0.5f, 0.7f * j);
      table.data[2 * (i * 9 + j)] = z.real();
      table.data[2 * (i * 9 + j) + 1] = z.imag();
    }
  ASSERT_TRUE(state.SetColumnValues(table, 1.0f, false));
  state.mCircles = {{0, 0, -0.5f, 0, 0.5f}, {0, 0, 0.5f, 0, 0.5f}};
}

} // namespace

TEST(PropagateColumnsWidget, PlotRectangleAndConversions) {
  TPropagateColumnsWidget widget;
  widget.resize(501, 401);
  const TRect r = widget.PlotRect();
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 475);
  EXPECT_EQ(r.bottom, 370);
  widget.mXMin = widget.mYMin = -1.0f, widget.mXMax = widget.mYMax = 1.0f;
  double px = 0, py = 0, x = 7, y = 7;
  widget.GetWindowPositionFromGraphXY(0.0, 0.0, px, py);
  EXPECT_DOUBLE_EQ(px, 262.5);
  EXPECT_DOUBLE_EQ(py, 200.0);
  widget.GetGraphXYFromWindowPosition(px, py, x, y);
  EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_NEAR(y, 0.0, 1e-12);
  widget.GetGraphXYFromWindowPosition(475, 30, x, y);
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(y, 1.0) << "y upwards";
}

TEST(PropagateColumnsWidget, ColumnColoursStepTheHue) {
  const TRGBColor start{0.0f, 0.0f, 140.0f / 255.0f, 1.0f};
  const double hues[] = {2.0 / 3, 11.0 / 12, 1.0 / 6, 5.0 / 12};
  for (int k = 0; k < 4; ++k) {
    const TRGBColor c = PeakCurveColour(start, k, 4);
    float h = 0, s = 0, v = 0;
    QColor::fromRgbF(c.red, c.green, c.blue).getHsvF(&h, &s, &v);
    EXPECT_NEAR(h, hues[k], 2e-3) << k;
    EXPECT_NEAR(v, 140.0 / 255, 2e-3) << k;
  }
}

TEST(PropagateColumnsWidget, LayersFollowTheState) {
  TColumnPropagation state(PropagationWindowKind::Columns, nullptr);
  PropagationPlotSwitches show;
  TPropagateColumnsWidget widget;
  widget.resize(501, 401);
  widget.mXMin = widget.mYMin = -1.5f, widget.mXMax = widget.mYMax = 1.5f;
  widget.SetAnalysis(&state, &show);
  EXPECT_FALSE(widget.IsPlot()) << "an image view until there are values";
  TwoColumns(state);
  ASSERT_TRUE(widget.IsPlot());
  auto paint = [&] {
    auto device = std::make_unique<RecordingPaintDevice>(501, 401);
    QPainter p(device.get());
    widget.PaintPlot(p);
    p.end();
    return device;
  };
  // Circles, no common point while it is (-1, -1).
  auto plain = paint();
  EXPECT_EQ(Outlines(*plain), 2);
  EXPECT_EQ(EllipsesFilled(*plain, Qt::yellow), 0);
  // While circles are fitted: none of them.
  state.mFitting = true;
  EXPECT_EQ(Outlines(*paint()), 0);
  state.mFitting = false;
  // The common point, and a diagonal per column through its centre.
  state.mCommonPoint = {0.0, 0.0};
  state.mOppositePoints = {{-1.0, 0.0}, {1.0, 0.0}};
  auto full = paint();
  EXPECT_EQ(EllipsesFilled(*full, Qt::yellow), 1);
  double px = 0, py = 0;
  widget.GetWindowPositionFromGraphXY(-1.0, 0.0, px, py);
  int diagonals = 0;
  for (const auto& item : full->OfKind(RecordingPaintDevice::kLine))
    diagonals += std::abs(item.line.p2().x() - px) <= 1.5 && std::abs(item.line.p2().y() - py) <= 1.5;
  EXPECT_EQ(diagonals, 1);
  // Centres only: the centre circle instead of the outlines.
  show.showCentersOnly = true;
  state.mCenterCircle[0] = 0.0f, state.mCenterCircle[1] = 0.0f, state.mCenterCircle[2] = 0.5f;
  EXPECT_EQ(Outlines(*paint()), 1);
}
