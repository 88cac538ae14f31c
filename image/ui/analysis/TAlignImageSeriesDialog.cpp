#include "image/ui/analysis/TAlignImageSeriesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "gui/ButtonGate.h"
#include "analysis/TIERecord.h"
#include "gui/FormWidgets.h"
#include "image/ui/analysis/StackSeriesDialogs.h"
#include "image/ui/analysis/TImageSeriesInspectionDialog.h"
#include "core/numeric/Messages.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"
#include "gui/DialogFieldText.h"

namespace {

QLineEdit* field(const QString& text, const char* name, QWidget* parent) {
  auto* f = new QLineEdit(text, parent);
  f->setObjectName(QString::fromLatin1(name));
  return f;
}

QLabel* label(const QString& text, const char* name, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

bool hasDigit(const QString& s) { return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); }); }

} // namespace

TAlignImageSeriesDialog::TAlignImageSeriesDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TAlignImageSeriesDialog"));
  setWindowTitle(tr("Align Image Series"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(553, 360);
  // The form's 11-point font in pixels, so that its texts fit the fixed size.
  SetFormFontSize(this, 11);
  auto* layout = new QVBoxLayout(this);

  auto* series = new QGroupBox(tr("Experimental Image Series"), this);
  series->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(series);
  auto* select = new QPushButton(tr("Select First Image..."), series);
  select->setObjectName(QStringLiteral("selectImage"));
  mBaseName = field(record->baseName, "baseName", series);
  mFileName = label(QStringLiteral("-"), "fileName", series);
  mNumberOfImages = field(QString::number(record->numImages), "numberOfImages", series);
  mIncrement = field(QString::number(record->increment), "numberIncrement", series);
  mCheck = new QPushButton(tr("Check Image Series..."), series);
  mCheck->setObjectName(QStringLiteral("checkImageSeries"));
  mBaseName->setMinimumWidth(150);
  mNumberOfImages->setFixedWidth(60);
  mIncrement->setFixedWidth(60);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->addWidget(select, 0, 0, 1, 2);
  grid->addWidget(mCheck, 0, 2, 1, 2);
  grid->addWidget(label(tr("Base Name"), "label_2", series), 1, 0);
  grid->addWidget(mBaseName, 1, 1);
  grid->addWidget(label(tr("File Name"), "label_3", series), 1, 2);
  grid->addWidget(mFileName, 1, 3);
  grid->addWidget(label(tr("# of Images"), "label_4", series), 2, 0);
  grid->addWidget(mNumberOfImages, 2, 1);
  grid->addWidget(label(tr("Image number increment"), "label_5", series), 2, 2);
  grid->addWidget(mIncrement, 2, 3);
  layout->addWidget(series);

  auto* options = new QGroupBox(tr("Alignment options"), this);
  options->setObjectName(QStringLiteral("alignImages"));
  auto* optionGrid = new QGridLayout(options);
  auto* methods = new QGroupBox(tr("Alignment method"), options);
  methods->setObjectName(QStringLiteral("groupBox_2"));
  auto* methodLayout = new QVBoxLayout(methods);
  mPhase = new QRadioButton(tr("Phase Correlation"), methods);
  mPhase->setObjectName(QStringLiteral("alignPhaseCorrelation"));
  mCross = new QRadioButton(tr("Cross Correlation"), methods);
  mCross->setObjectName(QStringLiteral("alignCrossCorrelation"));
  methodLayout->addWidget(mPhase);
  methodLayout->addWidget(mCross);
  optionGrid->addWidget(methods, 0, 0, 3, 1);
  auto* cutoffRow = new QHBoxLayout;
  cutoffRow->addWidget(label(tr("Cut-off"), "label_12", options));
  mCutoff = field(QString::number(record->phaseCorrelationCutoff, 'g', 2), "phaseCorrelationCutoff", options);
  cutoffRow->addWidget(mCutoff);
  cutoffRow->addWidget(label(QStringLiteral("1/\u00c5"), "label_13", options));
  optionGrid->addLayout(cutoffRow, 3, 0);
  mSaveAligned = new QCheckBox(tr("Auto Save Aligned / Filtered Images"), options);
  mSaveAligned->setObjectName(QStringLiteral("saveAlignedImages"));
  mExportShifts = new QCheckBox(tr("Export Image Shifts"), options);
  mExportShifts->setObjectName(QStringLiteral("exportImageShifts"));
  mIntegerShifts = new QCheckBox(tr("No sub-pixel Image Shifts"), options);
  mIntegerShifts->setObjectName(QStringLiteral("integerPixelShifts"));
  optionGrid->addWidget(mSaveAligned, 0, 1);
  optionGrid->addWidget(mExportShifts, 1, 1);
  optionGrid->addWidget(mIntegerShifts, 2, 1);
  layout->addWidget(options);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  mAlign = buttons->button(QDialogButtonBox::Ok);
  mAlign->setText(tr("Align"));
  mAlign->setEnabled(false);
  layout->addWidget(buttons);

  setTabOrder(mNumberOfImages, mIncrement);
  setTabOrder(mIncrement, mCutoff);
  setTabOrder(mCutoff, mBaseName);
  setTabOrder(mBaseName, mCross);
  setTabOrder(mCross, mSaveAligned);
  setTabOrder(mSaveAligned, mExportShifts);
  setTabOrder(mExportShifts, mCheck);
  setTabOrder(mCheck, select);
  setTabOrder(select, mPhase);

  connect(buttons, &QDialogButtonBox::accepted, this, &TAlignImageSeriesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAlignImageSeriesDialog::reject);
  ConnectClick(mCheck, this, &TAlignImageSeriesDialog::checkImageSeries);
  ConnectClick(select, this, &TAlignImageSeriesDialog::selectAlignmentSeries);

  // A series chosen before starts over as files.
  mRecord->isMultiImageFile = false;
  delete mRecord->imageStack;
  mRecord->imageStack = nullptr;
  (record->alignmentMethod != 0 ? mPhase : mCross)->setChecked(true);
  mSaveAligned->setChecked(record->saveAlignedImages);
  mExportShifts->setChecked(record->exportImageShifts);
  mIntegerShifts->setChecked(record->integerPixelShifts);
  if (!record->directory.isEmpty()) {
    mFileName->setText(QFileInfo(record->directory).fileName());
    mChosenPath = record->imagePath;
    if (verifyImageSeries()) {
      mAlign->setEnabled(true);
      mAlign->setDefault(true);
    }
  } else {
    mCheck->setEnabled(false);
  }
}

void TAlignImageSeriesDialog::selectAlignmentSeries() {
  const QString start = !mRecord->directory.isEmpty()
                            ? mRecord->directory
                            : QSettings().value(QStringLiteral("images/opendirectory")).toString();
  const QString path = QFileDialog::getOpenFileName(
      nullptr, tr("Open Image File"), start,
      tr("Image Files (*.dat *.ebn *.tif *.tiff *.dm3 *.dm4 *.raw *.bin *.mrc)"));
  if (path.isEmpty()) return;
  QSettings().setValue(QStringLiteral("images/opendirectory"), QFileInfo(path).absolutePath());
  choose(path);
}

void TAlignImageSeriesDialog::choose(const QString& path) {
  // DM4 files hold several images like DM3 files, and MAL files are
  // series descriptions the numbered path reads as its first image.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.contains(QLatin1String("mrc")) || suffix.contains(QLatin1String("dm3")) ||
      suffix.contains(QLatin1String("dm4")))
    selectMRCFile(path);
  else
    selectFirstImage(path);
  mChosenPath = path;
  if (verifyImageSeries()) {
    mAlign->setEnabled(true);
    mAlign->setFocus();
    mAlign->setAutoDefault(true);
    mAlign->setDefault(true);
    mCheck->setEnabled(true);
  }
}

