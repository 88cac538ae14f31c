#include "app/RawImportDialog.h"

#include "analysis/TIERecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui/DialogHelpers.h"
#include "gui/PromptDialogs.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "image/formats/ImageImport.h"
#include "image/ui/dialogs/StackDialogs.h"
#include "gui/ProgressWindow.h"

namespace {

struct RawTypeRow {
  const char* caption;
  int16_t bytes;
};
// List position p holds the pixel type code p + 1.
constexpr RawTypeRow kRawTypes[10] = {
    {"Integer 1 Byte Signed", 1}, {"Integer 1 Byte Unsigned", 1}, {"Integer 2 Bytes Signed", 2},
    {"Integer 2 Bytes Unsigned", 2}, {"Integer 4 Bytes Signed", 4}, {"Integer 4 Bytes Unsigned", 4},
    {"Real 4 Bytes", 4},          {"Real 8 Bytes", 8},            {"Complex 4 Bytes", 8},
    {"Complex 8 Bytes", 16}};

bool KnownType(int32_t code) { return code >= 1 && code <= 10; }

// Plain conversions: text that is not a number (or not a 32-bit integer)
// reads 0. Offsets are 64-bit, so a header beyond 2 GiB is kept.
int32_t ReadInt32(const QString& text) { return text.toInt(); }
int64_t ReadOffset(const QString& text) { return text.toLongLong(); }

QLineEdit* AddFilledField(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setGeometry(x, y, w, 22);
  return field;
}

QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setGeometry(x, y, w, 20);
  return box;
}

QGroupBox* AddGroup(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(name);
  group->setGeometry(x, y, w, h);
  return group;
}

} // namespace

void TImportRawImageDialog::buildForm() {
  setObjectName("TImportRawImageDialog");
  setWindowTitle(tr("Import Raw Image"));
  resize(514, 356);
  setMinimumSize(514, 288);
  setMaximumSize(514, 400);

  AddLabel(this, "label_2", tr("File Name:"), 12, 8, 78);
  mFileName = AddLabel(this, "fileName", QString(), 92, 8, 410);

  QGroupBox* file = AddGroup(this, "groupBox", tr("File"), 10, 32, 240, 56);
  AddLabel(file, "label", tr("Length:"), 10, 26, 60);
  mFileLength = AddLabel(file, "fileLength", "0000", 72, 26, 160);

  QGroupBox* type = AddGroup(this, "groupBox_2", tr("Data Type"), 10, 94, 240, 64);
  mDataType = new QComboBox(type);
  mDataType->setObjectName("dataType");
  mDataType->setGeometry(10, 26, 220, 26);
  for (const RawTypeRow& row : kRawTypes) mDataType->addItem(tr(row.caption));

  QGroupBox* size = AddGroup(this, "groupBox_3", tr("Size"), 260, 32, 244, 126);
  adjustSize = AddCheck(size, "adjustSize", tr("Automatically Estimate Sizes"), 10, 22, 226);
  AddLabel(size, "label_3", tr("Width:"), 10, 48, 60);
  mWidth = AddFilledField(size, "imageWidth", "512", 80, 47, 60);
  AddLabel(size, "label_4", tr("Height:"), 10, 72, 60);
  mHeight = AddFilledField(size, "imageHeight", "512", 80, 71, 60);
  AddLabel(size, "label_5", tr("Angle:"), 10, 96, 60);
  mAngle = AddFilledField(size, "imageAngle", "90.0", 80, 95, 60);

  QGroupBox* offset = AddGroup(this, "groupBox_4", tr("Offset to Image Data"), 10, 164, 494, 56);
  AddLabel(offset, "label_6", tr("Data Offset In Bytes"), 10, 26, 140);
  mOffset = AddFilledField(offset, "byteOffset", QString(), 152, 25, 120);
  mSwapBytes = AddCheck(offset, "swapBytes", tr("Swap Bytes"), 290, 26, 150);

  multiImageFile = AddGroup(this, "multiImageFile", tr("Multi Image File"), 10, 226, 494, 80);
  multiImageFile->setCheckable(true);
  AddLabel(multiImageFile, "label_7", tr("Number of  Images:"), 10, 24, 130);
  imageDepth = AddFilledField(multiImageFile, "imageDepth", "1", 142, 23, 60);
  AddLabel(multiImageFile, "label_8", tr("Read Image"), 10, 50, 78);
  readFrom = AddFilledField(multiImageFile, "readFrom", "1", 90, 49, 60);
  AddLabel(multiImageFile, "label_10", tr("to"), 158, 50, 20);
  readTo = AddFilledField(multiImageFile, "readTo", "1", 180, 49, 60);
  readAll = AddCheck(multiImageFile, "readAll", tr("All"), 252, 50, 60);

  mRowOrder = AddCheck(this, "rowOrder", tr(" Data is ordered by colums (default is rows)"), 10, 318, 300);
  AddOkCancelButtons(this, 324, 312, 180, 32, 13);
}

