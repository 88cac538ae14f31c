#include "gui/TWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSignalMapper>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/ButtonGate.h"
#include "gui/CloseQuestions.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "gui/TToolWindow.h"
#include "gui/WindowTags.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/WorkGate.h"

QList<TWindow*> qWindowList;
QList<TWindow*> qImageWindowList;
TWindow* gFrontWindow = nullptr;
QPoint gWindowPosition(160, 140);
char* TWindow::windowTags = nullptr;

namespace {
constexpr int kWindowWidth = 750;
constexpr int kWindowHeight = 620;

// The next cascade position after one window opened at p.
QPoint NextWindowPosition(QPoint p) {
  int x = p.x() + 30;
  int y = p.y() + 30;
  if (p.x() > 930) x = 180;
  if (p.y() > 670) y = 90;
  return QPoint(x, y);
}
} // namespace

TWindow::TWindow(TCommander*) : TObjectWindow(nullptr), TListener(nullptr), mWindowType(FourCharCode("wind")) {
  setUnifiedTitleAndToolBarOnMac(true);
  setFocusPolicy(Qt::ClickFocus);
  std::snprintf(mWindowTag, sizeof mWindowTag, "W%d", -1);

  setGeometry(gWindowPosition.x(), gWindowPosition.y(), kWindowWidth, kWindowHeight);
  gWindowPosition = NextWindowPosition(gWindowPosition);

  qWindowList.append(this);
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  connect(this, &TWindow::backgroundModeChanged, this, &TWindow::handleBackgroundChanged);
  AddWindowToWindowsMenu(this);
  SetToolButtons();
  grabGesture(Qt::PinchGesture);
  setFocus(Qt::OtherFocusReason);
  gFrontWindow = this;
  // Derived windows set their kind and title after this constructor.
  QMetaObject::invokeMethod(qApp, [] { NotifyWindowListChanged(nullptr); }, Qt::QueuedConnection);
}

TWindow::~TWindow() {
  delete mDisplayList;
  mDisplayList = nullptr;
  mCurrentObject = nullptr;
  delete mSelection;
  mSelection = nullptr;
  ReleaseTag(GetWindowTagNumber());
  if (mWindowsMenuAction) RemoveWindowFromWindowsMenu(this);
  if (gFrontWindow == this) gFrontWindow = nullptr;
  qWindowList.removeOne(this);
  qImageWindowList.removeOne(this);
  NotifyWindowListChanged(this);
}

void TWindow::EnsureTagTable() {
  if (windowTags) return;
  windowTags = static_cast<char*>(std::calloc(kWindowTagCount, 1));
}

void TWindow::ReleaseTag(int n) {
  if (windowTags && n >= 0 && n < kWindowTagCount) windowTags[n] = 0;
}

void TWindow::SetWindowTagText(const char* text) { std::snprintf(mWindowTag, sizeof mWindowTag, "%s", text); }

int TWindow::GetWindowTagNumber() const { return std::atoi(mWindowTag + 1); }

int TWindow::ClaimImageWindowTag(int n) {
  const int held = mWindowTag[0] == 'A' ? GetWindowTagNumber() : -1;
  n = ClaimWindowTag(n, held);
  if (n < 0) return -1;
  char text[16];
  std::snprintf(text, sizeof text, "A%d", n);
  SetWindowTagText(text);
  return n;
}

TWindow* TWindow::FindWindowWithTag(int n) {
  for (TWindow* window : qWindowList) {
    if (window->GetWindowTagNumber() == n) return window;
  }
  return nullptr;
}

void TWindow::AssignWindowTag(int n) {
  EnsureTagTable();
  if (n < 0) {
    for (int i = 0; i < kWindowTagCount; ++i) {
      if (!windowTags[i]) {
        windowTags[i] = 1;
        std::snprintf(mWindowTag, sizeof mWindowTag, "W%d", i);
        return;
      }
    }
    return; // every number in use: the tag stays as it was
  }
  if (n >= kWindowTagCount) {
    PutMessage("Please use a window tag in the range 0-499");
    n = kWindowTagCount - 1;
  }
  windowTags[n] = 1;
  std::snprintf(mWindowTag, sizeof mWindowTag, "W%d", n);
}

void TWindow::SetWindowTag(int n) {
  if (n >= 0) {
    // The table has only the numbers 0-499; a larger one is clamped as
    // AssignWindowTag does, with the same message.
    if (n >= kWindowTagCount) {
      PutMessage("Please use a window tag in the range 0-499");
      n = kWindowTagCount - 1;
    }
    EnsureTagTable();
    ReleaseTag(GetWindowTagNumber());
    windowTags[n] = 1;
    std::snprintf(mWindowTag, sizeof mWindowTag, "W%d", n);
  } else {
    AssignWindowTag(-1);
  }
  char title[256];
  std::snprintf(title, sizeof title, "%s : %s", mWindowTag, "untitled");
  SetWindowTitle(title);
}