void TAlignImageSeriesDialog::adoptCalibration(TImage* image) {
  if (image->mCalibrationUnit == 2) {
    image->mCalibrationX *= 10.0f;
    image->mCalibrationY *= 10.0f;
    image->mPhysicalWidth = float(image->Width()) * image->mCalibrationX;
    image->mPhysicalHeight = float(image->Height()) * image->mCalibrationY;
    image->mCalibrationUnit = 1;
    image->UpdateCalibrationUnitString();
    mRecord->sampling = image->mCalibrationX;
  } else if (image->mCalibrationUnit == 1) {
    mRecord->sampling = image->mCalibrationX;
  }
}

void TAlignImageSeriesDialog::takeRawSettings() {
  const RawImageFileRecord& raw = RawImportDefaults();
  mRecord->imageDataType = int32_t(raw.dataType);
  mRecord->dataOffset = raw.byteOffset;
  mRecord->byteSwap = raw.swapBytes;
  mRecord->inputValid = true;
}

void TAlignImageSeriesDialog::selectMRCFile(const QString& path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  mRecord->isMultiImageFile = false;
  mRecord->imagePath = path;
  delete mRecord->imageStack;
  mRecord->imageStack = nullptr;
  const auto fillCounts = [this](bool enabled) {
    mNumberOfImages->setText(QString::number(mRecord->numImages));
    if (!enabled) mIncrement->setText(QStringLiteral("1"));
    mNumberOfImages->setEnabled(enabled);
    mIncrement->setEnabled(enabled);
  };
  if (suffix == QLatin1String("dm3") || suffix == QLatin1String("dm4")) {
    const bool dm4 = suffix == QLatin1String("dm4");
    WriteStatus(dm4 ? "Reading in DM4 file..." : "Reading in DM3 file...");
    ImageFileReader file = dm4 ? static_cast<ImageFileReader>(TDM4File(path)) : TDM3File(path);
    for (TImage* more : file.moreImages) DeleteImageWithOwner(more);
    WriteStatus("Finished");
    if (!file.image) return; // the reader has said why
    TImage copy(*file.image, nullptr);
    mRecord->directory = info.absolutePath();
    mRecord->imageWidth = copy.Width();
    mRecord->imageHeight = copy.Height();
    adoptCalibration(&copy);
    if (!file.stack) {
      DeleteImageWithOwner(file.image);
      mRecord->imageFileFormat = dm4 ? 3 : 2;
      mRecord->extension = '.' + info.suffix();
      mRecord->baseName = SuggestedSeriesBaseName(info.fileName());
      mNumberOfImages->setEnabled(true);
      mIncrement->setEnabled(true);
    } else {
      mRecord->imageStack = file.stack;
      mRecord->isMultiImageFile = true;
      mRecord->baseName = info.fileName().section('.', 0, 0);
      mRecord->firstIndex = 0;
      mRecord->increment = 1;
      mRecord->numberFormat = 0;
      mRecord->extension = dm4 ? QStringLiteral(".dm4") : QStringLiteral(".dm3");
      mRecord->imageFileFormat = dm4 ? 3 : 2;
      mRecord->numImages = file.stack->NumberOfImages();
      fillCounts(false);
    }
  } else if (suffix.contains(QLatin1String("mrc"))) {
    WriteStatus("Reading in MRC file...");
    TImageStack* stack = nullptr;
    try {
      stack = new TImageStack(path);
    } catch (const std::exception& e) {
      PutMessage(QStringLiteral("Error reading %1: %2").arg(info.fileName(), QString::fromLocal8Bit(e.what())));
      WriteStatus("Finished");
      return;
    }
    WriteStatus("Finished");
    TImage* first = stack->GetImage(0);
    if (!first) {
      PutMessage(QStringLiteral("Error reading %1: it holds no image").arg(info.fileName()));
      delete stack;
      return;
    }
    TImage copy(*first, nullptr);
    mRecord->imageStack = stack;
    mRecord->directory = info.absolutePath();
    mRecord->baseName = info.fileName().section('.', 0, 0);
    mRecord->isMultiImageFile = true;
    adoptCalibration(&copy);
    mRecord->firstIndex = 0;
    mRecord->increment = 1;
    mRecord->numberFormat = 0;
    mRecord->extension = QStringLiteral(".mrc");
    mRecord->numImages = stack->NumberOfImages();
    mRecord->imageFileFormat = 5;
    mRecord->imageWidth = copy.Width();
    mRecord->imageHeight = copy.Height();
    fillCounts(false);
  } else {
    return;
  }
  mFileName->setText(info.fileName());
  mBaseName->setText(mRecord->baseName);
  takeRawSettings();
}