TImportRawImageDialog::TImportRawImageDialog(RawImageFileRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  // The handlers run on every change of their field, also on the program's
  // own changes below, so the order of these steps matters.
  buildForm();
  connect(mWidth, &QLineEdit::textChanged, this, &TImportRawImageDialog::widthChanged);
  connect(mHeight, &QLineEdit::textChanged, this, &TImportRawImageDialog::heightChanged);
  connect(mOffset, &QLineEdit::textChanged, this, &TImportRawImageDialog::offsetChanged);
  connect(mDataType, &QComboBox::currentIndexChanged, this, &TImportRawImageDialog::dataTypeChanged);

  adjustSize->setChecked(true);
  readAll->setChecked(true);
  connect(readAll, &QCheckBox::clicked, this, &TImportRawImageDialog::setReadAll);
  multiImageFile->setChecked(false);
  connect(multiImageFile, &QGroupBox::clicked, this, &TImportRawImageDialog::setMultiImageFile);
  readFrom->setText("1");
  readTo->setText("1");
  connect(readFrom, &QLineEdit::textEdited, this, &TImportRawImageDialog::setReadFrom);
  connect(readTo, &QLineEdit::textEdited, this, &TImportRawImageDialog::setReadTo);

  bytesPerPixel = KnownType(record->dataType) ? kRawTypes[record->dataType - 1].bytes : record->bytesPerPixel;
  fileSize = record->fileLength;
  pixelType = record->dataType;
  dataOffset = record->byteOffset;
  imageCount = record->imageDepth;
  dataLength = fileSize - dataOffset;

  if (KnownType(record->dataType)) mDataType->setCurrentIndex(record->dataType - 1);
  mSwapBytes->setChecked(record->swapBytes);
  mRowOrder->setChecked(!record->rowOrder);
  mFileName->setText(record->fileName);
  mFileLength->setText(QString::number(record->fileLength));

  // The square estimate for the record's type, offset and number of images
  // (setting the offset proposes it once more, from the offset typed there).
  estimateSquare();
  mWidth->selectAll();
  imageDepth->setText(QString::number(record->imageDepth));
  connect(imageDepth, &QLineEdit::textEdited, this, &TImportRawImageDialog::depthChanged);
  mAngle->setText(QString::number(double(record->imageAngle), 'g', 6));
  mOffset->setText(QString::number(record->byteOffset));
}

void TImportRawImageDialog::estimateSquare() {
  // Nothing to propose without at least one pixel per image.
  if (bytesPerPixel <= 0 || imageCount <= 0 || dataLength <= 0) return;
  const int64_t pixels = dataLength / bytesPerPixel / imageCount;
  if (pixels < 1) return;
  pixelsPerImage = pixels;
  const auto width = int64_t(std::sqrt(float(pixels)));
  if (width < 1) return;
  const int64_t height = pixels / width;
  mWidth->setText(QString::number(width));
  mHeight->setText(QString::number(height));
}

void TImportRawImageDialog::countImages(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return;
  pixelsPerImage = width * height;
  // Divided in two steps: width x height x bytes could pass 64 bits.
  const int64_t count = std::max<int64_t>(dataLength, 0) / pixelsPerImage / bytesPerPixel;
  imageCount = int32_t(std::min<int64_t>(count, INT32_MAX));
  imageDepth->setText(QString::number(imageCount));
  readTo->setText(QString::number(imageCount));
  if (readAll->isChecked()) toImage = imageCount;
}

void TImportRawImageDialog::dataTypeChanged(int position) {
  if (!adjustSize->isChecked()) return;
  pixelType = position + 1;
  if (position >= 0 && position < 10) bytesPerPixel = kRawTypes[position].bytes;
  dataLength = fileSize - dataOffset;
  estimateSquare();
}

void TImportRawImageDialog::offsetChanged(const QString& text) {
  if (!adjustSize->isChecked()) return;
  dataOffset = ReadOffset(text);
  if (KnownType(pixelType)) bytesPerPixel = kRawTypes[pixelType - 1].bytes;
  dataLength = fileSize - dataOffset;
  estimateSquare();
}

