// The simulation parameters dialog: its form, what it shows on opening and
// the rules that recompute controls while the user types. OK and Cancel are
// in SimulationParametersAcceptance.cpp.
#include "gui/ButtonGate.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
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
#include <climits>
#include <cmath>
#include <limits>

#include "core/numeric/PiConstants.h"
#include "core/numeric/Vectors.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TUserMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/ParameterRules.h"

namespace {

QString Fmt(const char* format, double value) { return QString::asprintf(format, value); }

// The number at the start of a text, as atof reads it (0 without one).
// A number beyond the single-precision range ("1e400") reads as the largest
// value of its sign, as FieldNumber reads it: what the field keeps.
double LeadingNumber(const QString& text) {
  const double value = std::atof(text.toLatin1().constData()), most = double(std::numeric_limits<float>::max());
  return std::isnan(value) ? value : std::clamp(value, -most, most);
}
int LeadingInteger(const QString& text) { return std::atoi(text.toLatin1().constData()); }

// The text as a whole number of the 32-bit range; 0 otherwise.
long long WholeNumber(const QString& text) {
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  return ok && value >= INT_MIN && value <= INT_MAX ? value : 0;
}

// The length of U a + V b + W c of a cell typed into the dialog (lengths in
// Å, angles in degrees).
double CellRepeatDistance(double u, double v, double w, const double cell[6]) {
  const double ca = std::cos(cell[3] * kPi / 180.0), cb = std::cos(cell[4] * kPi / 180.0),
               cg = std::cos(cell[5] * kPi / 180.0);
  const double a = cell[0], b = cell[1], c = cell[2];
  const double d2 = u * u * a * a + v * v * b * b + w * w * c * c + 2.0 * u * v * a * b * cg +
                    2.0 * u * w * a * c * cb + 2.0 * v * w * b * c * ca;
  return d2 > 0.0 ? std::sqrt(d2) : 0.0;
}

// The spacing 1/|g| of the planes (h k l) of a typed cell: |g|² from the
// inverse of the cell's metric.
double CellPlaneSpacing(double h, double k, double l, const double cell[6]) {
  const double ca = std::cos(cell[3] * kPi / 180.0), cb = std::cos(cell[4] * kPi / 180.0),
               cg = std::cos(cell[5] * kPi / 180.0);
  const double a = cell[0], b = cell[1], c = cell[2];
  const double G[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                     G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  if (!(std::fabs(det) > 0.0)) return 0.0;
  double inverse[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inverse[i][j] = (G[i1][j1] * G[i2][j2] - G[i1][j2] * G[i2][j1]) / det;
    }
  const double hkl[3] = {h, k, l};
  double g2 = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g2 += hkl[i] * inverse[i][j] * hkl[j];
  return g2 > 0.0 ? 1.0 / std::sqrt(g2) : 0.0;
}

// The four indices [u v w t] (t in the fourth component) of the
// three-index direction [U V W] of hexagonal axes.
TVector HexagonalFromThreeIndex(double U, double V, double W) {
  const double u = (2.0 * U - V) / 3.0, v = (2.0 * V - U) / 3.0;
  return TVector{u, v, W, -(u + v)};
}

// The crystal system (index of the chooser) of a space-group number.
int SystemOfGroup(int n) {
  if (n >= 16 && n <= 74) return 1;
  if (n >= 75 && n <= 142) return 2;
  if (n >= 143 && n <= 167) return 3;
  if (n >= 168 && n <= 194) return 4;
  if (n >= 195 && n <= 230) return 5;
  return 0;
}

}  // namespace

TSimulationParametersDialog::TSimulationParametersDialog(TQuorixDataObject* document, QWidget* parent)
    : QDialog(parent),
      mDocument(document),
      mCrystal(document->mCrystal),
      mSpecimen(document->mSpecimen),
      mMicroscope(document->mMicroscope),
      mSimulation(document->mSimulation) {
  setObjectName(QStringLiteral("TSimulationParametersDialog"));
  setWindowTitle(QStringLiteral("Simulation Parameters"));
  mSaved = {mMicroscope->voltage,     mMicroscope->wavelength,  mMicroscope->sigma,          mCrystal->mSpaceGroup,
            mCrystal->mSecondSetting, mCrystal->mHexagonal,     mCrystal->mLatticeChanged,   mCrystal->mStructureChanged,
            mCrystal->mA,             mCrystal->mB,             mCrystal->mC,                mCrystal->mAlpha,
            mCrystal->mBeta,          mCrystal->mGamma};
  buildForm();
  FollowTyping(this);
  registerItems();
  fillControls();
  connectSlots();
  mReady = true;
}

// ---- form ----

void TSimulationParametersDialog::buildForm() {
  setMinimumSize(700, 706);
  setMaximumSize(750, 780);
  resize(750, 740);
  auto edit = [this](int item, const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaximumWidth(58);
    // Six characters show whole, as in "120.00" degrees (wider and
    // narrower fields are named after the form is built).
    SetMinimumFieldWidth(field, QStringLiteral("000.00"));
    mEdits.insert(item, field);
    return field;
  };
  auto label = [this](int item, const char* name, QWidget* parent) {
    auto* shown = new QLabel(parent);
    shown->setObjectName(QString::fromLatin1(name));
    mLabels.insert(item, shown);
    return shown;
  };
  auto text = [](const char* caption, QWidget* parent) {
    auto* shown = new QLabel(QString::fromUtf8(caption), parent);
    LetTrailingBlanksShrink(shown);
    return shown;
  };
  auto check = [](const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
  };
  auto button = [](const char* name, const char* caption, QWidget* parent) {
    auto* push = new QPushButton(QString::fromUtf8(caption), parent);
    push->setObjectName(QString::fromLatin1(name));
    push->setAutoDefault(false);
    return push;
  };

  // The boxes keep narrow margins and gaps: the two columns of captions and
  // fields fit side by side only so within the dialog's width.
  auto boxGrid = [](QGroupBox* box) {
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    return grid;
  };

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(8, 8, 8, 8);
  top->setSpacing(4);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 5);
  columns->addLayout(right, 6);
  top->addLayout(columns);

