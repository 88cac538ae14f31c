#include "simulation/ui/output/TProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "gui/FormWidgets.h"

TProgressDialog::TProgressDialog(QWidget* parent) : QDialog(parent) { buildForm(); }

TProgressDialog::TProgressDialog(const QString& title, const QString& message, QWidget* parent) : QDialog(parent) {
  buildForm();
  fProgressBar->hide();
  ShowTextWithin(fMessage, message);
  setWindowTitle(title);
  show();
}

void TProgressDialog::buildForm() {
  setObjectName(QStringLiteral("TProgressDialog"));
  setWindowTitle(QStringLiteral("Progress Indicator"));
  setFixedSize(458, 90);
  fMessage = new QLabel(QStringLiteral("TextLabel"), this);
  fMessage->setObjectName(QStringLiteral("message"));
  fMessage->setGeometry(10, 8, 439, 16);
  fProgressBar = new QProgressBar(this);
  fProgressBar->setObjectName(QStringLiteral("progressBar"));
  fProgressBar->setGeometry(10, 24, 436, 23);
  fProgressBar->setRange(0, 99);
  fProgressBar->setValue(0);
  // The value is the percent itself (the bar ends at 99).
  fProgressBar->setFormat(QStringLiteral("%v%"));
  auto* stop = new QPushButton(QStringLiteral("Stop"), this);
  stop->setObjectName(QStringLiteral("stop"));
  stop->setGeometry(346, 54, 98, 26);
  connect(stop, &QPushButton::clicked, this, &TProgressDialog::terminate);
}

void TProgressDialog::displayStatus(const QString& text) { ShowTextWithin(fMessage, text); }

void TProgressDialog::displayPercent(int percent) {
  if (fProgressBar->isHidden()) fProgressBar->show();
  fProgressBar->setValue(percent);
}
