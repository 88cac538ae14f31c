#include "core/progress/TProgressClient.h"

#include <QMutexLocker>

#include "core/progress/TProgressIndicator.h"

TProgressClient::~TProgressClient() { delete fTimer; }

void TProgressClient::openProgressDialog(const QString& title, const QString& message, QWidget* parent) {
  OpenProgressDialog(title, message, parent);
}

void TProgressClient::setMessage(const char* title) {
  if (gProgressDialog) gProgressDialog->setMessage(QString::fromUtf8(title ? title : ""));
}

void TProgressClient::setStatus(const char* text) {
  if (gProgressDialog) gProgressDialog->setStatus(QString::fromUtf8(text ? text : ""));
}

void TProgressClient::start(const char* title, int cycles, bool restart) {
  {
    QMutexLocker lock(&globalMutex);
    fTotalCycles = cycles;
    fCyclesCompleted = 0;
  }
  if (gProgressDialog) {
    if (restart)
      gProgressDialog->restartTimer(title, cycles);
    else
      gProgressDialog->startTimer(title, cycles);
  }
  if (fTimer)
    fTimer->restart();
  else {
    fTimer = new QElapsedTimer;
    fTimer->start();
  }
}

void TProgressClient::startTimer(const char* title, int cycles) { start(title, cycles, false); }

void TProgressClient::restartTimer(const char* title, int cycles) { start(title, cycles, true); }

void TProgressClient::addCyclesCompleted(int n, bool show, const char* text) {
  {
    QMutexLocker lock(&globalMutex);
    fCyclesCompleted += n;
  }
  // Percentages belong to the progress display alone: written to the log,
  // a run of many tasks or rows buried the log's real lines under them.
  if (gProgressDialog) gProgressDialog->addCyclesCompleted(n, show, text);
}

void TProgressClient::stopTimer() {
  {
    QMutexLocker lock(&globalMutex);
    fCyclesCompleted = 0;
  }
  CloseProgressDialog();
  if (fTimer) {
    fElapsedTime = uint32_t(fTimer->elapsed());
    delete fTimer;
    fTimer = nullptr;
  }
}

void TProgressClient::closeProgressDialog() { CloseProgressDialog(); }
