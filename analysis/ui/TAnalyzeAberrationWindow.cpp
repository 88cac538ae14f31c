#include "analysis/ui/TAnalyzeAberrationWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "gui/ButtonGate.h"
#include "analysis/AberrationAnalysisOpener.h"
#include "analysis/reconstruction/AberrationFit.h"
#include "analysis/reconstruction/AberrationPhase.h"
#include "analysis/reconstruction/AberrationSolver.h"
#include "analysis/ui/TPeakHistogramDisplay.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"
#include "gui/TTimeBar.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/FindPeaks.h"
#include "image/peaks/T2Spiral.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "core/progress/RunningCalculations.h"

namespace {

constexpr int kArrowPointerTool = 0;
constexpr int kRangeRulerTool = 5;
// The fit boxes in the order of the fitted terms (C02, C03, C11, C04, C12,
// C05, C13, C21, C06, C22) as indices of the boxes c02 … c06, c11, c12, c21, c13, c22.
constexpr int kBoxOfTerm[kFitTermCount] = {0, 1, 5, 2, 6, 3, 8, 7, 4, 9};

// The wave views answer a right click with their own menu, whose display
// modes tell the window ('chCM'); the image's menu would change the mode
// behind the window's back.
void useViewMenu(TImage* image) {
  image->mContextMenuCallback = [](TObject*, QContextMenuEvent*) { return false; };
}

void calibrateImage(TImage* image, float s) {
  if (!image) return;
  image->mCalibrationX = image->mCalibrationY = s;
  image->mPhysicalWidth = s * float(image->Width());
  image->mPhysicalHeight = s * float(image->Height());
  image->mCalibrationUnit = kAngstrom;
  image->UpdateCalibrationUnitString();
}

QString formNumber(double v) { return QString::number(v, 'g', 6); }

// A copy of a peak list in the same order (the list's own copy reverses it).
TPeakList* orderedCopy(TPeakList* source) {
  TPeakList reversed(source);
  auto* copy = new TPeakList(&reversed);
  // The peaks show the colours of their types.
  copy->drawPeakColors = true;
  return copy;
}

QString typeRangeText(float lo, float hi) { return QString::asprintf("%.2f - %.2f", double(lo), double(hi)); }

// The nearest pixel, halves away from zero.
int nearestPixel(double v) { return int(std::lround(v)); }

template <typename W> W* formPlace(W* widget, const char* name, const QRect& r) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(r);
  return widget;
}

QPushButton* formButton(const char* text, const char* name, QWidget* parent, const QRect& r, bool checkable = false) {
  auto* b = formPlace(new QPushButton(QString::fromLatin1(text), parent), name, r);
  b->setCheckable(checkable);
  return b;
}

QLabel* formLabel(const char* text, QWidget* parent, const QRect& r) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  l->setGeometry(r);
  return l;
}

QLineEdit* formEdit(const char* name, QWidget* parent, const QRect& r, const char* text = "") {
  return formPlace(new QLineEdit(QString::fromLatin1(text), parent), name, r);
}

// The value of a complex pixel by the display mode.
float waveValue(Cmplx c, int mode) {
  switch (mode) {
  case kModulus: return std::sqrt(c.re * c.re + c.im * c.im);
  case kPhase: return std::atan2(c.im, c.re);
  case kIntensity: return c.re * c.re + c.im * c.im;
  case kRealPart: return c.re;
  case kImaginaryPart: return c.im;
  default: return c.re;
  }
}

void openAnalysisWindow(TImage* image, TPeakList* peaks, TRect* area) {
  auto* window = new TAnalyzeAberrationWindow(image, peaks, area, nullptr);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->SetWindowTitle(QStringLiteral("Analyze Aberrations for ") + image->GetName());
  window->show();
  window->exitView()->centerSelectionRect();
  window->exitView()->update();
}

} // namespace

void InstallAberrationAnalysisWindow() { SetAberrationAnalysisOpener(&openAnalysisWindow); }

TAnalyzeAberrationWindow::TAnalyzeAberrationWindow(TImage* image, TPeakList* peaks, TRect* area, QWidget*)
    : TWindow(nullptr) {
  SetWindowType(FourCharCode("abAW"));
  tieRecord = gTIERecord;
  // The microscope's table carries the fold first in its labels.
  ResetAberrationTable(tieRecord.microscope.aberrations, false);
  ResetAberrationTable(fittedAberrations, true);
  ResetAberrationTable(previousAberrations, true);
  ResetAberrationTable(accumulatedAberrations, true);
  buildForm();
  connect(peakHistogram, &TPeakHistogramDisplay::peakTypeAdded, this, &TAnalyzeAberrationWindow::activateAddPeakType);
  connect(peakHistogram, &TPeakHistogramDisplay::peakTypeModified, this, &TAnalyzeAberrationWindow::updatePeakGroup);
  for (TImageWidget* view : {exitWaveView, symmetrizedWaveView, waveFunctionView}) view->AddListener(this);

  exitWaveImage = new TImage(*image, nullptr);
  exitWaveImage->SetSurveyMode(kSurveyEntireImage);
  useViewMenu(exitWaveImage);
  exitWaveView->SetImage(exitWaveImage, false);
  initialExitWave = new TImage(*exitWaveImage, nullptr);
  initialExitWave->SetSurveyMode(kSurveyEntireImage);

  const int nx = exitWaveImage->Width(), ny = exitWaveImage->Height();
  // An area that leaves no pixel of the image counts as none.
  const bool usable = area && std::min(area->right, nx) > std::max(area->left, 0) &&
                      std::min(area->bottom, ny) > std::max(area->top, 0);
  if (usable) {
    selectionRect = *area;
  } else if (nx >= 129 && ny >= 129) {
    selectionRect = TRect((nx - 128) / 2, (ny - 128) / 2, (nx - 128) / 2 + 128, (ny - 128) / 2 + 128);
  } else {
    const int s = std::min(nx, ny);
    selectionRect = TRect((nx - s) / 2, (ny - s) / 2, (nx - s) / 2 + s, (ny - s) / 2 + s);
  }
  exitWaveView->SetSelectionRect(selectionRect);
  selectionSize = TRect(0, 0, selectionRect.right - selectionRect.left, selectionRect.bottom - selectionRect.top);
  showSelectionImage(new TImage(exitWaveImage, &selectionRect));

  if (peaks) {
    peakList = orderedCopy(peaks);
    TPeakList* shifted = localCopy(peakList);
    localPeakList = orderedCopy(shifted);
    waveFunctionView->AddObject(shifted);
    exitWaveView->AddObject(peakList);
    peakHistogram->setPeakList(peakList);
    peakList->AddListener(this, kPeaksEditedMessage);
  }
  connectControls();
  // The cancel key reaches the window through its controls (the histogram
  // takes its own keys).
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>())
    if (child != peakHistogram) child->installEventFilter(this);
  calibrate();
  showSingleRow(peakHistogram->valueMin(), peakHistogram->valueMax());
  SetWindowTitle(QStringLiteral("Analyze Aberrations for ") + image->GetName());
  SetupMenuCallBacks();
}

