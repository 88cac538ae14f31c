#include "simulation/ui/dialogs/TEditLayeredSpecimenDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "core/numeric/PiConstants.h"
#include "crystal/TCrystal.h"
#include "gui/DialogFieldText.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"

TEditLayeredSpecimenDialog::TEditLayeredSpecimenDialog(TQuorixDataObject* document, QWidget* parent)
    : QDialog(parent),
      mDocument(document),
      mCrystal(document->mCrystal),
      mSpecimen(document->mSpecimen),
      mMicroscope(document->mMicroscope),
      mSimulation(dynamic_cast<TLayeredSimulation*>(document->mSimulation)) {
  setObjectName("TEditLayeredSpecimenDialog");
  setWindowTitle("Layered Specimen Dialog");
  SyncCrystalWithLayers(document);
  buildForm();
  FollowTyping(this);
  fill();
}

void TEditLayeredSpecimenDialog::buildForm() {
  using namespace layered_item;
  mControlMapper = new QSignalMapper(this);
  auto* outer = new QVBoxLayout(this);
  const LayeredFormBuilder form(this, this, &mFields, LayeredFieldWidths{0, 90, 40});
  outer->addWidget(form.CellGroup());
  const LayerStackingGroup layers = form.StackingGroup();
  outer->addWidget(layers.box);
  const SpecimenSettingsGroup settings = form.SettingsGroup();
  mAbsorption = settings.absorption;
  outer->addWidget(settings.box);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  outer->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &TEditLayeredSpecimenDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(mAbsorption, &QComboBox::activated, this, &TEditLayeredSpecimenDialog::setAbsorption);
  ConnectClick(layers.defineLayers, this, &TEditLayeredSpecimenDialog::setPhasegratings);
  ConnectClick(layers.defineStacking, this, &TEditLayeredSpecimenDialog::setStackingSequence);
  ConnectClick(settings.storedAmplitudes, this, &TEditLayeredSpecimenDialog::setStoredAmplitudes);
  connect(field(kStep), &QLineEdit::textEdited, this, &TEditLayeredSpecimenDialog::thicknessIncrement_Edited);
  // The Laue-circle centre and the tilt with its azimuth follow each other.
  LinkFields({{field(kLaueH), LaueCentreRange()}, {field(kLaueK), LaueCentreRange()}},
             {field(kLaueTilt), field(kLaueAngle)}, [this] { showTiltOfCentre(); });
  LinkFields({{field(kLaueTilt), EquivalentTiltRange()}, {field(kLaueAngle), AzimuthRange()}},
             {field(kLaueH), field(kLaueK)}, [this] { showCentreOfTilt(); });
}

void TEditLayeredSpecimenDialog::setItem(int item, const QString& text) { SetDialogItemText(item, text); }

void TEditLayeredSpecimenDialog::copyText(int item, const QString& text) {
  mCopied.insert(item, text);
  setItem(item, text);
}

QString TEditLayeredSpecimenDialog::itemText(int item) const {
  QLineEdit* edit = field(item);
  return edit ? edit->text() : QString();
}

bool TEditLayeredSpecimenDialog::edited(int item) const { return FieldEdited(mWritten.value(item), itemText(item)); }

void TEditLayeredSpecimenDialog::fill() {
  using namespace layered_item;
  TSpecimen& s = *mSpecimen;
  const TiltAndAzimuth tilt = TiltOfLaueCentre(s.mCrystalTilt.x, s.mCrystalTilt.y, mMicroscope->wavelength, s);
  s.mCrystalTilt.z = tilt.tiltMrad * 0.001;
  s.mCrystalTilt.t = tilt.azimuthDegrees;
  setItem(kA, FormatValue("%.4f", mCrystal->mA));
  setItem(kB, FormatValue("%.4f", mCrystal->mB));
  setItem(kGamma, FormatValue("%.2f", mCrystal->mGamma * 180.0 / kPi));
  setItem(kGMax, FormatValue("%.2f", s.mGMax));
  setItem(kLayers, QString::asprintf("%d", mSimulation ? mSimulation->GetNumberOfDefinedPotentials() : 0));
  ShowStackingSequence(mSimulation, this);
  setItem(kTotal, FormatValue("%.2f", mSimulation ? mSimulation->GetSpecimenThickness() : 0.0));
  setItem(kStore, s.mStoreAmplitudes ? "Yes" : "No");
  setItem(kStart, FormatValue("%.2f", s.mThickness.x));
  setItem(kStep, FormatValue("%.2f", s.mThickness.z));
  setItem(kEnd, FormatValue("%.2f", s.mThickness.y));
  setItem(kLaueH, FormatValue("%.2f", s.mCrystalTilt.x));
  setItem(kLaueK, FormatValue("%.2f", s.mCrystalTilt.y));
  setItem(kLaueTilt, FormatValue("%.2f", tilt.tiltMrad));
  setItem(kLaueAngle, FormatValue("%.1f", tilt.azimuthDegrees));
  for (auto it = mFields.cbegin(); it != mFields.cend(); ++it) mWritten.insert(it.key(), it.value()->text());
}

