#include "analysis/ui/TRunSTEMdriftCorrectionDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include <cmath>
#include <cstdio>
#include <memory>

#include "gui/ButtonGate.h"
#include "analysis/drift/ScanMergeDriver.h"
#include "core/progress/RunningCalculations.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/ui/TDefineSTEMScanSequence.h"
#include "analysis/ui/TDriftCorrectionRunWindows.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "gui/StopCalculationDialog.h"
#include "image/ui/analysis/STEMDriftCorrectionDialogs.h"
#include "core/files/FileKinds.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "gui/TWindow.h"
#include "gui/TWindowApplication.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TStackImage.h"
#include "image/formats/ImageImport.h"
#include "gui/DialogFieldText.h"

namespace {

QPointer<TRunSTEMdriftCorrectionDialog> gSetupDialog;
bool gCorrectionRunning = false;

template <class W>
W* field(const QWidget* dialog, const char* name) {
  return dialog->findChild<W*>(QString::fromLatin1(name));
}

// The form's point sizes are those of a 72-dpi screen: as pixels they keep
// the form's proportions on any screen.
QFont pixelFont(int size) {
  QFont font(QApplication::font().family());
  font.setPixelSize(size);
  return font;
}

QString angleText(double v) { return QString::number(v, 'g', 2); }

bool suffixContains(const QString& path, const char* text) {
  return QFileInfo(path).suffix().contains(QLatin1String(text), Qt::CaseInsensitive);
}

// The file-kind code by which the run reads the files of a numbered series
// (0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER; -1 none it reads).
int32_t seriesFileKind(const QString& path) {
  switch (FileKindOfPath(path)) {
    case FileKind::RawImage: return 0;
    case FileKind::TiffImage: return 1;
    case FileKind::DM3Image: return 2;
    case FileKind::DM4Image: return 3;
    case FileKind::EBNImage: return 4;
    case FileKind::MRCImage: return 5;
    case FileKind::SERImage: return 7;
    default: return -1;
  }
}

// The stack of a file's results: the stack the first one belongs to when it
// holds two or more images (a SER series, a DM stack), else a stack of
// copies of two or more single results; null, with the one result left in
// single, otherwise. Results not kept are released.
TImageStack* stackOfResults(std::vector<TImage*> results, std::vector<TImage*>& single) {
  if (results.empty()) return nullptr;
  TImageStack* own = results[0]->mImageStack;
  if (own && own->NumberOfImages() >= 2) {
    for (size_t i = 1; i < results.size(); ++i) ReleaseImportResult(results[i]);
    return own;
  }
  if (results.size() == 1) {
    single = std::move(results);
    return nullptr;
  }
  auto* stack = new TImageStack();
  for (TImage* image : results) {
    stack->AddImage(new TStackImage(image, stack));
    ReleaseImportResult(image);
  }
  return stack;
}

// The layout the raw reader was last given, for a series of raw files.
void copyRawImportSettings(STEMdriftCorrectionRecord& r) {
  const RawImageFileRecord& raw = RawImportDefaults();
  r.rawDataType = raw.dataType;
  r.rawHeaderOffset = raw.byteOffset;
  r.rawSwapBytes = raw.swapBytes;
  r.rawRowOrder = raw.rowOrder;
}

int wholeOf(const QLineEdit* edit) { return edit ? WholeNumberOfText(edit->text()).value_or(0) : 0; }

std::string seriesName(const STEMdriftCorrectionRecord& r, long number) {
  static const char* patterns[] = {"%s%ld%s", "%s%02ld%s", "%s%03ld%s"};
  char text[512];
  std::snprintf(text, sizeof text, patterns[r.numberFormat >= 1 && r.numberFormat <= 2 ? r.numberFormat : 0],
                r.baseName, number, r.fileExtension);
  return text;
}

}  // namespace

TRunSTEMdriftCorrectionDialog::TRunSTEMdriftCorrectionDialog(STEMdriftCorrectionRecord* r, QWidget* parent)
    : QDialog(parent), record(r) {
  buildForm();
  setAttribute(Qt::WA_QuitOnClose, false);
  loadRecord();
  initialized = true;
}

