#include "crystal/ui/PatternDialogSupport.h"

#include "gui/FormWidgets.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/drawing/TColorButton.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "gui/DialogFieldText.h"
#include "image/microscope/ElectronWavelength.h"

namespace {
using crystal_support::kDegree;
}

QLineEdit* AddFieldRow(QGridLayout* grid, int row, const QString& label, const char* name, int maxWidth, int column) {
  auto* text = new QLabel(label);
  auto* field = new QLineEdit;
  field->setObjectName(name);
  if (maxWidth > 0) {
    field->setMaximumWidth(maxWidth);
    field->setAlignment(Qt::AlignRight);
  }
  text->setBuddy(field);
  grid->addWidget(text, row, column);
  grid->addWidget(field, row, column + 1);
  return field;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, const char* name) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

TColorButton* AddColorRow(QGridLayout* grid, int row, const QString& label, const char* name, int column) {
  auto* button = new TColorButton;
  button->setObjectName(name);
  button->setMaximumSize(16, 16);
  grid->addWidget(button, row, column);
  grid->addWidget(new QLabel(label), row, column + 1);
  return button;
}

void AddIndexRow(QGridLayout* grid, int row, const QString& label, const char* labelName,
                 const char* const (&names)[3], int maxWidth, QLineEdit* (&fields)[3]) {
  auto* text = new QLabel(label);
  if (labelName) text->setObjectName(labelName);
  grid->addWidget(text, row, 0);
  for (int i = 0; i < 3; ++i) {
    fields[i] = new QLineEdit;
    fields[i]->setObjectName(names[i]);
    fields[i]->setMaximumWidth(maxWidth);
    grid->addWidget(fields[i], row, i + 1);
  }
}

void AddIndented(QVBoxLayout* column, QWidget* widget) {
  auto* row = new QHBoxLayout;
  row->addSpacing(20);
  row->addWidget(widget);
  column->addLayout(row);
}

void LayOutPatternForm(QDialog* dialog, QWidget* topLeft, QWidget* bottomLeft, QWidget* topRight,
                       QWidget* bottomRight, QDialogButtonBox* buttons, int rightStretch) {
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(topLeft);
  left->addWidget(bottomLeft);
  auto* right = new QVBoxLayout;
  right->addWidget(topRight);
  right->addWidget(bottomRight);
  columns->addLayout(left, 0);
  columns->addLayout(right, rightStretch);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(columns);
  layout->addWidget(buttons);
  TabOrderFollowsLayout(dialog);
}

void MakeDSpacingChoice(QWidget* parent, QCheckBox*& show, QRadioButton*& real, QRadioButton*& reciprocal) {
  show = MakeCheckBox(parent, "Show d-spacings", "showDSpacings");
  real = new QRadioButton("In real units [A]", parent);
  real->setObjectName("dspacingRealUnits");
  real->setChecked(true);
  reciprocal = new QRadioButton("In reciprocal units [A-1]", parent);
  reciprocal->setObjectName("dspacingReciprocaUnits");
}

void MakeKikuchiChoice(QWidget* parent, QCheckBox*& draw, QCheckBox*& higherOrderZones, QCheckBox*& index) {
  draw = MakeCheckBox(parent, "Draw Kikuchi Lines", "drawKikuchiLines");
  higherOrderZones = MakeCheckBox(parent, "Include Higher Order Zones", "includeHOLZLines");
  index = MakeCheckBox(parent, "Index Kikuchi Lines", "indexKikuchiLines");
}

void ShowDSpacingChoice(const TRecipLattice& pattern, QCheckBox* show, QRadioButton* real,
                        QRadioButton* reciprocal) {
  show->setChecked(pattern.mShowDSpacings);
  real->setChecked(!pattern.mDSpacingReciprocalUnits);
  reciprocal->setChecked(pattern.mDSpacingReciprocalUnits);
  real->setEnabled(pattern.mShowDSpacings);
  reciprocal->setEnabled(pattern.mShowDSpacings);
}

void DSpacingsToggled(TRecipLattice& pattern, bool on, QRadioButton* real, QRadioButton* reciprocal) {
  pattern.mShowDSpacings = on;
  real->setEnabled(on);
  reciprocal->setEnabled(on);
}

void StoreDSpacingChoice(TRecipLattice& pattern, const QCheckBox* show, const QRadioButton* reciprocal) {
  pattern.mShowDSpacings = show->isChecked();
  pattern.mDSpacingReciprocalUnits = reciprocal->isChecked();
}

