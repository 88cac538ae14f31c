#include "crystal/ui/TReciprocalPatternOptionsDialog.h"

#include "gui/FormWidgets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/TColorButton.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TRecipLattice.h"

TReciprocalPatternOptionsDialog::TReciprocalPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent)
    : QDialog(parent) {
  mLattice = lattice;
  buildForm();
  initialize();
}

void TReciprocalPatternOptionsDialog::buildForm() {
  setWindowTitle("SAD Pattern Options");
  QFont font = this->font();
  font.setPointSize(11);
  setFont(font);
  // Wider than the 691 pixels of the original form: the captions need it in
  // the fonts of a Linux desktop.
  setFixedSize(890, 263);
  QFont large = font;
  large.setPointSize(13);

  auto* settings = new QGroupBox("Settings");
  settings->setObjectName("groupBox_5");
  settings->setMaximumWidth(365);
  auto* grid = new QGridLayout(settings);
  auto* unit = new QLabel(" [1/A]");
  unit->setObjectName("label_17");
  grid->addWidget(unit, 0, 2);
  diskRadius = AddFieldRow(grid, 1, "Central Disk Radius [px]", "diskRadius", 60);
  diskRadius2 = new QLineEdit;
  diskRadius2->setObjectName("diskRadius2");
  diskRadius2->setReadOnly(true);
  diskRadius2->setMaximumWidth(60);
  diskRadius2->setAlignment(Qt::AlignRight);
  grid->addWidget(diskRadius2, 1, 2);
  lockDiskRadius = MakeCheckBox(settings, "Lock", "lockDiskRadius");
  lockDiskRadius->setLayoutDirection(Qt::RightToLeft);
  grid->addWidget(lockDiskRadius, 2, 1, 1, 2, Qt::AlignLeft);
  maxExcitationError = AddFieldRow(grid, 3, "Max. Excitation Error  [1/A]", "maxExcitationError", 60);
  maxGVector = AddFieldRow(grid, 4, "Maximum G-Vector [1/A]", "maxGVector", 60);
  minStructureFactor = AddFieldRow(grid, 5, "Minimum Structure Factor", "minStructureFactor", 60);
  grid->setVerticalSpacing(2);
  for (QLineEdit* field : {diskRadius, maxExcitationError, maxGVector, minStructureFactor, diskRadius2})
    field->setMinimumWidth(60);

  auto* options = new QGroupBox("Options");
  options->setObjectName("groupBox_3");
  auto* optionsGrid = new QGridLayout(options);
  optionsGrid->setVerticalSpacing(2);
  indexDiffractionSpots = MakeCheckBox(options, "Index Diffraction Spots", "indexDiffractionSpots");
  includeStructureFactors = MakeCheckBox(options, "Include Structure Factors", "includeStructureFactors");
  MakeDSpacingChoice(options, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  MakeKikuchiChoice(options, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  // Left: indexing and d-spacings; right: Kikuchi lines above the colours.
  optionsGrid->addWidget(indexDiffractionSpots, 0, 0, 1, 2);
  optionsGrid->addWidget(includeStructureFactors, 1, 0, 1, 2);
  optionsGrid->addWidget(showDSpacings, 2, 0, 1, 2);
  optionsGrid->addWidget(dspacingRealUnits, 3, 1);
  optionsGrid->addWidget(dspacingReciprocaUnits, 4, 1);
  optionsGrid->addWidget(drawKikuchiLines, 0, 2, 1, 2);
  optionsGrid->addWidget(includeHOLZLines, 1, 3);
  optionsGrid->addWidget(indexKikuchiLines, 2, 3);
  optionsGrid->setColumnMinimumWidth(0, 16);
  optionsGrid->setColumnMinimumWidth(2, 16);
  auto* colors = new QGroupBox("Colors");
  colors->setObjectName("groupBox");
  auto* colorGrid = new QGridLayout(colors);
  colorGrid->setVerticalSpacing(0);
  colorGrid->setContentsMargins(6, 2, 6, 2);
  spotColor = AddColorRow(colorGrid, 0, "  Spot Color", "spotColor", 0);
  textColor = AddColorRow(colorGrid, 1, "  Text Color", "textColor", 0);
  lineColor = AddColorRow(colorGrid, 2, "  Kikuchi Line Color", "lineColor", 0);
  colorGrid->setColumnStretch(1, 1);
  optionsGrid->addWidget(colors, 3, 2, 2, 2);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setFont(large);

  auto* columns = new QHBoxLayout;
  columns->addWidget(settings);
  columns->addWidget(options);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttonBox);

  TabOrderFollowsLayout(this);

  connect(showDSpacings, &QCheckBox::toggled, this, &TReciprocalPatternOptionsDialog::showDSpacingsToggled);
  connect(drawKikuchiLines, &QCheckBox::toggled, this, &TReciprocalPatternOptionsDialog::drawKikuchiLinesToggled);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &TReciprocalPatternOptionsDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TReciprocalPatternOptionsDialog::initialize() {
  TRecipLattice& p = *mLattice;
  mWorkingSpotColor = p.mSpotColor;
  mWorkingLineColor = p.mLineColor;
  mWorkingTextColor = p.mTextColor;
  mWritten.Write(diskRadius, QString::number(inear(p.mDiskRadius)));
  diskRadius2->setText(QString::number(double(p.mDiskRadius / p.mCameraLength), 'g', 3));
  mWritten.Write(maxExcitationError, GeneralNumber(p.mMaxExcitationError));
  mWritten.Write(maxGVector, GeneralNumber(p.mMaxGVector), Above(0.0));
  mWritten.Write(minStructureFactor, GeneralNumber(p.mMinStructureFactor));
  indexDiffractionSpots->setChecked(p.mIndexDiffractionSpots);
  includeStructureFactors->setChecked(p.mIncludeStructureFactors);
  ShowDSpacingChoice(p, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  ShowKikuchiChoice(p, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  lockDiskRadius->setChecked(p.mLockDiskRadius);
  spotColor->setColor(mWorkingSpotColor);
  connect(spotColor, &TColorButton::modified, this, &TReciprocalPatternOptionsDialog::changeSpotColor,
          Qt::UniqueConnection);
  lineColor->setColor(mWorkingLineColor);
  connect(lineColor, &TColorButton::modified, this, &TReciprocalPatternOptionsDialog::changeLineColor,
          Qt::UniqueConnection);
  textColor->setColor(mWorkingTextColor);
  connect(textColor, &TColorButton::modified, this, &TReciprocalPatternOptionsDialog::changeTextColor,
          Qt::UniqueConnection);
}

void TReciprocalPatternOptionsDialog::drawKikuchiLinesToggled(bool on) {
  KikuchiLinesToggled(*mLattice, on, includeHOLZLines, indexKikuchiLines);
}

void TReciprocalPatternOptionsDialog::showDSpacingsToggled(bool on) {
  DSpacingsToggled(*mLattice, on, dspacingRealUnits, dspacingReciprocaUnits);
}

// The colour flags wait for OK here: a changed colour sets its flag then.
void TReciprocalPatternOptionsDialog::changeLineColor(QColor color) { TakeWorkingColor(color, &mWorkingLineColor); }
void TReciprocalPatternOptionsDialog::changeTextColor(QColor color) { TakeWorkingColor(color, &mWorkingTextColor); }
void TReciprocalPatternOptionsDialog::changeSpotColor(QColor color) { TakeWorkingColor(color, &mWorkingSpotColor); }

void TReciprocalPatternOptionsDialog::accept() {
  // A refusal keeps the dialog open with the keyboard in the refused field.
  if (!mWritten.FieldsHoldNumbers()) return;
  TRecipLattice& p = *mLattice;
  const float gMax = p.mMaxGVector;
  if (mWritten.Edited(diskRadius)) {
    const float radius = FieldNumber(diskRadius->text());
    if (radius > 0.0f) {
      // The spot-size setting scales with the pixel radius asked for; an
      // old radius of 0 gives no ratio and leaves it as it is.
      if (p.mDiskRadius > 0.0f) p.mConvergenceAngle = radius / p.mDiskRadius * p.mConvergenceAngle;
      p.mDiskRadius = radius;
    } else {
      InterfaceBeep();  // a central spot of no size is refused
    }
  }
  p.mMaxExcitationError = mWritten.Read(maxExcitationError, p.mMaxExcitationError);
  p.mMaxGVector = mWritten.Read(maxGVector, p.mMaxGVector);
  p.mMinStructureFactor = mWritten.Read(minStructureFactor, p.mMinStructureFactor);
  p.mIndexDiffractionSpots = indexDiffractionSpots->isChecked();
  p.mIncludeStructureFactors = includeStructureFactors->isChecked();
  StoreDSpacingChoice(p, showDSpacings, dspacingReciprocaUnits);
  StoreKikuchiChoice(p, drawKikuchiLines, includeHOLZLines, indexKikuchiLines);
  p.mLockDiskRadius = lockDiskRadius->isChecked();
  StoreChangedColor(&p.mSpotColor, &p.mSpotColorChanged, mWorkingSpotColor);
  StoreChangedColor(&p.mLineColor, &p.mLineColorChanged, mWorkingLineColor);
  StoreChangedColor(&p.mTextColor, &p.mTextColorChanged, mWorkingTextColor);
  p.mShowLabelValues = p.mShowDSpacings ? true : p.mIncludeStructureFactors;
  if (!(p.mMaxGVector == gMax) || p.TableStopped()) p.ReCalculate();
  QDialog::accept();
}