// ---- live slots ----

void TEditLayeredSpecimenDialog::thicknessIncrement_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (text.startsWith('0')) copyText(layered_item::kEnd, itemText(layered_item::kStart));
}

void TEditLayeredSpecimenDialog::showTiltOfCentre() {
  using namespace layered_item;
  const float h = FieldNumber(itemText(kLaueH)), k = FieldNumber(itemText(kLaueK));
  const TiltAndAzimuth tilt = TiltOfLaueCentre(h, k, mMicroscope->wavelength, *mSpecimen);
  setItem(kLaueTilt, FormatValue("%.2f", tilt.tiltMrad));
  setItem(kLaueAngle, FormatValue("%.1f", tilt.azimuthDegrees));
}

void TEditLayeredSpecimenDialog::showCentreOfTilt() {
  using namespace layered_item;
  float h = 0.0f, k = 0.0f;
  LaueCentreOfTilt(FieldNumber(itemText(kLaueTilt)), FieldNumber(itemText(kLaueAngle)), mMicroscope->wavelength, *mSpecimen,
                   &h, &k);
  setItem(kLaueH, FormatValue("%.2f", h));
  setItem(kLaueK, FormatValue("%.2f", k));
}

// ---- editors ----

void TEditLayeredSpecimenDialog::setPhasegratings() { EditLayers(mSimulation, *mSpecimen, this); }

void TEditLayeredSpecimenDialog::setStackingSequence() { EditStacking(mDocument, mSimulation, this, &mWritten); }

void TEditLayeredSpecimenDialog::setStoredAmplitudes() {
  using namespace layered_item;
  const TVector zone{FieldNumber(itemText(kZoneU)), FieldNumber(itemText(kZoneV)), FieldNumber(itemText(kZoneW)), 0.0};
  if (!mDocument->DisplayStoredAmplitudeHKL(zone, this)) return;
  setItem(kStore, mSpecimen->mStoreAmplitudes ? "Yes" : "No");
  mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE3));
  mDocument->mNeedsUpdate = true;
}

void TEditLayeredSpecimenDialog::setAbsorption(int index) { mDocument->SetAbsorption(index); }

// ---- OK ----

void TEditLayeredSpecimenDialog::lowerState(int16_t* state, uint16_t mask) {
  *state = int16_t(*state & mask);
  mDocument->SetCalculationState(*state);
  mDocument->mNeedsUpdate = true;
}

