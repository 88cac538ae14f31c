// The menu bar: menus, items, texts, shortcuts and initial states, and the
// state pass that disables every item nothing answers. With the environment
// variable QUORIN_SCREENSHOT_DIR naming a folder, each menu is also saved
// there as a picture while it is open.

#include <gtest/gtest.h>

#include <QAction>
#include <QHash>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/CommandCodes.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/TTextWindow.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class MenusTest : public ::testing::Test {
protected:
  void TearDown() override { gFrontWindow = nullptr; }

  // Opens the menu as the user does (the handlers of aboutToShow, then the
  // state pass when it shows), and closes it again.
  static void OpenAndClose(QMenu* menu, const QString& pictureName = QString()) {
    menu->popup(QPoint(20, 40));
    QApplication::processEvents();
    const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
    if (!folder.isEmpty() && !pictureName.isEmpty()) {
      QDir().mkpath(folder);
      menu->grab().save(folder + "/" + pictureName + ".png");
    }
    menu->hide();
    QApplication::processEvents();
  }

  static QStringList Items(QMenu* menu) {
    QStringList items;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator())
        items << "-";
      else if (action->menu())
        items << action->menu()->objectName();
      else
        items << action->objectName();
    }
    return items;
  }

  TQuorinApplication* app = TestApplication();
};

QString Shortcut(QAction* action) { return action->shortcut().toString(QKeySequence::PortableText); }

} // namespace

TEST_F(MenusTest, MenuBarOrderAndTitles) {
  QStringList titles;
  for (QAction* action : app->menuBar()->actions()) titles << action->text();
  EXPECT_EQ(titles, QStringList({"File", "Edit", "Options", "Commands", "Parameters", "Calculate", "Tables",
                                 "Quantitative", "Reconstruction", "View", "Processing", "Windows"}));
  // Submenus live under the menu that shows them.
  QMenu* file = app->FindMenu("menuFILE");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->parent(), app->menuBar());
  QMenu* exportRaw = file->findChild<QMenu*>("menuExport_Raw_Data_As");
  ASSERT_NE(exportRaw, nullptr);
  EXPECT_EQ(exportRaw->parent(), file);
  EXPECT_EQ(app->FindMenu("menuBin_Image")->parent(), app->FindMenu("menuTransform"));
  EXPECT_EQ(app->FindMenu("menuPeak_Lattice_Analysis")->title(), "Peaks / Lattice Analysis");
}

