#include "analysis/ui/TPropagateColumnsWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWindow.h"
#include "gui/TWindowApplication.h"
#include "image/TPeak.h"
#include "image/TImage.h"
#include "gui/FormWidgets.h"
#include "gui/DialogFieldText.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"

namespace {

struct Item {
  const char* name;
  int id;
};
constexpr Item kItems[] = {
    {"voltage", 0}, {"sampling", 1}, {"numSteps", 2}, {"focusStep", 3}, {"averageRadius", 4},
    {"plotPeakData", 5}, {"propagateWave", 6}, {"singleSided", 7}, {"twoSided", 8}, {"status", 9},
    {"analyzeWave", 10}, {"maxIterations", 11}, {"gamma", 12}, {"targetQhiSquare", 13}, {"fitCircles", 14},
    {"createHistogram", 15}, {"method1", 16}, {"method2", 17}, {"plotFocusSeparations", 18}, {"fitCosines", 19},
    {"fitCommonPoint", 20}, {"fitToCommonPoint", 21}, {"showOnlyFittedPeaks", 22}, {"setCommonPoint", 23},
    {"commonPoint", 24}, {"setToOneZero", 25}, {"findCommonPoint", 26}, {"setToEstimate", 27},
    {"fitToCommonPoint2", 28}, {"fitCenterCircle", 29}, {"findFocusVariation", 30}, {"createFocusPlot", 31},
    {"showCommonPoint", 32}, {"showCenterCircle", 33}, {"showCentersOnly", 34}, {"showDiagonals", 35},
    {"saveFittedData", 36}, {"logProgress", 37}, {"showCircles", 38}, {"useClickedEstimate", 39},
    {"showInitialEstimates", 40}, {"graphStyleLine", 41}, {"graphStylePoint", 42}, {"graphStylePointLine", 43},
    {"graphStyleSquares", 44}, {"graphStyleCrosses", 45}, {"graphStyleCircles", 46}, {"graphStyleDrawFilled", 47},
    {"graphStylePointSize", 48},
};


} // namespace

TPropagateColumnsWindow::TPropagateColumnsWindow(TImage* data, float focusStep, TImage* wave)
    : TWindow(nullptr), mAnalysis(PropagationWindowKind::Columns, this),
      mControls(*this, mAnalysis, mSwitches, kFirstAnalysisItem) {
  setUp(wave);
  TPropagateColumnsRecord& record = gPropagateColumnsRecord;
  const TArray* table = data ? data->GetArray() : nullptr;
  const int steps = table ? table->width - 1 : 0;
  record.focusStep = focusStep;
  record.numSteps = steps;
  mAnalysis.mAverageRadius = int(record.averageRadius);
  mAnalysis.mSampling = record.sampling;
  mAnalysis.mVoltage = record.voltage;
  mAnalysis.mTwoSided = record.twoSided;

  SetControlValue(39, 0);
  SetControlValue(40, 0);
  SetControlValue(37, 1);
  SetControlValue(mAnalysis.mFitMethod == 1 ? 16 : 17, 1);
  SetControlValue(35, 1);
  SetControlValue(38, 1);
  SetControlValue(33, 0);
  SetDialogItemText(9, "Focus Shift = 0");
  SetControlValue(mAnalysis.mTwoSided ? 8 : 7, 1);
  disable({27, 36, 15, 30, 31, 26, 28, 19, 21, 20, 29, 33, 34, 32, 6});
  SetControlValue(34, 0);
  SetControlValue(22, 0);
  SetControlValue(32, 1);
  SetDialogItemText(2, QString::asprintf("%d", steps));
  SetDialogItemText(3, QString::asprintf("%.1f", focusStep));
  SetDialogItemText(11, QString::asprintf("%d", mAnalysis.mMaxIterations));
  SetDialogItemText(12, QString::asprintf("%f", mAnalysis.mGamma));
  SetDialogItemText(13, QString::asprintf("%f", mAnalysis.mTargetChiSquare));

  setUpPlot();
  // The values of the script's table, complex or real; the plot's window.
  if (table && table->width >= 2 && table->height >= 1)
    mAnalysis.SetColumnValues(ComplexColumnValues(*table), focusStep, mAnalysis.mTwoSided);
  SetWindowTitle("Analyze Wave Propagation at Peak Positions");
  SetupMenuCallBacks();
}

