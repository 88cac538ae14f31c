#include "analysis/ui/TPropagatePeaksWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalMapper>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/PeakPropagationOpener.h"
#include "analysis/ui/TPropagateImageWidget.h"
#include "analysis/ui/TPropagatePeaksWidget.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "image/ui/window/TImageWindow.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"

namespace {

struct Item {
  const char* name;
  int id;
};
constexpr Item kItems[] = {
    {"voltage", 0}, {"sampling", 1}, {"startFocus", 2}, {"endFocus", 3}, {"focusStep", 5}, {"averageRadius", 6},
    {"plotPeakData", 7}, {"propagateWave", 8}, {"findPeaks", 11}, {"extractPeakMotif", 12},
    {"findPeaksAtLattice", 13}, {"useMotif", 14}, {"xcfValue", 15}, {"status", 16}, {"analyzeWave", 17},
    {"fitCircles", 21}, {"createHistogram", 22}, {"plotFocusSeparations", 25}, {"fitCosines", 26},
    {"fitCommonPoint", 27}, {"fitToCommonPoint", 28}, {"showOnlyFittedPeaks", 29}, {"setCommonPoint", 30},
    {"commonPoint", 31}, {"setToOneZero", 32}, {"findCommonPoint", 33}, {"setToEstimate", 34},
    {"fitToCommonPoint2", 35}, {"fitCenterCircle", 36}, {"findFocusVariation", 37}, {"createFocusPlot", 38},
    {"showCommonPoint", 39}, {"showCenterCircle", 40}, {"showCentersOnly", 41}, {"showDiagonals", 42},
    {"saveFittedData", 43}, {"logProgress", 44}, {"showCircles", 45}, {"useClickedEstimate", 46},
    {"showInitialEstimates", 47},
};
// Items that only carry a value: no command.
bool SendsCommand(int id) { return id != 7 && id != 14 && id != 17; }

constexpr unsigned int kWindowTag = FourCharCode("Tomo");

// The application's menu entries, by object name.
void EnableAction(const char* name, bool on, int checked = -1) {
  QAction* a = gTheApp ? gTheApp->FindAction(name) : nullptr;
  if (!a) return;
  a->setEnabled(on);
  if (checked >= 0 && a->isCheckable()) a->setChecked(checked != 0);
}

void EnableSubmenu(const char* parent, const char* name, bool on) {
  QMenu* top = gTheApp ? gTheApp->FindMenu(parent) : nullptr;
  if (QMenu* menu = top ? top->findChild<QMenu*>(name) : nullptr) menu->menuAction()->setEnabled(on);
}

// The menu codes that find, fit, filter or load the pane's peaks.
bool ChangesPeaks(unsigned int code) {
  for (unsigned int c : {FourCharCode("FPks"), FourCharCode("RmPL"), FourCharCode("KPLa"), FourCharCode("KPSe"),
                         FourCharCode("RPSe"), FourCharCode("FPGa"), FourCharCode("FP2F"), FourCharCode("LPks")})
    if (code == c) return true;
  return false;
}

std::vector<ColumnPosition> PositionsOf(const TPeakList* list) {
  std::vector<ColumnPosition> positions;
  for (int i = 0; list && i < list->NumberOfPeaks(); ++i)
    if (const TPeak* peak = list->GetPeak(i)) positions.push_back({float(peak->x), float(peak->y)});
  return positions;
}

void OpenPeakPropagationWindow(TImage* wave, TPeakList* peaks) { (new TPropagatePeaksWindow(wave, peaks))->show(); }

} // namespace

void InstallPeakPropagationWindow() { SetPeakPropagationOpener(&OpenPeakPropagationWindow); }

