#include "simulation/ui/focus/TFocusImageSeriesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/ButtonGate.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"
#include "analysis/focus/FocusImageSeriesRecord.h"
#include "analysis/focus/FocusSearch.h"

namespace {

std::function<std::vector<FocusStackSource>()>& StackProvider() {
  static std::function<std::vector<FocusStackSource>()> provider;
  return provider;
}
std::function<QString(QWidget*, const QString&)>& FileChooser() {
  static std::function<QString(QWidget*, const QString&)> chooser;
  return chooser;
}
std::function<bool(const QString&)>& Question() {
  static std::function<bool(const QString&)> question;
  return question;
}

bool AskOkCancel(const QString& text) {
  if (Question()) return Question()(text);
  return QMessageBox::question(nullptr, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Numbers the dialog writes back into its controls: the shortest form with
// 6 (the scale 4) significant digits.
QString Shortest(double value, int digits = 6) { return QString::number(value, 'g', digits); }

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The name cut before the run of digits that ends at its first point;
// without a point the trailing digits are removed.
QString CutBeforeDigitRun(const QString& name) {
  qsizetype end = name.indexOf(QLatin1Char('.'));
  if (end < 0) end = name.size();
  qsizetype start = end;
  while (start > 0 && name[start - 1].isDigit()) --start;
  return name.left(start);
}

} // namespace

void SetFocusStackSourceProvider(std::function<std::vector<FocusStackSource>()> provider) {
  StackProvider() = std::move(provider);
}
void SetFocusSeriesFileChooser(std::function<QString(QWidget*, const QString&)> chooser) {
  FileChooser() = std::move(chooser);
}
void SetFocusSeriesQuestion(std::function<bool(const QString&)> question) { Question() = std::move(question); }

QString SeriesBaseNameOfFile(const QString& name) {
  const qsizetype dat = name.indexOf(QStringLiteral(".dat"));
  if (dat >= 0) {
    const qsizetype underscore = name.left(dat).lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0) return name.left(underscore + 1);
  }
  return CutBeforeDigitRun(name);
}

// ---- form ------------------------------------------------------------------------------------

TFocusImageSeriesDialog::TFocusImageSeriesDialog(TFocusImageSeriesRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TFocusImageSeriesDialog"));
  setWindowTitle(QStringLiteral("Find Focus From Image Series"));
  buildForm();
  fillFromRecord();
}

void TFocusImageSeriesDialog::buildForm() {
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  auto* series = new QGroupBox(QStringLiteral("Image Series"), this);
  auto* seriesGrid = new QGridLayout(series);
  mStackSelector = static_cast<QComboBox*>(named(new QComboBox(series), "selectDisplayedImageStack"));
  mSelectImage = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Select Starting Image"), series), "selectImage"));
  mSelectedImageName = static_cast<QLabel*>(named(new QLabel(QStringLiteral("-"), series), "selectedImageName"));
  mImageBaseName = static_cast<QLineEdit*>(named(new QLineEdit(series), "imageBaseName"));
  mNumRecordedImages = static_cast<QLineEdit*>(named(new QLineEdit(series), "numRecordedImages"));
  mImageNumberIncrement = static_cast<QLineEdit*>(named(new QLineEdit(series), "imageNumberIncrement"));
  mPreviousImage = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("<"), series), "previousImage"));
  mNextImage = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral(">"), series), "nextImage"));
  mCurrentImageNumber = static_cast<QLineEdit*>(named(new QLineEdit(series), "currentImageNumber"));
  mImageDisplay = static_cast<TImageWidget*>(named(new TImageWidget(series), "imageDisplay"));
  mImageDisplay->setFixedSize(256, 256);
  for (QLineEdit* e : {mNumRecordedImages, mImageNumberIncrement, mCurrentImageNumber}) e->setMaximumWidth(60);
  int row = 0;
  seriesGrid->addWidget(new QLabel(QStringLiteral("use displayed Image Stack")), row, 0);
  seriesGrid->addWidget(mStackSelector, row++, 1, 1, 3);
  seriesGrid->addWidget(new QLabel(QStringLiteral("use Image File")), row, 0);
  seriesGrid->addWidget(mSelectImage, row++, 1, 1, 3);
  seriesGrid->addWidget(new QLabel(QStringLiteral("File Name")), row, 0);
  seriesGrid->addWidget(mSelectedImageName, row++, 1, 1, 3);
  seriesGrid->addWidget(new QLabel(QStringLiteral("Base Name")), row, 0);
  seriesGrid->addWidget(mImageBaseName, row++, 1, 1, 3);
  seriesGrid->addWidget(new QLabel(QStringLiteral("# images")), row, 0);
  seriesGrid->addWidget(mNumRecordedImages, row, 1);
  seriesGrid->addWidget(new QLabel(QStringLiteral("image number increment")), row, 2);
  seriesGrid->addWidget(mImageNumberIncrement, row++, 3);
  auto* browse = new QHBoxLayout;
  browse->addWidget(mPreviousImage);
  browse->addWidget(new QLabel(QStringLiteral("#")));
  browse->addWidget(mCurrentImageNumber);
  browse->addWidget(mNextImage);
  browse->addStretch();
  seriesGrid->addLayout(browse, row++, 0, 1, 4);
  seriesGrid->addWidget(mImageDisplay, row++, 0, 1, 4, Qt::AlignHCenter);
  top->addWidget(series);

  auto* right = new QVBoxLayout;
  mMicroscope.Build(this);
  mPeaks.Build(this);
  right->addWidget(mMicroscope.group);
  right->addWidget(mPeaks.group);
  mUseSuggestedFocusValues = new QGroupBox(QStringLiteral("Use \"known\" starting Focus"), this);
  mUseSuggestedFocusValues->setObjectName(QStringLiteral("useSuggestedFocusValues"));
  mUseSuggestedFocusValues->setCheckable(true);
  auto* focusGrid = new QGridLayout(mUseSuggestedFocusValues);
  mFocusStart = static_cast<QLineEdit*>(named(new QLineEdit(mUseSuggestedFocusValues), "focusStart"));
  mFocusVariance = static_cast<QLineEdit*>(named(new QLineEdit(mUseSuggestedFocusValues), "focusVariance"));
  mFocusStep = static_cast<QLineEdit*>(named(new QLineEdit(mUseSuggestedFocusValues), "focusStep"));
  focusGrid->addWidget(new QLabel(QStringLiteral("Starting Focus [ \u00C5 ]")), 0, 0);
  focusGrid->addWidget(mFocusStart, 0, 1);
  focusGrid->addWidget(new QLabel(QStringLiteral("+/-")), 0, 2);
  focusGrid->addWidget(mFocusVariance, 0, 3);
  focusGrid->addWidget(new QLabel(QStringLiteral("Expected Focus Step in Series[ \u00C5 ]")), 1, 0);
  focusGrid->addWidget(mFocusStep, 1, 1);
  right->addWidget(mUseSuggestedFocusValues);
  mAlignImages = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Align images"), this), "alignImages"));
  right->addWidget(mAlignImages);
  mAlignImages->hide();
  right->addStretch();
  top->addLayout(right);

  mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  mButtons->setObjectName(QStringLiteral("buttonBox"));
  mButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Find Focii"));
  layout->addWidget(mButtons);

  connect(mButtons, &QDialogButtonBox::accepted, this, &TFocusImageSeriesDialog::accept);
  connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ConnectClick(mSelectImage, this, &TFocusImageSeriesDialog::selectImageSeries);
  connect(mStackSelector, &QComboBox::activated, this, &TFocusImageSeriesDialog::selectImageStack);
  ConnectClick(mNextImage, this, &TFocusImageSeriesDialog::next);
  ConnectClick(mPreviousImage, this, &TFocusImageSeriesDialog::previous);
}