void TImportRawImageDialog::widthChanged(const QString& text) {
  if (!adjustSize->isChecked()) return;
  const int32_t width = ReadInt32(text);
  if (width == 0) return;
  if (multiImageFile->isChecked()) {
    countImages(width, ReadInt32(mHeight->text()));
  } else if (width > 0 && pixelsPerImage > 0) {
    mHeight->setText(QString::number(pixelsPerImage / width));
  }
}

void TImportRawImageDialog::heightChanged(const QString& text) {
  if (!adjustSize->isChecked()) return;
  const int32_t height = ReadInt32(text);
  if (height == 0) return;
  if (multiImageFile->isChecked()) {
    countImages(ReadInt32(mWidth->text()), height);
  } else if (height > 0 && pixelsPerImage > 0) {
    mWidth->setText(QString::number(pixelsPerImage / height));
  }
}

void TImportRawImageDialog::depthChanged(const QString& text) {
  if (!adjustSize->isChecked() || text.isEmpty()) return;
  const int32_t count = ReadInt32(text);
  if (count <= 0) return;
  imageCount = count;
  estimateSquare();
  if (readAll->isChecked()) {
    readTo->setText(text);
    toImage = count;
  }
}

void TImportRawImageDialog::setMultiImageFile(bool checked) {
  if (checked) {
    imageCount = ReadInt32(imageDepth->text());
    readFrom->setText("1");
    readTo->setText(imageDepth->text());
    fromImage = 1;
    toImage = imageCount;
  } else {
    imageDepth->setText("1");
    readFrom->setText("1");
    readTo->setText("1");
    readAll->setChecked(true);
    imageCount = fromImage = toImage = 1;
  }
  if (adjustSize->isChecked()) estimateSquare();
}

void TImportRawImageDialog::setReadAll(bool checked) {
  if (!checked) return;
  imageCount = ReadInt32(imageDepth->text());
  readFrom->setText("1");
  readTo->setText(imageDepth->text());
  fromImage = 1;
  toImage = imageCount;
}

void TImportRawImageDialog::setReadFrom(const QString& text) {
  const int32_t n = ReadInt32(text);
  if (n < 1 || n > imageCount) return;
  fromImage = n;
  if (n != 1) readAll->setChecked(false);
}

void TImportRawImageDialog::setReadTo(const QString& text) {
  const int32_t n = ReadInt32(text);
  if (n < fromImage || n > imageCount) return;
  toImage = n;
  if (n != imageCount) readAll->setChecked(false);
}

void TImportRawImageDialog::accept() {
  // The fields of the multi-image group are disabled while it is unchecked.
  if (!FieldsHoldNumbers(this, {{"imageWidth", "Width", true},
                                {"imageHeight", "Height", true},
                                {"imageAngle", "Angle"},
                                {"imageDepth", "Number of Images", true},
                                {"readFrom", "Read Image", true},
                                {"readTo", "Read Image, to", true}}))
    return;
  if (multiImageFile->isChecked()) {
    mRecord->readFrom = ReadInt32(readFrom->text());
    mRecord->readTo = ReadInt32(readTo->text());
    mRecord->imageDepth = ReadInt32(imageDepth->text());
  } else {
    mRecord->imageDepth = mRecord->readFrom = mRecord->readTo = 1;
  }
  mRecord->imageWidth = ReadInt32(mWidth->text());
  mRecord->imageHeight = ReadInt32(mHeight->text());
  mRecord->imageAngle = mAngle->text().toFloat();
  mRecord->byteOffset = ReadOffset(mOffset->text());
  mRecord->dataType = ImageDataType(mDataType->currentIndex() + 1);
  mRecord->swapBytes = mSwapBytes->isChecked();
  mRecord->rowOrder = !mRowOrder->isChecked();
  QDialog::accept();
}

bool RunRawImportDialog(RawImageFileRecord& record) {
  auto dialog = std::make_unique<TImportRawImageDialog>(&record, nullptr);
  return dialog->exec() == QDialog::Accepted;
}

void InstallRawImportDialog() {
  ImageImportHooks hooks = GetImageImportHooks();
  hooks.rawImportDialog = RunRawImportDialog;
  hooks.okCancel = [](const QString& question) { return OkCancelDialog(question.toUtf8().constData()); };
  hooks.openMRCSeries = [](const QString&) {
    bool asStack = true;
    TOpenMRCFileDialog dialog(&asStack, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return 0;
    return asStack ? 1 : 2;
  };
  hooks.openProgress = [](const char* title) { OpenProgressWindow(title); };
  hooks.setProgress = [](int percent) { SetProgress(percent); };
  hooks.closeProgress = [] { CloseProgressWindow(); };
  hooks.reconstructionSampling = [](float angstromPerPixel) { gTIERecord.sampling = angstromPerPixel; };
  SetImageImportHooks(hooks);
}
