#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "core/progress/EngineHooks.h"
#include "crystal/ScatteringFactors.h"
#include "gui/QuorinGlobals.h"
#include "core/files/ScriptFolder.h"
#include "app/Startup.h"
#include "app/StartupSteps.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "crystal/Atoms.h"
#include "tests/app/AppTestEnvironment.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

// The start-up order: each later subsystem adds its step at its place, and
// this list grows with it.
TEST(Startup, ApplicationObjectRunsItsStepsInOrder) {
  EXPECT_EQ(ConstructorStartupSteps(),
            QStringList({"application object", "names", "version", "splash screen", "stored microscopes", "atom data", "scattering factors", "menu bar", "windows menu", "physical memory",
                         "thread count", "engine hooks", "script folder", "byte order", "splash timer", "update check", "command mapping", "menu bar shown",
                         "event filter", "CIF folder"}));
  // The element data of the resources replaced the built-in radius of Cu.
  EXPECT_FLOAT_EQ(gCovRad[28], 1.62f);
  EXPECT_EQ(gAtomDataList.size(), 94);
  // Both scattering-factor tables are read: U is the last electron line,
  // Cf the last X-ray line.
  EXPECT_TRUE(QByteArray(gElectronScatteringFactorsInfo[91]).startsWith("92 U "));
  EXPECT_EQ(gElectronScatteringFactorsInfo[92][0], '\0');
  EXPECT_TRUE(QByteArray(gXRayScatteringFactorsInfo[91]).startsWith("92(U) "));
  EXPECT_TRUE(QByteArray(gXRayScatteringFactorsInfo[97]).startsWith("98(CF) "));
  EXPECT_EQ(QCoreApplication::organizationName(), "veltroimaging");
  EXPECT_EQ(QCoreApplication::applicationName(), "Quorin");
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  // The version file of this build.
  EXPECT_EQ(gOurVersionNumberMajor, 3);
  EXPECT_EQ(gOurVersionNumberMinor, 2);
  EXPECT_EQ(gOurVersionNumberIncremental, 10);
  EXPECT_EQ(gCPU_ByteOrder, 0x4949);
  EXPECT_GT(gIdealThreadCount, 0);
  EXPECT_GT(gPhysicalAmountOfRAM, quint64(1) << 20);
  // No stored script folder: the home folder.
  EXPECT_EQ(gTheScriptFilePath, QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

// The floating panels that StartApplication makes while one lives are
// deleted when it goes, and the test application's own come back.
class StartedPanels {
public:
  StartedPanels() {
    for (int i = 0; i < 4; ++i) mBefore[i] = *kGlobals[i];
  }
  ~StartedPanels() {
    for (int i = 0; i < 4; ++i) {
      QWidget* made = *kGlobals[i];
      if (made && made != mBefore[i]) delete made;
      *kGlobals[i] = mBefore[i];
    }
  }
  StartedPanels(const StartedPanels&) = delete;
  StartedPanels& operator=(const StartedPanels&) = delete;

private:
  static constexpr QWidget** kGlobals[4] = {&gToolWindow, &gControlWindow, &gInfoWindow, &gImageControlWindow};
  QWidget* mBefore[4];
};

TEST(Startup, MainOpensTheLogWindowThenEveryFileArgumentInOrder) {
  CapturingMessageSink sink;
  ClearStartupSteps();
  // The simulation's output control window comes from above the
  // application, made right after the palette; the info panel stands under it.
  SetControlWindowMaker([]() -> QWidget* {
    auto* control = new QWidget();
    control->setGeometry(2, 180, 152, 208);
    gControlWindow = control;
    return control;
  });
  StartedPanels panels;
  StartApplication(*TestApplication(), {"/nowhere/model.docx", "--bogus", "/nowhere/second.docx"});
  SetControlWindowMaker(nullptr);
  EXPECT_EQ(StartupSteps(), QStringList({"tool palette", "control window", "info panel", "image-control panel",
                                         "log window", "file-open events", "command-line file", "random numbers",
                                         "logging rules", "FFT wisdom"}));
  ASSERT_NE(gControlWindow, nullptr);
  EXPECT_TRUE(gControlWindow->isVisible());
  ASSERT_NE(gInfoWindow, nullptr);
  EXPECT_GT(gInfoWindow->y(), gControlWindow->geometry().bottom());
  ASSERT_NE(gLogWindow, nullptr);
  EXPECT_TRUE(gLogWindow->isVisible());
  EXPECT_EQ(gDisplayWindow, nullptr);
  EXPECT_EQ(sink.messages(), QStringList({"Quorin does not open automatically files of type docx (model.docx)",
                                          "Quorin does not open automatically files of type docx (second.docx)"}));
  EXPECT_TRUE(sink.log().contains("Unknown option --bogus ignored\n"));

  // A file handed over by the platform reaches the same loader, once.
  QFileOpenEvent event(QString("/nowhere/dropped.xls"));
  EXPECT_TRUE(QCoreApplication::sendEvent(TestApplication(), &event));
  EXPECT_EQ(sink.messages().size(), 3);
  EXPECT_EQ(sink.messages().value(2), "Quorin does not open automatically files of type xls (dropped.xls)");
}

TEST(Startup, CommandLineFilesAreAllButTheOptions) {
  EXPECT_EQ(CommandLineFiles({"a.tif", "b.mrc"}), QStringList({"a.tif", "b.mrc"}));
  EXPECT_EQ(CommandLineFiles({"--bogus"}), QStringList());
  EXPECT_EQ(CommandLineFiles({"-", "-x.tif", "c.dm3", "", "--", "d.ser"}), QStringList({"c.dm3", "d.ser"}));
  EXPECT_EQ(CommandLineFiles({}), QStringList());
}

TEST(Startup, ImageFilesOnTheCommandLineAreAllRead) {
  // quorin a.tif b.mrc: both are read, in order; quorin --bogus reads nothing.
  CapturingMessageSink sink;
  QStringList shown;
  SetImageDisplayHook([&](TImage* image) {
    shown << image->mFileInfo.fileName();
    if (image->mImageStack)
      delete image->mImageStack;
    else
      delete image;
  });
  {
    StartedPanels panels;
    StartApplication(*TestApplication(), {SourceTreePath("tests/image/fixtures/tiff_u16_le.tif"),
                                          SourceTreePath("tests/image/fixtures/mrc_mode2_le.mrc")});
  }
  EXPECT_EQ(shown, QStringList({"tiff_u16_le.tif", "mrc_mode2_le.mrc"}));
  shown.clear();
  {
    StartedPanels panels;
    StartApplication(*TestApplication(), {"--bogus"});
  }
  EXPECT_TRUE(shown.isEmpty());
  SetImageDisplayHook(nullptr);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
}

TEST(Startup, WindowsMenuHoldsTheLogWindowQuitAndAbout) {
  TQuorinApplication* app = TestApplication();
  QMenu* menu = app->menuBar()->findChild<QMenu*>("menuWindows");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "Windows");
  const QList<QAction*> actions = menu->actions();
  ASSERT_GE(actions.size(), 5);
  EXPECT_EQ(actions[0]->objectName(), "actionViewLogWindow");
  EXPECT_EQ(actions[0]->text(), "Log Window");
  EXPECT_FALSE(actions[0]->isCheckable());
  EXPECT_EQ(actions[1]->objectName(), "actionViewControlWindow");
  EXPECT_EQ(actions[1]->text(), "Control Window");
  EXPECT_FALSE(actions[1]->isCheckable());
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), "Quit");
  EXPECT_EQ(actions[3]->menuRole(), QAction::QuitRole);
  EXPECT_EQ(actions[3]->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
  EXPECT_EQ(actions[4]->text(), "about...");
}

