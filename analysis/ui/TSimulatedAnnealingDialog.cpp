#include "analysis/ui/TSimulatedAnnealingDialog.h"

#include "gui/ButtonGate.h"
#include "analysis/ui/RefinementFormHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

#include "analysis/refinement/RefinementSettingsFile.h"
#include "analysis/ui/AtomRefinementDialogs.h"
#include "analysis/ui/ConstraintDialogs.h"
#include "analysis/ui/TRefinementDialog.h"
#include "core/numeric/Messages.h"
#include "gui/DialogHelpers.h"
#include "image/TImage.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystal.h"

extern TImage* gExperimentalImage;

TSimulatedAnnealingDialog::FileChooser TSimulatedAnnealingDialog::sChooseSettingsFile = [](const QString& folder) {
  return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open Refinement File"), folder,
                                      QStringLiteral("Text Files (*)"));
};

namespace {

QString PrintedInt(int value) { return QString::number(value); }

// A line edit after its label in a grid row.
QLineEdit* FieldRow(QGridLayout* grid, int row, QWidget* parent, const char* name, const QString& label,
                    const QString& unit = {}) {
  grid->addWidget(new QLabel(label, parent), row, 0);
  auto* field = Named(new QLineEdit(parent), name);
  field->setMaximumWidth(90);
  grid->addWidget(field, row, 1);
  if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, parent), row, 2);
  return field;
}

}  // namespace