void TRunSTEMdriftCorrectionDialog::buildForm() {
  setObjectName("TRunSTEMdriftCorrectionDialog");
  resize(700, 490);
  setMinimumSize(700, 490);
  setWindowTitle(tr("STEM Drift Correction Setup"));
  setFont(pixelFont(11));
  auto* main = new QVBoxLayout(this);
  main->setSpacing(4);
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(40);
    return b;
  };
  auto edit = [&](QWidget* owner, const char* name, const char* text, int minWidth, int maxWidth) {
    auto* e = new QLineEdit(QString::fromLatin1(text), owner);
    e->setObjectName(QString::fromLatin1(name));
    if (minWidth) e->setMinimumWidth(minWidth);
    if (maxWidth) e->setMaximumWidth(maxWidth);
    return e;
  };
  auto label = [&](QWidget* owner, const char* name, const QString& text) {
    auto* l = new QLabel(text, owner);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };

  auto* top = new QHBoxLayout();
  QPushButton* selectNew = button("selectNewImage", tr("Select Individual Files or Edit Current Sequence.."));
  selectNew->setMinimumSize(411, 42);
  QPushButton* inspect = button("inspectAddedFiles", tr("Inspect Added Files"));
  top->addWidget(selectNew);
  top->addWidget(inspect);
  main->addLayout(top);

  auto* second = new QHBoxLayout();
  QPushButton* select = button("selectImage", tr("Select Multi-Image File or File Sequence..."));
  select->setMinimumSize(283, 42);
  select->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  second->addWidget(select);
  second->addWidget(label(this, "imageStackLabel", tr("OR      Displayed Stack")));
  auto* combo = new QComboBox(this);
  combo->setObjectName("selectDisplayedImageStack");
  combo->setMinimumWidth(200);
  second->addWidget(combo);
  main->addLayout(second);

  auto* names = new QGridLayout();
  names->addWidget(label(this, "label_2", tr("Base Name")), 0, 0);
  names->addWidget(edit(this, "baseName", "", 0, 0), 1, 0);
  names->addWidget(label(this, "label_3", tr("File Name")), 0, 1);
  QLabel* fileName = label(this, "fileName", "-");
  // A long list of names must not widen the dialog.
  fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  names->addWidget(fileName, 1, 1);
  names->setColumnStretch(0, 1);
  names->setColumnStretch(1, 1);
  main->addLayout(names);

  auto* groups = new QHBoxLayout();
  auto* series = new QGroupBox(tr("Image Series Settings"), this);
  series->setObjectName("seriesSettings");
  auto* sg = new QGridLayout(series);
  sg->addWidget(label(series, "label_7", tr("# Images in Series")), 0, 0);
  sg->addWidget(edit(series, "numImages", "2", 30, 50), 0, 1);
  sg->addWidget(label(series, "label_25", tr("Image Number Increment")), 1, 0);
  sg->addWidget(edit(series, "increment", "1", 30, 50), 1, 1);
  sg->addWidget(label(series, "startingNumberLabel", tr("Starting Number")), 2, 0);
  sg->addWidget(edit(series, "startingNumber", "1", 24, 0), 2, 1);
  sg->addWidget(label(series, "endingNumberLabel", tr("Ending Number")), 3, 0);
  sg->addWidget(edit(series, "endingNumber", "2", 24, 0), 3, 1);
  groups->addWidget(series);

  auto* scan = new QGroupBox(tr("Scan Settings"), this);
  scan->setObjectName("scanSettings");
  auto* cg = new QGridLayout(scan);
  cg->addWidget(label(scan, "label_4", tr("Starting Scan Angle [Deg]")), 0, 0);
  cg->addWidget(edit(scan, "startingScanAngle", "0.0", 50, 50), 0, 1);
  cg->addWidget(label(scan, "label_6", tr("Increment [Deg]")), 1, 0);
  cg->addWidget(edit(scan, "scanIncrement", "90.0", 50, 50), 1, 1);
  groups->addWidget(scan);

  auto* alignment = new QGroupBox(tr("Alignment method"), this);
  alignment->setObjectName("groupBox_2");
  alignment->setFont(pixelFont(10));
  auto* ag = new QVBoxLayout(alignment);
  auto* radios = new QGroupBox(alignment);
  radios->setObjectName("groupBox");
  auto* rg = new QVBoxLayout(radios);
  rg->setContentsMargins(4, 2, 4, 2);
  auto* cross = new QRadioButton(tr("Cross Correlation"), radios);
  cross->setObjectName("alignCrossCorrelation");
  auto* phase = new QRadioButton(tr("Phase Correlation"), radios);
  phase->setObjectName("alignPhaseCorrelation");
  rg->addWidget(cross);
  rg->addWidget(phase);
  ag->addWidget(radios);
  auto* cut = new QHBoxLayout();
  cut->addWidget(label(alignment, "label_12", tr("Frequency Cut-off:  ")));
  cut->addWidget(edit(alignment, "phaseCorrelationCutoff", "20", 0, 35));
  cut->addWidget(label(alignment, "unit", tr(" % of Max")));
  ag->addLayout(cut);
  groups->addWidget(alignment);
  main->addLayout(groups, 1);

  auto* refinement = new QGroupBox(tr("Refinement"), this);
  refinement->setObjectName("groupBox_4");
  refinement->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* fg = new QGridLayout(refinement);
  fg->setContentsMargins(6, 2, 6, 2);
  fg->addWidget(label(refinement, "label_5", tr("Number of Initial Global Steps")), 0, 0);
  fg->addWidget(edit(refinement, "numInitialGlobalIterations", "8", 50, 50), 0, 1);
  fg->addWidget(label(refinement, "label_8", tr("Number of main refinement steps")), 1, 0);
  fg->addWidget(edit(refinement, "numRefinementCycles", "24", 50, 50), 1, 1);
  main->addWidget(refinement);

  auto* checks = new QGridLayout();
  const std::pair<const char*, const char*> boxes[] = {
      {"showIntermediateImages", "Show Intermediate Image Transforms"},
      {"showIntermediateDensities", "Show Intermediate Image Densities"},
      {"reportProgress", "Report Progress"},
      {"extractRectangularSection", "Extract Largest Rectangular Image Section"},
      {"graphProgress", "Graph Absolute Image Differences"},
      {"performWienerFilter", "Perform Wiener Filter On Central Square"}};
  for (int i = 0; i < 6; ++i) {
    auto* box = new QCheckBox(tr(boxes[i].second), this);
    box->setObjectName(QString::fromLatin1(boxes[i].first));
    checks->addWidget(box, i / 2, i % 2);
  }
  main->addLayout(checks);

  auto* bottom = new QHBoxLayout();
  QPushButton* all = button("editAllParameters", tr("Edit all adjustable Parameters..."));
  QPushButton* about = button("aboutModule", tr("About..."));
  bottom->addWidget(all);
  bottom->addWidget(about);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Correct"));
  bottom->addWidget(buttons);
  main->addLayout(bottom);

  ConnectClick(select, this, &TRunSTEMdriftCorrectionDialog::selectReconstructionSeries);
  connect(buttons, &QDialogButtonBox::accepted, this, &TRunSTEMdriftCorrectionDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ConnectClick(selectNew, this, &TRunSTEMdriftCorrectionDialog::selectScanImage);
  ConnectClick(inspect, this, &TRunSTEMdriftCorrectionDialog::inspectAddedFiles);
  ConnectClick(all, this, &TRunSTEMdriftCorrectionDialog::editAllParameters);
  ConnectClick(about, this, &TRunSTEMdriftCorrectionDialog::aboutModule);
}

