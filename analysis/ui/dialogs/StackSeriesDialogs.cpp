#include "analysis/ui/dialogs/StackSeriesDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "analysis/TIERecord.h"
#include "analysis/ui/dialogs/TImageSeriesInspectionDialog.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"
#include "image/ui/dialogs/DialogFieldText.h"

namespace {

bool readNumber(QLineEdit* field, const QString& name, double& value) {
  const std::optional<double> v = NumberOfText(field->text());
  if (!v) {
    PutMessage(QStringLiteral("%1 must be a number").arg(name));
    field->setFocus();
    field->selectAll();
    return false;
  }
  value = *v;
  return true;
}

bool readWhole(QLineEdit* field, const QString& name, int& value) {
  const std::optional<int> v = WholeNumberOfText(field->text());
  if (!v) {
    PutMessage(QStringLiteral("%1 must be a whole number").arg(name));
    field->setFocus();
    field->selectAll();
    return false;
  }
  value = *v;
  return true;
}

} // namespace

// ---- alignment options -----------------------------------------------------------------------

TRunAlignImageStackDialog::TRunAlignImageStackDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TRunAlignImageStackDialog"));
  setWindowTitle(tr("Align Image Stack"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Alignment of %1 images").arg(record->numImages), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* form = new QFormLayout(group);
  mMethod = new QComboBox(group);
  mMethod->setObjectName(QStringLiteral("alignmentMethod"));
  mMethod->addItems({tr("Cross Correlation"), tr("Phase Correlation")});
  mMethod->setCurrentIndex(record->alignmentMethod == 0 ? 0 : 1);
  form->addRow(tr("Method"), mMethod);
  mCutoff = new QLineEdit(QString::number(record->phaseCorrelationCutoff), group);
  mCutoff->setObjectName(QStringLiteral("cutoff"));
  form->addRow(tr("Frequency cut-off"), mCutoff);
  mUseFocusShift = new QCheckBox(tr("Focus change between images (A)"), group);
  mUseFocusShift->setObjectName(QStringLiteral("useFocusShift"));
  mUseFocusShift->setChecked(record->useFocusShift);
  mFocusShift = new QLineEdit(QString::number(record->alignmentFocusShift), group);
  mFocusShift->setObjectName(QStringLiteral("focusShift"));
  form->addRow(mUseFocusShift, mFocusShift);
  mVoltage = new QLineEdit(QString::number(record->microscope.voltage), group);
  mVoltage->setObjectName(QStringLiteral("voltage"));
  form->addRow(tr("Accelerating voltage (kV)"), mVoltage);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TRunAlignImageStackDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TRunAlignImageStackDialog::accept() {
  double cutoff = 0, focus = 0, voltage = 0;
  if (!readNumber(mCutoff, tr("The frequency cut-off"), cutoff) ||
      !readNumber(mFocusShift, tr("The focus change"), focus) || !readNumber(mVoltage, tr("The voltage"), voltage))
    return;
  if (!(voltage > 0.0)) {
    PutMessage("The voltage must be above 0");
    return;
  }
  mRecord->alignmentMethod = mMethod->currentIndex();
  mRecord->phaseCorrelationCutoff = float(cutoff);
  mRecord->alignmentFocusShift = float(focus);
  mRecord->useFocusShift = mUseFocusShift->isChecked();
  mRecord->microscope.voltage = float(voltage);
  QDialog::accept();
}

// ---- numbered series -------------------------------------------------------------------------

QString SuggestedSeriesBaseName(const QString& fileName) {
  const QFileInfo info(fileName);
  const QString name = info.completeBaseName();
  if (info.suffix().contains(QLatin1String("dat"), Qt::CaseInsensitive) && name.contains('_'))
    return name.left(name.lastIndexOf('_') + 1);
  int end = int(name.size());
  while (end > 0 && name[end - 1].isDigit()) --end;
  return name.left(end);
}

bool SeriesNumberAfter(const QString& fileName, const QString& baseName, int& numberFormat, int& firstNumber) {
  int i = 0;
  while (i < fileName.size() && i < baseName.size() && fileName[i] == baseName[i]) ++i;
  if (i < fileName.size() && fileName[i] == '_') ++i;
  while (i < fileName.size() && !fileName[i].isDigit()) ++i;
  if (i >= fileName.size()) return false;
  int end = i;
  while (end < fileName.size() && fileName[end].isDigit()) ++end;
  const QString digits = fileName.mid(i, end - i);
  numberFormat = 0;
  if (digits.size() >= 2 && digits[0] == '0') numberFormat = digits.size() == 2 ? 1 : digits.size() == 3 ? 2 : 0;
  bool ok = false;
  firstNumber = digits.toInt(&ok);
  return ok;
}

QString SeriesFileNameOf(const QString& baseName, int numberFormat, int n, const QString& extension) {
  const int digits = numberFormat == 1 ? 2 : numberFormat == 2 ? 3 : 1;
  return baseName + QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0')) + extension;
}

TRunCreateImageStackDialog::TRunCreateImageStackDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TRunCreateImageStackDialog"));
  setWindowTitle(tr("Create Image Stack from Files"));
  setMinimumSize(554, 204);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Experimental Image Series"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  auto* select = new QPushButton(tr("Select First Image..."), group);
  select->setObjectName(QStringLiteral("selectImage"));
  grid->addWidget(select, 0, 0, 1, 2);
  auto* baseLabel = new QLabel(tr("Base Name"), group);
  baseLabel->setObjectName(QStringLiteral("label_2"));
  mBaseName = new QLineEdit(group);
  mBaseName->setObjectName(QStringLiteral("baseName"));
  auto* fileLabel = new QLabel(tr("File Name"), group);
  fileLabel->setObjectName(QStringLiteral("label_3"));
  mFileName = new QLabel(QStringLiteral("-"), group);
  mFileName->setObjectName(QStringLiteral("fileName"));
  grid->addWidget(baseLabel, 1, 0);
  grid->addWidget(fileLabel, 1, 2, 1, 3);
  grid->addWidget(mBaseName, 2, 0, 1, 2);
  grid->addWidget(mFileName, 2, 2, 1, 3);
  auto* countLabel = new QLabel(tr("# of Images"), group);
  countLabel->setObjectName(QStringLiteral("label_4"));
  mNumberOfImages = new QLineEdit(QStringLiteral("10"), group);
  mNumberOfImages->setObjectName(QStringLiteral("numberOfImages"));
  auto* incrementLabel = new QLabel(tr("Image number increment"), group);
  incrementLabel->setObjectName(QStringLiteral("label_5"));
  mIncrement = new QLineEdit(QStringLiteral("1"), group);
  mIncrement->setObjectName(QStringLiteral("numberIncrement"));
  mCheck = new QPushButton(tr("Check Image Series..."), group);
  mCheck->setObjectName(QStringLiteral("checkImageSeries"));
  mCheck->setEnabled(false);
  grid->addWidget(countLabel, 3, 0);
  grid->addWidget(mNumberOfImages, 3, 1);
  grid->addWidget(incrementLabel, 3, 2);
  grid->addWidget(mIncrement, 3, 3);
  grid->addWidget(mCheck, 3, 4);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  mOk = buttons->button(QDialogButtonBox::Ok);
  mOk->setText(tr("Create Stack"));
  mOk->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &TRunCreateImageStackDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(select, &QPushButton::clicked, this, &TRunCreateImageStackDialog::selectFirstImage);
  connect(mCheck, &QPushButton::clicked, this, &TRunCreateImageStackDialog::checkImageSeries);
  layout->addWidget(buttons);
  mRecord->resetStartingData();
}

void TRunCreateImageStackDialog::selectFirstImage() {
  QString start = mRecord->directory;
  if (start.isEmpty()) start = QSettings().value(QStringLiteral("images/opendirectory")).toString();
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Open Image File"), start,
      tr("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.bin)"));
  if (path.isEmpty()) return;
  QSettings().setValue(QStringLiteral("images/opendirectory"), QFileInfo(path).absolutePath());
  chooseFirstImage(path);
}

