#include "app/TQuorinApplication.h"

#include "app/CommandDispatch.h"
#include "app/Startup.h"
#include "core/numeric/FFTWPlanContext.h"

#include <algorithm>
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <QSignalMapper>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>


#include "app/CIFDirectory.h"
#include "gui/WindowPlacement.h"
#include "gui/QuorinGlobals.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/InterpreterState.h"
#include "core/numeric/Abort.h"
#include "app/UserMicroscopes.h"
#include "app/StartupSteps.h"
#include "app/CancelKey.h"
#include "app/EngineHookInstallation.h"
#include "app/TSplashScreen.h"
#include "image/TImageStack.h"
#include "app/VersionChecker.h"
#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"
#include "gui/TLogWindow.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"

namespace {

// Run at process exit after a quit: gives threads of the platform that are
// still winding down a moment before the static objects go.
void PauseAtExit() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

// The Windows-menu entries of the document windows carry "action" in their
// object name (the fixed items of the menu are told apart by that too).
bool IsWindowEntry(const QAction* action) { return action->objectName().contains("action"); }

} // namespace

TQuorinApplication::TQuorinApplication(int& argc, char** argv) : TWindowApplication(argc, argv) {
  RecordStartupStep("application object");

  mSignalMapper = new QSignalMapper(this);
  mSplashScreen = nullptr;
  mIsQuitting = false;

  setOrganizationName("veltroimaging");
  setOrganizationDomain("veltroimaging.com");
  setApplicationName("Quorin");
  RecordStartupStep("names");

  // Closing the last window never ends the program; only quitApplication does.
  setQuitOnLastWindowClosed(false);

  setCurrentVersion();
  RecordStartupStep("version");

  mSplashScreen = new TSplashScreen(QPixmap(":/Images/QuorinScreen.png"));
  mSplashScreen->move(150, 150);
  mSplashScreen->show();
  mSplashScreen->repaint();
  RecordStartupStep("splash screen");

  // The stored microscopes, then the default one every simulation starts from.
  readUserMicroscopes();
  readDefaultMicroscope();
  RecordStartupStep("stored microscopes");

  // Element radii and colours of the data file replace the built-in ones
  // before any crystal exists.
  LoadAtomData();
  RecordStartupStep("atom data");

  // The scattering-factor tables every crystal fills its records from.
  LoadElectronScatteringFactors();
  LoadXRayScatteringFactors();
  RecordStartupStep("scattering factors");

  initialize();
  mActionGroup = new QActionGroup(this);
  mMenuBar = new QMenuBar(nullptr);
  mMenuBar->setObjectName("menuBar");
  RecordStartupStep("menu bar");

  setupFileMenu();
  setupEditMenu();
  setupOptionsMenu();
  setupCommandsMenu();
  setupParametersMenu();
  setupCalculateMenu();
  setupTablesMenu();
  setupQuantitativeMenu();
  installExperimentalImageCommands();
  setupExitWaveReconstructionMenu();
  setupViewMenu();
  setupImageMenu();
  setupWindowsMenu();
  RecordStartupStep("windows menu");

  gPhysicalAmountOfRAM = PhysicalMemoryBytes();
  RecordStartupStep("physical memory");

  gIdealThreadCount = QThread::idealThreadCount();
  RecordStartupStep("thread count");

  InstallEngineHooks();
  RecordStartupStep("engine hooks");

  {
    QSettings settings;
    gTheScriptFilePath = settings.value("scripting/opendirectory").toString();
    if (gTheScriptFilePath.isEmpty()) gTheScriptFilePath = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  }
  RecordStartupStep("script folder");

  gCPU_ByteOrder = 0x4949;
  RecordStartupStep("byte order");

  // The splash screen goes after three seconds (or at a click).
  mSplashTimer = new QTimer(this);
  mSplashTimer->setObjectName("splashTimer");
  mSplashTimer->setSingleShot(true);
  mSplashTimer->setTimerType(Qt::CoarseTimer);
  mSplashTimer->setInterval(3000);
  connect(mSplashTimer, &QTimer::timeout, this, &TQuorinApplication::hideAboutScreen);
  mSplashTimer->start();
  RecordStartupStep("splash timer");

  startUpdateCheck(UpdateDocumentUrl(), kUpdateCheckTimeoutMs);
  RecordStartupStep("update check");

  setupMapping();
  RecordStartupStep("command mapping");

  showMenuBar();
  RecordStartupStep("menu bar shown");

  installEventFilter(this);
  // A key released while no window of the program had the focus sends no
  // release here: the flags are read again at every change of focus.
  connect(this, &QGuiApplication::focusWindowChanged, this, [] { ResyncModifierKeyFlags(); });
  InstallCancelKeyFilter();
  RecordStartupStep("event filter");

  InitializeCIFDirectory();
  RecordStartupStep("CIF folder");

  // No window exists yet: items that nothing answers start disabled.
  UpdateAllMenuStates();
}

