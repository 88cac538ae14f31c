#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <functional>

#include "DrawingTestSupport.h"
#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"

namespace {

using Paint = std::function<void(QPainter&)>;

// The state a call leaves on the painter, read before the painter ends.
struct PenState {
  QColor color;
  double width;
};

PenState PenAfter(const Paint& paint) {
  PenState state;
  Render([&](QPainter& p) {
    paint(p);
    state = {p.pen().color(), p.pen().widthF()};
  });
  return state;
}

}  // namespace

TEST(Colors, NamedColoursAreOpaque) {
  struct {
    TRGBColor* color;
    float r, g, b;
  } named[] = {{&RGBwhite, 1, 1, 1},   {&RGBblack, 0, 0, 0},    {&RGBred, 1, 0, 0},      {&RGBgreen, 0, 1, 0},
               {&RGBblue, 0, 0, 1},    {&RGByellow, 1, 1, 0},   {&RGBpink, 1, 0, 1},     {&RGBcyan, 0, 1, 1},
               {&RGBorange, 1, 0.5, 0}, {&RGBdarkred, 0.5, 0, 0}, {&RGBmoss, 0.5, 0.5, 0}, {&RGBpurple, 0.5, 0, 1},
               {&RGBGrey, 0.6f, 0.6f, 0.6f}};
  for (const auto& n : named) {
    EXPECT_EQ(n.color->red, n.r);
    EXPECT_EQ(n.color->green, n.g);
    EXPECT_EQ(n.color->blue, n.b);
    EXPECT_EQ(n.color->alpha, 1.0f);
  }
}

TEST(Colors, Conversions) {
  QColor q;
  TRGBColor tooRed{1.5f, 0.2f, 0.3f, 0.25f};
  ConvertRGBColorToQColor(&tooRed, &q);
  EXPECT_FLOAT_EQ(q.redF(), 1.0f);
  EXPECT_FLOAT_EQ(q.alphaF(), 1.0f);  // the TRGBColor's alpha is ignored
  EXPECT_EQ(tooRed.red, 1.0f);        // written back
  EXPECT_EQ(tooRed.green, 0.2f);

  TRGBColor tooGreen{0.5f, 1.5f, 0.0f, 1.0f};
  ConvertRGBColorToQColor(&tooGreen, &q);
  EXPECT_FLOAT_EQ(q.greenF(), 1.5f);  // no clamp on green
  EXPECT_EQ(tooGreen.green, 1.5f);

  CRGBColor c{65535, 32768, 0};
  ConvertRGBColorToQColor(&c, &q);
  EXPECT_FLOAT_EQ(q.redF(), 1.0f);
  EXPECT_FLOAT_EQ(q.greenF(), float(32768.0 / 65535.0));
  EXPECT_FLOAT_EQ(q.blueF(), 0.0f);

  PaletteColor entry;
  entry.red = 0;
  entry.green = 65535;
  entry.blue = 13107;  // 0.2
  entry.reserved[0] = 77;
  ConvertPaletteColorToQColor(&entry, &q);
  EXPECT_FLOAT_EQ(q.greenF(), 1.0f);
  EXPECT_FLOAT_EQ(q.blueF(), 0.2f);

  QColor source = QColor::fromRgbF(1.0f, 0.0f, 0.5f);
  CRGBColor back;
  ConvertQColorToRGBColor(&source, &back);
  EXPECT_EQ(back.red, 65535);
  EXPECT_EQ(back.green, 0);
  EXPECT_EQ(back.blue, static_cast<unsigned short>(source.blueF() * 65535.0f));

  ConvertQColorToPaletteColor(&source, &entry);
  EXPECT_EQ(entry.red, 65535);
  EXPECT_EQ(entry.reserved[0], 77);  // the further words stay

  TRGBColor rgb{0, 0, 0, 0.5f};
  ConvertQColorToRGBColor(&source, &rgb);
  EXPECT_FLOAT_EQ(rgb.blue, source.blueF());
  EXPECT_EQ(rgb.alpha, 0.5f);  // alpha kept

  // Extended components out of 0..1 clamp into 16 bits instead of wrapping.
  ConvertRGBColorToQColor(&tooGreen, &q);
  ConvertQColorToRGBColor(&q, &back);
  EXPECT_EQ(back.green, 65535);
}

