#include "crystal/ui/NumberOfSlicesDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>

namespace {

// The thickness of one slice, as printf's %g writes it.
QString SliceThicknessText(float thickness, int count) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(thickness / float(count)));
  return QString::fromLatin1(text);
}

}  // namespace

getNumberOfSlicesDialog::getNumberOfSlicesDialog(float thickness, int* slices, QWidget* parent)
    : QDialog(parent), crystalThickness(thickness), numSlicesOut(slices) {
  setObjectName(QStringLiteral("getNumberOfSlicesDialog"));
  setWindowTitle(tr("Sice Crystal [001]"));
  setModal(true);
  resize(356, 121);
  auto* note = new QLabel(tr("The slices are of equal thickness with no empty slices"), this);
  note->setObjectName(QStringLiteral("label_4"));
  note->setGeometry(6, 18, 345, 16);
  // The count row: caption, spin box, thickness of one slice and its unit.
  auto* rowWidget = new QWidget(this);
  rowWidget->setObjectName(QStringLiteral("layoutWidget"));
  rowWidget->setGeometry(48, 42, 291, 23);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("Set the number of Slices"), rowWidget);
  label->setObjectName(QStringLiteral("label"));
  numSlices = new QSpinBox(rowWidget);
  numSlices->setObjectName(QStringLiteral("numSlices"));
  numSlices->setMinimumWidth(50);
  sliceThickness = new QLabel(QStringLiteral("2.0"), rowWidget);
  sliceThickness->setObjectName(QStringLiteral("sliceThickness"));
  sliceThickness->setMinimumWidth(50);
  auto* unit = new QLabel(QStringLiteral("\u00C5"), rowWidget);
  unit->setObjectName(QStringLiteral("label_3"));
  row->addWidget(label);
  row->addWidget(numSlices);
  row->addWidget(sliceThickness);
  row->addWidget(unit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setOrientation(Qt::Horizontal);
  buttons->setGeometry(174, 77, 174, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &getNumberOfSlicesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // A count below 1 on entry would leave an empty range and a division by
  // zero; the smallest choice is one slice.
  const int offered = std::max(1, *numSlicesOut);
  numSlices->setRange(1, offered);
  numSlices->setValue(offered);
  sliceThickness->setText(SliceThicknessText(crystalThickness, offered));
  connect(numSlices, &QSpinBox::valueChanged, this, &getNumberOfSlicesDialog::numSlicesChanged);
}

void getNumberOfSlicesDialog::numSlicesChanged(int nums) {
  sliceThickness->setText(SliceThicknessText(crystalThickness, std::max(1, nums)));
}

void getNumberOfSlicesDialog::accept() {
  *numSlicesOut = numSlices->value();
  QDialog::accept();
}
