// The plotting layer: the three coordinate systems, clamped world lines and
// the current position, tick steps and labels, and curves drawn into a
// picture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"

#include "core/drawing/Colors.h"
#include "display/plot/ColorComponents.h"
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

// Text needs the fonts of a GUI application.
void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test_plot";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
}

// Columns of the picture that hold any pixel other than white.
std::vector<int> InkedColumns(const QImage& picture) {
  std::vector<int> columns;
  for (int x = 0; x < picture.width(); ++x)
    for (int y = 0; y < picture.height(); ++y)
      if (picture.pixelColor(x, y) != QColor(Qt::white)) {
        columns.push_back(x);
        break;
      }
  return columns;
}

// A picture of text drawn by the given writer at NDC (0.1, 0.3).
template <typename Writer>
QImage TextPicture(Writer write) {
  QImage picture(200, 40, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setFont(QFont(p.font().family(), 9));
  SetDisplayLimits(200, 40);
  write(p);
  return picture;
}

// The characters one by one, 4 pixels apart, as a legend draws them.
QImage CharactersPicture(const char* text) {
  return TextPicture([text](QPainter& p) {
    p.setPen(QColor(Qt::blue));
    MoveTo(float(inear(199 * 0.1f)), float(40 - inear(39 * 0.3f)));
    for (const char* c = text; *c; ++c) DrawChar(p, *c);
  });
}

TEST(PlotLayer, MessagesKeepEightCharactersUpToADollarAndLeaveTheirColourOnThePen) {
  EnsureGuiApplication();
  struct Case {
    const char* text;
    const char* drawn;
  } cases[] = {{"-10 -10 1", "-10 -10 "}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"a$b", "a"}, {"1 -1 0", "1 -1 0"}};
  for (const Case& c : cases) {
    QColor pen;
    const QImage message = TextPicture([&](QPainter& p) {
      TRGBColor blue{0, 0, 1, 1};
      messag(p, 0.1f, 0.3f, 1.0f, 0.0f, c.text, &blue);
      pen = p.pen().color();
    });
    EXPECT_EQ(pen, QColor(Qt::blue)) << c.text;
    EXPECT_EQ(message, CharactersPicture(c.drawn)) << c.text;
    if (std::strcmp(c.text, c.drawn) != 0) EXPECT_NE(message, CharactersPicture(c.text)) << c.text;
  }
  // Left of the surface: nothing.
  const QImage outside = TextPicture([](QPainter& p) { messag(p, -0.01f, 0.3f, 1.0f, 0.0f, "abc", nullptr); });
  EXPECT_EQ(outside, TextPicture([](QPainter&) {}));
}

TEST(PlotLayer, RectanglesAndSquaresCoverTheirCornersInTheirColours) {
  QImage picture(101, 101, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  SetPlot(101, 101, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
  TRGBColor red{1, 0, 0, 1}, green{0, 1, 0, 1};
  // A filled world rectangle from (0.1, 0.5) (upper y first) to (0.3, 0.2),
  // and one reaching far outside the window, clamped to the surface.
  rect(p, 0.1f, 0.5f, 0.3f, 0.2f, &red);
  rect(p, 0.9f, 5.0f, 3.0f, 0.8f, &green);
  // A framed filled square of a tenth of the height around NDC (0.6, 0.6).
  TRGBColor blue{0, 0, 1, 1};
  framed_filled_square(p, 0.6f, 0.6f, 0.1f, blue, 1.0f);
  EXPECT_EQ(p.pen().color(), QColor(Qt::black));
  EXPECT_EQ(p.pen().width(), 1);
  p.end();
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(0.2f), y_abs_pdc(0.35f)), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(0.2f), y_abs_pdc(0.6f)), QColor(Qt::white));
  EXPECT_EQ(picture.pixelColor(99, 1), QColor(Qt::green));
  EXPECT_EQ(picture.pixelColor(x_abs_pdc(0.95f), y_abs_pdc(0.7f)), QColor(Qt::white));
  const int cx = x_ndc_pdc(0.6f), cy = y_ndc_pdc(0.6f);
  EXPECT_EQ(picture.pixelColor(cx, cy), QColor(Qt::blue));
  EXPECT_EQ(picture.pixelColor(cx - 5, cy), QColor(Qt::black));  // the frame, five pixels out
  EXPECT_EQ(picture.pixelColor(cx - 7, cy), QColor(Qt::white));
}

TEST(PlotLayer, AxisTitleIsCentredThirtyPixelsBelowTheViewport) {
  EnsureGuiApplication();
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  SetPlot(300, 200, 0.1f, 0.3f, 0.8f, 0.6f, 0.0f, 1.0f, 0.0f, 1.0f);
  TRGBColor red{1, 0, 0, 1};
  xname(p, "Thickness [A]", 1.0f, &red);
  const int width = stringwidth(p, "Thickness [A]");
  p.end();
  const std::vector<int> inked = InkedColumns(picture);
  ASSERT_FALSE(inked.empty());
  const int centre = inear(299 * 0.5f);
  EXPECT_NEAR((inked.front() + inked.back()) / 2.0, centre, 3.0);
  EXPECT_LE(inked.back() - inked.front(), width);
  const int baseline = 200 - inear(199 * 0.3f) + 30;
  bool redNearBaseline = false;
  for (int y = baseline - 12; y <= baseline; ++y)
    if (picture.pixelColor(centre, y).red() > 200 && picture.pixelColor(centre, y).green() < 100) redNearBaseline = true;
  for (int x = inked.front(); x <= inked.back() && !redNearBaseline; ++x)
    for (int y = baseline - 12; y <= baseline; ++y)
      if (picture.pixelColor(x, y).red() > 200 && picture.pixelColor(x, y).green() < 100) redNearBaseline = true;
  EXPECT_TRUE(redNearBaseline);
}

TEST(PlotLayer, ColourComponentsAreFractions) {
  struct Case {
    QColor color;
    float first, second, third;
  } hsv[] = {{QColor(Qt::red), 0, 1, 1}, {QColor(Qt::blue), 2.0f / 3.0f, 1, 1}, {QColor(Qt::black), 0, 0, 0}};
  for (const Case& c : hsv) {
    float h, s, v;
    getHsv(c.color, &h, &s, &v);
    EXPECT_NEAR(h, c.first, 1e-4) << c.color.name().toStdString();
    EXPECT_NEAR(s, c.second, 1e-4);
    EXPECT_NEAR(v, c.third, 1e-4);
  }
  float r, g, b;
  getRgb(QColor(255, 0, 51), &r, &g, &b);
  EXPECT_NEAR(r, 1.0f, 1e-4);
  EXPECT_NEAR(g, 0.0f, 1e-4);
  EXPECT_NEAR(b, 0.2f, 1e-4);
}

} // namespace
