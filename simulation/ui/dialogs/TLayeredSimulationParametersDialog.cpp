#include "simulation/ui/dialogs/TLayeredSimulationParametersDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/TCrystal.h"
#include "gui/DialogFieldText.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TUserMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"
#include "simulation/ui/dialogs/LayeredDialogParts.h"

namespace {

// The three tilt groups: h, k, tilt (mrad), azimuth (degrees).
struct TiltGroup {
  int h, k, tilt, angle;
};
constexpr TiltGroup kGroups[3] = {
    {layered_item::kLaueH, layered_item::kLaueK, layered_item::kLaueTilt, layered_item::kLaueAngle},
    {TLayeredSimulationParametersDialog::kApertureH, TLayeredSimulationParametersDialog::kApertureK,
     TLayeredSimulationParametersDialog::kApertureTilt, TLayeredSimulationParametersDialog::kApertureAngle},
    {TLayeredSimulationParametersDialog::kOpticAxisH, TLayeredSimulationParametersDialog::kOpticAxisK,
     TLayeredSimulationParametersDialog::kOpticAxisTilt, TLayeredSimulationParametersDialog::kOpticAxisAngle}};

bool InRange(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

struct TLayeredSimulationParametersDialog::Checked {
  float outerAperture = 0.0f;
};

TLayeredSimulationParametersDialog::TLayeredSimulationParametersDialog(TQuorixDataObject* document, QWidget* parent)
    : QDialog(parent),
      mDocument(document),
      mCrystal(document->mCrystal),
      mSpecimen(document->mSpecimen),
      mMicroscope(document->mMicroscope),
      mSimulation(dynamic_cast<TLayeredSimulation*>(document->mSimulation)) {
  setObjectName("TLayeredSimulationParametersDialog");
  setWindowTitle("Layered Simulation Parameters");
  SyncCrystalWithLayers(document);
  buildForm();
  FollowTyping(this);
  fill();
  mReady = true;
}

// ---- form ----

void TLayeredSimulationParametersDialog::buildForm() {
  mControlMapper = new QSignalMapper(this);
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  outer->addLayout(left);
  outer->addLayout(right);

  const LayeredFormBuilder form(this, this, &mFields, LayeredFieldWidths{64, 80, 36});
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    return b;
  };
  auto group = [this](QVBoxLayout* column, const char* title) {
    auto* box = new QGroupBox(title, this);
    column->addWidget(box);
    return new QGridLayout(box);
  };

  left->addWidget(form.CellGroup());
  const LayerStackingGroup layers = form.StackingGroup();
  left->addWidget(layers.box);
  const SpecimenSettingsGroup settings = form.SettingsGroup();
  mAbsorption = settings.absorption;
  left->addWidget(settings.box);

  const char* tiltNames[3][4] = {{"laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle"},
                                 {"apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle"},
                                 {"opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle"}};
  QGridLayout* lens = group(right, "Microscope and Lens Parameters");
  form.Label(lens, 0, 0, "Microscope");
  mMicroscopeName = new QComboBox(this);
  mMicroscopeName->setObjectName("microscopeName");
  lens->addWidget(mMicroscopeName, 0, 1, 1, 3);
  const struct {
    const char* caption;
    const char* name;
    int item;
  } lensFields[] = {{"Voltage [kV]", "voltage", kVoltage},
                    {"Cs [mm]", "cs3", kCs},
                    {"Cs-5 [mm]", "cs5", kCs5},
                    {"Spread of defocus [Å]", "spreadOfFocus", kSpread},
                    {"Convergence angle [mrad]", "divergence", kDivergence}};
  int row = 1;
  for (const auto& f : lensFields) {
    form.Label(lens, row, 0, f.caption);
    form.Field(lens, row++, 1, f.name, f.item);
  }
  form.Label(lens, row, 0, "Obj. apert. rad. [Å-1]:");
  form.Field(lens, row, 1, "objectiveApertureInner", kInnerAperture);
  form.Field(lens, row++, 2, "objectiveApertureOuter", kOuterAperture);
  form.Label(lens, row, 0, "Defocus (beg,inc,end) [Å]");
  form.Field(lens, row, 1, "focusStart", kFocusStart);
  form.Field(lens, row, 2, "focusIncrement", kFocusStep);
  form.Field(lens, row++, 3, "focusEnd", kFocusEnd);
  const char* groupCaptions[2] = {"Center of Obj. Lens Aperture ", "Center of the Optic Axis          "};
  for (int g = 1; g < 3; ++g) {
    form.Label(lens, row, 0, groupCaptions[g - 1]);
    form.Field(lens, row, 1, tiltNames[g][0], kGroups[g].h);
    form.Field(lens, row++, 2, tiltNames[g][1], kGroups[g].k);
    form.Label(lens, row, 0, "Mag.  /  Angle°");
    form.Field(lens, row, 1, tiltNames[g][2], kGroups[g].tilt);
    form.Field(lens, row++, 2, tiltNames[g][3], kGroups[g].angle);
  }
  form.Label(lens, row, 0, "Minimum Intensity to be included in the Lens:    10 ** -");
  form.Field(lens, row++, 1, "minimumLensIntensity", kMinIntensity);
  mStrongCentralBeam = new QCheckBox("Strong central beam", this);
  mStrongCentralBeam->setObjectName("strongCentralBeam");
  lens->addWidget(mStrongCentralBeam, row++, 0);
  form.Label(lens, row, 0, "Phase Plate   ");
  mPhaseplate = new QComboBox(this);
  mPhaseplate->setObjectName("phaseplate");
  lens->addWidget(mPhaseplate, row, 1);
  QPushButton* plate = button("editPhasePlate", "Set/Edit...");
  lens->addWidget(plate, row++, 2);

  QGridLayout* aberrations = group(right, "Astigmatism [Å] / Coma");
  form.Label(aberrations, 0, 1, "Magnitude");
  form.Label(aberrations, 0, 2, "Angle [°]\nw/horiz.");
  const struct {
    const char* caption;
    const char* magnitude;
    const char* angle;
    int item, angleItem;
  } rows[] = {{"Two Fold", "astigmatism2FoldMagnitude", "astigmatism2FoldAngle", kAstig2, kAstig2Angle},
              {"Three Fold", "astigmatism3FoldMagnitude", "astigmatism3FoldAngle", kAstig3, kAstig3Angle},
              {"Coma", "comaMagnitude", "comaAngle", kComa, kComaAngle}};
  row = 1;
  for (const auto& r : rows) {
    form.Label(aberrations, row, 0, r.caption);
    form.Field(aberrations, row, 1, r.magnitude, r.item);
    form.Field(aberrations, row++, 2, r.angle, r.angleItem);
  }
  QGridLayout* vibration = group(right, "Mechanical Vibration [Å]");
  form.Label(vibration, 0, 0, "Sigma along (a,b)");
  form.Field(vibration, 0, 1, "vibrationSigmaA", kVibrationA);
  form.Field(vibration, 0, 2, "vibrationSigmaB", kVibrationB);
  form.Label(vibration, 1, 0, "Angle with x-axis [°]");
  form.Field(vibration, 1, 1, "vibrationAngle", kVibrationAngle);

  QGridLayout* status = group(right, "Over-ride calculation status");
  auto box = [this, status](const char* name, const char* caption, int r, int c) {
    auto* b = new QCheckBox(caption, this);
    b->setObjectName(name);
    status->addWidget(b, r, c);
    return b;
  };
  form.Label(status, 0, 0, "Mark for re-calculation");
  mCalculateExitWave = box("calculateExitWave", "Exit Wavefunction", 0, 1);
  mCalculateImage = box("calculateImage", "Image", 0, 2);
  form.Label(status, 1, 0, "Mark as calculated    ");
  mExitWaveCalculated = box("exitWaveCalculated", "Exit Wavefunction", 1, 1);
  mImageCalculated = box("imageCalculated", "Image", 1, 2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  right->addWidget(buttons);

  using D = TLayeredSimulationParametersDialog;
  connect(buttons, &QDialogButtonBox::accepted, this, &D::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &D::reject);
  connect(mMicroscopeName, &QComboBox::currentIndexChanged, this, &D::selectMicroscope);
  connect(mPhaseplate, &QComboBox::currentIndexChanged, this, &D::setPhasePlateState);
  connect(mAbsorption, &QComboBox::activated, this, &D::setAbsorption);
  ConnectClick(layers.defineLayers, this, &D::setPhasegratings);
  ConnectClick(layers.defineStacking, this, &D::setStackingSequence);
  ConnectClick(settings.storedAmplitudes, this, &D::setStoredAmplitudes);
  ConnectClick(plate, this, &D::editPhasePlateConfiguration);
  connect(field(kVoltage), &QLineEdit::textEdited, this, &D::voltage_Edited);
  connect(field(layered_item::kStep), &QLineEdit::textEdited, this, &D::thicknessIncrement_Edited);
  connect(field(kFocusStep), &QLineEdit::textEdited, this, &D::focusIncrement_Edited);
  // Each centre and its tilt with the azimuth follow each other.
  for (int g = 0; g < 3; ++g) {
    QLineEdit *h = field(kGroups[g].h), *k = field(kGroups[g].k);
    QLineEdit *tilt = field(kGroups[g].tilt), *angle = field(kGroups[g].angle);
    LinkFields({{h, LaueCentreRange()}, {k, LaueCentreRange()}}, {tilt, angle}, [this, g] { tiltFromCentre(g); });
    LinkFields({{tilt, EquivalentTiltRange()}, {angle, AzimuthRange()}}, {h, k}, [this, g] { centreFromTilt(g); });
  }
}

// ---- opening ----

void TLayeredSimulationParametersDialog::populateMicroscopeSelector() {
  FillMicroscopeSelector(mMicroscopeName, mMicroscope->name);
}

void TLayeredSimulationParametersDialog::fill() {
  using namespace layered_item;
  populateMicroscopeSelector();
  TSpecimen& s = *mSpecimen;
  TMicroscope& m = *mMicroscope;
  const float lambda = m.wavelength;
  const TiltAndAzimuth laue = TiltOfLaueCentre(s.mCrystalTilt.x, s.mCrystalTilt.y, lambda, s);
  s.mCrystalTilt.z = laue.tiltMrad * 0.001;
  s.mCrystalTilt.t = laue.azimuthDegrees;
  const TiltAndAzimuth axis = TiltOfLaueCentre(m.opticAxisCentreH, m.opticAxisCentreK, lambda, s);
  m.beamTilt = axis.tiltMrad * 0.001;
  m.beamTiltAzimuth = axis.azimuthDegrees;
  const TiltAndAzimuth aperture = TiltOfLaueCentre(m.apertureCentreH, m.apertureCentreK, lambda, s);
  m.apertureTilt = aperture.tiltMrad * 0.001;
  m.apertureAzimuth = aperture.azimuthDegrees;

  auto set = [this](int item, const char* format, double value) { SetDialogItemText(item, FormatValue(format, value)); };
  set(kA, "%.4f", mCrystal->mA);
  set(kB, "%.4f", mCrystal->mB);
  set(kGamma, "%.2f", mCrystal->mGamma * 180.0 / kPi);
  set(kGMax, "%.2f", s.mGMax);
  SetDialogItemText(kLayers, QString::number(mSimulation ? mSimulation->GetNumberOfDefinedPotentials() : 0));
  ShowStackingSequence(mSimulation, this);
  set(kTotal, "%.2f", mSimulation ? mSimulation->GetSpecimenThickness() : 0.0);
  set(kStart, "%.2f", s.mThickness.x);
  set(kStep, "%.2f", s.mThickness.z);
  set(kEnd, "%.2f", s.mThickness.y);
  SetDialogItemText(kStore, s.mStoreAmplitudes ? "Yes" : "No");
  set(kLaueH, "%.2f", s.mCrystalTilt.x);
  set(kLaueK, "%.2f", s.mCrystalTilt.y);
  set(kLaueTilt, "%.2f", laue.tiltMrad);
  set(kLaueAngle, "%.1f", laue.azimuthDegrees);
  set(kVoltage, "%.0f", m.voltage);
  set(kCs, "%.5f", m.cs * 1e-7);
  set(kCs5, "%.1f", m.cs5 * 1e-7);
  set(kSpread, "%.0f", m.delta);
  set(kDivergence, "%.2f", m.divergence * 1000.0);
  set(kInnerAperture, "%.3f", m.innerAperture);
  set(kOuterAperture, "%.3f", m.outerAperture);
  set(kFocusStart, "%.0f", m.focus);
  set(kFocusStep, "%.0f", m.focusStep);
  set(kFocusEnd, "%.0f", m.focusEnd);
  set(kApertureH, "%.2f", m.apertureH);
  set(kApertureK, "%.2f", m.apertureK);
  set(kApertureTilt, "%.2f", m.apertureTilt * 1000.0);
  set(kApertureAngle, "%.1f", m.apertureAzimuth);
  set(kOpticAxisH, "%.2f", m.opticAxisH);
  set(kOpticAxisK, "%.2f", m.opticAxisK);
  set(kOpticAxisTilt, "%.2f", m.beamTilt * 1000.0);
  set(kOpticAxisAngle, "%.1f", m.beamTiltAzimuth);
  set(kVibrationA, "%.2f", m.vibrationX);
  set(kVibrationB, "%.2f", m.vibrationY);
  set(kVibrationAngle, "%.1f", m.vibrationAngle);
  set(kAstig2, "%.0f", m.astig2);
  set(kAstig2Angle, "%.1f", m.astig2Angle);
  set(kAstig3, "%.0f", m.astig3);
  set(kAstig3Angle, "%.1f", m.astig3Angle);
  set(kComa, "%.0f", m.coma);
  set(kComaAngle, "%.1f", m.comaAngle);
  set(kMinIntensity, "%.1f", m.minIntensityExponent);
  mStrongCentralBeam->setChecked(mDocument->mStrongCentralBeam != 0);
  showPhasePlateState();
  for (auto it = mFields.cbegin(); it != mFields.cend(); ++it) mWritten.insert(it.key(), it.value()->text());
}

void TLayeredSimulationParametersDialog::showPhasePlateState() {
  const QSignalBlocker quiet(mPhaseplate);
  mPhaseplate->clear();
  TPhasePlate* plate = mMicroscope->phasePlate;
  mPhaseplate->addItems({plate ? "Defined" : "None", "Inactive", "Active"});
  mPhaseplate->setCurrentIndex(plate ? (plate->active ? 2 : 1) : 0);
}

QString TLayeredSimulationParametersDialog::itemText(int item) const {
  QLineEdit* edit = field(item);
  return edit ? edit->text() : QString();
}

void TLayeredSimulationParametersDialog::copyText(int item, const QString& text) {
  mCopied.insert(item, text);
  SetDialogItemText(item, text);
}

std::optional<QString> TLayeredSimulationParametersDialog::textToCheck(int item) const {
  if (std::optional<QString> typed = TypedText(field(item))) return typed;
  const auto copied = mCopied.constFind(item);
  if (copied != mCopied.constEnd() && itemText(item) == copied.value()) return copied.value();
  return std::nullopt;
}

float TLayeredSimulationParametersDialog::itemFloat(int item) const { return FieldNumber(itemText(item)); }

bool TLayeredSimulationParametersDialog::edited(int item) const {
  return FieldEdited(mWritten.value(item), itemText(item));
}

// ---- live slots ----

void TLayeredSimulationParametersDialog::selectMicroscope(int index) {
  if (!mReady) return;
  ShowMicroscopeOfSelectorEntry(*this, {kVoltage, kCs, kCs5, kSpread, kDivergence, kOuterAperture}, index, *mMicroscope);
}

void TLayeredSimulationParametersDialog::voltage_Edited(const QString& text) {
  if (text.isEmpty()) return;
  // Text that is no number ("2OO" on its way from "2") brings back the
  // voltage the dialog opened with: OK will refuse it.
  if (!IsNumberText(text)) {
    if (mVoltageEdited) {
      mMicroscope->voltage = mSavedVoltage;
      mMicroscope->wavelength = mSavedWavelength;
      mMicroscope->sigma = mSavedSigma;
    }
    return;
  }
  const float kiloVolts = FieldNumber(text);
  if (!(kiloVolts > 0.0f)) return;
  if (!mVoltageEdited) {
    mSavedVoltage = mMicroscope->voltage;
    mSavedWavelength = mMicroscope->wavelength;
    mSavedSigma = mMicroscope->sigma;
  }
  mVoltageEdited = true;
  mMicroscope->voltage = kiloVolts;
  mMicroscope->Update();
  for (const TiltGroup& g : kGroups)
    for (int item : {g.h, g.k, g.tilt, g.angle}) SetDialogItemText(item, "0");
}

void TLayeredSimulationParametersDialog::thicknessIncrement_Edited(const QString& text) {
  if (!text.isEmpty() && text.startsWith('0')) copyText(layered_item::kEnd, itemText(layered_item::kStart));
}

void TLayeredSimulationParametersDialog::focusIncrement_Edited(const QString& text) {
  if (!text.isEmpty() && text.startsWith('0')) copyText(kFocusEnd, itemText(kFocusStart));
}

void TLayeredSimulationParametersDialog::tiltFromCentre(int group) {
  const TiltGroup& g = kGroups[group];
  const TiltAndAzimuth tilt = TiltOfLaueCentre(itemFloat(g.h), itemFloat(g.k), mMicroscope->wavelength, *mSpecimen);
  SetDialogItemText(g.tilt, FormatValue("%.2f", tilt.tiltMrad));
  SetDialogItemText(g.angle, FormatValue("%.1f", tilt.azimuthDegrees));
}

void TLayeredSimulationParametersDialog::centreFromTilt(int group) {
  const TiltGroup& g = kGroups[group];
  float h = 0.0f, k = 0.0f;
  LaueCentreOfTilt(itemFloat(g.tilt), itemFloat(g.angle), mMicroscope->wavelength, *mSpecimen, &h, &k);
  SetDialogItemText(g.h, FormatValue("%.2f", h));
  SetDialogItemText(g.k, FormatValue("%.2f", k));
}

// ---- editors ----

void TLayeredSimulationParametersDialog::setPhasegratings() { EditLayers(mSimulation, *mSpecimen, this); }

void TLayeredSimulationParametersDialog::setStackingSequence() {
  EditStacking(mDocument, mSimulation, this, &mWritten);
}

void TLayeredSimulationParametersDialog::setStoredAmplitudes() {
  if (!mDocument->DisplayStoredAmplitudeHKL(TVector{0.0, 0.0, 1.0, 0.0}, this)) return;
  SetDialogItemText(layered_item::kStore, mSpecimen->mStoreAmplitudes ? "Yes" : "No");
  mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE3));
  mDocument->mNeedsUpdate = true;
}