void TAlignImageSeriesDialog::selectFirstImage(const QString& path) {
  mChosenPath = path;
  mRecord->imagePath = path;
  const QFileInfo info(path);
  mCheck->setEnabled(true);
  mFileName->setText(info.fileName());
  mNumberOfImages->setEnabled(true);
  mIncrement->setEnabled(true);
  TImage* image = ReadImageFromFile(path);
  if (!image) return; // the reader has said why; the series stays as it was
  mRecord->directory = info.absolutePath();
  mRecord->extension = info.suffix();
  if (!hasDigit(info.fileName())) PutMessage("File name does not contain a sequence number");
  mRecord->baseName = SuggestedSeriesBaseName(info.fileName());
  mRecord->imageFileFormat = image->mFileFormat;
  mRecord->imageWidth = image->Width();
  mRecord->imageHeight = image->Height();
  DeleteImageWithOwner(image);
  mRecord->customFocus = false;
  takeRawSettings();
  mBaseName->setText(mRecord->baseName);
}

bool TAlignImageSeriesDialog::readCounts(int& count, int& increment) {
  const std::optional<int> n = WholeNumberOfText(mNumberOfImages->text());
  const std::optional<int> step = WholeNumberOfText(mIncrement->text());
  if (!n || *n < 1) {
    PutMessage("The number of images must be a whole number of 1 or more");
    return false;
  }
  if (!step || *step < 1) {
    PutMessage("The image number increment must be a whole number of 1 or more");
    return false;
  }
  count = *n;
  increment = *step;
  return true;
}