TSimulatedAnnealingDialog::TSimulatedAnnealingDialog(TStructureRefinement* record, QWidget* parent)
    : QDialog(parent), refinement(record) {
  setObjectName(QStringLiteral("TSimulatedAnnealingDialog"));
  setWindowTitle(QStringLiteral("Structure Refinement ( Simulated Thermal Annealing )"));
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  top->addLayout(columns);

  // Temperature.
  auto* temperature = new QGroupBox(QStringLiteral("Temperature"), this);
  auto* tGrid = new QGridLayout(temperature);
  startTemperature = FieldRow(tGrid, 0, temperature, "startTemperature", QStringLiteral("Starting"));
  endTemperature = FieldRow(tGrid, 1, temperature, "endTemperature", QStringLiteral("Ending"));
  deltaTemperature = FieldRow(tGrid, 2, temperature, "deltaTemperature", QStringLiteral("Fractional Change"));
  auto* perDegree = new QGroupBox(QStringLiteral("Per degree of freedom"), temperature);
  auto* pGrid = new QGridLayout(perDegree);
  numAttemptsPerTemp = FieldRow(pGrid, 0, perDegree, "numAttemptsPerTemp", QStringLiteral("Attempts per Temp."));
  numSuccessfulAttempts =
      FieldRow(pGrid, 1, perDegree, "numSuccessfulAttempts", QStringLiteral("# Successful Attemps"));
  tGrid->addWidget(perDegree, 3, 0, 1, 3);
  left->addWidget(temperature);

  // Output options.
  auto* output = new QGroupBox(QStringLiteral("Output Options"), this);
  auto* oGrid = new QGridLayout(output);
  createMovieFile =
      Named(new QCheckBox(QStringLiteral("Create a movie of the progress window"), output), "createMovieFile");
  oGrid->addWidget(createMovieFile, 0, 0, 1, 3);
  frameInterval = FieldRow(oGrid, 1, output, "frameInterval", QStringLiteral("Time between frames [seconds]:"));
  frameInterval->setText(QStringLiteral("1"));
  createLogFile = Named(
      new QCheckBox(QStringLiteral("Create a log file with \u2018energy\u2019 versus \u2018time\u2019"), output),
      "createLogFile");
  oGrid->addWidget(createLogFile, 2, 0, 1, 3);
  showRefinedStructure = Named(new QCheckBox(QStringLiteral("Show refined structure upon completed run"), output),
                               "showRefinedStructure");
  oGrid->addWidget(showRefinedStructure, 3, 0, 1, 3);
  left->addWidget(output);

  // Fitting method.
  auto* fitting = new QGroupBox(QStringLiteral("Fitting Method"), this);
  auto* fGrid = new QGridLayout(fitting);
  auto* agreement = new QGroupBox(QStringLiteral("Image Agreement"), fitting);
  auto* aColumn = new QVBoxLayout(agreement);
  useChiSquare = Named(new QRadioButton(QStringLiteral("Chi Square"), agreement), "useChiSquare");
  useXCF = Named(new QRadioButton(QStringLiteral("Cross Correlation"), agreement), "useXCF");
  useEntropy = Named(new QRadioButton(QStringLiteral("Relative Entropy"), agreement), "useEntropy");
  for (QRadioButton* b : {useChiSquare, useXCF, useEntropy}) aColumn->addWidget(b);
  fGrid->addWidget(agreement, 0, 0);
  groupBoxComplexFitting = Named(new QGroupBox(QStringLiteral("Complex Images Compare"), fitting),
                                 "groupBoxComplexFitting");
  auto* cColumn = new QVBoxLayout(groupBoxComplexFitting);
  amplitudePhase = Named(new QRadioButton(QStringLiteral("amplitude,phase"), groupBoxComplexFitting), "amplitude_phase");
  realImaginary = Named(new QRadioButton(QStringLiteral("real,imaginary"), groupBoxComplexFitting), "real_imaginary");
  amplitudePhase->setChecked(true);
  cColumn->addWidget(amplitudePhase);
  cColumn->addWidget(realImaginary);
  fGrid->addWidget(groupBoxComplexFitting, 0, 1);
  imageFitLabel = Named(
      new QLabel(QStringLiteral("Stop when Image \nagreement has \nreached the value \nof"), fitting), "imageFitLabel");
  fGrid->addWidget(imageFitLabel, 1, 0);
  imageAgreementLimit = Named(new QLineEdit(QStringLiteral("0.5"), fitting), "imageAgreementLimit");
  imageAgreementLimit->setMaximumWidth(90);
  fGrid->addWidget(imageAgreementLimit, 1, 1);
  auto* objects = new QWidget(fitting);
  auto* objRow = new QVBoxLayout(objects);
  objRow->setContentsMargins(0, 0, 0, 0);
  compareImage = Named(new QRadioButton(QStringLiteral("Image"), objects), "compareImage");
  compareAmplitude = Named(new QRadioButton(QStringLiteral("ExitWave Amplitude"), objects), "compareAmplitude");
  comparePhase = Named(new QRadioButton(QStringLiteral("ExitWave Phase"), objects), "comparePhase");
  compareExitWave = Named(new QRadioButton(QStringLiteral("Complex ExitWave "), objects), "compareExitWave");
  for (QRadioButton* b : {compareImage, compareAmplitude, comparePhase, compareExitWave}) objRow->addWidget(b);
  fGrid->addWidget(objects, 0, 2, 2, 1);
  left->addWidget(fitting);

  // Constraints and minimisation.
  includeBondDistance =
      Named(new QGroupBox(QStringLiteral("Include Bond Distance Constraints"), this), "includeBondDistance");
  includeBondDistance->setCheckable(true);
  auto* bGrid = new QGridLayout(includeBondDistance);
  maxBondEnergyChange = FieldRow(bGrid, 0, includeBondDistance, "maxBondEnergyChange",
                                 QStringLiteral("Reject shift if BD Energy change > "));
  maxBondEnergyChange->setText(QStringLiteral("1.5"));
  maintainSomeBonds = Named(new QCheckBox(QStringLiteral("Atoms must maintain contact with at least  "),
                                          includeBondDistance),
                            "maintainSomeBonds");
  bGrid->addWidget(maintainSomeBonds, 1, 0);
  minNumBonds = Named(new QLineEdit(QStringLiteral("1"), includeBondDistance), "minNumBonds");
  minNumBonds->setMaximumWidth(90);
  bGrid->addWidget(minNumBonds, 1, 1);
  neighborRadius = FieldRow(bGrid, 2, includeBondDistance, "neighborRadius",
                            QStringLiteral("  neighboring atom(s) within Distance of "), QStringLiteral("\u00C5"));
  neighborRadius->setText(QStringLiteral("2.5"));
  enforceTagGroup = Named(
      new QCheckBox(QStringLiteral("Atoms only form bonds with other atoms belonging to the same tag group"),
                    includeBondDistance),
      "enforceTagGroup");
  bGrid->addWidget(enforceTagGroup, 3, 0, 1, 3);
  right->addWidget(includeBondDistance);

  molecularMinimization =
      Named(new QGroupBox(QStringLiteral("Run Molecular Energy Minimization"), this), "molecularMinimization");
  molecularMinimization->setCheckable(true);
  auto* mGrid = new QGridLayout(molecularMinimization);
  numSuccessiveIncreases =
      FieldRow(mGrid, 0, molecularMinimization, "numSuccessiveIncreases",
               QStringLiteral("Stop when number of succesive increase in energy is greater than "));
  numSuccessiveIncreases->setText(QStringLiteral("1"));
  forceConstantLabel = Named(new QLabel(QStringLiteral(" Starting Force Const."), molecularMinimization),
                             "forceConstantLabel");
  mGrid->addWidget(forceConstantLabel, 1, 0);
  forceConstant = Named(new QLineEdit(QStringLiteral("10"), molecularMinimization), "forceConstant");
  forceConstant->setMaximumWidth(90);
  mGrid->addWidget(forceConstant, 1, 1);
  maxCycles = FieldRow(mGrid, 2, molecularMinimization, "maxCycles", QStringLiteral("Maximum # cycles"));
  maxCycles->setText(QStringLiteral("4"));
  deltaCycle = FieldRow(mGrid, 3, molecularMinimization, "deltaCycle", QStringLiteral("For every "));
  deltaCycle->setText(QStringLiteral("1"));
  deltaForceConstantLabel = Named(
      new QLabel(QStringLiteral("Cycle(s)    Increase Force Constant by"), molecularMinimization),
      "deltaForceConstantLabel");
  mGrid->addWidget(deltaForceConstantLabel, 4, 0);
  deltaForceConstant = Named(new QLineEdit(QStringLiteral("10"), molecularMinimization), "deltaForceConstant");
  deltaForceConstant->setMaximumWidth(90);
  mGrid->addWidget(deltaForceConstant, 4, 1);
  right->addWidget(molecularMinimization);

  useLocalMatch = Named(
      new QGroupBox(QStringLiteral("Accept move ONLY if Image Match improves locally around the atom being moved"),
                    this),
      "useLocalMatch");
  useLocalMatch->setCheckable(true);
  auto* lGrid = new QGridLayout(useLocalMatch);
  localAreaSize = FieldRow(lGrid, 0, useLocalMatch, "localAreaSize",
                           QStringLiteral("Local Area is a square of half-width "), QStringLiteral("Angstrom"));
  localAreaSize->setText(QStringLiteral("2.0"));
  right->addWidget(useLocalMatch);

  includeBondValence =
      Named(new QGroupBox(QStringLiteral("Include Bond Valence Sum Constraints"), this), "includeBondValence");
  includeBondValence->setCheckable(true);
  auto* vGrid = new QGridLayout(includeBondValence);
  maxBondValenceSumChange = FieldRow(vGrid, 0, includeBondValence, "maxBondValenceSumChange",
                                     QStringLiteral("Reject shift if Bond Valence Sum Energy change > "));
  maxBondValenceSumChange->setText(QStringLiteral("0.5"));
  right->addWidget(includeBondValence);

  auto* active = new QGroupBox(QStringLiteral("Active Atom Parameters"), this);
  auto* acGrid = new QGridLayout(active);
  auto* setActiveElementsButton =
      Named(new QPushButton(QStringLiteral("Set Active Elements..."), active), "setActiveElements");
  auto* setActiveAtomsButton =
      Named(new QPushButton(QStringLiteral("Comparison Area / Active Atoms..."), active), "setActiveAtons");
  auto* setChemicalButton =
      Named(new QPushButton(QStringLiteral("Set Chemical Constraints..."), active), "setChemicalConstraints");
  auto* setValencesButton = Named(new QPushButton(QStringLiteral("Set Bond Valences..."), active), "setBondValences");
  acGrid->addWidget(setActiveElementsButton, 0, 0);
  acGrid->addWidget(setActiveAtomsButton, 0, 1);
  acGrid->addWidget(setChemicalButton, 1, 0);
  acGrid->addWidget(setValencesButton, 1, 1);
  maxShift = FieldRow(acGrid, 2, active, "maxShift", QStringLiteral("Maximum shift per step[\u00C5]"));
  maxShift->setText(QStringLiteral("0.5"));
  right->addWidget(active);

  auto* bottom = new QHBoxLayout;
  auto* loadButton =
      Named(new QPushButton(QStringLiteral("Load Refinement Data From File..."), this), "loadSettings");
  bottom->addWidget(loadButton);
  bottom->addStretch();
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
  bottom->addWidget(buttons);
  top->addLayout(bottom);
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  refineButton = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &TSimulatedAnnealingDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  if (!refinement) return;
  RelaxationParamRecord& p = refinement->mRelaxationParams;
  // 1. Every element of the view starts active.
  if (refinement->mCrystalView) refinement->mCrystalView->SetActiveElements();
  // 2.
  groupBoxComplexFitting->setEnabled(false);
  includeBondValence->setChecked(false);
  includeBondValence->setEnabled(false);
  // 3.
  includeBondDistance->setChecked(refinement->mIncludeBondDistances);
  maintainSomeBonds->setChecked(refinement->keepAtLeastOneBond);
  minNumBonds->setText(PrintedInt(refinement->numBondsToMaintain));
  neighborRadius->setText(General(refinement->maxBondDistance));
  enforceTagGroup->setChecked(refinement->useRefineTagGroups);
  // 4.
  molecularMinimization->setChecked(refinement->mRunMolecularEnergyMinimization);
  applyMinimisationRule(false);
  // 5.
  useLocalMatch->setChecked(refinement->mUseLocalImageMatch);
  localAreaSize->setText(Printed("%.1f", refinement->mLocalAreaSide / 2.0));
  numSuccessiveIncreases->setText(PrintedInt(refinement->mNumAlowedSuccessiveIncreaseInRunningAverage));
  forceConstant->setText(Printed("%.0f", refinement->mStartingForceConstant));
  deltaForceConstant->setText(Printed("%.0f", refinement->mDeltaForceConstant));
  deltaCycle->setText(PrintedInt(refinement->mDeltaForceCycleIncrease));
  maxCycles->setText(PrintedInt(refinement->mNumMaximumCycles));
  // 6.
  connect(compareImage, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::compareImageClicked);
  connect(compareAmplitude, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::compareAmplitudeClicked);
  connect(comparePhase, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::comparePhaseClicked);
  connect(compareExitWave, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::compareComplexExitWaveClicked);
  if (p.fittingMethod == kFitRelativeEntropy) comparePhase->setEnabled(false);
  // 7. The target decides between the image and the complex exit wave.
  if (targetIsComplex()) {
    compareExitWave->setEnabled(true);
    if (p.imageComparisonType == kCompareImage) {
      p.imageComparisonType = kCompareComplexExitWave;
      compareImage->setEnabled(false);
    }
  } else {
    compareExitWave->setEnabled(false);
    if (p.imageComparisonType == kCompareComplexExitWave) p.imageComparisonType = kCompareImage;
  }
  // 8.
  QRadioButton* objectButtons[4] = {compareImage, compareAmplitude, comparePhase, compareExitWave};
  if (p.imageComparisonType >= 1 && p.imageComparisonType <= 4) objectButtons[p.imageComparisonType - 1]->setChecked(true);
  if (p.imageComparisonType == kCompareComplexExitWave) {
    groupBoxComplexFitting->setEnabled(true);
    if (p.complexFittingMethod == kFitRealImaginary) realImaginary->setChecked(true);
    else if (p.complexFittingMethod == kFitAmplitudePhase) amplitudePhase->setChecked(true);
  }
  // 9. The stop limit starts at the measure's default.
  connect(useXCF, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::compareUseXCFClicked);
  connect(useChiSquare, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::compareUseChiSquareClicked);
  connect(useEntropy, &QRadioButton::clicked, this, &TSimulatedAnnealingDialog::compareUseEntropyClicked);
  if (p.fittingMethod == kFitRelativeEntropy) {
    useEntropy->setChecked(true);
    refinement->mCutoffImageMatchingEnergy = 10.0;
    imageFitLabel->setText(QStringLiteral("Stop for \nRelative-Entropy \nless than"));
  } else if (p.fittingMethod == kFitChiSquare) {
    useChiSquare->setChecked(true);
    refinement->mCutoffImageMatchingEnergy = 1.0;
    imageFitLabel->setText(QStringLiteral("Stop for \nCHI-Square \nless than"));
  } else if (p.fittingMethod == kFitCrossCorrelation) {
    useXCF->setChecked(true);
    refinement->mCutoffImageMatchingEnergy = 0.01;
    imageFitLabel->setText(QStringLiteral("Stop for \n1-XCF  \nless than"));
  }
  imageAgreementLimit->setText(Printed("%.3f", refinement->mCutoffImageMatchingEnergy));
  // 10.
  createLogFile->setChecked(refinement->mCreateLogFile);
  createMovieFile->setChecked(refinement->mCreateMovieFile);
  startTemperature->setText(Printed("%.5f", p.startTemperature));
  endTemperature->setText(Printed("%.5f", p.endTemperature));
  deltaTemperature->setText(Printed("%.4f", p.deltaTemperature));
  numAttemptsPerTemp->setText(PrintedInt(p.numAttemptsPerTemp));
  numSuccessfulAttempts->setText(PrintedInt(p.numSuccessfulAttempts));
  maxShift->setText(Printed("%.3f", p.maxAmplitude));
  // 11.
  refinement->mImageComparisonWeight = refinement->mIncludeImageComparison ? 1.0 : 0.0;
  // 12.
  frameInterval->setText(PrintedInt(int(refinement->mTimeBetweenFrames)));
  maxBondEnergyChange->setText(Printed("%.2f", refinement->mMaxAllowedChangeInTershoffPotential));
  maxBondValenceSumChange->setText(Printed("%.2f", refinement->mMaxAllowedChangeInBondValenceSum));
  // 13.
  ConnectClick(setValencesButton, this, &TSimulatedAnnealingDialog::setBondValences);
  ConnectClick(setChemicalButton, this, &TSimulatedAnnealingDialog::setChemicalConstraints);
  ConnectClick(setActiveAtomsButton, this, &TSimulatedAnnealingDialog::setActiveAtoms);
  ConnectClick(setActiveElementsButton, this, &TSimulatedAnnealingDialog::setActiveElements);
  ConnectClick(loadButton, this, &TSimulatedAnnealingDialog::loadSettings);
  // 14.
  refineButton->setText(QStringLiteral("Refine"));
  enableRefine(refinement->mNumActiveElements != 0 && refinement->mRefinementList.numGroups > 0);
}

