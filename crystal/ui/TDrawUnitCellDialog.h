#pragma once
// TDrawUnitCellDialog ("Viewing Options"): chooses what a new view of a
// specimen shows (the crystal's unit cell, the specimen's unit cell with 001
// along the beam, or an extended cross-section of a width and height in A)
// and the viewing direction, as a crystal direction [uvw] or a plane normal
// (hkl). It edits a ViewRecord in place on OK and validates nothing:
// malformed numbers read as 0, indices are whole numbers.

#include <QDialog>

#include "crystal/ViewRecord.h"

class QLineEdit;
class QRadioButton;

class TDrawUnitCellDialog : public QDialog {
  Q_OBJECT

public:
  TDrawUnitCellDialog(ViewRecord* record, QWidget* parent);

  ViewRecord* mRecord = nullptr;

public Q_SLOTS:
  // Writes the controls into the record, then closes as accepted.
  void accept() override;
  // Only the cross-section uses the extent: editing it selects that view.
  void viewEdited(const QString& text);
  void on_viewDirectionHKL_toggled(bool checked);
  void on_viewDirectionUVW_toggled(bool checked);

private:
  QRadioButton* mViewCrystal = nullptr;
  QRadioButton* mViewSpecimen = nullptr;
  QRadioButton* mViewCrossSection = nullptr;
  QLineEdit* mWidth = nullptr;
  QLineEdit* mHeight = nullptr;
  QLineEdit* mDirection[3] = {nullptr, nullptr, nullptr};
  QRadioButton* mUVW = nullptr;
  QRadioButton* mHKL = nullptr;
};
