#include "simulation/ui/focus/FocusSettingsControls.h"

#include <utility>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "analysis/focus/FocusImageSeriesRecord.h"

namespace {

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaximumWidth(90);
  return edit;
}

QCheckBox* NamedCheck(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

void AddRow(QGridLayout* grid, const QString& caption, QWidget* field) {
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(caption), row, 0);
  grid->addWidget(field, row, 1);
}

} // namespace

float FocusFieldFloat(const QLineEdit* edit) {
  bool ok = false;
  const float value = edit->text().toFloat(&ok);
  return ok ? value : 0.0f;
}

int FocusFieldInt(const QLineEdit* edit) {
  bool ok = false;
  const int value = edit->text().toInt(&ok);
  return ok ? value : 0;
}

QString FocusFieldText(const char* format, double value) { return QString::asprintf(format, value); }

void FocusMicroscopeControls::Build(QWidget* parent) {
  group = new QGroupBox(QStringLiteral("Microscope Parameters"), parent);
  auto* grid = new QGridLayout(group);
  voltage = NamedEdit(group, "voltage");
  cs = NamedEdit(group, "cs");
  delta = NamedEdit(group, "delta");
  divergence = NamedEdit(group, "divergence");
  calibration = NamedEdit(group, "calibration");
  AddRow(grid, QStringLiteral("Accelerating Voltage [kV]"), voltage);
  AddRow(grid, QStringLiteral("Spherical Aberration Coefficient [mm]"), cs);
  AddRow(grid, QStringLiteral("Spread of Focus (Chromatic aberr.) [\u00C5]"), delta);
  AddRow(grid, QStringLiteral("Electron beam convergence angle [mrad]"), divergence);
  AddRow(grid, QStringLiteral("Image Scale [\u00C5/pixel]"), calibration);
}

void FocusMicroscopeControls::Fill(const TFocusImageSeriesRecord& r) {
  voltage->setText(FocusFieldText("%.0f", r.voltage));
  cs->setText(FocusFieldText("%.2f", r.cs));
  delta->setText(FocusFieldText("%.0f", r.delta));
  divergence->setText(FocusFieldText("%.2f", r.divergence));
  calibration->setText(FocusFieldText("%.4f", r.calibration));
}

QString FocusMicroscopeControls::InvalidFieldMessage() const {
  const std::pair<const QLineEdit*, const char*> fields[] = {
      {voltage, "Accelerating Voltage [kV]"},
      {cs, "Spherical Aberration Coefficient [mm]"},
      {delta, "Spread of Focus (Chromatic aberr.) [\u00C5]"},
      {divergence, "Electron beam convergence angle [mrad]"},
      {calibration, "Image Scale [\u00C5/pixel]"}};
  for (const auto& [edit, label] : fields) {
    if (!edit) continue;
    bool ok = false;
    edit->text().trimmed().toFloat(&ok);
    if (!ok) return QStringLiteral("The %1 \"%2\" is not a number").arg(QString::fromUtf8(label), edit->text());
  }
  return QString();
}

void FocusMicroscopeControls::Read(TFocusImageSeriesRecord& r) const {
  r.voltage = FocusFieldFloat(voltage);
  r.cs = FocusFieldFloat(cs);
  r.divergence = FocusFieldFloat(divergence);
  r.delta = FocusFieldFloat(delta);
  r.calibration = FocusFieldFloat(calibration);
}

void FocusPeakControls::Build(QWidget* parent) {
  group = new QGroupBox(QStringLiteral("Peak Finding Criteria"), parent);
  auto* grid = new QGridLayout(group);
  useCenterOfMass = NamedCheck(group, "useCenterOfMass", QStringLiteral("Use center of mass refinement"));
  removeInnerPeak = NamedCheck(group, "removeInnerPeak", QStringLiteral("Always exclude inner peak ( ring )"));
  numMaxRingsToUse = NamedEdit(group, "numMaxRingsToUse");
  numMaxRingsToUse->setMaximumWidth(40);
  exclusionRadius = NamedEdit(group, "exclusionRadius");
  centerOfMassRadius = NamedEdit(group, "centerOfMassRadius");
  grid->addWidget(useCenterOfMass, 0, 0, 1, 2);
  grid->addWidget(removeInnerPeak, 1, 0, 1, 2);
  auto* rings = new QHBoxLayout;
  rings->addWidget(new QLabel(QStringLiteral("When possible use maximum ")));
  rings->addWidget(numMaxRingsToUse);
  rings->addWidget(new QLabel(QStringLiteral("peaks ( rings )")));
  rings->addStretch();
  grid->addLayout(rings, 2, 0, 1, 2);
  AddRow(grid, QStringLiteral("Minimum distance between peaks [\u00C5-1]"), exclusionRadius);
  AddRow(grid, QStringLiteral("Center of mass radius  [\u00C5-1]"), centerOfMassRadius);
}

void FocusPeakControls::Fill(const TFocusImageSeriesRecord& r) {
  useCenterOfMass->setChecked(r.useCenterOfMass);
  removeInnerPeak->setChecked(r.removeInnerPeak);
  numMaxRingsToUse->setText(FocusFieldText("%.0f", r.numMaxRingsToUse));
  exclusionRadius->setText(FocusFieldText("%.3f", r.exclusionRadius));
  centerOfMassRadius->setText(FocusFieldText("%.3f", r.centerOfMassRadius));
}

void FocusPeakControls::Read(TFocusImageSeriesRecord& r) const {
  r.exclusionRadius = FocusFieldFloat(exclusionRadius);
  r.centerOfMassRadius = FocusFieldFloat(centerOfMassRadius);
  r.numMaxRingsToUse = FocusFieldInt(numMaxRingsToUse);
  r.useCenterOfMass = useCenterOfMass->isChecked();
  r.removeInnerPeak = removeInnerPeak->isChecked();
}