// The control window floats outside every task list: once minimised or
// hidden, its Windows item is the way back. Without one the item is off.
TEST(Startup, ControlWindowMenuItemBringsTheControlWindowBack) {
  TQuorinApplication* app = TestApplication();
  QAction* item = app->FindAction("actionViewControlWindow");
  ASSERT_NE(item, nullptr);
  QWidget* const kept = gControlWindow;
  QWidget control;
  control.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  gControlWindow = &control;
  control.showMinimized();
  ASSERT_TRUE(control.isMinimized());
  Q_EMIT app->menuWindows->aboutToShow();
  app->UpdateMenuState(app->menuWindows);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_TRUE(control.isVisible());
  EXPECT_FALSE(control.isMinimized());
  control.hide();
  item->trigger();
  EXPECT_TRUE(control.isVisible());

  gControlWindow = nullptr;
  Q_EMIT app->menuWindows->aboutToShow();
  app->UpdateMenuState(app->menuWindows);
  EXPECT_FALSE(item->isEnabled());
  item->trigger(); // nothing to show, nothing breaks
  gControlWindow = kept;
}

TEST(Startup, LogWindowMenuItemReopensTheLogWindow) {
  delete gLogWindow;
  ASSERT_EQ(gLogWindow, nullptr);
  TestApplication()->actionViewLogWindow->trigger();
  ASSERT_NE(gLogWindow, nullptr);
  EXPECT_TRUE(gLogWindow->isVisible());
  // A second time it only brings the same window forward.
  TLogWindow* first = gLogWindow;
  TestApplication()->actionViewLogWindow->trigger();
  EXPECT_EQ(gLogWindow, first);
}