bool TSimulatedAnnealingDialog::targetIsComplex() const { return gExperimentalImage && gExperimentalImage->IsComplex(); }

void TSimulatedAnnealingDialog::enableRefine(bool on) {
  refineButton->setEnabled(on);
  refineButton->setDefault(on);
  refineButton->setAutoDefault(on);
  if (on) refineButton->setFocus();
  explainRefine();
}

void TSimulatedAnnealingDialog::explainRefine() {
  // A disabled Refine button says what it waits for.
  QStringList missing;
  if (refinement && refinement->mRefinementList.numGroups <= 0)
    missing << QStringLiteral("the active atoms (\"Comparison Area / Active Atoms...\")");
  if (refinement && refinement->mNumActiveElements == 0)
    missing << QStringLiteral("the active elements (\"Set Active Elements...\")");
  refineButton->setToolTip(refineButton->isEnabled() || missing.isEmpty()
                               ? QString()
                               : QStringLiteral("Choose %1 first").arg(missing.join(QStringLiteral(" and "))));
}

void TSimulatedAnnealingDialog::applyMinimisationRule(bool reload) {
  if (refinement->mIncludeBondDistances) {
    molecularMinimization->setEnabled(true);
    molecularMinimization->setChecked(true);
    const bool constants = refinement->mBondingPotentialType != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{forceConstant, forceConstantLabel, deltaForceConstant,
                                                       deltaForceConstantLabel})
      w->setEnabled(constants);
  } else {
    molecularMinimization->setEnabled(false);
    if (reload) molecularMinimization->setChecked(refinement->mRunMolecularEnergyMinimization);
  }
}

