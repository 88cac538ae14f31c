// The plotting layer: the three coordinate systems, clamped world lines and
// the current position, tick steps and labels, curves drawn into a picture;
// titles, instruction codes, property curves, circles and pens read back
// from a recording paint device; the colour sequence of several graphs and
// the graph font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"

#include "core/drawing/Colors.h"
#include "display/plot/ColorComponents.h"
#include "display/plot/GraphFont.h"
#include "display/plot/PlotLayer.h"
#include "tests/support/RecordingPaintDevice.h"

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
  // Kept to the end of the process: destroyed among the static objects at
  // exit it would take Qt's input devices down after their registry.
  new QGuiApplication(argc, argv);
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

// ---- read back through a recording paint device ----

using Item = RecordingPaintDevice::Item;

// The legend state of the layer back at its start: instruction mode off, no
// instruction or shift symbol.
struct LegendStateReset {
  ~LegendStateReset() {
    INSTRUCT = 0;
    INSTRUCTION_SYMBOL = 0;
    SHIFT = 0;
    SHIFT_SYMBOL = 0;
  }
};

TEST(PlotLayer, TitlesAreLegendsCentredByTheirCountedCharacters) {
  EnsureGuiApplication();
  LegendStateReset reset;
  struct Case {
    const char* title;
    char shiftSymbol, instructionSymbol;
    int counted;       // characters the centring counts
    QString drawn;     // characters written, at most 8
  } cases[] = {
      {"Intensity", 0, 0, 8, "Intensit"},  // cut at 8; the last of a title is not counted
      {"Title", 0, 0, 4, "Title"},
      {"ab$cd", 0, 0, 2, "ab$cd"},  // counted up to the '$', written whole
      {"x^2y", '^', 0, 3, "x^2y"},  // a character before the shift symbol is not counted
      {"\\EH.5ab", 0, '\\', 1, "\\EH.5ab"},  // the symbol hides itself and four more
  };
  const int W = 401, H = 301;
  const float factor = 1.5f;
  for (const Case& c : cases) {
    SHIFT_SYMBOL = char16_t(c.shiftSymbol);
    INSTRUCTION_SYMBOL = c.instructionSymbol;
    for (bool heading : {false, true}) {
      RecordingPaintDevice device(W, H);
      QPainter p(&device);
      p.setFont(QFont(p.font().family(), 8));
      SetPlot(W, H, 0.1f, 0.2f, 0.8f, 0.6f, 0.0f, 1.0f, 0.0f, 1.0f);
      TRGBColor red{1, 0, 0, 1};
      if (heading)
        headin(p, c.title, factor, &red);
      else
        yname(p, c.title, factor, &red);
      EXPECT_EQ(p.font().pointSizeF(), 8.0) << c.title;  // the size is restored
      EXPECT_EQ(p.pen().color(), QColor(Qt::red)) << c.title;
      p.end();
      const float width = float(c.counted) * 6.0f * factor;
      const float X = heading ? 0.5f - width / float(W) / 2.0f : 0.1f - 0.04f * factor;
      const float Y = heading ? 0.85f : 0.5f - width / float(H) / 2.0f;
      const std::vector<Item> texts = device.OfKind(RecordingPaintDevice::kText);
      ASSERT_EQ(device.Text(), c.drawn) << c.title << (heading ? " heading" : " y title");
      for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].origin, QPointF(inear(float(W - 1) * X) + 4 * int(i), H - inear(float(H - 1) * Y)))
            << c.title << " character " << i;
        EXPECT_EQ(texts[i].font.pointSizeF(), 12.0);
        EXPECT_EQ(texts[i].pen.color(), QColor(Qt::red));
      }
    }
  }
}

