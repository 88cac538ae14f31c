#include "crystal/ui/TDrawUnitCellDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/numeric/NumericHelpers.h"
#include "crystal/ui/FormBuilders.h"

namespace {

using crystal_form::Named;

QString Number(double value) { return QString::number(value, 'g', 6); }

}  // namespace

TDrawUnitCellDialog::TDrawUnitCellDialog(ViewRecord* record, QWidget* parent) : QDialog(parent), mRecord(record) {
  setObjectName("TDrawUnitCellDialog");
  setWindowTitle(tr("Viewing Options"));
  resize(457, 257);
  auto* layout = new QVBoxLayout(this);

  auto* viewGroup = Named(new QGroupBox(tr("Type of View"), this), "groupBox");
  auto* viewLayout = new QVBoxLayout(viewGroup);
  mViewCrystal = Named(new QRadioButton(tr("Crystal Unit Cell"), viewGroup), "viewCrystal");
  mViewSpecimen =
      Named(new QRadioButton(tr("Specimen Unit Cell (001 is Electron Beam Direction)"), viewGroup), "viewSpecimen");
  mViewCrossSection = Named(new QRadioButton(tr("Extended Cross-Section"), viewGroup), "viewCrossSection");
  for (QRadioButton* b : {mViewCrystal, mViewSpecimen, mViewCrossSection}) viewLayout->addWidget(b);
  auto* extentRow = Named(new QWidget(viewGroup), "layoutWidget");
  auto* extent = Named(new QHBoxLayout(extentRow), "horizontalLayout");
  extent->setContentsMargins(0, 0, 0, 0);
  extent->addWidget(Named(new QLabel(tr("Width:"), extentRow), "label"));
  mWidth = Named(new QLineEdit("50", extentRow), "width");
  extent->addWidget(mWidth);
  extent->addWidget(Named(new QLabel(QString::fromUtf8("Å"), extentRow), "label_4"));
  extent->addWidget(Named(new QLabel(tr("Height:"), extentRow), "label_2"));
  mHeight = Named(new QLineEdit("50", extentRow), "height");
  extent->addWidget(mHeight);
  extent->addWidget(Named(new QLabel(QString::fromUtf8("Å"), extentRow), "label_3"));
  viewLayout->addWidget(extentRow);
  layout->addWidget(viewGroup);

  auto* settings = Named(new QGroupBox(tr("View Settings"), this), "groupBox_2");
  auto* settingsLayout = new QVBoxLayout(settings);
  auto* directionRow = Named(new QWidget(settings), "layoutWidget_2");
  auto* direction = Named(new QHBoxLayout(directionRow), "horizontalLayout_2");
  direction->setContentsMargins(0, 0, 0, 0);
  direction->setSpacing(2);
  direction->addWidget(Named(new QLabel(tr("Viewing Direction :    "), directionRow), "label_5"));
  direction->addSpacing(10);
  const char* names[3] = {"U", "V", "W"};
  const char* defaults[3] = {"0", "0", "1"};
  for (int i = 0; i < 3; ++i) {
    mDirection[i] = Named(new QLineEdit(defaults[i], directionRow), names[i]);
    direction->addWidget(mDirection[i]);
  }
  settingsLayout->addWidget(directionRow);
  auto* buttonsRow = Named(new QWidget(settings), "horizontalLayoutWidget");
  auto* buttons = Named(new QHBoxLayout(buttonsRow), "horizontalLayout_3");
  buttons->setContentsMargins(0, 0, 0, 0);
  mUVW = Named(new QRadioButton(tr("uvw (Crystal Direction)"), buttonsRow), "viewDirectionUVW");
  mHKL = Named(new QRadioButton(tr("hkl (Plane Normal)"), buttonsRow), "viewDirectionHKL");
  mUVW->setAutoExclusive(true);
  mHKL->setAutoExclusive(true);
  mUVW->setChecked(true);
  buttons->addWidget(mUVW);
  buttons->addWidget(mHKL);
  settingsLayout->addWidget(buttonsRow);
  layout->addWidget(settings);

  auto* box = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this),
                    "buttonBox");
  connect(box, &QDialogButtonBox::accepted, this, &TDrawUnitCellDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  connect(mHKL, &QRadioButton::toggled, this, &TDrawUnitCellDialog::on_viewDirectionHKL_toggled);
  connect(mUVW, &QRadioButton::toggled, this, &TDrawUnitCellDialog::on_viewDirectionUVW_toggled);

  if (!mRecord) return;
  if (mRecord->type == 0) mViewCrystal->setChecked(true);
  if (mRecord->type == 2) mViewSpecimen->setChecked(true);
  if (mRecord->type == 1) mViewCrossSection->setChecked(true);
  mWidth->setText(Number(mRecord->width));
  mHeight->setText(Number(mRecord->height));
  connect(mWidth, &QLineEdit::textEdited, this, &TDrawUnitCellDialog::viewEdited);
  connect(mHeight, &QLineEdit::textEdited, this, &TDrawUnitCellDialog::viewEdited);
  const double d[3] = {mRecord->direction.x, mRecord->direction.y, mRecord->direction.z};
  for (int i = 0; i < 3; ++i) mDirection[i]->setText(QString::number(inear(d[i])));
  if (mRecord->hkl) mHKL->setChecked(true);
  box->button(QDialogButtonBox::Ok)->setDefault(true);
  box->button(QDialogButtonBox::Ok)->setFocus();
}

void TDrawUnitCellDialog::viewEdited(const QString&) { mViewCrossSection->setChecked(true); }

void TDrawUnitCellDialog::on_viewDirectionHKL_toggled(bool checked) {
  if (checked) mUVW->setChecked(false);
}

void TDrawUnitCellDialog::on_viewDirectionUVW_toggled(bool checked) {
  if (checked) mHKL->setChecked(false);
}

void TDrawUnitCellDialog::accept() {
  if (mRecord) {
    if (mViewCrystal->isChecked())
      mRecord->type = 0;
    else if (mViewSpecimen->isChecked())
      mRecord->type = 2;
    else if (mViewCrossSection->isChecked())
      mRecord->type = 1;
    mRecord->hkl = mHKL->isChecked();
    bool ok = false;
    const float width = mWidth->text().toFloat(&ok);
    mRecord->width = ok ? width : 0.0f;
    const float height = mHeight->text().toFloat(&ok);
    mRecord->height = ok ? height : 0.0f;
    double* d[3] = {&mRecord->direction.x, &mRecord->direction.y, &mRecord->direction.z};
    for (int i = 0; i < 3; ++i) {
      const int value = mDirection[i]->text().toInt(&ok, 10);
      *d[i] = ok ? double(value) : 0.0;
    }
  }
  QDialog::accept();
}