void TWindow::SetWindowTitle(const char* title) { SetWindowTitle(title ? QString::fromUtf8(title) : QString()); }

void TWindow::SetWindowTitle(const QString& title) {
  setWindowTitle(title);
  UpdateWindowsMenu(this);
}

void GateTheClick(QObject* sender, int code, bool aRunUsesIt, const QString& where,
                  const std::function<void()>& click) {
  const auto* mapper = qobject_cast<QSignalMapper*>(sender);
  GateTheButton(mapper ? qobject_cast<QAbstractButton*>(mapper->mapping(code)) : nullptr, aRunUsesIt, where, click);
}

void TWindow::clickedEvent(int code) {
  GateTheClick(sender(), code, ARunUsesItsDocument(), TitleWithoutMark(), [this, code] { Q_EMIT clicked(code); });
}

QString TWindow::TitleWithoutMark() const {
  QString title = windowTitle().remove(QLatin1String("[*]"));
  return title;
}

QString TWindow::TitleName() const {
  const QString title = TitleWithoutMark();
  const qsizetype colon = title.indexOf(':');
  return (colon >= 0 ? title.mid(colon + 1) : title).trimmed();
}

QString TWindow::ShownTitle() const {
  QString title = windowTitle();
  const QString mark = isModified() ? QStringLiteral("*") : QString();
  if (title.contains(QLatin1String("[*]"))) return title.replace(QLatin1String("[*]"), mark);
  return title + mark;
}

void TWindow::setModified(bool modified) {
  if (modified == mModified) return;
  mModified = modified;
  showShownTitle();
}

// Qt puts a modified mark into the title bar only where the title holds its
// placeholder: the title bar is given the shown title itself, each time Qt
// has set the title (a new title, a new mark, a new native window).
void TWindow::showShownTitle() {
  if (QWindow* handle = windowHandle(); handle && handle->title() != ShownTitle()) handle->setTitle(ShownTitle());
  UpdateWindowsMenu(this);
}

void TWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  showShownTitle();
}

void TWindow::SetWindowPosition(QPoint p) {
  QRect r = geometry();
  r.setTopLeft(p);
  setGeometry(r);
}

QPoint TWindow::GetWindowPosition() const { return geometry().topLeft(); }

void TWindow::SetWindowCursor(const QCursor& cursor) { setCursor(cursor); }

void TWindow::SetToolButtons() { setLineTraceIcon(); }

void TWindow::WriteInfo(const char* text) {
  QString line = text ? QString::fromUtf8(text) : QString();
  if (!line.contains('\n')) line += '\n';
  Report(line);
}

void TWindow::GetContentSize(int& width, int& height) const {
  width = this->width() - 1;
  height = this->height() - 1;
}

void TWindow::GetContentSize(float& width, float& height) const {
  width = float(this->width());
  height = float(this->height());
}

void TWindow::ResetPanAndZoom() {
  mHorizontalOffset = 0.0;
  mVerticalOffset = 0.0;
  mMagnification = 1.0;
  UpdateWindow();
}

namespace {

// The one window asked for activation before it was on the screen: it is
// asked once it is, unless a later window was asked or another window shown
// meanwhile (the window system activates a window it shows). Qt itself
// would send every such request when it next handles that window's mapping,
// by then after later windows were shown, taking the activation back to
// older ones.
class DeferredActivation : public QObject {
public:
  using QObject::QObject;
  // Watches the application's events until the window is exposed.
  void Defer(QWidget* window) {
    mWindow = window;
    qApp->installEventFilter(this);
  }
  void Cancel() {
    qApp->removeEventFilter(this);
    mWindow = nullptr;
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!mWindow) return false;
    if (event->type() == QEvent::Show && watched != mWindow && watched->isWidgetType()) {
      const auto* shown = static_cast<QWidget*>(watched);
      if (shown->isWindow() && shown->windowType() != Qt::Popup && shown->windowType() != Qt::ToolTip) Cancel();
    } else if (event->type() == QEvent::Expose && mWindow->windowHandle() && watched == mWindow->windowHandle() &&
               mWindow->windowHandle()->isExposed()) {
      QWidget* window = mWindow;
      Cancel();
      window->activateWindow();
    }
    return false;
  }

private:
  QPointer<QWidget> mWindow;
};

