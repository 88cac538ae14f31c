#include "crystal/ui/TRingPatternOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/drawing/TColorButton.h"
#include "core/numeric/Messages.h"
#include "crystal/TRecipLattice.h"

namespace {

// A radio button on its own small widget, so that each pair is exclusive.
QRadioButton* Radio(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

TRingPatternOptionsDialog::TRingPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent) : QDialog(parent) {
  mLattice = lattice;
  buildForm();
  initialize();
}

void TRingPatternOptionsDialog::buildForm() {
  setWindowTitle("Ring Pattern Options");
  QFont font = this->font();
  font.setPointSize(11);
  setFont(font);
  resize(595, 340);
  setMinimumSize(500, 300);
  setMaximumSize(595, 357);

  auto* basic = new QGroupBox("Basic Setting");
  basic->setObjectName("groupBox_5");
  auto* basicGrid = new QGridLayout(basic);
  maxGVector = AddFieldRow(basicGrid, 0, "Maximum G-Vector [1/A]", "maxGVector", 60);
  basicGrid->setColumnStretch(0, 1);
  minStructureFactor = AddFieldRow(basicGrid, 1, "Minimum Structure Factor", "minStructureFactor", 60);
  drawCenterSpot = MakeCheckBox(basic, "Draw Center Spot", "drawCenterSpot");
  basicGrid->addWidget(drawCenterSpot, 2, 0, 1, 2);

  auto* colors = new QGroupBox("Colors");
  colors->setObjectName("groupBox");
  auto* colorGrid = new QGridLayout(colors);
  grayScale = MakeCheckBox(colors, "Gray Scale", "grayScale");
  colorGrid->setVerticalSpacing(2);
  colorGrid->addWidget(grayScale, 0, 0, 1, 2);
  lineColor = AddColorRow(colorGrid, 1, "Line Color", "lineColor", 0);
  textColor = AddColorRow(colorGrid, 2, "Text Color", "textColor", 0);
  windowColor = AddColorRow(colorGrid, 3, "Window Color", "windowColor", 0);
  drawWhiteOnBlack = MakeCheckBox(colors, "Draw White Spots / Black Background", "drawWhiteOnBlack");
  colorGrid->addWidget(drawWhiteOnBlack, 4, 0, 1, 2);
  colorGrid->setColumnStretch(1, 1);

  auto* indexing = new QGroupBox("Indexing and Ring Type");
  indexing->setObjectName("groupBox_3");
  auto* column = new QVBoxLayout(indexing);
  drawPartialRings = MakeCheckBox(indexing, "Draw Partial Rings", "drawPartialRings");
  column->addWidget(drawPartialRings);
  // Each exclusive pair shares a parent widget of its own, indented below
  // the box it depends on.
  auto pair = [&](QRadioButton*& first, const char* firstText, const char* firstName, QRadioButton*& second,
                  const char* secondText, const char* secondName, int indent) {
    auto* holder = new QWidget(indexing);
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(indent, 0, 0, 0);
    first = Radio(holder, firstText, firstName);
    second = Radio(holder, secondText, secondName);
    rows->addWidget(first);
    rows->addWidget(second);
    column->addWidget(holder);
  };
  pair(drawArcs, "Arcs", "drawArcs", drawSemiCircles, "Semi-Circles", "drawSemiCircles", 20);
  pair(drawRightSideCircles, "Right Side", "drawRightSideCircles", drawLeftSideCircles, "Left Side",
       "drawLeftSideCircles", 40);
  drawRightSideCircles->setChecked(true);
  indexDiffractionSpots = MakeCheckBox(indexing, "Index Diffraction Rings", "indexDiffractionSpots");
  showDSpacings = MakeCheckBox(indexing, "Show d-spacings", "showDSpacings");
  column->addWidget(indexDiffractionSpots);
  column->addWidget(showDSpacings);
  pair(dspacingRealUnits, "In real units [A]", "dspacingRealUnits", dspacingReciprocaUnits,
       "In reciprocal units [A-1]", "dspacingReciprocaUnits", 20);
  dspacingRealUnits->setChecked(true);
  column->addStretch(1);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttonBox->setObjectName("buttonBox");
  QFont buttonFont = font;
  buttonFont.setPointSize(13);
  buttonBox->setFont(buttonFont);

  auto* left = new QVBoxLayout;
  left->addWidget(basic);
  left->addWidget(colors);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addWidget(indexing);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttonBox);

