#pragma once
// The modal dialog in which the user sets every parameter of the HRTEM
// multislice simulation of one structure document: the crystal's cell and
// space group, the zone axis, g-max, slicing, output thicknesses, beam tilt,
// stored reflections, absorption, microscope and lens, and an override of
// the calculation status.
//
// It works on the document's crystal, specimen, microscope and simulation.
// While the user types, controls recompute each other (tied cell edges,
// zone-axis notations, repeat distance, slice proposal, thickness snapping,
// tilt <-> Laue-circle centre). A few live edits reach the records at once:
// the voltage (with wavelength and interaction constant) and a space-group
// choice (group, setting, cell, change flags); Cancel puts those back. What
// the further editors do (basis, operators, atoms, phase plate, absorption,
// stored reflections) stays, as they are dialogs of their own.
//
// OK checks every field in a fixed order and refuses the first value out of
// range with a message beginning "Improper Value", storing nothing; only
// when every check passed does it store, field by field, lowering the
// document's calculation state as far as each change requires. A field
// counts as changed when the number read from it differs from the number
// read from the text the dialog wrote into it, so an untouched field keeps
// the record's unrounded value.
//
// Text controls and the labels that show numbers are reached by item number
// (TDialogResponder); the check boxes and radio buttons too (59, 72, 73,
// 83 to 90). Interface thread only.

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <QString>

#include "simulation/ui/setup/TDialogResponder.h"

// The largest g-max (1/A) the dialog accepts.
inline constexpr float kLargestDialogGMax = 20.0f;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCrystal;
class TMicroscope;
class TQuorixDataObject;
class TSimulation;
class TSpecimen;

class TSimulationParametersDialog : public QDialog, public TDialogResponder {
  Q_OBJECT

public:
  TSimulationParametersDialog(TQuorixDataObject* document, QWidget* parent);

  // The microscope selector: the document's microscope, a separator, then
  // the stored microscopes.
  void populateMicroscopeSelector();
  // Proposes the slices per cell from the cell, zone, g-max and voltage.
  void SetNumSubSlices();
  // The repeat distance along the zone into label 71; with the flag the
  // output thicknesses are snapped afterwards.
  void SetRepeatDistance(bool roundThicknesses);
  // Snaps the three thickness fields to whole units of the repeat distance.
  void SetOutputThickesses();
  // Runs the chooser of the crystal system (0..5) at the point; true, with
  // number and setting, when a group was chosen.
  bool getSpcgrpNumber(QPoint where, int* number, bool* secondSetting, int system);

  // Radio buttons are neither enabled nor disabled by number.
  void EnableControl(int item);
  void DisableControl(int item);

public Q_SLOTS:
  void accept() override;
  void reject() override;

  void aAxis_Edited(const QString& text);
  void bAxis_Edited(const QString& text);
  void cAxis_Edited(const QString& text);
  void gmax_Edited(const QString& text);
  void slices_Edited(const QString& text);
  void zoneU_Edited(const QString& text);
  void zoneV_Edited(const QString& text);
  void zoneW_Edited(const QString& text);
  void zone3U_Edited(const QString& text);
  void zone3V_Edited(const QString& text);
  void zone3W_Edited(const QString& text);
  void thicknessStart_Edited(const QString& text);
  void thicknessIncrement_Edited(const QString& text);
  void focusStart_Edited(const QString& text);
  void focusIncrement_Edited(const QString& text);
  void voltage_Edited(const QString& text);
  void selectMicroscope(int index);
  void setPhasePlateState(int index);
  void setAbsorption(int index);
  void setSpacegroup(int system);
  void displayBasis();
  void displaySymmops();
  void displayAtoms();
  void setStoredAmplitudes();
  void editPhasePlateConfiguration();
  void setSubDivide();
  void zoneAxisHKLClicked();
  void zoneAxisUVWClicked();

private:
  // The item numbers of the dialog's fields and controls, as its form numbers
  // them (the dialog and its acceptance use them alike).
  enum Items {
    kA = 3, kB = 4, kC = 5, kAlpha = 6, kBeta = 7, kGamma = 8, kGMax = 9, kNumBasisAtoms = 10, kNumSymmops = 12,
    kNumAtomTypes = 16, kNumSlices = 17, kVoltage = 20, kCs = 21, kSpread = 22, kDivergence = 23, kZone4U = 24,
    kZone4V = 25, kZone4W = 26, kZone4T = 27, kZone3U = 28, kZone3V = 29, kZone3W = 30, kThicknessStart = 31,
    kThicknessEnd = 32, kThicknessStep = 33, kOuterAperture = 34, kFocusStart = 35, kFocusEnd = 36, kFocusStep = 37,
    kLaueH = 38, kLaueK = 39, kApertureH = 40, kApertureK = 41, kOpticAxisH = 42, kOpticAxisK = 43, kVibrationA = 44,
    kVibrationB = 45, kVibrationAngle = 46, kStoreAmplitudes = 48, kAstig2 = 50, kAstig2Angle = 51, kAstig3 = 52,
    kAstig3Angle = 53, kComa = 56, kComaAngle = 57, kInnerAperture = 58, kSubDivide = 59, kMinIntensity = 60,
    kNumAtoms = 61, kLaueTilt = 65, kLaueAngle = 66, kApertureTilt = 67, kApertureAngle = 68, kOpticAxisTilt = 69,
    kOpticAxisAngle = 70, kRepeatDistance = 71, kCompleteCell = 72, kStrongCentralBeam = 73, kCs5 = 79,
    kCalculatePotential = 83, kPotentialCalculated = 86, kViewUVW = 89, kViewHKL = 90
  };