void TRunSTEMdriftCorrectionDialog::loadRecord() {
  STEMdriftCorrectionRecord& r = *record;
  field<QLineEdit>(this, "baseName")->setText(QString::fromLatin1(r.baseName));
  field<QLabel>(this, "fileName")->setText(QFileInfo(QString::fromStdString(r.fileName)).fileName());
  const bool stack = r.imageStack != nullptr;
  for (const char* name : {"startingNumber", "endingNumber", "startingNumberLabel", "endingNumberLabel"})
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(stack);
  field<QLineEdit>(this, "startingNumber")->setText(QString::number(r.startingNumber + 1));
  field<QLineEdit>(this, "endingNumber")->setText(QString::number(r.endingNumber + 1));

  auto* combo = field<QComboBox>(this, "selectDisplayedImageStack");
  combo->setEnabled(false);
  field<QLabel>(this, "imageStackLabel")->setEnabled(false);
  combo->addItem("- - - -");
  for (TWindow* window : qImageWindowList) {
    auto* host = dynamic_cast<TImageHost*>(window);
    TImage* image = host ? host->HostedImage() : nullptr;
    if (!image) continue;
    const unsigned kind = image->GetType();
    if (kind != FourCharCode("stkI") && kind != FourCharCode("sect")) continue;
    stackWindows.push_back(window);
    combo->addItem(window->windowTitle());
    combo->setEnabled(true);
    field<QLabel>(this, "imageStackLabel")->setEnabled(true);
  }
  field<QLineEdit>(this, "numImages")->setText(QString::number(r.numImages));
  field<QLineEdit>(this, "increment")->setText(QString::number(r.increment));
  field<QLineEdit>(this, "startingScanAngle")->setText(angleText(r.startingScanAngle));
  field<QLineEdit>(this, "scanIncrement")->setText(angleText(r.scanIncrement));
  field<QLineEdit>(this, "phaseCorrelationCutoff")->setText(angleText(r.phaseCorrelationCutoff * 100));
  field<QRadioButton>(this, r.alignPhaseCorrelation ? "alignPhaseCorrelation" : "alignCrossCorrelation")
      ->setChecked(true);
  field<QLineEdit>(this, "numInitialGlobalIterations")->setText(QString::number(r.numInitialGlobalIterations));
  field<QLineEdit>(this, "numRefinementCycles")->setText(QString::number(r.numRefinementCycles));
  field<QCheckBox>(this, "showIntermediateImages")->setChecked(r.showIntermediateImages);
  field<QCheckBox>(this, "showIntermediateDensities")->setChecked(r.showIntermediateDensities);
  field<QCheckBox>(this, "reportProgress")->setChecked(r.reportProgress);
  field<QCheckBox>(this, "graphProgress")->setChecked(r.graphProgress);
  field<QCheckBox>(this, "extractRectangularSection")->setChecked(r.extractRectangularSection);
  field<QCheckBox>(this, "performWienerFilter")->setChecked(r.performWienerFilter);
  field<QGroupBox>(this, "seriesSettings")->setEnabled(false);
  field<QGroupBox>(this, "scanSettings")->setEnabled(false);
  updateCorrectButton();
  connect(combo, &QComboBox::currentIndexChanged, this, &TRunSTEMdriftCorrectionDialog::selectReconstructionImageStack);
}