TPropagatePeaksWindow::TPropagatePeaksWindow(TImage* wave, TPeakList* peaks)
    : TWindow(nullptr), mAnalysis(PropagationWindowKind::Peaks, this),
      mControls(*this, mAnalysis, mSwitches, kFirstAnalysisItem) {
  SetWindowType(kWindowTag);
  buildForm();
  setMappings();
  TPropagateColumnsRecord& record = gPropagateColumnsRecord;
  TColumnPropagation& a = mAnalysis;
  a.mFocusStart = record.startFocus;
  a.mFocusEnd = record.endFocus;
  const float range = record.endFocus - record.startFocus;
  a.mNumFocusSteps = record.focusStep != 0.0f ? int(std::lround(std::fabs(range / record.focusStep))) : 0;
  a.mFocusStep = a.mNumFocusSteps > 0 ? range / float(a.mNumFocusSteps) : record.focusStep;
  a.mAverageRadius = int(record.averageRadius);
  a.mSampling = record.sampling;
  a.mVoltage = record.voltage;
  a.mMaxIterations = 1000000;
  a.mGamma = 1e-4f;
  a.mTargetChiSquare = 1e-5f;
  a.mFitMethod = 1;
  a.mLogProgress = true;
  if (wave && wave->mCalibrationUnit == kAngstrom) a.mSampling = wave->mCalibrationX;
  else if (wave && wave->mCalibrationUnit == kNanometer) a.mSampling = wave->mCalibrationX * 10.0f;

  SetDialogItemText(2, QString::asprintf("%.0f", double(a.mFocusStart)));
  SetDialogItemText(3, QString::asprintf("%.0f", double(a.mFocusEnd)));
  SetDialogItemText(5, QString::asprintf("%.1f", double(a.mFocusStep)));
  SetDialogItemText(6, QString::asprintf("%d", a.mAverageRadius));
  SetDialogItemText(0, QString::asprintf("%.0f", double(a.mVoltage)));
  SetDialogItemText(1, QString::asprintf("%.5f", double(a.mSampling)));
  SetDialogItemText(16, "Focus Shift = 0");
  SetControlValue(42, 1), SetControlValue(45, 1), SetControlValue(29, 0), SetControlValue(41, 0);
  SetControlValue(39, 1), SetControlValue(46, 0), SetControlValue(47, 0), SetControlValue(44, 1);
  SetControlValue(40, 0);
  disable({14, 17, 33, 35, 37, 38, 34, 43, 22, 26, 28, 27, 25, 36, 40, 41, 39});

  setUpPanes(wave);
  if (peaks) {
    // The pane's list is the window's list, in the given list's order.
    auto* list = new TPeakList;
    for (int i = peaks->NumberOfPeaks() - 1; i >= 0; --i)
      if (TPeak* peak = peaks->GetPeak(i)) list->AddPeak(*peak);
    mImageWidget->setPeakList(list);
    mImageWidget->replacePeakList(list);
    adoptPaneList();
  } else {
    mPeaksWidget->SetPeaks(nullptr);
  }
  if (!mPeakList) DisableControl(8);
  TPropagatePeaksWidget& w = *mPeaksWidget;
  w.ViewXMin() = 0.4f, w.ViewXMax() = 1.4f, w.ViewYMin() = -0.2f, w.ViewYMax() = 0.8f;
  placeWindow();
  SetWindowTitle("Analyze Propagate Wave");
  SetupMenuCallBacks();
}

TPropagatePeaksWindow::TPropagatePeaksWindow(TImage* data, float focusStep, TImage* wave)
    : TWindow(nullptr), mAnalysis(PropagationWindowKind::Peaks, this),
      mControls(*this, mAnalysis, mSwitches, kFirstAnalysisItem) {
  SetWindowType(kWindowTag);
  buildForm();
  setMappings();
  mAnalysis.mLogProgress = true;
  mAnalysis.mMaxIterations = 1000000;
  mAnalysis.mGamma = 1e-4f;
  mAnalysis.mTargetChiSquare = 1e-5f;
  setUpPanes(wave);
  mPeaksWidget->SetPeaks(nullptr);
  const TArray* table = data ? data->GetArray() : nullptr;
  if (table && table->width >= 2 && table->height >= 1)
    mAnalysis.SetColumnValues(ComplexColumnValues(*table), focusStep, false);
  DisableControl(8);
  placeWindow();
  SetWindowTitle("Analyze Propagate Wave");
  SetupMenuCallBacks();
}

TPropagatePeaksWindow::~TPropagatePeaksWindow() {
  if (mPeakList) {
    mPeakList->RemoveListener(this);
    mPeakList->RemoveListener(mPeaksWidget);
  }
  if (mPeaksWidget) mPeaksWidget->SetAnalysis(nullptr, nullptr);
  if (mImageWidget) mImageWidget->SetImage(nullptr, false);
  if (mPeakMotifWidget) mPeakMotifWidget->SetImage(nullptr, false);
}

void TPropagatePeaksWindow::setUpPanes(TImage* wave) {
  if (wave) {
    mWave = std::make_unique<TImage>(*wave);
    mAnalysis.SetWave(wave);
    auto* section = dynamic_cast<TSectionImage*>(wave);
    if (section && section->volume && section->volume->array) {
      mVolume = std::make_unique<TImage3D>(*section->volume);
      mVolume->SetCurrentPosition(section->volume->currentPosition);
    }
  }
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  mPeaksWidget = new TPropagatePeaksWidget(splitter);
  mPeaksWidget->setObjectName(QStringLiteral("peaksWidget"));
  mImageWidget = new TPropagateImageWidget(splitter);
  mImageWidget->setObjectName(QStringLiteral("imageWidget"));
  splitter->addWidget(mPeaksWidget);
  splitter->addWidget(mImageWidget);
  setCentralWidget(splitter);
  splitter->setGeometry(0, 0, 886, 536);
  splitter->setSizes({440, 440});
  mPeaksWidget->SetAnalysis(&mAnalysis, &mSwitches);
  if (TImage* shown = restingImage()) mImageWidget->SetImage(shown, false);
}

TImage* TPropagatePeaksWindow::restingImage() const {
  if (mVolume && mVolume->currentImage) return mVolume->currentImage;
  return mWave.get();
}

