// Copy, Paste and Paste Into of the image window through the application
// clipboard.

#include <gtest/gtest.h>

#include <QAction>

#include "gui/TClipBoard.h"
#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

class ImageWindowClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gClipBoard->Clear();
  }
  void TearDown() override {
    gClipBoard->Clear();
    SetImageWindowDialogs(ImageWindowDialogs());
    CloseAllImageWindows();
  }
};

TObject* ClipboardObject() { return gClipBoard->Count() > 0 ? gClipBoard->Objects()->GetListObject(0) : nullptr; }

} // namespace

TEST_F(ImageWindowClipboardTest, CopyAndPasteAnImageOpensAnUntitledCopy) {
  TImageWindow* window = DisplayInWindow(IndexImage(32, 16, "source"));
  window->SetSelection(RectSelection(window, 4, 2, 8, 6));
  window->handleCommand(int(FourCharCode("copy")));
  auto* copied = static_cast<TImage*>(ClipboardObject());
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->Width(), 8);
  EXPECT_EQ(copied->GetArray()->data[0], 2.0f * 32 + 4);

  window->handleCommand(int(FourCharCode("past")));
  ASSERT_EQ(ImageWindows().size(), 2);
  TImage* pasted = ImageWindows().last()->GetImage();
  EXPECT_EQ(pasted->GetName(), "untitled");
  EXPECT_EQ(pasted->Width(), 8);
  EXPECT_EQ(gClipBoard->Count(), 1); // Paste leaves the clipboard as it was

  // Cut removes the selection and leaves the clipboard alone.
  window->SetSelection(RectSelection(window, 0, 0, 4, 4));
  window->handleCommand(int(FourCharCode("cut ")));
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_EQ(ClipboardObject(), copied);
}

TEST_F(ImageWindowClipboardTest, PastedObjectsMoveTwentyPixels) {
  TImageWindow* source = DisplayInWindow(IndexImage(64, 64));
  auto* object = new TObject();
  object->mRect = QRect(10, 10, 5, 5);
  source->AddObject(object);
  // Objects added to an image window do not become its current object.
  EXPECT_EQ(source->GetCurrentObject(), nullptr);
  object->Select(true);
  source->handleCommand(int(FourCharCode("copy")));
  ASSERT_EQ(gClipBoard->Count(), 1);

  TImageWindow* target = DisplayInWindow(IndexImage(64, 64));
  target->handleCommand(int(FourCharCode("past")));
  ASSERT_TRUE(target->GetDisplayList());
  ASSERT_EQ(target->GetDisplayList()->count, 1);
  TObject* pasted = target->GetDisplayList()->GetListObject(0);
  EXPECT_EQ(pasted->mRect.topLeft(), QPoint(30, 30));
  EXPECT_TRUE(pasted->IsSelected());
  // Pasting, unlike adding, makes the pasted object current.
  EXPECT_EQ(target->GetCurrentObject(), pasted);
}

TEST_F(ImageWindowClipboardTest, PasteIntoNeedsASmallerRasterImage) {
  TImageWindow* window = DisplayInWindow(IndexImage(100, 200, "large"));
  gClipBoard->Objects()->AddObject(IndexImage(100, 100, "equal width"));
  EXPECT_FALSE(PasteIntoPossible(window->GetImage()));
  gClipBoard->Clear();
  gClipBoard->Objects()->AddObject(IndexImage(50, 50, "small"));
  EXPECT_TRUE(PasteIntoPossible(window->GetImage()));
  gFrontWindow = window;
  window->on_actionEditMenuAboutToShow();
  QAction* pasteInto = TestApplication()->FindAction("actionPasteInto");
  EXPECT_EQ(pasteInto->text(), "Paste Into Image");
  EXPECT_TRUE(pasteInto->isEnabled());

  window->handleCommand(int(FourCharCode("PAST")));
  ASSERT_TRUE(window->GetDisplayList());
  TObject* floating = window->GetDisplayList()->GetListObject(0);
  ASSERT_TRUE(floating && floating->IsImage());
  EXPECT_TRUE(floating->IsSelected());
  EXPECT_EQ(window->GetCurrentObject(), floating);
  EXPECT_EQ(ImageWindows().size(), 1);
}

TEST_F(ImageWindowClipboardTest, CopyingAStackImageAsksAndCancelLeavesTheClipboardEmpty) {
  const int before = TImage::numberOfAllocatedImages;
  auto* stack = new TImageStack();
  for (int i = 0; i < 3; ++i) stack->AddImage(IndexImage(8, 8));
  TImageWindow* window = DisplayInWindow(stack->GetImage(0));
  int answer = -1;
  ImageWindowDialogs dialogs;
  dialogs.chooseCopyWhat = [&answer](QWidget*) { return answer; };
  SetImageWindowDialogs(dialogs);
  window->handleCommand(int(FourCharCode("copy")));
  EXPECT_EQ(gClipBoard->Count(), 0);

  answer = 1; // the whole stack: its first image stands for it
  window->handleCommand(int(FourCharCode("copy")));
  auto* copied = static_cast<TImage*>(ClipboardObject());
  ASSERT_TRUE(copied && copied->mImageStack);
  EXPECT_EQ(copied->mImageStack->NumberOfImages(), 3);
  EXPECT_NE(copied->mImageStack, stack);
  // Clearing the clipboard deletes the copied stack, which deletes its images.
  gClipBoard->Clear();
  EXPECT_EQ(TImage::numberOfAllocatedImages, before + 3);
  // So does a new copy replacing it.
  window->handleCommand(int(FourCharCode("copy")));
  ASSERT_EQ(gClipBoard->Count(), 1);
  window->handleCommand(int(FourCharCode("copy")));
  gClipBoard->Clear();
  EXPECT_EQ(TImage::numberOfAllocatedImages, before + 3);
}
