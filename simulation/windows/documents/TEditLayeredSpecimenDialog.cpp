#include "simulation/windows/documents/TEditLayeredSpecimenDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "image/dialogs/DialogFieldText.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/windows/ParameterRules.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using namespace layered_item;

enum Item {
  kZoneU = 28, kZoneV = 29, kZoneW = 30, kH = 38, kK = 39, kStore = 48, kTilt = 65, kAzimuth = 66,
};

}  // namespace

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
  fill();
}

void TEditLayeredSpecimenDialog::buildForm() {
  mControlMapper = new QSignalMapper(this);
  auto* outer = new QVBoxLayout(this);
  auto addField = [this](QGridLayout* grid, int row, int column, const char* name, int item, bool readOnly = false,
                         const QString& text = QString()) {
    auto* edit = new QLineEdit(text, this);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    edit->setMaximumWidth(90);
    grid->addWidget(edit, row, column);
    if (item >= 0) {
      mFields.insert(item, edit);
      mControlMapper->setMapping(edit, item);
    }
    return edit;
  };
  auto addLabel = [this](QGridLayout* grid, int row, int column, const QString& caption, int span = 1) {
    auto* label = new QLabel(caption, this);
    grid->addWidget(label, row, column, 1, span);
    return label;
  };

  auto* cell = new QGroupBox("Specimen Parameters", this);
  auto* cellGrid = new QGridLayout(cell);
  addLabel(cellGrid, 0, 0, "A [Å]    ");
  addField(cellGrid, 0, 1, "aAxis", kA);
  addLabel(cellGrid, 1, 0, "B [Å]    ");
  addField(cellGrid, 1, 1, "bAxis", kB);
  addLabel(cellGrid, 2, 0, "C [Å]");
  addField(cellGrid, 2, 1, "cAxis", -1, true, "N/A");
  addLabel(cellGrid, 0, 2, "        Alpha [deg.]");
  addField(cellGrid, 0, 3, "alpha", -1, true, "90.00");
  addLabel(cellGrid, 1, 2, "        Beta [deg.]");
  addField(cellGrid, 1, 3, "beta", -1, true, "90.00");
  addLabel(cellGrid, 2, 2, "        Gamma [deg.]   ");
  addField(cellGrid, 2, 3, "gamma", kGamma);
  outer->addWidget(cell);

  const LayerStackingGroup layers = BuildLayerStackingGroup(this, this);
  outer->addWidget(layers.box);

  auto* settings = new QGroupBox("Specimen Settings", this);
  auto* grid = new QGridLayout(settings);
  addLabel(grid, 0, 0, "Max. Reciprocal distance Gmax [Å-1  ]");
  addField(grid, 0, 1, "gMax", kGMax);
  addLabel(grid, 1, 0, "Total defined thickness [Å]: ");
  addField(grid, 1, 1, "totalSpecimenThickness", kTotal, true);
  addLabel(grid, 2, 0, "Thickness (beg,inc,end)");
  addField(grid, 2, 1, "thicknessStart", kStart);
  addField(grid, 2, 2, "thicknessIncrement", kStep);
  addField(grid, 2, 3, "thicknessEnd", kEnd);
  addLabel(grid, 3, 0, "Store Ampl./Phases");
  addField(grid, 3, 1, "storeAmplitudes", kStore, true);
  auto* stored = new QPushButton("Set/Edit...", this);
  stored->setObjectName("editStoredAmplitudes");
  grid->addWidget(stored, 3, 2);
  addLabel(grid, 4, 0, "Cent. of Laue Circle              ");
  addField(grid, 4, 1, "laueCircleH", kH);
  addField(grid, 4, 2, "laueCircleK", kK);
  addLabel(grid, 5, 0, "Eq. Tilt [mrad] & angle °              ");
  addField(grid, 5, 1, "laueCircleTilt", kTilt);
  addField(grid, 5, 2, "laueCircleAngle", kAzimuth);
  addLabel(grid, 6, 0, "3-Index");
  addField(grid, 6, 1, "zone3U", kZoneU, true, "0");
  addField(grid, 6, 2, "zone3V", kZoneV, true, "0");
  addField(grid, 6, 3, "zone3W", kZoneW, true, "1");
  addLabel(grid, 7, 0, "Zone-axis [uvw(t)]");
  auto* zone4 = new QHBoxLayout;
  const char* zone4Names[] = {"zone4U", "zone4V", "zone4W", "zone4T"};
  const char* zone4Texts[] = {"0", "0", "1", "0"};
  for (int i = 0; i < 4; ++i) {
    auto* edit = new QLineEdit(zone4Texts[i], this);
    edit->setObjectName(zone4Names[i]);
    edit->setReadOnly(true);
    edit->setMaximumWidth(40);
    zone4->addWidget(edit);
  }
  grid->addLayout(zone4, 7, 1, 1, 3);
  addLabel(grid, 8, 0, "Type of Absorption");
  mAbsorption = new QComboBox(this);
  mAbsorption->setObjectName("absorption");
  mAbsorption->addItems({"None", "Absorption..."});
  grid->addWidget(mAbsorption, 8, 1, 1, 2);
  outer->addWidget(settings);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  outer->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &TEditLayeredSpecimenDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(mAbsorption, &QComboBox::activated, this, &TEditLayeredSpecimenDialog::setAbsorption);
  connect(layers.defineLayers, &QPushButton::clicked, this, &TEditLayeredSpecimenDialog::setPhasegratings);
  connect(layers.defineStacking, &QPushButton::clicked, this, &TEditLayeredSpecimenDialog::setStackingSequence);
  connect(stored, &QPushButton::clicked, this, &TEditLayeredSpecimenDialog::setStoredAmplitudes);
  connect(field(kStep), &QLineEdit::textEdited, this, &TEditLayeredSpecimenDialog::thicknessIncrement_Edited);
  connect(field(kH), &QLineEdit::textEdited, this, &TEditLayeredSpecimenDialog::tiltH_Edited);
  connect(field(kK), &QLineEdit::textEdited, this, &TEditLayeredSpecimenDialog::tiltK_Edited);
  connect(field(kTilt), &QLineEdit::textEdited, this, &TEditLayeredSpecimenDialog::tiltMagnitude_Edited);
  connect(field(kAzimuth), &QLineEdit::textEdited, this, &TEditLayeredSpecimenDialog::tiltAngle_Edited);
}

