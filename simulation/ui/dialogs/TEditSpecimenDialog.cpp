#include "simulation/ui/dialogs/TEditSpecimenDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "crystal/StructureFileUtilities.h"
#include "crystal/TCrystal.h"
#include "gui/FormWidgets.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"

namespace {

constexpr double kDegree = M_PI / 180.0;

// The four-index form [U V T W] of a three-index zone: the direction rule
// for a direction, the plane rule (i = -(h + k)) for a plane normal; reduced
// to whole numbers where it can be.
TVector FourIndexZone(TVector three, bool planeNormal) {
  TVector four{three.x, three.y, three.z, -(three.x + three.y)};
  if (planeNormal)
    four.SetIntegerDirection();
  else
    Convert3IndexNotationTo4(three, four);
  return four;
}

// The three-index form of (U, V, W) with T = -(U + V).
TVector ThreeIndexZone(TVector four, bool planeNormal) {
  TVector three{four.x, four.y, four.z, 0.0};
  if (planeNormal)
    three.SetIntegerDirection();
  else
    Convert4IndexNotationTo3(four, three);
  return three;
}

// The g-max values OK takes (1/Å).
FieldRange GMaxRange() { return FieldRange{0.0, 20.0, true}; }

}  // namespace

struct TEditSpecimenDialog::Form {
  QGroupBox* group = nullptr;
  QRadioButton* viewDirectionUVW = nullptr;
  QRadioButton* viewDirectionHKL = nullptr;
  QLineEdit* zone4[4] = {};  // U, V, W, T
  QLineEdit* zone3[3] = {};
  QLabel* cell[6] = {};  // a, b, c, alpha, beta, gamma
  QLineEdit* laueCircleH = nullptr;
  QLineEdit* laueCircleK = nullptr;
  QLineEdit* laueCircleTilt = nullptr;
  QLineEdit* laueCircleAngle = nullptr;
  QLineEdit* thicknessStart = nullptr;
  QLineEdit* thicknessIncrement = nullptr;
  QLineEdit* thicknessEnd = nullptr;
  QLineEdit* gMax = nullptr;
  QLineEdit* numSlices = nullptr;
  QCheckBox* subDivide = nullptr;
  QCheckBox* completeCell = nullptr;
  QLabel* repeatDistance = nullptr;
  QLabel* width = nullptr;
  QLabel* height = nullptr;
  QPushButton* editStoredAmplitudes = nullptr;
  QLineEdit* storeAmplitudes = nullptr;
  QComboBox* absorption = nullptr;
  QDialogButtonBox* buttons = nullptr;
};

// What OK read and checked, in the order it stores it.
struct TEditSpecimenDialog::Edits {
  float gMax = 0.0f;
  bool gMaxChanged = false;
  int slices = 1;
  bool subDivide = false;
  bool planeNormal = false;
  float zone[3] = {0, 0, 0};
  bool zoneChanged[3] = {false, false, false};
  double repeat = 0.0;
  bool completeCell = false;
  ThicknessSeries thickness;
  bool thicknessChanged = false;
  bool incompleteCell = false;
  double laueH = 0.0, laueK = 0.0;
  bool laueHChanged = false, laueKChanged = false;
  double tilt = 0.0, azimuth = 0.0;
};

TEditSpecimenDialog::TEditSpecimenDialog(TQuorixDataObject* document, QWidget* parent)
    : QDialog(parent),
      mForm(std::make_unique<Form>()),
      mDocument(document),
      mCrystal(document->mCrystal),
      mSpecimen(document->mSpecimen),
      mMicroscope(document->mMicroscope),
      mSimulation(document->mSimulation) {
  buildForm();
  FollowTyping(this);
  registerItems();
  fillFields();
  for (int item = 0; item < 21; ++item) mWritten[item] = itemText(item);
  rememberUserThickness();
  mUserSlices = itemText(kNumSlices);
  {
    const int first = mHexagonal ? kZone3U : kZone4U;
    for (int i = 0; i < 3; ++i) mOpenZone[i] = itemNumber(first + i);
  }
  connectSlots();
  ShowSimulationDimensions();
}

TEditSpecimenDialog::~TEditSpecimenDialog() = default;

// ---- the form ----

