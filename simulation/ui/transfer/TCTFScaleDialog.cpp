#include "simulation/ui/transfer/TCTFScaleDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "gui/DialogFieldText.h"
#include "simulation/document/TCTFDataObject.h"

void TCTFDataObject::SetOptions() {
  TCTFScaleDialog dialog(this, nullptr);
  dialog.exec();
}

TCTFScaleDialog::TCTFScaleDialog(TCTFDataObject* record, QWidget* parent) : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TCTFScaleDialog"));
  setWindowTitle(tr("CTF Plot Scaling"));
  auto* layout = new QVBoxLayout(this);
  auto* automatic = new QRadioButton(tr("Scale the frequency axis automatically"), this);
  automatic->setObjectName(QStringLiteral("scaleCTF"));
  auto* limit = new QRadioButton(tr("Limit the frequency axis to G-Max"), this);
  limit->setObjectName(QStringLiteral("limitGMax"));
  auto* gmax = new QLineEdit(this);
  gmax->setObjectName(QStringLiteral("gMax"));
  auto* form = new QFormLayout;
  form->addRow(tr("G-Max [1/\u00C5]"), gmax);
  layout->addWidget(automatic);
  layout->addWidget(limit);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TCTFScaleDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  char text[64];
  std::snprintf(text, sizeof text, "%.3f", double(mRecord->gMax));
  gmax->setText(QString::fromLatin1(text));
  automatic->setChecked(mRecord->scaleCTF);
  limit->setChecked(!mRecord->scaleCTF);
}

void TCTFScaleDialog::accept() {
  // The plot's frequencies, up to the largest g-max a simulation takes.
  if (!FieldsHoldNumbers(this, {{"gMax", "G-Max [1/\u00C5]", false, FieldRange{0.0, 20.0}}})) return;
  if (auto* gmax = findChild<QLineEdit*>(QStringLiteral("gMax")))
    mRecord->gMax = float(std::atof(gmax->text().toLatin1().constData()));
  if (auto* automatic = findChild<QRadioButton*>(QStringLiteral("scaleCTF"))) mRecord->scaleCTF = automatic->isChecked();
  QDialog::accept();
}