bool TRunCreateImageStackDialog::chooseFirstImage(const QString& path) {
  TImage* image = ReadImageFromFile(path);
  if (image == nullptr) return false; // the reader has told the user
  if (image->GetType() == FourCharCode("stkI") && image->mImageStack) {
    PutMessage("This is a multi-image file. An ImageStack will be created automatically");
    image->mImageStack->Display();
    reject();
    return false;
  }
  const QFileInfo info(path);
  mChosenPath = path;
  mRecord->imagePath = path;
  mRecord->directory = info.absolutePath();
  mRecord->extension = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
  const QString name = info.completeBaseName();
  if (!std::any_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); }))
    PutMessage("File name does not contain a sequence number");
  mRecord->baseName = SuggestedSeriesBaseName(info.fileName());
  mRecord->imageFileFormat = image->mFileType;
  mRecord->imageWidth = image->Width();
  mRecord->imageHeight = image->Height();
  DeleteImageWithOwner(image);
  const RawImageFileRecord& raw = RawImportDefaults();
  mRecord->focusFromFile = false;
  mRecord->imageDataType = int32_t(raw.dataType);
  mRecord->dataOffset = raw.byteOffset;
  mRecord->byteSwap = raw.swapBytes;
  mRecord->inputValid = true;
  mCheck->setEnabled(true);
  mFileName->setText(info.fileName());
  mBaseName->setText(mRecord->baseName);
  if (verifyImageSeries()) {
    mOk->setEnabled(true);
    mOk->setDefault(true);
    mOk->setFocus();
  }
  return true;
}

