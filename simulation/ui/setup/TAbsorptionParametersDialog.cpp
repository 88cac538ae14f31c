#include "simulation/ui/setup/TAbsorptionParametersDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "simulation/specimen/AbsorptionControl.h"
#include "simulation/ui/setup/FixedFormWidgets.h"

namespace {

using fixed_form::Placed;

}  // namespace

TAbsorptionParametersDialog::TAbsorptionParametersDialog(AbsorptionControl* settings, QWidget* parent)
    : QDialog(parent), mSettings(settings) {
  buildForm();
  switch (mSettings->model) {
  case kNoAbsorption: mNoAbsorption->setChecked(true); break;
  case kCalculatedAbsorption: mInelastic->setChecked(true); break;
  case kPercentageAbsorption: mImaginary->setChecked(true); break;
  default: break;  // an unknown model selects nothing
  }
  if (mSettings->model == kNoAbsorption) mSettings->percentage = 10.0f;
  mPercentage->setText(QString::number(double(mSettings->percentage), 'g', 6));
  mLenzModel->setChecked(mSettings->flag != 0);
}

void TAbsorptionParametersDialog::buildForm() {
  setObjectName(QStringLiteral("TAbsorptionParametersDialog"));
  setWindowTitle(tr("Absorption Options"));
  setFixedSize(428, 262);
  auto* group = Placed<QGroupBox>(this, "groupBox", QRect(12, 10, 404, 200));
  group->setTitle(tr("Absorption Parameters"));
  mNoAbsorption = Placed<QRadioButton>(group, "noAbsorption", QRect(14, 26, 250, 22));
  mNoAbsorption->setText(tr("No absorption"));
  auto* include = Placed<QGroupBox>(group, "groupBox_2", QRect(10, 54, 384, 136));
  include->setTitle(tr("Include Absorption"));
  mInelastic = Placed<QRadioButton>(include, "inelastic", QRect(12, 24, 360, 22));
  mInelastic->setText(tr("Use Inelastic Scattering Factors"));
  mImaginary = Placed<QRadioButton>(include, "imaginary", QRect(12, 50, 366, 22));
  mImaginary->setText(tr("Imaginary Potential = Percentage (of Real Potential)"));
  auto* label = Placed<QLabel>(include, "label", QRect(36, 78, 80, 24));
  label->setText(tr("Percentage"));
  mPercentage = Placed<QLineEdit>(include, "imaginaryPercentage", QRect(120, 78, 80, 24));
  auto* percent = Placed<QLabel>(include, "label_2", QRect(206, 78, 20, 24));
  percent->setText(QStringLiteral("%"));
  mLenzModel = Placed<QCheckBox>(include, "lenzModel", QRect(12, 106, 366, 22));
  mLenzModel->setText(tr("Include Lenz Model Inelastic Scattering"));
  // One exclusive choice across the two group boxes.
  mChoice = new QButtonGroup(this);
  mChoice->setExclusive(true);
  mChoice->addButton(mNoAbsorption);
  mChoice->addButton(mInelastic);
  mChoice->addButton(mImaginary);
  auto* buttons = Placed<QDialogButtonBox>(this, "buttonBox", QRect(236, 220, 180, 32));
  buttons->setOrientation(Qt::Horizontal);
  buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &TAbsorptionParametersDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TAbsorptionParametersDialog::accept() {
  const bool lenz = mLenzModel->isChecked();
  if (mNoAbsorption->isChecked()) {
    mSettings->model = kNoAbsorption;
    mSettings->flag = 0;
  } else if (mImaginary->isChecked()) {
    bool ok = false;
    const float percentage = mPercentage->text().toFloat(&ok);
    mSettings->percentage = ok ? percentage : 0.0f;
    // No imaginary part is no absorption at all.
    if (mSettings->percentage == 0.0f) {
      mSettings->model = kNoAbsorption;
      mSettings->flag = 0;
    } else {
      mSettings->model = kPercentageAbsorption;
      mSettings->flag = lenz ? 1 : 0;
    }
  } else if (mInelastic->isChecked()) {
    mSettings->model = kCalculatedAbsorption;
    mSettings->flag = lenz ? 1 : 0;
  } else {
    mSettings->flag = lenz ? 1 : 0;
  }
  QDialog::accept();
}
