#include "crystal/ui/TNumberOfUnitCellsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TNumberOfUnitCellsDialog::TNumberOfUnitCellsDialog(int cellsA, int cellsB, int cellsC, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TNumberOfUnitCellsDialog"));
  setWindowTitle(tr("Number of Unit Cells to View"));
  setFixedSize(376, 189);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Number of Unit Cells To View"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  struct Row {
    const char* label;
    const char* labelText;
    const char* field;
  } const rows[3] = {{"label_2", "Number of unit cells in A direction:   ", "numCellsA"},
                     {"label", "Number of unit cells in B direction:   ", "numCellsB"},
                     {"label_3", "Number of unit cells in C direction:   ", "numCellsC"}};
  auto* validator = new QIntValidator(1, 999, this);
  const int counts[3] = {cellsA, cellsB, cellsC};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(tr(rows[i].labelText), group);
    label->setObjectName(QString::fromLatin1(rows[i].label));
    mFields[i] = new QLineEdit(group);
    mFields[i]->setObjectName(QString::fromLatin1(rows[i].field));
    mFields[i]->setValidator(validator);
    mFields[i]->setText(QString::number(counts[i]));
    grid->addWidget(label, i, 0);
    grid->addWidget(mFields[i], i, 1);
  }
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TNumberOfUnitCellsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setTabOrder(mFields[0], mFields[1]);
  setTabOrder(mFields[1], mFields[2]);
  setTabOrder(mFields[2], buttons);
  mFields[0]->setFocus();
  mFields[0]->selectAll();
}

void TNumberOfUnitCellsDialog::accept() {
  int32_t* results[3] = {&mCellsA, &mCellsB, &mCellsC};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int value = mFields[i]->text().toInt(&ok, 10);
    *results[i] = ok ? value : 0;
  }
  QDialog::accept();
}