void TEditSpecimenDialog::buildForm() {
  Form& f = *mForm;
  setObjectName(QStringLiteral("TEditSpecimenDialog"));
  setWindowTitle(tr("Specimen Parmeters"));
  resize(782, 443);
  auto edit = [](QWidget* parent, const char* name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    SetFormFontSize(e, 13);
    return e;
  };
  auto label = [](QWidget* parent, const QString& text, int size = 13, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    if (size) SetFormFontSize(l, size);
    return l;
  };

  auto* outer = new QVBoxLayout(this);
  f.group = new QGroupBox(tr("Specimen Parameters"), this);
  outer->addWidget(f.group);
  auto* columns = new QHBoxLayout(f.group);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  // 1. Orientation.
  auto* orientation = new QGroupBox(tr("Specimen Orientation"), f.group);
  auto* og = new QGridLayout(orientation);
  f.viewDirectionUVW = new QRadioButton(tr("uvw (Crystal Direction)"), orientation);
  f.viewDirectionUVW->setObjectName(QStringLiteral("viewDirectionUVW"));
  f.viewDirectionUVW->setChecked(true);
  f.viewDirectionHKL = new QRadioButton(tr("hkl (Plane Normal)"), orientation);
  f.viewDirectionHKL->setObjectName(QStringLiteral("viewDirectionHKL"));
  SetFormFontSize(f.viewDirectionUVW, 13);
  SetFormFontSize(f.viewDirectionHKL, 13);
  og->addWidget(f.viewDirectionUVW, 0, 0, 1, 4);
  og->addWidget(f.viewDirectionHKL, 0, 5, 1, 3);
  og->addWidget(label(orientation, tr("Zone-axis [uvw(t)]")), 1, 0, 1, 4);
  og->addWidget(label(orientation, tr("3-Index")), 1, 5, 1, 3);
  const char* zone4Names[4] = {"zone4U", "zone4V", "zone4W", "zone4T"};
  for (int i = 0; i < 4; ++i) {
    f.zone4[i] = edit(orientation, zone4Names[i], 36);
    f.zone4[i]->setText(i == 2 ? "1" : "0");
    og->addWidget(f.zone4[i], 2, i);
  }
  og->setColumnMinimumWidth(4, 16);
  const char* zone3Names[3] = {"zone3U", "zone3V", "zone3W"};
  for (int i = 0; i < 3; ++i) {
    f.zone3[i] = edit(orientation, zone3Names[i], 36);
    f.zone3[i]->setText(i == 2 ? "1" : "0");
    og->addWidget(f.zone3[i], 2, 5 + i);
  }
  left->addWidget(orientation);

  // 2. Lattice parameters.
  auto* lattice = new QGroupBox(tr("Specimen Lattice Parameters"), f.group);
  auto* lg = new QGridLayout(lattice);
  const char* cellNames[6] = {"aAxis", "bAxis", "cAxis", "alpha", "beta", "gamma"};
  const QString cellCaptions[6] = {tr("A-Axis [\u00C5]"), tr("B-Axis [\u00C5]"), tr("C-Axis [\u00C5]"),
                                   tr("Alpha [Deg.]"),     tr("Beta [Deg.]"),     tr("Gamma [Deg.]")};
  for (int i = 0; i < 6; ++i) {
    f.cell[i] = label(lattice, i < 3 ? "4.000" : "90.00", 0, cellNames[i]);
    f.cell[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lg->addWidget(label(lattice, cellCaptions[i], 0), i % 3, (i / 3) * 2);
    lg->addWidget(f.cell[i], i % 3, (i / 3) * 2 + 1);
  }
  left->addWidget(lattice);

  // 3. Tilt.
  auto* tilt = new QGroupBox(tr("Specimen Tilt with respect to the Zone Axis"), f.group);
  auto* tg = new QGridLayout(tilt);
  tg->addWidget(label(tilt, tr("Cent. of Laue Circle              ")), 0, 0);
  tg->addWidget(label(tilt, "h"), 0, 1);
  f.laueCircleH = edit(tilt, "laueCircleH", 40);
  tg->addWidget(f.laueCircleH, 0, 2);
  tg->addWidget(label(tilt, "k"), 0, 3);
  f.laueCircleK = edit(tilt, "laueCircleK", 40);
  tg->addWidget(f.laueCircleK, 0, 4);
  tg->addWidget(label(tilt, tr("Eq. Tilt [mrad] & angle \u00B0            ")), 1, 0, 1, 2);
  f.laueCircleTilt = edit(tilt, "laueCircleTilt", 40);
  tg->addWidget(f.laueCircleTilt, 1, 2);
  tg->addWidget(label(tilt, QString(), 11), 1, 3);
  f.laueCircleAngle = edit(tilt, "laueCircleAngle", 40);
  tg->addWidget(f.laueCircleAngle, 1, 4);
  left->addWidget(tilt);
  left->addStretch(1);

  // 4. Thickness and sampling.
  auto* sampling = new QGroupBox(tr("Specimen Thickness / Sampling"), f.group);
  auto* sg = new QGridLayout(sampling);
  sg->addWidget(label(sampling, tr("Thickness (beg,inc,end)")), 0, 0);
  auto* thickness = new QHBoxLayout;
  f.thicknessStart = edit(sampling, "thicknessStart", 50);
  f.thicknessIncrement = edit(sampling, "thicknessIncrement", 50);
  f.thicknessEnd = edit(sampling, "thicknessEnd", 50);
  // Room for a thickness of six digits with its two decimals (a script
  // sets any).
  for (QLineEdit* field : {f.thicknessStart, f.thicknessIncrement, f.thicknessEnd}) {
    SetMinimumFieldWidth(field, QStringLiteral("999999.99"));
    field->setFixedWidth(std::max(50, field->minimumWidth()));
  }
  thickness->addWidget(f.thicknessStart);
  thickness->addWidget(f.thicknessIncrement);
  thickness->addWidget(f.thicknessEnd);
  thickness->addStretch(1);
  sg->addLayout(thickness, 0, 1, 1, 3);
  sg->addWidget(label(sampling, tr("Max. Reciprocal distance Gmax [\u00C5-1  ]")), 1, 0);
  f.gMax = edit(sampling, "gMax", 36);
  sg->addWidget(f.gMax, 1, 1);
  sg->addWidget(label(sampling, tr("Num. slices per cell")), 2, 0);
  f.numSlices = edit(sampling, "numSlices", 36);
  sg->addWidget(f.numSlices, 2, 1);
  f.subDivide = new QCheckBox(tr("sub-divide"), sampling);
  f.subDivide->setObjectName(QStringLiteral("subDivide"));
  SetFormFontSize(f.subDivide, 13);
  sg->addWidget(f.subDivide, 2, 2, 1, 2);
  f.completeCell = new QCheckBox(tr("Enforce Complete Unit Cell when sub-dividing"), sampling);
  f.completeCell->setObjectName(QStringLiteral("completeCell"));
  SetFormFontSize(f.completeCell, 13);
  sg->addWidget(f.completeCell, 3, 0, 1, 4);
  sg->addWidget(label(sampling, tr("Repeat distance in the beam direction [\u00C5]:"), 11), 4, 0);
  f.repeatDistance = label(sampling, "3.645", 11, "repeatDistance");
  sg->addWidget(f.repeatDistance, 4, 1);
  auto* dimensions = new QHBoxLayout;
  dimensions->addWidget(label(sampling, tr("Calculation Dimensions   Width:  "), 11));
  f.width = label(sampling, "128", 11, "width");
  dimensions->addWidget(f.width);
  dimensions->addWidget(label(sampling, tr("Height:"), 11, "repeatDistance_4"));
  f.height = label(sampling, "128", 11, "height");
  dimensions->addWidget(f.height);
  dimensions->addStretch(1);
  sg->addLayout(dimensions, 5, 0, 1, 4);
  right->addWidget(sampling);

  // 5. Stored amplitudes.
  auto* plots = new QGroupBox(tr("Pendell\u00F6ssung Plots"), f.group);
  auto* pg = new QHBoxLayout(plots);
  pg->addWidget(label(plots, tr("Store Ampl./Phases")));
  f.editStoredAmplitudes = new QPushButton(tr("Set/Edit..."), plots);
  f.editStoredAmplitudes->setObjectName(QStringLiteral("editStoredAmplitudes"));
  SetFormFontSize(f.editStoredAmplitudes, 13);
  pg->addWidget(f.editStoredAmplitudes);
  f.storeAmplitudes = edit(plots, "storeAmplitudes", 40);
  f.storeAmplitudes->setText("No");
  f.storeAmplitudes->setReadOnly(true);
  pg->addWidget(f.storeAmplitudes);
  pg->addStretch(1);
  right->addWidget(plots);

  // 6. Absorption.
  auto* absorption = new QGroupBox(tr("Absorption Settings"), f.group);
  auto* ag = new QHBoxLayout(absorption);
  ag->addWidget(label(absorption, tr("Type of Absorption")));
  f.absorption = new QComboBox(absorption);
  f.absorption->setObjectName(QStringLiteral("absorption"));
  f.absorption->addItem(tr("None"));
  f.absorption->addItem(tr("Absorption..."));
  f.absorption->setMinimumWidth(104);
  f.absorption->setMaximumWidth(112);
  SetFormFontSize(f.absorption, 13);
  ag->addWidget(f.absorption);
  ag->addStretch(1);
  right->addWidget(absorption);
  right->addStretch(1);

  f.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  f.buttons->setObjectName(QStringLiteral("buttonBox"));
  outer->addWidget(f.buttons, 0, Qt::AlignRight);
  connect(f.buttons, &QDialogButtonBox::accepted, this, &TEditSpecimenDialog::accept);
  connect(f.buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TEditSpecimenDialog::registerItems() {
  Form& f = *mForm;
  mControlMapper = new QSignalMapper(this);
  QWidget* controls[21] = {f.gMax,         f.numSlices,      f.zone4[0],           f.zone4[1],      f.zone4[2],
                           f.zone4[3],     f.zone3[0],       f.zone3[1],           f.zone3[2],      f.thicknessStart,
                           f.thicknessEnd, f.thicknessIncrement, f.laueCircleH,    f.laueCircleK,   f.laueCircleTilt,
                           f.laueCircleAngle, f.storeAmplitudes, f.editStoredAmplitudes, f.subDivide, f.absorption,
                           f.completeCell};
  for (int item = 0; item < 21; ++item) mControlMapper->setMapping(controls[item], item);
}

void TEditSpecimenDialog::connectSlots() {
  Form& f = *mForm;
  // The slices and the calculation dimensions follow g-max through the
  // values OK takes; the grid the preview stored in the specimen goes back
  // with the dimensions shown, and the g-max they are previewed with.
  LinkFields({{f.gMax, GMaxRange()}}, {f.numSlices}, [this] { gmax_Edited(mForm->gMax->text()); },
             [this]() -> std::function<void()> {
               TSpecimen& s = *mSpecimen;
               Form& f = *mForm;
               return [this, preview = mPreviewGMax, width = f.width->text(), height = f.height->text(), g = s.mGMax,
                       nx = s.mNx, ny = s.mNy, nz = s.mNz, divide = f.subDivide->isEnabled(),
                       complete = f.completeCell->isEnabled()] {
                 TSpecimen& s = *mSpecimen;
                 Form& f = *mForm;
                 mPreviewGMax = preview;
                 f.width->setText(width);
                 f.height->setText(height);
                 s.mGMax = g;
                 s.mNx = nx;
                 s.mNy = ny;
                 s.mNz = nz;
                 f.subDivide->setEnabled(divide);
                 f.completeCell->setEnabled(complete);
               };
             });
  connect(f.numSlices, &QLineEdit::textEdited, this, &TEditSpecimenDialog::slices_Edited);
  connect(f.numSlices, &QLineEdit::textEdited, this, [this](const QString& text) { mUserSlices = text; });
  connect(f.zone4[0], &QLineEdit::textEdited, this, &TEditSpecimenDialog::zoneU_Edited);
  connect(f.zone4[1], &QLineEdit::textEdited, this, &TEditSpecimenDialog::zoneV_Edited);
  connect(f.zone4[2], &QLineEdit::textEdited, this, &TEditSpecimenDialog::zoneW_Edited);
  connect(f.zone3[0], &QLineEdit::textEdited, this, &TEditSpecimenDialog::zone3U_Edited);
  connect(f.zone3[1], &QLineEdit::textEdited, this, &TEditSpecimenDialog::zone3V_Edited);
  connect(f.zone3[2], &QLineEdit::textEdited, this, &TEditSpecimenDialog::zone3W_Edited);
  connect(f.thicknessStart, &QLineEdit::textEdited, this, &TEditSpecimenDialog::thicknessStart_Edited);
  connect(f.thicknessIncrement, &QLineEdit::textEdited, this, &TEditSpecimenDialog::thicknessIncrement_Edited);
  // After the copies above: what the three fields then show is the user's.
  for (QLineEdit* field : {f.thicknessStart, f.thicknessEnd, f.thicknessIncrement})
    connect(field, &QLineEdit::textEdited, this, &TEditSpecimenDialog::rememberUserThickness);
  // The Laue-circle centre and the tilt with its azimuth follow each other.
  LinkFields({{f.laueCircleH, LaueCentreRange()}, {f.laueCircleK, LaueCentreRange()}},
             {f.laueCircleTilt, f.laueCircleAngle}, [this] { tiltFromCentre(); });
  LinkFields({{f.laueCircleTilt, EquivalentTiltRange()}, {f.laueCircleAngle, AzimuthRange()}},
             {f.laueCircleH, f.laueCircleK}, [this] { centreFromTilt(); });
  connect(f.absorption, qOverload<int>(&QComboBox::activated), this, &TEditSpecimenDialog::setAbsorption);
  connect(f.subDivide, &QCheckBox::clicked, this, &TEditSpecimenDialog::setSubDivide);
  connect(f.viewDirectionHKL, &QRadioButton::clicked, this, &TEditSpecimenDialog::zoneAxisHKLClicked);
  connect(f.viewDirectionUVW, &QRadioButton::clicked, this, &TEditSpecimenDialog::zoneAxisUVWClicked);
  ConnectClick(f.editStoredAmplitudes, this, &TEditSpecimenDialog::setStoredAmplitudes);
}

// ---- items ----

QString TEditSpecimenDialog::itemText(int item) {
  QString text;
  GetDialogItemText(item, text);
  return text;
}

float TEditSpecimenDialog::itemNumber(int item) { return FieldNumber(itemText(item)); }

void TEditSpecimenDialog::setItem(int item, const QString& text) { SetDialogItemText(item, text); }

void TEditSpecimenDialog::copyText(int item, const QString& text) {
  mCopied[item] = text;
  setItem(item, text);
}

bool TEditSpecimenDialog::edited(int item) { return FieldEdited(mWritten[item], itemText(item)); }

double TEditSpecimenDialog::fieldValue(int item, double stored, double scale) {
  const QString text = itemText(item);
  if (!mDerived[item].text.isNull() && text == mDerived[item].text) return mDerived[item].value * scale;
  return edited(item) ? double(FieldNumber(text)) * scale : stored;
}

void TEditSpecimenDialog::setDerived(int item, const char* format, double value) {
  mDerived[item] = {FormatValue(format, value), value};
  setItem(item, mDerived[item].text);
}

TVector TEditSpecimenDialog::threeIndexZone() {
  return TVector{itemNumber(kZone3U), itemNumber(kZone3U + 1), itemNumber(kZone3U + 2), 0.0};
}

// ---- opening ----

void TEditSpecimenDialog::fillFields() {
  Form& f = *mForm;
  TSpecimen& s = *mSpecimen;
  const float lambda = mMicroscope->wavelength;

  // The derived tilts, brought up to date with their (h, k).
  s.mCrystalTilt.z = CalculateTiltAngle(float(s.mCrystalTilt.x), float(s.mCrystalTilt.y), lambda, &s);
  s.mCrystalTilt.t = CalculatePositionAngle(float(s.mCrystalTilt.x), float(s.mCrystalTilt.y), &s);
  TMicroscope& m = *mMicroscope;
  m.beamTilt = CalculateTiltAngle(float(m.opticAxisCentreH), float(m.opticAxisCentreK), lambda, &s);
  m.beamTiltAzimuth = CalculatePositionAngle(float(m.opticAxisCentreH), float(m.opticAxisCentreK), &s);
  m.apertureTilt = CalculateTiltAngle(float(m.apertureCentreH), float(m.apertureCentreK), lambda, &s);
  m.apertureAzimuth = CalculatePositionAngle(float(m.apertureCentreH), float(m.apertureCentreK), &s);

  // What the previews change, to be put back without OK.
  mOpenC = s.mC;
  mOpenGMax = s.mGMax;
  mOpenNx = s.mNx;
  mOpenNy = s.mNy;
  mOpenNz = s.mNz;

  const double cell[6] = {s.mA, s.mB, s.mC, s.mAlpha / kDegree, s.mBeta / kDegree, s.mGamma / kDegree};
  for (int i = 0; i < 6; ++i) f.cell[i]->setText(FormatValue("%.2f", cell[i]));
  setItem(kGMax, FormatValue("%.2f", s.mGMax));
  mPreviewGMax = itemNumber(kGMax);

  const bool threeD = s.mUse3DPotential;
  f.subDivide->setChecked(s.mFull3DUnitCell);
  f.subDivide->setEnabled(!threeD);
  mCompleteCell = s.mFull3DUnitCell || threeD;
  f.completeCell->setChecked(mCompleteCell);
  f.completeCell->setEnabled(s.mFull3DUnitCell);

  (s.mReciprocalZone ? f.viewDirectionHKL : f.viewDirectionUVW)->setChecked(true);

  // The zone rows. The specimen's cell is built along its three-index zone;
  // with hexagonal axes the first row shows the four-index form.
  mHexagonal = mCrystal->mHexagonal;
  s.mZoneAxis.SetIntegerDirection();
  if (mHexagonal) {
    TVector four = s.mZoneAxis4;
    four.SetIntegerDirection();
    // A four-index zone that does not describe the cell's zone is derived
    // from it.
    const TVector back = ThreeIndexZone(four, s.mReciprocalZone);
    if (back.x != s.mZoneAxis.x || back.y != s.mZoneAxis.y || back.z != s.mZoneAxis.z)
      four = FourIndexZone(s.mZoneAxis, s.mReciprocalZone);
    s.mZoneAxis4 = four;
    const double uvtw[4] = {four.x, four.y, four.z, four.t};
    for (int i = 0; i < 4; ++i) setItem(kZone4U + i, ZoneIndexText(uvtw[i]));
    const double uvw[3] = {s.mZoneAxis.x, s.mZoneAxis.y, s.mZoneAxis.z};
    for (int i = 0; i < 3; ++i) setItem(kZone3U + i, FormatValue("%.0f", uvw[i]));
    EnableControl(kZone4T);
  } else {
    const double uvw[3] = {s.mZoneAxis.x, s.mZoneAxis.y, s.mZoneAxis.z};
    for (int i = 0; i < 3; ++i) {
      setItem(kZone4U + i, ZoneIndexText(uvw[i]));
      setItem(kZone3U + i, itemText(kZone4U + i));
      DisableControl(kZone3U + i);
    }
    setItem(kZone4T, "0");
    DisableControl(kZone4T);
  }

  // Slices: a thick mono layer still in one slice gets the suggestion for
  // its zone.
  if (s.mMonoLayer && !threeD && s.mC > 5.0 && s.mNumSlices == 1)
    SetNumSubSlices();
  else
    setItem(kNumSlices, QString::number(s.mNumSlices));

  if (s.mMonoLayer)
    for (int item : {kThicknessStart, kThicknessEnd, kThicknessIncrement}) DisableControl(item);
  setItem(kThicknessStart, FormatValue("%.2f", s.mThickness.x));
  setItem(kThicknessEnd, FormatValue("%.2f", s.mThickness.y));
  setItem(kThicknessIncrement, FormatValue("%.2f", s.mThickness.z));
  SetRepeatDistance(false);

  setItem(kStoreAmplitudes, s.mStoreAmplitudes ? "Yes" : "No");
  setItem(kLaueH, FormatValue("%.2f", s.mCrystalTilt.x));
  setItem(kLaueK, FormatValue("%.2f", s.mCrystalTilt.y));
  setItem(kLaueTilt, FormatValue("%.2f", s.mCrystalTilt.z * 1000.0));
  setItem(kLaueAngle, FormatValue("%.1f", s.mCrystalTilt.t));

  f.subDivide->setEnabled(std::atoi(itemText(kNumSlices).toLatin1().constData()) >= 2 && !threeD);
  // An absorbing specimen opens on its kind of absorption.
  f.absorption->setCurrentIndex(s.mAbsorption.model != kNoAbsorption ? 1 : 0);
}

// ---- previews ----

void TEditSpecimenDialog::SetNumSubSlices() {
  const float g = mPreviewGMax;
  TVector zone = threeIndexZone();
  float length = 0.0f;
  if (mSpecimen->mMonoLayer) {
    double x = 0, y = 0, z = 0;
    mSpecimen->CalculateMonoLayerDimensions(zone, x, y, z, true);
    length = float(z);
  } else {
    length = RepeatDistance(*mCrystal, zone, false);
  }
  const int slices = SuggestedSlicesPerCell(length, mMicroscope->wavelength, g);
  setItem(kNumSlices, QString::number(slices));
  const bool divide = slices > 1;
  mForm->subDivide->setEnabled(divide && !mSpecimen->mUse3DPotential);
  mForm->completeCell->setEnabled(divide && mForm->subDivide->isChecked());
}

void TEditSpecimenDialog::SetRepeatDistance(bool resnap) {
  TVector zone = threeIndexZone();
  float repeat = 0.0f;
  if (mForm->viewDirectionHKL->isChecked()) {
    repeat = RepeatDistance(*mCrystal, zone, true);
  } else if (mSpecimen->mMonoLayer) {
    double x = 0, y = 0, z = 0;
    if (zone.x != 0.0 || zone.y != 0.0 || zone.z != 0.0) mSpecimen->CalculateMonoLayerDimensions(zone, x, y, z, true);
    repeat = float(z);
  } else {
    repeat = RepeatDistance(*mCrystal, zone, false);
  }
  // A zone of zeros has no repeat distance; the preview keeps the last one.
  if (repeat > 0.0f && std::isfinite(repeat)) {
    mForm->repeatDistance->setText(FormatValue("%.2f", repeat));
    mSpecimen->mC = repeat;
    if (resnap) SetOutputThickesses();
  }
  ShowSimulationDimensions();
}

void TEditSpecimenDialog::ShowSimulationDimensions() {
  float g = mPreviewGMax;
  int nx = 0, ny = 0, nz = 0;
  mSpecimen->SetCalculationSize(&g, &nx, &ny, &nz);
  mForm->width->setText(QString::number(nx));
  mForm->height->setText(QString::number(ny));
}

void TEditSpecimenDialog::rememberUserThickness() {
  mUserThickness[0] = itemNumber(kThicknessStart);
  mUserThickness[1] = itemNumber(kThicknessEnd);
  mUserThickness[2] = itemNumber(kThicknessIncrement);
}

void TEditSpecimenDialog::SetOutputThickesses() {
  const int slices = std::max(mSpecimen->mNumSlices, 1);
  const double step = mForm->completeCell->isChecked() ? mSpecimen->mC : mSpecimen->mC / slices;
  // Snapped from the user's series, not from the last snap: a zone passed
  // through on the way to another leaves no trace in it.
  const ThicknessSeries typed{mUserThickness[0], mUserThickness[1], mUserThickness[2]};
  const ThicknessSeries snapped = SnapThicknessPreview(typed, step);
  setItem(kThicknessStart, FormatValue("%.2f", snapped.begin));
  setItem(kThicknessIncrement, FormatValue("%.2f", snapped.increment));
  setItem(kThicknessEnd, FormatValue("%.2f", snapped.end));
}

// ---- zone slots ----

void TEditSpecimenDialog::writeFourIndexRow(const TVector& uvtw) {
  setItem(kZone4U, ZoneIndexText(uvtw.x));
  setItem(kZone4U + 1, ZoneIndexText(uvtw.y));
  setItem(kZone4U + 2, ZoneIndexText(uvtw.z));
  setItem(kZone4T, ZoneIndexText(uvtw.t));
}

void TEditSpecimenDialog::firstRowEdited(int index, const QString& text) {
  if (text.isEmpty()) return;
  double row[3] = {itemNumber(kZone4U), itemNumber(kZone4U + 1), itemNumber(kZone4U + 2)};
  row[index] = text.toDouble();
  if (mHexagonal) {
    if (index < 2) setItem(kZone4T, ZoneIndexText(-(row[0] + row[1])));
    const TVector three =
        ThreeIndexZone(TVector{row[0], row[1], row[2], -(row[0] + row[1])}, mForm->viewDirectionHKL->isChecked());
    setItem(kZone3U, FormatValue("%.0f", three.x));
    setItem(kZone3U + 1, FormatValue("%.0f", three.y));
    setItem(kZone3U + 2, FormatValue("%.0f", three.z));
  } else {
    setItem(kZone3U + index, text);
  }
  zoneEdited(TVector{row[0], row[1], row[2], 0.0});
}

void TEditSpecimenDialog::threeIndexRowEdited(int index, const QString& text) {
  if (text.isEmpty()) return;
  if (mHexagonal) {
    double row[3] = {itemNumber(kZone3U), itemNumber(kZone3U + 1), itemNumber(kZone3U + 2)};
    if (index == 0) {
      bool whole = false;
      const int u = text.trimmed().toInt(&whole);
      row[0] = whole ? u : 0;
    } else {
      row[index] = text.toDouble();
    }
    writeFourIndexRow(FourIndexZone(TVector{row[0], row[1], row[2], 0.0}, mForm->viewDirectionHKL->isChecked()));
  } else {
    setItem(kZone4U + index, text);
  }
  zoneEdited(TVector{itemNumber(kZone4U), itemNumber(kZone4U + 1), itemNumber(kZone4U + 2), 0.0});
}

void TEditSpecimenDialog::zoneEdited(const TVector& firstRow) {
  // The three-index row is the zone the cell is built along; a zone of
  // zeros has nothing to preview, and an index beyond the zone range none
  // that OK would take: the slices and thicknesses stay as they are.
  TVector zone = mHexagonal ? threeIndexZone() : firstRow;
  if (zone.x == 0.0 && zone.y == 0.0 && zone.z == 0.0) return;
  const FieldRange range = ZoneIndexRange();
  for (const double index : {zone.x, zone.y, zone.z, firstRow.x, firstRow.y, firstRow.z})
    if (!range.contains(index)) return;
  const bool opening = float(zone.x) == float(mOpenZone[0]) && float(zone.y) == float(mOpenZone[1]) &&
                       float(zone.z) == float(mOpenZone[2]);
  if (opening) {
    // Back on the zone it opened on: the slices the user had.
    setItem(kNumSlices, mUserSlices);
    slices_Edited(mUserSlices);
  } else if (!mSpecimen->mUse3DPotential) {
    SetNumSubSlices();
  }
  if (mSpecimen->mMonoLayer) {
    double x = 0, y = 0, z = 0;
    mSpecimen->CalculateMonoLayerDimensions(zone, x, y, z, false);
    setItem(kThicknessStart, FormatValue("%.1f", z));
    setItem(kThicknessEnd, FormatValue("%.1f", z));
  }
  SetRepeatDistance(true);
}

void TEditSpecimenDialog::zoneU_Edited(const QString& text) { firstRowEdited(0, text); }
void TEditSpecimenDialog::zoneV_Edited(const QString& text) { firstRowEdited(1, text); }
void TEditSpecimenDialog::zoneW_Edited(const QString& text) { firstRowEdited(2, text); }
void TEditSpecimenDialog::zone3U_Edited(const QString& text) { threeIndexRowEdited(0, text); }
void TEditSpecimenDialog::zone3V_Edited(const QString& text) { threeIndexRowEdited(1, text); }
void TEditSpecimenDialog::zone3W_Edited(const QString& text) { threeIndexRowEdited(2, text); }

void TEditSpecimenDialog::zoneAxisHKLClicked() {
  if (!mForm->viewDirectionHKL->isChecked()) return;
  if (mHexagonal) {
    // Plane indices (h k i l): the three-index form drops i.
    const double h = itemNumber(kZone4U), k = itemNumber(kZone4U + 1);
    setItem(kZone4T, ZoneIndexText(-(h + k)));
    const TVector three = ThreeIndexZone(TVector{h, k, itemNumber(kZone4U + 2), -(h + k)}, true);
    setItem(kZone3U, FormatValue("%.0f", three.x));
    setItem(kZone3U + 1, FormatValue("%.0f", three.y));
    setItem(kZone3U + 2, FormatValue("%.0f", three.z));
  }
  SetRepeatDistance(true);
}

void TEditSpecimenDialog::zoneAxisUVWClicked() {
  if (!mForm->viewDirectionUVW->isChecked()) return;
  if (mHexagonal) writeFourIndexRow(FourIndexZone(threeIndexZone(), false));
  SetRepeatDistance(true);
}

// ---- tilt slots ----

void TEditSpecimenDialog::tiltFromCentre() {
  const TiltAndAzimuth t = TiltOfLaueCentre(itemNumber(kLaueH), itemNumber(kLaueK), mMicroscope->wavelength, *mSpecimen);
  setDerived(kLaueTilt, "%.2f", t.tiltMrad);
  setDerived(kLaueAngle, "%.1f", t.azimuthDegrees);
}

void TEditSpecimenDialog::centreFromTilt() {
  float h = 0.0f, k = 0.0f;
  LaueCentreOfTilt(itemNumber(kLaueTilt), itemNumber(kLaueAngle), mMicroscope->wavelength, *mSpecimen, &h, &k);
  setDerived(kLaueH, "%.2f", h);
  setDerived(kLaueK, "%.2f", k);
}


// ---- other slots ----

void TEditSpecimenDialog::gmax_Edited(const QString& text) {
  if (text.isEmpty()) return;
  mPreviewGMax = FieldNumber(text);
  if (!mSpecimen->mUse3DPotential) SetNumSubSlices();
  ShowSimulationDimensions();
}

void TEditSpecimenDialog::slices_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (std::atoi(text.toLatin1().constData()) >= 2) mForm->subDivide->setEnabled(!mSpecimen->mUse3DPotential);
}

void TEditSpecimenDialog::setSubDivide() { mForm->completeCell->setEnabled(mForm->subDivide->isChecked()); }

void TEditSpecimenDialog::thicknessStart_Edited(const QString& text) {
  if (text.isEmpty()) return;
  // A series without increment ends where it begins.
  if (itemText(kThicknessIncrement).startsWith('0')) copyText(kThicknessEnd, QString::fromLatin1(text.toLatin1()));
}

void TEditSpecimenDialog::thicknessIncrement_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (text.startsWith('0')) copyText(kThicknessEnd, itemText(kThicknessStart));
}

void TEditSpecimenDialog::setAbsorption(int index) {
  mDocument->SetAbsorption(index);
  if (mSpecimen->mAbsorption.model == kNoAbsorption) mForm->absorption->setCurrentIndex(0);
}

void TEditSpecimenDialog::setStoredAmplitudes() {
  if (!DisplayStoredAmplitudeHKL(threeIndexZone())) return;
  setItem(kStoreAmplitudes, mSpecimen->mStoreAmplitudes ? "Yes" : "No");
  // The stored beams come from the multislice run: exit waves and what is
  // made of them are to be recalculated.
  mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE3));
  mDocument->mNeedsUpdate = true;
  mDocument->mModified = true;
}