TAnalyzeAberrationWindow::~TAnalyzeAberrationWindow() {
  // The views let go of the images first; their object lists keep the overlays.
  for (TImageWidget* view : {exitWaveView, waveFunctionView, symmetrizedWaveView}) {
    view->RemoveListener(this);
    view->SetImage(nullptr, false);
  }
  if (peakList) peakList->RemoveListener(this);
  delete selectionImage;
  delete exitWaveImage;
  delete symmetrizedImage;
  delete localPeakList;
  delete spiral;
  delete initialExitWave;
  delete solver;
}

void TAnalyzeAberrationWindow::buildForm() {
  setObjectName(QStringLiteral("TAnalyzeAberrationWindow"));
  setWindowTitle(QStringLiteral("Aberration Analysis"));
  setFixedSize(1024, 770);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  setCentralWidget(splitter);
  auto* upper = new QWidget(splitter);
  upper->setObjectName(QStringLiteral("splitView1"));
  upper->setMinimumHeight(444);
  auto* lower = new QWidget(splitter);
  lower->setObjectName(QStringLiteral("splitView2"));
  lower->setMinimumHeight(124);
  lower->setMaximumHeight(230);
  splitter->addWidget(upper);
  splitter->addWidget(lower);
  splitter->setSizes({640, 124});

  formLabel("Reconstructed Exit wave", upper, QRect(10, 2, 250, 18));
  exitWaveView = formPlace(new TImageWidget(upper), "exitWave", QRect(10, 22, 300, 300));
  formLabel("Complex Wave Function", upper, QRect(320, 2, 200, 18));
  waveFunctionView = formPlace(new TImageWidget(upper), "WaveFunction", QRect(320, 22, 200, 200));
  formLabel("Symmetrized Wave Function", upper, QRect(530, 2, 200, 18));
  symmetrizedWaveView = formPlace(new TImageWidget(upper), "SymmetrizedWaveFunction", QRect(530, 22, 200, 200));
  formLabel("Atomic Shape #", upper, QRect(740, 2, 110, 18));
  spinBox = formPlace(new QSpinBox(upper), "spinBox", QRect(850, 0, 60, 22));
  atomicShapeView = formPlace(new TImageWidget(upper), "atomicShapeWidget", QRect(740, 24, 100, 100));
  formLabel("Atomic Shape Function Real Part", upper, QRect(320, 228, 200, 16));
  realPartGraph = formPlace(new TGraphWidget(upper), "RealPartS", QRect(320, 246, 200, 76));
  formLabel("Atomic Shape Function Imaginary Part", upper, QRect(530, 228, 220, 16));
  imagPartGraph = formPlace(new TGraphWidget(upper), "ImagPartS", QRect(530, 246, 200, 76));
  for (TGraphWidget* g : {realPartGraph, imagPartGraph}) {
    g->SetPlotArea(0.05f, 0.1f, 0.9f, 0.8f);
    g->SetTickLabels(false, false);
  }

  formLabel("Peak Histogram", upper, QRect(10, 330, 200, 18));
  peakHistogram = formPlace(new TPeakHistogramDisplay(upper), "peakHistogram", QRect(10, 348, 500, 150));
  auto* search = formPlace(new QGroupBox(QStringLiteral("Peak Search Criteria"), upper), "groupBox", QRect(520, 330, 230, 130));
  formLabel("Min:", search, QRect(8, 24, 40, 20));
  minPeakValue = formEdit("minPeakValue", search, QRect(48, 22, 70, 22));
  formLabel("Max:", search, QRect(124, 24, 36, 20));
  maxPeakValue = formEdit("maxPeakValue", search, QRect(156, 22, 66, 22));
  formLabel("Min Peak Separation", search, QRect(8, 54, 140, 20));
  minPeakDistance = formEdit("minPeakDistance", search, QRect(156, 52, 66, 22), "0");
  findMinimaBox = formPlace(new QCheckBox(QStringLiteral("Find Minima"), search), "findMinima", QRect(8, 82, 120, 22));
  findPeaksButton = formButton("Find Peaks", "findPeaks", upper, QRect(520, 466, 110, 30));
  updatePeaksButton = formButton("Update Peaks", "updatePeaks", upper, QRect(640, 466, 110, 30));
  updatePeaksButton->setEnabled(false);
  updatePeaksButton->hide();

  selectPeakRange = formPlace(new QToolButton(upper), "selectPeakRange", QRect(10, 506, 22, 22));
  selectPeakRange->setCheckable(true);
  QIcon range;
  range.addFile(QStringLiteral(":/Images/rangeSelect.png"), QSize(32, 32), QIcon::Normal, QIcon::On);
  range.addFile(QStringLiteral(":/Images/rangeSelect2.png"), QSize(32, 32), QIcon::Normal, QIcon::Off);
  selectPeakRange->setIcon(range);
  selectPeakRange->setIconSize(QSize(32, 32));
  auto* hint = formLabel("When selected, select range of peak values to define atom type", upper, QRect(38, 504, 300, 28));
  hint->setWordWrap(true);
  useSinglePeakType = formPlace(new QCheckBox(QStringLiteral("Single Atom Species"), upper), "useSinglePeakType", QRect(350, 506, 160, 22));
  addPeakGroupButton = formButton("Add Peak Type", "addPeakGroup", upper, QRect(10, 538, 120, 28));
  clearButton = formButton("Clear", "clear", upper, QRect(136, 538, 80, 28));
  applyButton = formButton("Finalize", "apply", upper, QRect(222, 538, 90, 28));
  peakTypesList = formPlace(new QListWidget(upper), "peakTypes", QRect(320, 532, 190, 74));
  createSymmetrizedWaveButton = formButton("Create Symmetrized Wave", "createSymmetrizedWave", upper, QRect(10, 574, 200, 30), true);

  auto* check = formPlace(new QGroupBox(QStringLiteral("Aberrations to Check"), upper), "groupBox_2", QRect(740, 128, 278, 128));
  const char* names[10] = {"c02", "c03", "c04", "c05", "c06", "c11", "c12", "c21", "c13", "c22"};
  const char* captions[10] = {"C02-2F Astig", "C03-3F Astig", "C04-4F Astig", "C05-5F Astig", "C06-6F Astig",
                              "C11-Coma",     "C12-3-Star",   "C21-4-Coma",   "C13-3-Lobe",   "C22-5-Star"};
  const bool states[10] = {fitC02, fitC03, fitC04, fitC05, fitC06, fitC11, fitC12, fitC21, fitC13, fitC22};
  for (int i = 0; i < 10; ++i) {
    fitBoxes[i] = formPlace(new QCheckBox(QString::fromLatin1(captions[i]), check), names[i],
                        QRect(i < 5 ? 6 : 142, 20 + 21 * (i % 5), 132, 20));
    fitBoxes[i]->setChecked(states[i]);
  }
  fitAberrationsButton = formButton("Fit Aberrations", "fitAberrations", upper, QRect(760, 262, 130, 28), true);
  formLabel("Aberration Coefficients", upper, QRect(760, 294, 250, 16));
  aberrationsList = formPlace(new QListWidget(upper), "aberrations", QRect(760, 312, 256, 76));
  formLabel("Accumulated Values used in Quorin ", upper, QRect(760, 392, 250, 16));
  aberrations2List = formPlace(new QListWidget(upper), "aberrations2", QRect(760, 410, 256, 60));
  correctAberrationsButton = formButton("Apply Corrections", "correctAberrations", upper, QRect(760, 476, 130, 28));
  checkFocusButton = formButton("Check Focus", "checkFocus", upper, QRect(760, 508, 130, 28), true);
  dFocusText = formPlace(new QLabel(QStringLiteral("Focus Change"), upper), "dFocusText", QRect(896, 478, 110, 18));
  dFocus = formEdit("dFocus", upper, QRect(896, 498, 80, 22), "0");
  resetAnalysisButton = formButton("Reset Analysis", "resetAnalysis", upper, QRect(760, 540, 130, 28));

  formLabel("Pull up from below for more control", lower, QRect(10, 2, 300, 18));
  applyAberrationsButton = formButton("Apply Fitted Aberrations", "applyAberrations", lower, QRect(10, 24, 180, 28), true);
  formLabel("Max  Distance", lower, QRect(200, 28, 90, 20));
  maxR = formEdit("maxR", lower, QRect(290, 26, 50, 22), "32");
  testSpiral = formPlace(new QCheckBox(QStringLiteral("Show Phase Difference"), lower), "testSpiral", QRect(350, 26, 170, 22));
  printAberrationsButton = formButton("Print Aberrations", "printAberrations", lower, QRect(530, 24, 130, 28));
  loadAberrationsButton = formButton("Load Ab.", "loadAberrations", lower, QRect(670, 24, 80, 28), true);
  saveAberrationsButton = formButton("Save Ab.", "saveAberrations", lower, QRect(756, 24, 80, 28), true);
  symmetrizeButton = formButton("Create Symmetrized Motif", "symmetrize", lower, QRect(10, 58, 180, 28), true);
  maskGroup = formPlace(new QGroupBox(QStringLiteral("Mask"), lower), "mask", QRect(200, 54, 170, 60));
  maskGroup->setCheckable(true);
  cosineButton = formPlace(new QRadioButton(QStringLiteral("Cosine"), maskGroup), "cosine", QRect(8, 26, 70, 22));
  circularButton = formPlace(new QRadioButton(QStringLiteral("Circular"), maskGroup), "circular", QRect(84, 26, 80, 22));
  formLabel("Min:", lower, QRect(380, 62, 30, 20));
  minFocus = formEdit("minFocus", lower, QRect(410, 60, 50, 22), "-100");
  formLabel("Max:", lower, QRect(466, 62, 30, 20));
  maxFocus = formEdit("maxFocus", lower, QRect(496, 60, 50, 22), "100");
  distanceMatrixButton = formButton("Create Distance Matrix", "distanceMatrix", lower, QRect(556, 58, 170, 28), true);
  fitAberrations2Button = formButton("Fit Aberrations", "fitAberrations2", lower, QRect(732, 58, 120, 28), true);
  butterWorthBox = formPlace(new QCheckBox(QStringLiteral("Butterworth"), lower), "butterWorth", QRect(858, 60, 110, 22));
  shapeFunctionButton = formButton("Find Atomic Shape Function", "shapeFunction", lower, QRect(10, 92, 180, 28), true);
  createAberratedWaveButton = formButton("Create Aberration Corrected Wave", "createAberratedWave", lower, QRect(556, 92, 230, 28));
  formLabel("Calibration", lower, QRect(380, 94, 70, 20));
  calibrationEdit = formEdit("calibration", lower, QRect(450, 92, 50, 22), "24");
  calibrationEdit->setMaximumWidth(50);
  formLabel("A/Px", lower, QRect(502, 94, 40, 20));
  formLabel("Voltage", lower, QRect(800, 94, 50, 20));
  voltageEdit = formEdit("voltage", lower, QRect(850, 92, 44, 22), "300");
  voltageEdit->setMaximumWidth(44);
  formLabel("kV", lower, QRect(898, 94, 30, 20));
}