TEST(PlotLayer, InstructionCodesSetShiftAndSizeAndMovePastThemselves) {
  const float unwritten = -1.0f;
  struct Case {
    const char* code;
    int shiftBefore, shift;
    float size;  // unwritten when no H
    int consumed;
  } cases[] = {
      {"EH.5", 0, 8, 5.0f, 4},       // raised, half size
      {"eh.5", 0, 8, 5.0f, 4},       // letters in either case
      {"LXq", 7, 0, unwritten, 3},   // lowered, then back to the base line
      {"Lq", 0, -3, unwritten, 2},
      {"EHX", 0, 8, 10.0f, 3},       // normal size
      {"qH.2", 7, 7, 2.0f, 4},       // no E or L: the shift stays
      {"EH", 0, 8, unwritten, 2},    // cut short: stops at the text's end
      {"EH.a", 0, 8, unwritten, 4},  // no digit: the size stays
  };
  for (const Case& c : cases) {
    const char* cursor = c.code;
    int shift = c.shiftBefore;
    float size = unwritten;
    decode_instruction(&cursor, &shift, 10.0f, &size);
    EXPECT_EQ(shift, c.shift) << c.code;
    EXPECT_FLOAT_EQ(size, c.size) << c.code;
    EXPECT_EQ(cursor - c.code, c.consumed) << c.code;
  }
}

TEST(PlotLayer, LegendsApplyInstructionCodesOnlyInInstructionMode) {
  EnsureGuiApplication();
  LegendStateReset reset;
  const auto legend = [](bool instructionMode) {
    RecordingPaintDevice device(200, 100);
    QPainter p(&device);
    p.setFont(QFont(p.font().family(), 10));
    SetDisplayLimits(200, 100);
    INSTRUCTION_SYMBOL = '\\';
    INSTRUCT = instructionMode ? 1 : 0;
    write_legend(p, 0.1f, 0.5f, 1.0f, 0.0f, "a\\EH.5b");
    EXPECT_EQ(p.font().pointSizeF(), 10.0);
    return device.OfKind(RecordingPaintDevice::kText);
  };
  const float baseline = float(100 - inear(99 * 0.5f));
  const std::vector<Item> coded = legend(true);
  ASSERT_EQ(coded.size(), 2u);
  EXPECT_EQ(coded[0].text, "a");
  EXPECT_EQ(coded[0].origin.y(), baseline);
  EXPECT_EQ(coded[1].text, "b");
  EXPECT_EQ(coded[1].origin, QPointF(coded[0].origin.x() + 4, baseline - 8));  // raised by 8
  EXPECT_EQ(coded[1].font.pointSizeF(), 5.0);                                   // half size
  const std::vector<Item> literal = legend(false);
  ASSERT_EQ(literal.size(), 7u);
  EXPECT_EQ(literal[1].text, "\\");
  for (const Item& item : literal) EXPECT_EQ(item.origin.y(), baseline);
}

TEST(PlotLayer, GraphTextIsPlacedByItsWidthInThePaintersFont) {
  EnsureGuiApplication();
  for (TextJustType justification : {kJustifyLeft, kJustifyCentre, kJustifyRight}) {
    RecordingPaintDevice device(300, 200);
    QPainter p(&device);
    p.setFont(GraphFont());
    SetPlot(300, 200, 0.1f, 0.1f, 0.8f, 0.8f, 0.0f, 10.0f, 0.0f, 1.0f);
    GraphText(p, 5.0f, 0.5f, "Defocus", justification);
    const int w = stringwidth(p, "Defocus");
    p.end();
    const std::vector<Item> texts = device.OfKind(RecordingPaintDevice::kText);
    ASSERT_EQ(texts.size(), 1u);
    const int px = x_abs_pdc(5.0f);
    const int expected = justification == kJustifyLeft ? px : justification == kJustifyCentre ? px - w / 2 : px - w;
    EXPECT_EQ(texts[0].origin, QPointF(expected, y_abs_pdc(0.5f))) << justification;
  }
}