  // Crystal parameters.
  auto* crystalBox = new QGroupBox(QStringLiteral("Crystal Parameters"), this);
  auto* cg = boxGrid(crystalBox);
  cg->addWidget(text("A [Å]    ", crystalBox), 0, 0);
  cg->addWidget(edit(kA, "aAxis", crystalBox), 0, 1);
  cg->addWidget(text("        Alpha [deg.]", crystalBox), 0, 2);
  cg->addWidget(edit(kAlpha, "alpha", crystalBox), 0, 3);
  cg->addWidget(text("B [Å]    ", crystalBox), 1, 0);
  cg->addWidget(edit(kB, "bAxis", crystalBox), 1, 1);
  cg->addWidget(text("        Beta [deg.]", crystalBox), 1, 2);
  cg->addWidget(edit(kBeta, "beta", crystalBox), 1, 3);
  cg->addWidget(text("C [Å]", crystalBox), 2, 0);
  cg->addWidget(edit(kC, "cAxis", crystalBox), 2, 1);
  cg->addWidget(text("        Gamma [deg.]   ", crystalBox), 2, 2);
  cg->addWidget(edit(kGamma, "gamma", crystalBox), 2, 3);
  cg->addWidget(text("Spacegroup #", crystalBox), 3, 0);
  mSpacegroupNumber = new QLineEdit(crystalBox);
  mSpacegroupNumber->setObjectName(QStringLiteral("spacegroupNumber"));
  mSpacegroupNumber->setReadOnly(true);
  mSpacegroupNumber->setMaximumWidth(72);
  cg->addWidget(mSpacegroupNumber, 3, 1);
  mSpacegroupChooser = new QComboBox(crystalBox);
  mSpacegroupChooser->setObjectName(QStringLiteral("spacegroupChooser"));
  mSpacegroupChooser->addItems({QStringLiteral("Monoclinic...      "), QStringLiteral("Orthorhombic..."),
                                QStringLiteral("Tetragonal..."), QStringLiteral("Trigonal..."),
                                QStringLiteral("Hexagonal..."), QStringLiteral("Cubic...")});
  cg->addWidget(mSpacegroupChooser, 3, 2, 1, 2);
  cg->addWidget(text("# of Atoms in Basis", crystalBox), 4, 0, 1, 2);
  cg->addWidget(label(kNumBasisAtoms, "numBasisAtoms", crystalBox), 4, 2);
  cg->addWidget(text("# of Symmetry Operators", crystalBox), 5, 0, 1, 2);
  cg->addWidget(label(kNumSymmops, "numSymmops", crystalBox), 5, 2);
  cg->addWidget(text("# of Atoms in Unit Cell", crystalBox), 6, 0, 1, 2);
  cg->addWidget(label(kNumAtoms, "numAtoms", crystalBox), 6, 2);
  cg->addWidget(text("# of Different Type Atoms", crystalBox), 7, 0, 1, 2);
  cg->addWidget(label(kNumAtomTypes, "numAtomTypes", crystalBox), 7, 2);
  auto* crystalButtons = new QHBoxLayout;
  mShowBasis = button("showBasisAtoms", "Show Basis", crystalBox);
  mShowSymmops = button("showSymmops", "Show Symmops", crystalBox);
  mShowAtoms = button("showAtoms", "Show Atoms", crystalBox);
  crystalButtons->addWidget(mShowBasis);
  crystalButtons->addWidget(mShowSymmops);
  crystalButtons->addWidget(mShowAtoms);
  cg->addLayout(crystalButtons, 8, 0, 1, 4);
  left->addWidget(crystalBox);

  // Specimen parameters.
  auto* specimenBox = new QGroupBox(QStringLiteral("Specimen Parameters"), this);
  auto* sg = boxGrid(specimenBox);
  int row = 0;
  mViewDirectionUVW = new QRadioButton(QStringLiteral("Crystal Direction  [uvw(t)]"), specimenBox);
  mViewDirectionUVW->setObjectName(QStringLiteral("viewDirectionUVW"));
  mViewDirectionHKL = new QRadioButton(QStringLiteral("Plane Normal  [hkli]"), specimenBox);
  mViewDirectionHKL->setObjectName(QStringLiteral("viewDirectionHKL"));
  // Side by side across the whole box, so that neither choice sets the
  // width of the columns below.
  auto* notation = new QHBoxLayout;
  notation->addWidget(mViewDirectionUVW);
  notation->addWidget(mViewDirectionHKL);
  sg->addLayout(notation, row++, 0, 1, 6);
  auto* zone4 = new QHBoxLayout;
  zone4->addWidget(text("Zone", specimenBox));
  zone4->addWidget(edit(kZone4U, "zone4U", specimenBox));
  zone4->addWidget(edit(kZone4V, "zone4V", specimenBox));
  zone4->addWidget(edit(kZone4T, "zone4T", specimenBox));
  zone4->addWidget(edit(kZone4W, "zone4W", specimenBox));
  sg->addLayout(zone4, row++, 0, 1, 6);
  auto* zone3 = new QHBoxLayout;
  zone3->addWidget(text("3-Index", specimenBox));
  zone3->addWidget(edit(kZone3U, "zone3U", specimenBox));
  zone3->addWidget(edit(kZone3V, "zone3V", specimenBox));
  zone3->addWidget(edit(kZone3W, "zone3W", specimenBox));
  zone3->addStretch();
  sg->addLayout(zone3, row++, 0, 1, 6);
  // A row across the box: a caption, and the controls the caller adds at
  // its far end (so that a long caption does not widen the columns).
  auto captionRow = [&](const char* caption) {
    auto* line = new QHBoxLayout;
    line->addWidget(text(caption, specimenBox));
    line->addStretch();
    sg->addLayout(line, row++, 0, 1, 6);
    return line;
  };
  captionRow("Max. Reciprocal distance Gmax [Å-1  ]")->addWidget(edit(kGMax, "gMax", specimenBox));
  QHBoxLayout* slices = captionRow("Num. slices per cell");
  slices->addWidget(edit(kNumSlices, "numSlices", specimenBox));
  mSubDivide = check("subDivide", "sub-divide", specimenBox);
  slices->addWidget(mSubDivide);
  mCompleteCellBox = check("completeCell", "Enforce Complete Unit Cell when sub-dividing", specimenBox);
  sg->addWidget(mCompleteCellBox, row++, 0, 1, 6);
  QHBoxLayout* thickness = captionRow("Thickness (beg,inc,end)");
  thickness->addWidget(edit(kThicknessStart, "thicknessStart", specimenBox));
  thickness->addWidget(edit(kThicknessStep, "thicknessIncrement", specimenBox));
  thickness->addWidget(edit(kThicknessEnd, "thicknessEnd", specimenBox));
  captionRow("Repeat distance in the beam direction [Å]:")->addWidget(label(kRepeatDistance, "repeatDistance", specimenBox));
  sg->addWidget(text("Cent. of Laue Circle              ", specimenBox), row, 0, 1, 2);
  sg->addWidget(text("h ", specimenBox), row, 2, Qt::AlignRight);
  sg->addWidget(edit(kLaueH, "laueCircleH", specimenBox), row, 3);
  sg->addWidget(text("k ", specimenBox), row, 4, Qt::AlignRight);
  sg->addWidget(edit(kLaueK, "laueCircleK", specimenBox), row++, 5);
  sg->addWidget(text("Eq. Tilt [mrad] & angle °              ", specimenBox), row, 0, 1, 3);
  sg->addWidget(edit(kLaueTilt, "laueCircleTilt", specimenBox), row, 3);
  sg->addWidget(edit(kLaueAngle, "laueCircleAngle", specimenBox), row++, 5);
  QHBoxLayout* stored = captionRow("Store Ampl./Phases");
  auto* store = edit(kStoreAmplitudes, "storeAmplitudes", specimenBox);
  store->setReadOnly(true);
  stored->addWidget(store);
  mEditStoredAmplitudes = button("editStoredAmplitudes", "Set/Edit...", specimenBox);
  stored->addWidget(mEditStoredAmplitudes);
  mAbsorption = new QComboBox(specimenBox);
  mAbsorption->setObjectName(QStringLiteral("absorption"));
  mAbsorption->addItems({QStringLiteral("None"), QStringLiteral("Absorption...")});
  captionRow("Type of Absorption")->addWidget(mAbsorption);
  left->addWidget(specimenBox);
  left->addStretch();