void TAnalyzeAberrationWindow::connectControls() {
  using W = TAnalyzeAberrationWindow;
  connect(findMinimaBox, &QCheckBox::toggled, this, &W::setPeakSearchCriteria);
  ConnectClick(findPeaksButton, this, &W::doFindPeaks);
  ConnectClick(updatePeaksButton, this, &W::doUpdatePeaks);
  connect(selectPeakRange, &QToolButton::toggled, this, &W::selectRulerTool);
  connect(useSinglePeakType, &QCheckBox::clicked, this, &W::useSingleAtomPeak);
  ConnectClick(addPeakGroupButton, this, &W::createPeakGroup);
  ConnectClick(clearButton, this, &W::clearPeakGroups);
  ConnectClick(applyButton, this, &W::applyPeakGroups);
  ConnectClick(correctAberrationsButton, this, &W::applyAberrationsToWave);
  ConnectClick(applyAberrationsButton, this, &W::applyAberrationsToWave);
  ConnectClick(resetAnalysisButton, this, &W::doResetAnalysis);
  ConnectClick(printAberrationsButton, this, &W::printAberrations);
  ConnectClick(createAberratedWaveButton, this, &W::correctAberratedWaveFunction);
  connect(maskGroup, &QGroupBox::toggled, this, &W::setApplyMask);
  connect(cosineButton, &QRadioButton::toggled, this, &W::setCosineMask);
  connect(circularButton, &QRadioButton::toggled, this, &W::setCircularMask);
  connect(butterWorthBox, &QCheckBox::toggled, this, &W::setApplyButterWorth);
  connect(exitWaveView, &TImageWidget::selectionChanged, this, [this](TImageWidget*) { updateSelectionRect(); });
  ConnectClick(distanceMatrixButton, this, &W::generateDistanceMatrix);
  ConnectClick(shapeFunctionButton, this, &W::generateShapeFunctions);
  ConnectClick(symmetrizeButton, this, &W::generateSymmetrizedMotif);
  ConnectClick(createSymmetrizedWaveButton, this, &W::createSymmetrizedWave);
  connect(spinBox, &QSpinBox::valueChanged, this, &W::showAtomicShape);
  ConnectClick(fitAberrationsButton, this, &W::doFitAberrations);
  ConnectClick(fitAberrations2Button, this, &W::doFitAberrations);
  ConnectClick(loadAberrationsButton, this, &W::loadAberrations);
  ConnectClick(saveAberrationsButton, this, &W::saveAberrations);
  // One connection; the mode decides what a click does.
  ConnectClick(checkFocusButton, this, [this] {
    if (checkFocusMode) doCheckFocus();
    else doApplyFocus();
  });
  connect(minFocus, &QLineEdit::textEdited, this, &W::activateCheckFocus);
  connect(maxFocus, &QLineEdit::textEdited, this, &W::activateCheckFocus);

  // The later steps wait for the earlier ones.
  for (QWidget* w : std::initializer_list<QWidget*>{
           updatePeaksButton, addPeakGroupButton, applyButton, fitAberrationsButton, correctAberrationsButton,
           checkFocusButton, dFocusText, dFocus, resetAnalysisButton, applyAberrationsButton, printAberrationsButton,
           loadAberrationsButton, saveAberrationsButton, symmetrizeButton, fitAberrations2Button, shapeFunctionButton,
           createAberratedWaveButton, spinBox})
    w->setEnabled(false);
  spinBox->setRange(1, 1);
  spinBox->setValue(1);
  selectPeakRange->setChecked(false);
  useSinglePeakType->setChecked(true);
  maskGroup->setChecked(applyMask);
  cosineButton->setChecked(cosineMask);
  circularButton->setChecked(!cosineMask);
  cosineButton->setEnabled(applyMask);
  circularButton->setEnabled(applyMask);
  butterWorthBox->setChecked(applyButterworth);
  enableSolverEntry();
}