void ShowKikuchiChoice(const TRecipLattice& pattern, QCheckBox* draw, QCheckBox* higherOrderZones,
                       QCheckBox* index) {
  draw->setChecked(pattern.mDrawKikuchiLines);
  higherOrderZones->setChecked(pattern.mIncludeHOLZLines);
  index->setChecked(pattern.mIndexKikuchiLines);
  higherOrderZones->setEnabled(pattern.mDrawKikuchiLines);
  index->setEnabled(pattern.mDrawKikuchiLines);
}

void KikuchiLinesToggled(TRecipLattice& pattern, bool on, QCheckBox* higherOrderZones, QCheckBox* index) {
  pattern.mDrawKikuchiLines = on;
  higherOrderZones->setEnabled(on);
  index->setEnabled(on);
}

void StoreKikuchiChoice(TRecipLattice& pattern, const QCheckBox* draw, const QCheckBox* higherOrderZones,
                        const QCheckBox* index) {
  pattern.mDrawKikuchiLines = draw->isChecked();
  pattern.mIncludeHOLZLines = higherOrderZones->isChecked();
  pattern.mIndexKikuchiLines = index->isChecked();
}

void TakeWorkingColor(QColor color, TRGBColor* working, bool* changed) {
  ConvertQColorToRGBColor(&color, working);
  if (changed) *changed = true;
}

void StoreChangedColor(TRGBColor* color, bool* changed, const TRGBColor& working) {
  if (!ColorDiffers(*color, working)) return;
  *changed = true;
  *color = working;
}

void ApplyWhiteOnBlack(TRecipLattice& pattern, TRGBColor* drawn, bool* drawnChanged) {
  if (!pattern.mDrawWhiteOnBlack) return;
  *drawn = RGBwhite;
  *drawnChanged = true;
  pattern.mWindowColor = RGBblack;
  pattern.mWindowColorChanged = true;
  pattern.mTextColor = RGBwhite;
  pattern.mTextColorChanged = true;
}

TVector ShowShortestGInZone(TRecipLattice& pattern, const TVector& zone, QLineEdit* h, QLineEdit* k, QLineEdit* l) {
  TVector g{};
  pattern.FindShortestGVectorInZone(zone, g);
  h->setText(QString::asprintf("%d", inear(g.x)));
  k->setText(QString::asprintf("%d", inear(g.y)));
  l->setText(QString::asprintf("%d", inear(g.z)));
  return g;
}

TVector SetZoneKeepingXAxis(TRecipLattice& pattern) {
  const TVector x = pattern.mXDirection;
  pattern.SetSpotPatternZoneAxis(pattern.mZoneAxis);
  const TVector& z = pattern.mZoneAxis;
  if (int(z.x * x.x + z.y * x.y + z.z * x.z) == 0) pattern.OrientSpotPattern(x);
  return x;
}

QString ZoneText(const TVector& zone) {
  return QString::asprintf("[ %d, %d, %d ]", inear(zone.x), inear(zone.y), inear(zone.z));
}

QString GeneralNumber(double value) { return QString::number(value, 'g', 6); }

QString IntText(double v) { return QString::number(inear(v)); }

bool ColorDiffers(const TRGBColor& a, const TRGBColor& b) {
  return !(a.red == b.red) || !(a.green == b.green) || !(a.blue == b.blue);
}

float PatternWavelength(float kiloVolts) { return float(ElectronWavelength(double(kiloVolts))); }

// ---- the fields as written ----

void WrittenFields::Write(QLineEdit* field, const QString& text, const FieldRange& range) {
  field->setText(text);
  if (!mWritten.contains(field)) mOrder.append(field);
  mWritten[field] = text;
  mRanges[field] = range;
}

bool WrittenFields::FieldsHoldNumbers() const {
  for (QLineEdit* field : mOrder) {
    if (!field->isEnabled() || field->text() == mWritten.value(field)) continue;
    const QString label = FieldLabel(field);
    const FieldRange range = mRanges.value(field);
    // A number too large for a float reads as the largest of its sign, which
    // the range then takes or refuses as it does any other number.
    QString refusal;
    if (!IsWrittenNumber(field->text())) refusal = NotANumberMessage({0, label.toUtf8().constData()}, field->text());
    else if (!range.contains(FieldNumber(field->text()))) refusal = OutOfRangeMessage(label, field->text(), range);
    if (!refusal.isEmpty()) return RefuseField(field, refusal);
  }
  return true;
}

