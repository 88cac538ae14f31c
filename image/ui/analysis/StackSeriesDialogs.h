#pragma once
// The dialogs of image series: the options of aligning the images of a stack
// and the choice of a numbered series of image files to build a stack from.
// Both edit the caller's TIERecord; OK refuses number fields that do not
// hold a number, with a message.

#include <QDialog>
#include <QString>

#include "analysis/reconstruction/SeriesNumbering.h"

struct TIERecord;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QPushButton;

// "Align Image Stack": cross or phase correlation; for phase correlation the
// cut-off (1/A for calibrated stacks, else a fraction of a cycle per pixel,
// at most 0.5), the sampling and an optional focus shift per image with the
// voltage. Uncalibrated stacks open with the cut-off 0.2 and no focus shift.
// Accepting cross correlation changes nothing else; accepting phase
// correlation rebuilds the nominal focus of the record's numImages images.
class TRunAlignImageStackDialog : public QDialog {
  Q_OBJECT
public:
  TRunAlignImageStackDialog(TIERecord* record, QWidget* parent = nullptr);
  void accept() override;

private:
  TIERecord* mRecord;
  QRadioButton* mCross;
  QRadioButton* mPhase;
  QLineEdit* mCutoff;
  QLabel* mFrequencyUnit;
  QLineEdit* mSampling;
  QLabel* mSamplingUnit;
  QGroupBox* mUseFocusShift;
  QLineEdit* mFocusShift;
  QLineEdit* mVoltage;
};

// "Create Image Stack from Files".
class TRunCreateImageStackDialog : public QDialog {
  Q_OBJECT
public:
  TRunCreateImageStackDialog(TIERecord* record, QWidget* parent = nullptr);
  void accept() override;
  // Takes the file as the first image of the series (what Select First
  // Image... does after its file dialog); false when it opened as a stack of
  // its own or could not be read.
  bool chooseFirstImage(const QString& path);
  // Reads the fields into the record and checks that the series is on disk.
  bool verifyImageSeries();
  QPushButton* okButton() const { return mOk; }

public Q_SLOTS:
  void selectFirstImage();
  // Opens the series as the fields give it in the inspection dialog, then
  // checks it; a passed check enables OK.
  void checkImageSeries();

private:
  bool readFields();
  TIERecord* mRecord;
  QString mChosenPath;
  QLineEdit* mBaseName;
  QLabel* mFileName;
  QLineEdit* mNumberOfImages;
  QLineEdit* mIncrement;
  QPushButton* mCheck;
  QPushButton* mOk;
};