void TAnalyzeAberrationWindow::enableSolverEntry() {
  const bool on = localPeakList != nullptr;
  createSymmetrizedWaveButton->setEnabled(on);
  distanceMatrixButton->setEnabled(on);
}

void TAnalyzeAberrationWindow::calibrate() {
  float s = exitWaveImage->mCalibrationX;
  if (exitWaveImage->mCalibrationUnit == kNanometer) s *= 10.0f;
  if (exitWaveImage->mCalibrationUnit == kPixels) {
    s = tieRecord.sampling;
    for (TImage* image : {exitWaveImage, selectionImage}) calibrateImage(image, s);
  }
  calibrationEdit->setText(formNumber(s));
  voltageEdit->setText(formNumber(tieRecord.microscope.voltage));
  maxR->setText(QString::number(s > 0.0f ? std::lround(3.0 / double(s)) : 0));
  minPeakDistance->setText(QStringLiteral("0"));
  setPeakSearchCriteria(false);
}

// ---- images and peak lists ------------------------------------------------------------------

void TAnalyzeAberrationWindow::showSelectionImage(TImage* fresh) {
  fresh->SetSurveyMode(kSurveyEntireImage);
  useViewMenu(fresh);
  waveFunctionView->SetImage(fresh, false);
  delete selectionImage;
  selectionImage = fresh;
  selectionSize = TRect(0, 0, fresh->Width(), fresh->Height());
  waveFunctionView->update();
}

TPeakList* TAnalyzeAberrationWindow::peakOverlay(const TImageWidget* view) {
  if (!view || !view->GetDisplayList()) return nullptr;
  const TDisplayObjectList& list = *view->GetDisplayList();
  for (int i = 0; TObject* object = list.GetListObject(i); ++i)
    if (object->GetType() == FourCharCode("pkLs")) return static_cast<TPeakList*>(object);
  return nullptr;
}

void TAnalyzeAberrationWindow::removeOverlay(TImageWidget* view) {
  TPeakList* overlay = peakOverlay(view);
  if (!overlay) return;
  if (overlay == peakList) {
    peakList->RemoveListener(this);
    peakList = nullptr;
  }
  if (view->GetCurrentObject() == overlay) view->SetCurrentObject(nullptr);
  view->GetDisplayList()->RemoveObject(overlay);
}

TPeakList* TAnalyzeAberrationWindow::localCopy(TPeakList* source) const {
  TPeakList* copy = orderedCopy(source);
  for (int i = 0; i < copy->NumberOfPeaks(); ++i) {
    TPeak* p = copy->GetPeak(i);
    p->x -= selectionRect.left;
    p->y -= selectionRect.top;
  }
  return copy;
}

TImage* TAnalyzeAberrationWindow::valueImage() const {
  const int w = exitWaveImage->Width(), h = exitWaveImage->Height();
  std::vector<std::vector<double>> rows(size_t(h), std::vector<double>(size_t(w), 0.0));
  const TArray& a = *exitWaveImage->GetArray();
  const int mode = exitWaveImage->mComplexDisplayMode;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      rows[size_t(y)][size_t(x)] = a.isComplex ? waveValue(a.ComplexData()[i], mode) : a.data[i];
    }
  return new TImage(rows);
}

template <typename F> void TAnalyzeAberrationWindow::forEachShownPeakList(F f, bool withLocal) {
  for (TImageWidget* view : {exitWaveView, waveFunctionView, symmetrizedWaveView})
    if (TPeakList* list = peakOverlay(view)) f(*list);
  if (withLocal && localPeakList) f(*localPeakList);
}

bool TAnalyzeAberrationWindow::readNumber(QLineEdit* field, const char* name, float& value) {
  bool ok = false;
  value = field->text().trimmed().toFloat(&ok);
  if (ok && std::isfinite(value)) return true;
  PutMessage(QStringLiteral("\"%1\" is not a number: %2").arg(QString::fromLatin1(name), field->text()));
  return false;
}

// ---- messages and keys ----------------------------------------------------------------------

bool TAnalyzeAberrationWindow::ListenToMessage(TMessage& message) {
  switch (message.id) {
  case FourCharCode("EPks"): doUpdatePeaks(); return true;
  case FourCharCode("chCM"): updateAfterDisplayModeChange(static_cast<TImage*>(message.data), false); return true;
  case FourCharCode("chIM"): updateAfterDisplayModeChange(nullptr, true); return true;
  case FourCharCode("chsl"):
  case FourCharCode("CSel"):
    if (message.sender == exitWaveView) updateSelectionRect();
    return true;
  default: return false;
  }
}

void TAnalyzeAberrationWindow::updateAfterDisplayModeChange(TImage* changed, bool imageChanged) {
  if (imageChanged) {
    setPeakSearchCriteria(findMinimaBox->isChecked());
  } else if (changed) {
    const int mode = changed->mComplexDisplayMode;
    const std::pair<TImage*, TImageWidget*> shown[] = {
        {exitWaveImage, exitWaveView}, {selectionImage, waveFunctionView}, {symmetrizedImage, symmetrizedWaveView}};
    for (auto [image, view] : shown) {
      if (!image || image == changed) continue;
      image->mComplexDisplayMode = mode;
      image->Update(true);
      view->update();
    }
  }
  if (peakList) {
    updateDisplayedPeakValues();
    refreshHistogram();
  } else if (!imageChanged) {
    setPeakSearchCriteria(findMinimaBox->isChecked());
  }
  if (imageChanged) {
    for (auto [image, view] : {std::pair{selectionImage, waveFunctionView}, std::pair{symmetrizedImage, symmetrizedWaveView}}) {
      if (!image) continue;
      image->mComplexDisplayMode = exitWaveImage->mComplexDisplayMode;
      image->Update(true);
      view->update();
    }
  }
}

bool TAnalyzeAberrationWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == peakHistogram) {
      peakHistogram->passKeyPress(key);
    } else if ((key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_Period) {
      // The cancel key of the long steps (Command + Period on macOS).
      gAbort = true;
    }
  } else if (event->type() == QEvent::KeyRelease && watched == peakHistogram) {
    peakHistogram->passKeyRelease(static_cast<QKeyEvent*>(event));
  }
  return QObject::eventFilter(watched, event);
}

