#include "simulation/ui/dialogs/TEditMicroscopeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "crystal/StructureFileUtilities.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TUserMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"

namespace {

enum Item {
  kVoltage = 20,
  kCs3 = 21,
  kSpread = 22,
  kDivergence = 23,
  kOuter = 34,
  kFocusStart = 35,
  kFocusEnd = 36,
  kFocusIncrement = 37,
  kApertureH = 40,
  kApertureK = 41,
  kOpticAxisH = 42,
  kOpticAxisK = 43,
  kVibrationA = 44,
  kVibrationB = 45,
  kVibrationAngle = 46,
  kAstig2 = 50,
  kAstig2Angle = 51,
  kAstig3 = 52,
  kAstig3Angle = 53,
  kComa = 56,
  kComaAngle = 57,
  kInner = 58,
  kCutOff = 60,
  kApertureTilt = 67,
  kApertureAngle = 68,
  kOpticAxisTilt = 69,
  kOpticAxisAngle = 70,
  kStrongCentralBeam = 73,
  kCs5 = 79,
};

struct FieldSpec {
  int item;
  const char* name;
  int width;  // fixed width, or the smallest of a range
  int maxWidth;
};

const FieldSpec kFields[] = {
    {kVoltage, "voltage", 40, 60},
    {kCs3, "cs3", 40, 66},
    {kCs5, "cs5", 40, 66},
    {kSpread, "spreadOfFocus", 40, 66},
    {kDivergence, "divergence", 40, 66},
    {kInner, "objectiveApertureInner", 52, 52},
    {kOuter, "objectiveApertureOuter", 52, 52},
    {kFocusStart, "focusStart", 52, 52},
    {kFocusIncrement, "focusIncrement", 52, 52},
    {kFocusEnd, "focusEnd", 52, 52},
    {kApertureH, "apertureCenterH", 40, 40},
    {kApertureK, "apertureCenterK", 40, 40},
    {kApertureTilt, "apertureCenterTilt", 40, 40},
    {kApertureAngle, "apertureCenterAngle", 40, 40},
    {kOpticAxisH, "opticAxisH", 40, 40},
    {kOpticAxisK, "opticAxisK", 40, 40},
    {kOpticAxisTilt, "opticAxisTilt", 40, 40},
    {kOpticAxisAngle, "opticAxisAngle", 40, 40},
    {kVibrationA, "vibrationSigmaA", 52, 52},
    {kVibrationB, "vibrationSigmaB", 52, 52},
    {kVibrationAngle, "vibrationAngle", 52, 52},
    {kAstig2, "astigmatism2FoldMagnitude", 66, 66},
    {kAstig2Angle, "astigmatism2FoldAngle", 66, 66},
    {kAstig3, "astigmatism3FoldMagnitude", 66, 66},
    {kAstig3Angle, "astigmatism3FoldAngle", 66, 66},
    {kComa, "comaMagnitude", 66, 66},
    {kComaAngle, "comaAngle", 66, 66},
    {kCutOff, "minimumLensIntensity", 40, 40},
};

// The eight fields of the aperture-centre and optic-axis rows.
const int kTiltRowItems[8] = {kApertureH,  kApertureK,  kApertureTilt,  kApertureAngle,
                              kOpticAxisH, kOpticAxisK, kOpticAxisTilt, kOpticAxisAngle};

// A field of plain range [min, max] and its message, checked in this order
// among the special ones of readAndCheck.
struct RangeCheck {
  int item;
  float min, max;
  const char* message;
};

}  // namespace

struct TEditMicroscopeDialog::Form {
  QComboBox* microscopeName = nullptr;
  QComboBox* phaseplate = nullptr;
  QPushButton* editPhasePlate = nullptr;
  QCheckBox* strongCentralBeam = nullptr;
  std::map<int, QLineEdit*> fields;
};

// The values OK stores, in record units, with what changed.
struct TEditMicroscopeDialog::Values {
  std::map<int, double> value;  // by item, as OK would store it
  std::map<int, bool> changed;
  bool focusChanged = false;
  float focusStart = 0, focusEnd = 0, focusStep = 0;
};

TEditMicroscopeDialog::TEditMicroscopeDialog(TQuorixDataObject* document, QWidget* parent)
    : QDialog(parent),
      mForm(std::make_unique<Form>()),
      mDocument(document),
      mSpecimen(document->mSpecimen),
      mMicroscope(document->mMicroscope),
      mSimulation(document->mSimulation) {
  buildForm();
  FollowTyping(this);
  mOpenVoltage = mMicroscope->voltage;
  mOpenWavelength = mMicroscope->wavelength;
  mOpenSigma = mMicroscope->sigma;
  populateMicroscopeSelector();
  fillFields();
  for (const FieldSpec& spec : kFields) mWritten[spec.item] = text(spec.item);
  connectSlots();
}