void TSimulatedAnnealingDialog::applyReadinessRule() {
  if (refinement->mRefinementList.numGroups <= 0 || refinement->mNumActiveElements == 0) {
    refineButton->setEnabled(false);
    explainRefine();
    return;
  }
  if (refinement->mSparseImage) {
    comparePhase->setEnabled(false);
    if (targetIsComplex()) {
      compareExitWave->setEnabled(true);
    } else {
      compareExitWave->setEnabled(false);
      if (!compareAmplitude->isChecked()) compareImage->setChecked(true);
    }
    if (!useXCF->isChecked()) {
      useXCF->setChecked(true);
      compareUseXCFClicked();
    }
  }
  enableRefine(true);
}

// ---- the measure and what is compared ------------------------------------------------------

void TSimulatedAnnealingDialog::setMeasureTexts(const char* start, const char* end, const char* stopText,
                                                const char* limit) {
  startTemperature->setText(QString::fromLatin1(start));
  endTemperature->setText(QString::fromLatin1(end));
  imageFitLabel->setText(QString::fromLatin1(stopText));
  imageAgreementLimit->setText(QString::fromLatin1(limit));
}

void TSimulatedAnnealingDialog::compareUseXCFClicked() {
  setMeasureTexts("0.001", "0.00001", "Stop when \n1-XCF  \nless than", "0.01");
  if (targetIsComplex()) {
    compareExitWave->setEnabled(true);
    groupBoxComplexFitting->setEnabled(true);
  }
  comparePhase->setEnabled(true);
  useLocalMatch->setEnabled(true);
}

