// The recent-file lists as document windows keep them (after a Save As, a
// script window's save, the log window's structure loader).

#include <QApplication>
#include <QFileInfo>

#include "gui/QuorinGlobals.h"
#include "gui/RecentFiles.h"
#include "gui/TWindowApplication.h"
#include "gui/TWindow.h"

namespace {

// Runs the update member on every top-level widget that is a window.
void AskEveryWindow(void (TWindow::*update)()) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TWindow*>(widget)) (window->*update)();
}

} // namespace

void TWindow::setCurrentFile(const QString& path) {
  PutPathAtHeadOfRecentList("recentFileList", path);
  AskEveryWindow(&TWindow::updateRecentFileActions);
}

void TWindow::setCurrentStructureFile(const QString& path) {
  PutPathAtHeadOfRecentList("recentStructureFileList", path);
  AskEveryWindow(&TWindow::updateRecentStructureFileActions);
}

void TWindow::setCurrentScriptFile(const QString& path) {
  PutPathAtHeadOfRecentList("recentScriptFileList", path);
  AskEveryWindow(&TWindow::updateRecentScriptFileActions);
}

void TWindow::updateRecentFileActions() {
  if (gTheApp && gFrontWindow == this) gTheApp->updateRecentImageFileActions();
}

void TWindow::updateRecentStructureFileActions() {
  if (gTheApp && gFrontWindow == this) gTheApp->updateRecentStructureFileActions();
}

void TWindow::updateRecentScriptFileActions() {
  if (gTheApp && gFrontWindow == this) gTheApp->updateRecentScriptFileActions();
}

QString TWindow::strippedName(const QString& path) { return QFileInfo(path).fileName(); }