  // Microscope and lens parameters.
  auto* microscopeBox = new QGroupBox(QStringLiteral("Microscope and Lens Parameters"), this);
  auto* mg = boxGrid(microscopeBox);
  row = 0;
  mg->addWidget(text("Microscope", microscopeBox), row, 0);
  mMicroscopeName = new QComboBox(microscopeBox);
  mMicroscopeName->setObjectName(QStringLiteral("microscopeName"));
  mMicroscopeName->setFocusPolicy(Qt::ClickFocus);
  mg->addWidget(mMicroscopeName, row++, 1, 1, 4);
  const struct {
    int item;
    const char* name;
    const char* caption;
  } lens[] = {{kVoltage, "voltage", "Voltage [kV]"},
              {kCs, "cs3", "Cs [mm]"},
              {kCs5, "cs5", "Cs-5 [mm]"},
              {kSpread, "spreadOfFocus", "Spread of defocus [Å]"},
              {kDivergence, "divergence", "Convergence angle [mrad]"}};
  for (const auto& entry : lens) {
    mg->addWidget(text(entry.caption, microscopeBox), row, 0, 1, 2);
    mg->addWidget(edit(entry.item, entry.name, microscopeBox), row++, 2);
  }
  mg->addWidget(text("Obj. apert. rad. [Å-1]:", microscopeBox), row, 0, 1, 2);
  auto* apertures = new QHBoxLayout;
  apertures->addWidget(text("Inner", microscopeBox));
  apertures->addWidget(edit(kInnerAperture, "objectiveApertureInner", microscopeBox));
  apertures->addWidget(text("Outer", microscopeBox));
  apertures->addWidget(edit(kOuterAperture, "objectiveApertureOuter", microscopeBox));
  mg->addLayout(apertures, row++, 2, 1, 3);
  mg->addWidget(text("Defocus (beg,inc,end) [Å]", microscopeBox), row, 0, 1, 2);
  auto* focus = new QHBoxLayout;
  focus->addWidget(edit(kFocusStart, "focusStart", microscopeBox));
  focus->addWidget(edit(kFocusStep, "focusIncrement", microscopeBox));
  focus->addWidget(edit(kFocusEnd, "focusEnd", microscopeBox));
  mg->addLayout(focus, row++, 2, 1, 3);
  const struct {
    const char* caption;
    int h, k, tilt, angle;
    const char *hName, *kName, *tiltName, *angleName, *hCaption, *kCaption;
  } centres[] = {{"Center of Obj. Lens Aperture   ", kApertureH, kApertureK, kApertureTilt, kApertureAngle,
                  "apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle", "h  ", "k "},
                 {"Center of the Optic Axis          ", kOpticAxisH, kOpticAxisK, kOpticAxisTilt, kOpticAxisAngle,
                  "opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle", " h", "k "}};
  for (const auto& c : centres) {
    mg->addWidget(text(c.caption, microscopeBox), row, 0, 1, 2);
    auto* hk = new QHBoxLayout;
    hk->addWidget(text(c.hCaption, microscopeBox));
    hk->addWidget(edit(c.h, c.hName, microscopeBox));
    hk->addWidget(text(c.kCaption, microscopeBox));
    hk->addWidget(edit(c.k, c.kName, microscopeBox));
    mg->addLayout(hk, row++, 2, 1, 3);
    auto* ta = new QHBoxLayout;
    ta->addWidget(text("Mag.", microscopeBox));
    ta->addWidget(edit(c.tilt, c.tiltName, microscopeBox));
    ta->addWidget(text("Angle°", microscopeBox));
    ta->addWidget(edit(c.angle, c.angleName, microscopeBox));
    mg->addLayout(ta, row++, 2, 1, 3);
  }
  auto* threshold = text("Minimum Intensity to be included in the Lens: 10 ** -", microscopeBox);
  threshold->setWordWrap(true);
  mg->addWidget(threshold, row, 0, 1, 4);
  mg->addWidget(edit(kMinIntensity, "minimumLensIntensity", microscopeBox), row++, 4);
  mStrongCentralBeam = check("strongCentralBeam", "Strong central beam ( Linear Contributions only)", microscopeBox);
  mg->addWidget(mStrongCentralBeam, row++, 0, 1, 5);
  mg->addWidget(text("Phase Plate   ", microscopeBox), row, 0);
  mPhaseplate = new QComboBox(microscopeBox);
  mPhaseplate->setObjectName(QStringLiteral("phaseplate"));
  mPhaseplate->addItems({QStringLiteral("None"), QStringLiteral("Inactive"), QStringLiteral("Active")});
  mg->addWidget(mPhaseplate, row, 1, 1, 2);
  mEditPhasePlate = button("editPhasePlate", "Set/Edit...", microscopeBox);
  mg->addWidget(mEditPhasePlate, row++, 3, 1, 2);
  right->addWidget(microscopeBox);

  // Aberrations under the lens, the vibration under the specimen (side by
  // side the two boxes would not leave their captions room).
  auto* astigBox = new QGroupBox(QStringLiteral("Astigmatism [Å] / Coma"), this);
  auto* ag = boxGrid(astigBox);
  ag->addWidget(text("Magnitude", astigBox), 0, 1);
  ag->addWidget(text("Angle [°]\nw/horiz.", astigBox), 0, 2);
  const struct {
    const char* caption;
    int magnitude, angle;
    const char *magnitudeName, *angleName;
  } aberrations[] = {{"Two Fold", kAstig2, kAstig2Angle, "astigmatism2FoldMagnitude", "astigmatism2FoldAngle"},
                     {"Three Fold", kAstig3, kAstig3Angle, "astigmatism3FoldMagnitude", "astigmatism3FoldAngle"},
                     {"Coma", kComa, kComaAngle, "comaMagnitude", "comaAngle"}};
  row = 1;
  for (const auto& a : aberrations) {
    ag->addWidget(text(a.caption, astigBox), row, 0);
    ag->addWidget(edit(a.magnitude, a.magnitudeName, astigBox), row, 1);
    ag->addWidget(edit(a.angle, a.angleName, astigBox), row++, 2);
    mEdits[a.magnitude]->setMaximumWidth(50);
    mEdits[a.angle]->setMaximumWidth(50);
  }
  ag->setColumnStretch(3, 1); // captions and fields stay together at the left
  right->addWidget(astigBox);
  auto* vibrationBox = new QGroupBox(QStringLiteral("Mechanical Vibration [Å]"), this);
  auto* vg = boxGrid(vibrationBox);
  vg->addWidget(text("Sigma along (a,b)", vibrationBox), 0, 0, 1, 2);
  vg->addWidget(edit(kVibrationA, "vibrationSigmaA", vibrationBox), 1, 0);
  vg->addWidget(edit(kVibrationB, "vibrationSigmaB", vibrationBox), 1, 1);
  vg->addWidget(text("Angle with x-axis [°]", vibrationBox), 2, 0, 1, 2);
  vg->addWidget(edit(kVibrationAngle, "vibrationAngle", vibrationBox), 3, 0);
  vg->setColumnStretch(2, 1);
  left->insertWidget(left->indexOf(specimenBox) + 1, vibrationBox);

  // Calculation status override.
  auto* statusBox = new QGroupBox(QStringLiteral("Over-ride calculation status"), this);
  auto* og = boxGrid(statusBox);
  og->addWidget(text("Mark for re-calculation", statusBox), 0, 0);
  og->addWidget(text("Mark as calculated", statusBox), 0, 1);
  const char* captions[3] = {"Projected Potential", "Exit Wavefunction", "Image"};
  const char* calculateNames[3] = {"calculatePotential", "calculateExitWave", "calculateImage"};
  const char* calculatedNames[3] = {"potentialCalculated", "exitWaveCalculated", "imageCalculated"};
  for (int i = 0; i < 3; ++i) {
    mCalculate[i] = check(calculateNames[i], captions[i], statusBox);
    mCalculated[i] = check(calculatedNames[i], captions[i], statusBox);
    og->addWidget(mCalculate[i], i + 1, 0);
    og->addWidget(mCalculated[i], i + 1, 1);
  }
  right->addWidget(statusBox);
  right->addStretch();

