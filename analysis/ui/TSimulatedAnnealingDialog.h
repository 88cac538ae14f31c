#pragma once
// "Structure Refinement ( Simulated Thermal Annealing )": the settings asked
// before every structure refinement run. The annealing schedule, the image
// matching measure and its stop limit, what is compared (image, exit-wave
// amplitude or phase, complex exit wave), the bond-distance, bond-valence,
// local-match and minimisation options, the trial step and the log and
// movie outputs; it opens the dialogs of the active elements, of the
// comparison area and atoms, of the chemical bonds and of the bond valences,
// and loads a settings file. What the opening, the entropy measure, the
// sub-dialogs and a load change in the record stays after Cancel; the
// fields are written by Refine, which refuses text that is no number.

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TStructureRefinement;

class TSimulatedAnnealingDialog : public QDialog {
  Q_OBJECT

public:
  TSimulatedAnnealingDialog(TStructureRefinement* refinement, QWidget* parent);
  void accept() override;

  // The file chooser of "Load Refinement Data From File..." (the tests
  // replace it): the path, empty when cancelled.
  using FileChooser = QString (*)(const QString& folder);
  static FileChooser sChooseSettingsFile;

  QPushButton* RefineButton() const { return refineButton; }

public Q_SLOTS:
  void setBondValences();
  void setChemicalConstraints();
  void setActiveAtoms();
  void setActiveElements();
  void loadSettings();
  void compareImageClicked();
  void compareAmplitudeClicked();
  void comparePhaseClicked();
  void compareComplexExitWaveClicked();
  void compareUseXCFClicked();
  void compareUseChiSquareClicked();
  void compareUseEntropyClicked();

private:
  bool targetIsComplex() const;
  void enableRefine(bool on);
  // The Refine button's tool tip: what it waits for while disabled.
  void explainRefine();
  void applyReadinessRule();
  // The minimisation box follows the bond distances (checked with them).
  void applyMinimisationRule(bool reload);
  void setMeasureTexts(const char* start, const char* end, const char* stopText, const char* limit);
  bool fieldsHoldNumbers() const;

  TStructureRefinement* refinement = nullptr;
  QPushButton* refineButton = nullptr;
  QGroupBox* groupBoxComplexFitting = nullptr;
  QLineEdit *startTemperature = nullptr, *endTemperature = nullptr, *deltaTemperature = nullptr,
            *numAttemptsPerTemp = nullptr, *numSuccessfulAttempts = nullptr, *frameInterval = nullptr,
            *imageAgreementLimit = nullptr, *maxBondEnergyChange = nullptr, *minNumBonds = nullptr,
            *neighborRadius = nullptr, *numSuccessiveIncreases = nullptr, *forceConstant = nullptr,
            *maxCycles = nullptr, *deltaCycle = nullptr, *deltaForceConstant = nullptr, *localAreaSize = nullptr,
            *maxBondValenceSumChange = nullptr, *maxShift = nullptr;
  QCheckBox *createMovieFile = nullptr, *createLogFile = nullptr, *showRefinedStructure = nullptr,
            *maintainSomeBonds = nullptr, *enforceTagGroup = nullptr;
  QRadioButton *useChiSquare = nullptr, *useXCF = nullptr, *useEntropy = nullptr, *amplitudePhase = nullptr,
               *realImaginary = nullptr, *compareImage = nullptr, *compareAmplitude = nullptr, *comparePhase = nullptr,
               *compareExitWave = nullptr;
  QGroupBox *includeBondDistance = nullptr, *molecularMinimization = nullptr, *useLocalMatch = nullptr,
            *includeBondValence = nullptr;
  QLabel *imageFitLabel = nullptr, *forceConstantLabel = nullptr, *deltaForceConstantLabel = nullptr;
};

// Runs the settings dialog on the refinement: true when Refine was pressed.
bool RunStructureRefinementSettings(TStructureRefinement& refinement);