  QWidget* order[] = {maxGVector,      minStructureFactor,    drawCenterSpot,   grayScale,
                      lineColor,       textColor,             drawPartialRings, drawArcs,
                      drawSemiCircles, drawRightSideCircles,  drawLeftSideCircles, indexDiffractionSpots,
                      showDSpacings,   dspacingRealUnits,     dspacingReciprocaUnits, buttonBox};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(showDSpacings, &QCheckBox::toggled, this, &TRingPatternOptionsDialog::showDSpacingsToggled);
  connect(drawArcs, &QRadioButton::clicked, this, &TRingPatternOptionsDialog::drawArcsClicked);
  connect(drawSemiCircles, &QRadioButton::clicked, this, &TRingPatternOptionsDialog::drawSemiCirclesClicked);
  connect(drawPartialRings, &QCheckBox::toggled, this, &TRingPatternOptionsDialog::drawPartialCirclesToggled);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &TRingPatternOptionsDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TRingPatternOptionsDialog::initialize() {
  TRecipLattice& p = *mLattice;
  mWorkingLineColor = p.mLineColor;
  mWorkingTextColor = p.mTextColor;
  mWorkingWindowColor = p.mWindowColor;
  mWritten.Write(maxGVector, QString::asprintf("%.3f", double(p.mMaxGVector)), Above(0.0));
  mWritten.Write(minStructureFactor, QString::asprintf("%.2f", double(p.mMinStructureFactor)));
  indexDiffractionSpots->setChecked(p.mIndexDiffractionSpots);
  drawCenterSpot->setChecked(p.mDrawCenterSpot);
  ShowDSpacingChoice(p, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits);
  grayScale->setChecked(p.mGrayScale);
  drawWhiteOnBlack->setChecked(p.mDrawWhiteOnBlack);
  drawPartialRings->setChecked(p.mDrawPartialRings);
  drawRightSideCircles->setChecked(p.mDrawRightSideCircles);
  drawLeftSideCircles->setChecked(!p.mDrawRightSideCircles);
  if (!p.mDrawPartialRings)
    for (QRadioButton* b : {drawArcs, drawSemiCircles, drawRightSideCircles, drawLeftSideCircles})
      b->setEnabled(false);
  drawArcs->setChecked(p.mDrawArcs);
  drawSemiCircles->setChecked(!p.mDrawArcs);
  // The side applies to semicircles only.
  if (p.mDrawArcs) {
    drawRightSideCircles->setEnabled(false);
    drawLeftSideCircles->setEnabled(false);
  }
  lineColor->setColor(mWorkingLineColor);
  textColor->setColor(mWorkingTextColor);
  windowColor->setColor(mWorkingWindowColor);
  connect(lineColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeLineColor,
          Qt::UniqueConnection);
  connect(textColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeTextColor,
          Qt::UniqueConnection);
  connect(windowColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeWindowColor,
          Qt::UniqueConnection);
}

void TRingPatternOptionsDialog::drawPartialCirclesToggled(bool on) {
  mLattice->mDrawPartialRings = on;
  drawArcs->setEnabled(on);
  drawSemiCircles->setEnabled(on);
  if (!on) {
    drawRightSideCircles->setEnabled(false);
    drawLeftSideCircles->setEnabled(false);
  } else if (drawSemiCircles->isChecked()) {
    drawRightSideCircles->setEnabled(true);
    drawLeftSideCircles->setEnabled(true);
  }
}

void TRingPatternOptionsDialog::drawSemiCirclesClicked() {
  drawRightSideCircles->setEnabled(true);
  drawLeftSideCircles->setEnabled(true);
}

void TRingPatternOptionsDialog::drawArcsClicked() {
  drawRightSideCircles->setEnabled(false);
  drawLeftSideCircles->setEnabled(false);
}

void TRingPatternOptionsDialog::showDSpacingsToggled(bool on) {
  DSpacingsToggled(*mLattice, on, dspacingRealUnits, dspacingReciprocaUnits);
}

void TRingPatternOptionsDialog::changeLineColor(QColor color) {
  TakeWorkingColor(color, &mWorkingLineColor, &mLattice->mLineColorChanged);
}
void TRingPatternOptionsDialog::changeTextColor(QColor color) {
  TakeWorkingColor(color, &mWorkingTextColor, &mLattice->mTextColorChanged);
}
void TRingPatternOptionsDialog::changeWindowColor(QColor color) {
  TakeWorkingColor(color, &mWorkingWindowColor, &mLattice->mWindowColorChanged);
}

void TRingPatternOptionsDialog::accept() {
  // A refusal keeps the dialog open with the keyboard in the refused field.
  if (!mWritten.FieldsHoldNumbers()) return;
  TRecipLattice& p = *mLattice;
  const float gMax = p.mMaxGVector;
  if (mWritten.Edited(maxGVector)) p.mMaxGVector = std::min(8.0f, FieldNumber(maxGVector->text()));
  p.mMinStructureFactor = mWritten.Read(minStructureFactor, p.mMinStructureFactor);
  p.mIndexDiffractionSpots = indexDiffractionSpots->isChecked();
  StoreDSpacingChoice(p, showDSpacings, dspacingReciprocaUnits);
  p.mDrawPartialRings = drawPartialRings->isChecked();
  p.mDrawCenterSpot = drawCenterSpot->isChecked();
  p.mDrawArcs = drawArcs->isChecked();
  p.mDrawRightSideCircles = drawRightSideCircles->isChecked();
  p.mGrayScale = grayScale->isChecked();
  p.mDrawWhiteOnBlack = drawWhiteOnBlack->isChecked();
  p.mLineColor = mWorkingLineColor;
  p.mTextColor = mWorkingTextColor;
  p.mWindowColor = mWorkingWindowColor;
  ApplyWhiteOnBlack(p, &p.mLineColor, &p.mLineColorChanged);
  p.mShowLabelValues = p.mShowDSpacings ? true : p.mIncludeStructureFactors;
  p.mWavelength = PatternWavelength(p.mVoltage);
  if (!(p.mMaxGVector == gMax) || p.TableStopped()) p.ReCalculate();
  QDialog::accept();
}