void TSimulatedAnnealingDialog::compareUseChiSquareClicked() {
  setMeasureTexts("0.1", "0.001", "Stop when \nCHI-Square \nless than", "1.0");
  if (targetIsComplex()) {
    compareExitWave->setEnabled(true);
    groupBoxComplexFitting->setEnabled(true);
  }
  comparePhase->setEnabled(true);
  useLocalMatch->setEnabled(true);
}

void TSimulatedAnnealingDialog::compareUseEntropyClicked() {
  setMeasureTexts("0.1", "0.001", "Stop for \nRelative-Entropy \nless than", "10.0");
  if (targetIsComplex()) {
    compareAmplitude->setChecked(true);
    compareExitWave->setEnabled(false);
    groupBoxComplexFitting->setEnabled(false);
  }
  comparePhase->setEnabled(false);
  useLocalMatch->setChecked(false);
  useLocalMatch->setEnabled(false);
  if (refinement) refinement->mSparseImage = false;
}

void TSimulatedAnnealingDialog::compareImageClicked() { groupBoxComplexFitting->setEnabled(false); }
void TSimulatedAnnealingDialog::compareAmplitudeClicked() { groupBoxComplexFitting->setEnabled(false); }
void TSimulatedAnnealingDialog::comparePhaseClicked() { groupBoxComplexFitting->setEnabled(false); }
void TSimulatedAnnealingDialog::compareComplexExitWaveClicked() { groupBoxComplexFitting->setEnabled(true); }

