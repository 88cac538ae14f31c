#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "ImageTestSupport.h"
#include "image/TImage.h"

TEST(ImageCoordinates, RectangularImageDrawnAtTwiceItsSize) {
  TImage image(20, 20, nullptr, 90.0f, FloatData);
  image.mRect.setCoords(10, 20, 10 + 40 - 1, 20 + 40 - 1);
  QPoint p(30, 40);
  image.ScreenToObject(p);
  EXPECT_EQ(p, QPoint(10, 10));
  EXPECT_FLOAT_EQ(image.mMagnification, 2.0f);
  image.ObjectToScreen(p);
  EXPECT_EQ(p, QPoint(30, 40));
  QPointF f(31.0, 41.0);
  image.ScreenToObject(f);
  EXPECT_DOUBLE_EQ(f.x(), 10.5);
  TRect r(10, 20, 50, 60);
  image.ScreenToObject(r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 20);
  image.ObjectToScreen(r);
  EXPECT_EQ(r.right, 50);
}

TEST(ImageCoordinates, ObliqueAxes) {
  const int h = 10;
  struct Case {
    float gamma;
    double x, y;
    int column, row;
  };
  const Case cases[] = {
      {60.0f, 0, h, int(std::lround(h * 0.5)), int(std::lround(h * std::sqrt(3.0) / 2))},
      {120.0f, 0, h, 0, int(std::lround(h * std::sqrt(3.0) / 2))},
      {120.0f, 0, 0, int(std::lround(h * 0.5)), 0},
  };
  for (const Case& c : cases) {
    TImage image(10, h, nullptr, c.gamma, FloatData);
    const TRect display = image.imageRect();
    image.mRect.setCoords(0, 0, display.right - 1, display.bottom - 1);  // drawn at scale 1
    QPoint p(int(c.x), int(c.y));
    image.ObjectToScreen(p);
    EXPECT_EQ(p, QPoint(c.column, c.row)) << c.gamma;
    QPointF back(p);
    image.ScreenToObject(back);
    EXPECT_NEAR(back.y(), c.y, 0.6) << c.gamma;
    FPoint exact{3.25, 4.5};
    image.ObjectToScreen(exact);
    image.ScreenToObject(exact);
    EXPECT_NEAR(exact.x, 3.25, 1e-9);
    EXPECT_NEAR(exact.y, 4.5, 1e-9);
  }
}

TEST(ImageDrawing, DrawsIntoTheObjectRectangleWithFrameAndHandles) {
  EnsureGuiApplication();
  auto image = RealImage(20, 10, {});
  for (int i = 0; i < 200; ++i) image->mArray->data[i] = float(i % 20);
  image->SetObjectRect(30, 30, 69, 49);
  image->Select(true);
  QImage canvas(100, 80, QImage::Format_RGB32);
  canvas.fill(Qt::blue);
  {
    QPainter painter(&canvas);
    image->Draw(painter);
  }
  EXPECT_TRUE(image->mDisplayed);
  EXPECT_EQ(canvas.pixel(30, 30), qRgb(0, 255, 0));  // handle on the corner
  EXPECT_EQ(canvas.pixel(33, 33), qRgb(0, 255, 0));  // 3 pixels to every side
  EXPECT_EQ(canvas.pixel(34, 34) == qRgb(0, 255, 0), false);
  EXPECT_EQ(canvas.pixel(50, 30), qRgb(255, 0, 0));  // red frame between the handles
  const QRgb inside = canvas.pixel(66, 40);          // bright end of the ramp
  EXPECT_GT(qGray(inside), 200);
  EXPECT_EQ(canvas.pixel(80, 60), qRgb(0, 0, 255));  // outside untouched
}

TEST(ImageDrawing, FitUsesThePhysicalAspectAndClipsSources) {
  EnsureGuiApplication();
  TImage image(10, 10, nullptr, 90.0f, FloatData);
  image.mCalibrationX = 1.0f;
  image.mCalibrationY = 2.0f;
  image.mPhysicalWidth = 10.0f;
  image.mPhysicalHeight = 20.0f;
  QImage canvas(100, 100, QImage::Format_RGB32);
  QPainter painter(&canvas);
  TRect destination(0, 0, 100, 100);
  image.Draw(painter, destination, true);
  // Corrected size 5 x 10 fitted into 100 x 100: 50 x 100, centred.
  EXPECT_EQ(image.mRect, QRect(QPoint(25, 0), QPoint(74, 99)));

  TImage plain(10, 10, nullptr, 90.0f, FloatData);
  TRect large(-5, -5, 50, 50), target(0, 0, 20, 20);
  plain.Draw(painter, large, target, false);
  EXPECT_EQ(plain.mRect, QRect(QPoint(0, 0), QPoint(19, 19)));
}

TEST(ImageDrawing, OffScreenRenderingHasEvenSize) {
  EnsureGuiApplication();
  TImage image(101, 51, nullptr, 90.0f, FloatData);
  const QImage picture = image.qImage();
  EXPECT_EQ(picture.width(), 100);
  EXPECT_EQ(picture.height(), 50);
  EXPECT_NE(image.getPixels(), nullptr);
}

TEST(ImageDrawing, ShiftMovesTheRectangle) {
  TImage image(4, 4, nullptr, 90.0f, FloatData);
  image.Shift(3, -2);
  EXPECT_EQ(image.mRect, QRect(QPoint(3, -2), QPoint(7, 2)));
  image.ChangeMagnification(2.0f);
  EXPECT_FLOAT_EQ(image.mMagnification, 2.0f);
  EXPECT_EQ(image.mRect, QRect(QPoint(1, -4), QPoint(9, 4)));
}