void TFocusImageSeriesDialog::fillFromRecord() {
  const TFocusImageSeriesRecord& r = *mRecord;
  // "File Name" shows the chosen file, "Base Name" the part before its
  // number, as when the file was chosen.
  mImageBaseName->setText(QString::fromLatin1(r.baseName));
  mSelectedImageName->setText(FileNameOf(r.filePath).isEmpty() ? QStringLiteral("-") : FileNameOf(r.filePath));
  mNumRecordedImages->setText(QString::asprintf("%d", r.numImages));
  mImageNumberIncrement->setText(QString::asprintf("%d", r.numberIncrement));
  mCurrentImageNumber->setText(QStringLiteral("1"));
  mCurrentImageNumber->setEnabled(false);
  mMicroscope.Fill(r);
  mPeaks.Fill(r);
  mUseSuggestedFocusValues->setChecked(r.useSuggestedFocusValues);
  mFocusStart->setText(FocusFieldText("%.1f", r.focusStart));
  mFocusVariance->setText(FocusFieldText("%.1f", r.focusVariance));
  mFocusStep->setText(FocusFieldText("%.1f", r.focusStep));

  mStackSelector->clear();
  mStackSelector->addItem(QStringLiteral("- - - -"));
  mStackSelector->setEnabled(false);
  mStackWindows.clear();
  if (StackProvider()) {
    for (const FocusStackSource& source : StackProvider()()) {
      if (!source.image) continue;
      const bool stackImage = source.image->GetType() == FourCharCode("stkI") && source.image->mImageStack;
      const bool section = source.image->GetType() == FourCharCode("sect") && source.image->mImage3D;
      if (!stackImage && !section) continue;
      mStackWindows.push_back(source);
      mStackSelector->addItem(source.title);
      mStackSelector->setEnabled(true);
    }
  }
  updateOkButton();
  updateBrowseButtons();
}

