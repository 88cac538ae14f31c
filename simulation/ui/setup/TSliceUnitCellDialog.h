#pragma once
// "Slice Unit Cell Options": the zone axis along which a specimen's cell is
// cut into slices of equal thickness, the number of slices and whether each
// slice's projected potential is calculated. It edits a SliceUnitCellOptions
// record, only on OK. Typing a zone proposes the number of slices by the
// specimen's own rule (TSpecimen::ProposeSliceCount) for the cell along that
// zone, or for the specimen itself when it is a mono layer.

#include <QDialog>

#include "core/numeric/Vectors.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TSpecimen;
struct SliceUnitCellOptions;

class TSliceUnitCellDialog : public QDialog {
  Q_OBJECT

public:
  TSliceUnitCellDialog(TSpecimen* specimen, SliceUnitCellOptions* options, QWidget* parent);

  // Proposes the largest number of slices for the zone typed so far.
  void calculateMaximumSlices();

public Q_SLOTS:
  void zoneAxisEdited(const QString& text);
  void numSlicesChanged(int n);
  // Refuses the zone [0 0 0]; otherwise stores zone, slices and the flag.
  void accept() override;

private:
  TVector typedZone() const;
  void showThickness(int n);

  QSpinBox* mNumSlices = nullptr;
  QLabel* mSliceThickness = nullptr;
  QLineEdit* mZone[3] = {nullptr, nullptr, nullptr};
  QCheckBox* mCalculatePotential = nullptr;
  SliceUnitCellOptions* mOptions;  // not owned
  TSpecimen* mSpecimen;            // not owned
  TVector mWorkingZone;
  float mCellLength = 0.0f;  // c of the cell being sliced, A
};
