#pragma once
// The parameter dialogs of the image window's Scale, Rotate, Pad,
// Convolution and Deconvolution commands. None of them computes anything:
// the commands read their answers after OK. Interface thread only.
//
// TScaleImageDialog ("Scale Image") takes a new size in pixels or in percent
// of the present size; the four fields follow each other as the user types
// (and keep the aspect ratio when asked), and the answer is the two
// percentages. TRotateImageDialog ("Rotate Image") takes an angle in degrees
// and a direction. TNewPaddedImageDialog ("Pad Image") edits the caller's
// TNewPaddedImageDialogRecord. TImageConvolutionDialog lists the open image
// windows (plain, simulated and stack images) for the image to be
// (de)convolved and the spread function.

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;
class TImageWindow;

class TScaleImageDialog : public QDialog {
  Q_OBJECT

public:
  TScaleImageDialog(TImage* image, QWidget* parent = nullptr);
  ~TScaleImageDialog() override = default;

  // The percent fields as numbers (OK made sure they hold numbers).
  double widthOfImageInPercent() const;
  double heightOfImageInPercent() const;

public Q_SLOTS:
  void widthInPixelsChanged(const QString& text);
  void heightInPixelsChanged(const QString& text);
  void widthInPercentChanged(const QString& text);
  void heighthInPercentChanged(const QString& text);
  void keepAspectRatioToggled(bool on);
  // Refuses a field that holds no number, naming it; the dialog stays open.
  void accept() override;

private:
  void buildForm();
  bool mKeepAspectRatio = true;
  int mWidth = 0;
  int mHeight = 0;
  float mAspect = 1.0f;
  QLineEdit* mWidthInPixels = nullptr;
  QLineEdit* mHeightInPixels = nullptr;
  QLineEdit* mWidthInPercent = nullptr;
  QLineEdit* mHeightInPercent = nullptr;
  QCheckBox* mKeepAspect = nullptr;
};

class TRotateImageDialog : public QDialog {
  Q_OBJECT

public:
  explicit TRotateImageDialog(QWidget* parent = nullptr);

  // Degrees (OK made sure the field holds a number).
  double angle() const;
  // +1 clockwise, -1 counter-clockwise.
  int direction() const;

public Q_SLOTS:
  // Refuses an angle that is no number; the dialog stays open.
  void accept() override;

private:
  QLineEdit* mAngle = nullptr;
  QRadioButton* mClockwise = nullptr;
  QRadioButton* mCounterClockwise = nullptr;
};

struct TNewPaddedImageDialogRecord {
  int32_t width = 0;
  int32_t height = 0;
  float value = 0.0f;
  bool padWithMean = false;
};

class TNewPaddedImageDialog : public QDialog {
  Q_OBJECT

public:
  TNewPaddedImageDialog(TNewPaddedImageDialogRecord* record, QWidget* parent = nullptr);

public Q_SLOTS:
  // Writes the fields into the record and closes with acceptance; a size
  // that is no whole number, or a pad value that is no number, is refused
  // by its label and the dialog stays open.
  void accept() override;

private:
  TNewPaddedImageDialogRecord* mRecord;
  QLineEdit* mWidth = nullptr;
  QLineEdit* mHeight = nullptr;
  QLineEdit* mValue = nullptr;
  QRadioButton* mPadWithValue = nullptr;
  QRadioButton* mPadWithMean = nullptr;
};

class TImageConvolutionDialog : public QDialog {
  Q_OBJECT

public:
  // Lists the image windows; the parent window is preselected in the first box.
  explicit TImageConvolutionDialog(QWidget* parent = nullptr);

  // The images of the chosen entries; null when nothing could be listed.
  TImage* firstImage() const;
  TImage* secondImage() const;
  bool shiftCenter() const;
  int listedCount() const { return int(mFirstImages.size()); }
  // The prompt above the first box (UTF-8; null gives an empty text).
  void setConvolutionText(const char* text);

public Q_SLOTS:
  // Refuses a shown lambda that is no number; the dialog stays open.
  void accept() override;

private:
  void buildForm();
  QList<TImage*> mFirstImages;
  QList<TImage*> mSecondImages;
  QLabel* mConvolutionText = nullptr;
  QComboBox* mFirst = nullptr;
  QComboBox* mSecond = nullptr;
  QCheckBox* mShiftCenter = nullptr;
};
