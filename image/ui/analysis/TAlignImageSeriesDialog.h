#pragma once
// "Align Image Series": the choice of a through-focus series to align (a
// numbered sequence of image files, or one multi-image MRC, DM3 or DM4
// file), a look through it, and the alignment options. The dialog writes
// everything into the caller's TIERecord; the caller runs AlignImageSeries
// when it is accepted. Align stays disabled until the series is verified:
// the second and (for an increment of 1) the last file must exist. Number
// fields that do not hold a number, and counts or increments below 1, are
// refused with a message naming the field.

#include <QDialog>
#include <QString>

struct TIERecord;
class TImage;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TAlignImageSeriesDialog : public QDialog {
  Q_OBJECT
public:
  TAlignImageSeriesDialog(TIERecord* record, QWidget* parent = nullptr);
  // True when the series the fields describe exists (messages otherwise).
  bool verifyImageSeries();
  QPushButton* alignButton() const { return mAlign; }

public Q_SLOTS:
  // The open-file dialog, then selectMRCFile or selectFirstImage.
  void selectAlignmentSeries();
  // One multi-image file (MRC, DM3, DM4) as the series.
  void selectMRCFile(const QString& path);
  // The first file of a numbered series.
  void selectFirstImage(const QString& path);
  // The series as the number fields give it, in the inspection dialog.
  void checkImageSeries();
  void accept() override;

private:
  // Takes a chosen file: the suffix decides how, then the check.
  void choose(const QString& path);
  bool readCounts(int& count, int& increment);
  void adoptCalibration(TImage* image);
  void takeRawSettings();

  TIERecord* mRecord;
  QString mChosenPath;
  QLineEdit* mBaseName;
  QLabel* mFileName;
  QLineEdit* mNumberOfImages;
  QLineEdit* mIncrement;
  QPushButton* mCheck;
  QRadioButton* mPhase;
  QRadioButton* mCross;
  QLineEdit* mCutoff;
  QCheckBox* mSaveAligned;
  QCheckBox* mExportShifts;
  QCheckBox* mIntegerShifts;
  QPushButton* mAlign;
};