// Left and top at 156, the far edges 11 pixels inside a screen of at most
// 1374 x 944.
void TPropagatePeaksWindow::placeWindow() {
  int width = 0, height = 0;
  GetScreenSize(width, height);
  const int right = std::min(width, 1374) - 11, bottom = std::min(height, 944) - 11;
  // The form's minimum would push the window past a small screen's bottom:
  // the placement wins there.
  setMinimumSize(std::min(minimumWidth(), std::max(1, right - 156 + 1)),
                 std::min(minimumHeight(), std::max(1, bottom - 156 + 1)));
  setGeometry(156, 156, std::max(1, right - 156 + 1), std::max(1, bottom - 156 + 1));
}

void TPropagatePeaksWindow::adoptPaneList() {
  TPeakList* list = mImageWidget->PanePeakList();
  mPeakList = list;
  mSelectedPeak = -1;
  mPeaksWidget->mSelectedPeak = -1;
  mPeaksWidget->SetPeaks(list);
  if (list) {
    list->AddListener(this, kDeletePeakMessage);
    list->AddListener(this, kSelectPeakMessage);
    list->AddListener(mPeaksWidget, kSelectPeakMessage);
    // The plot's picks reach the list through the window, once.
    AddListener(list, kSelectPeakMessage);
    mPeaksWidget->AddListener(this, kSelectPeakMessage);
  }
  if (mValuesFromList) dropStaleValues();
  else if (!mAnalysis.Running()) mAnalysis.SetPositions(PositionsOf(list));
}

bool TPropagatePeaksWindow::valuesFollowList(int skipped) const {
  const std::vector<ColumnPosition>& rows = mAnalysis.Positions();
  const int n = mPeakList ? mPeakList->NumberOfPeaks() : 0;
  const int expected = skipped >= 0 ? n + 1 : n;
  if (mAnalysis.NumPeaks() != expected || int(rows.size()) != expected) return false;
  for (int i = 0, row = 0; i < n; ++i, ++row) {
    if (row == skipped) ++row;
    const TPeak* peak = mPeakList->GetPeak(i);
    if (!peak || float(peak->x) != rows[size_t(row)].x || float(peak->y) != rows[size_t(row)].y) return false;
  }
  return true;
}

void TPropagatePeaksWindow::dropStaleValues() {
  // A propagation samples the positions as it goes: they stay until it ends.
  if (mAnalysis.Running() || !mValuesFromList || valuesFollowList()) return;
  mValuesFromList = false;
  mSelectedPeak = -1;
  mAnalysis.ClearValues();
  mAnalysis.SetPositions(PositionsOf(mPeakList));
  disable({17, 22, 25, 26, 27, 28, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43});
  if (mPeakList) EnableControl(8);
  else DisableControl(8);
  plotFollowsDeletion();
  mPeaksWidget->update();
}