void TRunSTEMdriftCorrectionDialog::updateCorrectButton() {
  auto* buttons = field<QDialogButtonBox>(this, "buttonBox");
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setEnabled(record->inputReady);
  if (record->inputReady) {
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setFocus();
  }
}

void TRunSTEMdriftCorrectionDialog::dropEarlierInput() {
  delete record->imageStack;
  record->imageStack = nullptr;
  record->useImageStack = record->displayedImageStack = record->useFileSeries = false;
  record->scanFiles.clear();
  record->inputReady = false;
}

void TRunSTEMdriftCorrectionDialog::selectReconstructionSeries() {
  QSettings settings;
  const QString start = record->imageDirectory.empty() ? settings.value("images/opendirectory").toString()
                                                       : QString::fromStdString(record->imageDirectory);
  const QString path = QFileDialog::getOpenFileName(nullptr, tr("Open Starting Scan"), start,
                                                    tr("Image Files (*.ebn *.tif *.mrc *.dm3 *.dm4 *.raw)"));
  if (path.isEmpty()) return;
  field<QComboBox>(this, "selectDisplayedImageStack")->setCurrentIndex(0);
  settings.setValue("images/opendirectory", QFileInfo(path).absolutePath());
  chooseFile(path);
}

void TRunSTEMdriftCorrectionDialog::chooseFile(const QString& path) {
  if (suffixContains(path, "mrc") || suffixContains(path, "dm3") || suffixContains(path, "dm4") ||
      suffixContains(path, "ser"))
    selectMultiImageFile(path);
  else
    selectFirstImage(path);
  updateCorrectButton();
}

void TRunSTEMdriftCorrectionDialog::chooseFileAgain() {
  if (record->inputReady || record->fileName.empty()) return;
  const QString path = QString::fromStdString(record->fileName);
  if (QFileInfo(path).isFile()) chooseFile(path);
}

void TRunSTEMdriftCorrectionDialog::selectMultiImageFile(const QString& path) {
  dropEarlierInput();
  STEMdriftCorrectionRecord& r = *record;
  r.fileName = path.toStdString();
  const QFileInfo info(path);
  const char* kind = suffixContains(path, "dm3")   ? "DM3"
                     : suffixContains(path, "dm4") ? "DM4"
                     : suffixContains(path, "mrc") ? "MRC"
                                                   : "SER";
  WriteStatus(QString("Reading in %1 file...").arg(kind).toLatin1().constData());
  std::vector<TImage*> images;
  if (suffixContains(path, "mrc")) {
    try {
      r.imageStack = new TImageStack(path);
    } catch (...) {
      r.imageStack = nullptr;
    }
    if (r.imageStack && r.imageStack->NumberOfImages() < 2) {
      delete r.imageStack;
      r.imageStack = nullptr;
    }
    if (!r.imageStack)
      if (TImage* one = ReadImageFromFile(path)) images.push_back(one);
  } else {
    r.imageStack = stackOfResults(ReadImagesFromFile(path), images);
  }
  WriteStatus("Finished");
  r.imageDirectory = info.absolutePath().toStdString();
  r.setFileExtension(info.suffix().left(15).toStdString());
  field<QLabel>(this, "fileName")->setText(info.fileName());
  if (r.imageStack) {
    r.useImageStack = true;
    r.startingNumber = 0;
    r.numberFormat = 0;
    r.increment = 1;
    r.numImages = r.imageStack->NumberOfImages();
    r.endingNumber = r.numImages - 1;
    field<QGroupBox>(this, "seriesSettings")->setEnabled(false);
    field<QGroupBox>(this, "scanSettings")->setEnabled(true);
    field<QLineEdit>(this, "numImages")->setText(QString::number(r.numImages));
    field<QLineEdit>(this, "numImages")->setEnabled(false);
    const TImage* first = r.imageStack->GetImage(0);
    r.imageWidth = first->Width();
    r.imageHeight = first->Height();
    r.calibrateFrom(*first);
    r.setBaseName(info.fileName().section('.', 0, 0).toStdString());
    field<QLineEdit>(this, "baseName")->setText("----  Multi Image ---");
    field<QLineEdit>(this, "baseName")->setEnabled(false);
    field<QLineEdit>(this, "startingNumber")->setText("1");
    field<QLineEdit>(this, "endingNumber")->setText(QString::number(r.numImages));
    setScanList();
    r.inputReady = true;
  } else if (!images.empty()) {
    // One image: not enough for a correction by itself.
    TImage* image = images.front();
    r.imageWidth = image->Width();
    r.imageHeight = image->Height();
    r.calibrateFrom(*image);
    for (TImage* i : images) ReleaseImportResult(i);
    r.inputReady = false;
  }
  r.imageFileType = seriesFileKind(path);
  copyRawImportSettings(r);
}

