// Balls that shadeOval draws from images of them must give the pixels of
// their direct fills (DirectBallShading), on every device and painter state.

#include <gtest/gtest.h>

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "DrawingTestSupport.h"
#include "core/drawing/ShadedPrimitives.h"

namespace {

// A background that no ball matches by chance: a ramp in red and green
// across and down, with a checker of blue squares.
void PaintBallBackground(QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int blue = ((x / 7 + y / 5) % 2) ? 200 : 30;
      image.setPixelColor(x, y, QColor(x * 255 / image.width(), y * 255 / image.height(), blue));
    }
}

struct ShadedBall {
  QRect rect;
  QColor colour;
  bool lit;
};

// A ball as a structure window draws it, by the overload a case names.
enum class BallForm { QRectRef, QRectPtr, TRectRef, TRectPtr, TRGB, CRGB };

QColor DrawOneBall(QPainter& p, const ShadedBall& ball, BallForm form) {
  FPoint3D light(-1.3f, 0.7f, 4.0f);
  FPoint3D* l = ball.lit ? &light : nullptr;
  QColor colour = ball.colour;
  const QRect& r = ball.rect;
  const TRect t(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  TRGBColor rgb{float(colour.redF()), float(colour.greenF()), float(colour.blueF()), float(colour.alphaF())};
  CRGBColor c16{colour.rgba64().red(), colour.rgba64().green(), colour.rgba64().blue()};
  switch (form) {
    case BallForm::QRectRef: shadeOval(p, r, colour, l); break;
    case BallForm::QRectPtr: shadeOval(p, &r, colour, l); break;
    case BallForm::TRectRef: shadeOval(p, t, colour, l); break;
    case BallForm::TRectPtr: shadeOval(p, &t, colour, l); break;
    case BallForm::TRGB: shadeOval(p, r, &rgb, l); break;
    case BallForm::CRGB: shadeOval(p, &t, &c16, l); break;
  }
  return colour;
}

constexpr int kCanvasWidth = 480, kCanvasHeight = 360;

// Each kind of ball (at most 40 pixels across, at most 8 kinds) inside the
// canvas, across each of its edges and wholly off it, no two overlapping.
std::vector<ShadedBall> BallsApart(const std::vector<ShadedBall>& kinds) {
  std::vector<ShadedBall> balls;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const int w = kinds[k].rect.width(), h = kinds[k].rect.height(), column = 30 + 55 * int(k), row = 10 + 45 * int(k);
    const QPoint places[] = {{column, 60},        {column + 3, 150},         {column, -h / 2},
                             {column, kCanvasHeight - h / 2}, {-w / 2, row}, {kCanvasWidth - w / 2, row},
                             {kCanvasWidth + 20, row}, {-60, -60 - row}};
    for (const QPoint& at : places) balls.push_back({QRect(at, kinds[k].rect.size()), kinds[k].colour, kinds[k].lit});
  }
  return balls;
}

// Each kind at the same few places, so that they pile up: the later ones
// over the rims and the interiors of the earlier ones.
std::vector<ShadedBall> BallsPiledUp(const std::vector<ShadedBall>& kinds) {
  std::vector<ShadedBall> balls;
  for (const ShadedBall& kind : kinds)
    for (const QPoint& at : {QPoint(13, 17), QPoint(20, 22), QPoint(200, 100), QPoint(-7, 300)})
      balls.push_back({QRect(at, kind.rect.size()), kind.colour, kind.lit});
  return balls;
}

struct BallPicture {
  QImage image;
  std::vector<QColor> colours;  // each call's colour afterwards
};

BallPicture PaintBalls(const std::vector<ShadedBall>& balls, BallForm form, QImage::Format format, bool antialiased,
              const std::function<void(QPainter&)>& setUp = {}) {
  EnsureApplication();
  BallPicture picture{QImage(kCanvasWidth, kCanvasHeight, format), {}};
  PaintBallBackground(picture.image);
  QPainter p(&picture.image);
  p.setRenderHint(QPainter::Antialiasing, antialiased);
  if (setUp) setUp(p);
  for (const ShadedBall& ball : balls) picture.colours.push_back(DrawOneBall(p, ball, form));
  return picture;
}

BallPicture PaintBallsDirect(const std::vector<ShadedBall>& balls, BallForm form, QImage::Format format, bool antialiased,
                    const std::function<void(QPainter&)>& setUp = {}) {
  DirectBallShading direct;
  return PaintBalls(balls, form, format, antialiased, setUp);
}

int BallChannelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// Whether (x, y) lies more than 1.5 pixels inside one of the balls.
bool InsideABall(const std::vector<ShadedBall>& balls, int x, int y) {
  for (const ShadedBall& b : balls) {
    const double a = b.rect.width() / 2.0, c = b.rect.height() / 2.0;
    const double dx = (x + 0.5 - b.rect.left() - a) / (a - 1.5), dy = (y + 0.5 - b.rect.top() - c) / (c - 1.5);
    if (a > 1.5 && c > 1.5 && dx * dx + dy * dy < 1.0) return true;
  }
  return false;
}

