// Views of an image as a table and back, and Create Table from an image window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "app/CommandDispatch.h"
#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "gui/TTable.h"
#include "app/ViewAsCommands.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

class ImageWindowTableTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* table = qobject_cast<TTable*>(widget)) {
        table->setModified(false);
        delete table;
      }
    CloseAllImageWindows();
    gFrontWindow = nullptr;
  }
};

// Makes the window the one the view-as commands act on.
void MakeActive(TWindow* window) {
  gFrontWindow = window;
  window->activateWindow();
  QApplication::setActiveWindow(window);
  FlushEvents();
}

TTable* OnlyTable() {
  TTable* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* table = qobject_cast<TTable*>(widget)) found = table;
  return found;
}

} // namespace

TEST_F(ImageWindowTableTest, ViewAsTableAndBackKeepsTagValuesAndTheModifiedFlag) {
  TImage* image = IndexImage(6, 4, "lattice");
  image->mWindowTag = 333;
  TImageWindow* window = DisplayInWindow(image);
  ASSERT_EQ(QString::fromLatin1(window->GetWindowTag()), "A333");
  window->setModified(true);
  QPointer<TImageWindow> gone(window);
  MakeActive(window);

  bool enabled = false;
  ASSERT_TRUE(TestApplication()->GetCommandStatus(FourCharCode("tble"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("tble")));
  FlushEvents();
  EXPECT_TRUE(gone.isNull());
  TTable* table = OnlyTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(QString::fromLatin1(table->GetWindowTag()), "A333");
  EXPECT_EQ(table->windowTitle(), "A333 : lattice");
  EXPECT_EQ(table->text(3, 5), "23.0000"); // four decimals for 0 .. 23
  EXPECT_TRUE(table->isModified()); // closing it still asks
  // The finders see table windows.
  EXPECT_EQ(FindImageWithWindowTag("A333"), table->GetImage());

  // Back to a raster image window under the same tag, with the same pixels.
  MakeActive(table);
  QPointer<TTable> tableGone(table);
  ASSERT_TRUE(HandleQuorinCommand(FourCharCode("rast")));
  FlushEvents();
  EXPECT_TRUE(tableGone.isNull());
  ASSERT_EQ(ImageWindows().size(), 1);
  TImageWindow* back = ImageWindows().first();
  EXPECT_EQ(QString::fromLatin1(back->GetWindowTag()), "A333");
  EXPECT_EQ(back->GetImage()->GetArray()->data[23], 23.0f);
  EXPECT_TRUE(back->isModified());
}

TEST_F(ImageWindowTableTest, CreateTableOpensACopyBesideTheWindow) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "source"));
  window->setModified(false);
  gFrontWindow = window;
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(FourCharCode("TBLE"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("TBLE"))));
  TTable* table = OnlyTable();
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->windowTitle().endsWith(" : Table from Image source")) << table->windowTitle().toStdString();
  EXPECT_NE(QString::fromLatin1(table->GetWindowTag()), QString::fromLatin1(window->GetWindowTag()));
  EXPECT_GT(table->geometry().left(), window->geometry().right());
  EXPECT_EQ(ImageWindows().size(), 1);
  EXPECT_EQ(window->GetImage()->GetName(), "source");
  SaveWindowScreenshot(*table, "table_from_image");
}

TEST_F(ImageWindowTableTest, NothingHappensWithAFloatingPanelActive) {
  TImageWindow* window = DisplayInWindow(IndexImage(8, 8, "kept"));
  gFrontWindow = window;
  QWidget panel;
  panel.show();
  QApplication::setActiveWindow(&panel);
  FlushEvents();
  if (QApplication::activeWindow() != &panel) GTEST_SKIP() << "this platform does not activate windows";
  EXPECT_EQ(ViewAsSource(), nullptr);
  EXPECT_FALSE(HandleQuorinCommand(FourCharCode("tble")));
  EXPECT_EQ(ImageWindows().size(), 1);
  EXPECT_EQ(OnlyTable(), nullptr);
}