void TRunSTEMdriftCorrectionDialog::selectFirstImage(const QString& path) {
  dropEarlierInput();
  STEMdriftCorrectionRecord& r = *record;
  r.fileName = path.toStdString();
  TImage* read = ReadImageFromFile(path);
  if (!read) return;
  const std::unique_ptr<TImage, void (*)(TImage*)> image(read, ReleaseImportResult);
  const QFileInfo info(path);
  r.imageDirectory = info.absolutePath().toStdString();
  r.setFileExtension(("." + info.suffix()).left(15).toStdString());
  const QString name = info.completeBaseName().left(255);
  QString base = name, number;
  bool digits = false;
  for (QChar c : name) digits |= c.isDigit();
  if (!digits) PutMessage(tr("File name does not contain a sequence number"));
  if (suffixContains(path, "dat") && name.contains('_')) {
    const int at = int(name.lastIndexOf('_'));
    base = name.left(at + 1);
    number = name.mid(at + 1);
  } else {
    int i = int(name.size());
    while (i > 0 && name[i - 1].isDigit()) --i;
    base = name.left(i);
    number = name.mid(i);
  }
  number = number.left(7);
  int value = 0;
  for (QChar c : number) {
    if (!c.isDigit()) break;
    value = value * 10 + c.digitValue();
  }
  r.setBaseName(base.toLatin1().toStdString());
  field<QLineEdit>(this, "baseName")->setEnabled(true);
  field<QLineEdit>(this, "baseName")->setText(base);
  for (const char* n : {"startingNumber", "endingNumber", "startingNumberLabel", "endingNumberLabel"})
    if (auto* w = findChild<QWidget*>(QString::fromLatin1(n))) w->setEnabled(true);
  field<QLabel>(this, "fileName")->setText(info.fileName());
  field<QLineEdit>(this, "numImages")->setEnabled(true);
  const int n = wholeOf(field<QLineEdit>(this, "numImages")), inc = wholeOf(field<QLineEdit>(this, "increment"));
  field<QLineEdit>(this, "startingNumber")->setText(QString::number(value));
  field<QLineEdit>(this, "endingNumber")->setText(QString::number(value + inc * (n - 1)));
  r.useFileSeries = true;
  r.imageWidth = image->Width();
  r.imageHeight = image->Height();
  r.calibrateFrom(*image);
  r.imageFileType = seriesFileKind(path);
  copyRawImportSettings(r);
  r.inputReady = true;
  field<QGroupBox>(this, "seriesSettings")->setEnabled(true);
  field<QGroupBox>(this, "scanSettings")->setEnabled(true);
}

void TRunSTEMdriftCorrectionDialog::selectReconstructionImageStack(int index) {
  if (!initialized) return;
  STEMdriftCorrectionRecord& r = *record;
  dropEarlierInput();
  if (index <= 0 || index > stackWindows.size() || !stackWindows[index - 1]) {
    r.setBaseName("");
    r.fileName.clear();
    field<QLineEdit>(this, "baseName")->setText("");
    field<QLabel>(this, "fileName")->setText("");
    updateCorrectButton();
    QPushButton* cancel = field<QDialogButtonBox>(this, "buttonBox")->button(QDialogButtonBox::Cancel);
    cancel->setDefault(true);
    cancel->setAutoDefault(true);
    cancel->setFocus();
    return;
  }
  auto* host = dynamic_cast<TImageHost*>(stackWindows[index - 1].data());
  TImage* image = host ? host->HostedImage() : nullptr;
  if (!image) return;
  QString name = image->GetName();
  if (image->GetType() == FourCharCode("stkI") && image->mImageStack)
    r.imageStack = new TImageStack(image->mImageStack, static_cast<const TRect*>(nullptr));
  else if (image->GetType() == FourCharCode("sect") && image->mImage3D)
    r.imageStack = new TImageStack(image->mImage3D);
  if (!r.imageStack) return;
  r.useImageStack = r.displayedImageStack = true;
  r.setBaseName(name.section('.', 0, 0).toLatin1().toStdString());
  r.fileName = name.toStdString();
  field<QGroupBox>(this, "seriesSettings")->setEnabled(false);
  field<QGroupBox>(this, "scanSettings")->setEnabled(true);
  r.startingNumber = 0;
  r.numberFormat = 0;
  r.increment = 1;
  r.setFileExtension(".mrc");
  r.numImages = r.imageStack->NumberOfImages();
  field<QLineEdit>(this, "numImages")->setText(QString::number(r.numImages));
  field<QLineEdit>(this, "numImages")->setEnabled(false);
  field<QLineEdit>(this, "startingNumber")->setText("1");
  field<QLineEdit>(this, "endingNumber")->setText(QString::number(r.numImages));
  field<QLineEdit>(this, "baseName")->setText("----  Image Stack ---");
  field<QLineEdit>(this, "baseName")->setEnabled(false);
  field<QLabel>(this, "fileName")->setText(name);
  r.imageWidth = image->Width();
  r.imageHeight = image->Height();
  r.calibrateFrom(*image);
  r.inputReady = true;
  setScanList();
  updateCorrectButton();
  r.rawDataType = 7;
  r.rawHeaderOffset = 0;
  r.rawSwapBytes = false;
}