TEST(DrawingFunctions, RectangleEdgesFollowTheTRectConvention) {
  // frameRect of the TRect (10, 10, 20, 20) outlines the QRect with corners
  // (10, 10) and (19, 19). (Qt strokes a QRect outline along its far edges
  // one pixel out, so the ink reaches column 20.)
  const auto outline = [](const QRect& r) { return Render([&](QPainter& p) { p.drawRect(r); }); };
  const QImage framed = Render([](QPainter& p) { frameRect(p, TRect(10, 10, 20, 20)); });
  EXPECT_EQ(framed, outline(QRect(QPoint(10, 10), QPoint(19, 19))));
  EXPECT_EQ(InkBounds(framed), QRect(QPoint(10, 10), QPoint(20, 20)));
  EXPECT_TRUE(IsWhite(framed, 15, 15));

  // A TRect made from a QRect keeps its inclusive corners, so it is drawn one
  // column and one row smaller than the QRect itself.
  const QRect q(5, 5, 10, 10);
  const QImage fromQRect = Render([&](QPainter& p) { frameRect(p, TRect(q)); });
  const QImage direct = Render([&](QPainter& p) { frameRect(p, &q); });
  EXPECT_EQ(direct, outline(q));
  EXPECT_EQ(InkBounds(fromQRect).size(), InkBounds(direct).size() - QSize(1, 1));

  // A QRectF by reference: truncated corners (0, 0) and (10, 10); by pointer
  // the rectangle itself.
  const QRectF f(0.7, 0.7, 9.6, 9.6);
  EXPECT_EQ(Render([&](QPainter& p) { frameRect(p, f); }), outline(QRect(QPoint(0, 0), QPoint(10, 10))));
  EXPECT_EQ(Render([&](QPainter& p) { frameRect(p, &f); }), Render([&](QPainter& p) { p.drawRect(f); }));
  EXPECT_EQ(Render([&](QPainter& p) { frameRect(p, f, &RGBblack, 0); }),
            outline(QRect(QPoint(0, 0), QPoint(10, 10))));

  // Fills: a TRect covers left .. right-1 in every form.
  for (int form = 0; form < 3; ++form) {
    const QImage filled = Render([&](QPainter& p) {
      p.setBrush(Qt::white);
      const TRect r(2, 3, 6, 8);
      if (form == 0) paintRect(p, r);
      if (form == 1) paintRect(p, &r, &RGBblue);
      if (form == 2) EraseRect(p, r, &RGBblue);
      EXPECT_EQ(p.brush().color(), QColor(Qt::white)) << form;
    });
    EXPECT_EQ(InkBounds(filled), QRect(QPoint(2, 3), QPoint(5, 7))) << form;
    EXPECT_EQ(filled.pixel(2, 3), form == 0 ? qRgb(0, 0, 0) : qRgb(0, 0, 255)) << form;
  }

  // paintRect of a QRectF pointer: truncated corners, the far ones included.
  const QRectF g(0.5, 1.5, 3.2, 3.9);
  const QImage fromF = Render([&](QPainter& p) { paintRect(p, &g); });
  EXPECT_EQ(InkBounds(fromF), QRect(QPoint(0, 1), QPoint(3, 5)));
}

TEST(DrawingFunctions, PenStateLeftByTheCalls) {
  // frameRect with a colour keeps colour and width; a following frameOval
  // with width 0 draws with both.
  QImage image = Render([](QPainter& p) {
    const TRect r(2, 2, 12, 12);
    frameRect(p, r, &RGBred, 3);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.pen().widthF(), 3.0);
    const TRect oval(20, 20, 36, 36);
    frameOval(p, &oval, 0);
    EXPECT_EQ(p.pen().widthF(), 3.0);
  });
  const QImage expectedOval = Render([](QPainter& p) {
    p.setPen(QPen(Qt::red, 3));
    p.drawEllipse(QRect(QPoint(20, 20), QPoint(35, 35)));
  });
  EXPECT_EQ(image.copy(18, 18, 22, 22), expectedOval.copy(18, 18, 22, 22));

  // drawLine with four floats, a width and a colour: colour kept, width back to 1.
  PenState s = PenAfter([](QPainter& p) { drawLine(p, 1.f, 1.f, 30.f, 1.f, 2.f, &RGBgreen); });
  EXPECT_EQ(s.color, QColor(Qt::green));
  EXPECT_EQ(s.width, 1.0);
  // Width 0 leaves the width as it was.
  s = PenAfter([](QPainter& p) {
    p.setPen(QPen(Qt::black, 4));
    drawLine(p, 1.f, 1.f, 30.f, 1.f, 0.f, static_cast<TRGBColor*>(nullptr));
  });
  EXPECT_EQ(s.width, 4.0);
  EXPECT_EQ(s.color, QColor(Qt::black));
  // The arc without colour sets the width back to 1; with a colour it keeps it.
  const QRect box(0, 0, 20, 20);
  s = PenAfter([&](QPainter& p) { frameArc(p, box, 0, 90, 5); });
  EXPECT_EQ(s.width, 1.0);
  s = PenAfter([&](QPainter& p) { frameArc(p, &box, 0, 90, &RGBblue, 5); });
  EXPECT_EQ(s.width, 5.0);
  EXPECT_EQ(s.color, QColor(Qt::blue));
  // RGBForeColor changes the colour only.
  s = PenAfter([](QPainter& p) {
    p.setPen(QPen(Qt::black, 2));
    CRGBColor c{0, 0, 65535};
    RGBForeColor(p, &c);
  });
  EXPECT_EQ(s.color, QColor(Qt::blue));
  EXPECT_EQ(s.width, 2.0);
  // Fills leave pen and brush alone.
  Render([](QPainter& p) {
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QBrush(Qt::blue, Qt::Dense4Pattern));
    fillCircle(p, 10.f, 10.f, 5.f, &RGBred);
    paintOval(p, TRect(0, 0, 5, 5));
    paintRect(p, TRect(0, 0, 5, 5), &RGBred);
    EXPECT_EQ(p.pen().color(), QColor(Qt::black));
    EXPECT_EQ(p.brush().style(), Qt::Dense4Pattern);
  });
}

