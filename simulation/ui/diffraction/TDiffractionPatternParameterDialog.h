#pragma once
// "Integrated Diffraction Pattern Options": the thickness, the disk size
// (convergence semi-angle, mrad), the largest reciprocal vector shown and
// the pattern's size in pixels, edited in the caller's record. Beside the
// disk size it shows the disk radius in reciprocal space (disk size·0.001 /
// wavelength, 1/Å), recomputed as the user types. OK refuses, in place with
// the keyboard in the field, what the record says a run cannot do (a
// thickness beyond its slices or below one cell, a g-max beyond the
// potential's, a size whose patterns the memory cannot hold) and writes the
// fields back; Cancel leaves the record as it was.

#include <QDialog>

class QLabel;
struct DiffractionPatternRecord;

class TDiffractionPatternParameterDialog : public QDialog {
  Q_OBJECT

public:
  // The caller fills every field of the record first (the radius divides by
  // the wavelength).
  TDiffractionPatternParameterDialog(DiffractionPatternRecord* record, QWidget* parent);

  void accept() override;

public Q_SLOTS:
  void diskRadiusEdited(const QString& text);

private:
  struct FieldRange thicknessRange() const;
  struct FieldRange gMaxRange() const;
  bool patternsFit(int size) const;

  DiffractionPatternRecord* mRecord;  // not owned
  QLabel* mDiskRadius = nullptr;
};

// Runs the dialog on the record, titled `title` when one is given (the
// layered simulation gives none and keeps the form's title); true on OK.
bool RunDiffractionPatternParameterDialog(DiffractionPatternRecord& record, const QString& title, QWidget* parent);