void TRunSTEMdriftCorrectionDialog::setScanList() {
  STEMdriftCorrectionRecord& r = *record;
  r.scanFiles.clear();
  auto* incrementEdit = field<QLineEdit>(this, "scanIncrement");
  r.startingScanAngle = NumberOfText(field<QLineEdit>(this, "startingScanAngle")->text()).value_or(0.0);
  if (r.imageStack) {
    const int n = r.imageStack->NumberOfImages();
    if (n >= 3) {
      r.scanIncrement = 90.0 / (n - 1);
      incrementEdit->setText(angleText(r.scanIncrement));
    }
    for (int k = 0; k < n; ++k) r.scanFiles.push_back({r.fileName, k * r.scanIncrement});
    return;
  }
  if (!r.useFileSeries) return;
  r.numImages = wholeOf(field<QLineEdit>(this, "numImages"));
  r.increment = wholeOf(field<QLineEdit>(this, "increment"));
  r.startingNumber = wholeOf(field<QLineEdit>(this, "startingNumber"));
  r.endingNumber = wholeOf(field<QLineEdit>(this, "endingNumber"));
  const int step = r.increment < 1 ? 1 : r.increment;
  const int count = r.endingNumber >= r.startingNumber ? (r.endingNumber - r.startingNumber) / step + 1 : 0;
  if (count >= 2) {
    r.scanIncrement = 90.0 / (count - 1);
    incrementEdit->setText(angleText(r.scanIncrement));
  }
  const bool dotted = r.fileExtension[0] == '.';
  for (int k = 0; k < count; ++k) {
    static const char* withDot[] = {"%s%d%s", "%s%02d%s", "%s%03d%s"};
    static const char* withoutDot[] = {"%s%d.%s", "%s%02d.%s", "%s%03d.%s"};
    const int format = r.numberFormat >= 1 && r.numberFormat <= 2 ? r.numberFormat : 0;
    char name[600];
    std::snprintf(name, sizeof name, (dotted ? withDot : withoutDot)[format], r.baseName, r.startingNumber + k * step,
                  r.fileExtension);
    r.scanFiles.push_back({r.imageDirectory + "/" + name, r.startingScanAngle + k * r.scanIncrement});
  }
}

void TRunSTEMdriftCorrectionDialog::takeTypedAngles(double start, double increment) {
  STEMdriftCorrectionRecord& r = *record;
  if (!(r.imageStack || r.useFileSeries) || !field<QGroupBox>(this, "scanSettings")->isEnabled()) return;
  r.startingScanAngle = start;
  r.scanIncrement = increment;
  for (size_t k = 0; k < r.scanFiles.size(); ++k) r.scanFiles[k].scanAngle = start + double(k) * increment;
}

void TRunSTEMdriftCorrectionDialog::selectScanImage() {
  if (record->scanFiles.empty()) setScanList();
  {
    TDefineSTEMScanSequence editor(record, this);
    editor.exec();
  }
  followEditedList();
}

void TRunSTEMdriftCorrectionDialog::followEditedList() {
  STEMdriftCorrectionRecord& r = *record;
  const bool kindSet = r.useImageStack || r.displayedImageStack || r.useFileSeries;
  if (r.scanFiles.empty()) {
    if (!kindSet) {
      r.inputReady = false;
      updateCorrectButton();
    }
    return;
  }
  r.inputReady = r.scanFiles.size() >= 2;
  updateCorrectButton();
  auto* series = field<QGroupBox>(this, "seriesSettings");
  auto* scan = field<QGroupBox>(this, "scanSettings");
  if (kindSet) {
    const int n = r.imageStack ? r.imageStack->NumberOfImages() : 0;
    if (n >= 2 && r.scanFiles.size() >= 2) {
      const double first = r.scanFiles[1].scanAngle - r.scanFiles[0].scanAngle;
      const double mean = (r.scanFiles.back().scanAngle - r.scanFiles[0].scanAngle) / (n - 1);
      series->setEnabled(false);
      if (std::abs(mean - first) > 0.001) {
        scan->setEnabled(false);
      } else {
        r.scanIncrement = first;
        field<QLineEdit>(this, "scanIncrement")->setText(angleText(first));
        // Correct takes the angles from the two fields again.
        r.startingScanAngle = r.scanFiles[0].scanAngle;
        field<QLineEdit>(this, "startingScanAngle")->setText(angleText(r.startingScanAngle));
      }
    }
  } else {
    series->setEnabled(false);
    scan->setEnabled(false);
    // A list of individual files: no series and no stack to describe.
    field<QLineEdit>(this, "baseName")->setText("");
    field<QLineEdit>(this, "baseName")->setEnabled(false);
    field<QLineEdit>(this, "numImages")->setText(QString::number(r.scanFiles.size()));
    field<QLineEdit>(this, "numImages")->setEnabled(false);
  }
  QStringList names;
  for (const ScanFileEntry& e : r.scanFiles) names << QFileInfo(QString::fromStdString(e.fileName)).completeBaseName();
  field<QLabel>(this, "fileName")->setText(names.join(", "));
  field<QLabel>(this, "fileName")->setToolTip(names.join(", "));
}