TEST(Startup, EventFilterTracksTheModifierKeysAndLetsThemThrough) {
  struct Case {
    Qt::Key key;
    bool* flag;
  };
  const Case cases[] = {{Qt::Key_Shift, &gShiftKeyDown},
                        {Qt::Key_Control, &gCommandKeyDown},
                        {Qt::Key_Meta, &gControlKeyDown},
                        {Qt::Key_Alt, &gOptionKeyDown},
                        {Qt::Key_Space, &gSpaceKeyDown}};
  struct Recorder : QWidget {
    int presses = 0;
    void keyPressEvent(QKeyEvent*) override { ++presses; }
  } widget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    EXPECT_TRUE(*c.flag);
    QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
    EXPECT_FALSE(*c.flag);
  }
  EXPECT_EQ(widget.presses, 5);
  // The Command key of a Mac keyboard (Control) is not the Control flag.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &press);
  EXPECT_FALSE(ControlKeyDown());
  EXPECT_TRUE(CommandKeyDown());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &release);
}

// Alt+F4: the window that had the Alt press closes, and the release goes to
// no window of the program. The flags follow the keys held when the focus
// moves on, so no calculation takes the Option key's serial route after it.
TEST(Startup, ModifierFlagsWhoseReleaseNeverCameClearWhenTheFocusMoves) {
  struct Case {
    Qt::Key key;
    bool* flag;
  };
  const Case cases[] = {{Qt::Key_Alt, &gOptionKeyDown},
                        {Qt::Key_Shift, &gShiftKeyDown},
                        {Qt::Key_Control, &gCommandKeyDown},
                        {Qt::Key_Space, &gSpaceKeyDown}};
  const auto activate = [](QWidget* window) {
    window->activateWindow();
    for (int i = 0; i < 50 && QApplication::activeWindow() != window; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() == window;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto* closing = new QWidget;
    closing->setAttribute(Qt::WA_DeleteOnClose);
    QWidget other;
    other.show();
    closing->show();
    ASSERT_TRUE(activate(closing));
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    QCoreApplication::sendEvent(closing, &press);
    ASSERT_TRUE(*c.flag);
    // The window system goes on without the key (an ordinary key typed
    // meanwhile carries no modifier), but no release reaches the program.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&other, &typed);
    ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
    ASSERT_TRUE(*c.flag);
    closing->close();
    ASSERT_TRUE(activate(&other));
    EXPECT_FALSE(*c.flag);
    EXPECT_FALSE(EngineOptionKeyDown());
  }
}

// A listener of the application object is offered each command before any
// window; a code it registered counts as handled.
TEST(Startup, ApplicationListenersTakeCommandsFirst) {
  struct Listener : TListener {};
  Listener listener;
  addListener(&listener);
  listener.AddMessageCode(FourCharCode("LogW"));
  delete gLogWindow;
  EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCode("LogW"))));
  EXPECT_EQ(gLogWindow, nullptr); // taken by the listener, not by the application
  listener.NotifyCommandersOfRemoval();
  EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCode("LogW"))));
  EXPECT_NE(gLogWindow, nullptr);
  EXPECT_FALSE(TestApplication()->handleCommand(int(FourCharCode("zzzz"))));
}

TEST(Startup, DarkThemeIsSetOnceAndLightOnlyUndoesIt) {
  ASSERT_FALSE(windowsIsInDarkTheme());
  setWindowsLightTheme(); // without a dark theme: nothing
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  setWindowsDarkTheme();
  EXPECT_TRUE(windowsIsInDarkTheme());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
  EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Button), QColor(64, 64, 64));
  const QString sheet = qApp->styleSheet();
  EXPECT_TRUE(sheet.startsWith("QToolTip"));
  setWindowsDarkTheme();
  EXPECT_EQ(qApp->styleSheet(), sheet);
  setWindowsLightTheme();
  EXPECT_FALSE(windowsIsInDarkTheme());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}