// Columns of a properties curve on a surface of 401 × 201 pixels, viewport
// the whole surface: 100 pixels to one x unit over 0..4.
std::vector<QRectF> PropertyColumns(const std::vector<float>& x, const std::vector<float>& y,
                                    const GraphProperties& properties, float xmax = 4.0f) {
  RecordingPaintDevice device(401, 201);
  QPainter p(&device);
  SetPlot(401, 201, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, xmax, -1.0f, 1.0f);
  curve(p, x.data(), y.data(), int(x.size()), properties);
  std::vector<QRectF> columns;
  for (const Item& item : device.OfKind(RecordingPaintDevice::kRect)) columns.push_back(item.rect);
  return columns;
}

TEST(PlotLayer, PropertyColumnsRepeatTheLastSpacingAndFollowTheColumnFlags) {
  GraphProperties filled;
  filled.mGraphStyle = kGraphFilled;
  // One point in a window 0..1: a column from x to x + 0.9.
  const std::vector<QRectF> single = PropertyColumns({0.0f}, {0.5f}, filled, 1.0f);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].left(), 0.0);
  EXPECT_EQ(single[0].right(), inear(400 * 0.9f));

  struct Case {
    bool drawColumns, centerColumns;
    float spans[3][2];  // world x of each column
  } cases[] = {
      {false, false, {{0, 1}, {1, 3}, {3, 5}}},               // widths 1, 2 and 2
      {false, true, {{-0.5f, 0.5f}, {0, 2}, {2, 4}}},         // centred
      {true, true, {{-0.2f, 0.2f}, {0.6f, 1.4f}, {2.6f, 3.4f}}},  // 0.4 of the spacing
  };
  for (const Case& c : cases) {
    GraphProperties properties = filled;
    properties.mDrawColumns = c.drawColumns;
    properties.mCenterColumns = c.centerColumns;
    const std::vector<QRectF> columns = PropertyColumns({0, 1, 3}, {0.5f, -0.5f, 1.5f}, properties);
    ASSERT_EQ(columns.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(columns[size_t(i)].left(), x_abs_pdc(c.spans[i][0])) << c.drawColumns << c.centerColumns << i;
      EXPECT_EQ(columns[size_t(i)].right(), x_abs_pdc(c.spans[i][1])) << c.drawColumns << c.centerColumns << i;
    }
  }
  // In y between the value and zero, on either side, unclamped (the clip cuts).
  const std::vector<QRectF> columns = PropertyColumns({0, 1, 3}, {0.5f, -0.5f, 1.5f}, filled);
  EXPECT_EQ(columns[0].top(), y_abs_pdc(0.5f));
  EXPECT_EQ(columns[0].bottom(), y_abs_pdc(0.0f));
  EXPECT_EQ(columns[1].top(), y_abs_pdc(0.0f));
  EXPECT_EQ(columns[1].bottom(), y_abs_pdc(-0.5f));
  EXPECT_EQ(columns[2].top(), y_abs_pdc(1.5f));
}

TEST(PlotLayer, PropertyMarkersTakeTheirShapeSizeAndFill) {
  struct Case {
    int pointStyle;
    bool filled;
    RecordingPaintDevice::Kind kind;
    int count;  // items of that kind per point
    bool brushed;
  } cases[] = {
      {0, true, RecordingPaintDevice::kRect, 1, true},     {0, false, RecordingPaintDevice::kRect, 1, false},
      {1, true, RecordingPaintDevice::kLine, 2, false},    {2, true, RecordingPaintDevice::kPath, 1, true},
      {2, false, RecordingPaintDevice::kEllipse, 1, false}, {5, true, RecordingPaintDevice::kRect, 0, false},
  };
  for (const Case& c : cases) {
    GraphProperties properties;
    properties.mGraphStyle = kGraphPoints;
    properties.mPointStyle = c.pointStyle;
    properties.mMarkersFilled = c.filled;
    properties.mColor = TRGBColor{0, 0.5f, 0, 1};
    RecordingPaintDevice device(401, 201);
    QPainter p(&device);
    SetPlot(401, 201, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 4.0f, -1.0f, 1.0f);
    const float x[] = {1.0f, 2.0f}, y[] = {0.5f, -0.5f};
    curve(p, x, y, 2, properties);
    EXPECT_FALSE(p.hasClipping());
    EXPECT_EQ(p.pen().color(), QColor(Qt::black));
    p.end();
    const std::vector<Item> marks = device.OfKind(c.kind);
    ASSERT_EQ(marks.size(), size_t(2 * c.count)) << c.pointStyle << c.filled;
    if (c.count == 0) continue;
    const int px = x_abs_pdc(1.0f), py = y_abs_pdc(0.5f);
    if (c.kind == RecordingPaintDevice::kLine) {
      EXPECT_EQ(marks[0].line, QLineF(px - 4, py, px + 4, py));
      EXPECT_EQ(marks[1].line, QLineF(px, py - 4, px, py + 4));
      continue;
    }
    // Four pixels either side.
    EXPECT_EQ(marks[0].rect, QRectF(px - 4, py - 4, 8, 8)) << c.pointStyle << c.filled;
    const QColor drawn = c.brushed ? marks[0].brush.color() : marks[0].pen.color();
    EXPECT_EQ(drawn, QColor::fromRgbF(0, 0.5f, 0)) << c.pointStyle << c.filled;
  }
}