void TEditLayeredSpecimenDialog::setItem(int item, const QString& text) { SetDialogItemText(item, text); }

QString TEditLayeredSpecimenDialog::itemText(int item) const {
  QLineEdit* edit = field(item);
  return edit ? edit->text() : QString();
}

bool TEditLayeredSpecimenDialog::edited(int item) const { return FieldEdited(mWritten.value(item), itemText(item)); }

void TEditLayeredSpecimenDialog::fill() {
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
  setItem(kH, FormatValue("%.2f", s.mCrystalTilt.x));
  setItem(kK, FormatValue("%.2f", s.mCrystalTilt.y));
  setItem(kTilt, FormatValue("%.2f", tilt.tiltMrad));
  setItem(kAzimuth, FormatValue("%.1f", tilt.azimuthDegrees));
  for (auto it = mFields.cbegin(); it != mFields.cend(); ++it) mWritten.insert(it.key(), it.value()->text());
}

// ---- live slots ----

void TEditLayeredSpecimenDialog::thicknessIncrement_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (text.startsWith('0')) setItem(kEnd, itemText(kStart));
}

void TEditLayeredSpecimenDialog::showTiltOfCentre() {
  const float h = FieldNumber(itemText(kH)), k = FieldNumber(itemText(kK));
  const TiltAndAzimuth tilt = TiltOfLaueCentre(h, k, mMicroscope->wavelength, *mSpecimen);
  setItem(kTilt, FormatValue("%.2f", tilt.tiltMrad));
  setItem(kAzimuth, FormatValue("%.1f", tilt.azimuthDegrees));
}

void TEditLayeredSpecimenDialog::showCentreOfTilt() {
  float h = 0.0f, k = 0.0f;
  LaueCentreOfTilt(FieldNumber(itemText(kTilt)), FieldNumber(itemText(kAzimuth)), mMicroscope->wavelength, *mSpecimen,
                   &h, &k);
  setItem(kH, FormatValue("%.2f", h));
  setItem(kK, FormatValue("%.2f", k));
}

void TEditLayeredSpecimenDialog::tiltH_Edited(const QString& text) {
  if (!text.isEmpty()) showTiltOfCentre();
}
void TEditLayeredSpecimenDialog::tiltK_Edited(const QString& text) {
  if (!text.isEmpty()) showTiltOfCentre();
}
void TEditLayeredSpecimenDialog::tiltMagnitude_Edited(const QString& text) {
  if (!text.isEmpty()) showCentreOfTilt();
}
void TEditLayeredSpecimenDialog::tiltAngle_Edited(const QString& text) {
  if (!text.isEmpty()) showCentreOfTilt();
}

// ---- editors ----

void TEditLayeredSpecimenDialog::setPhasegratings() { EditLayers(mSimulation, *mSpecimen, this); }

void TEditLayeredSpecimenDialog::setStackingSequence() { EditStacking(mDocument, mSimulation, this, &mWritten); }

void TEditLayeredSpecimenDialog::setStoredAmplitudes() {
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
  // Every field is read and checked before anything is stored.
  const float a = FieldNumber(itemText(kA)), b = FieldNumber(itemText(kB));
  const float gamma = FieldNumber(itemText(kGamma)), gMax = FieldNumber(itemText(kGMax));
  const float start = FieldNumber(itemText(kStart)), step = FieldNumber(itemText(kStep));
  const float end = FieldNumber(itemText(kEnd));
  const float h = FieldNumber(itemText(kH)), k = FieldNumber(itemText(kK));
  auto refuse = [](const QString& message) {
    PutMessage(message);
    return false;
  };
  const bool valid = [&] {
    if (a < 0.0f || a > 10000.0f) return refuse("Improper Value for A");
    if (b < 0.0f || b > 10000.0f) return refuse("Improper Value for B");
    if (gamma < 0.0f || gamma > 180.0f) return refuse("Improper Value for Gamma");
    if (gMax < 0.0f || gMax > 20.0f) return refuse("Improper Value for G-max");
    if (start < 0.0f || start > 1e9f) return refuse(QString::asprintf("Improper Value - %.2f - for Beg. Thickness", start));
    if (step < 0.0f || step > end)
      return refuse(QString::asprintf("Improper Value - %.2f - for Incremental Thickness", step));
    if (end < start || end > 1e9f) return refuse(QString::asprintf("Improper Value - %.2f - for Final Thickness", end));
    if (h < -1000.0f || h > 1000.0f || k < -1000.0f || k > 1000.0f)
      return refuse("Improper Value for Center of Ewald Sphere");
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

  const bool centreEdited = edited(kH) || edited(kK), tiltEdited = edited(kTilt) || edited(kAzimuth);
  if (centreEdited) {
    s.mCrystalTilt.x = h;
    s.mCrystalTilt.y = k;
    lowerState(&state, 0xFFE3);
  }
  if (tiltEdited) {
    s.mCrystalTilt.z = FieldNumber(itemText(kTilt)) * 0.001;
    s.mCrystalTilt.t = FieldNumber(itemText(kAzimuth));
  }
  QDialog::accept();
}