  // Cell lengths, Cs and thicknesses show seven characters ("12.9900",
  // "1.20000", "1000.00"), zone indices five ("-0.33"), so that the two
  // columns fit side by side in the dialog's width.
  for (int item : {kA, kB, kC, kCs, kThicknessStart, kThicknessStep, kThicknessEnd})
    SetMinimumFieldWidth(mEdits[item], QStringLiteral("0000.00"));
  for (int item : {kZone4U, kZone4V, kZone4T, kZone4W, kZone3U, kZone3V, kZone3W})
    SetMinimumFieldWidth(mEdits[item], QStringLiteral("-0.00"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TSimulationParametersDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSimulationParametersDialog::reject);
  top->addWidget(buttons);
}

void TSimulationParametersDialog::registerItems() {
  mControlMapper = new QSignalMapper(this);
  for (auto it = mEdits.cbegin(); it != mEdits.cend(); ++it) mControlMapper->setMapping(it.value(), it.key());
  for (auto it = mLabels.cbegin(); it != mLabels.cend(); ++it) mControlMapper->setMapping(it.value(), it.key());
  mControlMapper->setMapping(mSubDivide, kSubDivide);
  mControlMapper->setMapping(mCompleteCellBox, kCompleteCell);
  mControlMapper->setMapping(mStrongCentralBeam, kStrongCentralBeam);
  for (int i = 0; i < 3; ++i) {
    mControlMapper->setMapping(mCalculate[i], kCalculatePotential + i);
    mControlMapper->setMapping(mCalculated[i], kCalculatePotential + 3 + i);
  }
  mControlMapper->setMapping(mViewDirectionUVW, kViewUVW);
  mControlMapper->setMapping(mViewDirectionHKL, kViewHKL);
}

void TSimulationParametersDialog::EnableControl(int item) {
  if (item != kViewUVW && item != kViewHKL) TDialogResponder::EnableControl(item);
}

void TSimulationParametersDialog::DisableControl(int item) {
  if (item != kViewUVW && item != kViewHKL) TDialogResponder::DisableControl(item);
}

// ---- small helpers ----

void TSimulationParametersDialog::showRecordText(int item, const QString& text) {
  SetDialogItemText(item, text);
  mWritten.insert(item, text);
}

void TSimulationParametersDialog::copyText(int item, const QString& text) {
  mCopied.insert(item, text);
  SetDialogItemText(item, text);
}

bool TSimulationParametersDialog::fieldEdited(int item) const {
  return FieldEdited(mWritten.value(item), itemText(item));
}

QString TSimulationParametersDialog::itemText(int item) const {
  if (QLineEdit* field = mEdits.value(item)) return field->text();
  if (QLabel* shown = mLabels.value(item)) return shown->text();
  return QString();
}

float TSimulationParametersDialog::itemFloat(int item) const { return float(LeadingNumber(itemText(item))); }
double TSimulationParametersDialog::itemDouble(int item) const { return LeadingNumber(itemText(item)); }

bool TSimulationParametersDialog::rhombohedralForAngles() const {
  const int n = mCrystal->mSpaceGroup;
  return n >= 147 && n <= 167 && mCrystal->mSecondSetting;
}

bool TSimulationParametersDialog::rhombohedralForC() const {
  const int n = mCrystal->mSpaceGroup;
  return n >= 143 && n <= 167 && mCrystal->mSecondSetting;
}

bool TSimulationParametersDialog::twoDimensionalSlicing() const { return !mSpecimen->mUse3DPotential; }

// ---- opening ----

void TSimulationParametersDialog::showSpaceGroupSystem() {
  mSpacegroupChooser->setCurrentIndex(SystemOfGroup(mCrystal->mSpaceGroup));
  mSpacegroupNumber->setText(QString::number(mCrystal->mSpaceGroup));
}

void TSimulationParametersDialog::applyCellRules() {
  const int n = mCrystal->mSpaceGroup;
  mEdits[kAlpha]->setEnabled(!(n >= 3 && !rhombohedralForAngles()));
  mEdits[kBeta]->setEnabled(n < 16);
  mEdits[kGamma]->setEnabled(n < 16);
  mEdits[kB]->setEnabled(n < 75);
  mEdits[kC]->setEnabled(!(n >= 195 || rhombohedralForC()));
}

void TSimulationParametersDialog::showCounts() {
  SetDialogItemText(kNumBasisAtoms, QString::number(mSpecimen->mNumBasisAtoms));
  SetDialogItemText(kNumSymmops, QString::number(mCrystal->mNumSymops));
  SetDialogItemText(kNumAtoms, QString::number(mSpecimen->mNumCellAtoms));
  SetDialogItemText(kNumAtomTypes, QString::number(mCrystal->mNumAtomTypes));
}

void TSimulationParametersDialog::showPhasePlateState() {
  if (mMicroscope->phasePlate) {
    mPhaseplate->setItemText(0, QStringLiteral("Defined"));
    mPhaseplate->setCurrentIndex(mMicroscope->phasePlate->active ? 2 : 1);
  } else {
    mPhaseplate->setItemText(0, QStringLiteral("None"));
    mPhaseplate->setCurrentIndex(0);
  }
}

void TSimulationParametersDialog::fillControls() {
  TCrystal& crystal = *mCrystal;
  TSpecimen& specimen = *mSpecimen;
  TMicroscope& microscope = *mMicroscope;
  const bool hexagonal = crystal.mHexagonal;

  showSpaceGroupSystem();
  applyCellRules();
  populateMicroscopeSelector();

  // The three tilt pairs follow from their centres at the current wavelength.
  const double lambda = microscope.wavelength;
  const TiltAndAzimuth laue = TiltOfLaueCentre(specimen.mCrystalTilt.x, specimen.mCrystalTilt.y, lambda, specimen);
  specimen.mCrystalTilt.z = laue.tiltMrad * 0.001;
  specimen.mCrystalTilt.t = laue.azimuthDegrees;
  const TiltAndAzimuth axis =
      TiltOfLaueCentre(microscope.opticAxisCentreH, microscope.opticAxisCentreK, lambda, specimen);
  microscope.beamTilt = axis.tiltMrad * 0.001;
  microscope.beamTiltAzimuth = axis.azimuthDegrees;
  const TiltAndAzimuth aperture =
      TiltOfLaueCentre(microscope.apertureCentreH, microscope.apertureCentreK, lambda, specimen);
  microscope.apertureTilt = aperture.tiltMrad * 0.001;
  microscope.apertureAzimuth = aperture.azimuthDegrees;

  showRecordText(kA, Fmt("%.4f", crystal.mA));
  showRecordText(kB, Fmt("%.4f", crystal.mB));
  showRecordText(kC, Fmt("%.4f", crystal.mC));
  showRecordText(kAlpha, Fmt("%.2f", crystal.mAlpha * 180.0 / kPi));
  showRecordText(kBeta, Fmt("%.2f", crystal.mBeta * 180.0 / kPi));
  showRecordText(kGamma, Fmt("%.2f", crystal.mGamma * 180.0 / kPi));
  showRecordText(kGMax, Fmt("%.2f", specimen.mGMax));
  showCounts();
  showRecordText(kNumSlices, QString::number(specimen.mNumSlices));

  const bool subDivided = specimen.mFull3DUnitCell || (!specimen.mFull3DUnitCell && specimen.mUse3DPotential);
  mSubDivide->setChecked(subDivided);
  mCompleteCellBox->setChecked(subDivided);
  mCompleteCell = subDivided;
  mSubDivide->setEnabled(specimen.mNumSlices >= 2 && twoDimensionalSlicing());
  mCompleteCellBox->setEnabled(specimen.mFull3DUnitCell);

  showRecordText(kVoltage, Fmt("%.0f", microscope.voltage));
  showRecordText(kCs, Fmt("%.5f", microscope.cs * 1e-7));
  showRecordText(kCs5, Fmt("%.1f", microscope.cs5 * 1e-7));
  showRecordText(kSpread, Fmt("%.0f", microscope.delta));
  showRecordText(kDivergence, Fmt("%.2f", microscope.divergence * 1000.0));
  (specimen.mReciprocalZone ? mViewDirectionHKL : mViewDirectionUVW)->setChecked(true);

  // Zone axis, made integral in the record.
  specimen.mZoneAxis4.SetIntegerDirection();
  const TVector& zone = specimen.mZoneAxis4;
  showRecordText(kZone4U, ZoneIndexText(zone.x));
  showRecordText(kZone4V, ZoneIndexText(zone.y));
  showRecordText(kZone4W, ZoneIndexText(zone.z));
  showRecordText(kZone4T, ZoneIndexText(zone.t));
  if (hexagonal) {
    for (int item : {kZone3U, kZone3V, kZone3W}) mEdits[item]->setEnabled(true);
    if (specimen.mReciprocalZone) {
      showRecordText(kZone3U, Fmt("%.0f", zone.x));
      showRecordText(kZone3V, Fmt("%.0f", zone.y));
      showRecordText(kZone3W, Fmt("%.0f", zone.z));
      mEdits[kZone4T]->setEnabled(false);
    } else {
      specimen.mZoneAxis.SetIntegerDirection();
      showRecordText(kZone3U, Fmt("%.0f", specimen.mZoneAxis.x));
      showRecordText(kZone3V, Fmt("%.0f", specimen.mZoneAxis.y));
      showRecordText(kZone3W, Fmt("%.0f", specimen.mZoneAxis.z));
      mEdits[kZone4T]->setEnabled(true);
    }
  } else {
    mEdits[kZone4T]->setEnabled(false);
    for (int i = 0; i < 3; ++i) {
      mEdits[kZone3U + i]->setEnabled(false);
      showRecordText(kZone3U + i, itemText(kZone4U + i));
    }
  }

  // Slices: a mono layer cut as one slice of a deep box gets the proposal.
  if (specimen.mMonoLayer && twoDimensionalSlicing() && specimen.mC > 5.0 && specimen.mNumSlices == 1)
    SetNumSubSlices();

  for (int item : {kThicknessStart, kThicknessStep, kThicknessEnd}) mEdits[item]->setEnabled(!specimen.mMonoLayer);
  showRecordText(kThicknessStart, Fmt("%.2f", specimen.mThickness.x));
  showRecordText(kThicknessStep, Fmt("%.2f", specimen.mThickness.z));
  showRecordText(kThicknessEnd, Fmt("%.2f", specimen.mThickness.y));
  // The series as stored: it snaps to the cell once the cell or zone changes.
  SetRepeatDistance(false);
  mOpenRepeatDistance = mRepeatDistance;

  showRecordText(kInnerAperture, Fmt("%.3f", microscope.innerAperture));
  if (microscope.outerAperture > specimen.mGMax) microscope.outerAperture = 0.99f * specimen.mGMax;
  showRecordText(kOuterAperture, Fmt("%.3f", microscope.outerAperture));

  showRecordText(kFocusStart, Fmt("%.0f", microscope.focus));
  showRecordText(kFocusStep, Fmt("%.0f", microscope.focusStep));
  showRecordText(kFocusEnd, Fmt("%.0f", microscope.focusEnd));
  SetDialogItemText(kStoreAmplitudes, specimen.mStoreAmplitudes ? "Yes" : "No");
  showRecordText(kLaueH, Fmt("%.2f", specimen.mCrystalTilt.x));
  showRecordText(kLaueK, Fmt("%.2f", specimen.mCrystalTilt.y));
  showRecordText(kLaueTilt, Fmt("%.2f", specimen.mCrystalTilt.z * 1000.0));
  showRecordText(kLaueAngle, Fmt("%.1f", specimen.mCrystalTilt.t));
  showRecordText(kApertureH, Fmt("%.2f", microscope.apertureH));
  showRecordText(kApertureK, Fmt("%.2f", microscope.apertureK));
  showRecordText(kApertureTilt, Fmt("%.2f", microscope.apertureTilt * 1000.0));
  showRecordText(kApertureAngle, Fmt("%.1f", microscope.apertureAzimuth));
  showRecordText(kOpticAxisH, Fmt("%.2f", microscope.opticAxisH));
  showRecordText(kOpticAxisK, Fmt("%.2f", microscope.opticAxisK));
  showRecordText(kOpticAxisTilt, Fmt("%.2f", microscope.beamTilt * 1000.0));
  showRecordText(kOpticAxisAngle, Fmt("%.1f", microscope.beamTiltAzimuth));
  showRecordText(kVibrationA, Fmt("%.2f", microscope.vibrationX));
  showRecordText(kVibrationB, Fmt("%.2f", microscope.vibrationY));
  showRecordText(kVibrationAngle, Fmt("%.1f", microscope.vibrationAngle));
  showRecordText(kAstig2, Fmt("%.0f", microscope.astig2));
  showRecordText(kAstig2Angle, Fmt("%.1f", microscope.astig2Angle));
  showRecordText(kAstig3, Fmt("%.0f", microscope.astig3));
  showRecordText(kAstig3Angle, Fmt("%.1f", microscope.astig3Angle));
  showRecordText(kComa, Fmt("%.0f", microscope.coma));
  showRecordText(kComaAngle, Fmt("%.1f", microscope.comaAngle));

  showPhasePlateState();
  mStrongCentralBeam->setChecked(mDocument->mStrongCentralBeam != 0);
  showRecordText(kMinIntensity, Fmt("%.1f", microscope.minIntensityExponent));
  // The absorption box shows what the specimen does.
  mAbsorption->setCurrentIndex(specimen.mAbsorption.model != kNoAbsorption ? 1 : 0);
  mSubDivide->setEnabled(LeadingInteger(itemText(kNumSlices)) >= 2 && twoDimensionalSlicing());

  // Buttons whose editors the program does not have yet stay off.
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  const bool crystalEditors = dialogs && dialogs->HasCrystalEditors();
  mShowBasis->setEnabled(crystalEditors);
  mShowSymmops->setEnabled(crystalEditors);
  mShowAtoms->setEnabled(crystalEditors);
  mEditPhasePlate->setEnabled(dialogs && dialogs->HasPhasePlateEditor());
  mAbsorption->setEnabled(dialogs && dialogs->HasAbsorptionDialog());
  mSpacegroupChooser->setEnabled(CrystalUiOffers(&CrystalUiFactory::HasSpaceGroupChoosers));
}

void TSimulationParametersDialog::connectSlots() {
  auto edited = [this](int item, void (TSimulationParametersDialog::*slot)(const QString&)) {
    connect(mEdits[item], &QLineEdit::textEdited, this, slot);
  };
  using D = TSimulationParametersDialog;
  edited(kA, &D::aAxis_Edited);
  edited(kB, &D::bAxis_Edited);
  edited(kC, &D::cAxis_Edited);
  edited(kGMax, &D::gmax_Edited);
  edited(kNumSlices, &D::slices_Edited);
  edited(kZone4U, &D::zoneU_Edited);
  edited(kZone4V, &D::zoneV_Edited);
  edited(kZone4W, &D::zoneW_Edited);
  edited(kZone3U, &D::zone3U_Edited);
  edited(kZone3V, &D::zone3V_Edited);
  edited(kZone3W, &D::zone3W_Edited);
  edited(kThicknessStart, &D::thicknessStart_Edited);
  edited(kThicknessStep, &D::thicknessIncrement_Edited);
  edited(kFocusStart, &D::focusStart_Edited);
  edited(kFocusStep, &D::focusIncrement_Edited);
  edited(kVoltage, &D::voltage_Edited);
  // Each centre (specimen's Laue circle, aperture, optic axis) and its tilt
  // with the azimuth follow each other.
  for (const auto& group : {std::array{kLaueH, kLaueK, kLaueTilt, kLaueAngle},
                            std::array{kApertureH, kApertureK, kApertureTilt, kApertureAngle},
                            std::array{kOpticAxisH, kOpticAxisK, kOpticAxisTilt, kOpticAxisAngle}}) {
    const auto h = group[0], k = group[1], tilt = group[2], angle = group[3];
    LinkFields({{mEdits[h], LaueCentreRange()}, {mEdits[k], LaueCentreRange()}}, {mEdits[tilt], mEdits[angle]},
               [this, h, k, tilt, angle] { tiltFromPosition(h, k, tilt, angle); });
    LinkFields({{mEdits[tilt], EquivalentTiltRange()}, {mEdits[angle], AzimuthRange()}}, {mEdits[h], mEdits[k]},
               [this, h, k, tilt, angle] { positionFromTilt(h, k, tilt, angle); });
  }
  connect(mMicroscopeName, &QComboBox::currentIndexChanged, this, &D::selectMicroscope);
  connect(mPhaseplate, &QComboBox::currentIndexChanged, this, &D::setPhasePlateState);
  connect(mAbsorption, &QComboBox::activated, this, &D::setAbsorption);
  connect(mSpacegroupChooser, &QComboBox::activated, this, &D::setSpacegroup);
  ConnectClick(mShowBasis, this, &D::displayBasis);
  ConnectClick(mShowSymmops, this, &D::displaySymmops);
  ConnectClick(mShowAtoms, this, &D::displayAtoms);
  ConnectClick(mEditStoredAmplitudes, this, &D::setStoredAmplitudes);
  ConnectClick(mEditPhasePlate, this, &D::editPhasePlateConfiguration);
  connect(mSubDivide, &QCheckBox::clicked, this, &D::setSubDivide);
  connect(mViewDirectionHKL, &QRadioButton::clicked, this, &D::zoneAxisHKLClicked);
  connect(mViewDirectionUVW, &QRadioButton::clicked, this, &D::zoneAxisUVWClicked);
}

// ---- microscope selector ----

void TSimulationParametersDialog::populateMicroscopeSelector() {
  FillMicroscopeSelector(mMicroscopeName, mMicroscope->name);
}

void TSimulationParametersDialog::selectMicroscope(int index) {
  if (!mReady) return;
  ShowMicroscopeOfSelectorEntry(*this, {kVoltage, kCs, kCs5, kSpread, kDivergence, kOuterAperture}, index, *mMicroscope);
}

// ---- cell and space group ----

void TSimulationParametersDialog::aAxis_Edited(const QString& text) {
  if (text.isEmpty()) return;
  const int n = mCrystal->mSpaceGroup;
  if (n >= 75) copyText(kB, text);
  if (n >= 195 || rhombohedralForC()) copyText(kC, text);
  afterCellEdit();
}

void TSimulationParametersDialog::bAxis_Edited(const QString& text) {
  if (text.isEmpty()) return;
  const int n = mCrystal->mSpaceGroup;
  if (n >= 75) copyText(kA, text);
  if (n >= 195 || rhombohedralForC()) copyText(kC, text);
  afterCellEdit();
}

void TSimulationParametersDialog::cAxis_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (mCrystal->mSpaceGroup >= 195 || rhombohedralForC()) {
    copyText(kA, text);
    copyText(kB, text);
  }
  afterCellEdit();
}