TQuorinApplication::~TQuorinApplication() {
  SetCalculationsEndedHook({});
  // The microscopes as they are now are found again at the next start.
  setUserMicroscopes();
  writeDefaultMicroscope();
  delete mVersionChecker;
  mVersionChecker = nullptr;
  delete mSignalMapper;
  mSignalMapper = nullptr;
  // Windows still open (the application was ended without the quit
  // sequence) go before the application object.
  ForEachOpenWindow(qWindowList, [](TWindow* window) { delete window; });
  delete gLogWindow;
  gLogWindow = nullptr;
  for (QWidget** panel : {&gToolWindow, &gControlWindow, &gInfoWindow, &gImageControlWindow, &gDisplayWindow}) {
    delete *panel;
    *panel = nullptr;
  }
  delete mSplashScreen;
  mSplashScreen = nullptr;
  delete mMenuBar;
  mMenuBar = nullptr;
  if (gTheApp == this) gTheApp = nullptr;
}

void TQuorinApplication::initialize() {
  menuWindows = nullptr;
  actionViewLogWindow = nullptr;
  actionViewControlWindow = nullptr;
  quitAction = nullptr;
  aboutAction = nullptr;
}

void TQuorinApplication::setCurrentVersion() {
  QFile file(QString(kDataFilesFolder) + "/version.txt");
  if (!file.open(QIODevice::ReadOnly)) return;
  const QString text = QString::fromLatin1(file.readAll());
  qint32* numbers[] = {&gOurVersionNumberMajor, &gOurVersionNumberMinor, &gOurVersionNumberIncremental};
  int next = 0;
  for (const QString& rawLine : text.split('\n')) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty()) continue; // blank lines are skipped
    if (next == 3) break;
    *numbers[next++] = line.left(255).toInt();
  }
}

void TQuorinApplication::setupWindowsMenu() {
  menuWindows = new QMenu(mMenuBar);
  menuWindows->setObjectName("menuWindows");
  menuWindows->setTitle(tr("Windows"));

  actionViewLogWindow = new QAction(this);
  actionViewLogWindow->setObjectName("actionViewLogWindow");
  actionViewLogWindow->setText(tr("Log Window"));
  actionViewLogWindow->setCheckable(false);
  menuWindows->addAction(actionViewLogWindow);
  // The control window is a floating window, not a document window: it has
  // this item of its own, as the log window has.
  actionViewControlWindow = new QAction(this);
  actionViewControlWindow->setObjectName("actionViewControlWindow");
  actionViewControlWindow->setText(tr("Control Window"));
  actionViewControlWindow->setCheckable(false);
  connect(actionViewControlWindow, &QAction::triggered, this, &TQuorinApplication::doCommandViewControlWindow);
  MarkDirectSlot(actionViewControlWindow);
  connect(menuWindows, &QMenu::aboutToShow, this,
          [this] { actionViewControlWindow->setEnabled(gControlWindow != nullptr); });
  menuWindows->addAction(actionViewControlWindow);
  menuWindows->addSeparator();

  quitAction = menuWindows->addAction("Quit");
  quitAction->setMenuRole(QAction::QuitRole);
  quitAction->setShortcuts(QKeySequence::Quit);
  quitAction->setEnabled(true);
  connect(quitAction, &QAction::triggered, this, &TQuorinApplication::quitApplication);

  aboutAction = menuWindows->addAction("about...");
  connect(aboutAction, &QAction::triggered, this, &TQuorinApplication::showAboutScreen);

  mMenuBar->addMenu(menuWindows);
}

void TQuorinApplication::showMenuBar() {
  // On the Mac the menu bar is the system's own. Elsewhere it is a strip of
  // its own across the top of the screen, shared by every window.
  if (platformName() == "cocoa") {
    mMenuBar->update();
    return;
  }
  mMenuBar->setNativeMenuBar(false);
  mMenuBar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  mMenuBar->setWindowTitle(applicationName());
  if (QScreen* screen = primaryScreen()) {
    const QRect area = screen->availableGeometry();
    mMenuBar->setGeometry(area.left(), area.top(), area.width(), mMenuBar->sizeHint().height());
  }
  mMenuBar->show();
  mMenuBar->update();
}

void TQuorinApplication::clickedEvent(int code) { Q_EMIT clicked(code); }

void TQuorinApplication::showAboutScreen() {
  if (!mSplashScreen) return;
  // Platforms that activate every window they show would take the front
  // window from the commands; it gets its activation back.
  QWidget* front = activeWindow();
  // Still up from the start (not hidden since): placed as if shown anew.
  PlaceWindowOnScreen(mSplashScreen);
  mSplashScreen->show();
  mSplashScreen->raise();
  mSplashScreen->repaint();
  if (front && front != mSplashScreen && activeWindow() != front) front->activateWindow();
}

