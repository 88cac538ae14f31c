#pragma once
// The controls both focus dialogs share: the group "Microscope Parameters"
// (voltage, Cs, spread of focus, divergence, image scale) and the group
// "Peak Finding Criteria" (centre-of-mass refinement, inner ring, number of
// rings, peak distance, centre-of-mass radius), filled from and read back
// into the focus-search record. Numbers are read as the toolkit reads them:
// text that is not a number gives 0, and the ring count must be an integer.

#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QWidget;
struct TFocusImageSeriesRecord;

struct FocusMicroscopeControls {
  QGroupBox* group = nullptr;
  QLineEdit* voltage = nullptr;
  QLineEdit* cs = nullptr;
  QLineEdit* delta = nullptr;
  QLineEdit* divergence = nullptr;
  QLineEdit* calibration = nullptr;

  void Build(QWidget* parent);
  void Fill(const TFocusImageSeriesRecord& record);
  void Read(TFocusImageSeriesRecord& record) const;
  // The message for the first field whose text is not a number ("The
  // Spherical Aberration Coefficient [mm] "1.0x" is not a number"); empty
  // when every field reads.
  QString InvalidFieldMessage() const;
};

struct FocusPeakControls {
  QGroupBox* group = nullptr;
  QCheckBox* useCenterOfMass = nullptr;
  QCheckBox* removeInnerPeak = nullptr;
  QLineEdit* numMaxRingsToUse = nullptr;
  QLineEdit* exclusionRadius = nullptr;
  QLineEdit* centerOfMassRadius = nullptr;

  void Build(QWidget* parent);
  void Fill(const TFocusImageSeriesRecord& record);
  void Read(TFocusImageSeriesRecord& record) const;
};

// The toolkit's conversions: 0 for text that is not a number (an integer).
float FocusFieldFloat(const QLineEdit* edit);
int FocusFieldInt(const QLineEdit* edit);
// printf-style text of a value for a control.
QString FocusFieldText(const char* format, double value);
