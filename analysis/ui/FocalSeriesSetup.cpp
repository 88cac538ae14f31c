#include "analysis/ui/FocalSeriesSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include <algorithm>

#include "analysis/MALLines.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/MALFiles.h"
#include "analysis/reconstruction/ReconstructionParameterFile.h"
#include "analysis/reconstruction/SeriesNumbering.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"
#include "gui/DialogHelpers.h"
#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"
#include "gui/DialogFieldText.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/window/TImageWindow.h"
#include "image/microscope/TUserMicroscope.h"

namespace {

constexpr int kMaxSeriesImages = 32767;

bool HasDigit(const QString& s) { return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); }); }

// The base-name rule: the name before its first point without its last digits.
QString WithoutNumber(const QString& fileName) {
  QString head = fileName.section('.', 0, 0);
  qsizetype end = head.size();
  while (end > 0 && head[end - 1].isDigit()) --end;
  return head.left(end);
}

// The .dat rule of a first image (and, for either case, of a parameter
// file): up to the last "_" before ".dat", else the base-name rule.
QString DatBaseName(const QString& fileName, bool anyCase) {
  qsizetype dat = fileName.indexOf(QLatin1String(".dat"));
  if (dat < 0 && anyCase) dat = fileName.indexOf(QLatin1String(".DAT"));
  if (dat < 0) return WithoutNumber(fileName);
  const qsizetype underscore = fileName.left(dat).lastIndexOf('_');
  return underscore >= 0 ? fileName.left(underscore + 1) : WithoutNumber(fileName);
}

bool Contains(const QString& text, const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); }

// The label in front of a field, for the messages that name it.
QString FieldCaption(const QWidget* field) {
  const QVariant caption = field->property("caption");
  if (caption.isValid()) return caption.toString().trimmed();
  return field->objectName();
}

} // namespace

TFocalSeriesSetup::TFocalSeriesSetup(QDialog* dialog, TIERecord* record, SeriesDialogKind kind)
    : mDialog(dialog), mRecord(record), mKind(kind) {}

// ---- form helpers ------------------------------------------------------------------------------

QWidget* TFocalSeriesSetup::widget(const char* name) const {
  return mDialog->findChild<QWidget*>(QString::fromLatin1(name));
}

