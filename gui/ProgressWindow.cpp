#include "gui/ProgressWindow.h"

#include <QFont>
#include <QProgressBar>
#include "core/progress/EngineHooks.h"

namespace {

TProgressWindow* gCurrentProgressWindow = nullptr;

} // namespace

TProgressWindow::TProgressWindow(const char* title, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TProgressWindow"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  resize(336, 39);
  mProgressBar = new QProgressBar(this);
  mProgressBar->setObjectName(QStringLiteral("progressBar"));
  mProgressBar->setGeometry(10, 10, 311, 23);
  QFont font = mProgressBar->font();
  font.setPointSize(10);
  mProgressBar->setFont(font);
  mProgressBar->setRange(0, 100);
  mProgressBar->setValue(0);
  setWindowTitle(QString::fromUtf8(title ? title : ""));
  // Global before the first event pass: a command started there opens its
  // own window over this one, and its close gives this one back.
  mOuter = gCurrentProgressWindow;
  gCurrentProgressWindow = this;
  show();
  ProcessEngineEvents();
}

TProgressWindow::~TProgressWindow() {
  if (gCurrentProgressWindow == this) gCurrentProgressWindow = mOuter;
}

void TProgressWindow::setProgress(int percent, const char* title) {
  mProgressBar->setValue(percent);
  if (title) setWindowTitle(QString::fromUtf8(title));
  repaint();
  ProcessEngineEvents();
}

void OpenProgressWindow(const char* title) { new TProgressWindow(title, nullptr); }

void SetProgress(int percent, const char* title) {
  if (gCurrentProgressWindow) gCurrentProgressWindow->setProgress(percent, title);
}

void CloseProgressWindow() {
  // The destructor clears the global.
  delete gCurrentProgressWindow;
}
