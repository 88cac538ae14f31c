#pragma once
// "Find Focus From Image Series": the focal series whose images' focus the
// series search finds, and its settings, on the program's one focus-search
// record. A series is an image stack open in a window, a multi-image file
// (MRC, DM3, DM4, SER), a MAL series file or the first file of a numbered
// series; the images are browsed in the embedded view. The selection slots
// write into the record at once (Cancel does not undo them); accepting first
// verifies the series (typed count, increment and base name, the second and
// last files, a stack file re-read) and stays open with a message when that
// fails, then copies the remaining controls into the record and the
// focus-search globals.

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "simulation/ui/focus/FocusSettingsControls.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
class TImageWidget;
struct TFocusImageSeriesRecord;

// An image window the dialog offers as a stack: its title and its image (an
// image of a stack, or the section view of a 3-D image).
struct FocusStackSource {
  QString title;
  TImage* image = nullptr;
};
// The windows come from the application's image-window list; without a
// provider no stack is offered.
void SetFocusStackSourceProvider(std::function<std::vector<FocusStackSource>()> provider);
// The file chooser of "Select Starting Image" (start folder in, path out,
// empty when cancelled) and the OK/Cancel question about a companion MAL
// file; without them the toolkit's file dialog and message box are used.
void SetFocusSeriesFileChooser(std::function<QString(QWidget*, const QString&)> chooser);
void SetFocusSeriesQuestion(std::function<bool(const QString&)> question);

// The base name of a numbered image file: the name cut before the run of
// digits that ends at its first point (without a point, the trailing
// digits removed); for a ".dat" name, up to and including the last "_"
// before ".dat" when there is one.
QString SeriesBaseNameOfFile(const QString& fileName);

class TFocusImageSeriesDialog : public QDialog {
  Q_OBJECT

public:
  TFocusImageSeriesDialog(TFocusImageSeriesRecord* record, QWidget* parent);

  int CurrentImage() const { return mCurrentImage; }
  TImage* ShownImage() const;
  // What "Select Starting Image" does with a chosen path.
  void UseChosenFile(const QString& path);

public Q_SLOTS:
  void selectImageSeries();
  void selectImageStack(int index);
  void next();
  void previous();
  void selectMultiImageFile(const QString& path);
  void selectMALInputFile(const QString& path);
  bool selectFirstImage(const QString& path);
  bool setImageStackFromFile(const QString& path);
  bool VerifyInput();
  void accept() override;

private:
  void buildForm();
  void fillFromRecord();
  void refreshFocusControls();
  void refreshCalibration();
  // Image scale from a series image (nm turned into Å in the image).
  void takeScaleFrom(TImage* image);
  void copyRawSettings();
  void updateOkButton();
  void showImage(TImage* image);
  // Reads image i of a file series by the record's kind; null after a
  // message (the file missing or unreadable).
  TImage* loadSeriesImage(int index, bool* missing);
  void updateBrowseButtons();

  TFocusImageSeriesRecord* mRecord; // not owned
  int mCurrentImage = 0;
  std::vector<FocusStackSource> mStackWindows;

  QComboBox* mStackSelector = nullptr;
  QPushButton* mSelectImage = nullptr;
  QLabel* mSelectedImageName = nullptr;
  QLineEdit* mImageBaseName = nullptr;
  QLineEdit* mNumRecordedImages = nullptr;
  QLineEdit* mImageNumberIncrement = nullptr;
  QPushButton* mPreviousImage = nullptr;
  QPushButton* mNextImage = nullptr;
  QLineEdit* mCurrentImageNumber = nullptr;
  TImageWidget* mImageDisplay = nullptr;
  FocusMicroscopeControls mMicroscope;
  FocusPeakControls mPeaks;
  QGroupBox* mUseSuggestedFocusValues = nullptr;
  QLineEdit* mFocusStart = nullptr;
  QLineEdit* mFocusVariance = nullptr;
  QLineEdit* mFocusStep = nullptr;
  QCheckBox* mAlignImages = nullptr;
  QDialogButtonBox* mButtons = nullptr;
};
