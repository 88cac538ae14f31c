#include "simulation/ui/output/TComplexOutputDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/FixedFormWidgets.h"
#include "simulation/ui/output/ImageSummationDialogs.h"

namespace {

const char* const kQuantityNames[] = {"complex", "intensity", "amplitude", "phase"};

using fixed_form::PointFont;

QRadioButton* Radio(QWidget* parent, QLayout* layout, QButtonGroup* group, const char* name, const QString& text) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  layout->addWidget(button);
  group->addButton(button);
  return button;
}

float SpecimenGMax() {
  if (gCurrentSimulation && gCurrentSimulation->fSpecimen) return gCurrentSimulation->fSpecimen->mGMax;
  return gExitWFResolution;
}

}  // namespace

TComplexOutputDialog::TComplexOutputDialog(short type, QWidget* parent)
    : QDialog(parent), complexType(type), resolutionLimit(0.0f) {
  setObjectName(QStringLiteral("TComplexOutputDialog"));
  setWindowTitle(tr("Complex Output Options"));
  setMinimumSize(352, 222);
  setMaximumSize(352, 222);
  resize(352, 222);

  auto* group = new QGroupBox(tr("Choose what to output"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  group->setGeometry(10, 8, 332, 140);
  auto* quantities = new QWidget(group);
  quantities->setObjectName(QStringLiteral("widget"));
  quantities->setGeometry(10, 24, 200, 108);
  auto* quantityLayout = new QVBoxLayout(quantities);
  quantityLayout->setObjectName(QStringLiteral("verticalLayout"));
  quantityLayout->setContentsMargins(0, 0, 0, 0);
  auto* quantityGroup = new QButtonGroup(this);
  Radio(quantities, quantityLayout, quantityGroup, "complex", tr("Complex"));
  Radio(quantities, quantityLayout, quantityGroup, "intensity", tr("Modulus Squared (Intensity)"));
  Radio(quantities, quantityLayout, quantityGroup, "amplitude", tr("Amplitude"));
  Radio(quantities, quantityLayout, quantityGroup, "phase", tr("Phase"));

  auto* range = new QGroupBox(tr("Phase Range"), group);
  range->setObjectName(QStringLiteral("groupBox_2"));
  range->setGeometry(218, 24, 104, 76);
  auto* ranges = new QWidget(range);
  ranges->setObjectName(QStringLiteral("widget1"));
  ranges->setGeometry(8, 22, 90, 48);
  auto* rangeLayout = new QVBoxLayout(ranges);
  rangeLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  rangeLayout->setContentsMargins(0, 0, 0, 0);
  auto* rangeGroup = new QButtonGroup(this);
  auto* minusPi = Radio(ranges, rangeLayout, rangeGroup, "minusPiToPi", QStringLiteral("-π - +π"));
  auto* zeroTwoPi = Radio(ranges, rangeLayout, rangeGroup, "zeroTo2Pi", QStringLiteral("0 - 2π"));
  minusPi->setFont(PointFont(minusPi, 10));
  zeroTwoPi->setFont(PointFont(zeroTwoPi, 10));

  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("widget2"));
  row->setGeometry(10, 152, 332, 28);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setObjectName(QStringLiteral("horizontalLayout"));
  rowLayout->setContentsMargins(0, 0, 0, 0);
  auto* limited = new QCheckBox(tr("Resolution limited"), row);
  limited->setObjectName(QStringLiteral("checkBox"));
  limited->setFont(PointFont(limited, 11));
  auto* field = new QLineEdit(QStringLiteral("1.0"), row);
  field->setObjectName(QStringLiteral("lineEdit"));
  field->setFont(PointFont(field, 11));
  auto* unit = new QLabel(tr("Angstrom"), row);
  unit->setObjectName(QStringLiteral("label"));
  unit->setFont(PointFont(unit, 11));
  rowLayout->addWidget(limited);
  rowLayout->addWidget(field);
  rowLayout->addWidget(unit);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(162, 184, 180, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &TComplexOutputDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  resolutionLimit = gExitWFResolutionLimited ? gExitWFResolution : SpecimenGMax();
  (gExitWavePhaseScaleZeroToTwoPi ? zeroTwoPi : minusPi)->setChecked(true);
  if (type >= 0 && type < 4)
    findChild<QRadioButton*>(QString::fromLatin1(kQuantityNames[type]))->setChecked(true);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", resolutionLimit > 0.0f ? 1.0 / double(resolutionLimit) : 0.0);
  mShownLimit = QString::fromLatin1(text);
  field->setText(mShownLimit);
  limited->setChecked(gExitWFResolutionLimited);
}

void TComplexOutputDialog::accept() {
  auto checked = [this](const char* name) {
    return findChild<QRadioButton*>(QString::fromLatin1(name))->isChecked();
  };
  complexType = checked("complex") ? 0 : checked("intensity") ? 1 : checked("amplitude") ? 2 : 3;
  gExitWFResolutionLimited = findChild<QCheckBox*>(QStringLiteral("checkBox"))->isChecked();
  gExitWavePhaseScaleZeroToTwoPi = checked("zeroTo2Pi");
  // The limit is read back only when the user changed the text: the shown
  // value is rounded to 0.01 Å, and reading it back would move the limit.
  const QString text = findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text();
  if (text.trimmed() != mShownLimit) {
    const float distance = ReadFloatField(text);
    const float limit = distance > 0.0f ? 1.0f / distance : resolutionLimit;
    if (std::fabs(limit - resolutionLimit) > 0.001f) gExitWFResolution = limit;
  }
  QDialog::accept();
}
