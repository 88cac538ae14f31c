#pragma once
// The option dialogs of the Gaussian fits of a peak list: the single fit
// (TFitSingleGaussianPeaksDialog) and the fit of pairs of peaks
// (TFitDoubleGaussianPeaksDialog, "Gaussian Fitting of Pairs of Peaks"),
// each over a record it does not own and writes only on OK; the wider
// Gaussian form TFitGaussianDialog, bound to no record; and the range and
// bin count of a histogram (TCreatePeaksHistogramDialog).
//
// Widgets carry the object names the dialogs find them by. OK refuses, with
// a message naming the field and keeping the dialog open, a number field
// that holds no number or a number outside its range: the maximum
// chi-square must be above 0; the peak size at least 4, the pixels per
// peak at least 10, the iterations and the separation at least 1, all at
// most 32767; dx and dy any 16-bit number. The histogram takes at least 2
// bins and a maximum above the minimum.

#include <QDialog>

#include <cstdint>

struct DoublePeakFitRec;
struct SinglePeakFitRec;

class TFitSingleGaussianPeaksDialog : public QDialog {
  Q_OBJECT
public:
  TFitSingleGaussianPeaksDialog(SinglePeakFitRec* record, QWidget* parent = nullptr);
public Q_SLOTS:
  void accept() override;

private:
  SinglePeakFitRec* mRecord;
};

class TFitDoubleGaussianPeaksDialog : public QDialog {
  Q_OBJECT
public:
  TFitDoubleGaussianPeaksDialog(DoublePeakFitRec* record, QWidget* parent = nullptr);
public Q_SLOTS:
  void accept() override;

private:
  DoublePeakFitRec* mRecord;
};

// Options for a wider Gaussian fit; OK only closes it.
class TFitGaussianDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFitGaussianDialog(QWidget* parent = nullptr);
};

struct HistogramSetting {
  float minValue = 0.0f;
  float maxValue = 100.0f;
  int32_t numBins = 100;
};

class TCreatePeaksHistogramDialog : public QDialog {
  Q_OBJECT
public:
  TCreatePeaksHistogramDialog(HistogramSetting* setting, QWidget* parent = nullptr);
public Q_SLOTS:
  void accept() override;

private:
  HistogramSetting* mSetting;
};