TImage* TFocusImageSeriesDialog::ShownImage() const { return mImageDisplay->GetImage(); }

void TFocusImageSeriesDialog::updateOkButton() {
  QPushButton* ok = mButtons->button(QDialogButtonBox::Ok);
  QPushButton* cancel = mButtons->button(QDialogButtonBox::Cancel);
  ok->setEnabled(mRecord->seriesReady);
  if (mRecord->seriesReady) {
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setFocus();
  } else {
    cancel->setDefault(true);
    cancel->setFocus();
  }
}

void TFocusImageSeriesDialog::refreshFocusControls() {
  mFocusStart->setText(Shortest(mRecord->focusStart));
  mFocusStep->setText(Shortest(mRecord->focusStep));
}

void TFocusImageSeriesDialog::refreshCalibration() { mMicroscope.calibration->setText(Shortest(mRecord->calibration, 4)); }

void TFocusImageSeriesDialog::takeScaleFrom(TImage* image) {
  if (!image) return;
  if (image->mCalibrationUnit == kNanometer) {
    image->mCalibrationX *= 10.0f;
    image->mCalibrationY *= 10.0f;
    image->mPhysicalWidth = float(image->mWidth) * image->mCalibrationX;
    image->mPhysicalHeight = float(image->mHeight) * image->mCalibrationY;
    image->mCalibrationUnit = kAngstrom;
    image->UpdateCalibrationUnitString();
  } else if (image->mCalibrationUnit != kAngstrom) {
    return;
  }
  mRecord->calibration = image->mCalibrationX;
  refreshCalibration();
}

void TFocusImageSeriesDialog::copyRawSettings() {
  const RawImageFileRecord& raw = RawImportDefaults();
  mRecord->rawDataType = raw.dataType;
  mRecord->rawHeaderOffset = int32_t(raw.byteOffset);
  mRecord->rawSwapBytes = raw.swapBytes;
}

void TFocusImageSeriesDialog::showImage(TImage* image) {
  if (!image) return;
  image->SetSurveyMode(kSurveyEntireImage);
  mImageDisplay->SetImage(image, true);
  mImageDisplay->update();
}

void TFocusImageSeriesDialog::updateBrowseButtons() {
  mCurrentImageNumber->setText(QString::number(mCurrentImage + 1));
  mNextImage->setEnabled(mCurrentImage < mRecord->numImages - 1);
  mPreviousImage->setEnabled(mCurrentImage > 0);
}

// ---- choosing a series ---------------------------------------------------------------------------