// Where the two pictures differ: by at most `rim` levels in a channel, and
// only outside the interiors of the balls (more than 1.5 pixels inside).
// A ball drawn from its image may differ from its fill by one level at an
// antialiased rim (the premultiplied image is rounded once more); where the
// rims of piled-up balls meet the differences add up.
std::string BallDifferences(const QImage& direct, const QImage& drawn, const std::vector<ShadedBall>& balls, int rim) {
  if (direct.size() != drawn.size() || direct.format() != drawn.format()) return "different images";
  int rims = 0, inner = 0, worst = 0;
  QString first;
  for (int y = 0; y < direct.height(); ++y)
    for (int x = 0; x < direct.width(); ++x) {
      const int d = BallChannelDifference(direct.pixel(x, y), drawn.pixel(x, y));
      if (d == 0) continue;
      worst = std::max(worst, d);
      const bool inside = InsideABall(balls, x, y);
      (inside ? inner : rims) += 1;
      if (first.isEmpty() && (inside || d > rim))
        first = QString("first at (%1, %2): %3 against %4").arg(x).arg(y).arg(direct.pixel(x, y), 8, 16).arg(drawn.pixel(x, y), 8, 16);
    }
  if (inner == 0 && worst <= rim) return {};
  return QString("%1 inner and %2 rim pixels differ, by up to %3; %4").arg(inner).arg(rims).arg(worst).arg(first).toStdString();
}

const std::vector<ShadedBall>& BallKinds() {
  static const std::vector<ShadedBall> kinds = {
      {QRect(0, 0, 4, 4), QColor(255, 0, 0), true},        {QRect(0, 0, 6, 6), QColor(0, 90, 255), true},
      {QRect(0, 0, 7, 7), QColor(20, 200, 40), false},     {QRect(0, 0, 13, 13), QColor(250, 200, 10), true},
      {QRect(0, 0, 24, 24), QColor(128, 128, 128), true},  {QRect(0, 0, 31, 19), QColor(200, 60, 160), true},
      {QRect(0, 0, 40, 40), QColor(90, 30, 10, 140), true}, {QRect(0, 0, 2, 2), QColor(0, 0, 0), false},
  };
  return kinds;
}

}  // namespace

TEST(ShadedBallImages, GiveThePixelsOfTheDirectFill) {
  struct Case {
    const char* name;
    BallForm form;
    QImage::Format format;
    bool antialiased;
    bool piledUp;
    int rim;  // the levels a channel may differ by
  };
  const Case cases[] = {
      {"crystal window: QRect&, aliased, RGB32", BallForm::QRectRef, QImage::Format_RGB32, false, false, 0},
      {"piled up, QRect*, aliased, premultiplied", BallForm::QRectPtr, QImage::Format_ARGB32_Premultiplied, false, true, 0},
      {"TRect&, antialiased, RGB32", BallForm::TRectRef, QImage::Format_RGB32, true, false, 1},
      {"TRect*, antialiased, premultiplied", BallForm::TRectPtr, QImage::Format_ARGB32_Premultiplied, true, false, 1},
      {"TRGBColor, antialiased, RGBX8888", BallForm::TRGB, QImage::Format_RGBX8888, true, false, 1},
      {"CRGBColor, aliased, premultiplied RGBA8888", BallForm::CRGB, QImage::Format_RGBA8888_Premultiplied, false, false, 0},
      {"non-premultiplied ARGB32 (filled)", BallForm::QRectRef, QImage::Format_ARGB32, true, true, 0},
      {"piled up, antialiased", BallForm::QRectRef, QImage::Format_RGB32, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ShadedBall> balls = c.piledUp ? BallsPiledUp(BallKinds()) : BallsApart(BallKinds());
    const BallPicture direct = PaintBallsDirect(balls, c.form, c.format, c.antialiased);
    const BallPicture drawn = PaintBalls(balls, c.form, c.format, c.antialiased);
    // Piled up, a translucent ball shows the rims under it through its interior.
    EXPECT_EQ(BallDifferences(direct.image, drawn.image, c.piledUp && c.rim > 0 ? std::vector<ShadedBall>{} : balls, c.rim), "");
    EXPECT_EQ(drawn.colours, direct.colours);  // the caller's colour darkened alike, drawn or not
    SaveScreenshot(drawn.image, QString("shaded-ball-images-%1").arg(int(&c - cases)));
  }
}

TEST(ShadedBallImages, SmallBallsAllOverAWindowSizedPicture) {
  // The rasterizer's coverage of a small antialiased ball changes a little
  // with its place; balls from 3 pixels across keep within a level of
  // their fills anywhere on a picture the size of a large window.
  EnsureApplication();
  QImage canvas(1600, 1000, QImage::Format_RGB32);
  canvas.fill(QColor(40, 160, 220));
  for (bool antialiased : {false, true}) {
    std::vector<ShadedBall> balls;
    for (int size : {2, 3, 4, 5, 6, 8, 12})
      for (int i = 0; i < 40; ++i)
        balls.push_back({QRect(7 + 61 * ((i * 13 + size) % 26), 3 + 43 * ((i * 7 + size * 3) % 23) + size, size, size),
                         QColor(200, 60, 30), i % 2 == 0});
    QImage direct = canvas, drawn = canvas;
    {
      DirectBallShading reference;
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing, antialiased);
      for (const ShadedBall& ball : balls) DrawOneBall(p, ball, BallForm::QRectRef);
    }
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
    for (const ShadedBall& ball : balls) DrawOneBall(p, ball, BallForm::QRectRef);
    p.end();
    EXPECT_EQ(BallDifferences(direct, drawn, balls, antialiased ? 1 : 0), "") << (antialiased ? "antialiased" : "aliased");
  }
}

