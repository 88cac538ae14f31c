// The image window as an object and a view: titles, tags and numbers, the
// finders, the first sizes on a 1440 x 900 screen, the re-fit, the
// conversions and the off-screen pictures.

#include <gtest/gtest.h>

#include <QLabel>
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
#include "script/interpreter/InterpreterState.h"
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

// SetName in a script names the image of a window tag and titles its window;
// a stack gives the name to its current image.
TEST_F(ImageWindowObjectTest, ScriptSetNameTitlesTheWindow) {
  TImageWindow* a = DisplayInWindow(IndexImage(16, 16, "Test"));
  const QString tag = QString::fromLatin1(a->GetWindowTag());
  const std::string script = "SetName(" + tag.toStdString() + ", \"probe\");";
  ASSERT_TRUE(ExecuteScript(script.data(), long(script.size())));
  EXPECT_EQ(a->GetImage()->GetName(), "probe");
  EXPECT_EQ(a->windowTitle(), tag + " : probe");

  auto* volume = new TImage3D(8, 8, 3, RealArraySpace, 90.0f);
  auto* stack = new TImageStack(volume);
  delete volume;
  stack->Display();
  auto* window = dynamic_cast<TImageWindow*>(stack->mWindow);
  ASSERT_NE(window, nullptr);
  const QString stackTag = QString::fromLatin1(window->GetWindowTag());
  const std::string named = "SetName(" + stackTag.toStdString() + ", \"series\");";
  ASSERT_TRUE(ExecuteScript(named.data(), long(named.size())));
  EXPECT_EQ(stack->mName, "series");
  EXPECT_EQ(stack->mCurrentImage->GetName(), "series");
  EXPECT_EQ(window->windowTitle(), stackTag + " : series");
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

namespace {

// The magnification after the window's content is resized to the size given.
double MagnificationAfterResize(TImageWindow* window, int width, int height) {
  window->resize(width, height);
  return window->mMagnification;
}

} // namespace

TEST_F(ImageWindowObjectTest, ResizingFitsTheImageUntilTheUserChoosesAMagnification) {
  TImageWindow* window = DisplayInWindow(IndexImage(200, 100, "zoomed"));
  ASSERT_FALSE(window->MagnificationChosen());
  // Not zoomed by the user: every resize fits the image.
  EXPECT_NEAR(MagnificationAfterResize(window, 400, 200), 2.0, 1e-6);
  EXPECT_NEAR(MagnificationAfterResize(window, 300, 300), 1.5, 1e-6);

  // Zoomed by the user (the tools, the wheel and pinch all zoom this way):
  // the zoom survives resizing, the pan too.
  ASSERT_TRUE(window->ZoomAbout(QPointF(0, 0), 2.0));
  EXPECT_TRUE(window->MagnificationChosen());
  window->mHorizontalOffset = -30.0;
  EXPECT_NEAR(MagnificationAfterResize(window, 250, 120), 3.0, 1e-6);
  EXPECT_NEAR(MagnificationAfterResize(window, 640, 480), 3.0, 1e-6);
  EXPECT_DOUBLE_EQ(window->mHorizontalOffset, -30.0);
  EXPECT_EQ(window->GetImageRect(), QRect(-30, 0, 600, 300));

  // A magnification set directly is kept as well.
  window->SetMagnification(0.75f);
  EXPECT_NEAR(MagnificationAfterResize(window, 500, 500), 0.75, 1e-6);

  // Resetting the zoom returns to fitting.
  window->ResetPanAndZoom();
  EXPECT_FALSE(window->MagnificationChosen());
  EXPECT_NEAR(MagnificationAfterResize(window, 400, 400), 2.0, 1e-6);
}

TEST_F(ImageWindowObjectTest, TheWindowShowsItsMagnification) {
  const struct {
    double magnification;
    const char* text;
  } cases[] = {{1.0, "Zoom 100%"}, {2.5, "Zoom 250%"},   {std::sqrt(1.2), "Zoom 110%"}, {16.0, "Zoom 1600%"},
               {0.5, "Zoom 50%"},  {1.0 / 3, "Zoom 33.3%"}, {1.0 / 1024, "Zoom 0.0977%"}};
  for (const auto& c : cases) EXPECT_EQ(TImageWindow::MagnificationText(c.magnification), c.text) << c.magnification;

  // The read-out follows the view: the fit of a new window, a zoom, a resize.
  TImageWindow* window = DisplayInWindow(IndexImage(200, 100, "shown"));
  QLabel* readout = window->findChild<QLabel*>("magnificationReadout");
  ASSERT_TRUE(readout);
  window->grab();
  EXPECT_EQ(readout->text(), TImageWindow::MagnificationText(window->mMagnification));
  EXPECT_TRUE(readout->isVisible());
  window->resize(400, 200);
  ASSERT_TRUE(window->ZoomAbout(QPointF(0, 0), 1.5));
  window->grab();
  EXPECT_EQ(readout->text(), "Zoom 300%");
  // In the lower left corner, inside the window.
  EXPECT_EQ(readout->geometry().bottom(), window->height() - 1);
  EXPECT_EQ(readout->x(), 0);
  SaveWindowScreenshot(*window, "image_window_magnification_readout");
  // The pictures of the window (Save Screen, copy) are the image alone.
  const QImage picture = window->qImage();
  // (the image is bright there, the read-out dark)
  EXPECT_GT(qGray(picture.pixel(2, picture.height() - 2)), 200);
  EXPECT_LT(qGray(window->grab().toImage().pixel(1, window->height() - 2)), 150);
}

TEST_F(ImageWindowObjectTest, NewWindowsOpenWithinTheAvailableScreen) {
  const QRect screen(0, 0, 1440, 900);
  ASSERT_EQ(screenRect(), screen);
  const struct {
    const char* name;
    int width, height;
    float rotation;          // clockwise degrees, 0 for none
    QPoint remembered;       // (-1, -1): the cascade position
    QPoint cascade;
  } cases[] = {
      {"rotated, cascaded near the corner", 1300, 800, 30.0f, QPoint(-1, -1), QPoint(900, 600)},
      {"remembered place and zoom off screen", 2000, 1500, 0.0f, QPoint(1300, 800), QPoint(160, 140)},
      {"rotated, remembered place", 1200, 700, 45.0f, QPoint(400, 300), QPoint(160, 140)},
  };
  for (const auto& c : cases) {
    TImage* image = IndexImage(c.width, c.height, c.name);
    if (c.rotation != 0.0f) image->RotateClockWise(c.rotation);
    const double aspect = double(image->mWidth) / image->mHeight;
    if (c.remembered.x() != -1) {
      image->mWindowPosition[0] = c.remembered.x();
      image->mWindowPosition[1] = c.remembered.y();
      image->mWindowMagnification = 1.0f;
    }
    gWindowPosition = c.cascade;
    TImageWindow* window = DisplayInWindow(image);
    ASSERT_TRUE(window) << c.name;
    const QRect g = window->geometry(), framed = window->frameGeometry();
    EXPECT_TRUE(screen.contains(framed)) << c.name << ": " << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                         << framed.height();
    // The proportions stay, and the whole image is shown.
    EXPECT_NEAR(double(g.width()) / g.height(), aspect, 0.02 * aspect) << c.name;
    window->grab();
    EXPECT_LE(window->GetImageRect().width(), g.width() + 1) << c.name;
    EXPECT_LE(window->GetImageRect().height(), g.height() + 1) << c.name;
  }
}
