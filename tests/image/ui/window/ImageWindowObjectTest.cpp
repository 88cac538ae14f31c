// The image window as an object and a view: titles, tags and numbers, the
// finders, the first sizes on a 1440 x 900 screen, the re-fit, the
// conversions and the off-screen pictures.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <memory>

#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "core/drawing/TObject.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ImageWindowObjectTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

TImage* UntitledImage() {
  TImage* image = IndexImage(64, 64);
  image->SetName(QString());
  return image;
}

} // namespace

TEST_F(ImageWindowObjectTest, UntitledWindowsAreNumberedAndTheNumbersComeFree) {
  TImageWindow* first = DisplayInWindow(UntitledImage());
  TImageWindow* second = DisplayInWindow(UntitledImage());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->windowTitle(), "A0 : untitled");
  EXPECT_EQ(second->windowTitle(), "A1 : untitled 1");
  EXPECT_EQ(first->GetWindowType(), FourCharCode("iwnd"));
  EXPECT_EQ(ImageWindows().size(), 2);

  delete first;
  TImageWindow* third = DisplayInWindow(UntitledImage());
  EXPECT_EQ(third->windowTitle(), "A0 : untitled");
  EXPECT_EQ(third->GetWindowNumber(), 0);
}

TEST_F(ImageWindowObjectTest, TagsTakenByAnotherWindowGiveTheFirstFreeOne) {
  TImageWindow* holder = DisplayInWindow(IndexImage(32, 32, "holder"));
  holder->SetWindowTag(7);
  EXPECT_STREQ(holder->GetWindowTag(), "A7");
  EXPECT_EQ(holder->GetImage()->mWindowTag, 7);

  CapturingMessageSink sink;
  TImage* image = IndexImage(32, 32, "second");
  image->mWindowTag = 7;
  TImageWindow* second = DisplayInWindow(image);
  EXPECT_STREQ(second->GetWindowTag(), "A0");
  EXPECT_TRUE(sink.messages().isEmpty());

  // Asking for a held tag by SetWindowTag does not take it from its holder.
  second->SetWindowTag(7);
  EXPECT_STREQ(second->GetWindowTag(), "A0");
  EXPECT_STREQ(holder->GetWindowTag(), "A7");
  EXPECT_EQ(second->windowTitle(), "A0 : second");

  second->AssignWindowTag(600);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages().first(), "Please use a window tag in the range 0-499");
  EXPECT_STREQ(second->GetWindowTag(), "A499");
}

TEST_F(ImageWindowObjectTest, FindersMatchTagsAndNames) {
  TImageWindow* a = DisplayInWindow(IndexImage(16, 16, "Test"));
  TImage* fromFile = IndexImage(16, 16, "picture");
  fromFile->mHasFile = true;
  fromFile->mFilePath = "/data/Pic.tif";
  TImageWindow* b = DisplayInWindow(fromFile);
  b->SetWindowTag(12);
  ASSERT_STREQ(a->GetWindowTag(), "A0");

  EXPECT_EQ(FindImageWithWindowTag("a0"), a->GetImage());
  EXPECT_EQ(FindImageWithWindowTag("A12"), b->GetImage());
  EXPECT_EQ(FindImageWithWindowTag("A1"), nullptr);
  b->SetWindowTag(123456);
  EXPECT_STREQ(b->GetWindowTag(), "A499");
  EXPECT_EQ(FindImageWithWindowTag("a499"), b->GetImage());
  EXPECT_EQ(FindImageWithWindowTag("A4990"), nullptr);
  EXPECT_EQ(FindImageWithWindowName("test"), a->GetImage());
  EXPECT_EQ(FindImageWithWindowName("pic.tif"), b->GetImage());
  EXPECT_EQ(FindImageWithWindowName("other"), nullptr);
}

TEST_F(ImageWindowObjectTest, RememberedPositionOfASmallImageScalesTheWindowUp) {
  TImage* image = IndexImage(40, 30);
  image->mWindowPosition[0] = 100;
  image->mWindowPosition[1] = 120;
  auto* window = new TImageWindow(image, nullptr);
  EXPECT_EQ(window->size(), QSize(80, 60));
  EXPECT_EQ(window->pos(), QPoint(100, 120));
  EXPECT_EQ(image->GetWindow(), window);
}