TEST(ShadedBallImages, PaintersTheImagesWouldNotMatchGetTheFill) {
  struct Case {
    const char* name;
    QImage::Format format;
    std::function<void(QPainter&)> setUp;
  };
  const Case cases[] = {
      {"rotated", QImage::Format_RGB32, [](QPainter& p) { p.rotate(20); }},
      {"scaled", QImage::Format_RGB32, [](QPainter& p) { p.scale(1.5, 1.5); }},
      {"half-pixel translation", QImage::Format_RGB32, [](QPainter& p) { p.translate(0.5, 0.25); }},
      {"whole-pixel translation", QImage::Format_RGB32, [](QPainter& p) { p.translate(7, -3); }},
      {"elliptic clip", QImage::Format_RGB32,
       [](QPainter& p) {
         QPainterPath clip;
         clip.addEllipse(QRectF(10.3, 5.7, 120.4, 90.2));
         p.setClipPath(clip);
       }},
      {"multiply", QImage::Format_RGB32, [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
      {"half opacity", QImage::Format_RGB32, [](QPainter& p) { p.setOpacity(0.5); }},
      {"brush origin", QImage::Format_RGB32, [](QPainter& p) { p.setBrushOrigin(3, 2); }},
      {"16-bit channels", QImage::Format_RGBA64, {}},
      {"30-bit colour", QImage::Format_A2RGB30_Premultiplied, {}},
  };
  const std::vector<ShadedBall> balls = BallsPiledUp(BallKinds());
  for (const Case& c : cases)
    for (bool antialiased : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (antialiased ? ", antialiased" : ", aliased"));
      const BallPicture direct = PaintBallsDirect(balls, BallForm::QRectRef, c.format, antialiased, c.setUp);
      const BallPicture drawn = PaintBalls(balls, BallForm::QRectRef, c.format, antialiased, c.setUp);
      // The rims of the piled-up balls meet (whole-pixel translation).
      EXPECT_EQ(BallDifferences(direct.image, drawn.image, {}, antialiased ? 2 : 0), "");
    }
}

TEST(ShadedBallImages, ManyKindsAndLargeBallsStayRight) {
  // More kinds than the images kept for a thread (in number and in bytes):
  // each drawn three times, interleaved, so the cache starts afresh between
  // a ball's uses.
  std::vector<ShadedBall> balls;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5000; ++i)
      balls.push_back({QRect(i % 150, (i * 7) % 110, 3 + i % 5, 3 + i % 5), QColor::fromHsv(i % 360, 255, 100 + i % 150), true});
    for (int i = 0; i < 160; ++i)
      balls.push_back({QRect(i % 60 - 20, i % 40 - 10, 100 + i % 29, 100 + i % 29), QColor(i, 255 - i, 128), true});
  }
  const BallPicture direct = PaintBallsDirect(balls, BallForm::QRectRef, QImage::Format_RGB32, false);
  const BallPicture drawn = PaintBalls(balls, BallForm::QRectRef, QImage::Format_RGB32, false);
  EXPECT_EQ(BallDifferences(direct.image, drawn.image, {}, 0), "");
}

TEST(ShadedBallImages, EachThreadDrawsWithItsOwnImages) {
  const std::vector<ShadedBall> balls = BallsApart(BallKinds());
  const BallPicture direct = PaintBallsDirect(balls, BallForm::TRectRef, QImage::Format_ARGB32_Premultiplied, true);
  std::vector<BallPicture> drawn(4);
  std::vector<std::thread> threads;
  for (BallPicture& picture : drawn)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) picture = PaintBalls(balls, BallForm::TRectRef, QImage::Format_ARGB32_Premultiplied, true);
    });
  for (std::thread& t : threads) t.join();
  for (const BallPicture& picture : drawn) EXPECT_EQ(BallDifferences(direct.image, picture.image, balls, 1), "");
}
