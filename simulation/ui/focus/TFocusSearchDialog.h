#pragma once
// "Find Focus Search Parameters": the settings with which the focus of one
// image is found from its power-spectrum rings (the expected focus range,
// the microscope and the peak-finding criteria), on the program's one
// focus-search record, which the image-series dialog shares. OK writes
// every control into the record (no value is checked); Cancel changes
// nothing.

#include <QDialog>

#include "simulation/ui/focus/FocusSettingsControls.h"

class QGroupBox;
class QLineEdit;
class QCheckBox;
struct TFocusImageSeriesRecord;

class TFocusSearchDialog : public QDialog {
  Q_OBJECT

public:
  TFocusSearchDialog(TFocusImageSeriesRecord* record, QWidget* parent);

public Q_SLOTS:
  void accept() override;

private:
  TFocusImageSeriesRecord* mRecord; // not owned
  FocusMicroscopeControls mMicroscope;
  FocusPeakControls mPeaks;
  QGroupBox* mUseFocusRange = nullptr;
  QLineEdit* mMaxFocus = nullptr;
  QLineEdit* mMinFocus = nullptr;
  QCheckBox* mReportData = nullptr;
};