TPropagateColumnsWindow::TPropagateColumnsWindow(TImage* wave, TPeakList* peaks)
    : TWindow(nullptr), mAnalysis(PropagationWindowKind::Columns, this),
      mControls(*this, mAnalysis, mSwitches, kFirstAnalysisItem) {
  setUp(wave);
  TPropagateColumnsRecord& record = gPropagateColumnsRecord;
  // The sampling in Å from the wave's calibration where it has one.
  float sampling = record.sampling;
  if (wave && wave->mCalibrationUnit == kNanometer) sampling = wave->mCalibrationX * 10.0f;
  else if (wave && wave->mCalibrationUnit == kAngstrom) sampling = wave->mCalibrationX;
  mAnalysis.mAverageRadius = int(record.averageRadius);
  mAnalysis.mSampling = sampling;
  mAnalysis.mVoltage = record.voltage;
  mAnalysis.mTwoSided = record.twoSided;
  SetDialogItemText(0, QString::asprintf("%.0f", double(record.voltage)));
  SetDialogItemText(1, QString::asprintf("%.5f", double(sampling)));
  SetDialogItemText(2, QString::asprintf("%d", int(record.numSteps)));
  SetDialogItemText(3, QString::asprintf("%.1f", double(record.focusStep)));
  SetDialogItemText(11, QString::asprintf("%d", mAnalysis.mMaxIterations));
  SetDialogItemText(12, QString::asprintf("%f", mAnalysis.mGamma));
  SetDialogItemText(13, QString::asprintf("%f", mAnalysis.mTargetChiSquare));
  SetControlValue(mAnalysis.mTwoSided ? 8 : 7, 1);
  SetControlValue(mAnalysis.mFitMethod == 1 ? 16 : 17, 1);
  SetControlValue(38, 1);
  SetControlValue(35, 1);
  SetDialogItemText(9, "Focus Shift = 0");
  disable({10, 26, 28, 30, 31, 27, 36, 15, 19, 21, 20, 29, 33, 34, 32});
  if (peaks) {
    mPeakList = std::make_unique<TPeakList>();
    std::vector<ColumnPosition> positions;
    for (int i = peaks->NumberOfPeaks() - 1; i >= 0; --i)
      if (TPeak* peak = peaks->GetPeak(i)) mPeakList->AddPeak(*peak);
    for (int i = 0; i < mPeakList->NumberOfPeaks(); ++i)
      positions.push_back({float(mPeakList->GetPeak(i)->x), float(mPeakList->GetPeak(i)->y)});
    mAnalysis.SetPositions(std::move(positions));
  }
  if (!mPeakList || mPeakList->NumberOfPeaks() == 0) DisableControl(6);
  setUpPlot();
  TPropagateColumnsWidget& w = *mColumnsWidget;
  w.mHomeXMin = w.mXMin = 0.4f, w.mHomeXMax = w.mXMax = 1.4f;
  w.mHomeYMin = w.mYMin = -0.2f, w.mHomeYMax = w.mYMax = 0.8f;
  SetWindowTitle("Analyze Wave Propagation at Peak Positions");
  SetupMenuCallBacks();
}

// The form, the wave and the analysis settings both windows start from.
void TPropagateColumnsWindow::setUp(TImage* wave) {
  buildForm();
  if (wave) mAnalysis.SetWave(wave);
  // The analysis settings of a window the script builds.
  mAnalysis.mLogProgress = true;
  mAnalysis.mTargetChiSquare = 1e-5f;
  mAnalysis.mFitMethod = 1;
  mAnalysis.mMaxIterations = 1000000;
  mAnalysis.mGamma = 1.0f;
  setMappings();
}