void TSimulationParametersDialog::afterCellEdit() {
  for (int item : {kA, kB, kC}) {
    const double value = itemDouble(item);
    if (!(value > 0.0 && value < 100000.0)) return;
  }
  if (twoDimensionalSlicing()) SetNumSubSlices();
  monoLayerThickness();
  SetRepeatDistance(false);
}

bool TSimulationParametersDialog::getSpcgrpNumber(QPoint where, int* number, bool* secondSetting, int system) {
  CrystalUiFactory* factory = GetCrystalUiFactory();
  if (!factory || !factory->HasSpaceGroupChoosers()) return false;
  return factory->ChooseSpaceGroup(system, where, this, number, secondSetting);
}

void TSimulationParametersDialog::setSpacegroup(int system) {
  int number = mCrystal->mSpaceGroup;
  bool second = mCrystal->mSecondSetting;
  if (!getSpcgrpNumber(QCursor::pos(), &number, &second, system)) {
    showSpaceGroupSystem();
    return;
  }
  mSpaceGroupChosen = true;
  mCrystal->mLatticeChanged = true;
  mCrystal->SetSpacegroup(int16_t(number), second);
  SetDialogItemText(kNumSymmops, QString::number(mCrystal->mNumSymops));
  SetDialogItemText(kNumAtoms, QString::number(mCrystal->mNumCellAtoms));
  // What the fields show becomes the crystal's cell; OK compares with it.
  for (int item : {kA, kB, kC}) {
    const double value = itemDouble(item);
    (item == kA ? mCrystal->mA : item == kB ? mCrystal->mB : mCrystal->mC) = value;
    mWritten.insert(item, itemText(item));
  }
  for (int item : {kA, kB, kC, kAlpha, kBeta, kGamma}) mEdits[item]->setEnabled(true);
  imposeSpaceGroupConstraints(number, second);
  mSpacegroupNumber->setText(QString::number(number));
  SetDialogItemText(kNumBasisAtoms, QString::number(mCrystal->mNumBasisAtoms));
  SetDialogItemText(kNumAtoms, QString::number(mCrystal->mNumCellAtoms));
  SetDialogItemText(kNumSymmops, QString::number(mCrystal->mNumSymops));
}