void TQuorinApplication::hideAboutScreen() {
  if (mSplashScreen) mSplashScreen->hide();
}

void TQuorinApplication::doCommandViewLogWindow() {
  if (!gLogWindow) {
    OpenLogWindow();
    return;
  }
  // A log window that was hidden comes back: it is the only way to reach it.
  gLogWindow->show();
  gLogWindow->activateWindow();
  gLogWindow->raise();
  SetWindowsMenu(gLogWindow);
}

void TQuorinApplication::doCommandViewControlWindow() {
  if (!gControlWindow) return;
  // Minimised, it has no other way back: it is in no task list.
  gControlWindow->showNormal();
  gControlWindow->raise();
}

bool TQuorinApplication::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::Close:
    quitApplication();
    return true;
  case QEvent::FileOpen:
    Q_EMIT fileopen(static_cast<QFileOpenEvent*>(event)->file());
    return true;
  default:
    return QApplication::event(event);
  }
}

namespace {

// The step an event was: the item of a menu (active when the event came)
// or shortcut it chose, or the window it went to.
QString StepOfEvent(QObject* receiver, QEvent* event, const QAction* chosen) {
  if (const auto* action = qobject_cast<QAction*>(receiver)) return StepOfAction(action);
  if (chosen) return StepOfAction(chosen);
  if (const auto* widget = qobject_cast<QWidget*>(receiver)) {
    const QString title = widget->window()->windowTitle().remove(QStringLiteral("[*]"));
    if (!title.isEmpty())
      return (event->type() == QEvent::Paint ? QStringLiteral("drawing ") : QStringLiteral("working in ")) + title;
  }
  return {};
}

}  // namespace

bool TQuorinApplication::notify(QObject* receiver, QEvent* event) {
  TProgressIndicator* const display = gProgressDialog;
  // A menu's item is no longer active once its command has run.
  const auto* menu = qobject_cast<QMenu*>(receiver);
  const QPointer<QAction> chosen = menu ? menu->activeAction() : nullptr;
  try {
    return TWindowApplication::notify(receiver, event);
  } catch (...) {
    // A display the handler opened stays open no longer; one a run had open
    // before (this event came while it handled events) is the run's.
    if (gProgressDialog && gProgressDialog != display) CloseProgressDialog();
    ReportEscapedFailure(StepOfEvent(receiver, event, chosen.data()));
    return true;
  }
}

