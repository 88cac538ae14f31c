#pragma once
// The raw-import dialog: the user describes a headerless image file (pixel
// type, width and height, axis angle, bytes to skip, byte order, row or
// column order, and for a file of several images their number and which to
// read). While "Automatically Estimate Sizes" is on, the dialog proposes the
// largest square image that fits the bytes after the offset, keeps width and
// height in step (typing one proposes the other), and for a multi-image file
// derives the number of images from the size.
//
// Proposals never divide by zero: when the offset leaves less than one pixel
// per image, or a count, width or height reads 0, the fields stay as they
// were. Numbers are read with the plain conversions (text that is not a
// number reads 0); checking the description against the file is the
// importer's task. Interface thread only.

#include <QDialog>

#include "image/formats/RawReaders.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TImportRawImageDialog : public QDialog {
  Q_OBJECT

public:
  TImportRawImageDialog(RawImageFileRecord* record, QWidget* parent = nullptr);

public Q_SLOTS:
  void accept() override;
  void dataTypeChanged(int position);
  void widthChanged(const QString& text);
  void heightChanged(const QString& text);
  void offsetChanged(const QString& text);
  void depthChanged(const QString& text);
  void setReadFrom(const QString& text);
  void setReadTo(const QString& text);
  void setMultiImageFile(bool checked);
  void setReadAll(bool checked);

private:
  void buildForm();
  // Proposes the square image of the bytes after the offset (width first).
  void estimateSquare();
  // The count of images of the given size (the other field's value in the
  // multi-image file), into the number and "to" fields.
  void countImages(int64_t width, int64_t height);

  RawImageFileRecord* mRecord;
  QLabel* mFileName = nullptr;
  QLabel* mFileLength = nullptr;
  QComboBox* mDataType = nullptr;
  QCheckBox* adjustSize = nullptr;
  QLineEdit* mWidth = nullptr;
  QLineEdit* mHeight = nullptr;
  QLineEdit* mAngle = nullptr;
  QLineEdit* mOffset = nullptr;
  QCheckBox* mSwapBytes = nullptr;
  QGroupBox* multiImageFile = nullptr;
  QLineEdit* imageDepth = nullptr;
  QLineEdit* readFrom = nullptr;
  QLineEdit* readTo = nullptr;
  QCheckBox* readAll = nullptr;
  QCheckBox* mRowOrder = nullptr;

  // The working values of the estimate.
  int16_t bytesPerPixel = 0;
  int32_t pixelType = 0;
  int64_t fileSize = 0;
  int64_t dataOffset = 0;
  int64_t dataLength = 0;
  int64_t pixelsPerImage = 0;
  int32_t imageCount = 1;
  int32_t fromImage = 1;
  int32_t toImage = 1;
};

// Runs the dialog on the record; true when it was accepted (the record then
// holds the description).
bool RunRawImportDialog(RawImageFileRecord& record);
// Makes the dialog the raw-import question of the image readers, the
// message-box question of a doubtful byte order their OK/Cancel question,
// and the global progress window their progress of long reads.
void InstallRawImportDialog();