void TFocusImageSeriesDialog::selectImageStack(int index) {
  if (index <= 0 || index > int(mStackWindows.size())) {
    SetSeriesBaseName(*mRecord, QString());
    mRecord->filePath.clear();
    mImageBaseName->setText(QString());
    mSelectedImageName->setText(QStringLiteral("-"));
    QPushButton* ok = mButtons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    mButtons->button(QDialogButtonBox::Cancel)->setDefault(true);
    mButtons->button(QDialogButtonBox::Cancel)->setFocus();
    return;
  }
  TImage* image = mStackWindows[size_t(index - 1)].image;
  QString name, path;
  if (image->mImageStack) {
    mRecord->SetImageStack(new TImageStack(image->mImageStack, static_cast<const TRect*>(nullptr)));
    name = image->mImageStack->mName.isEmpty() ? image->GetName() : image->mImageStack->mName;
    path = image->mImageStack->mFilePath;
  } else {
    mRecord->SetImageStack(new TImageStack(image->mImage3D));
    name = image->mImage3D->name;
    path = image->mImage3D->filePath;
  }
  SetSeriesBaseName(*mRecord, name);
  mRecord->filePath = path.isEmpty() ? name : path;
  mRecord->stackFromFile = true;
  takeScaleFrom(image);
  SetSeriesBaseName(*mRecord, QString::fromLatin1(mRecord->baseName).section(QLatin1Char('.'), 0, 0));
  mRecord->firstImageNumber = 0;
  mRecord->numberFormat = 0;
  mRecord->numberIncrement = 1;
  SetSeriesNameSuffix(*mRecord, QStringLiteral(".mrc"));
  mRecord->numImages = mRecord->imageStack->NumberOfImages();
  mNumRecordedImages->setText(QString::number(mRecord->numImages));
  mImageBaseName->setText(QStringLiteral("----  Image Stack ---"));
  mImageBaseName->setEnabled(false);
  mSelectedImageName->setText(name);
  refreshFocusControls();
  mRecord->fileKind = ImageSourceKindOfPath(image->mFilePath);
  mRecord->imageWidth = image->mWidth;
  mRecord->imageHeight = image->mHeight;
  mRecord->rawDataType = FloatData;
  mRecord->rawHeaderOffset = 0;
  mRecord->rawSwapBytes = false;
  mRecord->seriesReady = true;
  updateOkButton();
  if (TImage* first = mRecord->imageStack->GetImage(0)) showImage(new TImage(*first));
}

void TFocusImageSeriesDialog::selectImageSeries() {
  QString start = mRecord->seriesFolder;
  if (start.isEmpty()) start = QSettings().value(QStringLiteral("images/opendirectory")).toString();
  const QString path = FileChooser() ? FileChooser()(this, start)
                                     : QFileDialog::getOpenFileName(this, QStringLiteral("Open Image Series File"), start,
                                                                    QStringLiteral("Image Files (*.dat *.ebn *.tif *.mrc *.dm3 *.dm4 *.raw *.mal)"));
  if (path.isEmpty()) return;
  UseChosenFile(path);
}

void TFocusImageSeriesDialog::UseChosenFile(const QString& path) {
  mStackSelector->setCurrentIndex(0);
  QSettings().setValue(QStringLiteral("images/opendirectory"), QFileInfo(path).absolutePath());
  const QString suffix = QFileInfo(path).suffix();
  auto has = [&](const char* word) { return suffix.contains(QLatin1String(word), Qt::CaseInsensitive); };
  if (has("mrc") || has("dm3") || has("dm4") || has("ser")) {
    selectMultiImageFile(path);
  } else if (has("mal")) {
    selectMALInputFile(path);
    mImageBaseName->setEnabled(false);
  } else {
    if (!selectFirstImage(path)) return;
    mImageBaseName->setEnabled(false);
  }
  mSelectedImageName->setText(FileNameOf(mRecord->filePath));
  if (mRecord->imageStack) {
    if (TImage* first = mRecord->imageStack->GetImage(0)) showImage(new TImage(*first));
  } else if (mRecord->fileKind != kSourceHDF && QFileInfo::exists(mRecord->filePath)) {
    showImage(ReadSeriesImage(*mRecord, mRecord->filePath));
  }
  mCurrentImage = 0;
  updateBrowseButtons();
  updateOkButton();
}