TEST_F(MenusTest, TextsShortcutsAndStatesOfTheParts) {
  struct Expected {
    const char* name;
    const char* text;
    QString shortcut;
    bool enabled;
    bool checkable;
  };
  const QString none;
  const Expected expected[] = {
      {"actionNew_Normal_Structure", "New Normal Structure...", QKeySequence(QKeySequence::New).toString(), true, false},
      {"actionNew_Layered_Structure", "New Layered Structure...", "Ctrl+Shift+N", true, false},
      {"actionOpen_Image", "Open Image...", "Ctrl+Shift+O", true, false},
      {"actionNew_Image", "New Image...", "Ctrl+Alt+N", true, false},
      {"actionPrint", "Print...", "Ctrl+P", true, false},
      {"actionSave_As_QuickTime_Movie", "Save As mpeg Movie...", none, false, false},
      {"actionPasteInto", "Paste Into", "Ctrl+Shift+V", false, false},
      {"actionPlace_Object_In_Window", "Show Object In Separate Window", none, true, false}, // on with objects
      {"actionAtom_Overlay", "Overlay Atoms", "Ctrl+L", true, true},
      {"actionMagnification", "Create Image of Fixed Size/Magnification...", none, true, true},
      {"actionDraw_CTF", "Draw CTF - Sin(Chi)", none, true, false},
      {"actionCalculate_ExitWavefunctions", "'Exit' Wavefunction(s)", none, true, false},
      {"actionSpacing_Angle_Calculator", "Spacing && Angle Calculator...", none, true, false},
      {"actionShiske_Filter_Restoration", "Schiske Filter Restoration...", none, false, false},
      {"actionDraw_Pendellossung_Plots", "Draw Pendellösung Plots...", none, true, false},
      {"actionCompare_Image_Simulation", "Compare Image with Simulation...", none, false, false},
      {"actionMax_Entropy_Deconvolution", "Max. Entropy Deconvolution...", none, false, false},
      {"actionViewAsArgand_Plot", "Argand Plot(s)", none, false, true},
      {"complexModulusSquare", "Modulus Square", none, false, true},
      // Ctrl+L belongs to Overlay Atoms; a shared key would trigger neither.
      {"actionLinked_Fourier_Transform", "Linked Fourier Transform", none, false, false},
      {"actionIFFT", "Inverse FFT", "Ctrl+I", false, false},
      {"actionBinNxN", "N by N...", none, false, false},
      {"actionFind_Peaks", "Find Peaks...", "Ctrl+Shift+P", false, false},
      {"actionQuorix_Structure_File", "Quorin Structure File...", none, false, false},
      {"actionFindFocusFromImageSeries", "Find Focus From Image Series...", none, true, false},
      {"actionPolar", "Function of (r,theta)...", none, false, false},
      {"actionViewLogWindow", "Log Window", none, true, false},
      // Created with their menus but shown in none.
      {"actionRevert_to_Saved", "Revert to Saved", none, false, false},
      {"actionViewAsSurfacePlot", "Surface Plot", none, false, true},
  };
  for (const Expected& e : expected) {
    QAction* action = app->FindAction(e.name);
    ASSERT_NE(action, nullptr) << e.name;
    EXPECT_EQ(action->text(), e.text) << e.name;
    EXPECT_EQ(Shortcut(action), e.shortcut) << e.name;
    EXPECT_EQ(action->isCheckable(), e.checkable) << e.name;
    // Items that start enabled may have been disabled by the state pass;
    // items that start disabled stay so without a window.
    if (!e.enabled) EXPECT_FALSE(action->isEnabled()) << e.name;
  }
  // Save, Save As and Undo: the windows rewrite their texts when the menu
  // opens, so only their shortcuts stand as built.
  EXPECT_EQ(Shortcut(app->FindAction("actionSave")), QKeySequence(QKeySequence::Save).toString());
  EXPECT_EQ(Shortcut(app->FindAction("actionSave_As")), "Ctrl+Shift+S");
  EXPECT_EQ(Shortcut(app->FindAction("actionUndo")), QKeySequence(QKeySequence::Undo).toString());
  EXPECT_EQ(app->quitAction->text(), "Quit");
  EXPECT_EQ(app->quitAction->menuRole(), QAction::QuitRole);
}

// A key shared by two items of the menu bar is ambiguous: Qt triggers
// neither of them.
TEST_F(MenusTest, EachShortcutBelongsToOneItem) {
  QHash<QString, QString> owners;
  for (QAction* action : app->findChildren<QAction*>()) {
    const QString key = Shortcut(action);
    if (key.isEmpty()) continue;
    const QString owner = owners.value(key);
    EXPECT_TRUE(owner.isEmpty()) << key.toStdString() << ": " << owner.toStdString() << " and "
                                 << action->objectName().toStdString();
    owners.insert(key, action->objectName());
  }
}

