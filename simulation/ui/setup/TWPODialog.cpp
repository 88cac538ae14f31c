#include "simulation/ui/setup/TWPODialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/DialogFieldText.h"
#include "simulation/multislice/TWPOCalculation.h"
#include "simulation/ui/setup/FixedFormWidgets.h"
#include "simulation/ui/output/ImageSummationDialogs.h"

namespace {

using fixed_form::Make;

QLineEdit* WPOField(QWidget* parent, const char* name, QRect geometry) {
  auto* field = Make<QLineEdit>(parent, name, QString(), geometry);
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return field;
}

// Floats in the general format with six significant digits: 3.0 shows "3".
QString Shown(float value) { return QString::number(double(value), 'g', 6); }

QString Text(const QDialog* dialog, const char* name) {
  const auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  return field ? field->text() : QString();
}

bool Selected(const QDialog* dialog, const char* name) {
  const auto* button = dialog->findChild<QRadioButton*>(QString::fromLatin1(name));
  return button && button->isChecked();
}

}  // namespace

TWPODialog::TWPODialog(TWPOCalculation* record, QWidget* parent) : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TWPODialog"));
  setWindowTitle(tr("Weak Phase Object Calculation"));
  resize(400, 386);

  auto* resolution = new QGroupBox(tr("Resolution Options"), this);
  resolution->setObjectName(QStringLiteral("groupBox"));
  resolution->setGeometry(10, 8, 380, 136);
  Make<QLabel>(resolution, "label", tr("Starting Resolution [ Å ]"), {12, 26, 220, 22});
  WPOField(resolution, "start", {270, 26, 90, 22})->setText(QStringLiteral("3.00"));
  Make<QLabel>(resolution, "label_2", tr("Ending Resolution [ Å ]"), {12, 52, 220, 22});
  WPOField(resolution, "end", {270, 52, 90, 22})->setText(QStringLiteral("1.00"));
  Make<QRadioButton>(resolution, "automatic", tr("Auto decrement Resolution"), {12, 80, 250, 22});
  Make<QRadioButton>(resolution, "fixed", tr("Fixed decrements in steps of [ Å ]"), {12, 106, 250, 22});
  WPOField(resolution, "decrement", {270, 106, 90, 22})->setText(QStringLiteral("0.2"));

  auto* viewing = new QGroupBox(tr("Viewing Options"), this);
  viewing->setObjectName(QStringLiteral("groupBox_2"));
  viewing->setGeometry(10, 150, 380, 98);
  Make<QLabel>(viewing, "label_3", tr("Number of Unit Cells to display in X & Y"), {12, 26, 250, 22});
  WPOField(viewing, "numX", {270, 26, 42, 22})->setText(QStringLiteral("2"));
  WPOField(viewing, "numY", {318, 26, 42, 22})->setText(QStringLiteral("2"));
  Make<QLabel>(viewing, "label_4", tr("Zoom Factor to be used in displaying images"), {12, 60, 270, 22});
  WPOField(viewing, "zoom", {290, 60, 70, 22})->setText(QStringLiteral("1"));

  auto* display = new QGroupBox(tr("Display Opptions"), this);
  display->setObjectName(QStringLiteral("groupBox_3"));
  display->setGeometry(10, 254, 380, 80);
  Make<QRadioButton>(display, "imageStack", tr("Display Images in an ImageStack"), {12, 24, 300, 22});
  Make<QRadioButton>(display, "singleImages", tr("Display Individual Images"), {12, 50, 300, 22});

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(210, 344, 180, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The record's values replace the form's texts.
  findChild<QLineEdit*>(QStringLiteral("start"))->setText(Shown(record->startResolution));
  findChild<QLineEdit*>(QStringLiteral("end"))->setText(Shown(record->endResolution));
  findChild<QLineEdit*>(QStringLiteral("decrement"))->setText(Shown(record->resolutionStep));
  findChild<QLineEdit*>(QStringLiteral("zoom"))->setText(Shown(record->zoomFactor));
  findChild<QLineEdit*>(QStringLiteral("numX"))->setText(QString::number(record->cellsX));
  findChild<QLineEdit*>(QStringLiteral("numY"))->setText(QString::number(record->cellsY));
  findChild<QRadioButton*>(QString::fromLatin1(record->autoDecrement ? "automatic" : "fixed"))->setChecked(true);
  findChild<QRadioButton*>(QString::fromLatin1(record->asImageStack ? "imageStack" : "singleImages"))
      ->setChecked(true);
}

// OK keeps the dialog open with the typed texts on a value the series
// cannot use, naming the field: a resolution and a zoom above 0, at least
// one whole unit cell, an ending resolution not above the starting one, and
// in fixed steps between different resolutions a step that is not 0 (its
// magnitude is used).
void TWPODialog::accept() {
  static const char* const kStart = "Starting Resolution [ \u00C5 ]";
  static const char* const kEnd = "Ending Resolution [ \u00C5 ]";
  static const char* const kStep = "Fixed decrements in steps of [ \u00C5 ]";
  const bool fixed = Selected(this, "fixed");
  const FieldRange resolution{0.0, 100.0, true}, cells{1.0, 100.0};
  if (!FieldsHoldNumbers(this, {{"start", kStart, false, resolution},
                                {"end", kEnd, false, resolution},
                                {"numX", "Number of Unit Cells to display in X & Y, X", true, cells},
                                {"numY", "Number of Unit Cells to display in X & Y, Y", true, cells},
                                {"zoom", "Zoom Factor to be used in displaying images", false, FieldRange{0.0, 100.0, true}}}))
    return;
  if (fixed && !FieldsHoldNumbers(this, {{"decrement", kStep, false, FieldRange{-100.0, 100.0}}})) return;
  const QString start = Text(this, "start").trimmed(), end = Text(this, "end").trimmed();
  if (ReadFloatField(end) > ReadFloatField(start)) {
    RefuseField(findChild<QLineEdit*>(QStringLiteral("end")),
                QStringLiteral("Error ! EndRes. > StartRes. (%1: \"%2\", %3: \"%4\")")
                    .arg(QString::fromUtf8(kEnd), end, QString::fromUtf8(kStart), start));
    return;
  }
  const QString step = Text(this, "decrement").trimmed();
  if (fixed && ReadFloatField(start) != ReadFloatField(end) && ReadFloatField(step) == 0.0f) {
    RefuseField(findChild<QLineEdit*>(QStringLiteral("decrement")),
                QStringLiteral("Error !, Delta Resolution must be > 0 (%1: \"%2\")").arg(QString::fromUtf8(kStep), step));
    return;
  }
  mRecord->startResolution = ReadFloatField(Text(this, "start"));
  mRecord->endResolution = ReadFloatField(Text(this, "end"));
  mRecord->resolutionStep = ReadFloatField(Text(this, "decrement"));
  mRecord->cellsX = ReadIntegerField(Text(this, "numX"));
  mRecord->cellsY = ReadIntegerField(Text(this, "numY"));
  mRecord->zoomFactor = ReadFloatField(Text(this, "zoom"));
  mRecord->autoDecrement = Selected(this, "automatic");
  mRecord->asImageStack = Selected(this, "imageStack");
  QDialog::accept();
}
