// Script windows from the menus: New Script File, Open Script File, the
// recent-script list, and the File and Edit items that follow the front
// script window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>

#include "app/TQuorinApplication.h"
#include "gui/QuorinGlobals.h"
#include "script/ui/editor/TScriptWindow.h"
#include "script/ui/editor/TTextEdit.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ScriptMenusTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (TScriptWindow* w : qScriptWindowList) w->setModified(false);
    while (!qScriptWindowList.isEmpty()) delete qScriptWindowList.first();
    QSettings().remove("recentScriptFileList");
    gFrontWindow = nullptr;
  }
  static void OpenAndClose(QMenu* menu) {
    menu->popup(QPoint(20, 40));
    QApplication::processEvents();
    menu->hide();
    QApplication::processEvents();
  }
  static QString WriteScript(const QString& name, const QByteArray& text) {
    const QString path = TestTemporaryFolder() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
  }
  TQuorinApplication* app = TestApplication();
};

TEST_F(ScriptMenusTest, NewScriptFileOpensAWindowWhoseFileAndEditItemsFollowIt) {
  QAction* newScript = app->FindAction("actionNew_Script_File");
  QMenu* file = app->FindMenu("menuFILE");
  OpenAndClose(file);
  ASSERT_TRUE(newScript->isEnabled());
  newScript->trigger();
  ASSERT_EQ(qScriptWindowList.size(), 1);
  TScriptWindow* w = qScriptWindowList.first();
  EXPECT_EQ(w->titleText(), "Untitled Script");
  gFrontWindow = w;

  QAction* save = app->FindAction("actionSave");
  OpenAndClose(file);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->text(), "Save Untitled Script...");
  EXPECT_TRUE(app->FindAction("actionOpen_Script_File")->isEnabled());
  w->editor()->insertPlainText("x = 1;");
  OpenAndClose(file);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_FALSE(app->FindAction("actionSave_As")->isEnabled());

  // Undo and Select All of the Edit menu act on the front script.
  OpenAndClose(app->FindMenu("menuEdit"));
  ASSERT_TRUE(app->FindAction("actionUndo")->isEnabled());
  app->FindAction("actionUndo")->trigger();
  EXPECT_EQ(w->editor()->toPlainText(), "");

  // Once saved, the entry names the file without dots.
  const QString path = TestTemporaryFolder() + "/menu.s";
  TScriptWindow::SaveAsDialog previous = TScriptWindow::sSaveAsDialog;
  TScriptWindow::sSaveAsDialog = [](TScriptWindow*, const QString&) { return TestTemporaryFolder() + "/menu.s"; };
  w->editor()->insertPlainText("y = 2;");
  app->FindAction("actionSave")->trigger();
  TScriptWindow::sSaveAsDialog = previous;
  ASSERT_TRUE(QFile::exists(path));
  w->editor()->insertPlainText(" ");
  OpenAndClose(file);
  EXPECT_EQ(save->text(), "Save menu.s");
  EXPECT_TRUE(app->FindAction("actionSave_As")->isEnabled());
  // Saving put the script at the top of the recent list.
  EXPECT_EQ(QSettings().value("recentScriptFileList").toStringList().value(0), QFileInfo(path).absoluteFilePath());
}

TEST_F(ScriptMenusTest, RecentScriptsOpenAndBadOnesSaySo) {
  const QString good = WriteScript("recent.s", "Print(\"from the list\");\n");
  const QString gone = TestTemporaryFolder() + "/gone.s";
  const QString unreadable = TestTemporaryFolder() + "/folder.s";
  QDir().mkpath(unreadable);  // a folder where a script was expected
  QSettings().setValue("recentScriptFileList", QStringList({good, gone, unreadable}));
  app->updateRecentScriptFileActions();
  QMenu* scripts = app->FindMenu("menuOpen_RecentScript");
  CapturingMessageSink sink;

  scripts->actions()[0]->trigger();
  ASSERT_EQ(qScriptWindowList.size(), 1);
  EXPECT_EQ(qScriptWindowList.first()->editor()->toPlainText(), "Print(\"from the list\");\n");
  EXPECT_EQ(qScriptWindowList.first()->titleText(), "recent.s");
  EXPECT_TRUE(sink.messages().isEmpty());

  app->loadScriptFile(gone);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("The file no longer exists at the specified location"));
  EXPECT_FALSE(QSettings().value("recentScriptFileList").toStringList().contains(gone));

  app->loadScriptFile(unreadable);
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(sink.messages()[1], "Error reading \"" + unreadable + "\"");
  EXPECT_EQ(qScriptWindowList.size(), 1);
  QDir(unreadable).removeRecursively();
}

} // namespace