TEST_F(MenusTest, ItemsInTableOrderEachNameOnce) {
  EXPECT_EQ(Items(app->FindMenu("menuAnnotations")),
            QStringList({"actionScaleBar", "-", "actionAddLineAnnotation", "actionAddArrowAnnotation",
                         "actionAddDoubleArrowAnnotation", "-", "actionAddRectAnnotation", "actionAddOvalAnnotation",
                         "actionCircleAnnotation", "-", "actionRemove_Annotations"}));
  EXPECT_EQ(Items(app->FindMenu("menuArrange_Object")),
            QStringList({"actionBring_To_Front", "actionBring_Forward", "actionSend_To_Back", "actionSend_Backward"}));
  EXPECT_EQ(Items(app->FindMenu("menuTables")),
            QStringList({"actionReciprocal_Space_Info", "actionSpacing_Angle_Calculator", "-", "actionSearch_For_angle"}));
  // Every action of the table is one object of its name.
  const CommandCodeEntry* table = CommandCodeTable();
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    if (!table[i].object || !*table[i].object) continue;
    const QString name = table[i].object;
    EXPECT_EQ(app->findChildren<QAction*>(name).size() + app->menuBar()->findChildren<QMenu*>(name).size(),
              name == "menuImage_Stack" ? 2 : 1)
        << table[i].object;
  }
  // The hidden actions are in no menu.
  for (QMenu* menu : app->menuBar()->findChildren<QMenu*>()) {
    for (QAction* action : menu->actions())
      EXPECT_NE(action->objectName(), "actionAddTextAnnotation") << menu->objectName().toStdString();
  }
  // Processing owns a second, empty Image Stack submenu, shown nowhere.
  QMenu* processingStack = app->FindMenu("menuImages")->findChild<QMenu*>("menuImage_Stack", Qt::FindDirectChildrenOnly);
  ASSERT_NE(processingStack, nullptr);
  EXPECT_TRUE(processingStack->actions().isEmpty());
  EXPECT_FALSE(Items(app->FindMenu("menuImages")).contains("menuImage_Stack"));
  // Three recent-file submenus of eight entries each, shown as far as the
  // stored list goes.
  const std::pair<const char*, const char*> recentLists[] = {{"menuOpen_RecentSimulation", "recentStructureFileList"},
                                                              {"menuOpen_RecentScript", "recentScriptFileList"},
                                                              {"menuOpen_Recent", "recentFileList"}};
  app->updateRecentStructureFileActions();
  app->updateRecentScriptFileActions();
  app->updateRecentImageFileActions();
  for (const auto& [name, key] : recentLists) {
    QMenu* recent = app->FindMenu(name);
    ASSERT_NE(recent, nullptr) << name;
    EXPECT_EQ(recent->actions().size(), 8) << name;
    int visible = 0;
    for (QAction* action : recent->actions()) visible += action->isVisible();
    EXPECT_EQ(visible, std::min<int>(8, int(QSettings().value(key).toStringList().size()))) << name;
  }
}

TEST_F(MenusTest, OpenMenusEnableOnlyWhatSomethingAnswers) {
  // A plain window in front: its handlers switch items on, the state pass
  // keeps on only what a receiver performs.
  // (A log window left open by an earlier test would be the active window.)
  delete gLogWindow;
  for (const char* key : {"recentFileList", "recentStructureFileList", "recentScriptFileList"}) QSettings().remove(key);
  auto window = std::make_unique<TWindow>();
  window->SetupMenuCallBacks();
  gFrontWindow = window.get();
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty() && QDir().mkpath(folder)) app->menuBar()->grab().save(folder + "/menubar.png");
  for (QAction* top : app->menuBar()->actions()) {
    QMenu* menu = top->menu();
    OpenAndClose(menu, menu->objectName());
    // Every submenu too, also those the user cannot reach now.
    for (QMenu* submenu : menu->findChildren<QMenu*>()) OpenAndClose(submenu, menu->objectName() + "-" + submenu->objectName());
  }
  // Everything enabled in any menu is answered by someone.
  QHash<QAction*, unsigned int> codes;
  const CommandCodeEntry* table = CommandCodeTable();
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    if (auto* action = qobject_cast<QAction*>(app->currentAction(int(CommandCodeValue(table[i])))))
      codes.insert(action, CommandCodeValue(table[i]));
    if (table[i].object && *table[i].object) {
      if (QAction* action = app->FindAction(table[i].object)) codes.insert(action, CommandCodeValue(table[i]));
    }
  }
  for (QMenu* menu : app->menuBar()->findChildren<QMenu*>()) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->menu() || !action->isEnabled() || !action->isVisible()) continue;
      if (action == app->quitAction) continue; // runs the quit sequence directly
      // The entries of the document windows bring their windows up.
      if (menu == app->menuWindows && menu->actions().indexOf(action) > 4) continue;
      bool enabled = false;
      bool marked = false;
      const auto code = codes.constFind(action);
      // Items that run a slot of their own (New Image, recent files) are
      // answered without their code.
      if (code != codes.constEnd() && !app->IsActionAnswered(action, &enabled, &marked))
        EXPECT_TRUE(app->GetCommandStatus(*code, &enabled, &marked)) << action->objectName().toStdString();
      else
        EXPECT_TRUE(app->IsActionAnswered(action, &enabled, &marked)) << action->text().toStdString();
    }
  }
  // Specific items: what a plain window performs, and what nothing does yet.
  EXPECT_TRUE(app->FindAction("actionClose")->isEnabled());
  EXPECT_TRUE(app->FindAction("actionPrint")->isEnabled());
  EXPECT_TRUE(app->FindAction("actionViewLogWindow")->isEnabled());
  EXPECT_TRUE(app->quitAction->isEnabled());
  EXPECT_TRUE(app->FindAction("actionNewStack")->isEnabled()); // the application builds the stack
  EXPECT_TRUE(app->FindAction("actionNew_Normal_Structure")->isEnabled());
  EXPECT_TRUE(app->FindAction("actionOpen_Structure_File")->isEnabled());
  EXPECT_TRUE(app->FindAction("actionNew_Layered_Structure")->isEnabled());
  EXPECT_TRUE(app->FindAction("actionNew_Script_File")->isEnabled()); // the application opens script windows
  EXPECT_TRUE(app->FindAction("actionOpen_Script_File")->isEnabled());
  EXPECT_FALSE(app->FindAction("actionFull_Calculation")->isEnabled());
  EXPECT_FALSE(app->FindMenu("menuOpen_Recent")->menuAction()->isEnabled()); // no recent images
  EXPECT_EQ(app->FindAction("actionSave")->text(), "Save \"" + window->windowTitle() + "\"...");
}

