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