bool WrittenFields::Edited(QLineEdit* field) const {
  auto found = mWritten.constFind(field);
  return found == mWritten.constEnd() || FieldEdited(found.value(), field->text());
}

float WrittenFields::Read(QLineEdit* field, float current) const {
  return Edited(field) ? FieldNumber(field->text()) : current;
}

double WrittenFields::Read(QLineEdit* field, double current) const {
  return Edited(field) ? double(FieldNumber(field->text())) : current;
}

void WrittenFields::WriteIndices(QLineEdit* const (&fields)[3], TVector v) {
  for (int i = 0; i < 3; ++i) Write(fields[i], IntText(i == 0 ? v.x : i == 1 ? v.y : v.z), ZoneIndexRange());
}

void WrittenFields::ReadIndices(QLineEdit* const (&fields)[3], TVector& v) const {
  v.x = Read(fields[0], v.x);
  v.y = Read(fields[1], v.y);
  v.z = Read(fields[2], v.z);
}

// ---- beam tilt ----

bool BeamTiltFrame::Axes(TVector& e1, TVector& e2) const {
  TCrystal* crystal = lattice ? lattice->mCrystal : nullptr;
  if (!crystal) return false;
  TVector x = xAxis;
  x.t = 0.0;
  TVector y = zone * x;
  y.t = 0.0;
  const double lx = crystal->LengthOfRecipVector(x);
  if (!(lx > 0.0)) return false;
  e1 = TVector{x.x / lx, x.y / lx, x.z / lx, 0.0};
  // Y made perpendicular to X in reciprocal space (it already is in a cubic
  // or any orthogonal cell).
  const double along = crystal->ReciprocalDotProduct(y, e1);
  TVector p{y.x - along * e1.x, y.y - along * e1.y, y.z - along * e1.z, 0.0};
  const double lp = crystal->LengthOfRecipVector(p);
  if (!(lp > 0.0)) return false;
  e2 = TVector{p.x / lp, p.y / lp, p.z / lp, 0.0};
  return true;
}

bool BeamTiltFrame::Components(TVector& t, double& c1, double& c2) const {
  TVector e1, e2;
  if (!Axes(e1, e2)) return false;
  c1 = lattice->mCrystal->ReciprocalDotProduct(t, e1);
  c2 = lattice->mCrystal->ReciprocalDotProduct(t, e2);
  return true;
}

void BeamTiltFrame::ThetaPhi(TVector& t, double& theta, double& phi) const {
  theta = phi = 0.0;
  double c1 = 0.0, c2 = 0.0;
  if (std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) < 1e-7 || !Components(t, c1, c2)) return;
  const double length = std::hypot(c1, c2);
  theta = std::asin(std::clamp(lambda * length, -1.0, 1.0)) / kDegree;
  if (length == 0.0) return;
  phi = std::atan2(c2, c1) / kDegree;
  if (phi < 0.0) phi += 360.0;
}

TVector BeamTiltFrame::FromThetaPhi(double theta, double phi) const {
  TVector e1, e2;
  if (!(lambda > 0.0) || !Axes(e1, e2)) return TVector{};
  const double k = std::sin(theta * kDegree) / lambda;
  const double a = k * std::cos(phi * kDegree), b = k * std::sin(phi * kDegree);
  return TVector{a * e1.x + b * e2.x, a * e1.y + b * e2.y, a * e1.z + b * e2.z, 0.0};
}

void BeamTiltFrame::Rotations(TVector& t, double& rotX, double& rotY) const {
  rotX = rotY = 0.0;
  double c1 = 0.0, c2 = 0.0;
  if (!Components(t, c1, c2)) return;
  rotX = std::asin(std::clamp(lambda * c2, -1.0, 1.0)) / kDegree;
  rotY = -std::asin(std::clamp(lambda * c1, -1.0, 1.0)) / kDegree;
}

TVector BeamTiltFrame::FromRotations(double rotX, double rotY) const {
  TVector e1, e2;
  if (!(lambda > 0.0) || !Axes(e1, e2)) return TVector{};
  const double a = -std::sin(rotY * kDegree) / lambda, b = std::sin(rotX * kDegree) / lambda;
  return TVector{a * e1.x + b * e2.x, a * e1.y + b * e2.y, a * e1.z + b * e2.z, 0.0};
}