void TSimulationParametersDialog::imposeSpaceGroupConstraints(int n, bool second) {
  // A value set here is shown, stored (angles in radians) and its field
  // disabled unless said otherwise.
  auto angle = [this](int item, double degrees, bool disable = true) {
    showRecordText(item, Fmt("%.2f", degrees));
    const double radians = degrees * kPi / 180.0;
    (item == kAlpha ? mCrystal->mAlpha : item == kBeta ? mCrystal->mBeta : mCrystal->mGamma) = radians;
    if (disable) mEdits[item]->setEnabled(false);
  };
  auto length = [this](int item, double value) {
    showRecordText(item, Fmt("%.4f", value));
    (item == kB ? mCrystal->mB : mCrystal->mC) = value;
    mEdits[item]->setEnabled(false);
  };
  const double a = itemDouble(kA);
  bool hexagonalAxes = false;
  if (n >= 3 && n <= 15) {
    angle(kAlpha, 90.0);
  } else if (n >= 16 && n <= 74) {
    angle(kAlpha, 90.0), angle(kBeta, 90.0), angle(kGamma, 90.0);
  } else if (n >= 75 && n <= 142) {
    angle(kAlpha, 90.0), angle(kBeta, 90.0), angle(kGamma, 90.0);
    length(kB, a);
  } else if ((n >= 143 && n <= 167 && !second) || (n >= 168 && n <= 194)) {
    angle(kAlpha, 90.0), angle(kBeta, 90.0), angle(kGamma, 120.0);
    hexagonalAxes = true;
    length(kB, a);
  } else if (n >= 143 && n <= 146) {
    angle(kAlpha, 90.0), angle(kBeta, 90.0), angle(kGamma, 90.0, false);
    length(kB, a);
    mEdits[kC]->setEnabled(false);
  } else if (n >= 147 && n <= 167) {
    const double alpha = itemDouble(kAlpha);
    angle(kBeta, alpha);
    angle(kGamma, alpha, false);
    length(kB, a);
    mEdits[kC]->setEnabled(false);
  } else if (n >= 195 && n <= 230) {
    angle(kAlpha, 90.0), angle(kBeta, 90.0), angle(kGamma, 90.0);
    length(kB, a);
    length(kC, a);
  }
  // Four-index notation belongs to hexagonal axes only; a group of another
  // system gives the crystal three indices again.
  mCrystal->mHexagonal = hexagonalAxes;
}