// The graph style controls and the plot with its click-to-set.
void TPropagateColumnsWindow::setUpPlot() {
  mGraphProperties = PropagationCurveProperties(true);
  connect(findChild<QLineEdit*>(QStringLiteral("graphStylePointSize")), &QLineEdit::textEdited, this,
          &TPropagateColumnsWindow::pointSizeChanged);
  SetControlValue(41, 1);
  SetControlValue(44, 1);
  SetControlValue(47, mGraphProperties.mMarkersFilled);
  SetDialogItemText(48, QString::asprintf("%d", int(mGraphProperties.mMarkerSize)));

  mColumnsWidget = new TPropagateColumnsWidget(this);
  mColumnsWidget->setObjectName(QStringLiteral("columnsWidget"));
  mColumnsWidget->mCurveProperties = mGraphProperties;
  setCentralWidget(mColumnsWidget);
  if (mAnalysis.Wave()) mColumnsWidget->SetImage(const_cast<TImage*>(mAnalysis.Wave()), false);
  mColumnsWidget->SetAnalysis(&mAnalysis, &mSwitches);
  // Click to Set: the next press in the plot is the estimate of the common
  // point.
  mColumnsWidget->onPlotPress = [this](double x, double y) { return mControls.TakeClickedEstimate(x, y); };
}

bool TPropagateColumnsWindow::ListenToMessage(TMessage& message) {
  if (message.id != kDeletePeakMessage && message.id != kSelectPeakMessage) return false;
  const int index = message.data ? *static_cast<int*>(message.data) : -1;
  if (message.id == kSelectPeakMessage) {
    mSelectedPeak = index;
  } else if (index >= 0 && index < mAnalysis.NumPeaks() && mAnalysis.RemovePeak(index)) {
    // The sender's list has dropped the peak already; the window's copy
    // drops the same entry.
    if (mPeakList && index < mPeakList->NumberOfPeaks()) mPeakList->RemovePeak(index);
    mSelectedPeak = -1;
  }
  if (mColumnsWidget) mColumnsWidget->update();
  return true;
}

TPropagateColumnsWindow::~TPropagateColumnsWindow() {
  if (mColumnsWidget) {
    mColumnsWidget->SetAnalysis(nullptr, nullptr);
    mColumnsWidget->SetImage(nullptr, false);
  }
}

