#include "gui/StopCalculationDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"
#include "gui/FormWidgets.h"

namespace {

void SetPointSize(QWidget* widget, int points) {
  QFont font = widget->font();
  font.setPointSize(points);
  widget->setFont(font);
}

}  // namespace

TStopCalculationDialog::TStopCalculationDialog(const char* message, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TStopCalculationDialog"));
  mMessage = new QLabel(QStringLiteral("Calculation in Progress. "), this);
  mMessage->setObjectName(QStringLiteral("message"));
  mMessage->setGeometry(20, 10, 361, 21);
  SetPointSize(mMessage, 10);

  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("layoutWidget"));
  row->setGeometry(136, 36, 253, 32);
  SetPointSize(row, 10);
  auto* layout = new QHBoxLayout(row);
  layout->setObjectName(QStringLiteral("horizontalLayout"));
  layout->setContentsMargins(0, 0, 0, 0);
  auto* hint = new QLabel(QStringLiteral("Press 'Stop' to cancel."), row);
  hint->setObjectName(QStringLiteral("label_2"));
  SetPointSize(hint, 10);
  layout->addWidget(hint);
  mStop = new QPushButton(QStringLiteral("Stop"), row);
  mStop->setObjectName(QStringLiteral("stop"));
  SetPointSize(mStop, 10);
  layout->addWidget(mStop);
  connect(mStop, &QPushButton::clicked, this, &TStopCalculationDialog::accept);

  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(400, 75);
  move(200, 200);
  setWindowTitle(QString());
  if (message && *message) ShowTextWithin(mMessage, QString::fromUtf8(message));
  TakeBackAStopFromBeforeTheWork();
}

void TStopCalculationDialog::accept() {
  gAbort = true;
  mMessage->setText(QStringLiteral("Canceled..."));
  QDialog::accept();
}