TEST_F(ImageWindowObjectTest, IdealSizesOnA1440By900Screen) {
  struct Case {
    int width, height;
    int expectedWidth, expectedHeight;
    double magnification;
  };
  const Case cases[] = {
      {512, 512, 512, 512, 1.0},   {8000, 100, 1312, 16, 0.164}, {64, 64, 128, 128, 2.0},
      {100, 100, 128, 128, 1.28},  {3000, 3000, 780, 780, 0.26}, {10, 1000, 7, 780, 0.78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto* window = new TImageWindow(IndexImage(c.width, c.height), nullptr);
    window->mMagnification = 1.0;
    TPoint unused;
    const TPoint size = window->GetIdealSize(unused);
    EXPECT_EQ(int(size.h), c.expectedWidth);
    EXPECT_EQ(int(size.v), c.expectedHeight);
    EXPECT_NEAR(window->mMagnification, c.magnification, 1e-9);
    delete window;
  }
}

TEST_F(ImageWindowObjectTest, ZoomOutWidensANarrowImageRectangle) {
  TImageWindow* window = DisplayInWindow(IndexImage(10, 300));
  window->mMagnification = 1.0;
  window->SetImageRect(QRect(0, 0, 10, 300));
  window->DoZoomOut();
  EXPECT_EQ(window->size(), QSize(16, 480));
  EXPECT_NEAR(window->mMagnification, 1.6, 1e-6);
  EXPECT_EQ(window->mHorizontalOffset, 0.0);
  EXPECT_FALSE(window->GetImage()->mSizeChanged);

  // A rectangle that fits is left at its size, the magnification kept.
  TImageWindow* fits = DisplayInWindow(IndexImage(200, 100));
  fits->mMagnification = 1.0;
  fits->SetImageRect(QRect(0, 0, 200, 100));
  fits->DoZoomOut();
  EXPECT_EQ(fits->size(), QSize(200, 100));
  EXPECT_EQ(fits->mMagnification, 1.0);
}

TEST_F(ImageWindowObjectTest, PointsRoundOrTruncateByTheirType) {
  TImageWindow* window = DisplayInWindow(IndexImage(100, 100));
  window->mMagnification = 2.0;
  window->mHorizontalOffset = window->mVerticalOffset = 0.0;
  TPoint p(10.4, 20.6);
  window->WindowToImagePoint(p);
  EXPECT_EQ(p.h, 5.0);
  EXPECT_EQ(p.v, 10.0);
  QPoint q(10, 20);
  window->WindowToImagePoint(q);
  EXPECT_EQ(q, QPoint(5, 10));
  QPoint r(11, 21); // 5.5, 10.5 truncate
  window->ScreenToObject(r);
  EXPECT_EQ(r, QPoint(5, 10));
  FPoint f{11.0, 21.0};
  window->WindowToImagePoint(f);
  EXPECT_DOUBLE_EQ(f.x, 5.5);
  window->ImageToWindowPoint(f);
  EXPECT_DOUBLE_EQ(f.x, 11.0);
}

TEST_F(ImageWindowObjectTest, ConversionsTakeEachAxisFromItsOwnOffset) {
  TImageWindow* window = DisplayInWindow(IndexImage(100, 100));
  window->mMagnification = 2.0;
  window->mHorizontalOffset = 10.0;
  window->mVerticalOffset = 21.0;
  QPoint p(15, 26);
  window->WindowToImagePoint(p);
  EXPECT_EQ(p, QPoint(2, 2));
  FPoint f{1.0, 2.0};
  window->ImageToWindowPoint(f);
  EXPECT_DOUBLE_EQ(f.x, 12.0);
  EXPECT_DOUBLE_EQ(f.y, 25.0);
  TRect t(15, 26, 16, 30);  // 2.5, 2.5, 3, 4.5 round to the nearest
  window->WindowToImageRect(t);
  EXPECT_EQ(QRect(QPoint(t.left, t.top), QPoint(t.right, t.bottom)), QRect(QPoint(3, 3), QPoint(3, 5)));
  QRect q;
  q.setCoords(1, 2, 3, 4);
  window->ObjectToScreen(q);
  EXPECT_EQ(q, QRect(QPoint(12, 25), QPoint(16, 29)));
}

TEST_F(ImageWindowObjectTest, ObliqueImagesAreShearedAndRoundTrip) {
  TImage* image = IndexImage(100, 80);
  image->mGamma = 120.0f;
  TImageWindow* window = DisplayInWindow(image);
  window->mMagnification = 1.0;
  window->mHorizontalOffset = window->mVerticalOffset = 0.0;
  // Row ny maps x to itself; row 0 to x + 0.5 ny.
  FPoint bottom{30.0, 80.0}, top{30.0, 0.0};
  window->ImageToWindowPoint(bottom);
  window->ImageToWindowPoint(top);
  EXPECT_NEAR(bottom.x, 30.0, 1e-9);
  EXPECT_NEAR(top.x, 70.0, 1e-9);
  EXPECT_NEAR(bottom.y, 80.0 * std::sin(120.0 * M_PI / 180.0), 1e-9);
  FPoint back = top;
  window->WindowToImagePoint(back);
  EXPECT_NEAR(back.x, 30.0, 1e-9);
  EXPECT_NEAR(back.y, 0.0, 1e-9);
}

TEST_F(ImageWindowObjectTest, RealSpaceImagesAreDrawnAtTheirPhysicalAspect) {
  TImage* image = IndexImage(100, 100);
  image->mCalibrationX = 1.0f;
  image->mCalibrationY = 2.0f;
  image->mPhysicalWidth = 100.0f;
  image->mPhysicalHeight = 200.0f;
  image->mCalibrationUnit = kAngstrom;
  TImageWindow* window = DisplayInWindow(image);
  window->resize(400, 400);
  window->mMagnification = 1.0;
  window->mHorizontalOffset = window->mVerticalOffset = 0.0;
  window->grab();
  const QRect r = window->GetImageRect();
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(r.right(), 100);
  EXPECT_EQ(r.height(), 202);
  EXPECT_EQ((r.top() + r.bottom()) / 2, 50);
}

TEST_F(ImageWindowObjectTest, PicturesHaveEvenSizes) {
  TImageWindow* window = DisplayInWindow(IndexImage(300, 200));
  window->resize(301, 201);
  std::unique_ptr<QPixmap> picture(window->getPixmap());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), QSize(300, 200));
  // The whole image fills the picture: the last pixel is white.
  const QImage image = picture->toImage();
  EXPECT_GT(qGray(image.pixel(298, 198)), 200);
  EXPECT_LT(qGray(image.pixel(1, 1)), 30);
}