void TPropagateColumnsWindow::buildForm() {
  resize(1124, 913);
  setWindowTitle(QStringLiteral("Analyze Wave Propagation at Peak Positions"));
  statusBar();
  auto* dock = new QDockWidget(this);
  dock->setObjectName(QStringLiteral("dockWidget"));
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  dock->setFixedWidth(310);
  dock->setMinimumHeight(886);
  auto* contents = new QWidget(dock);
  auto* column = new QVBoxLayout(contents);

  auto* propagate = new QGroupBox(QStringLiteral("Propagate Wave at Peak Positions"));
  auto* pf = new QFormLayout(propagate);
  pf->addRow(QStringLiteral("Voltage [kV]"), NamedField("voltage", "300"));
  pf->addRow(QStringLiteral("Sampling [Å/px]"), NamedField("sampling", "0.2"));
  pf->addRow(QStringLiteral("Num Steps"), NamedField("numSteps", "1"));
  pf->addRow(QStringLiteral("Focus Step [Å]"), NamedField("focusStep", "1"));
  pf->addRow(QStringLiteral("Radius to Average Peak Values"), NamedField("averageRadius", "2"));
  pf->addRow(NamedButton<QCheckBox>("plotPeakData", "Plot All Peak Data"));
  auto* sides = new QHBoxLayout;
  auto* one = NamedButton<QRadioButton>("singleSided", "Steps to one side");
  auto* both = NamedButton<QRadioButton>("twoSided", "Steps to +/-");
  auto* sideGroup = new QButtonGroup(propagate);
  sideGroup->addButton(one), sideGroup->addButton(both);
  sides->addWidget(one), sides->addWidget(both);
  pf->addRow(sides);
  pf->addRow(NamedButton<QToolButton>("propagateWave", "Propagate Wave", true));
  pf->addRow(NamedField("status", "-", true));
  column->addWidget(propagate);

  auto* analyze = new QGroupBox(QStringLiteral("Analyze Wave at Peak Positions"));
  analyze->setObjectName(QStringLiteral("analyzeWave"));
  auto* af = new QVBoxLayout(analyze);
  auto* fitting = new QGroupBox(QStringLiteral("Fitting Parameters"));
  auto* ff = new QFormLayout(fitting);
  ff->addRow(QStringLiteral("Max # of Iterations"), NamedField("maxIterations", "300"));
  ff->addRow(QStringLiteral("Iteration Step Gamma"), NamedField("gamma", "300"));
  ff->addRow(QStringLiteral("Stop for dChiSq/ChiSq <"), NamedField("targetQhiSquare", "300"));
  af->addWidget(fitting);
  auto* circles = new QHBoxLayout;
  circles->addWidget(NamedButton<QToolButton>("fitCircles", "Fit Circles", true));
  auto* m1 = NamedButton<QRadioButton>("method1", "Method1");
  auto* m2 = NamedButton<QRadioButton>("method2", "Method 2");
  auto* methodGroup = new QButtonGroup(analyze);
  methodGroup->addButton(m1), methodGroup->addButton(m2);
  circles->addWidget(m1), circles->addWidget(m2);
  af->addLayout(circles);
  af->addWidget(NamedButton<QPushButton>("createHistogram", "Create Histogram of Circle Radii"));
  auto* grid = new QGridLayout;
  grid->addWidget(NamedButton<QPushButton>("plotFocusSeparations", "Plot Focus Separations"), 0, 0);
  grid->addWidget(NamedButton<QPushButton>("fitCosines", "Fit Cosines"), 0, 1);
  grid->addWidget(NamedButton<QPushButton>("fitCommonPoint", "Fit Comm. Pt to cosines"), 1, 0);
  grid->addWidget(NamedButton<QPushButton>("fitToCommonPoint", "Fit To Comm Pt"), 1, 1);
  af->addLayout(grid);
  af->addWidget(NamedButton<QCheckBox>("showOnlyFittedPeaks", "Show Only Cosine Fitted Peaks"));
  auto* point = new QHBoxLayout;
  point->addWidget(NamedButton<QToolButton>("setCommonPoint", "Click to Set", true));
  point->addWidget(NamedField("commonPoint", "300", true));
  af->addLayout(point);
  auto* pointButtons = new QGridLayout;
  pointButtons->addWidget(NamedButton<QPushButton>("setToOneZero", "Set to 1,0"), 0, 0);
  pointButtons->addWidget(NamedButton<QPushButton>("findCommonPoint", "Find Common Point"), 0, 1);
  pointButtons->addWidget(NamedButton<QPushButton>("setToEstimate", "Set To Estimate"), 1, 0);
  pointButtons->addWidget(NamedButton<QToolButton>("fitToCommonPoint2", "Fit To Common Point", true), 1, 1);
  pointButtons->addWidget(NamedButton<QPushButton>("fitCenterCircle", "Fit Center Circle"), 2, 0);
  pointButtons->addWidget(NamedButton<QPushButton>("findFocusVariation", "Find Focus Variation"), 2, 1);
  pointButtons->addWidget(NamedButton<QPushButton>("createFocusPlot", "Create Focus Plot"), 3, 0);
  pointButtons->addWidget(NamedButton<QPushButton>("saveFittedData", "Save Fitted Data..."), 3, 1);
  af->addLayout(pointButtons);
  auto* switches = new QGridLayout;
  switches->addWidget(NamedButton<QCheckBox>("showCommonPoint", "Show Common Point"), 0, 0);
  switches->addWidget(NamedButton<QCheckBox>("showCenterCircle", "Show Center Circle"), 0, 1);
  switches->addWidget(NamedButton<QCheckBox>("showCentersOnly", "Show Centers Only"), 1, 0);
  switches->addWidget(NamedButton<QCheckBox>("showDiagonals", "Show Diagonals"), 1, 1);
  switches->addWidget(NamedButton<QCheckBox>("logProgress", "Log Progress"), 2, 0);
  switches->addWidget(NamedButton<QCheckBox>("showCircles", "Show Circles"), 2, 1);
  switches->addWidget(NamedButton<QCheckBox>("useClickedEstimate", "Use Clicked Estimate"), 3, 0);
  switches->addWidget(NamedButton<QCheckBox>("showInitialEstimates", "Show Initial Estimates"), 3, 1);
  af->addLayout(switches);
  column->addWidget(analyze);

  auto* style = new QGroupBox(QStringLiteral("Graph Style"));
  auto* sf = new QGridLayout(style);
  auto* lineGroup = new QButtonGroup(style);
  auto* markGroup = new QButtonGroup(style);
  const char* lines[][2] = {{"graphStyleLine", "Line"}, {"graphStylePoint", "Points"}, {"graphStylePointLine", "Points + Line"}};
  const char* marks[][2] = {{"graphStyleSquares", "Squares"}, {"graphStyleCrosses", "Crosses"}, {"graphStyleCircles", "Circles"}};
  for (int i = 0; i < 3; ++i) {
    auto* l = NamedButton<QRadioButton>(lines[i][0], lines[i][1]);
    auto* m = NamedButton<QRadioButton>(marks[i][0], marks[i][1]);
    lineGroup->addButton(l), markGroup->addButton(m);
    sf->addWidget(l, i, 0), sf->addWidget(m, i, 1);
  }
  sf->addWidget(NamedButton<QCheckBox>("graphStyleDrawFilled", "Draw Filled"), 3, 0);
  auto* size = new QHBoxLayout;
  size->addWidget(new QLabel(QStringLiteral("Point Size")));
  size->addWidget(NamedField("graphStylePointSize", "2"));
  sf->addLayout(size, 3, 1);
  column->addWidget(style);
  column->addStretch(1);
  dock->setWidget(contents);
  addDockWidget(Qt::RightDockWidgetArea, dock);
}