void TPropagatePeaksWindow::buildForm() {
  resize(1200, 930);
  setMinimumSize(876, 930);
  setWindowTitle(QStringLiteral("Analyze Propagated Wave"));
  statusBar();

  auto* bottom = new QDockWidget(QStringLiteral("Control Panel"), this);
  bottom->setObjectName(QStringLiteral("dockWidgetControlPanel"));
  bottom->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  bottom->setAllowedAreas(Qt::BottomDockWidgetArea);
  bottom->setMinimumSize(42, 130);
  bottom->setMaximumHeight(216);
  auto* buttons = new QWidget(bottom);
  auto* bg = new QGridLayout(buttons);
  bg->addWidget(NamedButton<QPushButton>("createHistogram", "Create Histogram of Circle Radii"), 0, 0);
  bg->addWidget(NamedButton<QPushButton>("plotFocusSeparations", "Plot Focus Separations"), 0, 1);
  bg->addWidget(NamedButton<QPushButton>("fitCosines", "Fit Cosines", true), 0, 2);
  bg->addWidget(NamedButton<QPushButton>("fitCommonPoint", "Fit Comm. Pt to cosines"), 0, 3);
  bg->addWidget(NamedButton<QPushButton>("fitToCommonPoint", "Fit  cos Peaks to Comm. Pt", true), 1, 0);
  bg->addWidget(NamedButton<QCheckBox>("showOnlyFittedPeaks", "Show Only Cosine Fitted Peaks"), 1, 1);
  bg->addWidget(NamedButton<QPushButton>("createFocusPlot", "Create Focus Plot"), 1, 2);
  bg->addWidget(NamedButton<QPushButton>("saveFittedData", "Save Fitted Data..."), 1, 3);
  bg->addWidget(NamedButton<QPushButton>("findFocusVariation", "Find Focus Variation"), 2, 0);
  bottom->setWidget(buttons);
  addDockWidget(Qt::BottomDockWidgetArea, bottom);

  auto* right = new QDockWidget(this);
  right->setObjectName(QStringLiteral("dockWidgetSecondControlPanel"));
  right->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  right->setAllowedAreas(Qt::RightDockWidgetArea);
  right->setFixedWidth(340);
  right->setMinimumHeight(38);
  auto* contents = new QWidget(right);
  auto* column = new QVBoxLayout(contents);

  auto* peaks = new QGroupBox(QStringLiteral("Peak Determination"));
  auto* pf = new QFormLayout(peaks);
  pf->addRow(QStringLiteral("Radius to Average Peak Values"), NamedField("averageRadius", "2"));
  mPeakMotifWidget = new TImageWidget(peaks);
  mPeakMotifWidget->setObjectName(QStringLiteral("peakMotif"));
  mPeakMotifWidget->setFixedSize(64, 64);
  pf->addRow(QStringLiteral("Peak Motif"), mPeakMotifWidget);
  pf->addRow(NamedButton<QPushButton>("findPeaks", "Find Peaks..."));
  pf->addRow(NamedButton<QPushButton>("extractPeakMotif", "Extract Average Peak Motif"));
  auto* lattice = new QGroupBox(QStringLiteral("Using Lattice Information"));
  auto* lf = new QFormLayout(lattice);
  lf->addRow(NamedButton<QPushButton>("findPeaksAtLattice", "Find Peaks At Lattice Points"));
  lf->addRow(NamedButton<QCheckBox>("useMotif", "Use Motif"));
  lf->addRow(QStringLiteral("Min XCF"), NamedField("xcfValue", "0.5"));
  pf->addRow(lattice);
  column->addWidget(peaks);

  auto* propagate = new QGroupBox(QStringLiteral("Propagate Wave at Peak Positions"));
  auto* gf = new QFormLayout(propagate);
  gf->addRow(QStringLiteral("Voltage [kV]"), NamedField("voltage", "300"));
  gf->addRow(QStringLiteral("Sampling [Å/px]"), NamedField("sampling", "0.2"));
  gf->addRow(QStringLiteral("Focus Step [Å]"), NamedField("focusStep", "1"));
  gf->addRow(NamedField("status", "-", true));
  gf->addRow(NamedButton<QCheckBox>("plotPeakData", "Plot All Peak Data"));
  gf->addRow(QStringLiteral("Starting Focus"), NamedField("startFocus", "1"));
  gf->addRow(QStringLiteral("Ending Focus"), NamedField("endFocus", "1"));
  gf->addRow(NamedButton<QPushButton>("propagateWave", "Propagate Wave"));
  column->addWidget(propagate);

  auto* analyze = new QGroupBox(QStringLiteral("Analyze Wave at Peak Positions"));
  analyze->setObjectName(QStringLiteral("analyzeWave"));
  auto* ag = new QGridLayout(analyze);
  ag->addWidget(NamedButton<QPushButton>("fitCircles", "Fit Circles"), 0, 0);
  ag->addWidget(NamedButton<QPushButton>("findCommonPoint", "Find Common Point"), 0, 1);
  ag->addWidget(NamedButton<QPushButton>("fitToCommonPoint2", "Fit To Common Point", true), 1, 0);
  ag->addWidget(NamedButton<QPushButton>("fitCenterCircle", "Fit Center Circle"), 1, 1);
  ag->addWidget(NamedButton<QCheckBox>("logProgress", "Log Progress"), 2, 0);
  ag->addWidget(NamedButton<QCheckBox>("showCircles", "Show Circles"), 2, 1);
  ag->addWidget(NamedButton<QCheckBox>("showCommonPoint", "Show Common Point"), 3, 0);
  ag->addWidget(NamedButton<QCheckBox>("showCenterCircle", "Show Center Circle"), 3, 1);
  ag->addWidget(NamedButton<QCheckBox>("showCentersOnly", "Show Centers Only"), 4, 0);
  ag->addWidget(NamedButton<QCheckBox>("showDiagonals", "Show Diagonals"), 4, 1);
  column->addWidget(analyze);

  auto* common = new QGroupBox(QStringLiteral("Common Point Determination"));
  auto* cg = new QGridLayout(common);
  cg->addWidget(NamedButton<QPushButton>("setCommonPoint", "Click to Set", true), 0, 0);
  cg->addWidget(NamedButton<QCheckBox>("useClickedEstimate", "Use Clicked Estimate"), 0, 1);
  cg->addWidget(NamedButton<QCheckBox>("showInitialEstimates", "Show Initial Estimates"), 1, 0, 1, 2);
  cg->addWidget(NamedField("commonPoint", "", true), 2, 0, 1, 2);
  cg->addWidget(NamedButton<QPushButton>("setToOneZero", "Set to 1,0"), 3, 0);
  cg->addWidget(NamedButton<QPushButton>("setToEstimate", "Set To Estimate"), 3, 1);
  column->addWidget(common);
  column->addStretch(1);
  // The four groups are taller than the dock on a small screen: they scroll
  // rather than spill over the bottom panel.
  auto* scroller = new QScrollArea(right);
  scroller->setObjectName(QStringLiteral("secondControlPanelScroller"));
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidget(contents);
  right->setWidget(scroller);
  addDockWidget(Qt::RightDockWidgetArea, right);
}

void TPropagatePeaksWindow::setMappings() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  for (const Item& item : kItems) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(item.name));
    if (!control) continue;
    mControlMapper->setMapping(control, item.id);
    if (!SendsCommand(item.id)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
  connect(this, &TWindow::clicked, this, [this](int item) { handleCommand(item); });
}

QWidget* TPropagatePeaksWindow::Control(int item) const { return qobject_cast<QWidget*>(ControlFor(item)); }