void TFocusImageSeriesDialog::selectMultiImageFile(const QString& path) {
  mRecord->filePath = path;
  const QString suffix = QFileInfo(path).suffix();
  auto has = [&](const char* word) { return suffix.contains(QLatin1String(word), Qt::CaseInsensitive); };
  ImageFileReader* reader = nullptr;
  ImageSourceKind kind = kSourceMRC;
  if (has("dm3")) {
    WriteStatus("Reading in DM3 file...");
    reader = new TDM3File(path);
    kind = kSourceDM3;
  } else if (has("dm4")) {
    WriteStatus("Reading in DM4 file...");
    reader = new TDM4File(path);
    kind = kSourceDM4;
  } else if (has("mrc")) {
    WriteStatus("Reading in MRC file...");
    reader = new TMRCFile(path);
    kind = kSourceMRC;
  } else {
    WriteStatus("Reading in SER file...");
    reader = new TSerFile(path);
    kind = kSourceSER;
  }
  for (TImage* more : reader->moreImages) {
    if (more && more->mImageStack) delete more->mImageStack;
    else delete more;
  }
  TImage* image = reader->image;
  TImageStack* stack = reader->stack;
  delete reader;
  // A reader that gave nothing has said why; the dialog keeps its series.
  if (!image) {
    delete stack;
    return;
  }
  mRecord->SetImageStack(stack);
  WriteStatus("Finished");
  mRecord->seriesFolder = QFileInfo(path).absolutePath();
  SetSeriesNameSuffix(*mRecord, suffix);
  SetSeriesBaseName(*mRecord, FileNameOf(path).section(QLatin1Char('.'), 0, 0));
  takeScaleFrom(image);
  if (!stack) {
    SetSeriesBaseName(*mRecord, CutBeforeDigitRun(FileNameOf(path)));
    mRecord->fileKind = kind;
    mRecord->imageWidth = image->mWidth;
    mRecord->imageHeight = image->mHeight;
    delete image;
    mSelectedImageName->setText(FileNameOf(path));
    mImageBaseName->setText(QString::fromLatin1(mRecord->baseName));
    mNumRecordedImages->setText(QString::number(mRecord->numImages));
    mNumRecordedImages->setEnabled(true);
    copyRawSettings();
    mRecord->stackFromFile = false; // a file series now
    mRecord->seriesReady = true;
    return;
  }
  mRecord->stackFromFile = true;
  mRecord->firstImageNumber = 0;
  mRecord->numberFormat = 0;
  mRecord->numberIncrement = 1;
  mRecord->numImages = stack->NumberOfImages();
  mNumRecordedImages->setText(QString::number(mRecord->numImages));
  mSelectedImageName->setText(FileNameOf(path));
  refreshFocusControls();
  mRecord->imageWidth = image->mWidth;
  mRecord->imageHeight = image->mHeight;
  mImageBaseName->setText(QStringLiteral("----  Multi Image ---"));
  mImageBaseName->setEnabled(false);
  copyRawSettings();
  mRecord->seriesReady = true;
}

void TFocusImageSeriesDialog::selectMALInputFile(const QString& path) {
  mRecord->SetImageStack(nullptr);
  TFocusImageSeriesRecord* record = mRecord;
  TImage* image = ReadImageSeriesFromMALFile(path, &record);
  if (!image) return;
  takeScaleFrom(image);
  mRecord->fileKind = kSourceRaw;
  mRecord->imageWidth = image->mWidth;
  mRecord->imageHeight = image->mHeight;
  mImageBaseName->setText(QString::fromLatin1(mRecord->baseName));
  mImageBaseName->setEnabled(true);
  delete image;
  mNumRecordedImages->setText(QString::number(mRecord->numImages));
  mNumRecordedImages->setEnabled(true);
  // The microscope and focus values of the file are the series' own: shown,
  // so that accepting keeps them.
  mMicroscope.Fill(*mRecord);
  refreshCalibration();
  refreshFocusControls();
  copyRawSettings();
  mRecord->stackFromFile = false;
  mRecord->seriesReady = true;
}