bool TAlignImageSeriesDialog::verifyImageSeries() {
  mRecord->baseName = mBaseName->text();
  int n = 0, increment = 0;
  if (!readCounts(n, increment)) return false;
  mRecord->increment = increment;
  if (mRecord->imageStack) {
    mRecord->numImages = mRecord->imageStack->NumberOfImages();
    mRecord->increment = 1;
    return true;
  }
  mRecord->numImages = n;
  if (mChosenPath.isEmpty()) return false;
  const QString fileName = QFileInfo(mChosenPath).fileName();
  int format = 0, first = 0;
  if (!SeriesNumberAfter(fileName, mRecord->baseName, format, first)) {
    PutMessage(QStringLiteral("No number sequence in the file name: %1").arg(fileName));
    return false;
  }
  mRecord->numberFormat = format;
  mRecord->firstIndex = first;
  // The text after the number is the extension.
  int end = int(fileName.size());
  {
    int i = 0;
    while (i < fileName.size() && i < mRecord->baseName.size() && fileName[i] == mRecord->baseName[i]) ++i;
    if (i < fileName.size() && fileName[i] == '_') ++i;
    while (i < fileName.size() && !fileName[i].isDigit()) ++i;
    while (i < fileName.size() && fileName[i].isDigit()) ++i;
    end = i;
  }
  mRecord->extension = fileName.mid(end);
  const QDir folder(mRecord->directory);
  if (n >= 2) {
    const QString second = SeriesFileNameOf(mRecord->baseName, format, first + increment, mRecord->extension);
    if (!folder.exists(second)) {
      PutMessage(QStringLiteral("The first file %1 does not exist! Error in the base name?").arg(second));
      return false;
    }
  }
  if (increment == 1) {
    const QString last = SeriesFileNameOf(mRecord->baseName, format, first + n - 1, mRecord->extension);
    if (!folder.exists(last)) {
      PutMessage(QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?").arg(last).arg(n));
      return false;
    }
  }
  return true;
}

void TAlignImageSeriesDialog::checkImageSeries() {
  int n = 0, increment = 0;
  if (!readCounts(n, increment)) return;
  mRecord->numImages = n;
  mRecord->increment = increment;
  TImageSeriesInspectionDialog inspection(mRecord, this);
  inspection.exec();
}

void TAlignImageSeriesDialog::accept() {
  if (!verifyImageSeries()) return;
  const std::optional<double> cutoff = NumberOfText(mCutoff->text());
  if (!cutoff) {
    PutMessage("The cut-off must be a number");
    return;
  }
  mRecord->imagePath = mChosenPath;
  mRecord->directory = QFileInfo(mChosenPath).absolutePath();
  mRecord->alignmentMethod = mCross->isChecked() ? 0 : 1;
  mRecord->phaseCorrelationCutoff = float(*cutoff);
  mRecord->saveAlignedImages = mSaveAligned->isChecked();
  mRecord->exportImageShifts = mExportShifts->isChecked();
  mRecord->integerPixelShifts = mIntegerShifts->isChecked();
  QDialog::accept();
}