void TLayeredSimulationParametersDialog::setPhasePlateState(int index) {
  if (!mMicroscope->phasePlate) return;
  mMicroscope->phasePlate->active = index == 2;
  mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE7));
  mDocument->mNeedsUpdate = true;
}

void TLayeredSimulationParametersDialog::editPhasePlateConfiguration() {
  const int before = mPhaseplate->currentIndex();
  mDocument->SetPhasePlate();
  showPhasePlateState();
  if (mPhaseplate->currentIndex() != before) setPhasePlateState(mPhaseplate->currentIndex());
}

void TLayeredSimulationParametersDialog::setAbsorption(int index) { mDocument->SetAbsorption(index); }

// ---- OK and Cancel ----

bool TLayeredSimulationParametersDialog::checkFields(Checked& in) {
  using namespace layered_item;
  // A field the user typed into, or one showing a copy of such a text, must
  // hold a number; one showing what the dialog wrote is read as before. The
  // aperture radii go up to the g-max.
  const auto typedText = [this](int item) { return textToCheck(item); };
  // A refusal gives the keyboard to the field refused.
  const auto refuse = [this](int item, const QString& message) { return RefuseField(field(item), message); };
  const std::vector<NumberFieldName> groups[] = {LayeredNumberFields(), LensNumberFields("Cs [mm]", "Cs-5 [mm]")};
  for (const std::vector<NumberFieldName>& fields : groups)
    if (!FieldsHoldNumbers(fields, typedText, [this](int item) { return field(item); })) return false;
  const struct {
    int item;
    float low, high;
    const char* message;
  } ranges[] = {{kA, 0, 10000, "Improper Value for A"},
                {kB, 0, 10000, "Improper Value for B"},
                {kGamma, 0, 180, "Improper Value for Gamma"},
                {kGMax, 0, 20, "Improper Value for G-max"},
                {kCs, -100, 100, "Improper Value for Cs"},
                {kCs5, -kMostCs5Millimetres, kMostCs5Millimetres, "Improper Value for Cs5"},
                {kSpread, 0, 1000, "Improper Value for Spread of Defocus"},
                {kDivergence, 0, 50, "Improper Value for Divergence"}};
  for (const auto& r : ranges) {
    if (r.item == kCs) {
      // A voltage of 0 has no wavelength: refused like any value out of range.
      const float voltage = itemFloat(kVoltage);
      if (!(voltage > 0.0f) || voltage > 10000.0f) return refuse(kVoltage, kVoltageRefusal);
    }
    if (!InRange(itemFloat(r.item), r.low, r.high)) return refuse(r.item, r.message + AllowedRange(r.low, r.high));
    if (r.item == kGMax) {
      // The layers' cell (c 3 Å, alpha and beta 90 degrees) as a structure
      // file holds it, and a g-max above 0.
      const double cell[6] = {itemFloat(kA), itemFloat(kB), 3.0, 90.0, 90.0, itemFloat(kGamma)};
      if (const int entry = RefusedCellEntry(cell); entry >= 0)
        return refuse(entry == 0 ? kA : entry == 1 ? kB : kGamma, CellRefusalText(cell, entry));
      if (!(itemFloat(kGMax) > 0.0f)) return refuse(kGMax, "Improper Value for G-max" + FieldRange{0, 20, true}.allowed());
    }
  }
  const float start = itemFloat(kStart), step = itemFloat(kStep), end = itemFloat(kEnd);
  if (!InRange(start, 0, 1e9f)) return refuse(kStart, ThicknessRefusal("Beg. Thickness", start, 0, 1e9));
  // The step goes up to the end: an end below the start is refused first.
  if (!InRange(end, start, 1e9f)) return refuse(kEnd, ThicknessRefusal("Final Thickness", end, start, 1e9));
  if (!InRange(step, 0, end)) return refuse(kStep, ThicknessRefusal("Incremental Thickness", step, 0, end));
  const float gMax = itemFloat(kGMax), inner = itemFloat(kInnerAperture);
  in.outerAperture = itemFloat(kOuterAperture);
  if (const QString refusal = NegativeApertureRefusal(inner, in.outerAperture); !refusal.isEmpty())
    return refuse(inner < 0.0f ? kInnerAperture : kOuterAperture, refusal);
  if (inner > gMax) return refuse(kInnerAperture, QString::fromUtf8("Please Use Min Aperture Size of 0.0Å-1"));
  if (!InRange(in.outerAperture, inner, gMax)) in.outerAperture = 0.99f * gMax;
  const float focus = itemFloat(kFocusStart), focusEnd = itemFloat(kFocusEnd), focusStep = itemFloat(kFocusStep);
  if (!InRange(focus, -100000, 100000))
    return refuse(kFocusStart, "Improper Value for Beginning Defocus" + AllowedRange(-100000, 100000));
  if (!InRange(focusEnd, -100000, 100000))
    return refuse(kFocusEnd, "Improper Value for Final Defocus" + AllowedRange(-100000, 100000));
  if ((focusEnd > focus && focusStep < 0.0f) || (focusEnd < focus && focusStep > 0.0f))
    return refuse(kFocusStep, kDefocusIncrementRefusal);
  const char* centreMessages[3] = {"Improper Value for Center of Ewald Sphere", "Improper Value for Center of Aperture",
                                   "Improper Value for Center of Optic Axis"};
  for (int g = 0; g < 3; ++g) {
    const CentreRefusal refusal = RefuseCentre(centreMessages[g], itemFloat(kGroups[g].h), itemFloat(kGroups[g].k),
                                               mMicroscope->wavelength, *mSpecimen);
    if (!refusal.taken()) return refuse(refusal.refused ? kGroups[g].k : kGroups[g].h, refusal.message);
  }
  if (!InRange(itemFloat(kVibrationA), 0, 10) || !InRange(itemFloat(kVibrationB), 0, 10))
    return refuse(InRange(itemFloat(kVibrationA), 0, 10) ? kVibrationB : kVibrationA,
                  "Improper Value for Vibration" + AllowedRange(0, 10));
  if (!InRange(itemFloat(kVibrationAngle), -360, 360))
    return refuse(kVibrationAngle, "Improper Value for Vibration" + AllowedRange(-360, 360));
  const struct {
    int magnitude, angle;
    const char* message;
  } aberrations[] = {{kAstig2, kAstig2Angle, "Improper Value for 2-fold astigmatism"},
                     {kAstig3, kAstig3Angle, "Improper Value for 3-fold astigmatism"},
                     {kComa, kComaAngle, "Improper Value Coma"}};
  for (const auto& a : aberrations) {
    if (!InRange(itemFloat(a.magnitude), 0, 1e7f)) return refuse(a.magnitude, a.message + AllowedRange(0, 1e7));
    if (!InRange(itemFloat(a.angle), -360, 360)) return refuse(a.angle, a.message + AllowedRange(-360, 360));
  }
  if (!InRange(itemFloat(kMinIntensity), 0.1f, 16))
    return refuse(kMinIntensity, "Improper Value for min intensity" + AllowedRange(0.1, 16));
  return true;
}

