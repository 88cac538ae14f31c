#include "gui/GuiMessageSink.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>

#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/TWindow.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"

namespace {
bool OnInterfaceThread() { return qApp && QThread::currentThread() == qApp->thread(); }
} // namespace

GuiMessageSink::GuiMessageSink(QObject* parent) : QObject(parent), mPrevious(SetMessageSink(this)) {
  // Drawings below the application ask for the interface's mode and beep.
  SetInterfaceHooks([] { return gDarkMode; }, &Beep);
}

GuiMessageSink::~GuiMessageSink() {
  SetInterfaceHooks(nullptr, nullptr);
  SetMessageSink(mPrevious);
}

void GuiMessageSink::putMessage(const QString& text) {
  if (OnInterfaceThread()) {
    showMessageBox(text);
  } else {
    QMetaObject::invokeMethod(this, [this, text] { showMessageBox(text); }, Qt::QueuedConnection);
  }
}

void GuiMessageSink::report(const QString& text) {
  if (OnInterfaceThread()) {
    appendToLog(text);
  } else {
    QMetaObject::invokeMethod(this, [this, text] { appendToLog(text); }, Qt::QueuedConnection);
  }
}

void GuiMessageSink::showMessageBox(const QString& text) {
  const QPixmap icon(":/Images/Quorin48.png");
  QMessageBox box(icon.isNull() ? QMessageBox::Information : QMessageBox::NoIcon, QString(), text, QMessageBox::Ok,
                  QApplication::activeModalWidget());
  if (!icon.isNull()) box.setIconPixmap(icon);
  ShowMessageBox(box);
}

void GuiMessageSink::appendToLog(const QString& text) {
  if (gLogWindow) {
    gLogWindow->AddText(text);
  } else if (mPrevious) {
    // No log window (before start-up made it, or after quitting deleted it):
    // the text goes where it went before the application took over.
    mPrevious->report(text);
  }
}

void ShowMessageBox(QMessageBox& box) {
  // Over the modal dialog the message is about, if one is open: a box
  // without a parent can open behind a dialog that is itself the child of
  // a modal dialog, and then nothing answers the mouse.
  if (!box.parentWidget() && QApplication::activeModalWidget()) box.setParent(QApplication::activeModalWidget(), box.windowFlags());
  // Put from the user's events in the middle of a work (another window's
  // command during a run), a modal box's loop would hold the work until
  // its OK: the box then stays open beside the work, which goes on.
  if (AWorkGoesOn() && HandlingTheUsersEvents()) {
    auto* beside = new QMessageBox(box.icon(), box.windowTitle(), box.text(), QMessageBox::Ok);
    if (box.icon() == QMessageBox::NoIcon) beside->setIconPixmap(box.iconPixmap());
    beside->setAttribute(Qt::WA_DeleteOnClose);
    beside->setModal(false);
    beside->show();
    return;
  }
  box.exec();
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  ShowMessageBox(box);
}

void Beep() { QApplication::beep(); }

QCursor CursorForTool(int tool) {
  switch (tool) {
  case 1: {
    // Made each time from the two pictures; (-1, -1) puts the hot spot in the middle.
    const QBitmap bitmap(":/Images/zoomUpCursor.png");
    const QBitmap mask(":/Images/zoomCursorMask.png");
    return QCursor(bitmap, mask, -1, -1);
  }
  case 2:
  case 4:
  case 5:
  case 11:
  case 25:
  case 26: return QCursor(Qt::CrossCursor);
  case 10: return QCursor(Qt::WhatsThisCursor);
  case 19: return QCursor(Qt::OpenHandCursor);
  default: return QCursor(Qt::ArrowCursor);
  }
}

void SetCursor(QWidget* widget, int tool) {
  if (widget) widget->setCursor(CursorForTool(tool));
}

void SetCursor(int tool) {
  const QCursor cursor = CursorForTool(tool);
  for (TWindow* window : qImageWindowList) window->SetWindowCursor(cursor);
}

bool isMouseDown() { return QApplication::mouseButtons() != Qt::NoButton; }

int cpuByteOrder() { return 0x4949; }

void AddImageToClipBoard(const QImage& image) { QApplication::clipboard()->setImage(image); }

int numberOfOpenCrystalWindows() {
  int n = 0;
  for (TWindow* window : qWindowList) {
    if (window->GetWindowType() == FourCharCode("CryW")) ++n;
  }
  return n;
}