void TRunSTEMdriftCorrectionDialog::inspectAddedFiles() {
  const std::vector<ScanFileEntry>& files = record->scanFiles;
  if (files.empty()) return;
  if (files.size() == 1) {
    const QString path = QString::fromStdString(files[0].fileName);
    TImage* image = ReadImageFromFile(path);
    if (!image) return;
    image->SetName(QFileInfo(path).completeBaseName().toLatin1().constData());
    image->Display();
    if (image->GetWindow() == nullptr) {
      ReleaseImportResult(image);
      return;
    }
    image->mModified = false;
    return;
  }
  auto* stack = new TImageStack();
  for (const ScanFileEntry& e : files) {
    TImage* image = ReadImageFromFile(QString::fromStdString(e.fileName));
    if (!image) continue;
    stack->AddImage(new TStackImage(image, stack));
    ReleaseImportResult(image);
  }
  if (stack->NumberOfImages() == 0) {
    delete stack;
    return;
  }
  stack->SetName("Added Images");
  stack->Display();
  TImage* shown = stack->GetImage(0);
  if (shown == nullptr || shown->GetWindow() == nullptr) {
    delete stack;
    return;
  }
  for (int i = 0; i < stack->NumberOfImages(); ++i) stack->GetImage(i)->mModified = false;
}

bool TRunSTEMdriftCorrectionDialog::setImageStackFromFile(const QString& path) {
  if (!record->useImageStack || record->imageStack) return true;
  record->fileName = path.toStdString();
  try {
    if (suffixContains(path, "mrc")) record->imageStack = new TImageStack(path);
  } catch (...) {
    record->imageStack = nullptr;
  }
  return record->imageStack != nullptr;
}

bool TRunSTEMdriftCorrectionDialog::VerifyInput() {
  STEMdriftCorrectionRecord& r = *record;
  const int n = wholeOf(field<QLineEdit>(this, "numImages"));
  r.increment = wholeOf(field<QLineEdit>(this, "increment"));
  if (r.useImageStack) {
    r.inputReady = setImageStackFromFile(QString::fromStdString(r.fileName));
    if (!r.inputReady) PutMessage(tr("Unable to set the ImageStack from the specified File"));
    return r.inputReady;
  }
  if (r.useFileSeries) {
    const QString file = QFileInfo(QString::fromStdString(r.fileName)).fileName();
    const QString base = field<QLineEdit>(this, "baseName")->text();
    r.setBaseName(base.toLatin1().left(255).toStdString());
    int i = 0;
    while (i < file.size() && i < base.size() && file[i] == base[i]) ++i;
    if (i < file.size() && file[i] == '_') ++i;
    while (i < file.size() && !file[i].isDigit()) ++i;
    if (i >= file.size()) {
      PutMessage(tr("No number sequence in the file name: %1").arg(file));
      return false;
    }
    int end = i;
    while (end < file.size() && file[end].isDigit()) ++end;
    const QString digits = file.mid(i, end - i);
    r.numberFormat = digits.size() == 2 && digits[0] == '0' ? 1 : digits.size() == 3 && digits[0] == '0' ? 2 : 0;
    r.startingNumber = digits.left(9).toInt();
    r.setFileExtension(file.mid(end).left(15).toStdString());
    // Every file of the series must be there; the first one missing is named.
    const int step = r.increment < 1 ? 1 : r.increment;
    for (int k = 0; k < std::max(n, 1); ++k) {
      const std::string name = k == 0 ? file.toStdString() : seriesName(r, long(r.startingNumber) + long(k) * step);
      if (QFileInfo::exists(QString::fromStdString(r.imageDirectory + "/" + name))) continue;
      if (k == 0)
        PutMessage(tr("The first file %1 does not exist! Error in the base name?").arg(QString::fromStdString(name)));
      else
        PutMessage(tr("The last file %1 does not exist! Error in the number (%2) of images?")
                       .arg(QString::fromStdString(name))
                       .arg(n));
      r.scanFiles.clear();
      return false;
    }
    return true;
  }
  r.inputReady = r.scanFiles.size() >= 2;
  return r.inputReady;
}

