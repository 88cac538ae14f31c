#include "display/ui/TVideoWindow.h"

#include <QAction>
#include <QFileInfo>

#include "display/ui/TVideoPlayer.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"

namespace {

QAction* LoopAction() { return gTheApp ? gTheApp->findChild<QAction*>("actionLoopMovie") : nullptr; }

}  // namespace

TVideoWindow::TVideoWindow(const QString& path) : mPlayer(new TVideoPlayer(path)) {
  setCentralWidget(mPlayer);
  setWindowTitle(QFileInfo(path).completeBaseName());
  SetupMenuCallBacks();
  AddWindowToWindowsMenu(this);
}

TVideoWindow::~TVideoWindow() = default;

void TVideoWindow::SetupMenuCallBacks() {
  TWindow::SetupMenuCallBacks();
  if (QAction* loop = LoopAction()) connect(loop, &QAction::triggered, this, &TVideoWindow::setLoop);
}

void TVideoWindow::setLoop() {
  if (gFrontWindow != this) return;
  if (QAction* loop = LoopAction()) mPlayer->setLoop(loop->isChecked());
}

void TVideoWindow::on_actionDisplayOptionMenuAboutToShow() {
  if (gFrontWindow != this) return;
  if (QAction* loop = LoopAction()) {
    loop->setEnabled(true);
    loop->setChecked(mPlayer->loop());
  }
}