bool TRunCreateImageStackDialog::readFields() {
  int count = 0, increment = 0;
  if (!readWhole(mNumberOfImages, tr("The number of images"), count) ||
      !readWhole(mIncrement, tr("The image number increment"), increment))
    return false;
  if (count < 1 || increment < 1) {
    PutMessage("The number of images and the increment must be at least 1");
    return false;
  }
  mRecord->baseName = mBaseName->text();
  mRecord->numImages = count;
  mRecord->increment = increment;
  return true;
}

bool TRunCreateImageStackDialog::verifyImageSeries() {
  if (!readFields() || mChosenPath.isEmpty()) return false;
  const QString fileName = QFileInfo(mChosenPath).fileName();
  if (!SeriesNumberAfter(fileName, mRecord->baseName, mRecord->numberFormat, mRecord->firstIndex)) {
    PutMessage(QStringLiteral("No sequence number follows the base name %1 in %2").arg(mRecord->baseName, fileName));
    return false;
  }
  const QDir folder(mRecord->directory);
  if (mRecord->numImages >= 2) {
    const QString next = SeriesFileNameOf(mRecord->baseName, mRecord->numberFormat,
                                          mRecord->firstIndex + mRecord->increment, mRecord->extension);
    if (!folder.exists(next)) {
      PutMessage(QStringLiteral("The next file %1 does not exist! Error in the base name?").arg(next));
      return false;
    }
  }
  if (mRecord->increment == 1) {
    const QString last = SeriesFileNameOf(mRecord->baseName, mRecord->numberFormat,
                                          mRecord->firstIndex + mRecord->numImages - 1, mRecord->extension);
    if (!folder.exists(last)) {
      PutMessage(QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?")
                     .arg(last)
                     .arg(mRecord->numImages));
      return false;
    }
  }
  return true;
}

void TRunCreateImageStackDialog::checkImageSeries() {
  // The series as the fields give it now, looked through, then checked.
  if (!readFields()) return;
  if (!mChosenPath.isEmpty())
    SeriesNumberAfter(QFileInfo(mChosenPath).fileName(), mRecord->baseName, mRecord->numberFormat,
                      mRecord->firstIndex);
  {
    TImageSeriesInspectionDialog inspection(mRecord, this);
    inspection.exec();
  }
  if (verifyImageSeries()) {
    mOk->setEnabled(true);
    mOk->setDefault(true);
    mOk->setFocus();
  }
}

void TRunCreateImageStackDialog::accept() {
  if (!verifyImageSeries()) return;
  const QFileInfo info(mChosenPath);
  mRecord->imagePath = mChosenPath;
  mRecord->directory = info.absolutePath();
  mRecord->extension = info.suffix();
  QDialog::accept();
}