bool TEditSpecimenDialog::DisplayStoredAmplitudeHKL(TVector zone) {
  return mDocument->DisplayStoredAmplitudeHKL(zone, this);
}

// ---- OK ----

bool TEditSpecimenDialog::readAndCheck(Edits& e) {
  TSpecimen& s = *mSpecimen;
  // A refusal gives the keyboard to the field refused.
  auto refuse = [this](int item, const QString& message) {
    return RefuseField(qobject_cast<QWidget*>(ControlFor(item)), message);
  };
  // The number fields as the refusals name them, by the labels of the form.
  static const NumberFieldName numberFields[] = {
      {kZone4U, "Zone-axis [uvw(t)]", "1st index"},
      {kZone4U + 1, "Zone-axis [uvw(t)]", "2nd index"},
      {kZone4U + 2, "Zone-axis [uvw(t)]", "3rd index"},
      {kZone4T, "Zone-axis [uvw(t)]", "4th index"},
      {kZone3U, "3-Index", "1st index"},
      {kZone3U + 1, "3-Index", "2nd index"},
      {kZone3U + 2, "3-Index", "3rd index"},
      {kLaueH, "Cent. of Laue Circle", "h"},
      {kLaueK, "Cent. of Laue Circle", "k"},
      {kLaueTilt, "Eq. Tilt [mrad] & angle \u00B0", "tilt", false, EquivalentTiltRange()},
      {kLaueAngle, "Eq. Tilt [mrad] & angle \u00B0", "angle", false, AzimuthRange()},
      {kGMax, "Max. Reciprocal distance Gmax [\u00C5-1]", nullptr},
      {kNumSlices, "Num. slices per cell", nullptr, true, FieldRange{1.0, 5000.0}},
  };
  // A field the user typed into, or one showing a copy of such a text, must
  // hold a number; one showing what the dialog wrote is read as before.
  // The thickness fields are tried with the ranges of the series below.
  const auto typedText = [this](int item) -> std::optional<QString> {
    if (std::optional<QString> typed = TypedText(qobject_cast<QLineEdit*>(ControlFor(item)))) return typed;
    if (!mCopied[item].isNull() && itemText(item) == mCopied[item]) return mCopied[item];
    return std::nullopt;
  };
  const auto fieldOf = [this](int item) { return qobject_cast<QWidget*>(ControlFor(item)); };
  auto firstNotANumber = [&](std::span<const NumberFieldName> fields) {
    return FieldsHoldNumbers(fields, typedText, fieldOf);
  };
  if (!firstNotANumber(numberFields)) return false;

  // The zone the cell is built along: the three-index row with hexagonal
  // axes, else the first row. It comes first: the slices and thicknesses
  // the dialog shows follow from it.
  const int first = mHexagonal ? kZone3U : kZone4U;
  for (int i = 0; i < 3; ++i) {
    e.zone[i] = itemNumber(first + i);
    e.zoneChanged[i] = edited(first + i);
    if (!e.zoneChanged[i]) e.zone[i] = float(i == 0 ? s.mZoneAxis.x : i == 1 ? s.mZoneAxis.y : s.mZoneAxis.z);
  }
  if (!s.mMonoLayer)
    for (int i = 0; i < 3; ++i)
      if (!TestFloatValue(e.zone[i], float(ZoneIndexRange().low), float(ZoneIndexRange().high)))
        return refuse(first + i, "Improper Value for the Zone Axis" + ZoneIndexRange().allowed());
  if (e.zone[0] == 0.0f && e.zone[1] == 0.0f && e.zone[2] == 0.0f)
    return refuse(first, "The Zone Axis [000] is not allowed");

  e.gMax = itemNumber(kGMax);
  // A g-max of 0 samples nothing: no potential or wave can be made of it.
  if (!(e.gMax > 0.0f) || !TestFloatValue(e.gMax, 0.0f, 20.0f))
    return refuse(kGMax, "Improper Value for G-max" + GMaxRange().allowed());
  e.gMaxChanged = edited(kGMax);

  e.slices = std::atoi(itemText(kNumSlices).toLatin1().constData());
  if (!TestIntValue(e.slices, 1, 5000))
    return refuse(kNumSlices, "Improper Value for number of sub-slices" + AllowedRange(1, 5000));
  e.subDivide = mForm->subDivide->isChecked();
  e.planeNormal = mForm->viewDirectionHKL->isChecked();

  // The repeat distance of the zone: the cell's own c when neither zone nor
  // view changed, else the one the preview shows.
  const bool zoneSame = !e.zoneChanged[0] && !e.zoneChanged[1] && !e.zoneChanged[2] && e.planeNormal == s.mReciprocalZone;
  e.repeat = zoneSame ? mOpenC : s.mC;
  e.completeCell = mForm->completeCell->isChecked();

  // Thicknesses: untouched fields keep their stored values.
  const ThicknessSeries stored{s.mThickness.x, s.mThickness.y, s.mThickness.z};
  ThicknessSeries typed = stored;
  if (edited(kThicknessStart)) typed.begin = itemNumber(kThicknessStart);
  if (edited(kThicknessEnd)) typed.end = itemNumber(kThicknessEnd);
  if (edited(kThicknessIncrement)) typed.increment = itemNumber(kThicknessIncrement);
  const NumberFieldName thicknessFields[] = {
      {kThicknessStart, "Thickness (beg,inc,end)", "beg"},
      {kThicknessIncrement, "Thickness (beg,inc,end)", "inc"},
      {kThicknessEnd, "Thickness (beg,inc,end)", "end"},
  };
  if (!firstNotANumber(thicknessFields)) return false;
  // A series nobody typed into is kept as it is (a script may have set it
  // off whole cells) unless the cell it is cut into changed.
  const bool seriesTyped = edited(kThicknessStart) || edited(kThicknessEnd) || edited(kThicknessIncrement);
  const bool cutChanged = !zoneSame || e.slices != s.mNumSlices || e.subDivide != s.mFull3DUnitCell ||
                          e.completeCell != mCompleteCell;
  if (seriesTyped || cutChanged) {
    const ThicknessAcceptance accepted = AcceptThicknessSeries(typed, e.repeat, e.slices, e.completeCell);
    if (!accepted.accepted())
      return refuse(std::array{kThicknessStart, kThicknessIncrement, kThicknessEnd}[accepted.refused],
                    accepted.message);
    e.thickness = accepted.series;
    if (e.slices >= 2 && (e.subDivide || s.mUse3DPotential))
      e.thickness = RoundThicknessesToSlices(e.thickness, e.repeat, e.slices, e.completeCell, &e.incompleteCell);
  } else {
    e.thickness = stored;
  }
  e.thicknessChanged = DerivedValueChanged(stored.begin, e.thickness.begin) ||
                       DerivedValueChanged(stored.end, e.thickness.end) ||
                       DerivedValueChanged(stored.increment, e.thickness.increment);

  e.laueH = fieldValue(kLaueH, s.mCrystalTilt.x);
  e.laueK = fieldValue(kLaueK, s.mCrystalTilt.y);
  e.laueHChanged = e.laueH != s.mCrystalTilt.x;
  e.laueKChanged = e.laueK != s.mCrystalTilt.y;
  const CentreRefusal centre =
      RefuseCentre("Improper Value for Center of Ewald Sphere", e.laueH, e.laueK, mMicroscope->wavelength, s);
  if (!centre.taken())
    return refuse(centre.refused || (e.laueKChanged && !e.laueHChanged) ? kLaueK : kLaueH, centre.message);
  e.tilt = fieldValue(kLaueTilt, s.mCrystalTilt.z, 0.001);
  e.azimuth = fieldValue(kLaueAngle, s.mCrystalTilt.t);
  if (!std::isfinite(e.tilt) || !std::isfinite(e.azimuth))
    return refuse(std::isfinite(e.tilt) ? kLaueAngle : kLaueTilt,
                  OutOfEwaldReach("Improper Value for Center of Ewald Sphere"));
  return true;
}