// ---- peak search ----------------------------------------------------------------------------

void TAnalyzeAberrationWindow::setPeakSearchCriteria(bool findMinima) {
  std::unique_ptr<TImage> values(valueImage());
  TArray& a = *values->GetArray();
  const float lo = a.Min(), hi = a.Max(), r = hi - lo;
  float lower, upper;
  TPeakList* overlay = peakOverlay(exitWaveView);
  float pmin = 0.0f, pmax = 0.0f;
  bool any = false;
  if (overlay) {
    for (int i = 0; i < overlay->NumberOfPeaks(); ++i) {
      const TPeak* p = overlay->GetPeak(i);
      const int x = nearestPixel(p->x), y = nearestPixel(p->y);
      if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
      const float v = a.data[size_t(y) * size_t(a.width) + size_t(x)];
      pmin = any ? std::min(pmin, v) : v;
      pmax = any ? std::max(pmax, v) : v;
      any = true;
    }
  }
  // Peaks all outside the image read as no peaks.
  if (any) {
    lower = findMinima ? lo : pmin - 0.01f * r;
    upper = findMinima ? pmax + 0.01f * r : hi;
  } else {
    lower = findMinima ? lo : hi - 0.25f * r;
    upper = findMinima ? lo + 0.25f * r : hi;
  }
  minPeakValue->setText(formNumber(lower));
  maxPeakValue->setText(formNumber(upper));
}

void TAnalyzeAberrationWindow::doFindPeaks() {
  float lower = 0.0f, upper = 0.0f, separation = 0.0f;
  if (!readNumber(minPeakValue, "Min", lower) || !readNumber(maxPeakValue, "Max", upper) ||
      !readNumber(minPeakDistance, "Min Peak Separation", separation))
    return;
  removeOverlay(exitWaveView);
  std::unique_ptr<TImage> values(valueImage());
  PeakCriteraRecord criteria;
  criteria.lowerThreshold = lower;
  criteria.upperThreshold = upper;
  criteria.estimatedMin = values->GetArray()->Min();
  criteria.estimatedMax = values->GetArray()->Max();
  criteria.cmRadius = 0;
  criteria.edgeDistance = 0;
  criteria.minDistance = int16_t(std::clamp(std::trunc(separation), 0.0f, 32767.0f));
  criteria.findMaxima = !findMinimaBox->isChecked();
  criteria.useCMRefinement = false;
  criteria.createBinaryPeakImage = false;
  std::unique_ptr<TPeakList> found(FindPeaks(values.get(), &criteria, nullptr));
  values.reset();
  if (!found || found->NumberOfPeaks() == 0) {
    // The exit-wave view shows no peaks now; the list is dropped with it.
    PutMessage("Failed to find any peaks for the specified parameters");
    exitWaveView->update();
    return;
  }
  installPeaks(found.get());
  found.reset();
  updateDisplayedPeakValues();
  enableSolverEntry();
  setAssociatedPeakTypes();
}

void TAnalyzeAberrationWindow::installPeaks(TPeakList* found) {
  removeOverlay(waveFunctionView);
  removeOverlay(exitWaveView);
  peakList = orderedCopy(found);
  TPeakList* shifted = localCopy(peakList);
  delete localPeakList;
  localPeakList = orderedCopy(shifted);
  waveFunctionView->AddObject(shifted);
  exitWaveView->AddObject(peakList);
  const bool first = peakHistogram->sourcePeaks() == nullptr;
  peakHistogram->setPeakList(peakList);
  if (first) showSingleRow(peakHistogram->valueMin(), peakHistogram->valueMax());
  peakHistogram->update();
  peakList->AddListener(this, kPeaksEditedMessage);
  exitWaveView->update();
  waveFunctionView->update();
}

void TAnalyzeAberrationWindow::refreshHistogram() {
  peakHistogram->setPeakList(peakList);
  peakHistogram->update();
}

void TAnalyzeAberrationWindow::showSingleRow(float lo, float hi) {
  peakTypesList->clear();
  peakTypesList->addItem(typeRangeText(lo, hi));
  peakTypesList->update();
}

void TAnalyzeAberrationWindow::updateDisplayedPeakValues() {
  if (!peakList) return;
  const int mode = exitWaveImage->mComplexDisplayMode;
  const TArray& a = *exitWaveImage->GetArray();
  if (mode >= kModulus && mode <= kImaginaryPart && a.isComplex) {
    for (int i = 0; i < peakList->NumberOfPeaks(); ++i) {
      TPeak* p = peakList->GetPeak(i);
      const int x = nearestPixel(p->x), y = nearestPixel(p->y);
      if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
      p->value = waveValue(a.ComplexData()[size_t(y) * size_t(a.width) + size_t(x)], mode);
    }
  }
  removeOverlay(waveFunctionView);
  delete localPeakList;
  localPeakList = localCopy(peakList);
  waveFunctionView->AddObject(orderedCopy(localPeakList));
  selectionImage->mComplexDisplayMode = mode;
  selectionImage->Update(true);
  waveFunctionView->update();
  setPeakSearchCriteria(findMinimaBox->isChecked());
}

void TAnalyzeAberrationWindow::doUpdatePeaks() {
  float lo = 1e10f, hi = -1e10f;
  TPeakList* shown = peakOverlay(exitWaveView);
  if (shown) {
    const int k = shown->NumberOfPeaks();
    // A list that changed its count from its own menu: rebuild the copies.
    const bool sameCount = localPeakList && localPeakList->NumberOfPeaks() == k;
    if (!sameCount) {
      removeOverlay(waveFunctionView);
      delete localPeakList;
      localPeakList = localCopy(shown);
      waveFunctionView->AddObject(orderedCopy(localPeakList));
    } else {
      TPeakList* overlay = peakOverlay(waveFunctionView);
      for (int i = 0; i < k; ++i) {
        const TPeak* p = shown->GetPeak(i);
        for (TPeakList* list : {overlay, localPeakList}) {
          if (!list || i >= list->NumberOfPeaks()) continue;
          TPeak* q = list->GetPeak(i);
          q->x = p->x - selectionRect.left;
          q->y = p->y - selectionRect.top;
          q->value = p->value;
        }
      }
    }
    for (int i = 0; i < localPeakList->NumberOfPeaks(); ++i) {
      lo = std::min(lo, localPeakList->GetPeak(i)->value);
      hi = std::max(hi, localPeakList->GetPeak(i)->value);
    }
  }
  if (peakHistogram->sourcePeaks()) refreshHistogram();
  if (useSinglePeakType->isChecked()) showSingleRow(lo, hi);
  waveFunctionView->update();
}

