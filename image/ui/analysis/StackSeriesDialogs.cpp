#include "image/ui/analysis/StackSeriesDialogs.h"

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
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/ButtonGate.h"
#include "analysis/TIERecord.h"
#include "image/ui/analysis/TImageSeriesInspectionDialog.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"
#include "gui/DialogFieldText.h"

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
  setMinimumSize(483, 307);
  QFont font13 = font();
  font13.setPointSize(13);
  setFont(font13);
  auto* layout = new QVBoxLayout(this);
  auto* methods = new QGroupBox(tr("Alignment Options"), this);
  methods->setObjectName(QStringLiteral("groupBox"));
  auto* methodLayout = new QVBoxLayout(methods);
  mCross = new QRadioButton(tr("Align by Cross Correlation"), methods);
  mCross->setObjectName(QStringLiteral("crossCorrelation"));
  mPhase = new QRadioButton(tr("Align by Phase Correlation"), methods);
  mPhase->setObjectName(QStringLiteral("phaseCorrelation"));
  methodLayout->addWidget(mCross);
  methodLayout->addWidget(mPhase);
  layout->addWidget(methods);

  auto* parameters = new QGroupBox(tr("Phase Correlation Parameters"), this);
  parameters->setObjectName(QStringLiteral("groupBox_2"));
  auto* grid = new QGridLayout(parameters);
  const auto label = [](const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  const auto field = [](const QString& text, const char* name, QWidget* parent, int width) {
    auto* f = new QLineEdit(text, parent);
    f->setObjectName(QString::fromLatin1(name));
    if (width > 0) f->setFixedWidth(width);
    return f;
  };
  mCutoff = field(QStringLiteral("0.2"), "cutoff", parameters, 70);
  mFrequencyUnit = label(tr("of range"), "frequencyUnit", parameters);
  mSampling = field(QStringLiteral("0.2"), "sampling", parameters, 70);
  mSamplingUnit = label(tr("[A/px]"), "label_7", parameters);
  grid->addWidget(label(tr("Frequency Cutoff"), "label_5", parameters), 0, 0);
  grid->addWidget(mCutoff, 0, 1);
  grid->addWidget(mFrequencyUnit, 0, 2);
  grid->addWidget(label(tr("Image Sampling"), "label_4", parameters), 1, 0);
  grid->addWidget(mSampling, 1, 1);
  grid->addWidget(mSamplingUnit, 1, 2);
  layout->addWidget(parameters);

  mUseFocusShift = new QGroupBox(tr("Optional Focus Shift / Voltage"), this);
  mUseFocusShift->setObjectName(QStringLiteral("useFocusShift"));
  mUseFocusShift->setCheckable(true);
  auto* focusGrid = new QGridLayout(mUseFocusShift);
  mFocusShift = field(QStringLiteral("0"), "focusShift", mUseFocusShift, 0);
  mVoltage = field(QStringLiteral("300"), "voltage", mUseFocusShift, 0);
  focusGrid->addWidget(label(tr("Estimated shift per image"), "label_3", mUseFocusShift), 0, 0);
  focusGrid->addWidget(mFocusShift, 0, 1);
  focusGrid->addWidget(label(QStringLiteral("Angstrom   "), "label_2", mUseFocusShift), 0, 2);
  focusGrid->addWidget(mVoltage, 1, 1);
  focusGrid->addWidget(label(tr("kV"), "label", mUseFocusShift), 1, 2);
  layout->addWidget(mUseFocusShift);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TRunAlignImageStackDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  (record->alignmentMethod == 0 ? mCross : mPhase)->setChecked(true);
  mFocusShift->setText(QString::number(record->microscope.focusStep, 'g', 6));
  mVoltage->setText(QString::number(record->microscope.voltage, 'g', 6));
  if (record->isCalibrated != 0) {
    mCutoff->setText(QString::number(record->phaseCorrelationCutoff, 'g', 2));
    mFrequencyUnit->setText(QStringLiteral("1/A"));
    mSampling->setText(QString::number(record->sampling, 'g', 6));
    mUseFocusShift->setChecked(record->useFocusShift);
  } else {
    // An uncalibrated stack: the cut-off is a fraction of a cycle per pixel,
    // and a focus shift has no meaning.
    record->phaseCorrelationCutoff = 0.2f;
    mCutoff->setText(QStringLiteral("0.2"));
    mFrequencyUnit->setText(QStringLiteral("1/Px (max = 0.5)"));
    mSampling->setText(QStringLiteral("1.0"));
    mSamplingUnit->setText(QStringLiteral("Px/Px"));
    record->useFocusShift = false;
    mUseFocusShift->setChecked(false);
    mUseFocusShift->setEnabled(false);
    mFocusShift->setEnabled(false);
    mVoltage->setEnabled(false);
  }
}

void TRunAlignImageStackDialog::accept() {
  if (mCross->isChecked()) {
    mRecord->alignmentMethod = 0;
    QDialog::accept();
    return;
  }
  double cutoff = 0, sampling = 0, focus = 0, voltage = 0;
  if (!readNumber(mCutoff, tr("The frequency cut-off"), cutoff) ||
      !readNumber(mSampling, tr("The image sampling"), sampling))
    return;
  const bool useFocusShift = mUseFocusShift->isChecked();
  if (useFocusShift && (!readNumber(mFocusShift, tr("The estimated shift per image"), focus) ||
                        !readNumber(mVoltage, tr("The voltage"), voltage)))
    return;
  mRecord->alignmentMethod = 1;
  mRecord->phaseCorrelationCutoff = float(cutoff);
  mRecord->sampling = float(sampling);
  mRecord->useFocusShift = useFocusShift;
  if (useFocusShift) {
    mRecord->microscope.focusStep = float(focus);
    mRecord->microscope.voltage = float(voltage);
  }
  // The nominal focus of every image, from the first image's on.
  mRecord->customFocus = false;
  mRecord->allocateArrays(std::max(mRecord->numImages, 0));
  QDialog::accept();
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
  ConnectClick(select, this, &TRunCreateImageStackDialog::selectFirstImage);
  ConnectClick(mCheck, this, &TRunCreateImageStackDialog::checkImageSeries);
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
  mRecord->imageFileFormat = image->mFileFormat;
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