void TPropagatePeaksWindow::enable(std::initializer_list<int> items) {
  for (int i : items) EnableControl(i);
}

void TPropagatePeaksWindow::disable(std::initializer_list<int> items) {
  for (int i : items) DisableControl(i);
}

void TPropagatePeaksWindow::showPoint(const ComplexPlanePoint& point) { mControls.ShowPoint(point); }

PeakSeriesSettings TPropagatePeaksWindow::readSeries() {
  PeakSeriesSettings s;
  QString text;
  GetDialogItemText(2, text), s.startFocus = FieldNumber(text);
  GetDialogItemText(3, text), s.endFocus = FieldNumber(text);
  GetDialogItemText(5, text), s.focusStep = FieldNumber(text);
  GetDialogItemText(6, text), s.averageRadius = int(FieldNumber(text));
  GetDialogItemText(0, text), s.voltage = FieldNumber(text);
  GetDialogItemText(1, text), s.sampling = FieldNumber(text);
  return s;
}

bool TPropagatePeaksWindow::handleCommand(int item) {
  if (item < 0 || item > 47) {
    if (item == int(FourCharCode("dg40"))) return true;
    // The peak commands wait for a running calculation, which reads the list.
    if (mAnalysis.Running() && ChangesPeaks(unsigned(item))) return true;
    if (handleMenuCode(unsigned(item))) return true;
    return TWindow::handleCommand(item);
  }
  if (mAnalysis.Running()) return true;
  followPaneList();
  dropStaleValues();
  TColumnPropagation& a = mAnalysis;
  a.mFitMethod = 1;
  const ComplexPlanePoint unset;
  switch (item) {
  case 8:
    // The list as it stands now: peaks placed, filtered or deleted since.
    if (mPeakList) a.SetPositions(PositionsOf(mPeakList));
    a.PropagatePeaks(readSeries());
    mValuesFromList = mPeakList && a.Propagated();
    mSwitches.showCenterCircle = mSwitches.showCentersOnly = false;
    a.mCommonPointEstimate = a.mSpecifiedCommonPoint = unset;
    if (a.Propagated()) enable({17});
    enable({21, 25});
    disable({33, 39, 35, 37, 38, 41, 36, 40, 43});
    SetControlValue(40, 0), SetControlValue(41, 0);
    // A peak taken by the pane's own tools during the run leaves values
    // without their peak.
    followPaneList();
    dropStaleValues();
    break;
  case 11: doFindPeaks(); break;
  case 12:
    if (mImageWidget->GetShownImage() && !mImageWidget->PanePeakList()) {
      PutMessage("There are no peaks to average: find peaks first");
    } else if (mImageWidget->GetShownImage()) {
      if (TImage* motif = mImageWidget->doExtractFittedPeakMotif()) {
        if (mPeakMotifWidget) mPeakMotifWidget->SetImage(motif, false);
        mPeakMotif.reset(motif);
      }
    }
    EnableControl(14);
    return true;
  case 13: doFindPeaksAtLatticePoints(); break;
  case 21:
    a.FitCircles();
    a.mCommonPointEstimate = a.mSpecifiedCommonPoint = unset;
    SetDialogItemText(31, "");
    enable({33, 22, 26, 28, 27});
    disable({21, 37, 38, 35});
    break;
  case 26:
    SetControlValue(26, 1), a.FitPeakSeparationsToCosines(), SetControlValue(26, 0);
    break;
  case 28:
    SetControlValue(28, 1), a.FitCosineFittedPeaksToCommonPoint(), SetControlValue(28, 0);
    break;
  case 33:
    a.FindCommonPoint();
    showPoint(a.mCommonPoint);
    enable({35, 39});
    disable({33, 37});
    break;
  case 35:
    SetControlValue(35, 1), a.FitToCommonPoint(), SetControlValue(35, 0);
    a.mCommonPointEstimate = a.mSpecifiedCommonPoint = unset;
    mSwitches.showCenterCircle = mSwitches.showCentersOnly = false;
    enable({37, 36});
    disable({21, 35, 33, 34, 40, 41});
    SetControlValue(46, 0), SetControlValue(40, 0), SetControlValue(41, 0);
    break;
  case 36:
    a.FitCircleToCenters();
    mSwitches.showCenterCircle = true, mSwitches.showCentersOnly = false;
    enable({40, 41});
    disable({36});
    SetControlValue(40, 1), SetControlValue(41, 0);
    break;
  default:
    switch (mControls.Run(item)) {
    case PropagationAnalysisControls::Outcome::NotShared: return TWindow::handleCommand(item);
    case PropagationAnalysisControls::Outcome::Done: return true;
    case PropagationAnalysisControls::Outcome::Repaint: break;
    }
  }
  mPeaksWidget->update();
  if (mCloseRequested) QTimer::singleShot(0, this, &QWidget::close);
  return true;
}

void TPropagatePeaksWindow::doFindPeaks() {
  mImageWidget->doFindPeaks();
  adoptPaneList();
  if (mPeakList) EnableControl(8);
  mImageWidget->update();
  SetMenuItems();
}