void TAnalyzeAberrationWindow::updateSelectionRect() {
  TSelection* selection = exitWaveView->GetSelection();
  if (!selection) return;
  TRect r(selection->selectionRect);
  if (r.right - r.left != r.bottom - r.top) {
    const int side = std::max(r.right - r.left, r.bottom - r.top);
    r.right = r.left + side;
    r.bottom = r.top + side;
    exitWaveView->SetSelectionRect(r);
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  selectionRect = r;
  showSelectionImage(new TImage(exitWaveImage, &selectionRect));
  if (peakOverlay(waveFunctionView) && peakList) {
    removeOverlay(waveFunctionView);
    TPeakList* overlay = localCopy(peakList);
    delete localPeakList;
    localPeakList = orderedCopy(overlay);
    waveFunctionView->AddObject(overlay);
    resetPeakAnalysis();
  }
  waveFunctionView->update();
}

// ---- peak types -----------------------------------------------------------------------------

void TAnalyzeAberrationWindow::selectRulerTool(bool on) {
  if (selectPeakRange->isChecked() != on) selectPeakRange->setChecked(on);
  SetCurrentTool(on ? kRangeRulerTool : kArrowPointerTool);
}

void TAnalyzeAberrationWindow::activateAddPeakType(bool on) { addPeakGroupButton->setEnabled(on); }

void TAnalyzeAberrationWindow::createPeakGroup() {
  if (useSinglePeakType->isChecked()) {
    peakTypesList->clear();
    setAssociatedPeakTypes();
    useSinglePeakType->setChecked(false);
  }
  selectPeakRange->setChecked(false);
  SetCurrentTool(kArrowPointerTool);
  const int before = int(peakHistogram->peakTypes().size());
  peakHistogram->addPeakType();
  if (int(peakHistogram->peakTypes().size()) == before) return;
  const TPeakType t = peakHistogram->peakTypes().back();
  peakTypesList->addItem(typeRangeText(t.minValue, t.maxValue));
  addPeakGroupButton->setEnabled(false);
  forEachShownPeakList(
      [&](TPeakList& list) {
        for (int i = 0; i < list.NumberOfPeaks(); ++i) {
          TPeak* p = list.GetPeak(i);
          if (!t.contains(p->value)) continue;
          p->group = t.index;
          p->color = t.color;
        }
      },
      false);
  applyButton->setEnabled(true);
  for (TImageWidget* view : {exitWaveView, waveFunctionView, symmetrizedWaveView}) view->update();
}

void TAnalyzeAberrationWindow::updatePeakGroup(int index) {
  const QList<TPeakType>& types = peakHistogram->peakTypes();
  if (index < 0 || index >= types.size()) return;
  if (QListWidgetItem* row = peakTypesList->item(index)) row->setText(typeRangeText(types[index].minValue, types[index].maxValue));
  peakTypesList->update();
  applyButton->setEnabled(true);
}

void TAnalyzeAberrationWindow::applyPeakGroups() {
  setAssociatedPeakTypes();
  applyButton->setEnabled(false);
  if (peakHistogram->GetDisplayList()) peakHistogram->GetDisplayList()->RemoveAllObjects();
  peakHistogram->SetCurrentObject(nullptr);
  peakHistogram->update();
}

void TAnalyzeAberrationWindow::setAssociatedPeakTypes() {
  addPeakGroupButton->setEnabled(false);
  const QList<TPeakType>& types = peakHistogram->peakTypes();
  forEachShownPeakList(
      [&](TPeakList& list) {
        for (int i = 0; i < list.NumberOfPeaks(); ++i) {
          TPeak* p = list.GetPeak(i);
          p->group = 0;
          p->color = RGBred;
          for (const TPeakType& t : types) {
            if (!t.contains(p->value)) continue;
            p->group = t.index;
            p->color = t.color;
            break;
          }
        }
      },
      true);
  for (TImageWidget* view : {exitWaveView, waveFunctionView, symmetrizedWaveView}) view->update();
}

void TAnalyzeAberrationWindow::clearPeakGroups() {
  peakHistogram->clearPeakGroups();
  peakTypesList->clear();
  setAssociatedPeakTypes();
  useSinglePeakType->setChecked(true);
  showSingleRow(peakHistogram->valueMin(), peakHistogram->valueMax());
}

void TAnalyzeAberrationWindow::useSingleAtomPeak() {
  if (useSinglePeakType->isChecked()) clearPeakGroups();
  else peakTypesList->clear();
}

// ---- the corrected wave ---------------------------------------------------------------------

TImage* TAnalyzeAberrationWindow::correctedExitWave() const {
  return CorrectedExitWave(*exitWaveImage, fittedAberrations, tieRecord.microscope.wavelength, false);
}

void TAnalyzeAberrationWindow::updateExitWave() {
  std::unique_ptr<TImage> corrected(correctedExitWave());
  auto* cut = new TImage(corrected.get(), &selectionRect);
  cut->mDisplayType = selectionImage->mDisplayType;
  cut->mComplexDisplayMode = selectionImage->mComplexDisplayMode;
  showSelectionImage(cut);
}

void TAnalyzeAberrationWindow::applyAberrationsToWave() {
  TImage* w = correctedExitWave();
  w->SetSurveyMode(kSurveyEntireImage);
  if (symmetrizedImage) w->mDisplayType = symmetrizedImage->mDisplayType;
  useViewMenu(w);
  exitWaveView->SetImage(w, false);
  delete exitWaveImage;
  exitWaveImage = w;
  showSelectionImage(new TImage(w, &selectionRect));
  exitWaveView->update();
  ZeroAberrationValues(fittedAberrations);
  setPeakSearchCriteria(findMinimaBox->isChecked());
  applyAberrationsButton->setChecked(false);
  correctAberrationsButton->setChecked(false);
  checkFocusButton->setEnabled(true);
}

void TAnalyzeAberrationWindow::correctAberratedWaveFunction() {
  TImage* w = correctedExitWave();
  w->SetName("Corrected ExitWave");
  w->SetSurveyMode(kSurveyEntireImage);
  w->Display(nullptr, nullptr);
}

// ---- report, reset, options -----------------------------------------------------------------

void TAnalyzeAberrationWindow::printAberrations() {
  // The accumulated values, as the transfer function takes them.
  Report("\n\n --------------- Aberration Coefficients ----------------\n");
  for (int t = 0; t < kFitTermCount; ++t) {
    const FitTermInfo& info = FitTermAt(t);
    const ReportedAberration r =
        ReportAberration(accumulatedAberrations[size_t(info.n)][size_t(info.m)], t, tieRecord.microscope.wavelength);
    Report(QString::asprintf(info.printLine, r.magnitude, r.angle));
  }
}

void TAnalyzeAberrationWindow::resetPeakAnalysis() {
  for (QWidget* w : std::initializer_list<QWidget*>{shapeFunctionButton, symmetrizeButton, applyAberrationsButton,
                                                    correctAberrationsButton, fitAberrationsButton, fitAberrations2Button,
                                                    createAberratedWaveButton, checkFocusButton, dFocusText, dFocus})
    w->setEnabled(false);
  removeOverlay(symmetrizedWaveView);
  symmetrizedWaveView->SetImage(nullptr, false);
  realPartGraph->SetImage(nullptr);
  imagPartGraph->SetImage(nullptr);
}

void TAnalyzeAberrationWindow::doResetAnalysis() {
  auto* fresh = new TImage(*initialExitWave, nullptr);
  fresh->SetSurveyMode(kSurveyEntireImage);
  useViewMenu(fresh);
  exitWaveView->SetImage(fresh, false);
  delete exitWaveImage;
  exitWaveImage = fresh;
  resetPeakAnalysis();
  printAberrationsButton->setEnabled(false);
  const int mode = selectionImage->mComplexDisplayMode;
  auto* cut = new TImage(exitWaveImage, &selectionRect);
  cut->mComplexDisplayMode = mode;
  showSelectionImage(cut);
  clearPeakGroups();
  for (AberrationTable* t : {&tieRecord.microscope.aberrations, &fittedAberrations, &previousAberrations, &accumulatedAberrations})
    ZeroAberrationValues(*t);
  aberrationsList->clear();
  aberrations2List->clear();
}

void TAnalyzeAberrationWindow::setApplyMask(bool on) {
  applyMask = on;
  cosineButton->setEnabled(on);
  circularButton->setEnabled(on);
}

void TAnalyzeAberrationWindow::setCosineMask(bool on) { cosineMask = on; }

void TAnalyzeAberrationWindow::setCircularMask(bool on) { cosineMask = !on; }

void TAnalyzeAberrationWindow::setApplyButterWorth(bool on) { applyButterworth = on; }

// ---- the solver steps -----------------------------------------------------------------------

bool TAnalyzeAberrationWindow::readSamplingAndVoltage() {
  float sampling = 0.0f, voltage = 0.0f;
  if (!readNumber(calibrationEdit, "Calibration", sampling) || !readNumber(voltageEdit, "Voltage", voltage)) return false;
  if (sampling <= 0.0f || voltage <= 0.0f) {
    PutMessage(QStringLiteral("The Calibration and the Voltage must be positive"));
    return false;
  }
  tieRecord.sampling = sampling;
  tieRecord.microscope.SetVoltage(voltage);
  for (TImage* image : {exitWaveImage, selectionImage, symmetrizedImage}) calibrateImage(image, sampling);
  return true;
}

bool TAnalyzeAberrationWindow::generateDistanceMatrix() {
  distanceMatrixButton->setChecked(false);
  if (!readSamplingAndVoltage()) return false;
  float distance = 0.0f;
  if (!readNumber(maxR, "Max  Distance", distance)) return false;
  if (TSelection* selection = waveFunctionView->GetSelection()) selectionSize = TRect(selection->selectionRect);
  delete solver;
  solver = new TAberrationSolver(selectionImage, localPeakList, selectionSize);
  solver->maxDistance = int(std::trunc(distance));
  const bool ok = solver->generateDistanceMatrix(peakHistogram->peakTypes());
  if (ok) {
    shapeFunctionButton->setEnabled(true);
    resetAnalysisButton->setEnabled(true);
  }
  return ok;
}

TImage* TAnalyzeAberrationWindow::profileImage(int type, bool imaginary) const {
  const auto& profile = solver->radialProfile(type);
  std::vector<double> values(profile.size());
  for (size_t d = 0; d < profile.size(); ++d) values[d] = imaginary ? profile[d].imag() : profile[d].real();
  auto* image = new TImage(values);
  calibrateImage(image, tieRecord.sampling);
  return image;
}

void TAnalyzeAberrationWindow::showProfiles(int type, bool oversample) {
  auto shown = [&](bool imaginary) {
    std::unique_ptr<TImage> profile(profileImage(type, imaginary));
    return oversample ? OverSampleRadialFunction(profile.get(), 4) : profile.release();
  };
  realPartGraph->SetImage(shown(false));
  if (solver->isComplex()) imagPartGraph->SetImage(shown(true));
  else imagPartGraph->SetImage(nullptr);
  realPartGraph->update();
  imagPartGraph->update();
}

bool TAnalyzeAberrationWindow::generateShapeFunctions() {
  shapeFunctionButton->setChecked(false);
  if (!solver || !readSamplingAndVoltage()) return false;
  // The solution hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the shape function solution"), QStringLiteral("Generate Shape Functions"));
  if (work.Refused()) return false;
  auto* bar = new TTimeBar(QStringLiteral("Generating Radial Shape Functions. This might take a while"),
                           QStringLiteral("No Time estimate available. Be patient or Cancel"), this);
  bar->show();
  const bool ok = solver->solveAXequalB();
  // The bar goes before any message.
  delete bar;
  if (ok) {
    auto* shape = new TImage(*solver->shapeImage(0), nullptr);
    shape->SetSurveyMode(kSurveyEntireImage);
    atomicShapeView->SetImage(shape, true);
    atomicShapeView->update();
    showProfiles(0, true);
    symmetrizeButton->setEnabled(true);
    if (solver->typeCount() > 1) {
      spinBox->setMaximum(solver->typeCount());
      spinBox->setEnabled(true);
    }
  } else if (gAbort) {
    PutMessage("Calculation Aborted");
  } else {
    PutMessage("Error returned from solving for the Linear Equations Ax = b");
  }
  TakeBackTheStopOfTheWork();
  return ok;
}

bool TAnalyzeAberrationWindow::generateSymmetrizedMotif() {
  symmetrizeButton->setChecked(false);
  if (!solver || !readSamplingAndVoltage()) return false;
  solver->generateSymmetrizedMotif();
  symmetrizedWaveView->SetImage(nullptr, false);
  delete symmetrizedImage;
  symmetrizedImage = nullptr;
  if (!solver->motif()) return false;
  symmetrizedImage = new TImage(*solver->motif(), nullptr);
  calibrateImage(symmetrizedImage, selectionImage->mCalibrationX);
  symmetrizedImage->mCalibrationUnit = selectionImage->mCalibrationUnit;
  symmetrizedImage->UpdateCalibrationUnitString();
  symmetrizedImage->SetSurveyMode(kSurveyEntireImage);
  symmetrizedImage->mDisplayType = exitWaveImage->mDisplayType;
  symmetrizedImage->mComplexDisplayMode = exitWaveImage->mComplexDisplayMode;
  symmetrizedImage->Update(true);
  useViewMenu(symmetrizedImage);
  symmetrizedWaveView->SetImage(symmetrizedImage, false);
  if (localPeakList) {
    removeOverlay(symmetrizedWaveView);
    TPeakList* copy = orderedCopy(localPeakList);
    const QList<TPeakType>& types = peakHistogram->peakTypes();
    if (!types.isEmpty()) {
      for (int i = 0; i < copy->NumberOfPeaks(); ++i) {
        TPeak* p = copy->GetPeak(i);
        p->group = 0;
        p->color = RGBred;
        for (const TPeakType& t : types)
          if (t.contains(p->value)) {
            p->group = t.index;
            p->color = t.color;
            break;
          }
      }
    }
    symmetrizedWaveView->AddObject(copy);
    symmetrizedWaveView->SetCurrentObject(copy);
  }
  symmetrizedWaveView->update();
  fitAberrationsButton->setEnabled(true);
  fitAberrations2Button->setEnabled(true);
  return true;
}

void TAnalyzeAberrationWindow::createSymmetrizedWave() {
  if (generateDistanceMatrix() && generateShapeFunctions()) generateSymmetrizedMotif();
  createSymmetrizedWaveButton->setChecked(false);
}

void TAnalyzeAberrationWindow::showAtomicShape(int number) {
  if (!solver) return;
  const int k = solver->shapeImageCount();
  if (k < 2 || number < 1 || number > k) return;
  auto* shape = new TImage(*solver->shapeImage(number - 1), nullptr);
  shape->SetSurveyMode(kSurveyEntireImage);
  atomicShapeView->SetImage(shape, true);
  atomicShapeView->update();
  if (solver->hasProfiles()) showProfiles(number - 1, false);
}

// ---- the fit --------------------------------------------------------------------------------

void TAnalyzeAberrationWindow::doFitAberrations() {
  auto finish = [this] {
    fitAberrationsButton->setChecked(false);
    fitAberrations2Button->setChecked(false);
    for (QPushButton* b : {createAberratedWaveButton, applyAberrationsButton, printAberrationsButton, correctAberrationsButton})
      b->setEnabled(true);
    setCheckFocusMode(true);
  };
  if (!symmetrizedImage || !readSamplingAndVoltage()) {
    finish();
    return;
  }
  // The fit hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the aberration fit"), QStringLiteral("Fit Aberrations"));
  if (work.Refused()) {
    finish();
    return;
  }
  previousAberrations = fittedAberrations;
  AberrationFitOptions options;
  options.butterworth = butterWorthBox->isChecked();
  options.mask = maskGroup->isChecked();
  options.cosineMask = cosineButton->isChecked();
  options.phaseDifferenceImage = testSpiral->isChecked();
  for (int t = 0; t < kFitTermCount; ++t) options.fit[t] = fitBoxes[kBoxOfTerm[t]]->isChecked();
  bool* flags[kFitTermCount] = {&fitC02, &fitC03, &fitC11, &fitC04, &fitC12, &fitC05, &fitC13, &fitC21, &fitC06, &fitC22};
  for (int t = 0; t < kFitTermCount; ++t) *flags[t] = options.fit[t];
  auto* bar = new TTimeBar(QStringLiteral("Solving for Aberration Coefficients. This might take a while"),
                           QStringLiteral("No Time estimate available. Be patient or Cancel"), this);
  bar->show();
  const double lambda = tieRecord.microscope.wavelength;
  AberrationFitRun run = FitAberrations(*exitWaveImage, selectionRect, *selectionImage, *symmetrizedImage,
                                        tieRecord.sampling, lambda, options, fittedAberrations, previousAberrations,
                                        accumulatedAberrations);
  delete bar;
  if (run.failed) PutMessage(run.error);
  if (run.phaseDifference) {
    TImage* image = run.phaseDifference.release();
    image->SetName("Phase Difference Image");
    image->Display(nullptr, nullptr);
  }
  delete spiral;
  spiral = run.spiral.release();
  if (run.passes > 0) {
    // The lists and the microscope show the table of the last pass.
    aberrationsList->clear();
    aberrations2List->clear();
    for (int n = 0; n < 7; ++n)
      for (int m = 0; m < 7; ++m) {
        tieRecord.microscope.aberrations[size_t(n)][size_t(m)].x = fittedAberrations[size_t(n)][size_t(m)].x;
        tieRecord.microscope.aberrations[size_t(n)][size_t(m)].y = fittedAberrations[size_t(n)][size_t(m)].y;
      }
    for (int t = 0; t < kFitTermCount; ++t) {
      if (!options.fit[t]) continue;
      const FitTermInfo& info = FitTermAt(t);
      const AberrationTerm& c = fittedAberrations[size_t(info.n)][size_t(info.m)];
      const ReportedAberration r = ReportAberration(c, t, lambda);
      StoreAberration(tieRecord.microscope, t, r);
      const QString name = QStringLiteral("C%1%2").arg(info.n).arg(info.m);
      aberrationsList->addItem(name + "x = " + QString::number(double(c.x), 'g', 6));
      aberrationsList->addItem(name + "y = " + QString::number(double(c.y), 'g', 6));
      aberrations2List->addItem(QString::asprintf(info.shortLine, r.magnitude, r.angle));
    }
    showSelectionImage(run.area.release());
    if (solver) solver->setWave(*selectionImage);
  }
  if (run.aborted) {
    Report("User Terminated the algorithm!\n");
    TakeBackTheStopOfTheWork();
  } else if (run.failed) {
    Report("Error occured in the fitting routine\n");
  } else {
    aberrations2List->clear();
    for (int t = 0; t < kFitTermCount; ++t) {
      if (!options.fit[t]) continue;
      const FitTermInfo& info = FitTermAt(t);
      const ReportedAberration r = ReportAberration(accumulatedAberrations[size_t(info.n)][size_t(info.m)], t, lambda);
      StoreAberration(tieRecord.microscope, t, r);
      aberrations2List->insertItem(aberrations2List->count(), QString::asprintf(info.totalLine, r.magnitude, r.angle));
    }
  }
  aberrationsList->update();
  aberrations2List->update();
  finish();
}

// ---- the focus check ------------------------------------------------------------------------

void TAnalyzeAberrationWindow::setCheckFocusMode(bool check) {
  checkFocusMode = check;
  checkFocusButton->setText(check ? QStringLiteral("Check Focus") : QStringLiteral("Apply Focus"));
}

void TAnalyzeAberrationWindow::activateCheckFocus() {
  if (!checkFocusMode) setCheckFocusMode(true);
}

void TAnalyzeAberrationWindow::doCheckFocus() {
  checkFocusButton->setChecked(false);
  float f0 = 0.0f, f1 = 0.0f;
  if (!readNumber(minFocus, "Min", f0) || !readNumber(maxFocus, "Max", f1)) return;
  std::unique_ptr<TImage> corrected(correctedExitWave());
  const FocusCheck check = CheckFocus(*corrected, f0, f1, tieRecord.microscope.voltage);
  const int n = int(check.focus.size());
  TArray focus(n, 1, RealArraySpace, check.focus.data()), deviation(n, 1, RealArraySpace, check.deviation.data());
  (new TGraphWindow(QStringLiteral("Standard Deviation of Modulus"), &focus, &deviation, "Angstrom", ""))->show();
  dFocus->setText(QString::asprintf("%.0f", double(check.best)));
  dFocusText->setEnabled(true);
  dFocus->setEnabled(true);
  setCheckFocusMode(false);
}

void TAnalyzeAberrationWindow::doApplyFocus() {
  checkFocusButton->setChecked(false);
  float df = 0.0f;
  if (!readNumber(dFocus, "Focus Change", df)) return;
  std::unique_ptr<TImage> corrected(correctedExitWave());
  TImage* w = ApplyFocusChange(*corrected, df, tieRecord.microscope.wavelength);
  w->SetName("Focus Corrected ExitWave");
  w->SetSurveyMode(kSurveyEntireImage);
  w->Display(nullptr, nullptr);
}