void TPropagateColumnsWindow::setMappings() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  for (const Item& item : kItems) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(item.name));
    if (!control) {
      Report("Did not find GUI Item\n");
      return;
    }
    mControlMapper->setMapping(control, item.id);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
  connect(this, &TWindow::clicked, this, [this](int item) { handleCommand(item); });
}

QWidget* TPropagateColumnsWindow::Control(int item) const { return qobject_cast<QWidget*>(ControlFor(item)); }

void TPropagateColumnsWindow::enable(std::initializer_list<int> items) {
  for (int i : items) EnableControl(i);
}

void TPropagateColumnsWindow::disable(std::initializer_list<int> items) {
  for (int i : items) DisableControl(i);
}

// The fitting fields take positive numbers only (a whole one for the
// iterations); another text is named in a message and the command not run.
bool TPropagateColumnsWindow::readFitSettings() {
  QString iterations, gamma, target;
  GetDialogItemText(11, iterations);
  GetDialogItemText(12, gamma);
  GetDialogItemText(13, target);
  const std::optional<int> n = WholeNumberOfText(iterations);
  if (!n || *n <= 0) {
    PutMessage(QStringLiteral("Max # of Iterations must be a positive whole number, not \"%1\"").arg(iterations));
    return false;
  }
  const std::optional<double> g = NumberOfText(gamma), t = NumberOfText(target);
  if (!g || !(*g > 0.0)) {
    PutMessage(QStringLiteral("Iteration Step Gamma must be a positive number, not \"%1\"").arg(gamma));
    return false;
  }
  if (!t || !(*t > 0.0)) {
    PutMessage(QStringLiteral("Stop for dChiSq/ChiSq < must be a positive number, not \"%1\"").arg(target));
    return false;
  }
  mAnalysis.mMaxIterations = *n;
  mAnalysis.mGamma = float(*g);
  mAnalysis.mTargetChiSquare = float(*t);
  mAnalysis.mFitMethod = GetControlValue(16) ? 1 : 2;
  return true;
}