TEST_F(MenusTest, ItemComesBackWhenSomethingAnswersAgain) {
  gFrontWindow = nullptr;
  QMenu* file = app->FindMenu("menuCalculate");
  QAction* fullCalculation = app->FindAction("actionFull_Calculation");
  OpenAndClose(file);
  EXPECT_FALSE(fullCalculation->isEnabled());

  TListener listener;
  app->AddListener(&listener, FourCharCode("calc"));
  OpenAndClose(file);
  EXPECT_TRUE(fullCalculation->isEnabled());

  app->RemoveListener(&listener);
  OpenAndClose(file);
  EXPECT_FALSE(fullCalculation->isEnabled());

  // A handler that switches an item on cannot make a dead item: the pass
  // runs after it.
  QObject guard;
  QObject::connect(file, &QMenu::aboutToShow, &guard, [fullCalculation] { fullCalculation->setEnabled(true); });
  OpenAndClose(file);
  EXPECT_FALSE(fullCalculation->isEnabled());
}

TEST_F(MenusTest, TextWindowInFrontEnablesItsCommands) {
  TTextWindow window("notes.txt");
  window.SetupMenuCallBacks();
  gFrontWindow = &window;
  QMenu* file = app->FindMenu("menuFILE");
  QMenu* edit = app->FindMenu("menuEdit");
  OpenAndClose(file);
  EXPECT_FALSE(app->FindAction("actionSave")->isEnabled()); // nothing written
  EXPECT_FALSE(app->FindAction("actionSave_As")->isEnabled()); // no file yet
  window.PrintText("line one\n");
  // Save follows the text at once, so its shortcut works with the menu closed.
  EXPECT_TRUE(app->FindAction("actionSave")->isEnabled());
  OpenAndClose(file, "menuFILE-textwindow");
  EXPECT_TRUE(app->FindAction("actionSave")->isEnabled());
  EXPECT_EQ(app->FindAction("actionSave")->text(), "Save \"notes.txt\"...");
  OpenAndClose(edit, "menuEdit-textwindow");
  EXPECT_TRUE(app->FindAction("actionSelect_All")->isEnabled());
  EXPECT_TRUE(app->FindAction("actionUndo")->isEnabled());
  EXPECT_EQ(app->FindAction("actionUndo")->text(), "Undo");
  EXPECT_FALSE(app->FindAction("actionCopy")->isEnabled()); // no selection
  window.TextEdit()->selectAll();
  OpenAndClose(edit);
  EXPECT_TRUE(app->FindAction("actionCopy")->isEnabled());
  // Arrange Object holds nothing a text window can do, nor does Annotations
  // (a text window draws no objects), whatever the window before it left on.
  EXPECT_FALSE(app->FindMenu("menuArrange_Object")->menuAction()->isEnabled());
  QMenu* annotations = app->FindMenu("menuAnnotations");
  OpenAndClose(annotations);
  for (QAction* action : annotations->actions())
    EXPECT_FALSE(!action->isSeparator() && action->isEnabled()) << action->objectName().toStdString();
  EXPECT_FALSE(annotations->menuAction()->isEnabled());
  window.TextEdit()->document()->setModified(false);
  EXPECT_FALSE(app->FindAction("actionSave")->isEnabled());
}