bool TFocusImageSeriesDialog::selectFirstImage(const QString& path) {
  mRecord->SetImageStack(nullptr);
  mRecord->filePath = path;
  TImage* image = ReadImageFromFile(path);
  if (!image) return false;
  // A calibrated series gives its scale, as a stack or a multi-image file
  // does (a MAL file beside it has the last word).
  takeScaleFrom(image);
  const QFileInfo info(path);
  mRecord->seriesFolder = info.absolutePath();
  SetSeriesNameSuffix(*mRecord, info.suffix());
  const QString name = QString::fromLatin1(info.fileName().toLatin1());
  if (!std::any_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); }))
    PutMessage("File name does not contain a sequence number");
  SetSeriesBaseName(*mRecord, SeriesBaseNameOfFile(name));
  if (name.contains(QStringLiteral(".dat"))) {
    const QString base = QString::fromLatin1(mRecord->baseName);
    const QString mal = mRecord->seriesFolder + QLatin1Char('/') + base.left(base.size() - 1) + QStringLiteral(".mal");
    if (QFileInfo::exists(mal) && AskOkCancel(QStringLiteral("Do you want to use existing MAL file ?"))) {
      if (ReadMALSeriesSettings(mal, *mRecord)) {
        mMicroscope.Fill(*mRecord);
        refreshCalibration();
        mNumRecordedImages->setText(QString::number(mRecord->numImages));
        refreshFocusControls(); // shows the focus of the first image the file names
      }
    }
  }
  mRecord->fileKind = ImageSourceKindOfPath(path);
  mImageBaseName->setText(QString::fromLatin1(mRecord->baseName));
  mSelectedImageName->setText(info.fileName());
  mNumRecordedImages->setText(QString::number(mRecord->numImages));
  mRecord->imageWidth = image->mWidth;
  mRecord->imageHeight = image->mHeight;
  if (image->mImageStack) delete image->mImageStack;
  else delete image;
  copyRawSettings();
  mRecord->stackFromFile = false; // a file series now
  mRecord->seriesReady = true;
  mNumRecordedImages->setEnabled(true);
  if (!DetectSeriesNumbering(info.fileName(), *mRecord)) {
    PutMessage(QStringLiteral("No number sequence in the file name: %1").arg(info.fileName()));
    return false;
  }
  return true;
}

bool TFocusImageSeriesDialog::setImageStackFromFile(const QString& path) {
  if (!mRecord->stackFromFile || mRecord->imageStack) return true;
  mRecord->filePath = path;
  const QString suffix = QFileInfo(path).suffix();
  auto has = [&](const char* word) { return suffix.contains(QLatin1String(word), Qt::CaseInsensitive); };
  ImageFileReader* reader = nullptr;
  if (has("mrc")) {
    WriteStatus("Reading in MRC file...");
    reader = new TMRCFile(path);
  } else if (has("dm3")) {
    WriteStatus("Reading in the multi-image DM3 file...");
    reader = new TDM3File(path);
  } else if (has("dm4")) {
    WriteStatus("Reading in the multi-image DM4 file...");
    reader = new TDM4File(path);
  } else if (has("ser")) {
    WriteStatus("Reading in the multi-image SER file...");
    reader = new TSerFile(path);
  } else {
    return false;
  }
  for (TImage* more : reader->moreImages) {
    if (more && more->mImageStack) delete more->mImageStack;
    else delete more;
  }
  if (reader->stack) {
    mRecord->SetImageStack(reader->stack);
  } else {
    delete reader->image;
  }
  delete reader;
  WriteStatus("Finished");
  return mRecord->imageStack != nullptr;
}

// ---- browsing ------------------------------------------------------------------------------------

TImage* TFocusImageSeriesDialog::loadSeriesImage(int index, bool* missing) {
  *missing = false;
  if (mRecord->imageStack) {
    TImage* source = mRecord->imageStack->GetImage(short(index));
    return source ? new TImage(*source) : nullptr;
  }
  const QString name = SeriesImageName(*mRecord, index);
  const QString path = SeriesImagePath(*mRecord, index);
  if (!QFileInfo::exists(path)) {
    PutMessage(QStringLiteral("The file %1 does not exist! Error in the base name?").arg(name));
    *missing = true;
    return nullptr;
  }
  TImage* image = ReadSeriesImage(*mRecord, path);
  if (!image) PutMessage(QStringLiteral("Failed to load %1").arg(name));
  return image;
}