void TPropagatePeaksWindow::doFindPeaksAtLatticePoints() {
  QString text;
  GetDialogItemText(15, text);
  mImageWidget->doFindPeaksAtLatticePoints(mPeakMotif.get(), GetControlValue(14) != 0, FieldNumber(text));
  adoptPaneList();
  if (mPeakList) EnableControl(8);
}

void TPropagatePeaksWindow::doFitPeaksAsSingleGaussians() {
  mImageWidget->doFitPeaksAsSingleGaussians();
  followPaneList();
}

void TPropagatePeaksWindow::doFitPeaksAsDoubleGaussians() {
  mImageWidget->doFitPeaksAsDoubleGaussians();
  followPaneList();
}

void TPropagatePeaksWindow::doLoadPeaksFromTextFile() {
  mImageWidget->doLoadPeaksFromTextFile();
  followPaneList();
  if (mPeakList) EnableControl(8);
}

void TPropagatePeaksWindow::doAddLattice() {
  mImageWidget->doAddLattice();
  SetMenuItems();
}

void TPropagatePeaksWindow::doEditLattice() { mImageWidget->doEditLattice(); }
void TPropagatePeaksWindow::doFitLattice() { mImageWidget->doFitLattice(); }

void TPropagatePeaksWindow::doKeepPeaksAtLattice() {
  mImageWidget->doKeepPeaksAtLattice();
  dropStaleValues();
}

void TPropagatePeaksWindow::doKeepPeaksNotAtLattice() {
  mImageWidget->doKeepPeaksNotAtLattice();
  dropStaleValues();
}

void TPropagatePeaksWindow::doKeepPeaksInSelection() {
  mImageWidget->doKeepPeaksInSelection();
  dropStaleValues();
}

void TPropagatePeaksWindow::doKeepPeaksNotInSelection() {
  mImageWidget->doKeepPeaksNotInSelection();
  dropStaleValues();
}

void TPropagatePeaksWindow::doSavePeaksToStructureFile() { mImageWidget->doSavePeaksToStructureFile(); }
void TPropagatePeaksWindow::doSavePeaksToTextFile() { mImageWidget->doSavePeaksToTextFile(); }

void TPropagatePeaksWindow::followPaneList() {
  if (mImageWidget->PanePeakList() != mPeakList) adoptPaneList();
}

void TPropagatePeaksWindow::DeletePeak(int k) {
  if (mAnalysis.Running()) return;
  followPaneList();
  dropStaleValues();
  if (!mPeakList || k < 0 || k >= mPeakList->NumberOfPeaks()) return;
  mSelectedPeak = -1;
  mPeaksWidget->mSelectedPeak = -1;
  mPeakList->RemovePeak(k);
  if (k < mAnalysis.NumPeaks()) mAnalysis.RemovePeak(k);
  mImageWidget->update();
  plotFollowsDeletion();
  mPeaksWidget->update();
}

// The plot's curves follow the shorter list; its view stays.
void TPropagatePeaksWindow::plotFollowsDeletion() {
  const float view[4] = {mPeaksWidget->ViewXMin(), mPeaksWidget->ViewXMax(), mPeaksWidget->ViewYMin(),
                         mPeaksWidget->ViewYMax()};
  const float home[4] = {mPeaksWidget->mHomeXMin, mPeaksWidget->mHomeXMax, mPeaksWidget->mHomeYMin,
                         mPeaksWidget->mHomeYMax};
  mPeaksWidget->SetPeaks(mPeakList);
  setPlotRanges(home, view);
}

bool TPropagatePeaksWindow::ListenToMessage(TMessage& message) {
  if (message.id != kDeletePeakMessage && message.id != kSelectPeakMessage) return false;
  const int index = message.data ? *static_cast<int*>(message.data) : -1;
  if (message.id == kSelectPeakMessage) {
    // A pick in the pane names a peak of the list as it is now.
    if (message.sender != mPeaksWidget && message.sender != this) dropStaleValues();
    mSelectedPeak = index;
    // The plot's choice is marked in the pane's list too.
    if (message.sender == mPeaksWidget && mPeakList) {
      int k = index;
      TMessage select(this, kSelectPeakMessage, &k);
      BroadCastMessage(select);
      mImageWidget->update();
    }
    if (message.sender != mPeaksWidget) mPeaksWidget->mSelectedPeak = index;
  } else if (mValuesFromList && !valuesFollowList(index)) {
    dropStaleValues();
  } else if (index >= 0 && index < mAnalysis.NumPeaks()) {
    // The list has dropped the peak already (an Option-click in the pane).
    mSelectedPeak = -1;
    mAnalysis.RemovePeak(index);
    plotFollowsDeletion();
  } else if (!mValuesFromList && !mAnalysis.Running()) {
    mAnalysis.SetPositions(PositionsOf(mPeakList));
  }
  mPeaksWidget->update();
  return true;
}

void TPropagatePeaksWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers m = event->modifiers();
  mShiftDown = m & Qt::ShiftModifier;
  mOptionDown = m & Qt::AltModifier;
  const bool control = m & Qt::ControlModifier;
  const bool meta = m & Qt::MetaModifier;
  const int key = event->key();
  if (key == Qt::Key_W && control) {
    if (m & Qt::ShiftModifier) {
      ForEachOpenWindow(qWindowList, [this](TWindow* w) {
        if (w != this && w->GetWindowType() == kWindowTag) w->close();
      });
    }
    close();
    return;
  }
  if ((key == Qt::Key_X && meta) || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    DeletePeak(mSelectedPeak);
    return;
  }
}

void TPropagatePeaksWindow::mousePressEvent(QMouseEvent* event) {
  TWindow::mousePressEvent(event);
  gFrontWindow = this;
}

void TPropagatePeaksWindow::ResetPanAndZoom() {
  TPropagatePeaksWidget& w = *mPeaksWidget;
  w.ViewXMin() = w.mHomeXMin, w.ViewXMax() = w.mHomeXMax;
  w.ViewYMin() = w.mHomeYMin, w.ViewYMax() = w.mHomeYMax;
  w.update();
}

void TPropagatePeaksWindow::closeEvent(QCloseEvent* event) {
  if (mAnalysis.Running()) {
    mCloseRequested = true;
    event->ignore();
    return;
  }
  TWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------
// What the analysis shows

void TPropagatePeaksWindow::setStatus(const QString& text) { SetDialogItemText(16, text); }

void TPropagatePeaksWindow::showWave(TImage* image) {
  mImageWidget->SetImage(image ? image : restingImage(), false);
  mImageWidget->update();
}

void TPropagatePeaksWindow::openProgress(const QString& title) { OpenProgressDialog(title, QString(), this); }

void TPropagatePeaksWindow::setProgress(int percent) {
  if (gProgressDialog) gProgressDialog->ShowProgress(float(percent), nullptr, -1.0);
}

void TPropagatePeaksWindow::closeProgress() { CloseProgressDialog(); }

void TPropagatePeaksWindow::repaintPlot() {
  if (mPeaksWidget) mPeaksWidget->update();
}

int TPropagatePeaksWindow::plotWidth() const {
  const TRect r = mPeaksWidget ? mPeaksWidget->PlotRect() : TRect();
  return r.right - r.left;
}

int TPropagatePeaksWindow::plotHeight() const {
  const TRect r = mPeaksWidget ? mPeaksWidget->PlotRect() : TRect();
  return r.bottom - r.top;
}

void TPropagatePeaksWindow::setPlotRanges(const float (&home)[4], const float (&view)[4]) {
  if (!mPeaksWidget) return;
  TPropagatePeaksWidget& w = *mPeaksWidget;
  w.mHomeXMin = home[0], w.mHomeXMax = home[1], w.mHomeYMin = home[2], w.mHomeYMax = home[3];
  w.ViewXMin() = view[0], w.ViewXMax() = view[1], w.ViewYMin() = view[2], w.ViewYMax() = view[3];
}

bool TPropagatePeaksWindow::optionKeyDown() const { return EngineOptionKeyDown(); }
void TPropagatePeaksWindow::openLog() { OpenLogWindow(); }

// ---------------------------------------------------------------------------
// The application's menus while the window is in front

void TPropagatePeaksWindow::on_actionViewMenuAboutToShow() {
  TWindow::on_actionViewMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  const TImage* image = mImageWidget->GetImage();
  const bool complex = image && image->IsComplex();
  EnableSubmenu("menuView", "menuImage_Representation", true);
  EnableSubmenu("menuView", "menuColor_Mode", true);
  EnableSubmenu("menuView", "menuComplex_Display_Mode", complex);
  const char* modes[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                         "complexImaginaryPart"};
  for (int i = 0; i < 5; ++i) EnableAction(modes[i], complex, complex && image->mComplexDisplayMode == i + 1);
}

void TPropagatePeaksWindow::on_actionColorModeMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  const TImage* image = mImageWidget->GetImage();
  const int kind = image ? image->mPaletteType : 0;
  const struct {
    const char* name;
    int kind;
  } entries[] = {{"actionGrayscale", 1}, {"actionIndexed_Color", 2}, {"actionRGB", 3},
                 {"actionBlackbody_Pseudocolor", 5}, {"actionRainbow_Pseudocolor", 6}};
  for (const auto& e : entries) EnableAction(e.name, true, kind == e.kind);
}

