#pragma once
// TEditLayeredSpecimenDialog: the specimen of a layered structure document
// (Specimen Settings of a layered document): the in-plane cell (a, b,
// gamma), g-max, the layers and their stacking sequence (through the layered
// simulation's editors), the output thicknesses, the stored reflections, the
// absorption and the tilt as the centre of the Laue circle or as tilt and
// azimuth. The zone axis is always [0 0 1].
//
// Opening recomputes the specimen's tilt from its Laue-circle centre. The
// layer, stacking, stored-reflection and absorption editors act on the
// document at once. OK reads and checks every field first (the first
// refusal shows its message, keeps the dialog open and stores nothing),
// then stores the fields the user changed (a field counts as changed when
// its number differs from that of the text the dialog wrote on opening, so
// untouched values keep their unrounded values) and lowers the calculation
// state: a, b, gamma or g-max reset it to 1 and set mChanged, so that the
// opener rebuilds the specimen; thicknesses and the tilt clear the exit
// waves and what follows (mask 0xFFE3).
//
// Text controls by item number (TDialogResponder): 3 aAxis, 4 bAxis,
// 8 gamma, 9 gMax, 11 numPhasegratings, 13 stackingSequence,
// 18 totalSpecimenThickness, 28-30 zone3U/V/W, 31 thicknessStart,
// 32 thicknessEnd, 33 thicknessIncrement, 38-39 laueCircleH/K,
// 48 storeAmplitudes, 65-66 laueCircleTilt/Angle. Interface thread only.

#include <QDialog>
#include <QHash>
#include <QString>

#include "simulation/ui/setup/TDialogResponder.h"
#include "simulation/ui/dialogs/LayeredDialogParts.h"

class QComboBox;
class QLineEdit;
class TCrystal;
class TLayeredSimulation;
class TMicroscope;
class TQuorixDataObject;
class TSpecimen;

class TEditLayeredSpecimenDialog : public QDialog, public TDialogResponder {
  Q_OBJECT

public:
  TEditLayeredSpecimenDialog(TQuorixDataObject* document, QWidget* parent);

  // Set by OK when a, b, gamma or g-max changed: the opener rebuilds the
  // specimen and the simulation.
  bool mChanged = false;

public Q_SLOTS:
  void accept() override;
  void setAbsorption(int index);
  void setPhasegratings();
  void setStackingSequence();
  void setStoredAmplitudes();
  void thicknessIncrement_Edited(const QString& text);

private:
  void buildForm();
  void fill();
  QLineEdit* field(int item) const { return mFields.value(item); }
  void setItem(int item, const QString& text);
  // Writes text another field holds (the series end following its start):
  // OK checks such a copy like a text the user typed.
  void copyText(int item, const QString& text);
  QString itemText(int item) const;
  // Whether the user changed the field since the dialog wrote it.
  bool edited(int item) const;
  void showTiltOfCentre();
  void showCentreOfTilt();
  void lowerState(int16_t* state, uint16_t mask);

  TQuorixDataObject* mDocument;
  TCrystal* mCrystal;
  TSpecimen* mSpecimen;
  TMicroscope* mMicroscope;
  TLayeredSimulation* mSimulation;
  QHash<int, QLineEdit*> mFields;
  QHash<int, QString> mWritten;  // the texts written on opening
  QHash<int, QString> mCopied;   // the texts copyText wrote
  QComboBox* mAbsorption = nullptr;
};
