#pragma once
// The New Image dialog: size, real or complex numbers, and the content of a
// new synthetic image (a constant, a Gaussian, a discrete grid or random
// numbers). It edits a CreateNewImageRec in place and builds nothing; the
// caller runs it modally and, when it was accepted, hands the record to
// createNewImage (image/formats/ImageDispatch.h).
//
// Only the values of the chosen content are written back, so the values of
// the other contents come back at the next opening. A width or height below
// 1, or a grid spacing below 1 for the grid, is refused with a message
// naming the field and the dialog stays open; so is a size past an image's
// pixel count or past the memory left for what the image needs
// (NewImageBytes). Interface thread only.

#include <QDialog>

#include "image/formats/ImageDispatch.h"

class QLineEdit;
class QRadioButton;
class TImage;

// The program-wide record of the New Image commands (File > New Image and
// the image calculator): it keeps the last accepted values from one use to
// the next. Starts at 512 x 512, real, constant 1.
extern CreateNewImageRec gCreateNewImageRec;

class TCreateNewImageDialog : public QDialog {
  Q_OBJECT

public:
  TCreateNewImageDialog(CreateNewImageRec* record, QWidget* parent = nullptr);

public Q_SLOTS:
  void accept() override;
  // The imaginary part of the constant can be typed only for complex images.
  void imageTypeChanged();

private:
  CreateNewImageRec* mRecord;
  QLineEdit* mWidth;
  QLineEdit* mHeight;
  QLineEdit* mRealValue;
  QLineEdit* mImaginaryValue;
  QLineEdit* mGaussianHeight;
  QLineEdit* mGaussianSigma;
  QLineEdit* mGridX;
  QLineEdit* mGridY;
  QRadioButton* mReal;
  QRadioButton* mComplex;
  QRadioButton* mConstant;
  QRadioButton* mGaussian;
  QRadioButton* mGrid;
  QRadioButton* mRandom;
};

// Runs the dialog on the record; when it is accepted, builds the image from
// the record and returns it (undisplayed, owned by the caller). Null when
// the dialog was cancelled.
TImage* RunNewImageDialog(CreateNewImageRec* record, QWidget* parent = nullptr);
