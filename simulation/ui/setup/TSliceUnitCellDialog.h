#pragma once
// "Slice Unit Cell Options": the zone axis along which a specimen's cell is
// cut into slices of equal thickness, the number of slices and whether each
// slice's projected potential is calculated. It edits a SliceUnitCellOptions
// record, only on OK. Typing a zone proposes the number of slices by the
// specimen's own rule (TSpecimen::ProposeSliceCount) for the cell along that
// zone, or for the specimen itself when it is a mono layer.
//
// The cell along a zone can take seconds to build, so the slices are
// counted once the typing pauses (kCountPauseMilliseconds) or at OK, not at
// every key; a count that takes long shows its progress and takes Stop,
// and typing again, Cancel or closing the dialog end it. Zone indices
// beyond the range the specimen dialog takes (ZoneIndexRange) are not
// counted and are refused at OK, as there.

#include <QDialog>

#include "core/numeric/Vectors.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;
class StoppableCellSearch;
class TSpecimen;
struct SliceUnitCellOptions;

class TSliceUnitCellDialog : public QDialog {
  Q_OBJECT

public:
  TSliceUnitCellDialog(TSpecimen* specimen, SliceUnitCellOptions* options, QWidget* parent);

  // The pause in the typing after which the typed zone's slices are counted.
  static constexpr int kCountPauseMilliseconds = 400;

  // Proposes the largest number of slices for the zone typed so far.
  void calculateMaximumSlices();
  // A typed zone whose slices have not been counted yet (waiting for the
  // pause, or stopped).
  bool countPending() const { return !mCounted; }
  // Ends a count under way (Stop, Cancel and closing do the same).
  void done(int result) override;

public Q_SLOTS:
  void zoneAxisEdited(const QString& text);
  void numSlicesChanged(int n);
  // Refuses the zone [0 0 0]; otherwise stores zone, slices and the flag.
  void accept() override;

private:
  TVector typedZone() const;
  void showThickness(int n);
  // The first zone field whose index is beyond ZoneIndexRange (a mono
  // layer takes any zone: it is sliced as it is), or null.
  QLineEdit* fieldBeyondZoneRange() const;

  QSpinBox* mNumSlices = nullptr;
  QLabel* mSliceThickness = nullptr;
  QLineEdit* mZone[3] = {nullptr, nullptr, nullptr};
  QCheckBox* mCalculatePotential = nullptr;
  SliceUnitCellOptions* mOptions;  // not owned
  TSpecimen* mSpecimen;            // not owned
  TVector mWorkingZone;
  float mCellLength = 0.0f;  // c of the cell being sliced, A
  QTimer* mCountTimer = nullptr;
  StoppableCellSearch* mSearch = nullptr;  // the count under way, if any
  bool mCounted = true;  // the number box holds the count of the working zone
  bool mAcceptWhenCounted = false;  // OK was pressed during a count
  bool mSlicesChosen = false;       // the number set since the zone was typed
};
