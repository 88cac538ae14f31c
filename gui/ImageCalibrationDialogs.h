#pragma once
// The two image calibration dialogs.
//
// TCalibrateImageDialog ("Calibrate Distance") derives the length of one
// pixel from a measurement: the user has drawn a ruler of L pixels over a
// feature and types the feature's true length; the pixel length becomes
// typed length / L. TImageEditDialog ("Image Information") shows an image's
// name, size and statistics and edits its name, calibration, unit,
// representation (real or reciprocal space) and the order in which
// reciprocal-space data are stored.
//
// Neither dialog converts numbers between units: the unit only labels the
// calibration. A value the user did not edit is never rewritten from its
// rounded display text, and a calibration of 0, below 0 or not a number is
// refused with a message (the dialog stays open, the image keeps its old
// calibration). Interface thread only.

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;

class TCalibrateImageDialog : public QDialog {
  Q_OBJECT

public:
  TCalibrateImageDialog(TImage* image, float measuredLength, QWidget* parent = nullptr);

  // The pixel length the dialog would store on OK (full precision).
  double Calibration() const { return mCalibration; }

public Q_SLOTS:
  void calibratedLengthEdited(const QString& text);
  void accept() override;

private:
  int checkedUnit() const;

  TImage* mImage;
  float mLength;
  double mCalibration;
  bool mEdited = false;
  QLineEdit* mCalibratedLength = nullptr;
  QLineEdit* mInverseLength = nullptr;
  QLineEdit* mCalibrationField = nullptr;
};

class TImageEditDialog : public QDialog {
  Q_OBJECT

public:
  TImageEditDialog(TImage* image, QWidget* parent = nullptr);

public Q_SLOTS:
  void imageNameEdited(const QString& text);
  void xCalibrationEdited(const QString& text);
  void yCalibrationEdited(const QString& text);
  void zCalibrationEdited(const QString& text);
  void xEqualYcalibrationToggled(bool on);
  void pixelClicked();
  void angstromClicked();
  void nanometerClicked();
  void inversePixelClicked();
  void inverseAngstromClicked();
  void inverseNanometerClicked();
  void realSpaceClicked();
  void reciprocalSpaceClicked();
  void accept() override;

private:
  void buildForm();
  void fillFromImage();
  // Checks the edited calibration fields; false after a message.
  bool editedCalibrationsValid();

  TImage* mImage;
  int mUnit = 0;
  bool mXEqualsY = false;
  bool mNameChanged = false;
  bool mUnitChanged = false;
  // Which calibration fields the user changed (typing, or the X = Y copy).
  bool mXEdited = false, mYEdited = false, mZEdited = false;
  bool mFilling = false;
};

// Entry points of the image window and the image commands: run the dialog
// modally on the image; true when it was accepted.
bool CalibrateImage(TImage* image, float measuredLength, QWidget* parent);
bool EditImageInformation(TImage* image, QWidget* parent);
