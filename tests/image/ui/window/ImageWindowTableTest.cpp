// Views of an image as a table and back, and Create Table from an image window.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "app/CommandDispatch.h"
#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "gui/TTable.h"
#include "app/ViewAsCommands.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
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
  // and its title says so, as the image window's did.
  EXPECT_EQ(table->ShownTitle(), "A333 : lattice*");
  if (QWindow* handle = table->windowHandle()) EXPECT_EQ(handle->title(), table->ShownTitle());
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
  EXPECT_EQ(back->ShownTitle(), "A333 : lattice*");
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

TEST_F(ImageWindowTableTest, FloatingPanelsFollowTheFrontWindow) {
  KeepGlobal keepInfo{gInfoWindow};
  auto* panel = new TImageControlWindow();
  panel->show();
  auto* info = new TInfoWindow();
  info->show();
  // Pixels 0 .. 255 and 0 .. 99 in image windows; 0 .. 510 in a table.
  TImageWindow* low = DisplayInWindow(IndexImage(16, 16, "low"));
  TImageWindow* small = DisplayInWindow(IndexImage(10, 10, "small"));
  TImage* tableImage = IndexImage(7, 73, "high");
  tableImage->mBlackLimit = 0.0f;
  tableImage->mWhiteLimit = 510.0f;
  TTable* table = new TTable(tableImage, 60, 24, nullptr);
  auto field = [panel](const char* name) -> QString {
    if (auto* label = panel->findChild<QLabel*>(name)) return label->text();
    return panel->findChild<QLineEdit*>(name)->text();
  };
  const struct {
    TWindow* front;
    TImage* image;
    const char* max;
    const char* objectText;
  } cases[] = {{low, low->GetImage(), "255", "Image: \nlow\nWidth = 16\nHeight = 16"},
               {table, tableImage, "510", "Image: \nhigh\nWidth = 7\nHeight = 73"},
               {small, small->GetImage(), "99", "Image: \nsmall\nWidth = 10\nHeight = 10"},
               {low, low->GetImage(), "255", "Image: \nlow\nWidth = 16\nHeight = 16"}};
  for (const auto& c : cases) {
    MakeActive(c.front);
    if (!c.front->isActiveWindow()) GTEST_SKIP() << "this platform does not activate windows";
    EXPECT_EQ(panel->Image(), c.image) << c.max;
    EXPECT_EQ(field("maxValue"), c.max);
    EXPECT_EQ(field("minValue"), "0");
    EXPECT_EQ(field("black"), "0");
    EXPECT_EQ(field("white"), c.max);
    EXPECT_STREQ(info->ObjectText(), c.objectText);
  }
  panel->SetImage(nullptr);
  delete panel;
  delete info;
}