void TPropagateColumnsWindow::showPoint(const ComplexPlanePoint& point) { mControls.ShowPoint(point); }

bool TPropagateColumnsWindow::handleCommand(int item) {
  if (item < 0 || item > 48) {
    if (item == int(FourCharCode("dg40"))) return true;
    return TWindow::handleCommand(item);
  }
  // Nothing runs inside a running calculation (its event processing
  // delivers the clicks); the controls say so by being disabled.
  if (mAnalysis.Running()) return true;
  if (!readFitSettings()) return true;
  TColumnPropagation& a = mAnalysis;
  const ComplexPlanePoint unset;
  switch (item) {
  case 6: {
    SetControlValue(6, 1);
    ColumnSeriesSettings s;
    QString text;
    GetDialogItemText(2, text);
    s.numSteps = int(FieldNumber(text));
    GetDialogItemText(3, text);
    s.focusStep = FieldNumber(text);
    GetDialogItemText(0, text);
    s.voltage = FieldNumber(text);
    GetDialogItemText(1, text);
    s.sampling = FieldNumber(text);
    s.twoSided = a.mTwoSided;
    // The plot starts unpanned, where the image view may have left the
    // drawing area zoomed.
    if (a.PropagateColumns(s)) ResetPanAndZoom();
    SetControlValue(6, 0);
    mSwitches.showCenterCircle = mSwitches.showCentersOnly = false;
    a.mCommonPointEstimate = a.mSpecifiedCommonPoint = unset;
    // The analysis group of a window built on a peak list opens once there
    // are values.
    if (a.Propagated()) enable({10});
    enable({14});
    disable({26, 32, 28, 30, 31, 34, 29, 33, 36});
    SetControlValue(33, 0), SetControlValue(34, 0);
    break;
  }
  case 7:
  case 8:
    a.mTwoSided = item == 8;
    gPropagateColumnsRecord.twoSided = a.mTwoSided;
    return true;
  case 14:
    SetControlValue(14, 1);
    a.FitCircles();
    SetControlValue(14, 0);
    a.mCommonPointEstimate = a.mSpecifiedCommonPoint = unset;
    mColumnsWidget->mCurveProperties.mGraphStyle = kGraphPoints;
    SetDialogItemText(24, "");
    enable({26, 29, 15, 19, 21, 20});
    disable({30, 31, 28});
    SetControlValue(42, 1);
    break;
  case 19: a.FitPeakSeparationsToCosines(); break;
  case 21: a.FitCosineFittedPeaksToCommonPoint(); break;
  case 26:
    a.mUseSpecifiedEstimate = GetControlValue(39) != 0;
    a.FindCommonPoint();
    showPoint(a.mCommonPoint);
    enable({28, 32});
    disable({30});
    break;
  case 28:
    SetControlValue(28, 1);
    a.FitToCommonPoint();
    SetControlValue(28, 0);
    a.mCommonPointEstimate = a.mSpecifiedCommonPoint = unset;
    mSwitches.showCenterCircle = mSwitches.showCentersOnly = false;
    enable({30});
    disable({14, 26, 27, 33, 34});
    SetControlValue(39, 0), SetControlValue(33, 0), SetControlValue(34, 0);
    break;
  case 29:
    a.FitCircleToCenters();
    mSwitches.showCenterCircle = true, mSwitches.showCentersOnly = false;
    enable({33, 34});
    SetControlValue(33, 1), SetControlValue(34, 0);
    break;
  case 41: mColumnsWidget->mCurveProperties.mGraphStyle = kGraphLine; break;
  case 42: mColumnsWidget->mCurveProperties.mGraphStyle = kGraphPoints; break;
  case 43: mColumnsWidget->mCurveProperties.mGraphStyle = kGraphPointsLine; break;
  case 44: mColumnsWidget->mCurveProperties.mPointStyle = 0; break;
  case 45: mColumnsWidget->mCurveProperties.mPointStyle = 1; break;
  case 46: mColumnsWidget->mCurveProperties.mPointStyle = 2; break;
  case 47: mColumnsWidget->mCurveProperties.mMarkersFilled = GetControlValue(47) != 0; break;
  default:
    switch (mControls.Run(item)) {
    case PropagationAnalysisControls::Outcome::NotShared: return TWindow::handleCommand(item);
    case PropagationAnalysisControls::Outcome::Done: return true;
    case PropagationAnalysisControls::Outcome::Repaint: break;
    }
  }
  mColumnsWidget->update();
  if (mCloseRequested) QTimer::singleShot(0, this, &QWidget::close);
  return true;
}