void requestActivation(QWidget* window) {
  static auto* deferred = new DeferredActivation(qApp);
  if (window->windowHandle() && window->windowHandle()->isExposed()) {
    deferred->Cancel();
    window->QWidget::activateWindow();
  } else {
    deferred->Defer(window);
  }
}

} // namespace

void TWindow::activateWindow() {
  requestActivation(this);
  raise();
  NoteWindowRaisedByProgram(this);
  gFrontWindow = this;
}

namespace {

// How long the window system may take to answer a raise.
constexpr qint64 kActivationAnswerMilliseconds = 1000;

// The window the program raised last whose activation has not arrived yet,
// and since when it is awaited.
struct AwaitedActivation {
  QPointer<QWidget> window;
  QElapsedTimer since;
  bool checkScheduled = false;
};

AwaitedActivation& awaitedActivation() {
  static AwaitedActivation awaited;
  return awaited;
}

void checkOverdueActivation();

void scheduleOverdueCheck(qint64 milliseconds) {
  AwaitedActivation& awaited = awaitedActivation();
  if (awaited.checkScheduled) return;
  awaited.checkScheduled = true;
  QTimer::singleShot(int(std::max<qint64>(milliseconds, 0)), qApp, checkOverdueActivation);
}

// An answer that never came (the window system may refuse a raise, or the
// window was minimised): the window active by then, which the user may have
// chosen meanwhile, becomes the front window through its own activation.
void checkOverdueActivation() {
  AwaitedActivation& awaited = awaitedActivation();
  awaited.checkScheduled = false;
  if (!awaited.window) return;
  const qint64 left = kActivationAnswerMilliseconds - awaited.since.elapsed();
  if (left > 0) {
    scheduleOverdueCheck(left);
    return;
  }
  awaited.window = nullptr;
  if (QWidget* active = QApplication::activeWindow()) {
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(active, &activation);
  }
}

} // namespace

void NoteWindowRaisedByProgram(QWidget* window) {
  // A hidden window gets no activation; an active one has had it.
  if (!window->isVisible()) return;
  AwaitedActivation& awaited = awaitedActivation();
  awaited.window = window->isActiveWindow() ? nullptr : window;
  awaited.since.start();
}

bool ActivationMakesFrontWindow(QWidget* window) {
  AwaitedActivation& awaited = awaitedActivation();
  if (!awaited.window || window == awaited.window ||
      awaited.since.elapsed() >= kActivationAnswerMilliseconds) {
    awaited.window = nullptr;
    return true;
  }
  scheduleOverdueCheck(kActivationAnswerMilliseconds - awaited.since.elapsed());
  return false;
}

void TWindow::UpdateWindow() {
  if (!isActiveWindow()) activateWindow();
  QWidget::update();
}

void TWindow::AppendObject(TObject* object) {
  if (!object) return;
  if (!mDisplayList) mDisplayList = new TDisplayObjectList;
  mDisplayList->AddObject(object);
  object->SetWindow(this);
}

void TWindow::AddObject(TObject* object) {
  if (!object) return;
  AppendObject(object);
  mCurrentObject = object;
}

TObject* TWindow::GetCurrentObject() const {
  return mDisplayList && mCurrentObject && mDisplayList->FindObject(mCurrentObject) ? mCurrentObject : nullptr;
}

void TWindow::RemoveAllObjects() {
  if (mDisplayList) mDisplayList->RemoveAllObjects();
  mCurrentObject = nullptr;
}

void TWindow::DrawObjects(QPainter& painter) {
  if (!mDisplayList) return;
  for (TDisplayObjectEntry* entry = mDisplayList->GetLastEntry(); entry; entry = entry->previous) {
    if (entry->object) entry->object->Draw(painter);
  }
}

void TWindow::SetSelection(TObject* selection) {
  if (selection == mSelection) return;
  if (mCurrentObject == mSelection) mCurrentObject = nullptr;
  delete mSelection;
  mSelection = selection;
}

void TWindow::bringToFront() {
  activateWindow();
  raise();
}

void TWindow::exit() {
  if (gTheApp) gTheApp->quitApplication();
}

void TWindow::doCommandClose() {
  if (gFrontWindow == this) close();
}