bool TRunSTEMdriftCorrectionDialog::readFields() {
  if (!FieldsHoldNumbers(this, {{"numImages", "# Images in Series", true},
                                {"increment", "Image Number Increment", true},
                                {"startingNumber", "Starting Number", true},
                                {"endingNumber", "Ending Number", true},
                                {"phaseCorrelationCutoff", "Frequency Cut-off"},
                                {"startingScanAngle", "Starting Scan Angle [Deg]"},
                                {"scanIncrement", "Increment [Deg]"},
                                {"numInitialGlobalIterations", "Number of Initial Global Steps", true},
                                {"numRefinementCycles", "Number of main refinement steps", true}}))
    return false;
  STEMdriftCorrectionRecord& r = *record;
  auto number = [&](const char* name) { return NumberOfText(field<QLineEdit>(this, name)->text()).value_or(0.0); };
  r.numImages = wholeOf(field<QLineEdit>(this, "numImages"));
  r.increment = wholeOf(field<QLineEdit>(this, "increment"));
  if (r.useFileSeries) {
    r.startingNumber = wholeOf(field<QLineEdit>(this, "startingNumber"));
    r.endingNumber = wholeOf(field<QLineEdit>(this, "endingNumber"));
  }
  r.alignPhaseCorrelation = field<QRadioButton>(this, "alignPhaseCorrelation")->isChecked() ? 1 : 0;
  r.phaseCorrelationCutoff = number("phaseCorrelationCutoff") / 100;
  r.startingScanAngle = number("startingScanAngle");
  r.scanIncrement = number("scanIncrement");
  r.numInitialGlobalIterations = wholeOf(field<QLineEdit>(this, "numInitialGlobalIterations"));
  r.numRefinementCycles = wholeOf(field<QLineEdit>(this, "numRefinementCycles"));
  r.reportProgress = field<QCheckBox>(this, "reportProgress")->isChecked();
  r.graphProgress = field<QCheckBox>(this, "graphProgress")->isChecked();
  r.extractRectangularSection = field<QCheckBox>(this, "extractRectangularSection")->isChecked();
  r.performWienerFilter = field<QCheckBox>(this, "performWienerFilter")->isChecked();
  r.showIntermediateDensities = field<QCheckBox>(this, "showIntermediateDensities")->isChecked();
  r.showIntermediateImages = field<QCheckBox>(this, "showIntermediateImages")->isChecked();
  const std::string refusal = CheckDriftCorrectionSettings(r);
  if (!refusal.empty()) {
    PutMessage(QString::fromStdString(refusal));
    return false;
  }
  return true;
}

void TRunSTEMdriftCorrectionDialog::editAllParameters() {
  STEMDriftCorrectionOptionsDialog dialog(record, nullptr);
  dialog.exec();
}

void TRunSTEMdriftCorrectionDialog::aboutModule() {
  STEMDriftCorrectionAboutDialog dialog(nullptr);
  dialog.exec();
}

void TRunSTEMdriftCorrectionDialog::accept() {
  // The run hands out events: it is a work, and none starts beside another.
  // Refused, the dialog stays open as it is.
  const WorkScope work(QStringLiteral("the STEM drift correction"), QStringLiteral("STEM Drift Correction"));
  if (work.Refused()) return;
  if (!VerifyInput()) {
    PutMessage(tr("At least 2 images must be used for the refinement"));
    return;
  }
  if (!readFields()) return;
  const double start = record->startingScanAngle, increment = record->scanIncrement;
  // The fields show the list's angles to two digits: only typed values count.
  const bool typed = field<QLineEdit>(this, "startingScanAngle")->isModified() ||
                     field<QLineEdit>(this, "scanIncrement")->isModified();
  if (record->useFileSeries) setScanList();
  if (typed) takeTypedAngles(start, increment);
  // Hidden during the run and deleted after it (when it deletes on close).
  setResult(QDialog::Accepted);
  hide();
  gCorrectionRunning = true;
  {
    TDriftCorrectionRunWindows windows;
    runSTEM_DriftCorrection(*record, &windows);
  }
  gCorrectionRunning = false;
  if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
}

void OpenSTEMDriftCorrection() {
  if (gCorrectionRunning) {
    PutMessage(QObject::tr("A drift correction is running; wait for it to finish or stop it."));
    return;
  }
  if (gSetupDialog) {
    gSetupDialog->raise();
    gSetupDialog->activateWindow();
    return;
  }
  gStemRecord.clear();
  auto* dialog = new TRunSTEMdriftCorrectionDialog(&gStemRecord, nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->chooseFileAgain();
  dialog->move(200, 200);
  gSetupDialog = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void InstallSTEMDriftCorrection() { SetSTEMDriftCorrectionOpener(OpenSTEMDriftCorrection); }

bool STEMDriftCorrectionRunning() { return gCorrectionRunning; }