// ---- the sub-dialogs and the settings file ------------------------------------------------

void TSimulatedAnnealingDialog::setActiveElements() {
  if (!refinement) return;
  SetActiveElements(refinement);
  if (refinement->mNumActiveElements == 0) {
    refineButton->setEnabled(false);
    explainRefine();
  } else if (!refineButton->isEnabled() && refinement->mRefinementList.numGroups > 0) {
    enableRefine(true);
  }
}

void TSimulatedAnnealingDialog::setActiveAtoms() {
  if (!refinement) return;
  SetActiveAreaAndAtoms(refinement);
  applyReadinessRule();
}

void TSimulatedAnnealingDialog::setChemicalConstraints() {
  if (!refinement || !GetChemicalBondData(refinement)) return;
  includeBondDistance->setChecked(refinement->mIncludeBondDistances);
  applyMinimisationRule(true);
}

void TSimulatedAnnealingDialog::setBondValences() {
  if (!refinement || !GetBondValenceParameters(refinement)) return;
  includeBondValence->setChecked(refinement->mIncludeBondValenceSum);
}

void TSimulatedAnnealingDialog::loadSettings() {
  if (!refinement) return;
  const QString folder = QFileInfo(refinement->mStructureFileName).absolutePath();
  const QString path = sChooseSettingsFile ? sChooseSettingsFile(folder) : QString();
  if (path.isEmpty()) return;
  if (!QFileInfo::exists(path) || !loadRefinementParameters(path)) {
    PutMessage("Settings file does not exist");
    return;
  }
  if (!refinement->loadRefinementParameters()) {
    PutMessage("The refinement settings do not correspond to current structure");
    return;
  }
  // The specimen's bond strengths follow the list taken over.
  SyncBondStrengthsToSpecimen(refinement);
  if (refinement->mNumActiveElements == 0) {
    refineButton->setEnabled(false);
    explainRefine();
  } else if (!refineButton->isEnabled() && refinement->mRefinementList.numGroups > 0) {
    enableRefine(true);
  }
  applyReadinessRule();
  includeBondDistance->setChecked(refinement->mIncludeBondDistances);
  applyMinimisationRule(true);
  includeBondValence->setChecked(refinement->mIncludeBondValenceSum);
}