// Each drawing function against the plain Qt call with the geometry it must use.
TEST(DrawingFunctions, ShapesMatchTheirQtGeometry) {
  struct Case {
    const char* name;
    Paint ours;
    Paint expected;
  };
  const std::vector<Case> cases = {
      {"centre-radius oval", [](QPainter& p) { frameOval(p, 10.f, 10.f, 2.5f, &RGBblack, 0); },
       [](QPainter& p) { p.drawEllipse(QRect(8, 8, 5, 5)); }},
      {"oval left of the origin",  // R(-12.5) = -13
       [](QPainter& p) {
         p.translate(20, 20);
         frameCircle(p, FPoint{-10.0, 0.0}, 2.5f, &RGBblack, 0);
       },
       [](QPainter& p) {
         p.translate(20, 20);
         p.drawEllipse(QRect(-13, -3, 5, 5));
       }},
      {"oval of a TRect", [](QPainter& p) { frameOval(p, TRect(4, 6, 30, 20)); },
       [](QPainter& p) { p.drawEllipse(QRect(QPoint(4, 6), QPoint(29, 19))); }},
      {"filled circle", [](QPainter& p) { paintCircle(p, 20.f, 20.f, 7.4f, &RGBred); },
       [](QPainter& p) {
         QPainterPath path;
         path.addEllipse(QRectF(13, 13, 15, 15));
         p.fillPath(path, Qt::red);
       }},
      {"filled oval in the brush colour",
       [](QPainter& p) {
         p.setBrush(QBrush(Qt::blue, Qt::Dense4Pattern));
         paintOval(p, QRect(3, 3, 20, 12));
       },
       [](QPainter& p) {
         QPainterPath path;
         path.addEllipse(QRectF(3, 3, 20, 12));
         p.fillPath(path, Qt::blue);
       }},
      {"quarter arc", [](QPainter& p) { frameArc(p, QRect(5, 5, 30, 30), 0, 90, 0); },
       [](QPainter& p) { p.drawArc(QRectF(5, 5, 30, 30), 0, 1440); }},
      {"arc angles truncated", [](QPainter& p) { frameArc(p, QRect(5, 5, 30, 30), 10.01f, 20.f, 0); },
       [](QPainter& p) { p.drawArc(QRectF(5, 5, 30, 30), 160, 159); }},
      {"cross at a QPoint", [](QPainter& p) { drawCross(p, QPoint(10, 10), 2.5f, 0); },
       [](QPainter& p) {
         p.drawLine(7, 10, 12, 10);
         p.drawLine(10, 7, 10, 12);
       }},
      {"coloured cross at floats", [](QPainter& p) { drawCross(p, 20.f, 20.f, &RGBblue, 6.f, 3.f); },
       [](QPainter& p) {
         p.setPen(QPen(Qt::blue, 3));
         p.drawLine(QLineF(14, 20, 26, 20));
         p.drawLine(QLineF(20, 14, 20, 26));
       }},
      {"line with truncated ends", [](QPainter& p) { drawLine(p, 1.9f, 2.9f, 30.7f, 20.2f, &RGBred); },
       [](QPainter& p) {
         p.setPen(Qt::red);
         p.drawLine(1, 2, 30, 20);
       }},
      {"line between points, wide", [](QPainter& p) { drawLine(p, QPointF(3, 30), QPointF(35, 4), 3.f, &RGBgreen); },
       [](QPainter& p) {
         p.setPen(QPen(Qt::green, 3));
         p.drawLine(QLineF(3, 30, 35, 4));
       }},
      {"text at truncated floats", [](QPainter& p) { drawText(p, 10.9f, 20.9f, "Ag", &RGBblack); },
       [](QPainter& p) { p.drawText(QPointF(10, 20), "Ag"); }},
  };
  for (const Case& c : cases) {
    const QImage ours = Render(c.ours);
    EXPECT_FALSE(InkBounds(ours).isNull()) << c.name;
    EXPECT_EQ(ours, Render(c.expected)) << c.name;
  }
}

