#pragma once
// TEditMicroscopeDialog: the modal dialog of a structure document's
// microscope: voltage, Cs and C5, spread of defocus, convergence, the focus
// series, the objective aperture with its centre, the optic axis (each as a
// reflection (h, k) or as a tilt with an azimuth), astigmatisms and coma,
// vibration, the phase plate, the lens's intensity cut-off and the
// simulation's strong-central-beam option. A stored microscope of the
// user's list can be chosen as the start for the six basic values.
//
// It edits the document's own microscope. A typed voltage above 0 takes
// effect at once (wavelength and interaction constant recomputed, the
// aperture and optic-axis fields set to 0), so that everything the dialog
// shows follows it; without OK that voltage is put back. OK first checks
// every field in the order of the form (the first refusal shows its message
// and keeps the dialog open with nothing stored), then stores each field
// the user changed: a field counts as changed when its number differs from
// that of the text the dialog wrote into it, so an untouched field keeps its
// unrounded value. A new voltage lowers the calculation state to the state
// AND 0xFFE3 (exit waves depend on the wavelength); mChanged tells the opener
// that the lens changed (images are to be recalculated). What the
// phase-plate controls did stays, with its changed flag, on Cancel too.
//
// Fields are addressed by the item numbers of the form: 20 voltage, 21 cs3,
// 79 cs5, 22 spreadOfFocus, 23 divergence, 58 objectiveApertureInner,
// 34 objectiveApertureOuter, 35 focusStart, 36 focusEnd, 37 focusIncrement,
// 40/41 apertureCenterH/K, 67/68 apertureCenterTilt/Angle, 42/43
// opticAxisH/K, 69/70 opticAxisTilt/Angle, 44/45 vibrationSigmaA/B,
// 46 vibrationAngle, 50/51 two-fold, 52/53 three-fold, 56/57 coma magnitude
// and angle, 60 minimumLensIntensity, 73 strongCentralBeam. Interface
// thread only.

#include <QDialog>
#include <QString>

#include <map>
#include <memory>

class QComboBox;
class QLineEdit;
class TMicroscope;
class TQuorixDataObject;
class TSimulation;
class TSpecimen;

class TEditMicroscopeDialog : public QDialog {
  Q_OBJECT
public:
  TEditMicroscopeDialog(TQuorixDataObject* document, QWidget* parent = nullptr);
  ~TEditMicroscopeDialog() override;

  // Something of the lens, the phase plate or the strong-central-beam
  // option changed; the opener reads it after OK and after Cancel.
  bool mChanged = false;

  // The selector: the document's microscope, a separator, the stored ones.
  void populateMicroscopeSelector();
  // After a voltage edit: the selector's name no longer names a microscope
  // of another voltage ("User defined" instead).
  void nameFollowsVoltage(float kiloVolts);

  // Fields by item number (other numbers are ignored, reads give "" or 0).
  void SetDialogItemText(int item, const char* text);
  // Latin-1, at most 255 characters and the terminating zero.
  void GetDialogItemText(int item, char* buffer);
  void EnableControl(int item);
  void DisableControl(int item);
  void SetControlValue(int item, int value);
  int GetControlValue(int item);

public Q_SLOTS:
  void accept() override;
  void setPhasePlateState(int index);
  void editPhasePlateConfiguration();
  void selectMicroscope(int index);
  void voltage_Edited(const QString& text);
  void focusStart_Edited(const QString& text);
  void focusIncrement_Edited(const QString& text);

protected:
  // Without OK the voltage typed while the dialog was open is put back.
  void done(int result) override;

private:
  struct Form;
  struct Values;
  void buildForm();
  void fillFields();
  void connectSlots();
  QWidget* widgetFor(int item) const;
  QLineEdit* fieldFor(int item) const;
  QString text(int item) const;
  void setText(int item, const QString& text);
  // Writes text another field holds (the defocus end following the start):
  // OK checks such a copy like a text the user typed.
  void copyText(int item, const QString& text);
  float number(int item) const;
  bool edited(int item) const;
  void showPhasePlate();
  // Tilt and azimuth of the (h, k) of a row, and (h, k) of its tilt.
  void rowTiltFromCentre(int hItem);
  void rowCentreFromTilt(int hItem);
  bool readAndCheck(Values& values);
  void store(const Values& values);

  std::unique_ptr<Form> mForm;
  TQuorixDataObject* mDocument;
  TSpecimen* mSpecimen;
  TMicroscope* mMicroscope;
  TSimulation* mSimulation;
  std::map<int, QString> mWritten;
  // The texts copyText wrote, by item.
  std::map<int, QString> mCopied;
  // The unrounded values behind the texts the tilt rows computed, by item;
  // OK takes them while the text is still the computed one.
  std::map<int, std::pair<QString, double>> mDerived;
  void setDerived(int item, const char* format, double value);
  // The voltage with its derived values on opening.
  float mOpenVoltage = 0.0f, mOpenWavelength = 0.0f, mOpenSigma = 0.0f;
  QString mOpenName;  // the document's microscope name as the dialog opened
  int mChosenEntry = 0;  // the selector entry the user chose last
  bool mPhasePlateChanged = false;
};