TEST(PlotLayer, MissingValuesAreGapsInBothCurveForms) {
  const float nan = std::nanf("");
  const float x[] = {0, 1, 2, 3, 4}, y[] = {0.5f, nan, 0.5f, 0.5f, 0.5f};
  struct Case {
    bool withProperties;
    GraphStyle style;
    size_t lines, rects;
  } cases[] = {
      {false, kGraphPointsLine, 2, 4},  // lines 2-3, 3-4; squares at 0, 2, 3, 4
      {true, kGraphPointsLine, 2, 4},
      {false, kGraphFilled, 0, 3},      // columns of 0, 2, 3 (the last point has none)
      {true, kGraphFilled, 0, 4},
  };
  for (const Case& c : cases) {
    RecordingPaintDevice device(401, 201);
    QPainter p(&device);
    SetPlot(401, 201, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 4.0f, -1.0f, 1.0f);
    GraphProperties properties;
    properties.mGraphStyle = c.style;
    if (c.withProperties)
      curve(p, x, y, 5, properties);
    else
      curve(p, x, y, 5, 0, c.style, nullptr);
    p.end();
    const std::vector<Item> lines = device.OfKind(RecordingPaintDevice::kLine);
    EXPECT_EQ(lines.size(), c.lines) << c.withProperties << " style " << c.style;
    EXPECT_EQ(device.OfKind(RecordingPaintDevice::kRect).size(), c.rects) << c.withProperties << " style " << c.style;
    for (const Item& item : lines) EXPECT_GE(item.line.x1(), x_abs_pdc(2.0f)) << "no line reaches the gap";
  }
}

TEST(PlotLayer, CirclesTakeAYRadiusAndLeaveTheClipOnTheWorldWindow) {
  for (bool withProperties : {true, false}) {
    RecordingPaintDevice device(401, 201);
    QPainter p(&device);
    SetPlot(401, 201, 0.1f, 0.1f, 0.8f, 0.8f, 0.0f, 4.0f, -1.0f, 1.0f);
    GraphProperties properties;
    properties.mLineWidth = 3;
    TRGBColor red{1, 0, 0, 1};
    if (withProperties)
      circle(p, 2.0f, 0.0f, 0.5f, properties);
    else
      circle(p, 2.0f, 0.0f, 0.5f, red, 3.7f);
    ASSERT_TRUE(p.hasClipping());
    EXPECT_EQ(p.clipBoundingRect().toRect(),
              QRect(QPoint(x_abs_pdc(0.0f), y_abs_pdc(1.0f)), QPoint(x_abs_pdc(4.0f), y_abs_pdc(-1.0f))));
    EXPECT_EQ(p.pen().width(), 1);
    EXPECT_EQ(p.pen().color(), QColor(Qt::black));
    p.end();
    const std::vector<Item> ovals = device.OfKind(RecordingPaintDevice::kEllipse);
    ASSERT_EQ(ovals.size(), 1u);
    const int R = std::abs(inear(200.0f * y_wrld_ndc(0.0f)) - inear(200.0f * y_wrld_ndc(0.5f)));
    EXPECT_EQ(R, 40);
    const QPoint centre(x_abs_pdc(2.0f), y_abs_pdc(0.0f));
    EXPECT_EQ(ovals[0].rect, QRectF(QRect(QPoint(centre.x() - R, centre.y() - R), QPoint(centre.x() + R - 1, centre.y() + R - 1))));
    EXPECT_EQ(ovals[0].pen.width(), 3);
    EXPECT_EQ(ovals[0].pen.color(), withProperties ? ToQColor(&properties.mColor) : QColor(Qt::red));
  }
}