// ---- zone axis ----

void TSimulationParametersDialog::zoneU_Edited(const QString& text) { afterZoneEdit(kZone4U, kZone4U), (void)text; }
void TSimulationParametersDialog::zoneV_Edited(const QString& text) { afterZoneEdit(kZone4V, kZone4U), (void)text; }
void TSimulationParametersDialog::zoneW_Edited(const QString& text) { afterZoneEdit(kZone4W, kZone4U), (void)text; }
void TSimulationParametersDialog::zone3U_Edited(const QString& text) { afterZoneEdit(kZone3U, kZone3U), (void)text; }
void TSimulationParametersDialog::zone3V_Edited(const QString& text) { afterZoneEdit(kZone3V, kZone3U), (void)text; }
void TSimulationParametersDialog::zone3W_Edited(const QString& text) { afterZoneEdit(kZone3W, kZone3U), (void)text; }

void TSimulationParametersDialog::zoneFromThreeIndex() {
  TVector four = HexagonalFromThreeIndex(itemDouble(kZone3U), itemDouble(kZone3V), itemDouble(kZone3W));
  four.SetIntegerDirection();
  SetDialogItemText(kZone4U, ZoneIndexText(four.x));
  SetDialogItemText(kZone4V, ZoneIndexText(four.y));
  SetDialogItemText(kZone4W, ZoneIndexText(four.z));
  SetDialogItemText(kZone4T, ZoneIndexText(four.t));
}

void TSimulationParametersDialog::afterZoneEdit(int editedItem, int first) {
  const QString text = itemText(editedItem);
  if (text.isEmpty()) return;
  const bool hexagonal = mCrystal->mHexagonal;
  if (first == kZone4U) {
    if (!hexagonal) {
      copyText(editedItem - kZone4U + kZone3U, text);
    } else {
      const double u = itemDouble(kZone4U), v = itemDouble(kZone4V), w = itemDouble(kZone4W);
      SetDialogItemText(kZone4T, ZoneIndexText(-(u + v)));
      TVector three{2.0 * u + v, 2.0 * v + u, w, 0.0};
      three.SetIntegerDirection();
      SetDialogItemText(kZone3U, Fmt("%0.f", three.x));
      SetDialogItemText(kZone3V, Fmt("%0.f", three.y));
      SetDialogItemText(kZone3W, Fmt("%0.f", three.z));
    }
  } else if (hexagonal) {
    zoneFromThreeIndex();
  }
  // A zone of three zeros has no repeat: nothing is recomputed.
  long long indices[3];
  for (int i = 0; i < 3; ++i)
    indices[i] = first + i == editedItem ? WholeNumber(text) : LeadingInteger(itemText(first + i));
  if (indices[0] == 0 && indices[1] == 0 && indices[2] == 0) return;
  if (twoDimensionalSlicing()) SetNumSubSlices();
  monoLayerThickness();
  SetRepeatDistance(false);
}

void TSimulationParametersDialog::zoneAxisHKLClicked() {
  if (!mViewDirectionHKL->isChecked()) return;
  if (mCrystal->mHexagonal) {
    const double h = itemDouble(kZone4U), k = itemDouble(kZone4V), l = itemDouble(kZone4W);
    SetDialogItemText(kZone4T, ZoneIndexText(-(h + k)));
    TVector three{h, k, l, 0.0};
    three.SetIntegerDirection();
    SetDialogItemText(kZone3U, Fmt("%0.f", three.x));
    SetDialogItemText(kZone3V, Fmt("%0.f", three.y));
    SetDialogItemText(kZone3W, Fmt("%0.f", three.z));
  }
  SetRepeatDistance(true);
}

void TSimulationParametersDialog::zoneAxisUVWClicked() {
  if (!mViewDirectionUVW->isChecked()) return;
  if (mCrystal->mHexagonal) zoneFromThreeIndex();
  SetRepeatDistance(true);
}

void TSimulationParametersDialog::monoLayerThickness() {
  if (!mSpecimen->mMonoLayer) return;
  // The box along the zone as three indices (the four-index fields of
  // hexagonal axes are no direction of the cell).
  const int first = mCrystal->mHexagonal ? kZone3U : kZone4U;
  TVector zone{itemDouble(first), itemDouble(first + 1), itemDouble(first + 2), 0.0};
  double x = 0.0, y = 0.0, z = 0.0;
  mSpecimen->CalculateMonoLayerDimensions(zone, x, y, z, false);
  SetDialogItemText(kThicknessStart, Fmt("%.1f", z));
  SetDialogItemText(kThicknessEnd, Fmt("%.1f", z));
}

// ---- repeat distance, slices, thicknesses ----

void TSimulationParametersDialog::SetRepeatDistance(bool roundThicknesses) {
  const double u = itemDouble(kZone3U), v = itemDouble(kZone3V), w = itemDouble(kZone3W);
  double d = 0.0;
  if (mSpecimen->mMonoLayer) {
    TVector zone{u, v, w, 0.0};
    double x = 0.0, y = 0.0;
    mSpecimen->CalculateMonoLayerDimensions(zone, x, y, d, true);
  } else if (mViewDirectionUVW->isChecked()) {
    const double cell[6] = {itemDouble(kA),     itemDouble(kB),    itemDouble(kC),
                            itemDouble(kAlpha), itemDouble(kBeta), itemDouble(kGamma)};
    d = CellRepeatDistance(u, v, w, cell);
  } else {
    TVector g{u, v, w, 0.0};
    const double length = mCrystal->LengthOfRecipVector(g);
    d = length > 0.0 ? 1.0 / length : 0.0;
  }
  mRepeatDistance = d;
  SetDialogItemText(kRepeatDistance, Fmt("%.2f", d));
  if (roundThicknesses) SetOutputThickesses();
}

void TSimulationParametersDialog::SetNumSubSlices() {
  const double u = itemDouble(kZone3U), v = itemDouble(kZone3V), w = itemDouble(kZone3W);
  double d = 0.0;
  if (mSpecimen->mMonoLayer) {
    TVector zone{u, v, w, 0.0};
    double x = 0.0, y = 0.0;
    mSpecimen->CalculateMonoLayerDimensions(zone, x, y, d, true);
  } else {
    const double cell[6] = {itemDouble(kA),     itemDouble(kB),    itemDouble(kC),
                            itemDouble(kAlpha), itemDouble(kBeta), itemDouble(kGamma)};
    d = mViewDirectionUVW->isChecked() ? CellRepeatDistance(u, v, w, cell) : CellPlaneSpacing(u, v, w, cell);
  }
  const float lambda = float(ElectronWavelength(itemDouble(kVoltage)));
  const int count = SuggestedSlicesPerCell(float(d), lambda, itemFloat(kGMax));
  SetDialogItemText(kNumSlices, QString::number(count));
  mSubDivide->setEnabled(count > 1);
  mCompleteCellBox->setEnabled(count > 1);
}

