// The application clipboard: one object at a time, its window, and the
// cached pixmap.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "gui/TClipBoard.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "tests/app/PanelTestSupport.h"

namespace {

// An object that tells when it is deleted.
class Watched : public TObject {
public:
  explicit Watched(bool* deleted) : mDeleted(deleted) { SetObjectRect(10, 20, 60, 50); }
  ~Watched() override { *mDeleted = true; }
  using TObject::Draw;
  void Draw(QPainter& p) override { p.fillRect(*GetObjectRect(), Qt::blue); }

private:
  bool* mDeleted;
};

} // namespace

TEST(ClipBoard, KeepsOnlyTheLastObject) {
  bool firstDeleted = false, secondDeleted = false;
  AddObjectToClipBoard(new Watched(&firstDeleted));
  AddObjectToClipBoard(new Watched(&secondDeleted));
  EXPECT_TRUE(firstDeleted);
  EXPECT_FALSE(secondDeleted);
  EXPECT_EQ(gClipBoard->Count(), 1);
  TRect r;
  gClipBoard->GetClipBoardRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 60);

  gClipBoard->DrawClipBoard();
  QPixmap* first = gClipBoard->Pixmap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), QSize(50, 30));
  gClipBoard->DrawClipBoard();
  EXPECT_EQ(gClipBoard->Pixmap(), first); // same size: reused

  gClipBoard->Clear();
  EXPECT_TRUE(secondDeleted);
  DisplayClipboard(); // empty: nothing
  EXPECT_EQ(gClipBoard->Count(), 0);
}

TEST(ClipBoard, ShowingItOpensAWindowAndEmptiesIt) {
  bool deleted = false;
  AddObjectToClipBoard(new Watched(&deleted));
  TWindow* window = gClipBoard->Display();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().contains("Application Clipboard"), true);
  EXPECT_EQ(window->geometry().topLeft(), QPoint(200, 200));
  EXPECT_EQ(window->geometry().size(), QSize(50, 30));
  EXPECT_EQ(gClipBoard->Count(), 0);
  EXPECT_TRUE(deleted);
  SaveScreenshot(window, "clipboard_window");
  delete window;

  // An image object is shown at its display picture's size, whatever its rectangle.
  std::vector<float> pixels(512 * 512, 1.0f);
  auto* image = new TImage(512, 512, pixels.data(), 90.0f, FloatData);
  image->mDisplayed = true;
  image->Update(true);
  image->SetObjectRect(0, 0, 100, 100);
  AddObjectToClipBoard(image);
  window = gClipBoard->Display();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->geometry().size(), QSize(512, 512));
  delete window;
}

TEST(ClipBoard, ImageObjectDrawsItsPictureUnscaled) {
  auto* picture = new QImage(4, 3, QImage::Format_RGB32);
  picture->fill(QColor(0, 128, 255));
  TImageObject object(picture);
  EXPECT_EQ(object.GetObjectRect()->left(), 0);
  EXPECT_EQ(object.GetObjectRect()->right(), 4);
  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    object.Draw(p);
  }
  EXPECT_EQ(QColor(target.pixel(3, 2)), QColor(0, 128, 255));
  EXPECT_EQ(QColor(target.pixel(4, 2)), QColor(Qt::white));
  EXPECT_EQ(QColor(target.pixel(3, 3)), QColor(Qt::white));
}

// An image of a stack or a volume on the clipboard brings its owner: the
// clipboard deletes that copy, all its images, when cleared, whether or not
// the image was marked as the stack's, and leaves the source alone. The
// image count tells; under LeakSanitizer a leak fails the run as well.
TEST(ClipBoard, ClearingDeletesTheStackOrVolumeOfAnImageItHolds) {
  TImageStack source;
  for (int k = 0; k < 3; ++k) {
    std::vector<float> pixels(16, float(k));
    source.AddImage(new TImage(4, 4, pixels.data(), 90.0f, FloatData));
  }
  for (bool markedAsTheStacks : {false, true}) {
    SCOPED_TRACE(markedAsTheStacks);
    const int32_t before = TImage::numberOfAllocatedImages;
    auto* copy = new TImageStack(&source, static_cast<const Volume*>(nullptr));
    TImage* first = copy->GetImage(0);
    ASSERT_NE(first, nullptr);
    if (markedAsTheStacks) first->mOwnedByList = false;
    AddObjectToClipBoard(first);
    EXPECT_EQ(TImage::numberOfAllocatedImages, before + 3);
    gClipBoard->Clear();
    EXPECT_EQ(TImage::numberOfAllocatedImages, before);
    EXPECT_EQ(gClipBoard->Count(), 0);
  }
  ASSERT_EQ(source.NumberOfImages(), 3);
  EXPECT_EQ(source.GetImage(2)->GetArray()->data[15], 2.0f);

  // The shown section of a volume copy; and two images of one stack, whose
  // stack goes once. Replacing the content clears it the same way.
  const int32_t before = TImage::numberOfAllocatedImages;
  auto* volume = new TImage3D(4, 4, 3, RealArraySpace, 90.0f);
  AddObjectToClipBoard(volume->currentImage);
  auto* twice = new TImageStack(&source, static_cast<const Volume*>(nullptr));
  AddObjectToClipBoard(twice->GetImage(0));
  EXPECT_EQ(TImage::numberOfAllocatedImages, before + 3);
  gClipBoard->Objects()->AddObject(twice->GetImage(1));
  gClipBoard->Clear();
  EXPECT_EQ(TImage::numberOfAllocatedImages, before);
}