QLineEdit* TFocalSeriesSetup::lineEdit(const char* name) const {
  return mDialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

void TFocalSeriesSetup::showNumber(const char* name, double value, int digits) const {
  if (QLineEdit* field = lineEdit(name)) field->setText(QString::number(value, 'g', digits));
}

void TFocalSeriesSetup::showInteger(const char* name, long long value) const {
  if (QLineEdit* field = lineEdit(name)) field->setText(QString::number(value));
}

void TFocalSeriesSetup::showText(const char* name, const QString& text) const {
  QWidget* w = widget(name);
  if (auto* field = qobject_cast<QLineEdit*>(w)) field->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
}

void TFocalSeriesSetup::setChecked(const char* name, bool on) const {
  QWidget* w = widget(name);
  if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(on);
  else if (auto* group = qobject_cast<QGroupBox*>(w); group && group->isCheckable()) group->setChecked(on);
}

bool TFocalSeriesSetup::isChecked(const char* name) const {
  QWidget* w = widget(name);
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->isChecked();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->isCheckable() && group->isChecked();
  return false;
}

void TFocalSeriesSetup::setEnabled(const char* name, bool on) const {
  if (QWidget* w = widget(name)) w->setEnabled(on);
}

std::optional<double> TFocalSeriesSetup::numberOf(const char* name, bool* found) const {
  QLineEdit* field = lineEdit(name);
  if (found) *found = field != nullptr;
  if (!field) return std::nullopt;
  const std::optional<double> value = NumberOfText(field->text());
  if (!value) PutMessage(QStringLiteral("\"%1\" does not hold a number").arg(FieldCaption(field)));
  return value;
}

std::optional<int> TFocalSeriesSetup::integerOf(const char* name, bool* found) const {
  QLineEdit* field = lineEdit(name);
  if (found) *found = field != nullptr;
  if (!field) return std::nullopt;
  const std::optional<int> value = WholeNumberOfText(field->text());
  if (!value) PutMessage(QStringLiteral("\"%1\" does not hold a whole number").arg(FieldCaption(field)));
  return value;
}

QPushButton* TFocalSeriesSetup::okButton() const {
  auto* box = mDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

void TFocalSeriesSetup::refreshOkButton() {
  if (QPushButton* ok = okButton()) {
    ok->setEnabled(mRecord->inputValid);
    ok->setDefault(mRecord->inputValid);
    ok->setAutoDefault(mRecord->inputValid);
    if (mRecord->inputValid) ok->setFocus();
  }
  setEnabled("customizeReconstruction", mRecord->inputValid);
}

void TFocalSeriesSetup::showNumberingRows(bool visible) const {
  for (const char* name : {"startingNumber", "endingNumber", "startingNumberLabel", "endingNumberLabel"})
    if (QWidget* w = widget(name)) w->setVisible(visible);
  if (visible) {
    showInteger("startingNumber", mRecord->firstIndex + 1);
    showInteger("endingNumber", mRecord->lastIndex + 1);
  }
}

void TFocalSeriesSetup::takeSampling(TImage* image) {
  if (image->mCalibrationUnit == 2) {
    image->mCalibrationX *= 10.0f;
    image->mCalibrationY = image->mCalibrationX;
    image->mPhysicalWidth = float(image->Width()) * image->mCalibrationX;
    image->mPhysicalHeight = float(image->Height()) * image->mCalibrationY;
    image->mCalibrationUnit = 1;
    image->UpdateCalibrationUnitString();
  }
  if (image->mCalibrationUnit == 1) {
    mRecord->sampling = image->mCalibrationX;
    showNumber("sampling", mRecord->sampling);
  }
}

void TFocalSeriesSetup::takeRawSettings() {
  const RawImageFileRecord& raw = RawImportDefaults();
  mRecord->imageDataType = int32_t(raw.dataType);
  mRecord->dataOffset = raw.byteOffset;
  mRecord->byteSwap = raw.swapBytes;
}

void TFocalSeriesSetup::showMicroscope() const {
  const TMicroscope& m = mRecord->microscope;
  showNumber("voltage", m.voltage);
  showNumber("cs", m.cs);
  showNumber("cs5", m.cs5);
  showNumber("focusSpread", m.delta);
  showNumber("divergence", m.divergence);
  showNumber("aperture", m.outerAperture);
  showNumber("coma", m.coma);
  showNumber("comaAngle", m.comaAngle);
  showNumber("astig2", m.astig2);
  showNumber("astig2Angle", m.astig2Angle);
  showNumber("astig3", m.astig3);
  showNumber("astig3Angle", m.astig3Angle);
  if (mRecord->customFocus && mRecord->focus) {
    showNumber("startingFocus", mRecord->focus[0]);
    showText("focusStep", QStringLiteral("N/A"));
  } else {
    showNumber("startingFocus", m.focus);
    showNumber("focusStep", m.focusStep);
  }
  showNumber("sampling", mRecord->sampling);
}

void TFocalSeriesSetup::showOptions() const {
  const TIERecord& r = *mRecord;
  setChecked("imagesAreSimulated", r.imagesAreSimulated);
  if (mKind != SeriesDialogKind::GerchbergSaxton) setChecked("preAlignmentProcessing", r.preProcessing);
  setChecked("wienerFilter", r.wienerFilter);
  setChecked("lowFrequencyFilter", r.lowFrequencyFilter);
  showNumber("lowFrequencyFilterValue", r.lowFrequencyCutoff);
  setChecked("highFrequencyFilter", r.highFrequencyFilter);
  showNumber("highFrequencyFilterValue", r.highFrequencyCutoff);
  setChecked("postProcessing", r.postLowFrequencyFilter || r.applyCTFDamping);
  setChecked("postLowFrequencyFilter", r.postLowFrequencyFilter);
  showNumber("postLowFrequencyFilterValue", r.postLowFrequencyCutoff);
  setChecked("alignImages", r.alignImages);
  setChecked(r.alignmentMethod != 0 ? "alignPhaseCorrelation" : "alignCrossCorrelation", true);
  showNumber("phaseCorrelationCutoff", r.phaseCorrelationCutoff, 2);
  setChecked("showAlignedImages", r.showAlignedImages);
  if (mKind != SeriesDialogKind::GerchbergSaxton) return;
  showInteger("iterationsPerCycle", r.iterationsPerCycle);
  showInteger("numCycles", r.numCycles);
  showNumber("changeInFitLimit", r.changeInFitLimit);
  setChecked("liveUpdateOfReconstruction", r.liveUpdate);
  setChecked("showImagePlaneWaveFunctions", r.showImagePlaneWaves);
  setChecked("integerPixelShifts", r.integerPixelShifts);
  setChecked("fadeToMean", r.fadeToMean);
  showInteger("fadeWidth", r.fadeWidth);
  setChecked("subtractBackground", r.subtractBackground);
  showNumber("backgroundValue", r.backgroundValue);
  setChecked("applyCTFDamping", r.applyCTFDamping);
  setChecked("showAverageCTF", r.showAverageCTF);
  setChecked(r.showAverage2DCTF ? "showAverage2DCTF" : "showAverage1DCTF", true);
  setChecked("searchForOptimumFocii", r.searchForFocus);
  setChecked("saveAlignedImages", r.saveAlignedImages);
  setChecked("exportImageShifts", r.exportImageShifts);
  setChecked("useExistingExitWave", r.useExistingExitWave);
  if (r.useExistingExitWave) showText("exitWaveFileName", QFileInfo(r.exitWavePath).fileName());
}

void TFocalSeriesSetup::showRecord() const {
  showMicroscope();
  showInteger("numImages", mRecord->numImages);
  showInteger("increment", mRecord->increment);
  showOptions();
}

// ---- opening -----------------------------------------------------------------------------------

void TFocalSeriesSetup::openOnRecord() {
  mRecord->resetStartingData();
  showText("baseName", mRecord->baseName);
  showText("fileName", QFileInfo(mRecord->imagePath).fileName());
  showNumberingRows(false);
  auto* selector = mDialog->findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
  if (!selector) return;
  selector->setEnabled(false);
  setEnabled("imageStackLabel", false);
  selector->addItem(QStringLiteral("- - - -"));
  stackWindows.clear();
  for (TWindow* window : qImageWindowList) {
    auto* imageWindow = qobject_cast<TImageWindow*>(window);
    TImage* image = imageWindow ? imageWindow->GetImage() : nullptr;
    if (!image) continue;
    const bool section = image->GetType() == FourCharCode("sect") && image->mImage3D != nullptr;
    if (!IsStackImage(image) && !section) continue;
    stackWindows.append(window);
    selector->addItem(window->windowTitle());
    selector->setEnabled(true);
    setEnabled("imageStackLabel", true);
  }
}

void TFocalSeriesSetup::populateMicroscopeSelector() {
  auto* selector = mDialog->findChild<QComboBox*>(QStringLiteral("selectMicroscope"));
  if (!selector) return;
  selector->clear();
  selector->addItem(QStringLiteral("Default (%1)").arg(gMicroscope.name));
  selector->insertSeparator(1);
  int current = 0;
  const bool isDefault = mRecord->microscope.name.compare(gMicroscope.name, Qt::CaseInsensitive) == 0;
  for (int i = 0; i < gUserMicroscopeList.size(); ++i) {
    selector->addItem(gUserMicroscopeList[i].mName);
    if (!isDefault && current == 0 &&
        gUserMicroscopeList[i].mName.compare(mRecord->microscope.name, Qt::CaseInsensitive) == 0)
      current = i + 2;
  }
  selector->setCurrentIndex(current);
  selector->setFocusPolicy(mKind == SeriesDialogKind::GerchbergSaxton ? Qt::StrongFocus : Qt::ClickFocus);
  QObject::connect(selector, &QComboBox::currentIndexChanged, mDialog, [this](int k) { selectMicroscope(k); });
}

void TFocalSeriesSetup::selectMicroscope(int entry) {
  if (!initialised || entry < 0) return;
  auto show = [this](float kV, float cs, float cs5, float spread, float mrad, float aperture) {
    showNumber("voltage", kV);
    showNumber("cs", cs);
    showNumber("cs5", cs5);
    showNumber("focusSpread", spread);
    showNumber("divergence", mrad);
    showNumber("aperture", aperture);
  };
  auto showDefault = [&] {
    show(gMicroscope.voltage, gMicroscope.cs * 1e-7f, gMicroscope.cs5 * 1e-7f, gMicroscope.delta,
         gMicroscope.divergence * 1000.0f, gMicroscope.outerAperture);
  };
  auto showStored = [&](const TUserMicroscope& u) { show(u.mVoltage, u.mCs, u.mCs5, u.mDelta, u.mTheta, u.mAperture); };
  if (mKind == SeriesDialogKind::Schiske) {
    auto* selector = mDialog->findChild<QComboBox*>(QStringLiteral("selectMicroscope"));
    const QString text = selector ? selector->itemText(entry) : QString();
    if (text.isEmpty()) return;
    if (text.contains(QLatin1String("Default"))) return showDefault();
    for (const TUserMicroscope& u : gUserMicroscopeList)
      if (u.mName == text) return showStored(u);
    return;
  }
  if (entry == 0) return showDefault();
  if (entry >= 2 && entry - 2 < gUserMicroscopeList.size()) showStored(gUserMicroscopeList[entry - 2]);
}

// ---- choosing the series -----------------------------------------------------------------------

void TFocalSeriesSetup::selectReconstructionSeries() {
  const QString start = !mRecord->directory.isEmpty()
                            ? mRecord->directory
                            : QSettings().value(QStringLiteral("images/opendirectory")).toString();
  mRecord->resetStartingData();
  const char* filter = mKind == SeriesDialogKind::GerchbergSaxton
                           ? "Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *txt *.mal)"
                       : mKind == SeriesDialogKind::Schiske
                           ? "Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *txt *.mal)"
                           : "Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.bin *txt *.mal)";
  QString path;
  gShowingOpenFileDialog = true;
  const bool chosen =
      ChooseOpenFileIn(QStringLiteral("Open Reconstruction File"), start, QString::fromLatin1(filter), path);
  gShowingOpenFileDialog = false;
  if (!chosen) return;
  takeChosenFile(path);
}

void TFocalSeriesSetup::takeChosenFile(const QString& path) {
  if (auto* selector = mDialog->findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack")))
    selector->setCurrentIndex(0);
  const QFileInfo info(path);
  QSettings().setValue(QStringLiteral("images/opendirectory"), info.absolutePath());
  const QString suffix = info.suffix();
  if (Contains(path, "Reconstruction") && Contains(suffix, "txt")) {
    selectReconstructionFile(path);
    setEnabled("baseName", false);
  } else if (Contains(suffix, "mrc") || Contains(suffix, "dm3") || Contains(suffix, "dm4") || Contains(suffix, "ser")) {
    selectMultiImageFile(path);
  } else if (Contains(suffix, "mal")) {
    selectMALInputFile(path);
    setEnabled("baseName", false);
  } else {
    selectFirstImage(path);
    setEnabled("baseName", true);
  }
  showText("fileName", QFileInfo(mRecord->imagePath).fileName());
  refreshOkButton();
}

void TFocalSeriesSetup::selectFirstImage(const QString& path) {
  mRecord->imagePath = path;
  TImage* image = ReadImageFromFile(path);
  if (!image) return; // the reader has said why
  const QFileInfo info(path);
  mRecord->directory = info.absolutePath();
  mRecord->extension = info.suffix();
  const QString name = info.fileName();
  if (!HasDigit(name)) PutMessage("File name does not contain a sequence number");
  mRecord->baseName = DatBaseName(name, false);
  mRecord->imageFileFormat = image->mFileFormat;
  mRecord->imageWidth = image->Width();
  mRecord->imageHeight = image->Height();
  takeSampling(image);
  DeleteImageWithOwner(image);
  mRecord->customFocus = false;
  takeRawSettings();
  mRecord->inputValid = true;

  // A MAL file beside a .dat series may describe it: "series_" looks for
  // "series.mal", "img" (no underscore) for "im.mal".
  if (name.contains(QLatin1String(".dat"))) {
    const QString malName = mRecord->baseName.left(std::max<qsizetype>(0, mRecord->baseName.size() - 1)) + ".mal";
    const QString malPath = mRecord->directory + '/' + malName;
    MALSeriesLines mal;
    if (QFileInfo(malPath).isReadable() && OkCancelDialog("Do you want to use existing MAL file ?") &&
        ReadMALFile(malPath, MALLinesUse{.vibrationAndAperture = true}, mal)) {
      TMicroscope& m = mRecord->microscope;
      mRecord->sampling = mal.nmPerPixel * kMALAngstromPerNm;
      m.voltage = mal.voltage;
      m.cs = mal.cs;
      m.divergence = mal.convergence;
      m.delta = mal.deltaNm * kMALAngstromPerNm;
      m.outerAperture = mal.apertureInvNm / kMALAngstromPerNm;
      mRecord->numImages = std::clamp(mal.numImages, 0, kMaxSeriesImages);
      m.focus = mal.focusStartNm * kMALAngstromPerNm;
      m.focusStep = mal.focusStepNm * kMALAngstromPerNm;
      const bool simulated = mal.alignmentWord == QLatin1String("OFF");
      mRecord->imagesAreSimulated = simulated;
      mRecord->alignImages = !simulated;
      mRecord->searchForFocus = !simulated;
      showMicroscope();
      setChecked("imagesAreSimulated", simulated);
      // The series may use every n-th file: the increment typed so far.
      if (QLineEdit* field = lineEdit("increment"))
        if (const std::optional<int> n = WholeNumberOfText(field->text()); n && *n >= 1) mRecord->increment = *n;
      fillNominalFocus();
    }
  }

  showNumberingRows(false);
  showText("baseName", mRecord->baseName);
  showText("fileName", name);
  showInteger("numImages", mRecord->numImages);
  setEnabled("numImages", true);
  setChecked("alignImages", mRecord->alignImages);
  if (mKind == SeriesDialogKind::GerchbergSaxton) setChecked("searchForOptimumFocii", mRecord->searchForFocus);
}

void TFocalSeriesSetup::selectMultiImageFile(const QString& path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  mRecord->imagePath = path;
  std::optional<ImageFileReader> file;
  int format = 0;
  if (Contains(suffix, "dm3")) {
    WriteStatus("Reading in DM3 file...");
    file.emplace(TDM3File(path));
    format = 2;
  } else if (Contains(suffix, "dm4")) {
    WriteStatus("Reading in DM4 file...");
    file.emplace(TDM4File(path));
    format = 3;
  } else if (Contains(suffix, "mrc")) {
    WriteStatus("Reading in MRC file...");
    file.emplace(TMRCFile(path));
    format = 5;
  } else if (Contains(suffix, "ser")) {
    WriteStatus("Reading in SER file...");
    file.emplace(TSerFile(path));
    format = 7;
  } else {
    return;
  }
  WriteStatus("Finished");
  for (TImage* more : file->moreImages) DeleteImageWithOwner(more);
  if (!file->image) return; // the reader has said why
  TImage* image = file->image;
  image->mFileFormat = format;
  delete mRecord->imageStack;
  mRecord->imageStack = nullptr;
  mRecord->directory = info.absolutePath();
  mRecord->extension = suffix;
  mRecord->imageFileFormat = format;
  mRecord->imageWidth = image->Width();
  mRecord->imageHeight = image->Height();
  takeSampling(image);
  takeRawSettings();
  mRecord->customFocus = false;
  if (!file->stack) {
    // One image: the first of a numbered series with this suffix.
    showNumberingRows(false);
    mRecord->imagesAreSimulated = false;
    mRecord->baseName = WithoutNumber(info.fileName());
    DeleteImageWithOwner(image);
    showText("baseName", mRecord->baseName);
    setEnabled("baseName", true);
    setEnabled("numImages", true);
    mRecord->numImages = std::abs(mRecord->numImages);
  } else {
    mRecord->imageStack = file->stack;
    mRecord->isMultiImageFile = true;
    mRecord->baseName = info.fileName().section('.', 0, 0);
    mRecord->firstIndex = 0;
    mRecord->increment = 1;
    mRecord->numberFormat = 0;
    mRecord->numImages = file->stack->NumberOfImages();
    mRecord->lastIndex = mRecord->numImages - 1;
    showInteger("numImages", mRecord->numImages);
    setEnabled("numImages", false);
    showInteger("increment", 1);
    showNumber("startingFocus", mRecord->microscope.focus);
    showNumber("focusStep", mRecord->microscope.focusStep);
    showText("baseName", QStringLiteral("----  Multi Image ---"));
    setEnabled("baseName", false);
    showNumberingRows(true);
    mRecord->allocateArrays(mRecord->numImages);
  }
  showText("fileName", info.fileName());
  mRecord->inputValid = true;
}

void TFocalSeriesSetup::selectMALInputFile(const QString& path) {
  mRecord->clearArrays();
  delete mRecord->imageStack;
  mRecord->imageStack = nullptr;
  TIERecord* record = mRecord;
  TImage* image = ReadImageSeriesFromMALFile(path, &record);
  if (!image) return; // the reader has said why
  takeSampling(image);
  mRecord->imageFileFormat = image->mFileFormat;
  mRecord->imageWidth = image->Width();
  mRecord->imageHeight = image->Height();
  DeleteImageWithOwner(image);
  showNumberingRows(false);
  showText("baseName", mRecord->baseName);
  setEnabled("baseName", true);
  showInteger("numImages", mRecord->numImages);
  setEnabled("numImages", true);
  showInteger("increment", mRecord->increment);
  if (mKind == SeriesDialogKind::GerchbergSaxton) {
    showMicroscope();
    setChecked("imagesAreSimulated", mRecord->imagesAreSimulated);
    setChecked("searchForOptimumFocii", mRecord->searchForFocus);
    setChecked("alignImages", mRecord->alignImages);
  }
  mRecord->customFocus = false;
  takeRawSettings();
  mRecord->inputValid = true;
}

void TFocalSeriesSetup::selectReconstructionFile(const QString& path) {
  mRecord->clearArrays();
  delete mRecord->imageStack;
  mRecord->imageStack = nullptr;
  TIERecord* record = mRecord;
  if (!ReadReconstructionParameterFile(path, &record)) {
    PutMessage(QStringLiteral("There was an error reading the file \"%1\"!").arg(QFileInfo(path).fileName()));
    mRecord->inputValid = false;
    return;
  }
  if (!QFileInfo(mRecord->imagePath).isFile()) {
    PutMessage(QStringLiteral("The file '%1' does not exist").arg(mRecord->imagePath));
    mRecord->inputValid = false;
    return;
  }
  const QString name = QFileInfo(mRecord->imagePath).fileName();
  if (name.contains('.')) mRecord->extension = name.mid(name.lastIndexOf('.'));
  if (mRecord->isMultiImageFile) {
    mRecord->baseName = name.section('.', 0, 0);
  } else {
    if (!HasDigit(name)) {
      PutMessage("File name does not contain a sequence number");
      mRecord->inputValid = false;
      return;
    }
    mRecord->baseName = DatBaseName(name, true);
    mRecord->lastIndex = mRecord->numImages - 1;
  }
  showMicroscope();
  showInteger("numImages", mRecord->numImages);
  showInteger("increment", mRecord->increment);
  setEnabled("numImages", !mRecord->isMultiImageFile);
  showNumberingRows(mRecord->isMultiImageFile);
  showOptions();
  showText("fileName", name);
  showText("baseName", mRecord->baseName);
  setEnabled("baseName", true);
  mRecord->inputValid = true;
}

void TFocalSeriesSetup::selectReconstructionImageStack(int entry) {
  if (!initialised) return;
  if (entry <= 0 || entry > stackWindows.size()) {
    mRecord->baseName.clear();
    mRecord->imagePath.clear();
    showText("baseName", QString());
    showText("fileName", QString());
    if (QPushButton* ok = okButton()) {
      ok->setText(mKind == SeriesDialogKind::Schiske ? QStringLiteral("OK") : QStringLiteral("Reconstruct"));
      ok->setEnabled(false);
    }
    auto* box = mDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (QPushButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr) {
      cancel->setDefault(true);
      cancel->setAutoDefault(true);
      cancel->setFocus();
    }
    setEnabled("customizeReconstruction", false);
    return;
  }
  mRecord->resetStartingData();
  auto* window = qobject_cast<TImageWindow*>(stackWindows[entry - 1]);
  TImage* image = window ? window->GetImage() : nullptr;
  if (!image) return;
  QString name, filePath;
  if (IsStackImage(image)) {
    mRecord->imageStack = new TImageStack(image->mImageStack, static_cast<const Volume*>(nullptr));
    name = image->mImageStack->mName;
    filePath = image->mImageStack->mFilePath;
  } else if (image->mImage3D) {
    mRecord->imageStack = new TImageStack(image->mImage3D);
    name = image->mImage3D->name;
    filePath = image->mImage3D->filePath;
  } else {
    return;
  }
  mRecord->baseName = name.section('.', 0, 0);
  mRecord->imagePath = filePath.isEmpty() ? name : filePath;
  mRecord->isMultiImageFile = true;
  takeSampling(image);
  mRecord->firstIndex = 0;
  mRecord->increment = 1;
  mRecord->numberFormat = 0;
  mRecord->extension = QStringLiteral(".mrc");
  mRecord->numImages = mRecord->imageStack->NumberOfImages();
  mRecord->lastIndex = mRecord->numImages - 1;
  showInteger("numImages", mRecord->numImages);
  setEnabled("numImages", false);
  showInteger("increment", 1);
  showNumberingRows(true);
  showText("baseName", QStringLiteral("----  Image Stack ---"));
  setEnabled("baseName", false);
  showText("fileName", name);
  showNumber("startingFocus", mRecord->microscope.focus);
  showNumber("focusStep", mRecord->microscope.focusStep);
  mRecord->imageFileFormat = image->mFileFormat;
  mRecord->imageWidth = image->Width();
  mRecord->imageHeight = image->Height();
  mRecord->inputValid = true;
  if (QPushButton* ok = okButton()) ok->setText(QStringLiteral("Reconstruct"));
  refreshOkButton();
  mRecord->imageDataType = 7;
  mRecord->dataOffset = 0;
  mRecord->byteSwap = false;
  mRecord->customFocus = false;
  mRecord->allocateArrays(mRecord->numImages);
}

bool TFocalSeriesSetup::setImageStackFromFile(const QString& path) {
  if (!mRecord->isMultiImageFile || mRecord->imageStack) return true;
  mRecord->imagePath = path;
  const QString suffix = QFileInfo(path).suffix();
  std::optional<ImageFileReader> file;
  if (Contains(suffix, "mrc")) {
    WriteStatus("Reading in MRC file...");
    file.emplace(TMRCFile(path));
  } else if (Contains(suffix, "dm3")) {
    WriteStatus("Reading in the multi-image DM3 file...");
    file.emplace(TDM3File(path));
  } else if (Contains(suffix, "dm4")) {
    WriteStatus("Reading in the multi-image DM4 file...");
    file.emplace(TDM4File(path));
  } else if (Contains(suffix, "ser")) {
    WriteStatus("Reading in the multi-image SER file...");
    file.emplace(TSerFile(path));
  } else {
    return false;
  }
  WriteStatus("Finished");
  for (TImage* more : file->moreImages) DeleteImageWithOwner(more);
  if (!file->stack) {
    if (file->image) DeleteImageWithOwner(file->image);
    return false;
  }
  mRecord->imageStack = file->stack;
  const int count = file->stack->NumberOfImages();
  if (count != mRecord->numImages) {
    mRecord->numImages = count;
    mRecord->lastIndex = count - 1;
    fillNominalFocus();
  }
  return true;
}

// ---- verification ------------------------------------------------------------------------------

bool TFocalSeriesSetup::readSeriesFields(int& count, int& increment) {
  bool found = false;
  const std::optional<int> n = integerOf("numImages", &found);
  if (found && !n) return false;
  count = n.value_or(mRecord->numImages);
  if (count < 1 || count > kMaxSeriesImages) {
    PutMessage(QStringLiteral("\"# Images in Series\" must lie between 1 and %1").arg(kMaxSeriesImages));
    return false;
  }
  const std::optional<int> step = integerOf("increment", &found);
  if (found && !step) return false;
  increment = step.value_or(mRecord->increment);
  if (increment < 1) {
    PutMessage("\"Image Number Increment\" must be 1 or more");
    return false;
  }
  const std::optional<double> start = numberOf("startingFocus", &found);
  if (found && !start) return false;
  if (start) mRecord->microscope.focus = float(*start);
  if (!mRecord->customFocus) {
    const std::optional<double> focusStep = numberOf("focusStep", &found);
    if (found && !focusStep) return false;
    if (focusStep) mRecord->microscope.focusStep = float(*focusStep);
  }
  return true;
}

void TFocalSeriesSetup::showFocusChoice(bool wasCustom) const {
  if (mRecord->customFocus && mRecord->focus) {
    showNumber("startingFocus", mRecord->focus[0]);
    showText("focusStep", QStringLiteral("N/A"));
  } else if (wasCustom) {
    showNumber("startingFocus", mRecord->microscope.focus);
    showNumber("focusStep", mRecord->microscope.focusStep);
  }
}

void TFocalSeriesSetup::fillNominalFocus() {
  mRecord->customFocus = false;
  mRecord->allocateArrays(mRecord->numImages);
}

bool TFocalSeriesSetup::VerifyInput() {
  int n = 0, increment = 0;
  if (mRecord->isMultiImageFile) {
    // The count and increment of a stack come from the stack.
    bool found = false;
    if (const std::optional<double> start = lineEdit("startingFocus") ? numberOf("startingFocus", &found)
                                                                        : std::optional<double>(mRecord->microscope.focus))
      mRecord->microscope.focus = float(*start);
    else
      return false;
    mRecord->inputValid = setImageStackFromFile(mRecord->imagePath);
    if (!mRecord->inputValid) PutMessage("Unable to set the ImageStack from the specified File");
    return mRecord->inputValid;
  }
  if (!readSeriesFields(n, increment)) return false;
  mRecord->increment = increment;
  // A new count gets new arrays of nominal focus values. The arrays of this
  // count stay, so that focus values and locks the customisation set are
  // kept; nominal values follow the fields.
  if (n != mRecord->numImages || !mRecord->arraysAllocated) {
    mRecord->numImages = n;
    fillNominalFocus();
  } else if (!mRecord->customFocus) {
    for (int i = 0; i < n; ++i) mRecord->startFocus[i] = mRecord->focus[i] = mRecord->defaultFocus(i);
  }
  if (mKind == SeriesDialogKind::GerchbergSaxton) {
    // The run measures the shifts afresh.
    delete[] mRecord->imageShifts;
    mRecord->imageShifts = nullptr;
  }

  const QString name = QFileInfo(mRecord->imagePath).fileName();
  if (QLineEdit* base = lineEdit("baseName")) mRecord->baseName = base->text();
  const std::optional<SeriesNumber> number = FindSeriesNumber(name, mRecord->baseName);
  if (!number) {
    PutMessage(QStringLiteral("No number sequence in the file name: %1").arg(name));
    return false;
  }
  mRecord->numberFormat = number->numberFormat;
  mRecord->firstIndex = number->firstNumber;
  mRecord->extension = number->suffix;
  mRecord->lastIndex = mRecord->firstIndex + (n - 1) * increment;
  const QDir folder(mRecord->directory);
  if (n > 1) {
    const QString second =
        SeriesFileNameOf(mRecord->baseName, mRecord->numberFormat, mRecord->firstIndex + increment, mRecord->extension);
    if (!folder.exists(second)) {
      PutMessage(QStringLiteral("The first file %1 does not exist! Error in the base name?").arg(second));
      return false;
    }
  }
  if (increment == 1) {
    const QString last =
        SeriesFileNameOf(mRecord->baseName, mRecord->numberFormat, mRecord->firstIndex + n - 1, mRecord->extension);
    if (!folder.exists(last)) {
      PutMessage(
          QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?").arg(last).arg(n));
      return false;
    }
  }
  return true;
}
