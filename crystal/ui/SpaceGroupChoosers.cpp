#include "crystal/ui/SpaceGroupChoosers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSpaceGroupChooser::TSpaceGroupChooser(int first, int count, int start, const char* option, bool startSetting,
                                       QWidget* parent)
    : QDialog(parent), mFirst(first), mCount(count) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(tr("Dialog"));
  spaceGroupNumber = start;
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  if (option) {
    mSettingBox = new QCheckBox(tr(option), this);
    mSettingBox->setObjectName(QStringLiteral("secondSetting"));
    mSettingBox->setChecked(startSetting);
    row->addWidget(mSettingBox);
    row->addStretch();
  }
  auto* label = new QLabel(tr("Space Group # (International Tables)"), this);
  label->setObjectName(QStringLiteral("label_2"));
  mNumberField = new QLineEdit(this);
  mNumberField->setObjectName(QStringLiteral("lineEdit"));
  mNumberField->setMaximumWidth(70);
  mNumberField->setValidator(new QIntValidator(1, 230, this));
  mNumberField->setText(QString::number(spaceGroupNumber));
  row->addWidget(label);
  row->addWidget(mNumberField);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons, 0, Qt::AlignRight);
  connect(mNumberField, &QLineEdit::textChanged, this, &TSpaceGroupChooser::spaceGroupEdited);
}

bool TSpaceGroupChooser::secondSetting() const { return mSettingBox && mSettingBox->isChecked(); }

void TSpaceGroupChooser::chooseSpaceGroup(int index) {
  if (index < 0 || index >= mCount || mFirst + index == spaceGroupNumber) return;
  spaceGroupNumber = mFirst + index;
  ShowSelection();
  mNumberField->setText(QString::number(spaceGroupNumber));
}

void TSpaceGroupChooser::spaceGroupEdited(const QString& text) {
  bool ok = false;
  const int number = text.toInt(&ok, 10);
  if (!ok || number < mFirst || number >= mFirst + mCount || number == spaceGroupNumber) return;
  spaceGroupNumber = number;
  ShowSelection();
}

TMonoclinicSpacegroupDialog::TMonoclinicSpacegroupDialog(int number, QWidget* parent)
    : TSpaceGroupChooser(1, 15, number, nullptr, false, parent) {
  resize(327, 180);
}

TOrthorhombicSpacegroupDialog::TOrthorhombicSpacegroupDialog(int number, bool setting, QWidget* parent)
    : TSpaceGroupChooser(16, 59, number, " 2'nd Setting", setting, parent) {
  resize(611, 240);
}

TTetragonalSpacegroupDialog::TTetragonalSpacegroupDialog(int number, bool setting, QWidget* parent)
    : TSpaceGroupChooser(75, 68, number, " 2'nd Setting", setting, parent) {
  resize(608, 262);
}

TTrigonalSpacegroupDialog::TTrigonalSpacegroupDialog(int number, bool rhombohedral, QWidget* parent)
    : TSpaceGroupChooser(143, 25, number, " Rhombohedral Axes", rhombohedral, parent) {
  resize(324, 238);
}

THexagonalSpacegroupDialog::THexagonalSpacegroupDialog(int number, QWidget* parent)
    : TSpaceGroupChooser(168, 27, number, nullptr, false, parent) {
  setWindowTitle(tr("Choose Spacegroup"));
  resize(320, 231);
}

TCubicSpacegroupDialog::TCubicSpacegroupDialog(int number, bool setting, QWidget* parent)
    : TSpaceGroupChooser(195, 36, number, " 2'nd Setting", setting, parent) {
  resize(488, 214);
}