void TPropagatePeaksWindow::on_actionImageMenuAboutToShow() {
  TWindow::on_actionImageMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this) return;
  followPaneList();
  const TImage* image = mImageWidget->GetImage();
  for (const char* name : {"menuStatistics", "menuPeak_Lattice_Analysis"}) EnableSubmenu("menuImages", name, true);
  const bool direct = image && image->mRealSpace;
  for (const char* name : {"actionMin_and_Max", "actionMean_and_Std_Dev", "actionStatisticsAll", "actionFind_Peaks"})
    EnableAction(name, direct);
  TDisplayObjectList* objects = mImageWidget->GetDisplayList();
  if (TObject* selected = objects ? objects->GetSelectedObject() : nullptr)
    EnableAction("actionCalibrate", selected->GetType() == FourCharCode("rulr"));
  const bool lattice = mImageWidget->Lattice() != nullptr;
  const bool peaks = mImageWidget->PanePeakList() != nullptr;
  const bool selection = mImageWidget->GetSelection() != nullptr;
  EnableAction("actionAdd_Lattice", true);
  EnableAction("actionLoad_Peaks", true);
  EnableAction("actionEdit_Lattice", lattice);
  for (const char* name : {"actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                           "actionRemove_Peaks_at_Lattice_Points"})
    EnableAction(name, lattice && peaks);
  for (const char* name : {"actionFit_Peaks_as_Single_Gaussians", "actionFit_Peaks_as_Pairs_of_Gaussians",
                           "actionTab_Delimited_Text_File", "actionQuorix_Structure_File"})
    EnableAction(name, peaks);
  for (const char* name : {"actionRemove_Peaks_Outside_Selection", "actionRemove_Peaks_Inside_Selection"})
    EnableAction(name, peaks && selection);
}

namespace {
constexpr unsigned int kMenuCodes[] = {
    FourCharCode("FPks"), FourCharCode("ALtc"), FourCharCode("ELtc"), FourCharCode("FLtc"), FourCharCode("RmPL"),
    FourCharCode("KPLa"), FourCharCode("KPSe"), FourCharCode("RPSe"), FourCharCode("FPGa"), FourCharCode("FP2F"),
    FourCharCode("sPkT"), FourCharCode("sPkA"), FourCharCode("LPks"), FourCharCode("clbr"), FourCharCode("Info"),
    FourCharCode("modu"), FourCharCode("phas"), FourCharCode("mdsq"), FourCharCode("real"), FourCharCode("imag"),
    FourCharCode("gray"), FourCharCode("blbd"), FourCharCode("rnbo"),
};
} // namespace

bool TPropagatePeaksWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  for (unsigned int code : kMenuCodes)
    if (id == code) return true;
  return TWindow::GetCommandStatus(id, enabled, marked);
}

bool TPropagatePeaksWindow::handleMenuCode(unsigned int code) {
  switch (code) {
  case FourCharCode("FPks"): doFindPeaks(); return true;
  case FourCharCode("ALtc"): doAddLattice(); return true;
  case FourCharCode("ELtc"): doEditLattice(); return true;
  case FourCharCode("FLtc"): doFitLattice(); return true;
  // As in the image window: "Keep Only Peak at Lattice Points" sends RmPL.
  case FourCharCode("RmPL"): doKeepPeaksAtLattice(); return true;
  case FourCharCode("KPLa"): doKeepPeaksNotAtLattice(); return true;
  case FourCharCode("KPSe"): doKeepPeaksInSelection(); return true;
  case FourCharCode("RPSe"): doKeepPeaksNotInSelection(); return true;
  case FourCharCode("FPGa"): doFitPeaksAsSingleGaussians(); return true;
  case FourCharCode("FP2F"): doFitPeaksAsDoubleGaussians(); return true;
  case FourCharCode("sPkT"): doSavePeaksToTextFile(); return true;
  case FourCharCode("sPkA"): doSavePeaksToStructureFile(); return true;
  case FourCharCode("LPks"): doLoadPeaksFromTextFile(); return true;
  case FourCharCode("clbr"): doCalibrate(); return true;
  case FourCharCode("Info"): doShowImageInfo(); return true;
  case FourCharCode("modu"): displayImageModulus(); return true;
  case FourCharCode("phas"): displayImagePhase(); return true;
  case FourCharCode("mdsq"): displayImageModulusSquare(); return true;
  case FourCharCode("real"): displayImageRealPart(); return true;
  case FourCharCode("imag"): displayImageImaginaryPart(); return true;
  case FourCharCode("gray"): doSetGrayScalePalette(); return true;
  case FourCharCode("blbd"): doSetBlackBodyPalette(); return true;
  case FourCharCode("rnbo"): doSetRainbowPalette(); return true;
  default: return false;
  }
}

void TPropagatePeaksWindow::doCalibrate() { mImageWidget->doCalibrate(); }
void TPropagatePeaksWindow::doShowImageInfo() { mImageWidget->doShowImageInfo(); }
void TPropagatePeaksWindow::displayImageModulus() { mImageWidget->displayImageModulus(); }
void TPropagatePeaksWindow::displayImagePhase() { mImageWidget->displayImagePhase(); }
void TPropagatePeaksWindow::displayImageModulusSquare() { mImageWidget->displayImageModulusSquare(); }
void TPropagatePeaksWindow::displayImageRealPart() { mImageWidget->displayImageRealPart(); }
void TPropagatePeaksWindow::displayImageImaginaryPart() { mImageWidget->displayImageImaginaryPart(); }
void TPropagatePeaksWindow::doSetGrayScalePalette() { mImageWidget->doSetGrayScalePalette(); }
void TPropagatePeaksWindow::doSetBlackBodyPalette() { mImageWidget->doSetBlackBodyPalette(); }
void TPropagatePeaksWindow::doSetRainbowPalette() { mImageWidget->doSetRainbowPalette(); }