TEditMicroscopeDialog::~TEditMicroscopeDialog() = default;

// ---- the form ----

void TEditMicroscopeDialog::buildForm() {
  Form& f = *mForm;
  setObjectName(QStringLiteral("TEditMicroscopeDialog"));
  setWindowTitle(tr("Microscope Parameters"));
  resize(705, 396);
  for (const FieldSpec& spec : kFields) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(spec.name));
    e->setMinimumWidth(spec.width);
    e->setMaximumWidth(spec.maxWidth);
    SetFormFontSize(e, 13);
    f.fields[spec.item] = e;
  }
  auto label = [this](const QString& text) {
    auto* l = new QLabel(text, this);
    SetFormFontSize(l, 13);
    return l;
  };
  auto field = [&f](int item) { return f.fields[item]; };

  auto* outer = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Microscope and Lens Parameters"), this);
  outer->addWidget(group);
  auto* halves = new QHBoxLayout(group);
  auto* left = new QGridLayout;
  halves->addLayout(left, 3);

  f.microscopeName = new QComboBox(this);
  f.microscopeName->setObjectName(QStringLiteral("microscopeName"));
  f.microscopeName->setFixedWidth(114);
  SetFormFontSize(f.microscopeName, 13);
  left->addWidget(label(tr("Microscope")), 0, 0);
  left->addWidget(f.microscopeName, 0, 1, 1, 2);
  left->addWidget(label(tr("Cs(5) [mm]")), 0, 4);
  left->addWidget(label(tr("Voltage [kV]")), 1, 0);
  left->addWidget(field(kVoltage), 1, 1);
  left->addWidget(label(tr("Cs(3) [mm]")), 1, 2);
  left->addWidget(field(kCs3), 1, 3);
  left->addWidget(field(kCs5), 1, 4);
  left->addWidget(label(tr("Convergence angle [mrad]")), 2, 0);
  left->addWidget(field(kDivergence), 2, 1);
  left->addWidget(label(tr("Spread of defocus [\u00C5]")), 3, 0);
  left->addWidget(field(kSpread), 3, 1);
  left->addWidget(label(tr("Defocus (beg,inc,end) [\u00C5]")), 4, 0);
  left->addWidget(field(kFocusStart), 4, 1);
  left->addWidget(field(kFocusIncrement), 4, 2);
  left->addWidget(field(kFocusEnd), 4, 3);
  auto* aperture = new QHBoxLayout;
  aperture->addWidget(label(tr("Inner")));
  aperture->addWidget(field(kInner));
  aperture->addWidget(label(tr("Outer")));
  aperture->addWidget(field(kOuter));
  aperture->addStretch(1);
  left->addWidget(label(tr("Obj. apert. rad. [\u00C5-1]:")), 5, 0);
  left->addLayout(aperture, 5, 1, 1, 4);

  f.phaseplate = new QComboBox(this);
  f.phaseplate->setObjectName(QStringLiteral("phaseplate"));
  f.phaseplate->addItems({tr("None"), tr("Inactive"), tr("Active")});
  f.phaseplate->setFixedWidth(100);
  f.phaseplate->setMaximumHeight(26);
  SetFormFontSize(f.phaseplate, 13);
  f.editPhasePlate = new QPushButton(tr("Set/Edit..."), this);
  f.editPhasePlate->setObjectName(QStringLiteral("editPhasePlate"));
  SetFormFontSize(f.editPhasePlate, 13);
  left->addWidget(label(tr("Phase Plate   ")), 6, 0);
  left->addWidget(f.phaseplate, 6, 1, 1, 2);
  left->addWidget(f.editPhasePlate, 6, 3, 1, 2);
  left->addWidget(label(tr("Minimum Intensity to be included in the Lens: 10 ** -")), 7, 0, 1, 3);
  left->addWidget(field(kCutOff), 7, 3);

  f.strongCentralBeam = new QCheckBox(tr("Strong central beam"), this);
  f.strongCentralBeam->setObjectName(QStringLiteral("strongCentralBeam"));
  SetFormFontSize(f.strongCentralBeam, 13);
  auto* tilts = new QGridLayout;
  tilts->addWidget(f.strongCentralBeam, 0, 0);
  const QString headings[4] = {"h", "k", tr("Mag."), tr("Angle\u00B0")};
  const int headingColumns[4] = {1, 2, 4, 5};
  for (int i = 0; i < 4; ++i) tilts->addWidget(label(headings[i]), 0, headingColumns[i], Qt::AlignCenter);
  tilts->addWidget(label(tr("Center of Obj. Lens Aperture ")), 1, 0);
  tilts->addWidget(label(tr("Center of the Optic Axis         ")), 2, 0);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 4; ++i) tilts->addWidget(field(kTiltRowItems[4 * row + i]), row + 1, headingColumns[i]);
  tilts->setColumnMinimumWidth(3, 12);
  left->addLayout(tilts, 8, 0, 3, 5);

  auto* right = new QVBoxLayout;
  halves->addLayout(right, 2);
  auto* aberrations = new QGroupBox(tr("Astigmatism [\u00C5] / Coma"), group);
  auto* ag = new QGridLayout(aberrations);
  ag->addWidget(label(tr("Magnitude")), 0, 1);
  QLabel* angleHeading = label(tr("Angle [\u00B0]\nw/horiz."));
  angleHeading->setWordWrap(true);
  ag->addWidget(angleHeading, 0, 2);
  const QString rows[3] = {tr("Two Fold"), tr("Three Fold"), tr("Coma")};
  const int rowItems[3][2] = {{kAstig2, kAstig2Angle}, {kAstig3, kAstig3Angle}, {kComa, kComaAngle}};
  for (int r = 0; r < 3; ++r) {
    ag->addWidget(label(rows[r]), r + 1, 0);
    ag->addWidget(field(rowItems[r][0]), r + 1, 1);
    ag->addWidget(field(rowItems[r][1]), r + 1, 2);
  }
  right->addWidget(aberrations);
  auto* vibration = new QGroupBox(tr("Mechanical Vibration [\u00C5]"), group);
  auto* vg = new QGridLayout(vibration);
  vg->addWidget(label(tr("Sigma along (a,b)")), 0, 0);
  vg->addWidget(field(kVibrationA), 0, 1);
  vg->addWidget(field(kVibrationB), 0, 2);
  vg->addWidget(label(tr("Angle with x-axis [\u00B0]")), 1, 0);
  vg->addWidget(field(kVibrationAngle), 1, 1);
  right->addWidget(vibration);
  right->addStretch(1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  outer->addWidget(buttons, 0, Qt::AlignRight);
  connect(buttons, &QDialogButtonBox::accepted, this, &TEditMicroscopeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TEditMicroscopeDialog::connectSlots() {
  Form& f = *mForm;
  connect(f.microscopeName, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &TEditMicroscopeDialog::selectMicroscope);
  connect(f.phaseplate, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &TEditMicroscopeDialog::setPhasePlateState);
  ConnectClick(f.editPhasePlate, this, &TEditMicroscopeDialog::editPhasePlateConfiguration);
  const std::pair<int, void (TEditMicroscopeDialog::*)(const QString&)> slots[] = {
      {kFocusStart, &TEditMicroscopeDialog::focusStart_Edited},
      {kFocusIncrement, &TEditMicroscopeDialog::focusIncrement_Edited},
      {kVoltage, &TEditMicroscopeDialog::voltage_Edited},
  };
  for (const auto& [item, slot] : slots) connect(fieldFor(item), &QLineEdit::textEdited, this, slot);
  // The aperture's and the optic axis's centres and their tilts with the
  // azimuths follow each other (rows h, k, tilt, angle).
  for (const int row : {int(kApertureH), int(kOpticAxisH)}) {
    QLineEdit *h = fieldFor(row), *k = fieldFor(row + 1);
    QLineEdit *tilt = fieldFor(row == kApertureH ? kApertureTilt : kOpticAxisTilt);
    QLineEdit *angle = fieldFor(row == kApertureH ? kApertureAngle : kOpticAxisAngle);
    LinkFields({{h, LaueCentreRange()}, {k, LaueCentreRange()}}, {tilt, angle}, [this, row] { rowTiltFromCentre(row); });
    LinkFields({{tilt, EquivalentTiltRange()}, {angle, AzimuthRange()}}, {h, k}, [this, row] { rowCentreFromTilt(row); });
  }
}

// ---- item accessors ----

QWidget* TEditMicroscopeDialog::widgetFor(int item) const {
  if (item == kStrongCentralBeam) return mForm->strongCentralBeam;
  return fieldFor(item);
}

QLineEdit* TEditMicroscopeDialog::fieldFor(int item) const {
  const auto found = mForm->fields.find(item);
  return found == mForm->fields.end() ? nullptr : found->second;
}

void TEditMicroscopeDialog::SetDialogItemText(int item, const char* value) {
  if (QLineEdit* e = fieldFor(item)) e->setText(QString::fromUtf8(value ? value : ""));
}

void TEditMicroscopeDialog::GetDialogItemText(int item, char* buffer) {
  buffer[0] = 0;
  QLineEdit* e = fieldFor(item);
  if (!e) return;
  const QByteArray latin = e->text().toLatin1();
  const int n = latin.size() < 255 ? int(latin.size()) : 255;
  std::memcpy(buffer, latin.constData(), size_t(n));
  buffer[n] = 0;
}

void TEditMicroscopeDialog::EnableControl(int item) {
  if (QWidget* w = widgetFor(item)) w->setEnabled(true);
}

void TEditMicroscopeDialog::DisableControl(int item) {
  if (QWidget* w = widgetFor(item)) w->setEnabled(false);
}

void TEditMicroscopeDialog::SetControlValue(int item, int value) {
  if (item == kStrongCentralBeam) mForm->strongCentralBeam->setChecked(value == 1);
}

int TEditMicroscopeDialog::GetControlValue(int item) {
  return item == kStrongCentralBeam && mForm->strongCentralBeam->isChecked() ? 1 : 0;
}

QString TEditMicroscopeDialog::text(int item) const {
  QLineEdit* e = fieldFor(item);
  return e ? e->text() : QString();
}

void TEditMicroscopeDialog::setText(int item, const QString& value) {
  if (QLineEdit* e = fieldFor(item)) e->setText(value);
}

void TEditMicroscopeDialog::copyText(int item, const QString& value) {
  mCopied[item] = value;
  setText(item, value);
}

float TEditMicroscopeDialog::number(int item) const { return FieldNumber(text(item)); }

bool TEditMicroscopeDialog::edited(int item) const {
  const auto written = mWritten.find(item);
  return written == mWritten.end() || FieldEdited(written->second, text(item));
}

// ---- opening ----

void TEditMicroscopeDialog::populateMicroscopeSelector() {
  FillMicroscopeSelector(mForm->microscopeName, mMicroscope->name);
  mOpenName = mMicroscope->name;
}

void TEditMicroscopeDialog::nameFollowsVoltage(float kiloVolts) {
  QComboBox* box = mForm->microscopeName;
  // The chosen entry's own voltage: a stored microscope's, or the one the
  // dialog opened with for the document's microscope.
  float entryVoltage = mOpenVoltage;
  TUserMicroscope stored;
  if (mChosenEntry >= 2 && MicroscopeOfSelectorEntry(mChosenEntry, *mMicroscope, &stored))
    entryVoltage = stored.mVoltage;
  const bool named = std::fabs(entryVoltage - kiloVolts) < 0.05f;
  // Another voltage is no longer the named microscope: the name says so
  // until the chosen microscope's voltage is typed again.
  const QSignalBlocker quiet(box);
  box->setItemText(0, named ? mOpenName : tr("User defined"));
  box->setCurrentIndex(named ? mChosenEntry : 0);
}

void TEditMicroscopeDialog::fillFields() {
  TMicroscope& m = *mMicroscope;
  const float lambda = m.wavelength;
  m.beamTilt = CalculateTiltAngle(float(m.opticAxisCentreH), float(m.opticAxisCentreK), lambda, mSpecimen);
  m.beamTiltAzimuth = CalculatePositionAngle(float(m.opticAxisCentreH), float(m.opticAxisCentreK), mSpecimen);
  m.apertureTilt = CalculateTiltAngle(float(m.apertureCentreH), float(m.apertureCentreK), lambda, mSpecimen);
  m.apertureAzimuth = CalculatePositionAngle(float(m.apertureCentreH), float(m.apertureCentreK), mSpecimen);

  setText(kVoltage, FormatValue("%.0f", m.voltage));
  setText(kCs3, FormatValue("%.4f", m.cs * 1e-7));
  setText(kCs5, FormatValue("%.1f", m.cs5 * 1e-7));
  setText(kSpread, FormatValue("%.0f", m.delta));
  setText(kDivergence, FormatValue("%.2f", m.divergence * 1000.0));
  setText(kInner, FormatValue("%.3f", m.innerAperture));
  // An aperture beyond the calculated frequencies is brought inside them.
  if (m.outerAperture > mSpecimen->mGMax) m.outerAperture = 0.99f * mSpecimen->mGMax;
  setText(kOuter, FormatValue("%.3f", m.outerAperture));
  setText(kFocusStart, FormatValue("%.0f", m.focus));
  setText(kFocusEnd, FormatValue("%.0f", m.focusEnd));
  setText(kFocusIncrement, FormatValue("%.0f", m.focusStep));
  setText(kApertureH, FormatValue("%.2f", m.apertureH));
  setText(kApertureK, FormatValue("%.2f", m.apertureK));
  setText(kApertureTilt, FormatValue("%.2f", m.apertureTilt * 1000.0));
  setText(kApertureAngle, FormatValue("%.1f", m.apertureAzimuth));
  setText(kOpticAxisH, FormatValue("%.2f", m.opticAxisH));
  setText(kOpticAxisK, FormatValue("%.2f", m.opticAxisK));
  setText(kOpticAxisTilt, FormatValue("%.2f", m.beamTilt * 1000.0));
  setText(kOpticAxisAngle, FormatValue("%.1f", m.beamTiltAzimuth));
  setText(kVibrationA, FormatValue("%.2f", m.vibrationX));
  setText(kVibrationB, FormatValue("%.2f", m.vibrationY));
  setText(kVibrationAngle, FormatValue("%.1f", m.vibrationAngle));
  setText(kAstig2, FormatValue("%.0f", m.astig2));
  setText(kAstig2Angle, FormatValue("%.1f", m.astig2Angle));
  setText(kAstig3, FormatValue("%.0f", m.astig3));
  setText(kAstig3Angle, FormatValue("%.1f", m.astig3Angle));
  setText(kComa, FormatValue("%.0f", m.coma));
  setText(kComaAngle, FormatValue("%.1f", m.comaAngle));
  showPhasePlate();
  mForm->strongCentralBeam->setChecked(mDocument->mStrongCentralBeam != 0);
  setText(kCutOff, FormatValue("%.1f", m.minIntensityExponent));
}

void TEditMicroscopeDialog::showPhasePlate() {
  QComboBox* box = mForm->phaseplate;
  const QSignalBlocker quiet(box);
  if (const TPhasePlate* plate = mMicroscope->phasePlate) {
    box->setItemText(0, tr("Defined"));
    box->setCurrentIndex(plate->active ? 2 : 1);
  } else {
    box->setItemText(0, tr("None"));
    box->setCurrentIndex(0);
  }
}

// ---- slots ----

void TEditMicroscopeDialog::selectMicroscope(int index) {
  TUserMicroscope values;
  if (!MicroscopeOfSelectorEntry(index, *mMicroscope, &values)) return;
  mChosenEntry = index;
  if (index == 0) {
    const QSignalBlocker quiet(mForm->microscopeName);
    mForm->microscopeName->setItemText(0, mOpenName);
  }
  auto write = [this](int item, float value) { setText(item, QString::number(double(value), 'g', 6)); };
  write(kVoltage, values.mVoltage);
  write(kCs3, values.mCs);
  write(kCs5, values.mCs5);
  write(kSpread, values.mDelta);
  write(kDivergence, values.mTheta);
  write(kOuter, values.mAperture);
}

void TEditMicroscopeDialog::voltage_Edited(const QString& typed) {
  if (typed.isEmpty()) return;
  // Text that is no number ("2OO" on its way from "2") brings back the
  // voltage the dialog opened with: OK will refuse it.
  if (!IsNumberText(typed)) {
    mMicroscope->voltage = mOpenVoltage;
    mMicroscope->wavelength = mOpenWavelength;
    mMicroscope->sigma = mOpenSigma;
    return;
  }
  const float kiloVolts = number(kVoltage);
  if (!(kiloVolts > 0.0f)) return;
  // The wavelength follows at once, so the tilts shown from here on are
  // those of the new voltage; the eight tilt fields start again from 0.
  mMicroscope->SetVoltage(kiloVolts);
  mChanged = true;
  for (int item : kTiltRowItems) setText(item, "0");
  nameFollowsVoltage(kiloVolts);
}

void TEditMicroscopeDialog::focusStart_Edited(const QString& typed) {
  if (typed.isEmpty()) return;
  if (text(kFocusIncrement).startsWith('0')) copyText(kFocusEnd, typed);
}

void TEditMicroscopeDialog::focusIncrement_Edited(const QString& typed) {
  if (typed.isEmpty()) return;
  if (typed.startsWith('0')) copyText(kFocusEnd, text(kFocusStart));
}

void TEditMicroscopeDialog::rowTiltFromCentre(int hItem) {
  const int tiltItem = hItem == kApertureH ? kApertureTilt : kOpticAxisTilt;
  const TiltAndAzimuth t = TiltOfLaueCentre(number(hItem), number(hItem + 1), mMicroscope->wavelength, *mSpecimen);
  setDerived(tiltItem, "%.2f", t.tiltMrad);
  setDerived(tiltItem + 1, "%.1f", t.azimuthDegrees);
}

void TEditMicroscopeDialog::rowCentreFromTilt(int hItem) {
  const int tiltItem = hItem == kApertureH ? kApertureTilt : kOpticAxisTilt;
  float h = 0.0f, k = 0.0f;
  LaueCentreOfTilt(number(tiltItem), number(tiltItem + 1), mMicroscope->wavelength, *mSpecimen, &h, &k);
  setDerived(hItem, "%.2f", h);
  setDerived(hItem + 1, "%.2f", k);
}

void TEditMicroscopeDialog::setDerived(int item, const char* format, double value) {
  const QString shown = FormatValue(format, value);
  mDerived[item] = {shown, value};
  setText(item, shown);
}


void TEditMicroscopeDialog::setPhasePlateState(int index) {
  TPhasePlate* plate = mMicroscope->phasePlate;
  if (!plate) return;
  const bool active = index == 2;
  if (plate->active == active) return;
  plate->active = active;
  mChanged = true;
  mPhasePlateChanged = true;
}

void TEditMicroscopeDialog::editPhasePlateConfiguration() {
  const TPhasePlate* before = mMicroscope->phasePlate;
  const TPhasePlate kept = before ? *before : TPhasePlate(0.0f, 0.0f, 0.0f, 0, 0.0f);
  mDocument->SetPhasePlate();
  const TPhasePlate* after = mMicroscope->phasePlate;
  const bool changed = (before == nullptr) != (after == nullptr) ||
                       (after && (after != before || after->active != kept.active ||
                                  after->phaseShift != kept.phaseShift || after->innerRadius != kept.innerRadius ||
                                  after->outerRadius != kept.outerRadius));
  if (changed) {
    mChanged = true;
    mPhasePlateChanged = true;
  }
  showPhasePlate();
}

// ---- OK ----

bool TEditMicroscopeDialog::readAndCheck(Values& v) {
  const TMicroscope& m = *mMicroscope;
  // A refusal gives the keyboard to the field refused.
  auto refuse = [this](int item, const QString& message) { return RefuseField(fieldFor(item), message); };
  // A field the user typed into, or one showing a copy of such a text, must
  // hold a number; one showing what the dialog wrote is read as before.
  // The aperture radii are named with the range OK holds the inner to.
  static const std::vector<NumberFieldName> numberFields = LensNumberFields("Cs(3) [mm]", "Cs(5) [mm]");
  const auto typedText = [this](int item) -> std::optional<QString> {
    if (std::optional<QString> typed = TypedText(fieldFor(item))) return typed;
    const auto copied = mCopied.find(item);
    if (copied != mCopied.end() && text(item) == copied->second) return copied->second;
    return std::nullopt;
  };
  if (!FieldsHoldNumbers(numberFields, typedText, [this](int item) { return fieldFor(item); })) return false;
  // The value of a field in record units: as typed when the user changed
  // it, the record's own otherwise.
  auto take = [&](int item, double stored, double scale = 1.0) {
    const auto derived = mDerived.find(item);
    if (derived != mDerived.end() && derived->second.first == text(item)) {
      const double value = derived->second.second * scale;
      v.value[item] = value;
      v.changed[item] = value != stored;
      return float(derived->second.second);
    }
    const bool changed = edited(item);
    const double value = changed ? double(float(double(number(item)) * scale)) : stored;
    v.value[item] = value;
    v.changed[item] = changed && value != stored;
    return float(changed ? double(number(item)) : stored / scale);
  };
  auto inRange = [](float value, float min, float max) { return TestFloatValue(value, min, max); };

  const float voltage = edited(kVoltage) ? number(kVoltage) : mOpenVoltage;
  v.value[kVoltage] = voltage;
  v.changed[kVoltage] = voltage != mOpenVoltage;
  if (!(voltage > 0.0f) || !inRange(voltage, 0.0f, 10000.0f)) return refuse(kVoltage, kVoltageRefusal);
  if (!inRange(take(kCs3, m.cs, 1e7), -100.0f, 100.0f))
    return refuse(kCs3, "Improper Value for Cs" + AllowedRange(-100, 100));
  if (!inRange(take(kCs5, m.cs5, 1e7), -kMostCs5Millimetres, kMostCs5Millimetres)) return refuse(kCs5, kCs5Refusal);
  if (!inRange(take(kSpread, m.delta), 0.0f, 1000.0f))
    return refuse(kSpread, "Improper Value for Spread of Defocus" + AllowedRange(0, 1000));
  if (!inRange(take(kDivergence, m.divergence, 0.001), 0.0f, 50.0f))
    return refuse(kDivergence, "Improper Value for Divergence" + AllowedRange(0, 50));
  const float inner = take(kInner, m.innerAperture);
  const float outer = take(kOuter, m.outerAperture);
  if (const QString refusal = NegativeApertureRefusal(inner, outer); !refusal.isEmpty())
    return refuse(inner < 0.0f ? kInner : kOuter, refusal);
  if (!inRange(inner, 0.0f, 100.0f))
    return refuse(kInner, QStringLiteral("Please Use Min Aperture Size of 0.0\u00C5-1"));

  // The focus series: start, end, then the sign of the step.
  const float start = take(kFocusStart, m.focus);
  if (!inRange(start, -100000.0f, 100000.0f))
    return refuse(kFocusStart, "Improper Value for Beginning Defocus" + AllowedRange(-100000, 100000));
  const float end = take(kFocusEnd, m.focusEnd);
  if (!inRange(end, -100000.0f, 100000.0f))
    return refuse(kFocusEnd, "Improper Value for Final Defocus" + AllowedRange(-100000, 100000));
  const float step = take(kFocusIncrement, m.focusStep);
  if ((end > start && step < 0.0f) || (end < start && step > 0.0f))
    return refuse(kFocusIncrement, kDefocusIncrementRefusal);
  v.focusChanged = v.changed[kFocusStart] || v.changed[kFocusEnd] || v.changed[kFocusIncrement];
  v.focusStart = start;
  v.focusStep = step;
  // Without a step the series is its start alone.
  v.focusEnd = step != 0.0f ? end : start;
  if (v.focusEnd == v.focusStart) v.focusStep = 0.0f;

  const RangeCheck checks[] = {
      {kApertureH, -1000.0f, 1000.0f, "Improper Value for Center of Aperture"},
      {kApertureK, -1000.0f, 1000.0f, "Improper Value for Center of Aperture"},
      {kOpticAxisH, -1000.0f, 1000.0f, "Improper Value for Center of Optic Axis"},
      {kOpticAxisK, -1000.0f, 1000.0f, "Improper Value for Center of Optic Axis"},
      {kVibrationA, 0.0f, 10.0f, "Improper Value for Vibration"},
      {kVibrationB, 0.0f, 10.0f, "Improper Value for Vibration"},
      {kVibrationAngle, -360.0f, 360.0f, "Improper Value for Vibration"},
      {kAstig2, 0.0f, 1e7f, "Improper Value for 2-fold astigmatism"},
      {kAstig2Angle, -360.0f, 360.0f, "Improper Value for 2-fold astigmatism"},
      {kAstig3, 0.0f, 1e7f, "Improper Value for 3-fold astigmatism"},
      {kAstig3Angle, -360.0f, 360.0f, "Improper Value for 3-fold astigmatism"},
      {kComa, 0.0f, 1e7f, "Improper Value Coma"},
      {kComaAngle, -360.0f, 360.0f, "Improper Value Coma"},
      {kCutOff, 0.1f, 16.0f, "Improper Value for min intensity"},
  };
  const std::map<int, double> stored = {
      {kApertureH, m.apertureH},     {kApertureK, m.apertureK},     {kOpticAxisH, m.opticAxisH},
      {kOpticAxisK, m.opticAxisK},   {kVibrationA, m.vibrationX},   {kVibrationB, m.vibrationY},
      {kVibrationAngle, m.vibrationAngle}, {kAstig2, m.astig2},     {kAstig2Angle, m.astig2Angle},
      {kAstig3, m.astig3},           {kAstig3Angle, m.astig3Angle}, {kComa, m.coma},
      {kComaAngle, m.comaAngle},     {kCutOff, m.minIntensityExponent},
  };
  float centreH = 0.0f;
  for (const RangeCheck& c : checks) {
    const float value = take(c.item, stored.at(c.item));
    if (c.item == kApertureH || c.item == kOpticAxisH) {
      centreH = value;
      continue;
    }
    // A centre is held to the rule of centres once its h and k are read;
    // the tilts of its row come after them.
    if (c.item == kApertureK || c.item == kOpticAxisK) {
      const int hItem = c.item - 1;
      const CentreRefusal centre = RefuseCentre(c.message, centreH, value, m.wavelength, *mSpecimen);
      if (!centre.taken()) return refuse(centre.refused ? c.item : hItem, centre.message);
      const bool aperture = c.item == kApertureK;
      const double tilt = aperture ? take(kApertureTilt, m.apertureTilt, 0.001) : take(kOpticAxisTilt, m.beamTilt, 0.001);
      const double azimuth =
          aperture ? take(kApertureAngle, m.apertureAzimuth) : take(kOpticAxisAngle, m.beamTiltAzimuth);
      if (!std::isfinite(tilt) || !std::isfinite(azimuth)) return refuse(hItem, OutOfEwaldReach(c.message));
      continue;
    }
    if (!inRange(value, c.min, c.max)) return refuse(c.item, QString::fromUtf8(c.message) + AllowedRange(c.min, c.max));
  }
  return true;
}

void TEditMicroscopeDialog::store(const Values& v) {
  TMicroscope& m = *mMicroscope;
  m.name = mForm->microscopeName->currentText();
  auto changed = [&v](int item) {
    const auto found = v.changed.find(item);
    return found != v.changed.end() && found->second;
  };
  auto value = [&v](int item) { return v.value.at(item); };

  // The voltage with its wavelength and interaction constant; exit waves
  // (and what is made of them) belong to the old wavelength.
  if (changed(kVoltage)) {
    m.SetVoltage(float(value(kVoltage)));
    mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE3));
    mDocument->mNeedsUpdate = true;
    mChanged = true;
  } else {
    m.voltage = mOpenVoltage;
    m.wavelength = mOpenWavelength;
    m.sigma = mOpenSigma;
  }

  const std::pair<int, float*> plain[] = {
      {kCs3, &m.cs},           {kCs5, &m.cs5},           {kSpread, &m.delta},         {kDivergence, &m.divergence},
      {kInner, &m.innerAperture}, {kOuter, &m.outerAperture}, {kVibrationA, &m.vibrationX},
      {kVibrationB, &m.vibrationY}, {kVibrationAngle, &m.vibrationAngle}, {kAstig2, &m.astig2},
      {kAstig2Angle, &m.astig2Angle}, {kAstig3, &m.astig3}, {kAstig3Angle, &m.astig3Angle}, {kComa, &m.coma},
      {kComaAngle, &m.comaAngle}, {kCutOff, &m.minIntensityExponent},
  };
  for (const auto& [item, target] : plain) {
    if (!changed(item)) continue;
    *target = float(value(item));
    mChanged = true;
  }

  if (v.focusChanged) {
    m.focus = v.focusStart;
    m.focusEnd = v.focusEnd;
    m.focusStep = v.focusStep;
    mChanged = true;
    mSimulation->SetFocus();
  }

  // Positions in both copies; their tilts and azimuths as typed.
  const std::pair<int, std::pair<float*, double*>> positions[] = {
      {kApertureH, {&m.apertureH, &m.apertureCentreH}},
      {kApertureK, {&m.apertureK, &m.apertureCentreK}},
      {kOpticAxisH, {&m.opticAxisH, &m.opticAxisCentreH}},
      {kOpticAxisK, {&m.opticAxisK, &m.opticAxisCentreK}},
  };
  for (const auto& [item, targets] : positions) {
    if (!changed(item)) continue;
    *targets.first = float(value(item));
    *targets.second = value(item);
    mChanged = true;
  }
  const std::pair<int, double*> angles[] = {{kApertureTilt, &m.apertureTilt},
                                           {kApertureAngle, &m.apertureAzimuth},
                                           {kOpticAxisTilt, &m.beamTilt},
                                           {kOpticAxisAngle, &m.beamTiltAzimuth}};
  for (const auto& [item, target] : angles)
    if (changed(item)) *target = value(item);

  const int16_t strong = mForm->strongCentralBeam->isChecked() ? 1 : 0;
  if (strong != mDocument->mStrongCentralBeam) {
    mDocument->mStrongCentralBeam = strong;
    mChanged = true;
  }

  // The simulation reads the wavelength and the beam tilt from its own
  // copies.
  mSimulation->fWavelength = m.wavelength;
  mSimulation->fBeamTilt = TVector{0.0, 0.0, m.beamTilt, m.beamTiltAzimuth};
}

void TEditMicroscopeDialog::accept() {
  Values values;
  if (!readAndCheck(values)) return;
  store(values);
  QDialog::accept();
}

void TEditMicroscopeDialog::done(int result) {
  if (result != QDialog::Accepted) {
    // The voltage typed goes; what the phase-plate controls did stays.
    mMicroscope->voltage = mOpenVoltage;
    mMicroscope->wavelength = mOpenWavelength;
    mMicroscope->sigma = mOpenSigma;
    mChanged = mPhasePlateChanged;
  }
  QDialog::done(result);
}
