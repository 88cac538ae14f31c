#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <functional>

#include "DrawingTestSupport.h"
#include "core/drawing/ShadedPrimitives.h"

namespace {

// The brightest pixel of a row, by the sum of its components.
int BrightestColumn(const QImage& image, int y, int from, int to) {
  int best = from, bestSum = -1;
  for (int x = from; x <= to; ++x) {
    const QRgb c = image.pixel(x, y);
    const int sum = qRed(c) + qGreen(c) + qBlue(c);
    if (sum > bestSum) {
      bestSum = sum;
      best = x;
    }
  }
  return best;
}

}  // namespace

TEST(ShadeCylinder, BandWidthAndDirection) {
  const QColor grey(100, 100, 100);
  struct Case {
    const char* name;
    std::function<void(QPainter&)> paint;
    QRect ink;
  };
  const Case cases[] = {
      // Vertical segment: horizontal offset of half the thickness...
      {"TPoint, vertical", [&](QPainter& p) { shadeCylinder(p, TPoint(20, 5), TPoint(20, 15), 4.f, grey); },
       QRect(QPoint(18, 5), QPoint(21, 14))},
      // ...and of the whole thickness in the int form.
      {"int, vertical", [&](QPainter& p) { shadeCylinder(p, 20, 5, 20, 15, 4.f, grey); },
       QRect(QPoint(16, 5), QPoint(23, 14))},
      // Horizontal segment: the offset is vertical.
      {"FPoint, horizontal", [&](QPainter& p) { shadeCylinder(p, FPoint{5, 20}, FPoint{25, 20}, 6.f, grey); },
       QRect(QPoint(5, 17), QPoint(24, 22))},
  };
  for (const Case& c : cases) EXPECT_EQ(InkBounds(Render(c.paint)), c.ink) << c.name;
}

TEST(ShadeCylinder, LitAlongTheSegmentDarkAtTheEdges) {
  const CylinderShades shades = CylinderShadesOf(QColor::fromRgbF(0.9f, 0.5f, 0.1f));
  EXPECT_FLOAT_EQ(shades.centre.redF(), 1.0f);  // capped
  // (QColor keeps 16 bits per component.)
  EXPECT_NEAR(shades.centre.greenF(), 0.6f, 1e-4);
  EXPECT_NEAR(shades.centre.blueF(), 0.12f, 1e-4);
  EXPECT_NEAR(shades.edge.redF(), 0.405f, 1e-4);
  EXPECT_NEAR(shades.edge.greenF(), 0.225f, 1e-4);
  EXPECT_NEAR(shades.edge.blueF(), 0.045f, 1e-4);

  TRGBColor colour{0.9f, 0.5f, 0.1f, 1.0f};
  const QImage image = Render([&](QPainter& p) {
    p.setPen(QPen(Qt::green, 3));
    p.setBrush(Qt::yellow);
    shadeCylinder(p, FPoint{5, 20}, FPoint{35, 20}, 20.f, &colour);
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    EXPECT_EQ(p.brush().color(), QColor(Qt::yellow));
  });
  // Across the band (a column), brightest at the segment, darkest at the edges.
  int brightestRow = 0, brightestGreen = -1;
  for (int y = 10; y < 30; ++y)
    if (qGreen(image.pixel(20, y)) > brightestGreen) {
      brightestGreen = qGreen(image.pixel(20, y));
      brightestRow = y;
    }
  EXPECT_NEAR(brightestRow, 20, 1);
  const QRgb centre = image.pixel(20, brightestRow), edge = image.pixel(20, 10);
  EXPECT_GE(qRed(centre), 245);
  EXPECT_NEAR(qGreen(centre), 153, 6);
  EXPECT_LT(qGreen(edge), qGreen(centre) - 50);
  EXPECT_NEAR(qRed(edge), 0.405 * 255, 15);
}