void TFocusImageSeriesDialog::next() {
  const int previous = mCurrentImage;
  mCurrentImage = std::min(mCurrentImage + 1, std::max(mRecord->numImages - 1, 0));
  bool missing = false;
  TImage* image = loadSeriesImage(mCurrentImage, &missing);
  if (missing) {
    mCurrentImage = previous;
    return;
  }
  if (!image) mCurrentImage = previous;
  else showImage(image);
  updateBrowseButtons();
}

void TFocusImageSeriesDialog::previous() {
  if (mCurrentImage == 0) return;
  const int before = mCurrentImage;
  --mCurrentImage;
  bool missing = false;
  TImage* image = loadSeriesImage(mCurrentImage, &missing);
  if (missing) {
    mCurrentImage = before;
    return;
  }
  if (!image) mCurrentImage = before;
  else showImage(image);
  updateBrowseButtons();
}

// ---- verifying and accepting -------------------------------------------------------------------

bool TFocusImageSeriesDialog::VerifyInput() {
  if (mRecord->imageStack) return true;
  const int count = FocusFieldInt(mNumRecordedImages);
  mRecord->numberIncrement = FocusFieldInt(mImageNumberIncrement);
  mRecord->focusStart = FocusFieldFloat(mFocusStart);
  mRecord->focusStep = FocusFieldFloat(mFocusStep);
  if (mRecord->stackFromFile) {
    mRecord->seriesReady = setImageStackFromFile(mRecord->filePath);
    if (!mRecord->seriesReady) PutMessage("Unable to set the ImageStack from the specified File");
    return mRecord->seriesReady;
  }
  if (count != mRecord->numImages) mRecord->numImages = count;
  SetSeriesBaseName(*mRecord, QString::fromLatin1(mImageBaseName->text().toLatin1()));
  const QString fileName = FileNameOf(mRecord->filePath);
  if (!DetectSeriesNumbering(fileName, *mRecord)) {
    PutMessage(QStringLiteral("No number sequence in the file name: %1").arg(fileName));
    return false;
  }
  if (count >= 2 && !QFileInfo::exists(SeriesImagePath(*mRecord, 1))) {
    PutMessage(QStringLiteral("The first file %1 does not exist! Error in the base name?").arg(SeriesImageName(*mRecord, 1)));
    return false;
  }
  if (mRecord->numberIncrement == 1 && !QFileInfo::exists(SeriesImagePath(*mRecord, count - 1))) {
    PutMessage(QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?")
                   .arg(SeriesImageName(*mRecord, count - 1))
                   .arg(count));
    return false;
  }
  return true;
}

void TFocusImageSeriesDialog::accept() {
  if (const QString invalid = mMicroscope.InvalidFieldMessage(); !invalid.isEmpty()) {
    PutMessage(invalid);
    return;
  }
  if (!VerifyInput()) return;
  TFocusImageSeriesRecord& r = *mRecord;
  mMicroscope.Read(r);
  r.focusStart = FocusFieldFloat(mFocusStart);
  r.focusStep = FocusFieldFloat(mFocusStep);
  r.focusVariance = FocusFieldFloat(mFocusVariance);
  mPeaks.Read(r);
  r.useSuggestedFocusValues = mUseSuggestedFocusValues->isChecked();
  r.maxFocus = r.focusStart + 2.0f * r.focusVariance;
  r.minFocus = r.focusStart - 2.0f * r.focusVariance;

  gAccelVoltage = r.voltage;
  gCs = r.cs;
  gDivergence = r.divergence;
  gDelta = r.delta;
  gFocusScaleX = gFocusScaleY = r.calibration;
  gInverseAngstromPerPixel = r.calibration != 0.0f ? 1.0f / r.calibration : 0.0f;
  gSuggestedStartingFocus = r.focusStart;
  gFocusTolerance = r.focusVariance;
  gExclusionRadius = r.exclusionRadius;
  gCenterOfMassRadius = r.centerOfMassRadius;
  gNumMaxRingsToUse = short(r.numMaxRingsToUse);
  gUseCenterOfMass = r.useCenterOfMass;
  gRemoveInnerPeak = r.removeInnerPeak;
  gUseSuggestedFocusValues = r.useSuggestedFocusValues;
  gMaxDefocus = r.maxFocus;
  gMinDefocus = r.minFocus;
  QDialog::accept();
}