  struct Checked;  // the values OK has read and checked (acceptance)

  void buildForm();
  void registerItems();
  void connectSlots();
  void fillControls();
  void applyCellRules();
  void showSpaceGroupSystem();
  void imposeSpaceGroupConstraints(int number, bool second);
  void showCounts();
  void showPhasePlateState();
  // A text that mirrors a record value: shown and remembered as written.
  void showRecordText(int item, const QString& text);
  // Writes text another field holds (the cell edge a symmetry ties to the
  // typed one, the series end following the start): OK checks such a copy
  // like a text the user typed.
  void copyText(int item, const QString& text);
  bool fieldEdited(int item) const;
  QString itemText(int item) const;
  float itemFloat(int item) const;
  double itemDouble(int item) const;
  void afterCellEdit();
  void afterZoneEdit(int editedItem, int first);
  void monoLayerThickness();
  void zoneFromThreeIndex();
  void tiltFromPosition(int hItem, int kItem, int tiltItem, int angleItem);
  void positionFromTilt(int hItem, int kItem, int tiltItem, int angleItem);
  bool rhombohedralForAngles() const;
  bool rhombohedralForC() const;
  bool twoDimensionalSlicing() const;

  // Acceptance: every check first (false after the message), then the
  // stores with their state effects.
  bool checkFields(Checked& in);
  void storeFields(const Checked& in);
  void applyState(int effect);

  TQuorixDataObject* mDocument;
  TCrystal* mCrystal;
  TSpecimen* mSpecimen;
  TMicroscope* mMicroscope;
  TSimulation* mSimulation;
  bool mReady = false;
  bool mCompleteCell = false;
  // The repeat distance label 71 shows, unrounded: thicknesses snap to
  // whole parts of it, so that an untouched series stays as stored.
  double mRepeatDistance = 0.0;
  double mOpenRepeatDistance = 0.0;  // the repeat distance the dialog opened with
  uint16_t mWorkingState = 1;
  QHash<int, QString> mWritten;
  // The texts copyText wrote, by item.
  QHash<int, QString> mCopied;

  // What Cancel puts back of the live edits.
  struct Saved {
    float voltage, wavelength, sigma;
    int16_t spaceGroup;
    bool secondSetting, hexagonal, latticeChanged, structureChanged;
    double a, b, c, alpha, beta, gamma;
  } mSaved{};
  bool mSpaceGroupChosen = false;
  bool mVoltageEdited = false;

  QLineEdit* mSpacegroupNumber = nullptr;
  QComboBox* mSpacegroupChooser = nullptr;
  QComboBox* mMicroscopeName = nullptr;
  QComboBox* mAbsorption = nullptr;
  QComboBox* mPhaseplate = nullptr;
  QCheckBox* mSubDivide = nullptr;
  QCheckBox* mCompleteCellBox = nullptr;
  QCheckBox* mStrongCentralBeam = nullptr;
  QRadioButton* mViewDirectionUVW = nullptr;
  QRadioButton* mViewDirectionHKL = nullptr;
  QCheckBox* mCalculate[3] = {nullptr, nullptr, nullptr};
  QCheckBox* mCalculated[3] = {nullptr, nullptr, nullptr};
  QPushButton* mShowBasis = nullptr;
  QPushButton* mShowSymmops = nullptr;
  QPushButton* mShowAtoms = nullptr;
  QPushButton* mEditStoredAmplitudes = nullptr;
  QPushButton* mEditPhasePlate = nullptr;
  QHash<int, QLineEdit*> mEdits;
  QHash<int, QLabel*> mLabels;
};