void TSimulationParametersDialog::SetOutputThickesses() {
  const double repeat = mRepeatDistance;
  const double unit = mCompleteCellBox->isChecked() ? repeat : repeat / std::max(1, mSpecimen->mNumSlices);
  const ThicknessSeries typed{itemDouble(kThicknessStart), itemDouble(kThicknessEnd), itemDouble(kThicknessStep)};
  if (!(unit > 0.0)) return;
  const ThicknessSeries series = SnapThicknessPreview(typed, unit);
  SetDialogItemText(kThicknessStart, Fmt("%.2f", series.begin));
  SetDialogItemText(kThicknessStep, Fmt("%.2f", series.increment));
  SetDialogItemText(kThicknessEnd, Fmt("%.2f", series.end));
}

void TSimulationParametersDialog::slices_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (LeadingInteger(text) < 2) {
    mSubDivide->setChecked(false);
    mSubDivide->setEnabled(false);
  } else if (twoDimensionalSlicing()) {
    mSubDivide->setEnabled(true);
  }
}

void TSimulationParametersDialog::setSubDivide() {
  if (mSubDivide->isChecked()) {
    mCompleteCellBox->setEnabled(true);
    mCompleteCellBox->setChecked(true);
  } else {
    mCompleteCellBox->setChecked(false);
  }
  SetOutputThickesses();
}

void TSimulationParametersDialog::gmax_Edited(const QString& text) {
  if (text.isEmpty()) return;
  const float g = float(LeadingNumber(text));
  // A value OK will refuse leaves the fields that follow from it alone.
  if (!(g > 0.0f) || g > kLargestDialogGMax) return;
  SetDialogItemText(kOuterAperture, Fmt("%.3f", g < 2.0f ? 0.99f * g : 2.0f));
  if (twoDimensionalSlicing()) SetNumSubSlices();
}

// ---- series increments ----

void TSimulationParametersDialog::thicknessStart_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (itemText(kThicknessStep).startsWith(QLatin1Char('0'))) copyText(kThicknessEnd, text);
}

void TSimulationParametersDialog::thicknessIncrement_Edited(const QString& text) {
  if (text.isEmpty()) return;
  const double start = itemDouble(kThicknessStart);
  SetDialogItemText(kThicknessEnd,
                    Fmt("%.2f", text.startsWith(QLatin1Char('0')) ? start : start + LeadingNumber(text)));
}

void TSimulationParametersDialog::focusStart_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (itemText(kFocusStep).startsWith(QLatin1Char('0'))) copyText(kFocusEnd, itemText(kFocusStart));
}

void TSimulationParametersDialog::focusIncrement_Edited(const QString& text) {
  if (text.isEmpty()) return;
  if (text.startsWith(QLatin1Char('0'))) copyText(kFocusEnd, itemText(kFocusStart));
}

// ---- voltage ----

void TSimulationParametersDialog::voltage_Edited(const QString& text) {
  if (text.isEmpty()) return;
  // Text that is no number ("2OO" on its way from "2") brings back the
  // voltage the dialog opened with: OK will refuse it.
  if (!IsNumberText(text)) {
    if (mVoltageEdited) {
      mMicroscope->voltage = mSaved.voltage;
      mMicroscope->wavelength = mSaved.wavelength;
      mMicroscope->sigma = mSaved.sigma;
    }
    return;
  }
  const float kiloVolts = float(LeadingNumber(text));
  if (!(kiloVolts > 0.0f)) return;
  mVoltageEdited = true;
  mMicroscope->voltage = kiloVolts;
  mMicroscope->Update();
  if (twoDimensionalSlicing()) SetNumSubSlices();
  // Every tilt was worked out at the old wavelength.
  for (int item : {kLaueH, kLaueK, kLaueTilt, kLaueAngle, kApertureH, kApertureK, kApertureTilt, kApertureAngle,
                   kOpticAxisH, kOpticAxisK, kOpticAxisTilt, kOpticAxisAngle})
    SetDialogItemText(item, "0");
}

// ---- beam tilts ----

void TSimulationParametersDialog::tiltFromPosition(int hItem, int kItem, int tiltItem, int angleItem) {
  const TiltAndAzimuth tilt = TiltOfLaueCentre(itemFloat(hItem), itemFloat(kItem), mMicroscope->wavelength, *mSpecimen);
  SetDialogItemText(tiltItem, Fmt("%.2f", tilt.tiltMrad));
  SetDialogItemText(angleItem, Fmt("%.1f", tilt.azimuthDegrees));
}

void TSimulationParametersDialog::positionFromTilt(int hItem, int kItem, int tiltItem, int angleItem) {
  float h = 0.0f, k = 0.0f;
  LaueCentreOfTilt(itemFloat(tiltItem), itemFloat(angleItem), mMicroscope->wavelength, *mSpecimen, &h, &k);
  SetDialogItemText(hItem, Fmt("%.2f", h));
  SetDialogItemText(kItem, Fmt("%.2f", k));
}


// ---- editors of their own ----

void TSimulationParametersDialog::setPhasePlateState(int index) {
  if (!mMicroscope->phasePlate) return;
  mMicroscope->phasePlate->active = index == 2;
  mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE7));
  mDocument->mNeedsUpdate = true;
}

void TSimulationParametersDialog::editPhasePlateConfiguration() {
  mDocument->SetPhasePlate();
  showPhasePlateState();
}

void TSimulationParametersDialog::setAbsorption(int index) {
  mDocument->SetAbsorption(index);
  if (mSpecimen->mAbsorption.model == kNoAbsorption) mAbsorption->setCurrentIndex(0);
}

void TSimulationParametersDialog::displayBasis() {
  mDocument->DisplayBasis(this);
  SetDialogItemText(kNumBasisAtoms, QString::number(mCrystal->mNumBasisAtoms));
  SetDialogItemText(kNumAtoms, QString::number(mCrystal->mNumCellAtoms));
  SetDialogItemText(kNumAtomTypes, QString::number(mCrystal->mNumAtomTypes));
}

void TSimulationParametersDialog::displaySymmops() {
  mDocument->DisplaySymmetryOperators(this);
  SetDialogItemText(kNumSymmops, QString::number(mCrystal->mNumSymops));
  SetDialogItemText(kNumAtoms, QString::number(mCrystal->mNumCellAtoms));
}

void TSimulationParametersDialog::displayAtoms() { mDocument->DisplayAtomsInUnitCell(this); }

void TSimulationParametersDialog::setStoredAmplitudes() {
  const TVector zone{itemDouble(kZone3U), itemDouble(kZone3V), itemDouble(kZone3W), 0.0};
  if (!mDocument->DisplayStoredAmplitudeHKL(zone, this)) return;
  SetDialogItemText(kStoreAmplitudes, mSpecimen->mStoreAmplitudes ? "Yes" : "No");
  mDocument->SetCalculationState(int16_t(mDocument->mCalculationState & 0xFFE3));
  mDocument->mNeedsUpdate = true;
}