// ---- Refine ---------------------------------------------------------------------------------

bool TSimulatedAnnealingDialog::fieldsHoldNumbers() const {
  // Disabled fields (inside an unchecked box) are passed over.
  return FieldsHoldNumbers(this, {{"startTemperature", "Starting temperature"},
                                  {"endTemperature", "Ending temperature"},
                                  {"deltaTemperature", "Fractional Change"},
                                  {"numAttemptsPerTemp", "Attempts per Temp.", true},
                                  {"numSuccessfulAttempts", "# Successful Attempts", true},
                                  {"maxShift", "Maximum shift per step"},
                                  {"frameInterval", "Time between frames", true},
                                  {"imageAgreementLimit", "Stop limit of the image agreement"},
                                  {"maxBondEnergyChange", "Reject shift if BD Energy change >"},
                                  {"minNumBonds", "Atoms must maintain contact with at least", true},
                                  {"neighborRadius", "neighboring atom(s) within Distance of"},
                                  {"numSuccessiveIncreases", "number of succesive increase in energy", true},
                                  {"forceConstant", "Starting Force Const."},
                                  {"maxCycles", "Maximum # cycles", true},
                                  {"deltaCycle", "For every", true},
                                  {"deltaForceConstant", "Increase Force Constant by"},
                                  {"localAreaSize", "Local Area half-width"},
                                  {"maxBondValenceSumChange", "Reject shift if Bond Valence Sum Energy change >"}});
}

