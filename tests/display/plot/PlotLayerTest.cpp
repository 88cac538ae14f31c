// The plotting layer: the three coordinate systems, clamped world lines and
// the current position, tick steps and labels, and curves drawn into a
// picture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>

#include "core/drawing/Colors.h"
#include "display/plot/PlotLayer.h"

namespace {

void SetPlot(short w, short h, float x0, float y0, float vw, float vh, float xmin, float xmax, float ymin, float ymax) {
  SetDisplayLimits(w, h);
  physor(x0, y0);
  area2d(vw, vh);
  set_world(xmin, xmax, ymin, ymax);
  set_mapping();
}

TEST(PlotLayer, MapsWorldToNormalisedToDevice) {
  SetPlot(501, 401, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(x_ndc_pdc(0.0f), 0);
  EXPECT_EQ(y_ndc_pdc(0.0f), 401);
  EXPECT_EQ(x_ndc_pdc(1.0f), 500);
  EXPECT_EQ(y_ndc_pdc(1.0f), 1);
  // Half away from zero.
  SetDisplayLimits(2, 2);
  EXPECT_EQ(x_ndc_pdc(-2.5f), -3);
  EXPECT_EQ(x_ndc_pdc(2.5f), 3);
  // world x min on the viewport's left edge, x max on its right.
  SetPlot(600, 400, 0.1f, 0.2f, 0.8f, 0.6f, -2.0f, 6.0f, -1.0f, 1.0f);
  EXPECT_FLOAT_EQ(x_wrld_ndc(-2.0f), 0.1f);
  EXPECT_FLOAT_EQ(x_wrld_ndc(6.0f), 0.9f);
  EXPECT_FLOAT_EQ(y_wrld_ndc(-1.0f), 0.2f);
  EXPECT_FLOAT_EQ(y_wrld_ndc(1.0f), 0.8f);
}

TEST(PlotLayer, WorldLinesAreClampedAndKeepTheirStartAsPosition) {
  QImage picture(101, 101, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  SetPlot(101, 101, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
  line_abs(p, -5.0f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(_xpos, 0.0f);  // the clamped start, not the far point
  EXPECT_EQ(_ypos, float(y_abs_pdc(0.5f)));
  p.end();
  EXPECT_EQ(picture.pixelColor(0, y_abs_pdc(0.5f)), QColor(Qt::black));
}

TEST(PlotLayer, TickLabelsFollowTheDecadeOfTheRange) {
  struct Case {
    float value, largest;
    const char* text;
  } cases[] = {{0.0f, 10.0f, "0"},       {10.0f, 10.0f, "10"},    {0.5f, 1.0f, " 0.50"},
               {0.05f, 0.3f, "0.05"}, {0.005f, 0.03f, "0.005"},   {20000.0f, 20000.0f, "2.00"}, {0.0003f, 0.0005f, "3.00"}};
  for (const Case& c : cases) {
    char text[64];
    FormatTickLabel(c.value, c.largest, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value << " of " << c.largest;
  }
}

TEST(PlotLayer, FilledCurveColumnsLieBetweenTheCurveAndZero) {
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  SetPlot(200, 100, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 4.0f, -1.0f, 1.0f);
  const float x[] = {0, 1, 2, 3, 4};
  const float y[] = {0.8f, 0.8f, -0.6f, -0.6f, 0.0f};
  TRGBColor red{1, 0, 0, 1};
  curve(p, x, y, 5, 0, kGraphFilled, &red);
  EXPECT_FALSE(p.hasClipping());
  p.end();
  const int zero = y_abs_pdc(0.0f);
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(0.5f), zero - 10), QColor(Qt::red));   // above zero, positive column
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(0.5f), zero + 10), QColor(Qt::white)); // below it: nothing
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(2.5f), zero + 10), QColor(Qt::red));   // negative column
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(2.5f), zero - 10), QColor(Qt::white));
}

} // namespace
