#pragma once
// TLayeredSimulationParametersDialog: every parameter of a layered
// simulation (Main Simulation Parameters of a layered document): the
// in-plane cell and g-max, the layers and stacking sequence (through the
// layered simulation's editors), the output thicknesses, the stored
// reflections, the three beam tilts (Laue-circle centre, objective-aperture
// centre, optic axis, each as h, k or as tilt and azimuth), absorption, the
// microscope and lens, and an override of the calculation status. The zone
// axis is always [0 0 1].
//
// The voltage edit reaches the microscope at once (Cancel puts it back); the
// layer, stacking, stored-reflection, phase-plate and absorption editors act
// on the document at once. OK reads and checks every field first (the first
// refusal shows its message, keeps the dialog open and stores nothing; a
// voltage of 0 is refused), then stores the fields the user changed (a
// field counts as changed when its number differs from that of the text the
// dialog wrote), lowering the calculation state per change: the cell and
// g-max reset it, the voltage, thicknesses and the Laue centre clear the
// exit waves and what follows (0xFFE3), the lens clears the images (0xFFE7).
// Text controls by the item numbers shared with the HRTEM dialog
// (TDialogResponder). Interface thread only.

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>

#include "simulation/ui/setup/TDialogResponder.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCrystal;
class TLayeredSimulation;
class TMicroscope;
class TQuorixDataObject;
class TSpecimen;

class TLayeredSimulationParametersDialog : public QDialog, public TDialogResponder {
  Q_OBJECT

public:
  // The item numbers of the dialog's lens fields, as its form numbers them
  // (the cell, layer and specimen fields are the layered_item ones).
  enum Item {
    kVoltage = 20, kCs = 21, kSpread = 22, kDivergence = 23,
    kOuterAperture = 34, kFocusStart = 35, kFocusEnd = 36, kFocusStep = 37,
    kApertureH = 40, kApertureK = 41, kOpticAxisH = 42, kOpticAxisK = 43, kVibrationA = 44, kVibrationB = 45,
    kVibrationAngle = 46, kAstig2 = 50, kAstig2Angle = 51, kAstig3 = 52, kAstig3Angle = 53,
    kComa = 56, kComaAngle = 57, kInnerAperture = 58, kMinIntensity = 60,
    kApertureTilt = 67, kApertureAngle = 68, kOpticAxisTilt = 69, kOpticAxisAngle = 70, kCs5 = 79,
  };

  TLayeredSimulationParametersDialog(TQuorixDataObject* document, QWidget* parent);

  void populateMicroscopeSelector();

public Q_SLOTS:
  void accept() override;
  void reject() override;
  void selectMicroscope(int index);
  void setPhasePlateState(int index);
  void setAbsorption(int index);
  void setPhasegratings();
  void setStackingSequence();
  void setStoredAmplitudes();
  void editPhasePlateConfiguration();
  void voltage_Edited(const QString& text);
  void thicknessIncrement_Edited(const QString& text);
  void focusIncrement_Edited(const QString& text);

private:
  struct Checked;
  void buildForm();
  void fill();
  QLineEdit* field(int item) const { return mFields.value(item); }
  QString itemText(int item) const;
  // Writes text another field holds (a series end following its start): OK
  // checks such a copy like a text the user typed.
  void copyText(int item, const QString& text);
  // The text OK checks for a number: typed or copied from typing.
  std::optional<QString> textToCheck(int item) const;
  float itemFloat(int item) const;
  bool edited(int item) const;
  void tiltFromCentre(int group);
  void centreFromTilt(int group);
  void showPhasePlateState();
  bool checkFields(Checked& in);
  void storeFields(const Checked& in);
  void applyState(uint16_t mask);

  TQuorixDataObject* mDocument;
  TCrystal* mCrystal;
  TSpecimen* mSpecimen;
  TMicroscope* mMicroscope;
  TLayeredSimulation* mSimulation;
  QHash<int, QLineEdit*> mFields;
  QHash<int, QString> mWritten;
  // The texts copyText wrote, by item.
  QHash<int, QString> mCopied;
  QComboBox* mMicroscopeName = nullptr;
  QComboBox* mPhaseplate = nullptr;
  QComboBox* mAbsorption = nullptr;
  QCheckBox* mStrongCentralBeam = nullptr;
  QCheckBox* mCalculateExitWave = nullptr;
  QCheckBox* mCalculateImage = nullptr;
  QCheckBox* mExitWaveCalculated = nullptr;
  QCheckBox* mImageCalculated = nullptr;
  int mWorkingState = 1;
  bool mReady = false;
  // The voltage edit reached the microscope; Cancel puts these back.
  bool mVoltageEdited = false;
  float mSavedVoltage = 0.0f, mSavedWavelength = 0.0f, mSavedSigma = 0.0f;
};
