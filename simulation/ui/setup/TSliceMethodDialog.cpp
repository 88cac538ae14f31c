#include "simulation/ui/setup/TSliceMethodDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

TSliceMethodDialog::TSliceMethodDialog(bool threeD, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TSliceMethodDialog"));
  setWindowTitle(tr("Potential Calculation "));
  resize(311, 226);
  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("label"));
  label->setGeometry(14, 10, 283, 76);
  label->setWordWrap(true);
  label->setText(tr("3D calculation is limited and depends on available RAM. Sub-slicing & using a layered "
                    "structure is generally easier for larger structures."));
  auto* group = new QGroupBox(tr("Calculation Options"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  group->setGeometry(14, 92, 283, 84);
  mTwoD = new QRadioButton(tr("2D Potential calculation"), group);
  mTwoD->setObjectName(QStringLiteral("twoD"));
  mTwoD->setGeometry(12, 24, 260, 22);
  mThreeD = new QRadioButton(tr("3D Potential Calculation"), group);
  mThreeD->setObjectName(QStringLiteral("threeD"));
  mThreeD->setGeometry(12, 50, 260, 22);
  (threeD ? mThreeD : mTwoD)->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(117, 184, 180, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TSliceMethodDialog::is3DCalculation() const { return mThreeD->isChecked(); }
