#pragma once
// The option dialogs of the geometric phase analysis window's calculations:
// each shows its record when it opens and writes the controls back on OK;
// Cancel leaves the record as it was. OK refuses, naming the field, a mask
// radius that is no number above 0 and a Miller index that is no whole
// number; the dialog then stays open.

#include <QDialog>

#include "analysis/gpa/GeometricPhaseRecords.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class TCalculateGeometricPhaseDialog : public QDialog {
  Q_OBJECT
public:
  TCalculateGeometricPhaseDialog(TCalculateGeometricPhaseData* record, QWidget* parent = nullptr);
  void accept() override;

private:
  TCalculateGeometricPhaseData* mRecord;
  QRadioButton* mMasks[3];
  QLineEdit* mRadius;
  QCheckBox* mPhase;
  QCheckBox* mLocalG;
  QCheckBox* mAmplitude;
  QCheckBox* mBragg;
};

// The four Miller-index fields of g1 and g2 (h, k each) shared by the
// displacement and the lattice dialog.
struct GeometricPhaseIndexFields {
  QLineEdit* fields[4] = {};  // g1H, g1K, g2H, g2K
  void show(double g1H, double g1K, double g2H, double g2K);
  // False, with the refusal posted, when a field holds no whole number.
  bool read(double& g1H, double& g1K, double& g2H, double& g2K) const;
};

class TCalculateGeometricPhaseDisplacementDialog : public QDialog {
  Q_OBJECT
public:
  TCalculateGeometricPhaseDisplacementDialog(TCalculateGeometricPhaseDisplacementData* record,
                                             QWidget* parent = nullptr);
  void accept() override;

private:
  TCalculateGeometricPhaseDisplacementData* mRecord;
  QRadioButton* mPicture;
  QRadioButton* mLattice;
  GeometricPhaseIndexFields mIndices;
};

class TCalculateGeometricPhaseStrainDialog : public QDialog {
  Q_OBJECT
public:
  TCalculateGeometricPhaseStrainDialog(TCalculateGeometricPhaseStrainData* record, QWidget* parent = nullptr);
  void accept() override;

private:
  TCalculateGeometricPhaseStrainData* mRecord;
  QCheckBox* mBoxes[5];
};

class TCalculateGeometricPhaseLatticeDialog : public QDialog {
  Q_OBJECT
public:
  TCalculateGeometricPhaseLatticeDialog(TCalculateGeometricPhaseLatticeData* record, QWidget* parent = nullptr);
  void accept() override;

private:
  TCalculateGeometricPhaseLatticeData* mRecord;
  GeometricPhaseIndexFields mIndices;
};