TEST(DrawingFunctions, TextFontAndNullText) {
  Render([](QPainter& p) {
    const QFont before = p.font();
    drawText(p, 5.f, 20.f, "x", &RGBblack, -1, true);  // size -1: font untouched, bold ignored
    EXPECT_EQ(p.font(), before);
    drawText(p, QPointF(5, 30), QString("x"), static_cast<CRGBColor*>(nullptr), 14, true);
    EXPECT_EQ(p.font().pointSize(), 14);
    EXPECT_TRUE(p.font().bold());
    drawText(p, QPoint(5, 30), "x", &RGBred, 12, false);  // a bold font stays bold
    EXPECT_TRUE(p.font().bold());
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
  });
  const QImage nothing = Render([](QPainter& p) {
    drawText(p, 5.f, 20.f, static_cast<const char*>(nullptr), &RGBblack);
  });
  EXPECT_TRUE(InkBounds(nothing).isNull());

  Render([](QPainter& p) {
    EXPECT_EQ(stringwidth(p, nullptr), 0);
    const QRect box = QFontMetrics(p.font()).boundingRect("Quorin");
    EXPECT_EQ(stringwidth(p, "Quorin"), box.width());
    EXPECT_GT(stringwidth(p, "WWW"), stringwidth(p, "i"));
  });
}

namespace {

// A widget that draws with the widget forms from its paint event.
class CrossWidget : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    drawLine(this, 2.f, 2.f, 30.f, 2.f);
    drawCross(this, QPoint(20, 20), 4.f, 0.f);
    TRGBColor red = RGBred;
    drawLine(this, QPoint(2, 35), QPoint(30, 35), 1.f, &red);
  }
};

}  // namespace

TEST(DrawingFunctions, WidgetFormsOpenTheirOwnPainter) {
  EnsureApplication();
  CrossWidget widget;
  widget.resize(40, 40);
  QImage image = WhiteCanvas(40, 40);
  widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(image.pixel(10, 2), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(20, 17), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(24, 20), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(10, 35), qRgb(255, 0, 0));
  EXPECT_TRUE(IsWhite(image, 20, 10));
}

// Not a check: draws one of everything for a person to look at
// (QUORIN_SCREENSHOT_DIR=/some/dir).
TEST(DrawingFunctions, Gallery) {
  const QImage gallery = Render(
      [](QPainter& p) {
        p.fillRect(0, 0, 240, 160, Qt::white);
        frameRect(p, TRect(10, 10, 60, 50), &RGBred, 2);
        paintRect(p, TRect(70, 10, 110, 50), &RGBblue);
        frameOval(p, 140.f, 30.f, 20.f, &RGBgreen, 3);
        paintOval(p, 200.f, 30.f, 20.f, &RGBorange);
        frameArc(p, QRect(10, 70, 50, 50), 0, 270, 4);
        drawLine(p, 70.f, 70.f, 120.f, 120.f, 2.f, &RGBpurple);
        drawCross(p, 150.f, 95.f, &RGBmoss, 15.f, 3.f);
        drawText(p, 180.f, 100.f, "Quorin", &RGBdarkred, 12, true);
        drawCircle(p, FPoint{30.0, 140.0}, 12.f, &RGBcyan, 1);
        fillCircle(p, FPoint{70.0, 140.0}, 12.f, &RGBpink);
        EraseRect(p, TRect(100, 130, 140, 150), &RGBGrey);
      },
      240, 160);
  SaveScreenshot(gallery, "drawing-functions");
  EXPECT_FALSE(InkBounds(gallery).isNull());
}
