#include "crystal/ui/TSADPatternOptionsDialog.h"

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

#include "gui/ButtonGate.h"
#include "core/drawing/TColorButton.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TRecipLattice.h"

TSADPatternOptionsDialog::TSADPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent) : QDialog(parent) {
  mWorkingSpotColor = mWorkingLineColor = mWorkingTextColor = mWorkingWindowColor = TRGBColor{0, 0, 0, 1};
  mInitialZone = TVector{};
  mLattice = lattice;
  buildForm();
  initialize();
}

void TSADPatternOptionsDialog::buildForm() {
  setWindowTitle("SAD Pattern Options");
  QFont font = this->font();
  font.setPointSize(11);
  setFont(font);
  // A little wider than the 642 pixels of the original form: the captions
  // need it in the fonts of a Linux desktop.
  resize(700, 452);
  setMinimumSize(600, 452);
  setMaximumSize(760, 452);

  // Initial Settings: zone, x axis, the initial rotations.
  auto* initial = new QGroupBox("Initial Settings");
  initial->setObjectName("groupBox");
  auto* initialGrid = new QGridLayout(initial);
  AddIndexRow(initialGrid, 0, "Zone Axis [uvw] ", "label_3", {"zoneU", "zoneV", "zoneW"}, 48, zone);
  AddIndexRow(initialGrid, 1, "x-axis [hkl]", "label_4", {"xaxisH", "xaxisK", "xaxisL"}, 48, xaxis);
  auto* rotations = new QGroupBox("Initial Rotation [Degrees]");
  rotations->setObjectName("groupBox_2");
  auto* rotationGrid = new QGridLayout(rotations);
  rotationX = AddFieldRow(rotationGrid, 0, "about x", "rotationX", 0);
  rotationY = AddFieldRow(rotationGrid, 0, "about y", "rotationY", 0, 2);
  initialGrid->addWidget(rotations, 2, 0, 1, 4);

  // Options: what is drawn.
  auto* options = new QGroupBox("Options");
  options->setObjectName("groupBox_3");
  auto* optionsColumn = new QVBoxLayout(options);
  optionsColumn->setSpacing(2);
  indexDiffractionSpots = MakeCheckBox(options, "Index Diffraction Spots", "indexDiffractionSpots");
  includeStructureFactors = MakeCheckBox(options, "Include Structure Factors", "includeStructureFactors");
  MakeDSpacingChoice(options, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  MakeKikuchiChoice(options, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  // Each dependent box indented below the one it depends on.
  optionsColumn->addWidget(indexDiffractionSpots);
  optionsColumn->addWidget(includeStructureFactors);
  optionsColumn->addWidget(showDSpacings);
  AddIndented(optionsColumn, dspacingRealUnits);
  AddIndented(optionsColumn, dspacingReciprocaUnits);
  optionsColumn->addWidget(drawKikuchiLines);
  AddIndented(optionsColumn, includeHOLZLines);
  AddIndented(optionsColumn, indexKikuchiLines);

  // Current Settings: the present zone and the colours.
  auto* current = new QGroupBox("Current Settings");
  current->setObjectName("groupBoxCurrentSettings");
  auto* currentGrid = new QGridLayout(current);
  auto* zoneCaption = new QLabel("Zone Axis [uvw]");
  zoneCaption->setObjectName("label_5");
  currentZone = new QLabel("[ 0, 0, 1 ]");
  currentZone->setObjectName("currentZone");
  resetZonw = new QPushButton("Reset to Initial Zone");
  resetZonw->setObjectName("resetZonw");
  grayScale = MakeCheckBox(current, "Gray Scale", "grayScale");
  drawWhiteOnBlack = MakeCheckBox(current, "Draw White Spots / Black Background", "drawWhiteOnBlack");
  currentGrid->addWidget(zoneCaption, 0, 0, 1, 2);
  currentGrid->addWidget(currentZone, 0, 2, 1, 2);
  currentGrid->addWidget(resetZonw, 1, 0, 1, 4, Qt::AlignLeft);
  spotColor = AddColorRow(currentGrid, 2, "Spot Color", "spotColor", 0);
  lineColor = AddColorRow(currentGrid, 2, "Kikuchi Line Color", "lineColor", 2);
  textColor = AddColorRow(currentGrid, 3, "Text Color", "textColor", 0);
  windowColor = AddColorRow(currentGrid, 3, "Window Color", "windowColor", 2);
  currentGrid->addWidget(grayScale, 4, 0, 1, 4);
  currentGrid->addWidget(drawWhiteOnBlack, 5, 0, 1, 4);
  currentGrid->setColumnStretch(1, 1);
  currentGrid->setColumnStretch(3, 1);

  // Settings: the microscope values, two with their locks.
  auto* settings = new QGroupBox("Settings");
  settings->setObjectName("groupBox_5");
  auto* settingsGrid = new QGridLayout(settings);
  lockCameraLength = MakeCheckBox(settings, "Lock", "lockCameraLength");
  lockDiskRadius = MakeCheckBox(settings, "Lock", "lockDiskRadius");
  settingsGrid->addWidget(lockCameraLength, 0, 0);
  cameraLength = AddFieldRow(settingsGrid, 0, "Camera Length [mm]", "cameraLength", 80, 1);
  voltage = AddFieldRow(settingsGrid, 1, "Microscope Voltage [kV]", "voltage", 80, 1);
  settingsGrid->addWidget(lockDiskRadius, 2, 0);
  diskRadius = AddFieldRow(settingsGrid, 2, "Divergence Angle [mrad]", "diskRadius", 80, 1);
  maxExcitationError = AddFieldRow(settingsGrid, 3, "Max. Excitation Error  [1/A]", "maxExcitationError", 80, 1);
  maxGVector = AddFieldRow(settingsGrid, 4, "Maximum G-Vector [1/A]", "maxGVector", 80, 1);
  minStructureFactor = AddFieldRow(settingsGrid, 5, "Minimum Structure Factor", "minStructureFactor", 80, 1);
  for (QLineEdit* field : {cameraLength, voltage, diskRadius, maxExcitationError, maxGVector, minStructureFactor})
    field->setMinimumWidth(64);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttonBox->setObjectName("buttonBox");
  QFont buttonFont = font;
  buttonFont.setPointSize(13);
  buttonBox->setFont(buttonFont);

  LayOutPatternForm(this, initial, options, current, settings, buttonBox, 1);

  QWidget* order[] = {zone[0],    zone[1],      zone[2],    xaxis[0],           xaxis[1],   xaxis[2],
                      rotationX,  rotationY,    cameraLength, voltage,          diskRadius, maxExcitationError,
                      maxGVector, minStructureFactor};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  for (QLineEdit* field : zone) {
    connect(field, &QLineEdit::textChanged, this, &TSADPatternOptionsDialog::zoneAxisChanged);
    connect(field, &QLineEdit::textEdited, this, &TSADPatternOptionsDialog::zoneAxisEdited);
  }
  connect(showDSpacings, &QCheckBox::toggled, this, &TSADPatternOptionsDialog::showDSpacingsToggled);
  connect(drawKikuchiLines, &QCheckBox::toggled, this, &TSADPatternOptionsDialog::drawKikuchiLinesToggled);
  ConnectClick(resetZonw, this, &TSADPatternOptionsDialog::resetZoneAxis);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &TSADPatternOptionsDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TSADPatternOptionsDialog::initialize() {
  TRecipLattice& p = *mLattice;
  mWorkingSpotColor = p.mSpotColor;
  mWorkingLineColor = p.mLineColor;
  mWorkingTextColor = p.mTextColor;
  mWorkingWindowColor = p.mWindowColor;
  mInitialZone = p.mZoneAxis;
  // Each zone text fires zoneAxisChanged, which proposes an x axis; the
  // pattern's own x axis is written after them.
  mWritten.WriteIndices(zone, p.mZoneAxis);
  mWritten.Write(rotationX, GeneralNumber(p.mRotationX));
  mWritten.Write(rotationY, GeneralNumber(p.mRotationY));
  mWritten.WriteIndices(xaxis, p.mXDirection);
  mWritten.Write(cameraLength, GeneralNumber(p.mCameraLength));
  mWritten.Write(voltage, GeneralNumber(p.mVoltage));
  mWritten.Write(diskRadius, GeneralNumber(p.mConvergenceAngle));
  mWritten.Write(maxExcitationError, GeneralNumber(p.mMaxExcitationError));
  mWritten.Write(maxGVector, GeneralNumber(p.mMaxGVector), Above(0.0));
  mWritten.Write(minStructureFactor, GeneralNumber(p.mMinStructureFactor));

  indexDiffractionSpots->setChecked(p.mIndexDiffractionSpots);
  includeStructureFactors->setChecked(p.mIncludeStructureFactors);
  grayScale->setChecked(p.mGrayScale);
  drawWhiteOnBlack->setChecked(p.mDrawWhiteOnBlack);
  lockCameraLength->setChecked(p.mLockCameraLength);
  lockDiskRadius->setChecked(p.mLockDiskRadius);
  ShowDSpacingChoice(p, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  ShowKikuchiChoice(p, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);

  spotColor->setColor(mWorkingSpotColor);
  lineColor->setColor(mWorkingLineColor);
  textColor->setColor(mWorkingTextColor);
  windowColor->setColor(mWorkingWindowColor);
  connect(spotColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeSpotColor, Qt::UniqueConnection);
  connect(lineColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeLineColor, Qt::UniqueConnection);
  connect(textColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeTextColor, Qt::UniqueConnection);
  connect(windowColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeWindowColor,
          Qt::UniqueConnection);

  TVector present;
  p.GetCurrentIntZoneAxis(present);
  currentZone->setText(QString::asprintf("[%d,%d,%d]", inear(present.x), inear(present.y), inear(present.z)));
  mZoneReset = false;
}

void TSADPatternOptionsDialog::zoneAxisChanged(const QString&) {
  const TVector axis{zone[0]->text().toFloat(), zone[1]->text().toFloat(), zone[2]->text().toFloat(), 0.0};
  ShowShortestGInZone(*mLattice, axis, xaxis[0], xaxis[1], xaxis[2]);
}

void TSADPatternOptionsDialog::zoneAxisEdited(const QString&) {
  // The initial rotations belonged to the zone that was there before.
  rotationX->setText("0.0");
  rotationY->setText("0.0");
}

void TSADPatternOptionsDialog::resetZoneAxis() {
  currentZone->setText(ZoneText(mInitialZone));
  TVector x = mLattice->mXDirection;
  TVector axis = mLattice->mZoneAxis;
  mLattice->SetSpotPatternZoneAxis(axis);
  const TVector& z = mLattice->mZoneAxis;
  if (z.x * x.x + z.y * x.y + z.z * x.z == 0.0) mLattice->OrientSpotPattern(x);
  rotationX->setText("0.0");
  rotationY->setText("0.0");
  mLattice->mRotationX = mLattice->mRotationY = 0.0;
  mLattice->UpdateWindow();
  mZoneReset = true;
}

void TSADPatternOptionsDialog::drawKikuchiLinesToggled(bool on) {
  KikuchiLinesToggled(*mLattice, on, includeHOLZLines, indexKikuchiLines);
}

void TSADPatternOptionsDialog::showDSpacingsToggled(bool on) {
  DSpacingsToggled(*mLattice, on, dspacingRealUnits, dspacingReciprocaUnits);
}

void TSADPatternOptionsDialog::changeSpotColor(QColor color) {
  TakeWorkingColor(color, &mWorkingSpotColor, &mLattice->mSpotColorChanged);
}
void TSADPatternOptionsDialog::changeLineColor(QColor color) {
  TakeWorkingColor(color, &mWorkingLineColor, &mLattice->mLineColorChanged);
}
void TSADPatternOptionsDialog::changeTextColor(QColor color) {
  TakeWorkingColor(color, &mWorkingTextColor, &mLattice->mTextColorChanged);
}
void TSADPatternOptionsDialog::changeWindowColor(QColor color) {
  TakeWorkingColor(color, &mWorkingWindowColor, &mLattice->mWindowColorChanged);
}

void TSADPatternOptionsDialog::accept() {
  // A refusal keeps the dialog open with the keyboard in the refused field.
  if (!mWritten.FieldsHoldNumbers()) return;
  TRecipLattice& p = *mLattice;
  const float gMax = p.mMaxGVector;
  const double rotX = p.mRotationX, rotY = p.mRotationY;
  const TVector zoneAxis = p.mZoneAxis, xDirection = p.mXDirection;

  mWritten.ReadIndices(zone, p.mZoneAxis);
  mWritten.ReadIndices(xaxis, p.mXDirection);
  p.mRotationX = mWritten.Read(rotationX, p.mRotationX);
  p.mRotationY = mWritten.Read(rotationY, p.mRotationY);
  p.mCameraLength = mWritten.Read(cameraLength, p.mCameraLength);
  p.mVoltage = mWritten.Read(voltage, p.mVoltage);
  p.mConvergenceAngle = mWritten.Read(diskRadius, p.mConvergenceAngle);
  p.mMaxExcitationError = mWritten.Read(maxExcitationError, p.mMaxExcitationError);
  if (mWritten.Edited(maxGVector)) p.mMaxGVector = std::min(FieldNumber(maxGVector->text()), 8.0f);
  p.mMinStructureFactor = mWritten.Read(minStructureFactor, p.mMinStructureFactor);

  p.mIndexDiffractionSpots = indexDiffractionSpots->isChecked();
  p.mIncludeStructureFactors = includeStructureFactors->isChecked();
  StoreDSpacingChoice(p, showDSpacings, dspacingReciprocaUnits);
  StoreKikuchiChoice(p, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  p.mGrayScale = grayScale->isChecked();
  p.mDrawWhiteOnBlack = drawWhiteOnBlack->isChecked();
  p.mLockCameraLength = lockCameraLength->isChecked();
  p.mLockDiskRadius = lockDiskRadius->isChecked();

  StoreChangedColor(&p.mSpotColor, &p.mSpotColorChanged, mWorkingSpotColor);
  StoreChangedColor(&p.mLineColor, &p.mLineColorChanged, mWorkingLineColor);
  StoreChangedColor(&p.mTextColor, &p.mTextColorChanged, mWorkingTextColor);
  p.mWindowColor = mWorkingWindowColor;
  ApplyWhiteOnBlack(p, &p.mSpotColor, &p.mSpotColorChanged);
  p.mShowLabelValues = p.mShowDSpacings ? true : p.mIncludeStructureFactors;
  p.mWavelength = PatternWavelength(p.mVoltage);
  if (!(p.mMaxGVector == gMax) || p.TableStopped()) p.ReCalculate();

  if (mZoneReset || p.mZoneAxis != zoneAxis || p.mXDirection != xDirection || float(rotX) != float(p.mRotationX) ||
      float(rotY) != float(p.mRotationY)) {
    SetZoneKeepingXAxis(p);
    if (p.mRotationX != 0.0) p.Rotate(float(p.mRotationX), xAxis);
    if (p.mRotationY != 0.0) p.Rotate(float(p.mRotationY), yAxis);
  }
  QDialog::accept();
}
