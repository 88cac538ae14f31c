// The image as a drawn object: handles, drag and corner resize, zoom clicks
// and wheel, the disc-averaged probes (against numpy) and the histogram.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <vector>

#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Pixel (x, y) = (x * x + 3 * y) % 11 - 2.5, imaginary part (2x + y) % 5.
std::unique_ptr<TImage> ProbeImage(bool complex) {
  const int W = 9, H = 7;
  std::vector<float> values(size_t(W) * H * (complex ? 2 : 1));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float re = float((x * x + 3 * y) % 11) - 2.5f, im = float((2 * x + y) % 5);
      if (complex) {
        values[2 * (y * W + x)] = re;
        values[2 * (y * W + x) + 1] = im;
      } else {
        values[y * W + x] = re;
      }
    }
  return std::make_unique<TImage>(W, H, values.data(), 90.0f, complex ? ComplexFloatData : FloatData);
}

QMouseEvent Press(double x, double y) {
  return QMouseEvent(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

QMouseEvent Move(double x, double y) {
  return QMouseEvent(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

} // namespace

TEST(ImageProbes, DiscMeansMatchNumpy) {
  // tests/image/fixtures/make_probe_reference.py: x, y, r, points, real, amplitude, phase, imaginary.
  struct Row {
    int x, y, r, points;
    double real, amplitude, phase, imaginary;
  };
  const Row rows[] = {
      {4, 3, 0, 1, 0.5, 1.118034, 1.107149, 1},
      {4, 3, 1, 5, 0.9, 3.404812, 1.505795, 2},
      {4, 3, 2, 13, 2.423077, 4.344008, 1.243478, 2.153846},
      {0, 0, 2, 6, 0.5, 2.962544, 1.550227, 2},
      {8, 6, 1, 3, 0.1666667, 1.939865, 1.950259, 1},
  };
  auto complex = ProbeImage(true);
  auto real = ProbeImage(false);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << " r " << row.r);
    EXPECT_NEAR(complex->GetPixelReal(row.x, row.y, row.r), row.real, 1e-5);
    EXPECT_NEAR(complex->GetPixelAmplitude(row.x, row.y, row.r), row.amplitude, 1e-5);
    EXPECT_NEAR(complex->GetPixelPhase(row.x, row.y, row.r), row.phase, 1e-5);
    EXPECT_NEAR(complex->GetPixelImag(row.x, row.y, row.r), row.imaginary, 1e-5);
    // A real image: its value is its amplitude, phase and imaginary part are 0.
    EXPECT_NEAR(real->GetPixelAmplitude(row.x, row.y, row.r), row.real, 1e-5);
    EXPECT_NEAR(real->GetPixelPhase(row.x, row.y, row.r), 0.0, 1e-6);
    EXPECT_EQ(real->GetPixelImag(row.x, row.y, row.r), 0.0f);
  }
  EXPECT_TRUE(std::isnan(real->GetPixelReal(1, 1, -1)));
  // Float positions on whole pixels agree with the whole-pixel probes inside the image.
  EXPECT_NEAR(complex->GetPixelReal(4.0f, 3.0f, 1), 0.9, 1e-5);
  EXPECT_NEAR(complex->GetPixelImag(4.0f, 3.0f, 1), 2.0, 1e-5);
  EXPECT_EQ(real->GetPixelImag(4.0f, 3.0f, 1), 0.0f);
}

TEST(ImageProbes, FourierSpaceProbesAreCentredAndWrap) {
  auto image = ProbeImage(false);
  image->mRealSpace = false;
  // Centred coordinates: (w/2, h/2) = (4, 3) is array element (0, 0).
  EXPECT_NEAR(image->GetPixelReal(4, 3, 0), -2.5, 1e-6);
  // (0, 0) is the element (-4, -3) wrapped: (5, 4).
  EXPECT_NEAR(image->GetPixelReal(0, 0, 0), float((25 + 12) % 11) - 2.5f, 1e-6);
}

TEST(ImageHistogram, BinsAndRefusals) {
  std::vector<float> values(10);
  for (int i = 0; i < 10; ++i) values[i] = float(i);
  TImage image(10, 1, values.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> histogram(image.Histogram(10, 0.0f, 9.0f));
  ASSERT_TRUE(histogram);
  EXPECT_EQ(histogram->Width(), 11);
  EXPECT_EQ(histogram->Height(), 1);
  const float* bins = histogram->GetArray()->data;
  EXPECT_EQ(bins[0], 1.0f);
  EXPECT_EQ(bins[9], 1.0f);
  EXPECT_EQ(bins[10], 0.0f);

  // Both -1: the data range.
  std::unique_ptr<TImage> automatic(image.Histogram(4, -1.0f, -1.0f));
  ASSERT_TRUE(automatic);
  float total = 0.0f;
  for (int i = 0; i < 5; ++i) total += automatic->GetArray()->data[i];
  EXPECT_EQ(total, 10.0f);

  CapturingMessageSink sink;
  EXPECT_EQ(image.Histogram(1, 0.0f, 9.0f), nullptr);
  EXPECT_EQ(image.Histogram(10, 5.0f, 5.0f), nullptr);
  EXPECT_EQ(sink.messages().size(), 2);
}

TEST(ImageObject, HandlesOnlyOnASelectedImage) {
  TImage image(200, 100, nullptr, 90.0f, FloatData);
  image.mRect = QRect(QPoint(50, 50), QPoint(250, 150));
  QPoint corner(51, 51);
  EXPECT_TRUE(image.InObject(corner));
  EXPECT_EQ(image.mDragPart, 1); // a move, not a resize
  image.Select(true);
  corner = QPoint(51, 48);
  EXPECT_TRUE(image.InObject(corner));
  EXPECT_EQ(image.mDragPart, 2);
  EXPECT_EQ(image.mDragStart[0], 250);
  EXPECT_EQ(image.mDragStart[1], 150);
  QPoint far(300, 300);
  EXPECT_FALSE(image.InObject(far));
  EXPECT_EQ(image.mDragPart, 0);
}

TEST(ImageObject, DraggingTheTopLeftHandleKeepsTheAspect) {
  TImage image(200, 100, nullptr, 90.0f, FloatData);
  image.mRect = QRect(QPoint(100, 100), QPoint(300, 200));
  image.Select(true);
  QPoint handle(100, 100);
  ASSERT_TRUE(image.InHandles(handle));
  QMouseEvent press = Press(100, 100);
  image.mousePressEvent(&press, 0);
  QMouseEvent move = Move(100, 90);
  EXPECT_TRUE(image.mouseMoveEvent(&move, 0));
  EXPECT_EQ(image.mRect.left(), 80); // 20 pixels wider to the left for 10 up
  EXPECT_EQ(image.mRect.top(), 90);
  EXPECT_EQ(image.mRect.bottomRight(), QPoint(300, 200));
  EXPECT_NEAR(image.mMagnification, 221.0 / 200.0, 1e-6);
}

TEST(ImageObject, ZoomClicksAndWheel) {
  struct Click {
    bool shift, option;
    float factor;
  };
  static bool shift = false, option = false;
  SetImageZoomModifierQueries([] { return shift; }, [] { return option; });
  const Click clicks[] = {{false, false, 1.1f}, {true, false, 2.0f}, {false, true, 1.0f / 1.1f}, {true, true, 0.5f}};
  for (const Click& c : clicks) {
    TImage image(100, 100, nullptr, 90.0f, FloatData);
    image.mRect = QRect(0, 0, 100, 100);
    shift = c.shift;
    option = c.option;
    QMouseEvent press = Press(10, 10);
    EXPECT_TRUE(image.mousePressEvent(&press, 1));
    EXPECT_NEAR(image.mMagnification, c.factor, 1e-6);
  }
  SetImageZoomModifierQueries(nullptr, nullptr);

  TImage image(100, 50, nullptr, 90.0f, FloatData);
  image.mRect = QRect(QPoint(0, 0), QPoint(100, 50));
  QWheelEvent step(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  image.wheelEvent(&step);
  EXPECT_NEAR(image.mMagnification, std::sqrt(1.2), 1e-6);
  EXPECT_EQ(image.mRect.width() - 1, 110); // nearest(100 x 1.095) wide, about the old centre
  const float before = image.mMagnification;
  QWheelEvent tiny(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 10), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  image.wheelEvent(&tiny); // 1.2^(10/240) differs from 1 by less than 0.01
  EXPECT_EQ(image.mMagnification, before);
}

TEST(ImageObject, InfoTextAndDisplayWithoutWindows) {
  TImage image(512, 256, nullptr, 90.0f, FloatData);
  image.SetName("test");
  char text[256];
  image.GetObjectInfoText(text);
  EXPECT_STREQ(text, "Image: \ntest\nWidth = 512\nHeight = 256");
  // No window maker registered: nothing opens, the image stays the caller's.
  image.SetDisplayType(kDisplayRGB);
  image.Display(nullptr, nullptr);
  EXPECT_EQ(image.GetWindow(), nullptr);
}