void TLayeredSimulationParametersDialog::applyState(uint16_t mask) {
  mWorkingState = mask == 0 ? 1 : (mWorkingState & mask);
  mDocument->SetCalculationState(int16_t(mWorkingState));
  mDocument->mNeedsUpdate = true;
}

void TLayeredSimulationParametersDialog::storeFields(const Checked& in) {
  using namespace layered_item;
  constexpr uint16_t kReset = 0, kExitWaves = 0xFFE3, kImages = 0xFFE7;
  TCrystal& crystal = *mCrystal;
  TSpecimen& s = *mSpecimen;
  TMicroscope& m = *mMicroscope;
  mWorkingState = mSimulation ? mSimulation->fStatus : mDocument->mCalculationState;
  std::strcpy(mDocument->mTitle, "Quorin Structure File");
  auto cellChanged = [&] {
    crystal.mLatticeChanged = true;
    crystal.mStructureChanged = true;
    applyState(kReset);
  };
  if (edited(kA)) crystal.mA = itemFloat(kA), cellChanged();
  if (edited(kB)) crystal.mB = itemFloat(kB), cellChanged();
  crystal.mC = 3.0;
  crystal.mAlpha = crystal.mBeta = kPi / 2.0;
  if (edited(kGamma)) crystal.mGamma = double(float(itemFloat(kGamma) * kPi / 180.0)), cellChanged();
  if (edited(kGMax)) s.mGMax = itemFloat(kGMax), applyState(kReset);
  m.name = mMicroscopeName->currentText();
  // A typed voltage already reached the microscope; it is kept.
  if (edited(kVoltage)) {
    m.voltage = itemFloat(kVoltage);
    m.Update();
    mVoltageEdited = false;
    applyState(kExitWaves);
  }
  if (edited(kCs)) m.cs = itemFloat(kCs) * 1e7f, applyState(kImages);
  if (edited(kCs5)) m.cs5 = itemFloat(kCs5) * 1e7f, applyState(kImages);
  if (edited(kSpread)) m.delta = itemFloat(kSpread), applyState(kImages);
  if (edited(kDivergence)) m.divergence = itemFloat(kDivergence) * 0.001f, applyState(kImages);
  crystal.mHexagonal = false;
  s.mZoneAxis = TVector{0.0, 0.0, 1.0, 0.0};
  s.mZoneAxis4 = TVector{0.0, 0.0, 1.0, 0.0};
  if (mSimulation && mSimulation->fStatus == 3) applyState(kExitWaves);

  const bool startEdited = edited(kStart), stepEdited = edited(kStep), endEdited = edited(kEnd);
  if (startEdited) s.mThickness.x = itemFloat(kStart), applyState(kExitWaves);
  if (endEdited || stepEdited) applyState(kExitWaves);
  if (startEdited || stepEdited || endEdited) {
    const float step = itemFloat(kStep);
    s.mThickness.z = step;
    s.mThickness.y = step != 0.0f ? itemFloat(kEnd) : s.mThickness.x;
    if (s.mThickness.y == s.mThickness.x) s.mThickness.z = 0.0;
    if (mSimulation) mSimulation->SetThickness(s.mThickness, -1.0f);
  }
  if (edited(kInnerAperture)) m.innerAperture = itemFloat(kInnerAperture), applyState(kImages);
  if (edited(kOuterAperture) || in.outerAperture != itemFloat(kOuterAperture))
    m.outerAperture = in.outerAperture, applyState(kImages);
  const bool focusEdited = edited(kFocusStart) || edited(kFocusStep) || edited(kFocusEnd);
  if (focusEdited) {
    m.focus = itemFloat(kFocusStart);
    m.focusStep = itemFloat(kFocusStep);
    m.focusEnd = m.focusStep == 0.0f ? m.focus : itemFloat(kFocusEnd);
    if (m.focusEnd == m.focus) m.focusStep = 0.0f;
    applyState(kImages);
    if (mSimulation) mSimulation->SetFocus();
  }
  // Beam tilts: an edited centre is stored with the tilt it gives; an edited
  // tilt alone with its own values.
  double* centres[3][2] = {{&s.mCrystalTilt.x, &s.mCrystalTilt.y},
                           {&m.apertureCentreH, &m.apertureCentreK},
                           {&m.opticAxisCentreH, &m.opticAxisCentreK}};
  double* tilts[3][2] = {{&s.mCrystalTilt.z, &s.mCrystalTilt.t},
                         {&m.apertureTilt, &m.apertureAzimuth},
                         {&m.beamTilt, &m.beamTiltAzimuth}};
  for (int g = 0; g < 3; ++g) {
    const TiltGroup& group = kGroups[g];
    if (edited(group.h) || edited(group.k)) {
      *centres[g][0] = itemFloat(group.h);
      *centres[g][1] = itemFloat(group.k);
      if (g == 1) m.apertureH = itemFloat(group.h), m.apertureK = itemFloat(group.k);
      if (g == 2) m.opticAxisH = itemFloat(group.h), m.opticAxisK = itemFloat(group.k);
      applyState(g == 0 ? kExitWaves : kImages);
    }
    if (edited(group.tilt) || edited(group.angle) || edited(group.h) || edited(group.k)) {
      *tilts[g][0] = itemFloat(group.tilt) * 0.001;
      *tilts[g][1] = itemFloat(group.angle);
    }
  }
  if (edited(kVibrationA) || edited(kVibrationB) || edited(kVibrationAngle)) {
    m.vibrationX = itemFloat(kVibrationA), m.vibrationY = itemFloat(kVibrationB);
    m.vibrationAngle = itemFloat(kVibrationAngle);
    applyState(kImages);
  }
  const struct {
    int magnitude, angle;
    float *value, *direction;
  } aberrations[] = {{kAstig2, kAstig2Angle, &m.astig2, &m.astig2Angle},
                     {kAstig3, kAstig3Angle, &m.astig3, &m.astig3Angle},
                     {kComa, kComaAngle, &m.coma, &m.comaAngle}};
  for (const auto& a : aberrations)
    if (edited(a.magnitude) || edited(a.angle)) {
      *a.value = itemFloat(a.magnitude), *a.direction = itemFloat(a.angle);
      applyState(kImages);
    }
  if (edited(kMinIntensity)) m.minIntensityExponent = itemFloat(kMinIntensity), applyState(kImages);
  const int16_t strong = mStrongCentralBeam->isChecked() ? 1 : 0;
  if ((mDocument->mStrongCentralBeam != 0) != (strong != 0)) {
    mDocument->mStrongCentralBeam = strong;
    applyState(kImages);
  }
  if (mCalculateExitWave->isChecked())
    applyState(kExitWaves);
  else if (mCalculateImage->isChecked())
    applyState(kImages);
  if (mExitWaveCalculated->isChecked()) mWorkingState |= 6, applyState(0xFFFF);
  if (mImageCalculated->isChecked()) mWorkingState |= 14, applyState(0xFFFF);
  if (mDocument->mNeedsUpdate && mSimulation && mSimulation->fMicroscope && mSimulation->fMicroscope != mMicroscope)
    *mSimulation->fMicroscope = *mMicroscope;
}

void TLayeredSimulationParametersDialog::accept() {
  Checked in;
  if (!checkFields(in)) return;
  storeFields(in);
  QDialog::accept();
}

void TLayeredSimulationParametersDialog::reject() {
  if (mVoltageEdited) {
    mMicroscope->voltage = mSavedVoltage;
    mMicroscope->wavelength = mSavedWavelength;
    mMicroscope->sigma = mSavedSigma;
  }
  QDialog::reject();
}