void TEditLayeredSpecimenDialog::accept() {
  using namespace layered_item;
  // Every field is read and checked before anything is stored.
  const float a = FieldNumber(itemText(kA)), b = FieldNumber(itemText(kB));
  const float gamma = FieldNumber(itemText(kGamma)), gMax = FieldNumber(itemText(kGMax));
  const float start = FieldNumber(itemText(kStart)), step = FieldNumber(itemText(kStep));
  const float end = FieldNumber(itemText(kEnd));
  const float h = FieldNumber(itemText(kLaueH)), k = FieldNumber(itemText(kLaueK));
  // A refusal gives the keyboard to the field refused.
  auto refuse = [this](int item, const QString& message) { return RefuseField(field(item), message); };
  const bool valid = [&] {
    // A field the user typed into, or one showing a copy of such a text,
    // must hold a number; one showing what the dialog wrote is read as before.
    const auto typedText = [this](int item) -> std::optional<QString> {
      if (std::optional<QString> typed = TypedText(field(item))) return typed;
      const auto copied = mCopied.constFind(item);
      if (copied != mCopied.constEnd() && itemText(item) == copied.value()) return copied.value();
      return std::nullopt;
    };
    if (!FieldsHoldNumbers(LayeredNumberFields(), typedText, [this](int item) { return field(item); }))
      return false;
    if (a < 0.0f || a > 10000.0f) return refuse(kA, "Improper Value for A" + AllowedRange(0, 10000));
    if (b < 0.0f || b > 10000.0f) return refuse(kB, "Improper Value for B" + AllowedRange(0, 10000));
    if (gamma < 0.0f || gamma > 180.0f) return refuse(kGamma, "Improper Value for Gamma" + AllowedRange(0, 180));
    if (!(gMax > 0.0f) || gMax > 20.0f)
      return refuse(kGMax, "Improper Value for G-max" + FieldRange{0.0, 20.0, true}.allowed());
    if (start < 0.0f || start > 1e9f) return refuse(kStart, ThicknessRefusal("Beg. Thickness", start, 0, 1e9));
    // The step goes up to the end: an end below the start is refused first.
    if (end < start || end > 1e9f) return refuse(kEnd, ThicknessRefusal("Final Thickness", end, start, 1e9));
    if (step < 0.0f || step > end) return refuse(kStep, ThicknessRefusal("Incremental Thickness", step, 0, end));
    const CentreRefusal centre =
        RefuseCentre("Improper Value for Center of Ewald Sphere", h, k, mMicroscope->wavelength, *mSpecimen);
    if (!centre.taken()) return refuse(centre.refused ? kLaueK : kLaueH, centre.message);
    return true;
  }();
  if (!valid) return;

  TSpecimen& s = *mSpecimen;
  int16_t state = int16_t(mSimulation ? mSimulation->fStatus : mDocument->mCalculationState);
  std::strcpy(mDocument->mTitle, "Quorin Structure File");
  auto cellChanged = [&] {
    mDocument->SetCalculationState(1);
    mCrystal->mLatticeChanged = true;
    mCrystal->mStructureChanged = true;
    mDocument->mNeedsUpdate = true;
    mChanged = true;
    state = 1;
  };
  if (edited(kA)) {
    mCrystal->mA = a;
    cellChanged();
  }
  if (edited(kB)) {
    mCrystal->mB = b;
    cellChanged();
  }
  mCrystal->mC = 3.0;
  mCrystal->mAlpha = mCrystal->mBeta = kPi / 2.0;
  if (edited(kGamma)) {
    mCrystal->mGamma = double(float(gamma * kPi / 180.0));
    cellChanged();
  }
  if (edited(kGMax)) {
    s.mGMax = gMax;
    mDocument->SetCalculationState(1);
    mDocument->mNeedsUpdate = true;
    mChanged = true;
    state = 1;
  }
  mCrystal->mHexagonal = false;
  s.mZoneAxis = TVector{0.0, 0.0, 1.0, 0.0};
  s.mZoneAxis4 = TVector{0.0, 0.0, 1.0, 0.0};
  if (mSimulation && mSimulation->fStatus == 3) lowerState(&state, 0xFFE3);

  const bool startEdited = edited(kStart), stepEdited = edited(kStep), endEdited = edited(kEnd);
  if (startEdited) {
    s.mThickness.x = start;
    lowerState(&state, 0xFFE3);
  }
  if (endEdited || stepEdited) lowerState(&state, 0xFFE3);
  if (startEdited || stepEdited || endEdited) {
    s.mThickness.z = step;
    s.mThickness.y = step != 0.0f ? end : s.mThickness.x;
    if (s.mThickness.y == s.mThickness.x) s.mThickness.z = 0.0;
    if (mSimulation) mSimulation->SetThickness(s.mThickness, -1.0f);
  }

  const bool centreEdited = edited(kLaueH) || edited(kLaueK), tiltEdited = edited(kLaueTilt) || edited(kLaueAngle);
  if (centreEdited) {
    s.mCrystalTilt.x = h;
    s.mCrystalTilt.y = k;
    lowerState(&state, 0xFFE3);
  }
  if (tiltEdited) {
    s.mCrystalTilt.z = FieldNumber(itemText(kLaueTilt)) * 0.001;
    s.mCrystalTilt.t = FieldNumber(itemText(kLaueAngle));
  }
  QDialog::accept();
}
