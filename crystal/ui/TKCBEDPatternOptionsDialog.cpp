#include "crystal/ui/TKCBEDPatternOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "gui/ButtonGate.h"
#include "core/drawing/TColorButton.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TRecipLattice.h"

namespace {

QLineEdit* SmallField(const char* name, int minimumWidth = 0) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setMaximumWidth(60);
  if (minimumWidth > 0) field->setMinimumWidth(minimumWidth);
  return field;
}

QString Fixed
(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

TKCBEDPatternOptionsDialog::TKCBEDPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent) : QDialog(parent) {
  lattice = pattern;
  buildForm();
  initialize();
}

void TKCBEDPatternOptionsDialog::buildForm() {
  setWindowTitle("Kinematical CBED Pattern Options");
  QFont font = this->font();
  font.setPointSize(11);
  setFont(font);
  // Wider than the 644 pixels of the original form: the captions need it in
  // the fonts of a Linux desktop.
  resize(780, 556);
  setMinimumSize(636, 549);
  setMaximumSize(1000, 1000);
  QFont large = font;
  large.setPointSize(13);

  auto* initial = new QGroupBox("Initial Settings");
  auto* initialGrid = new QGridLayout(initial);
  AddIndexRow(initialGrid, 0, "Zone Axis [uvw] ", nullptr, {"zoneU", "zoneV", "zoneW"}, 60, zone);
  AddIndexRow(initialGrid, 1, "x-axis [hkl]", nullptr, {"xaxisH", "xaxisK", "xaxisL"}, 60, xaxis);
  auto* rotations = new QGroupBox("Initial Rotation [Degrees]");
  auto* rotationRows = new QVBoxLayout(rotations);
  auto row = [&](std::initializer_list<QWidget*> widgets) {
    auto* line = new QHBoxLayout;
    for (QWidget* w : widgets) line->addWidget(w);
    line->addStretch(1);
    rotationRows->addLayout(line);
  };
  row({new QLabel("Theta off Zone-Axis [deg]"), rotationTheta = SmallField("rotationTheta", 40), new QLabel("Phi"),
       rotationPhi = SmallField("rotationPhi", 40)});
  row({new QLabel("Tilt Direction"), tiltDirectionH = SmallField("tiltDirectionH", 40),
       tiltDirectionK = SmallField("tiltDirectionK", 40), tiltDirectionL = SmallField("tiltDirectionL", 40)});
  row({new QLabel(" or:   Rotations: about X"), rotationX = SmallField("rotationX"), new QLabel("Y"),
       rotationY = SmallField("rotationY")});
  for (QLineEdit* field : {tiltDirectionH, tiltDirectionK, tiltDirectionL, rotationTheta, rotationPhi, rotationX,
                           rotationY}) {
    field->setMinimumWidth(56);
    field->setMaximumWidth(70);
  }
  initialGrid->addWidget(rotations, 2, 0, 1, 4);

  auto* options = new QGroupBox("Options");
  auto* optionsColumn = new QVBoxLayout(options);
  optionsColumn->setSpacing(2);
  indexDiffractionSpots = MakeCheckBox(options, "Index Diffraction Spots", "indexDiffractionSpots");
  MakeDSpacingChoice(options, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  indexHOLZLines = MakeCheckBox(options, "Index HOLZ Lines", "indexHOLZLines");
  MakeKikuchiChoice(options, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  // Each dependent box indented below the one it depends on.
  optionsColumn->addWidget(indexDiffractionSpots);
  optionsColumn->addWidget(showDSpacings);
  AddIndented(optionsColumn, dspacingRealUnits);
  AddIndented(optionsColumn, dspacingReciprocaUnits);
  optionsColumn->addWidget(indexHOLZLines);
  optionsColumn->addWidget(drawKikuchiLines);
  AddIndented(optionsColumn, includeHOLZLines);
  AddIndented(optionsColumn, indexKikuchiLines);
  optionsColumn->addStretch(1);

  auto* current = new QGroupBox("Current Settings");
  auto* currentGrid = new QGridLayout(current);
  currentGrid->addWidget(new QLabel("Zone Axis [uvw]"), 0, 0, 1, 2);
  currentZone = new QLabel("[ 0, 0, 1 ]");
  currentZone->setObjectName("currentZone");
  currentGrid->addWidget(currentZone, 0, 2, 1, 2);
  resetZonw = new QPushButton("Reset to Initial Zone");
  resetZonw->setObjectName("resetZonw");
  grayScale = MakeCheckBox(current, "Gray Scale", "grayScale");
  currentGrid->addWidget(resetZonw, 1, 0, 1, 4, Qt::AlignLeft);
  currentGrid->addWidget(grayScale, 2, 0, 1, 4);
  drawWhiteOnBlack = MakeCheckBox(current, "Draw White Spots / Black Background", "drawWhiteOnBlack");
  currentGrid->addWidget(drawWhiteOnBlack, 4, 0, 1, 4);
  auto* colors = new QGroupBox("Colors");
  auto* colorGrid = new QGridLayout(colors);
  spotColor = AddColorRow(colorGrid, 0, "Spot Color", "spotColor", 0);
  lineColor = AddColorRow(colorGrid, 0, "Kikuchi Line Color", "lineColor", 2);
  cbedLineColor = AddColorRow(colorGrid, 1, "CBED Line Color", "cbedLineColor", 0);
  textColor = AddColorRow(colorGrid, 1, "Text Color", "textColor", 2);
  windowColor = AddColorRow(colorGrid, 2, "Window Color", "windowColor", 0);
  colorGrid->setColumnStretch(1, 1);
  colorGrid->setColumnStretch(3, 1);
  currentGrid->addWidget(colors, 3, 0, 1, 4);

  auto* settings = new QGroupBox("Settings");
  auto* settingsGrid = new QGridLayout(settings);
  cameraLength = AddFieldRow(settingsGrid, 0, "Camera Length [mm]", "cameraLength", 80);
  voltage = AddFieldRow(settingsGrid, 1, "Microscope Voltage [kV]", "voltage", 80);
  diskRadius = AddFieldRow(settingsGrid, 2, "Disk Radius [1/A]", "diskRadius", 80);
  maxExcitationError = AddFieldRow(settingsGrid, 3, "Max. Excitation Error  [1/A]", "maxExcitationError", 80);
  maxGVector = AddFieldRow(settingsGrid, 4, "Maximum G-Vector [1/A]", "maxGVector", 80);
  minStructureFactor = AddFieldRow(settingsGrid, 5, "Minimum Structure Factor", "minStructureFactor", 80);
  for (QLineEdit* field : {cameraLength, voltage, diskRadius, maxExcitationError, maxGVector, minStructureFactor})
    field->setMinimumWidth(80);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setFont(large);

  LayOutPatternForm(this, initial, options, current, settings, buttonBox);

  for (QLineEdit* field : zone)
    connect(field, &QLineEdit::textChanged, this, &TKCBEDPatternOptionsDialog::zoneAxisChanged);
  connect(drawKikuchiLines, &QCheckBox::toggled, this, &TKCBEDPatternOptionsDialog::drawKikuchiLinesToggled);
  connect(showDSpacings, &QCheckBox::toggled, this, &TKCBEDPatternOptionsDialog::showDSpacingsToggled);
  ConnectClick(resetZonw, this, &TKCBEDPatternOptionsDialog::resetZoneAxis);
  // The three descriptions of the tilt follow each other.
  const FieldRange zoneRange = ZoneIndexRange(), tiltRange = TiltAngleRange();
  LinkFields({{rotationTheta, tiltRange}, {rotationPhi, AzimuthRange()}},
             {tiltDirectionH, tiltDirectionK, tiltDirectionL, rotationX, rotationY}, [this] { rotationEdited(); });
  LinkFields({{tiltDirectionH, zoneRange}, {tiltDirectionK, zoneRange}, {tiltDirectionL, zoneRange}},
             {rotationTheta, rotationPhi, rotationX, rotationY}, [this] { tiltDirectionEdited(); });
  LinkFields({{rotationX, tiltRange}, {rotationY, tiltRange}},
             {tiltDirectionH, tiltDirectionK, tiltDirectionL, rotationTheta, rotationPhi},
             [this] { rotationXYEdited(); });
  connect(buttonBox, &QDialogButtonBox::accepted, this, &TKCBEDPatternOptionsDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// ---- the tilt conversions ----

BeamTiltFrame TKCBEDPatternOptionsDialog::Frame() const {
  return BeamTiltFrame{lattice, mWorkingZone, mWorkingXAxis, double(lattice->mWavelength)};
}

void TKCBEDPatternOptionsDialog::CalculateTiltPhiThetaAngles(TVector& t, double& theta, double& phi) {
  Frame().ThetaPhi(t, theta, phi);
}
void TKCBEDPatternOptionsDialog::CalculatePhiThetaTiltDirection(double theta, double phi, TVector& t) {
  t = Frame().FromThetaPhi(theta, phi);
}
void TKCBEDPatternOptionsDialog::CalculateTiltXYAngles(TVector& t, double& rotX, double& rotY) {
  Frame().Rotations(t, rotX, rotY);
}
void TKCBEDPatternOptionsDialog::CalculateXYTiltDirection(double rotX, double rotY, TVector& t) {
  t = Frame().FromRotations(rotX, rotY);
}

void TKCBEDPatternOptionsDialog::ShowTiltDirection(const TVector& t) {
  tiltDirectionH->setText(Fixed(t.x, 4));
  tiltDirectionK->setText(Fixed(t.y, 4));
  tiltDirectionL->setText(Fixed(t.z, 4));
}

void TKCBEDPatternOptionsDialog::ShowRotations(double rotX, double rotY) {
  rotationX->setText(Fixed(rotX, 2));
  rotationY->setText(Fixed(rotY, 2));
}

// ---- filling ----

void TKCBEDPatternOptionsDialog::initialize() {
  TRecipLattice& p = *lattice;
  mWorkingSpotColor = p.mSpotColor;
  mWorkingLineColor = p.mLineColor;
  mWorkingTextColor = p.mTextColor;
  mWorkingWindowColor = p.mWindowColor;
  mWorkingCBEDLineColor = p.mCBEDLineColor;
  mWorkingZone = p.mZoneAxis;
  mWritten.WriteIndices(zone, p.mZoneAxis);
  mWritten.WriteIndices(xaxis, p.mXDirection);
  // The zone texts ran zoneAxisChanged; the pattern's own values follow.
  mWorkingZone = p.mZoneAxis;
  mWorkingTiltDirection = p.mTiltDirection;
  mWorkingXAxis = p.mXDirection;
  mWorkingRotationX = p.mRotationX;
  mWorkingRotationY = p.mRotationY;
  mWorkingTheta = p.mTiltTheta;
  mWorkingPhi = p.mTiltPhi;
  CalculateTiltXYAngles(mWorkingTiltDirection, mWorkingRotationX, mWorkingRotationY);
  mWritten.Write(rotationTheta, Fixed(mWorkingTheta, 2), TiltAngleRange());
  mWritten.Write(rotationPhi, Fixed(mWorkingPhi, 2), AzimuthRange());
  mWritten.Write(rotationX, Fixed(mWorkingRotationX, 2), TiltAngleRange());
  mWritten.Write(rotationY, Fixed(mWorkingRotationY, 2), TiltAngleRange());
  mWritten.Write(tiltDirectionH, Fixed(mWorkingTiltDirection.x, 4), ZoneIndexRange());
  mWritten.Write(tiltDirectionK, Fixed(mWorkingTiltDirection.y, 4), ZoneIndexRange());
  mWritten.Write(tiltDirectionL, Fixed(mWorkingTiltDirection.z, 4), ZoneIndexRange());
  mWritten.Write(cameraLength, GeneralNumber(p.mCameraLength));
  mWritten.Write(voltage, GeneralNumber(p.mVoltage));
  mWritten.Write(diskRadius, GeneralNumber(p.mDiskRadius));
  mWritten.Write(maxExcitationError, GeneralNumber(p.mMaxExcitationError));
  mWritten.Write(maxGVector, GeneralNumber(p.mMaxGVector), Above(0.0));
  mWritten.Write(minStructureFactor, GeneralNumber(p.mMinStructureFactor));

  indexDiffractionSpots->setChecked(p.mIndexDiffractionSpots);
  ShowDSpacingChoice(p, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  indexHOLZLines->setChecked(p.mIndexHOLZLines);
  ShowKikuchiChoice(p, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  grayScale->setChecked(p.mGrayScale);
  drawWhiteOnBlack->setChecked(p.mDrawWhiteOnBlack);

  spotColor->setColor(mWorkingSpotColor);
  lineColor->setColor(mWorkingLineColor);
  cbedLineColor->setColor(mWorkingCBEDLineColor);
  textColor->setColor(mWorkingTextColor);
  windowColor->setColor(mWorkingWindowColor);
  connect(spotColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeSpotColor,
          Qt::UniqueConnection);
  connect(lineColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeLineColor,
          Qt::UniqueConnection);
  connect(textColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeTextColor,
          Qt::UniqueConnection);
  connect(cbedLineColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeCBEDLineColor,
          Qt::UniqueConnection);
  connect(windowColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeWindowColor,
          Qt::UniqueConnection);

  TVector present;
  p.GetCurrentIntZoneAxis(present);
  currentZone->setText(ZoneText(present));
  mOrientationEdited = false;
  mInitialZone = p.mZoneAxis;
}

// ---- slots ----

void TKCBEDPatternOptionsDialog::zoneAxisChanged(const QString&) {
  mWorkingZone = TVector{zone[0]->text().toFloat(), zone[1]->text().toFloat(), zone[2]->text().toFloat(), 0.0};
  mWorkingXAxis = ShowShortestGInZone(*lattice, mWorkingZone, xaxis[0], xaxis[1], xaxis[2]);
  resetRotations();
}

void TKCBEDPatternOptionsDialog::resetRotations() {
  mWorkingRotationX = mWorkingRotationY = mWorkingTheta = mWorkingPhi = 0.0;
  mWorkingTiltDirection.x = mWorkingTiltDirection.y = mWorkingTiltDirection.z = 0.0;
  for (QLineEdit* field :
       {rotationTheta, rotationPhi, tiltDirectionH, tiltDirectionK, tiltDirectionL, rotationX, rotationY})
    field->setText(GeneralNumber(0.0));
}

// Each runs once every text it is derived from holds a number its field
// takes (LinkFields); OK refuses a field typed beyond its range.
void TKCBEDPatternOptionsDialog::tiltDirectionEdited() {
  TVector t{*NumberOfText(tiltDirectionH->text()), *NumberOfText(tiltDirectionK->text()),
            *NumberOfText(tiltDirectionL->text()), 0.0};
  mWorkingTiltDirection = t;
  CalculateTiltPhiThetaAngles(t, mWorkingTheta, mWorkingPhi);
  rotationTheta->setText(Fixed(mWorkingTheta, 2));
  rotationPhi->setText(Fixed(mWorkingPhi, 2));
  CalculateTiltXYAngles(t, mWorkingRotationX, mWorkingRotationY);
  ShowRotations(mWorkingRotationX, mWorkingRotationY);
  mOrientationEdited = true;
}

void TKCBEDPatternOptionsDialog::rotationEdited() {
  mWorkingTheta = *NumberOfText(rotationTheta->text());
  mWorkingPhi = *NumberOfText(rotationPhi->text());
  TVector t;
  CalculatePhiThetaTiltDirection(mWorkingTheta, mWorkingPhi, t);
  mWorkingTiltDirection = t;
  ShowTiltDirection(t);
  CalculateTiltXYAngles(t, mWorkingRotationX, mWorkingRotationY);
  ShowRotations(mWorkingRotationX, mWorkingRotationY);
  mOrientationEdited = true;
}

void TKCBEDPatternOptionsDialog::rotationXYEdited() {
  const double rotX = *NumberOfText(rotationX->text()), rotY = *NumberOfText(rotationY->text());
  mWorkingRotationX = rotX;
  mWorkingRotationY = rotY;
  TVector t;
  CalculateXYTiltDirection(rotX, rotY, t);
  mWorkingTiltDirection = t;
  ShowTiltDirection(t);
  if (rotX != 0.0 && rotY == 0.0) {
    mWorkingTheta = std::fabs(rotX);
    mWorkingPhi = rotX > 0.0 ? 90.0 : -90.0;
  } else if (rotX == 0.0 && rotY != 0.0) {
    mWorkingTheta = std::fabs(rotY);
    mWorkingPhi = rotY > 0.0 ? 180.0 : 0.0;
  } else {
    CalculateTiltPhiThetaAngles(t, mWorkingTheta, mWorkingPhi);
  }
  rotationTheta->setText(Fixed(mWorkingTheta, 2));
  rotationPhi->setText(Fixed(mWorkingPhi, 2));
  mOrientationEdited = true;
}

void TKCBEDPatternOptionsDialog::drawKikuchiLinesToggled(bool on) {
  KikuchiLinesToggled(*lattice, on, includeHOLZLines, indexKikuchiLines);
}

void TKCBEDPatternOptionsDialog::showDSpacingsToggled(bool on) {
  DSpacingsToggled(*lattice, on, dspacingRealUnits, dspacingReciprocaUnits);
}

void TKCBEDPatternOptionsDialog::changeSpotColor(QColor color) {
  TakeWorkingColor(color, &mWorkingSpotColor, &lattice->mSpotColorChanged);
}
void TKCBEDPatternOptionsDialog::changeLineColor(QColor color) {
  TakeWorkingColor(color, &mWorkingLineColor, &lattice->mLineColorChanged);
}
void TKCBEDPatternOptionsDialog::changeTextColor(QColor color) {
  TakeWorkingColor(color, &mWorkingTextColor, &lattice->mTextColorChanged);
}
void TKCBEDPatternOptionsDialog::changeCBEDLineColor(QColor color) {
  TakeWorkingColor(color, &mWorkingCBEDLineColor, &lattice->mCBEDLineColorChanged);
}
void TKCBEDPatternOptionsDialog::changeWindowColor(QColor color) {
  TakeWorkingColor(color, &mWorkingWindowColor, &lattice->mWindowColorChanged);
}

void TKCBEDPatternOptionsDialog::resetZoneAxis() {
  TRecipLattice& p = *lattice;
  currentZone->setText(ZoneText(mInitialZone));
  const TVector x = p.mXDirection;
  p.SetSpotPatternZoneAxis(p.mZoneAxis);
  if (p.mTiltDirection.length() > 0.0) p.CalculateThetaPhiFromTiltDirection(p.mTiltDirection, p.mTiltTheta, p.mTiltPhi);
  const TVector& z = p.mZoneAxis;
  if (float(x.x * z.x + x.y * z.y + x.z * z.z) == 0.0f) p.OrientSpotPattern(x);
  p.mRotationX = p.mRotationY = p.mTiltTheta = p.mTiltPhi = 0.0;
  p.UpdateWindow();
  mOrientationEdited = true;
}

// ---- OK ----

void TKCBEDPatternOptionsDialog::collectInput() {
  TRecipLattice& p = *lattice;
  const float gMax = p.mMaxGVector;
  const double rotX = p.mRotationX, rotY = p.mRotationY;
  const TVector zoneAxis = p.mZoneAxis, xDirection = p.mXDirection;

  mWritten.ReadIndices(zone, p.mZoneAxis);
  mWritten.ReadIndices(xaxis, p.mXDirection);
  p.mTiltTheta = mWritten.Read(rotationTheta, p.mTiltTheta);
  p.mTiltPhi = mWritten.Read(rotationPhi, p.mTiltPhi);
  p.mRotationX = mWritten.Read(rotationX, p.mRotationX);
  p.mRotationY = mWritten.Read(rotationY, p.mRotationY);
  p.mCameraLength = mWritten.Read(cameraLength, p.mCameraLength);
  p.mVoltage = mWritten.Read(voltage, p.mVoltage);
  p.mDiskRadius = mWritten.Read(diskRadius, p.mDiskRadius);
  p.mMaxExcitationError = mWritten.Read(maxExcitationError, p.mMaxExcitationError);
  if (mWritten.Edited(maxGVector)) p.mMaxGVector = std::min(8.0f, FieldNumber(maxGVector->text()));
  p.mMinStructureFactor = mWritten.Read(minStructureFactor, p.mMinStructureFactor);

  p.mIndexDiffractionSpots = indexDiffractionSpots->isChecked();
  StoreDSpacingChoice(p, showDSpacings, dspacingReciprocaUnits);
  p.mIndexHOLZLines = indexHOLZLines->isChecked();
  StoreKikuchiChoice(p, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  p.mGrayScale = grayScale->isChecked();
  p.mDrawWhiteOnBlack = drawWhiteOnBlack->isChecked();

  p.mSpotColor = mWorkingSpotColor;
  p.mLineColor = mWorkingLineColor;
  p.mTextColor = mWorkingTextColor;
  p.mWindowColor = mWorkingWindowColor;
  p.mCBEDLineColor = mWorkingCBEDLineColor;
  ApplyWhiteOnBlack(p, &p.mSpotColor, &p.mSpotColorChanged);
  p.mShowLabelValues = p.mShowDSpacings || p.mIncludeStructureFactors;
  p.mWavelength = PatternWavelength(p.mVoltage);
  if (!(p.mMaxGVector == gMax) || p.TableStopped()) p.ReCalculate();

  auto moved = [](const TVector& a, const TVector& b) {
    return std::fabs(a.x - b.x) > 1e-5 || std::fabs(a.y - b.y) > 1e-5 || std::fabs(a.z - b.z) > 1e-5;
  };
  if (mOrientationEdited || moved(p.mZoneAxis, zoneAxis) || moved(p.mXDirection, xDirection) ||
      p.mRotationX != rotX || p.mRotationY != rotY) {
    mWorkingXAxis = SetZoneKeepingXAxis(p);
    mWorkingZone = p.mZoneAxis;
    CalculatePhiThetaTiltDirection(p.mTiltTheta, p.mTiltPhi, p.mTiltDirection);
    p.CalculateThetaPhiFromTiltDirection(p.mTiltDirection, p.mTiltTheta, p.mTiltPhi);
  }
  mInitialZone = p.mZoneAxis;
}

void TKCBEDPatternOptionsDialog::accept() {
  // A refusal keeps the dialog open with the keyboard in the refused field.
  if (!mWritten.FieldsHoldNumbers()) return;
  collectInput();
  QDialog::accept();
}