void TEditSpecimenDialog::invalidate(int16_t state) {
  mWorkingState = state;
  mDocument->SetCalculationState(state);
  mDocument->mNeedsUpdate = true;
  mInvalidated = true;
}

void TEditSpecimenDialog::store(const Edits& e) {
  TSpecimen& s = *mSpecimen;
  std::strcpy(mDocument->mTitle, "Quorin Structure File");

  if (e.gMaxChanged) {
    invalidate(1);
    s.mGMax = e.gMax;
  } else {
    // The preview's sampling is dropped with the g-max it was made for.
    s.mGMax = mOpenGMax;
    s.mNx = mOpenNx;
    s.mNy = mOpenNy;
    s.mNz = mOpenNz;
  }

  if (e.slices != s.mNumSlices) {
    invalidate(e.subDivide || s.mUse3DPotential ? int16_t(1) : int16_t(mWorkingState & 0xFFE3));
    s.mNumSlices = e.slices;
  }
  if (s.mNumSlices >= 2 && e.subDivide != s.mFull3DUnitCell) {
    mSpecimenChanged = true;
    invalidate(1);
    s.mFull3DUnitCell = e.subDivide;
  }
  if (e.planeNormal != s.mReciprocalZone) {
    s.mReciprocalZone = e.planeNormal;
    mSpecimenChanged = true;
    invalidate(1);
  }

  bool zoneChanged = false;
  double* zone[3] = {&s.mZoneAxis.x, &s.mZoneAxis.y, &s.mZoneAxis.z};
  for (int i = 0; i < 3; ++i) {
    if (float(*zone[i]) == e.zone[i]) continue;
    *zone[i] = e.zone[i];
    zoneChanged = true;
  }
  if (zoneChanged) {
    invalidate(1);
    s.mStoreAmplitudes = false;
    mSpecimenChanged = true;
    s.ResetMonoLayerBounds();
  }
  s.mZoneAxis.t = 0.0;
  // The other form of the zone.
  if (!mHexagonal)
    s.mZoneAxis4 = s.mZoneAxis;
  else if (zoneChanged || mSpecimenChanged)
    s.mZoneAxis4 = FourIndexZone(s.mZoneAxis, s.mReciprocalZone);

  if (e.completeCell != mCompleteCell) {
    mCrystal->mStructureChanged = true;
    mDocument->mNeedsUpdate = true;
    mInvalidated = true;
    mCompleteCell = e.completeCell;
  }

  // The repeat distance belongs to the zone: the cell's own for the same
  // zone, the preview's for a new one.
  s.mC = e.repeat;
  if (e.thicknessChanged) {
    invalidate(int16_t(mWorkingState & 0xFFE3));
    gHaveWarnedAboutIncompleteCell = false;
    s.mThickness = TVector{e.thickness.begin, e.thickness.end, e.thickness.increment, 0.0};
  }
  if (e.incompleteCell && !gHaveWarnedAboutIncompleteCell) {
    gHaveWarnedAboutIncompleteCell = true;
    PutMessage("Be aware that one or more of the output thickness values correspond to an incomplete repeat "
               "distance");
  }

  if (e.laueHChanged || e.laueKChanged) {
    invalidate(int16_t(mWorkingState & 0xFFE3));
    s.mCrystalTilt.x = e.laueH;
    s.mCrystalTilt.y = e.laueK;
  }
  s.mCrystalTilt.z = e.tilt;
  s.mCrystalTilt.t = e.azimuth;

  // The simulation takes the new values over (g-max, slices, thicknesses,
  // tilt); the opener rebuilds the specimen when its cell changed.
  if (mInvalidated) {
    mDocument->mModified = true;
    mSimulation->Update();
  } else {
    mSimulation->SetThickness(s.mThickness, -1.0f);
  }
}

void TEditSpecimenDialog::accept() {
  mWorkingState = int16_t(mSimulation->fStatus);
  mInvalidated = false;
  Edits edits;
  if (!readAndCheck(edits)) return;
  store(edits);
  QDialog::accept();
}

void TEditSpecimenDialog::done(int result) {
  if (result != QDialog::Accepted) {
    mSpecimen->mC = mOpenC;
    mSpecimen->mGMax = mOpenGMax;
    mSpecimen->mNx = mOpenNx;
    mSpecimen->mNy = mOpenNy;
    mSpecimen->mNz = mOpenNz;
  }
  QDialog::done(result);
}