void TPropagateColumnsWindow::pointSizeChanged(const QString& text) {
  bool ok = false;
  const long long size = text.trimmed().toLongLong(&ok, 10);
  if (!ok || size < 1 || size > 2147483647LL) return;
  mGraphProperties.mMarkerSize = int16_t(size);
  mColumnsWidget->mCurveProperties.mMarkerSize = int16_t(size);
  mColumnsWidget->update();
}

void TPropagateColumnsWindow::ResetPanAndZoom() {
  mColumnsWidget->mMagnification = 1.0;
  mColumnsWidget->mOriginX = mColumnsWidget->mOriginY = 0.0;
  mColumnsWidget->mXMin = mAnalysis.mMinReal, mColumnsWidget->mXMax = mAnalysis.mMaxReal;
  mColumnsWidget->mYMin = mAnalysis.mMinImag, mColumnsWidget->mYMax = mAnalysis.mMaxImag;
  mColumnsWidget->update();
}

void TPropagateColumnsWindow::closeEvent(QCloseEvent* event) {
  if (mAnalysis.Running()) {
    mCloseRequested = true;
    event->ignore();
    return;
  }
  TWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------
// What the analysis shows

void TPropagateColumnsWindow::setStatus(const QString& text) { SetDialogItemText(9, text); }

void TPropagateColumnsWindow::openProgress(const QString& title) { OpenProgressDialog(title, QString(), this); }

void TPropagateColumnsWindow::setProgress(int percent) {
  if (gProgressDialog) gProgressDialog->ShowProgress(float(percent), nullptr, -1.0);
}

void TPropagateColumnsWindow::closeProgress() { CloseProgressDialog(); }


void TPropagateColumnsWindow::repaintPlot() {
  if (mColumnsWidget) mColumnsWidget->update();
}

int TPropagateColumnsWindow::plotWidth() const {
  const TRect r = mColumnsWidget ? mColumnsWidget->PlotRect() : TRect();
  return r.right - r.left;
}

int TPropagateColumnsWindow::plotHeight() const {
  const TRect r = mColumnsWidget ? mColumnsWidget->PlotRect() : TRect();
  return r.bottom - r.top;
}

void TPropagateColumnsWindow::setPlotRanges(const float (&home)[4], const float (&view)[4]) {
  if (!mColumnsWidget) return;
  TPropagateColumnsWidget& w = *mColumnsWidget;
  w.mHomeXMin = home[0], w.mHomeXMax = home[1], w.mHomeYMin = home[2], w.mHomeYMax = home[3];
  w.mXMin = view[0], w.mXMax = view[1], w.mYMin = view[2], w.mYMax = view[3];
}

bool TPropagateColumnsWindow::optionKeyDown() const { return EngineOptionKeyDown(); }

void TPropagateColumnsWindow::openLog() { OpenLogWindow(); }

void TPropagateColumnsWindow::showGraph(TImage* image, const QString& title) {
  auto* graph = new TGraphWindow(image);
  graph->SetWindowTitle(title);
  graph->show();
}