// The log window draws no objects either: after a window that does, its
// Annotations items go off.
TEST_F(MenusTest, LogWindowInFrontLeavesAnnotationsOff) {
  QMenu* annotations = app->FindMenu("menuAnnotations");
  QMenu* edit = app->FindMenu("menuEdit");
  {
    TWindow drawing(nullptr);
    drawing.SetupMenuCallBacks();
    gFrontWindow = &drawing;
    OpenAndClose(edit);
    OpenAndClose(annotations);
    EXPECT_TRUE(app->FindAction("actionAddLineAnnotation")->isEnabled());
  }
  OpenLogWindow();
  gFrontWindow = gLogWindow;
  OpenAndClose(edit);
  OpenAndClose(annotations);
  for (QAction* action : annotations->actions())
    EXPECT_FALSE(!action->isSeparator() && action->isEnabled()) << action->objectName().toStdString();
}

TEST_F(MenusTest, RecentFileEntriesFollowTheStoredLists) {
  OpenLogWindow();
  gFrontWindow = nullptr;
  const QString folder = TestTemporaryFolder();
  const QString gone = folder + "/gone.mrc";
  QSettings().setValue("recentFileList", QStringList({gone, folder + "/b.tif"}));
  QSettings().setValue("recentScriptFileList", QStringList({folder + "/run.s"}));
  QMenu* file = app->FindMenu("menuFILE");
  QMenu* images = app->FindMenu("menuOpen_Recent");
  OpenAndClose(file);
  const QList<QAction*> entries = images->actions();
  ASSERT_EQ(entries.size(), 8);
  EXPECT_EQ(entries[0]->text(), "&1 gone.mrc");
  EXPECT_EQ(entries[0]->data().toString(), gone);
  EXPECT_EQ(entries[1]->text(), "&2 b.tif");
  EXPECT_TRUE(entries[1]->isVisible());
  EXPECT_FALSE(entries[2]->isVisible());
  EXPECT_TRUE(images->menuAction()->isEnabled());
  // Script files are listed; choosing one names it (no script reader yet).
  QMenu* scripts = app->FindMenu("menuOpen_RecentScript");
  EXPECT_TRUE(scripts->actions()[0]->isVisible());
  EXPECT_TRUE(scripts->menuAction()->isEnabled());

  // A vanished file is reported and leaves the list and the submenu.
  CapturingMessageSink sink;
  entries[0]->trigger();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("The file no longer exists at the specified location"));
  EXPECT_EQ(QSettings().value("recentFileList").toStringList(), QStringList({folder + "/b.tif"}));
  EXPECT_EQ(entries[0]->text(), "&1 b.tif");
  EXPECT_FALSE(entries[1]->isVisible());
  scripts->actions()[0]->trigger();
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(QSettings().value("recentScriptFileList").toStringList().isEmpty());
  EXPECT_FALSE(scripts->actions()[0]->isVisible());
  QSettings().remove("recentFileList");
  QSettings().remove("recentScriptFileList");
  OpenAndClose(file);
  EXPECT_FALSE(images->menuAction()->isEnabled()); // an empty list
  gLogWindow->hide();
}

TEST_F(MenusTest, LogWindowSaveAsOnceItWasSaved) {
  OpenLogWindow();
  gFrontWindow = gLogWindow;
  gLogWindow->AddText("exit wave at 12.5 nm\n");
  CapturingMessageSink sink;
  ASSERT_TRUE(gLogWindow->SaveContent((TestTemporaryFolder() + "/log-menu").toUtf8().constData()));
  OpenAndClose(app->FindMenu("menuFILE"));
  EXPECT_TRUE(app->FindAction("actionSave_As")->isEnabled());
  EXPECT_FALSE(app->FindAction("actionSave")->isEnabled()); // nothing new since the save
  EXPECT_FALSE(app->FindAction("actionClose")->isEnabled()); // the log window does not close
  OpenAndClose(app->FindMenu("menuEdit"));
  EXPECT_TRUE(app->FindAction("actionDelete")->isEnabled()); // Clear empties the log
  gLogWindow->hide();
}
