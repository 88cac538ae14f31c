#include "crystal/ui/TChangeBoundingVolumeDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "crystal/TCrystal.h"
#include "crystal/ui/TViewCrystalDialog.h"

namespace {
// A field as a single-precision number; text that is no number reads 0.
float FloatOfText(const QString& text) {
  bool ok = false;
  const float v = text.trimmed().toFloat(&ok);
  return ok ? v : 0.0f;
}
bool PositiveNumber(const QString& text) {
  bool ok = false;
  const float v = text.trimmed().toFloat(&ok);
  return ok && std::isfinite(v) && v > 0.0f;
}
QLineEdit* FieldRow(QWidget* box, const char* labelName, const char* caption, const char* fieldName, int y) {
  auto* label = new QLabel(caption, box);
  label->setObjectName(labelName);
  label->setGeometry(10, y, 100, 21);
  auto* field = new QLineEdit("1.0", box);
  field->setObjectName(fieldName);
  field->setGeometry(110, y, 70, 21);
  return field;
}
} // namespace

TChangeBoundingVolumeDialog::TChangeBoundingVolumeDialog(TCrystal* crystal, float* scaling, QWidget* parent)
    : QDialog(parent), scalingOut(scaling) {
  setWindowTitle("Change the Bounding Volume");
  setFixedSize(453, 196);
  setModal(true);
  auto* factors = new QGroupBox("Scaling Factors", this);
  factors->setObjectName("groupBox");
  factors->setGeometry(20, 10, 211, 131);
  scalingA = FieldRow(factors, "label", "Scaling of A:", "scalingA", 30);
  scalingB = FieldRow(factors, "label_7", "Scaling of B:", "scalingB", 60);
  scalingC = FieldRow(factors, "label_8", "Scaling of C:", "scalingC", 90);
  auto* lengths = new QGroupBox("New lattice Parameters", this);
  lengths->setObjectName("groupBox_2");
  lengths->setGeometry(240, 10, 191, 131);
  valueA = FieldRow(lengths, "label_4", "New A [A}", "valueA", 30);
  valueB = FieldRow(lengths, "label_9", "New B [A}", "valueB", 60);
  valueC = FieldRow(lengths, "label_10", "New C [A}", "valueC", 90);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  buttons->setGeometry(100, 150, 341, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &TChangeBoundingVolumeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  setTabOrder(scalingB, scalingC);
  setTabOrder(scalingC, valueA);
  setTabOrder(valueA, valueB);
  setTabOrder(valueB, valueC);
  setTabOrder(valueC, buttons);

  latticeA = float(crystal->mA);
  latticeB = float(crystal->mB);
  latticeC = float(crystal->mC);
  connect(scalingA, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeAPercentChanged);
  connect(scalingB, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeBPercentChanged);
  connect(scalingC, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeCPercentChanged);
  connect(valueA, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeAChanged);
  connect(valueB, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeBChanged);
  connect(valueC, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeCChanged);
  initialize();
  // OK is offered only while every field holds a usable number.
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  for (QLineEdit* field : {scalingA, scalingB, scalingC, valueA, valueB, valueC})
    connect(field, &QLineEdit::textChanged, this, [this, ok] { ok->setEnabled(InputValid()); });
}

TChangeBoundingVolumeDialog::~TChangeBoundingVolumeDialog() = default;

void TChangeBoundingVolumeDialog::initialize() {
  valueA->setText(DialogNumber(1.2f * latticeA));
  valueB->setText(DialogNumber(1.2f * latticeB));
  valueC->setText(DialogNumber(1.2f * latticeC));
  scalingA->setText("1.2");
  scalingB->setText("1.2");
  scalingC->setText("1.2");
  valueA->selectAll();
}

void TChangeBoundingVolumeDialog::FactorChanged(const QString& text, float lattice, QLineEdit* length) {
  const float v = FloatOfText(text) * lattice;
  if (std::fabs(v - FloatOfText(length->text())) > 0.001f) length->setText(DialogNumber(v));
}

void TChangeBoundingVolumeDialog::LengthChanged(const QString& text, float lattice, QLineEdit* factor) {
  const float f = FloatOfText(text) / lattice;
  if (std::fabs(f - FloatOfText(factor->text())) > 0.001f) factor->setText(DialogNumber(f));
}

void TChangeBoundingVolumeDialog::sizeAPercentChanged(QString text) { FactorChanged(text, latticeA, valueA); }
void TChangeBoundingVolumeDialog::sizeBPercentChanged(QString text) { FactorChanged(text, latticeB, valueB); }
void TChangeBoundingVolumeDialog::sizeCPercentChanged(QString text) { FactorChanged(text, latticeC, valueC); }
void TChangeBoundingVolumeDialog::sizeAChanged(QString text) { LengthChanged(text, latticeA, scalingA); }
void TChangeBoundingVolumeDialog::sizeBChanged(QString text) { LengthChanged(text, latticeB, scalingB); }
void TChangeBoundingVolumeDialog::sizeCChanged(QString text) { LengthChanged(text, latticeC, scalingC); }

bool TChangeBoundingVolumeDialog::InputValid() const {
  for (const QLineEdit* field : {scalingA, scalingB, scalingC, valueA, valueB, valueC})
    if (!PositiveNumber(field->text())) return false;
  return true;
}

void TChangeBoundingVolumeDialog::accept() {
  // A volume of zero or negative size, or one that is not a number, would
  // leave the crystal without atoms or with a mirrored box: OK waits for
  // valid fields.
  if (!InputValid()) return;
  QDialog::accept();
}

void TChangeBoundingVolumeDialog::collectInput() {
  scalingOut[0] = FloatOfText(scalingA->text());
  scalingOut[1] = FloatOfText(scalingB->text());
  scalingOut[2] = FloatOfText(scalingC->text());
}