bool TQuorinApplication::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const bool down = type == QEvent::KeyPress;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Shift: gShiftKeyDown = down; break;
    case Qt::Key_Control: gCommandKeyDown = down; break;
    case Qt::Key_Meta: gControlKeyDown = down; break;
    case Qt::Key_Alt: gOptionKeyDown = down; break;
    case Qt::Key_Space: gSpaceKeyDown = down; break;
    default: break;
    }
  } else if (type == QEvent::Quit && watched == this) {
    quitApplication();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TQuorinApplication::quitApplication() {
  // A quit asked for while the windows are being asked (a second Ctrl+Q
  // while a save question is open, which leaves the menus live) is the one
  // under way: a second sequence would destroy the windows, and the
  // questions on their stacks, beneath the first.
  if (mAskingWindows) return;
  gOptionKeyDown = false;
  // Work under way (a calculation, or work or a question whose events
  // handed out this Quit) uses what quitting frees: stop it, and quit
  // (asking every window as usual) once it has returned to the main loop.
  // Every window asks first, once for this quit: a Cancel keeps the program
  // and leaves the work going.
  const bool working = WorkUnderWay() || CalculationRunning() || ScriptIsRunning();
  if (working && !mQuitAsked) {
    if (!askBeforeStoppingTheWork()) return;
    mQuitAsked = true;
  }
  if (WorkUnderWay() || CalculationRunning()) {
    if (!mQuitWaits) {
      mQuitWaits = true;
      StopCalculationsThen(this, [this] {
        mQuitWaits = false;
        quitApplication();
      });
    }
    return;
  }
  // A running script is stopped first (its window is on the stack); the
  // quit comes once the run has ended.
  if (ScriptIsRunning()) {
    gAbort = true;
    QTimer::singleShot(50, this, [this] { quitApplication(); });
    return;
  }
  mQuitAsked = false;
  mIsQuitting = true;
  gIsQuitting = true;

  // Every window but the log window may refuse; one refusal keeps every
  // window as it was before the quit. A window closed while another asks is
  // not asked; one opened meanwhile is asked in a further walk, so that
  // every window deleted below was. The Saves answered are written once
  // every window has agreed.
  {
    const QScopedValueRollback<bool> asking(mAskingWindows, true);
    QList<QPointer<TWindow>> asked;
    const auto wasAsked = [&asked](TWindow* window) {
      return std::any_of(asked.cbegin(), asked.cend(), [window](const QPointer<TWindow>& w) { return w == window; });
    };
    for (bool walkAgain = true; walkAgain;) {
      walkAgain = false;
      const bool allAgreed = ForEachOpenWindow(qWindowList, [&](TWindow* window) {
        if (wasAsked(window)) return true;
        asked.append(window);
        walkAgain = true;
        return window == gLogWindow || mQuitQuestions.Ask(window, [](TWindow* w) { return w->AttemptClose(); });
      });
      if (!allAgreed) return cancelQuit();
    }
    if (!mQuitQuestions.CarryOutSaves()) return cancelQuit();
  }
  // A window may clear the flags while it answers (a cancelled save
  // question); the answers were all yes, so set them again.
  mIsQuitting = true;
  gIsQuitting = true;

  delete mVersionChecker;
  mVersionChecker = nullptr;

  // Each window leaves qWindowList as it is destroyed: walk the list as it
  // stood. A window that destroyed another in its destructor is skipped.
  ForEachOpenWindow(qWindowList, [](TWindow* window) { delete window; });
  delete gLogWindow;
  gLogWindow = nullptr;
  for (QWidget** panel : {&gToolWindow, &gControlWindow, &gInfoWindow, &gImageControlWindow}) {
    delete *panel;
    *panel = nullptr;
  }
  gDisplayWindow = nullptr;

  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(0);
  pool->clear();
  pool->waitForDone(-1);
  // The plans measured in this run serve the next one (most are saved as
  // they are measured).
  SaveFFTWWisdom();

  static std::once_flag pauseRegistered;
  std::call_once(pauseRegistered, [] { std::atexit(PauseAtExit); });

  gIsExiting = true;
  // exit, not quit: quit would come back here through the Quit event.
  QCoreApplication::exit(0);
}

// Every window asks its question before the work is stopped, as a close
// does: a Cancel from any of them keeps the program and leaves the work
// going. The windows of the work ask as their closes do; the others as they
// would on quitting, so that the walk after the work's end finds nothing
// more to ask. Work that takes no stop (Align Stack, a loop over a stack) is
// not stopped by the quit, which waits for its end: nothing is asked in the
// middle of it, where Save would write the half-made stack or output, and
// every window asks after its end.
bool TQuorinApplication::askBeforeStoppingTheWork() {
  const QList<TWindow*> windows = qWindowList;
  if (std::any_of(windows.cbegin(), windows.cend(),
                  [](const TWindow* w) { return w->CloseStopsWork() && !w->WorkTakesAStop(); }))
    return true;
  const QScopedValueRollback<bool> asking(mAskingWindows, true);
  const bool agreed = ForEachOpenWindow(qWindowList, [this](TWindow* window) {
    if (window == gLogWindow) return true;
    return mQuitQuestions.Ask(window, [](TWindow* w) {
      return w->CloseStopsWork() ? w->AskBeforeStoppingWork() : w->AttemptClose();
    });
  });
  if (!agreed) mQuitQuestions.TakeBack();
  return agreed;
}

void TQuorinApplication::cancelQuit() {
  mQuitQuestions.TakeBack();
  mIsQuitting = false;
  gIsQuitting = false;
}

void TQuorinApplication::AddWindowToWindowsMenu(TWindow* window) {
  if (!menuWindows || !window) return;
  auto* action = new QAction(this);
  action->setObjectName(QString::asprintf("action%d", int(quint32(reinterpret_cast<quintptr>(window)))));
  action->setText(window->ShownTitle());
  action->setCheckable(true);
  action->setChecked(true);
  action->setEnabled(true);
  connect(action, &QAction::triggered, window, &TWindow::bringToFront);
  menuWindows->addAction(action);
  window->SetWindowsMenuAction(action);
  SetWindowsMenu(window);
}

void TQuorinApplication::SetWindowsMenu(TWindow* window) {
  if (!menuWindows) return;
  QAction* current = window ? window->GetWindowsMenuAction() : nullptr;
  for (QAction* action : menuWindows->actions()) {
    if (IsWindowEntry(action) && action->isCheckable()) action->setChecked(action == current);
  }
}

void TQuorinApplication::updateWindowsMenu(TWindow* window) {
  if (!menuWindows || !window) return;
  QAction* own = window->GetWindowsMenuAction();
  for (QAction* action : menuWindows->actions()) {
    if (IsWindowEntry(action) && action == own) {
      action->setText(window->ShownTitle());
      return;
    }
  }
}

void TQuorinApplication::RemoveWindowFromWindowsMenu(TWindow* window) {
  if (!menuWindows || !window || !window->GetWindowsMenuAction()) return;
  menuWindows->removeAction(window->GetWindowsMenuAction());
}
