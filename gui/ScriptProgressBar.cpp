#include "gui/ScriptProgressBar.h"

TProgressBar* gProgressBar = nullptr;

TProgressBar::TProgressBar(const char* title, QWidget* parent) : QProgressBar(parent) {
  setWindowTitle(QString::fromUtf8(title ? title : ""));
}

void openandsetprogresswindow(const char* title, const char*, const char*) {
  if (!gProgressBar) gProgressBar = new TProgressBar(title, nullptr);
}

void setprogressbar(int value) {
  if (!gProgressBar) return;
  gProgressBar->setValue(value);
  gProgressBar->repaint();
}

void closeprogresswindow() {
  delete gProgressBar;
  gProgressBar = nullptr;
}