TEST_F(ImageWindowObjectTest, ClosingTheWindowOfAStackImageDeletesTheStack) {
  const int before = TImage::numberOfAllocatedImages;
  auto* stack = new TImageStack();
  for (int i = 0; i < 3; ++i) stack->AddImage(IndexImage(16, 16));
  TImage* shown = stack->GetImage(0);
  ASSERT_EQ(shown->GetType(), FourCharCode("stkI"));
  TImageWindow* window = DisplayInWindow(shown);
  ASSERT_TRUE(window);
  delete window;
  EXPECT_EQ(TImage::numberOfAllocatedImages, before);
}

TEST_F(ImageWindowObjectTest, ClosingTheWindowOfASectionDeletesItsVolume) {
  const int64_t bytesBefore = TImage::sizeOfAllocatedImages;
  const int imagesBefore = TImage::numberOfAllocatedImages;
  auto* volume = new TImage3D(8, 6, 4, RealArraySpace, 90.0f);
  volume->SetCurrentPosition(2);
  TImage* section = volume->currentImage;
  ASSERT_TRUE(section);
  ASSERT_EQ(section->GetType(), FourCharCode("sect"));
  TImageWindow* window = DisplayInWindow(section);
  ASSERT_TRUE(window);
  // A copy of a section is an image of its own, owned by nobody.
  auto* copy = static_cast<TImage*>(section->Copy());
  EXPECT_EQ(copy->GetType(), FourCharCode("imag"));
  delete copy;
  delete window;
  // The volume went, and with it the section (AddressSanitizer sees a double
  // delete or a leak here).
  EXPECT_EQ(TImage::numberOfAllocatedImages, imagesBefore);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, bytesBefore);
}