bool TWindow::handleCommand(int code) {
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("clos"): doCommandClose(); return true;
  case FourCharCode("clea"): doCommandClear(); return true;
  case FourCharCode("cut "): doCommandCut(); return true;
  case FourCharCode("copy"): doCommandCopy(); return true;
  case FourCharCode("past"): doCommandPaste(); return true;
  case FourCharCode("PAST"): doCommandPasteInto(); return true;
  case FourCharCode("prnt"): doCommandPrint(); return true;
  case FourCharCode("save"): doCommandSave(); return true;
  case FourCharCode("svas"): doCommandSaveAs(); return true;
  case FourCharCode("svwn"): doCommandSaveScreen(); return true;
  case FourCharCode("undo"): doCommandUndo(); return true;
  case FourCharCode("redo"): doCommandRedo(); return true;
  case FourCharCode("dupl"): doCommandDuplicate(); return true;
  case FourCharCode("sall"): doCommandSelectAll(); return true;
  case FourCharCode("ancl"):
  case FourCharCode("anbx"):
  case FourCharCode("anln"):
  case FourCharCode("anAr"):
  case FourCharCode("anDR"):
  case FourCharCode("anov"):
  case FourCharCode("ancr"):
  case FourCharCode("anTX"):
    if (!ShowsDrawnObjects()) return false;
    break;
  default: break;
  }
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("ancl"): RemoveAnnotations(); return true;
  case FourCharCode("anbx"): AddRectAnnotation(); return true;
  case FourCharCode("anln"): AddLineAnnotation(); return true;
  case FourCharCode("anAr"): AddArrowAnnotation(); return true;
  case FourCharCode("anDR"): AddDoubleArrowAnnotation(); return true;
  case FourCharCode("anov"): AddOvalAnnotation(); return true;
  case FourCharCode("ancr"): AddCircleAnnotation(); return true;
  case FourCharCode("anTX"): AddTextAnnotation(); return true;
  case FourCharCode("Ob++"):
  case FourCharCode("Ob--"):
  case FourCharCode("Obj+"):
  case FourCharCode("Obj-"): ReorderCurrentObject(static_cast<unsigned int>(code)); return true;
  default: return false;
  }
}

bool TWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const bool down = event->type() == QEvent::KeyPress;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Shift) {
      gShiftKeyDown = down;
      mShiftDown = down;
    } else if (key == Qt::Key_Alt) {
      gOptionKeyDown = down;
      mOptionDown = down;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}


void TWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const BackgroundMode mode = painter.background().color().redF() < 0.5 ? 1 : 0;
  if (mode != mBackgroundMode) Q_EMIT backgroundModeChanged(mode);
  DrawObjects(painter);
  if (mSelection) mSelection->Draw(painter);
}

void TWindow::focusInEvent(QFocusEvent* event) { event->accept(); }

void TWindow::focusOutEvent(QFocusEvent* event) { event->accept(); }

void TWindow::closeEvent(QCloseEvent* event) {
  if (gOptionKeyDown) {
    event->accept();
  } else if (mShiftDown) {
    closeAllWindowsOfType(this, mWindowType);
    event->accept();
  } else if (AttemptClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TWindow::AnswerSave() {
  if (CloseQuestions::WindowAsked() != this) return SaveForClose();
  mSaveWhenClosing = true;
  return true;
}

void TWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange) showShownTitle();
  if (event->type() == QEvent::ActivationChange) {
    // Keys pressed in this window may be let go after it lost the focus.
    ResyncModifierKeyFlags();
    mShiftDown = gShiftKeyDown;
    mOptionDown = gOptionKeyDown;
    if (isActiveWindow() && ActivationMakesFrontWindow(this)) {
      gFrontWindow = this;
      SetToolButtons();
      SetWindowsMenu(this);
      SetMenuItems();
    }
  } else if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    if (!(old & Qt::WindowMinimized)) {
      const bool wasNormal = !(old & (Qt::WindowMaximized | Qt::WindowFullScreen));
      if (wasNormal && (now & Qt::WindowFullScreen)) {
        HideFloatingWindows();
        mFullScreen = true;
      } else if (wasNormal && (now & Qt::WindowMaximized)) {
        mMaximised = true;
      } else if ((old & Qt::WindowFullScreen) && !(now & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        mMaximised = false;
        mFullScreen = false;
        ShowFloatingWindows();
      }
    }
  }
  QMainWindow::changeEvent(event);
}

void RemoveWindow(TWindow* window) { delete window; }

namespace {
WindowListObserver gWindowListObserver = nullptr;
} // namespace

void SetWindowListObserver(WindowListObserver observer) { gWindowListObserver = observer; }

void NotifyWindowListChanged(TWindow* leaving) {
  if (gWindowListObserver) gWindowListObserver(leaving);
}

void closeAllWindowsOfType(TWindow* except, unsigned int kind) {
  ForEachOpenWindow(qWindowList, [except, kind](TWindow* window) {
    if (window != except && window->GetWindowType() == kind) window->close();
  });
}