void TSimulatedAnnealingDialog::accept() {
  if (!refinement) return;
  if (refinement->mNumActiveElements == 0) {
    PutMessage("There are no active elements defined");
    return;
  }
  if (refinement->mRefinementList.numGroups <= 0) {
    PutMessage("There are no atoms defined to be moved");
    return;
  }
  if (!fieldsHoldNumbers()) return;
  // Schedules that never end or never start are refused here, the dialog
  // kept open.
  const float cooling = deltaTemperature->text().toFloat();
  if (!(cooling > 0.0f && cooling < 1.0f)) {
    PutMessage(QStringLiteral("The Fractional Change %1 must lie between 0 and 1").arg(deltaTemperature->text().trimmed()));
    return;
  }
  if (numAttemptsPerTemp->text().toInt() < 1) {
    PutMessage(QStringLiteral("At least one attempt per temperature is needed"));
    return;
  }

  RelaxationParamRecord& p = refinement->mRelaxationParams;
  p.startTemperature = startTemperature->text().toFloat();
  p.deltaTemperature = cooling;
  p.endTemperature = endTemperature->text().toFloat();
  p.numAttemptsPerTemp = numAttemptsPerTemp->text().toInt();
  p.numSuccessfulAttempts = numSuccessfulAttempts->text().toInt();
  p.maxAmplitude = maxShift->text().toFloat();
  refinement->mCreateLogFile = createLogFile->isChecked();
  refinement->mCreateMovieFile = createMovieFile->isChecked();
  refinement->mTimeBetweenFrames = uint32_t(std::max(0, frameInterval->text().toInt()));
  refinement->mIncludeImageComparison = true;
  refinement->mImageComparisonWeight = 1.0;
  refinement->mUseLocalImageMatch = useLocalMatch->isChecked();
  if (refinement->mUseLocalImageMatch) refinement->mLocalAreaSide = 2.0 * localAreaSize->text().toDouble();
  refinement->mIncludeBondDistances = includeBondDistance->isChecked();
  if (refinement->mIncludeBondDistances) {
    refinement->mMaxAllowedChangeInTershoffPotential = maxBondEnergyChange->text().toFloat();
    refinement->keepAtLeastOneBond = maintainSomeBonds->isChecked();
    refinement->numBondsToMaintain = minNumBonds->text().toInt();
    refinement->maxBondDistance = neighborRadius->text().toDouble();
    refinement->useRefineTagGroups = enforceTagGroup->isChecked();
  }
  refinement->mRunMolecularEnergyMinimization = molecularMinimization->isChecked();
  if (refinement->mRunMolecularEnergyMinimization) {
    refinement->mNumAlowedSuccessiveIncreaseInRunningAverage = numSuccessiveIncreases->text().toInt();
    refinement->mStartingForceConstant = forceConstant->text().toDouble();
    refinement->mDeltaForceConstant = deltaForceConstant->text().toDouble();
    refinement->mDeltaForceCycleIncrease = deltaCycle->text().toInt();
    refinement->mNumMaximumCycles = maxCycles->text().toInt();
  }
  refinement->mIncludeBondValenceSum = includeBondValence->isChecked();
  if (refinement->mIncludeBondValenceSum)
    refinement->mMaxAllowedChangeInBondValenceSum = maxBondValenceSumChange->text().toDouble();
  refinement->mShowFinalStructure = showRefinedStructure->isChecked();
  p.fittingMethod = useXCF->isChecked() ? kFitCrossCorrelation : useChiSquare->isChecked() ? kFitChiSquare
                                                                                            : kFitRelativeEntropy;
  refinement->mCutoffImageMatchingEnergy = imageAgreementLimit->text().toDouble();
  if (compareImage->isChecked()) p.imageComparisonType = kCompareImage;
  else if (compareAmplitude->isChecked()) p.imageComparisonType = kCompareExitWaveAmplitude;
  else if (comparePhase->isChecked()) p.imageComparisonType = kCompareExitWavePhase;
  else p.imageComparisonType = kCompareComplexExitWave;
  if (p.imageComparisonType == kCompareComplexExitWave)
    p.complexFittingMethod = realImaginary->isChecked() ? kFitRealImaginary : kFitAmplitudePhase;
  QDialog::accept();
}

bool RunStructureRefinementSettings(TStructureRefinement& refinement) {
  TSimulatedAnnealingDialog dialog(&refinement, nullptr);
  return dialog.exec() == QDialog::Accepted;
}