TEST(PlotLayer, PenFunctionsChangeOneAttributeOnly) {
  struct Case {
    const char* name;
    void (*apply)(QPainter&);
    Qt::PenStyle style;
    QColor color;
  } cases[] = {
      {"dot_dash", dot_dash, Qt::DashDotLine, Qt::blue},
      {"black", black, Qt::DotLine, Qt::black},
      {"gray", gray, Qt::DotLine, Qt::gray},
      {"lightgray", lightgray, Qt::DotLine, Qt::lightGray},
      {"color 5", [](QPainter& p) { color(p, 5); }, Qt::DotLine, Qt::black},
      {"color 0", [](QPainter& p) { color(p, 0); }, Qt::DotLine, Qt::black},
  };
  for (const Case& c : cases) {
    RecordingPaintDevice device(10, 10);
    QPainter p(&device);
    p.setPen(QPen(QBrush(Qt::blue), 3.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    c.apply(p);
    EXPECT_EQ(p.pen().style(), c.style) << c.name;
    EXPECT_EQ(p.pen().color(), c.color) << c.name;
    EXPECT_EQ(p.pen().widthF(), 3.0) << c.name;
    EXPECT_EQ(p.pen().capStyle(), Qt::SquareCap) << c.name;
  }
  // A pixel is a zero-length line that becomes the current position.
  RecordingPaintDevice device(10, 10);
  QPainter p(&device);
  write_pixel(p, 3, 7);
  p.end();
  ASSERT_EQ(device.items.size(), 1u);
  EXPECT_EQ(device.items[0].line, QLineF(3, 7, 3, 7));
  EXPECT_EQ(_xpos, 3.0f);
  EXPECT_EQ(_ypos, 7.0f);
}

TEST(PlotLayer, EqualLimitsAreWidenedBeforeTheyReachTheMapping) {
  struct Case {
    float lo, hi, widenedLo, widenedHi;
  } cases[] = {
      {0.0f, 0.0f, -0.05f, 0.05f},
      {0.5f, 0.5f, 0.47375f, 0.525f},
      {3.0f, 3.0f, 2.8425f, 3.15f},
      {-2.0f, -2.0f, -2.095f, -1.9f},
      {1.0f, 2.0f, 1.0f, 2.0f},  // different limits stay
  };
  for (const Case& c : cases) {
    float lo = c.lo, hi = c.hi;
    WidenEqualLimits(lo, hi);
    EXPECT_FLOAT_EQ(lo, c.widenedLo) << c.lo;
    EXPECT_FLOAT_EQ(hi, c.widenedHi) << c.lo;
  }
  // A flat graph: the axes, ticks and curve land on finite pixels.
  EnsureGuiApplication();
  RecordingPaintDevice device(600, 400);
  QPainter p(&device);
  SetDisplayLimits(600, 400);
  physor(0.1f, 0.1f);
  area2d(0.8f, 0.8f);
  graph2d(p, 2.0f, 2.0f, 0.5f, 0.5f, true, true, nullptr);
  EXPECT_TRUE(std::isfinite(a_wrld_ndc) && std::isfinite(c_wrld_ndc));
  EXPECT_FLOAT_EQ(window[2], 0.47375f);
  const float x[] = {2.0f, 2.0f}, y[] = {0.5f, 0.5f};
  curve(p, x, y, 2, GraphProperties());
  p.end();
  const std::vector<Item> lines = device.OfKind(RecordingPaintDevice::kLine);
  ASSERT_FALSE(lines.empty());
  for (const Item& item : lines) {
    EXPECT_TRUE(QRectF(0, 0, 600, 401).contains(item.line.p1())) << item.line.x1() << ", " << item.line.y1();
    EXPECT_TRUE(QRectF(0, 0, 600, 401).contains(item.line.p2()));
  }
  EXPECT_EQ(lines.back().line, QLineF(x_abs_pdc(2.0f), y_abs_pdc(0.5f), x_abs_pdc(2.0f), y_abs_pdc(0.5f)));
}

TEST(PlotLayer, TickLoopsEndOnRangesTheyCannotStep) {
  EnsureGuiApplication();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    float lo, hi;
  } cases[] = {{5.0f, 1.0f}, {1.0e7f, 1.0e7f + 1.0f}, {0.0f, inf}, {nan, 1.0f}, {-3.0e38f, 3.0e38f}};
  for (const Case& c : cases) {
    RecordingPaintDevice device(600, 400);
    QPainter p(&device);
    SetPlot(600, 400, 0.1f, 0.1f, 0.8f, 0.8f, 0.0f, 1.0f, 0.0f, 1.0f);
    ticks_x(p, c.lo, c.hi, true, nullptr);
    ticks_y(p, c.lo, c.hi, true, nullptr);
    p.end();
    EXPECT_LT(device.items.size(), 1000u) << c.lo << ".." << c.hi;
  }
}

TEST(PlotLayer, GraphColoursStepTheHueOfTheFirst) {
  struct Case {
    TRGBColor base;
    int n;
    std::vector<TRGBColor> expected;
  } cases[] = {
      {TRGBColor{0, 0, 0.55f, 1}, 1, {{0, 0, 0.55f, 1}}},
      // hues 2/3, then 1 and 1/3 at saturation 1 and value 0.55
      {TRGBColor{0, 0, 0.55f, 1}, 3, {{0, 0, 0.55f, 1}, {0.55f, 0, 0, 1}, {0, 0.55f, 0, 1}}},
      // pure red: hues 0, 0.25, 0.5, 0.75
      {TRGBColor{1, 0, 0, 1}, 4, {{1, 0, 0, 1}, {0.5f, 1, 0, 1}, {0, 1, 1, 1}, {0.5f, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<TRGBColor> colors(size_t(c.n), TRGBColor{0.3f, 0.3f, 0.3f, 0.5f});
    SpreadGraphColors(c.base, colors.data(), c.n);
    for (int k = 0; k < c.n; ++k) {
      const TRGBColor& got = colors[size_t(k)];
      const TRGBColor& want = c.expected[size_t(k)];
      EXPECT_NEAR(got.red, want.red, 2e-3) << c.n << " graphs, colour " << k;
      EXPECT_NEAR(got.green, want.green, 2e-3) << c.n << " graphs, colour " << k;
      EXPECT_NEAR(got.blue, want.blue, 2e-3) << c.n << " graphs, colour " << k;
      EXPECT_EQ(got.alpha, 0.5f) << "the opacity stays";
    }
  }
}

TEST(PlotLayer, GraphTextsAskForMonacoAndGetTheFixedPitchFont) {
  EnsureGuiApplication();
  const QFont font = GraphFont();
  EXPECT_EQ(font.family(), "monaco");
  EXPECT_EQ(font.pointSize(), 9);
  // The system's fixed font may be an alias such as "monospace": what it
  // resolves to stands in.
  if (!QFontDatabase::hasFamily("monaco")) {
    const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(QFontInfo(font).family(), fixed.family());
    EXPECT_EQ(QFontInfo(font).fixedPitch(), fixed.fixedPitch());
  }
}

} // namespace