TEST(ShadeOval, GeometryOfTheHighlight) {
  // The radius is half the width, the centre R from the left and top edges.
  OvalHighlight h = OvalHighlightOf(0, 0, 11, 1.0f, nullptr);
  EXPECT_EQ(h.radius, 5);
  EXPECT_EQ(h.centre, QPointF(5, 5));
  EXPECT_EQ(h.focal, h.centre);

  FPoint3D light(1, 0, 1);
  h = OvalHighlightOf(10, 10, 40, 1.0f, &light);
  EXPECT_NEAR(h.focal.x() - h.centre.x(), 20 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(h.focal.y(), h.centre.y(), 1e-12);
  h = OvalHighlightOf(10, 10, 40, 0.5f, &light);
  EXPECT_NEAR(h.focal.x() - h.centre.x(), 10 / std::sqrt(2.0), 1e-9);

  // Light from above (positive y) moves the highlight up the screen.
  FPoint3D above(0, 2, 0);
  h = OvalHighlightOf(0, 0, 40, 1.0f, &above);
  EXPECT_NEAR(h.focal.y() - h.centre.y(), -20, 1e-9);

  // A light along the line of sight keeps the highlight at the centre.
  FPoint3D headOn(0, 0, 1);
  h = OvalHighlightOf(0, 0, 40, 1.0f, &headOn);
  EXPECT_EQ(h.focal, h.centre);
}

TEST(ShadeOval, RendersTheHighlightAndDarkensTheCallersColour) {
  FPoint3D light(1, 0, 1);
  TRGBColor blue{0.2f, 0.3f, 0.9f, 1.0f};
  const QRect box(10, 10, 80, 80);
  const QImage image = Render(
      [&](QPainter& p) {
        p.setBrush(Qt::yellow);
        shadeOval(p, &box, &blue, &light);
        EXPECT_EQ(p.brush().color(), QColor(Qt::yellow));
      },
      100, 100);
  // The white highlight sits R/sqrt(2) right of the centre (50, 50).
  EXPECT_NEAR(BrightestColumn(image, 50, 11, 89), 50 + 40 / std::sqrt(2.0), 2.0);
  EXPECT_GT(qRed(image.pixel(78, 50)), 225);
  EXPECT_TRUE(IsWhite(image, 5, 50));  // outside the ellipse
  EXPECT_FLOAT_EQ(blue.blue, 0.9f);    // the TRGBColor form works on a copy

  QColor mine = QColor::fromRgbF(0.8f, 0.4f, 0.2f);
  Render([&](QPainter& p) { shadeOval(p, QRect(0, 0, 20, 20), mine, nullptr); });
  EXPECT_NEAR(mine.redF(), 0.2f, 1e-3);
  EXPECT_NEAR(mine.greenF(), 0.1f, 1e-3);
  EXPECT_NEAR(mine.blueF(), 0.05f, 1e-3);

  // Without a light the highlight is at the centre; the rim is a quarter of the colour.
  CRGBColor red{65535, 0, 0};
  const QImage centred = Render([&](QPainter& p) { shadeOval(p, TRect(0, 0, 40, 40), &red, nullptr); });
  EXPECT_NEAR(BrightestColumn(centred, 20, 1, 38), 20, 1);
  EXPECT_LT(qRed(centred.pixel(1, 20)), 100);  // toward 0.25 x 255 at the rim
  EXPECT_EQ(qGreen(centred.pixel(1, 20)), 0);
}

TEST(ShadedPrimitives, Gallery) {
  FPoint3D light(1, 1, 1);
  const QImage gallery = Render(
      [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        TRGBColor bond{0.6f, 0.6f, 0.6f, 1};
        shadeCylinder(p, FPoint{40, 40}, FPoint{160, 40}, 14.f, &bond);
        shadeCylinder(p, FPoint{40, 40}, FPoint{100, 130}, 14.f, &bond);
        shadeCylinder(p, FPoint{160, 40}, FPoint{100, 130}, 14.f, &bond);
        TRGBColor oxygen = RGBred, metal{0.3f, 0.5f, 1.0f, 1};
        CRGBColor gold{65535, 50000, 0};
        shadeOval(p, QRect(15, 15, 50, 50), &oxygen, &light);
        shadeOval(p, QRect(135, 15, 50, 50), &metal, &light);
        shadeOval(p, TRect(70, 100, 130, 160), &gold, &light);
      },
      200, 170);
  SaveScreenshot(gallery, "shaded-primitives");
  EXPECT_FALSE(InkBounds(gallery).isNull());
}
