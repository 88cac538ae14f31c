#include "analysis/ui/TBackPropagateTomographyWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "analysis/reconstruction/WavePropagation.h"
#include "core/drawing/Colors.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/SaveFileChooser.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"
#include "gui/DialogHelpers.h"
#include "gui/TImageControlWindow.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "gui/FormWidgets.h"
#include "image/TImage3D.h"
#include "display/view3d/TBigBangObject.h"
#include "image/TSectionImage.h"
#include "image/TSelection.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/ui/dialogs/PeakHistograms.h"

TPropagateWaveRecord gPropagateWaveRecord;

namespace {

constexpr const char* kNoVolumeMessage =
    "Unable to allocate the 3D volume. You will not be able to  continue. Please close the window";

// Option held for a mouse gesture: Alt, or Control, which stands for it.
bool OptionHeld(Qt::KeyboardModifiers m) { return (m & Qt::AltModifier) || (m & Qt::ControlModifier); }

// The leading decimal number of a text, 0 without one.
float LeadingNumber(const QString& text) {
  const QByteArray latin = text.trimmed().toLatin1();
  char* end = nullptr;
  const double v = std::strtod(latin.constData(), &end);
  return end == latin.constData() ? 0.0f : float(v);
}

std::vector<TPeak3D*> PeaksOf(TListArray<TPeak3D>* list) {
  std::vector<TPeak3D*> peaks;
  for (long long i = 0; list && i < list->count; ++i)
    if (TPeak3D* p = list->GetObject(int(i))) peaks.push_back(p);
  return peaks;
}

// The value of a complex voxel under a display mode.
float ComplexValue(float re, float im, int mode) {
  switch (mode) {
  case kPhase: return std::atan2(im, re);
  case kIntensity: return re * re + im * im;
  case kRealPart: return re;
  case kImaginaryPart: return im;
  default: return std::sqrt(re * re + im * im);
  }
}

// A section image, drawn stretched over the whole height of its narrow
// view (39 × 718 pixels) whatever the number of planes.
TImage* NewSectionImage(int height) {
  std::vector<float> zeros(size_t(kCrossSectionWidth) * size_t(std::max(height, 1)), 0.0f);
  auto* section = new TImage(kCrossSectionWidth, std::max(height, 1), zeros.data(), 90.0f, FloatData);
  section->mCorrectAspect = true;
  section->mPhysicalWidth = float(kCrossSectionWidth);
  section->mPhysicalHeight = float(kCrossSectionWidth) * 718.0f / 39.0f;
  return section;
}

} // namespace

// ---------------------------------------------------------------------------
// Cross-section view

TCrossSectionImageWidget::TCrossSectionImageWidget(QWidget* parent) : TImageWidget(parent) {}

int TCrossSectionImageWidget::MarkerRow() const {
  const QRect r = ImageRect();
  TImage3D* volume = mWindow ? mWindow->PropagatedWave() : nullptr;
  const int planes = volume ? std::max(volume->depth, 1) : 1;
  const int plane = mPoint.z != -1.0 ? Nearest(mPoint.z) : mCurrentPlane;
  return r.top() + Nearest(double(plane) * (r.bottom() - r.top() + 1) / planes);
}

void TCrossSectionImageWidget::paintEvent(QPaintEvent* event) {
  TImageWidget::paintEvent(event);
  if (!GetImage() || !mWindow || !mWindow->PropagatedWave()) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::red, 2));
  const QRect r = ImageRect();
  const int row = MarkerRow();
  painter.drawLine(r.left(), row, r.right(), row);
}

void TCrossSectionImageWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---------------------------------------------------------------------------
// Central view

TBackPropagateTomographyWidget::TBackPropagateTomographyWidget(TBackPropagateTomographyWindow* window)
    : TImageWidget(window), mWindow(window) {}

void TBackPropagateTomographyWidget::SetPeaks(TListArray<TPeak3D>* peaks) {
  mPeaks = peaks;
  mSelectedPeak = nullptr;
}

void TBackPropagateTomographyWidget::syncFlags() {
  TImage3D* volume = GetVolume();
  if (!volume || !mWindow) return;
  mShowPeaks = mWindow->GetControlValue(17) != 0;
  mShowPeaksAtCurrentDepth = mWindow->ShowPeaksAtCurrentDepth();
  volume->showPeaks = mShowPeaks;
  volume->showPeaksAtCurrentDepthOnly = mShowPeaksAtCurrentDepth;
}

void TBackPropagateTomographyWidget::paintEvent(QPaintEvent* event) {
  if (TImage3D* volume = GetVolume(); volume && mWindow) {
    if (mWindow->GetControlValue(25)) volume->peakColor = RGBred, volume->selectedPeakColor = RGBgreen;
    else if (mWindow->GetControlValue(26)) volume->peakColor = RGBred, volume->selectedPeakColor = RGBred;
    else if (mWindow->GetControlValue(27)) volume->peakColor = RGBwhite, volume->selectedPeakColor = RGBgreen;
    syncFlags();
  }
  TImageWidget::paintEvent(event);
  drawPeaks();
}

// The view shows a copy of the plane, so it draws the volume's peaks over
// it itself: a cross at each (of the shown plane only, when so set) and a
// frame around the selected one.
void TBackPropagateTomographyWidget::drawPeaks() {
  TImage3D* volume = GetVolume();
  if (!volume || !mPeaks || !mShowPeaks || !GetShownImage()) return;
  QPainter painter(this);
  painter.setClipRect(ImageRect());
  const QColor cross = ToQColor(&volume->peakColor);
  const QColor frame = ToQColor(&volume->selectedPeakColor);
  for (TPeak3D* p : PeaksOf(mPeaks)) {
    if (mShowPeaksAtCurrentDepth && Nearest(p->z) != volume->currentPosition) continue;
    FPoint at{double(Nearest(p->x)), double(Nearest(p->y))};
    ImageToWindowPoint(at);
    const int x = Nearest(at.x), y = Nearest(at.y);
    painter.setPen(QPen(cross, 2));
    painter.drawLine(x - 3, y, x + 3, y);
    painter.drawLine(x, y - 3, x, y + 3);
    if (p->selected || p == mSelectedPeak) {
      painter.setPen(QPen(frame, 3));
      painter.drawRect(x - 6, y - 6, 12, 12);
    }
  }
}

void TBackPropagateTomographyWidget::unselect() {
  if (!mSelectedPeak) return;
  mSelectedPeak->selected = false;
  mSelectedPeak = nullptr;
  Q_EMIT selectedPeak(nullptr);
}

void TBackPropagateTomographyWidget::mousePressEvent(QMouseEvent* event) {
  TImageWidget::mousePressEvent(event);
  if (GetCurrentTool() != 0) return;
  if (TImage* shown = GetShownImage()) DrawImageDisplaySettings(shown);
  // A press acts on the peaks as the window's boxes say now, painted or not.
  syncFlags();
  TImage3D* volume = GetVolume();
  if (!mShowPeaks || !mPeaks || !volume) return;
  const QPoint click(Nearest(event->position().x()), Nearest(event->position().y()));
  const Qt::KeyboardModifiers m = event->modifiers();
  const bool option = OptionHeld(m);
  if (option && (m & Qt::ShiftModifier)) {
    addPeakNear(click);
    update();
    return;
  }
  const std::vector<TPeak3D*> peaks = PeaksOf(mPeaks);
  for (size_t i = 0; i < peaks.size(); ++i) {
    TPeak3D* p = peaks[i];
    if (mShowPeaksAtCurrentDepth && Nearest(p->z) != volume->currentPosition) continue;
    FPoint at{p->x, p->y};
    ImageToWindowPoint(at);
    const int x = Nearest(at.x), y = Nearest(at.y);
    if (click.x() < x - 6 || click.x() > x + 6 || click.y() < y - 6 || click.y() > y + 6) continue;
    if (option) {
      if (p == mSelectedPeak) mSelectedPeak = nullptr;
      mPeaks->DeleteObject(p);
      update();
      break;
    }
    if (p == mSelectedPeak) {
      p->selected = false;
      mSelectedPeak = nullptr;
      Q_EMIT selectedPeak(nullptr);
      update();
      return;
    }
    if (mSelectedPeak) mSelectedPeak->selected = false;
    p->selected = true;
    mSelectedPeak = p;
    p->x = Nearest(p->x), p->y = Nearest(p->y), p->z = Nearest(p->z);
    Report(QString::asprintf("Peak # %d at (%.2f,%.2f,%.2f) Value = %.2f\n", int(i) + 1, p->x, p->y, p->z,
                             double(p->value)));
    mSelectedPoint = FPoint3D(p->x, p->y, p->z);
    Q_EMIT selectedPeak(p);
    update();
    return;
  }
  unselect();
  update();
}

void TBackPropagateTomographyWidget::addPeakNear(const QPoint& click) {
  TImage3D* volume = GetVolume();
  if (!volume || !volume->array) return;
  FPoint at{double(click.x()), double(click.y())};
  WindowToImagePoint(at);
  mSelectedPeak = nullptr;
  const TArray3D& a = *volume->array;
  const int mode = GetShownImage() ? GetShownImage()->mComplexDisplayMode : kModulus;
  float best = -1e20f;
  FPoint3D bestAt(at.x, at.y, volume->currentPosition);
  for (int dz = -4; dz <= 4; ++dz) {
    const int p = volume->currentPosition + dz;
    if (p < 0 || p >= a.nz) continue;
    for (int dy = -4; dy <= 4; ++dy) {
      const double y = at.y + dy;
      if (y < 0 || y > a.ny - 1) continue;
      for (int dx = -4; dx <= 4; ++dx) {
        const double x = at.x + dx;
        if (x < 0 || x > a.nx - 1) continue;
        float v;
        if (a.isComplex) {
          const int64_t i = VoxelIndex(a, int(x), int(y), p);
          v = ComplexValue(a.data[2 * i], a.data[2 * i + 1], mode);
        } else {
          v = a.GetVoxelAmplitude(float(x), float(y), float(p));
        }
        if (v > best) best = v, bestAt = FPoint3D(x, y, p);
      }
    }
  }
  auto* peak = new TPeak3D(bestAt);
  peak->value = best;
  mPeaks->AddObject(peak);
  mSelectedPeak = peak;
  mSelectedPoint = bestAt;
  Q_EMIT selectedPeak(peak);
}

void TBackPropagateTomographyWidget::keyPressEvent(QKeyEvent* event) {
  TImage3D* volume = GetVolume();
  const int key = event->key();
  const bool forward = key == Qt::Key_Up || key == Qt::Key_Right;
  const bool back = key == Qt::Key_Down || key == Qt::Key_Left;
  // Without a selection to move, the arrows step through the planes
  // (Up and Right forward, Left and Down back, wrapping around).
  if (!volume || volume->depth < 1 || GetSelection() || (!forward && !back)) {
    TImageWidget::keyPressEvent(event);
    return;
  }
  const int plane = (volume->currentPosition + (forward ? 1 : volume->depth - 1)) % volume->depth;
  volume->SetCurrentPosition(plane);
  SetImage(volume, false);
  if (TImage* shown = GetShownImage()) DrawImageDisplaySettings(shown);
  update();
  Q_EMIT currentImageIndex(plane);
  event->accept();
}

void TBackPropagateTomographyWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  TImage3D* volume = GetVolume();
  if (!volume) return;
  try {
    auto* copy = new TImage3D(volume, nullptr);
    copy->SetName(QStringLiteral("BackProagatedExitWave"));
    copy->Display();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("copying the back-propagated exit wave"));
  }
}

void TBackPropagateTomographyWidget::peakClicked(FPoint3D point) {
  if (!mPeaks) {
    PutMessage("There are no peaks in the peaklist");
    return;
  }
  FPoint at{point.x, point.y};
  ImageToWindowPoint(at);
  const int x = Nearest(at.x), y = Nearest(at.y);
  for (TPeak3D* p : PeaksOf(mPeaks)) {
    FPoint q{p->x, p->y};
    ImageToWindowPoint(q);
    if (std::abs(Nearest(q.x) - x) > 4 || std::abs(Nearest(q.y) - y) > 4 || std::fabs(p->z - point.z) >= 5) continue;
    mSelectedPeak = p;
    p->x = Nearest(p->x), p->y = Nearest(p->y), p->z = Nearest(p->z);
    mSelectedPoint = FPoint3D(p->x, p->y, p->z);
    Q_EMIT selectedPeak(p);
    update();
    return;
  }
}

// ---------------------------------------------------------------------------
// Window: form and construction

namespace {

struct TomographyItem {
  const char* name;
  int id;
};
constexpr TomographyItem kTomographyItems[] = {
    {"voltage", 0},
    {"samplingX", 1},
    {"samplingY", 2},
    {"focusIncrement", 3},
    {"propagateStart", 4},
    {"propagateEnd", 5},
    {"propagatePhase", 7},
    {"savePropagatedWave", 8},
    {"zeroModulus", 9},
    {"analyzeSWave", 10},
    {"applyWilsonFilter", 11},
    {"wilsonFilterGMax", 12},
    {"minValue", 13},
    {"maxValue", 14},
    {"minPeakValue", 15},
    {"maxPeakValue", 16},
    {"showPeaks", 17},
    {"findPeaks", 18},
    {"showPeaksAtCurrentDepth", 19},
    {"peakModulus", 20},
    {"peakPhase", 21},
    {"peakReal", 22},
    {"peakImaginary", 23},
    {"analyzeTiltFromSelectedPeak", 24},
    {"grayscaleImagePalette", 25},
    {"rainbowImagePalette", 26},
    {"temperatureImagePalette", 27},
    {"createPeakHistogram", 28},
    {"display3DPeakMotif", 29},
    {"crossCorrelationThreshold", 30},
    {"crossCorrelationThresholdValue", 31},
    {"crossCorrelationThreshold3D", 32},
    {"ellipsoidRadius", 33},
    {"ellipsoidIntensityRange", 34},
    {"createModel", 35},
    {"createBigBangModel", 36},
    {"startingPlane", 37},
    {"endingPlane", 38},
    {"propagateGroupBox", 39},
    {"peakGroupBox", 40},
    {"displayGroupBox", 41},
};


} // namespace

void TBackPropagateTomographyWindow::buildForm() {
  resize(1173, 955);
  setMinimumHeight(950);
  setWindowTitle(QStringLiteral("Back-Propagation of Exit Wave"));
  statusBar();
  auto* dock = new QDockWidget(QStringLiteral("Analysis Parameters"), this);
  dock->setObjectName(QStringLiteral("analysisParameters"));
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  dock->setMinimumSize(395, 860);
  auto* contents = new QWidget(dock);
  auto* sides = new QHBoxLayout(contents);
  auto* column = new QVBoxLayout;
  sides->addLayout(column, 1);

  auto* propagate = new QGroupBox(QStringLiteral("Propagate (Negative is towards image plane)"));
  propagate->setObjectName(QStringLiteral("propagateGroupBox"));
  auto* pf = new QFormLayout(propagate);
  pf->addRow(QStringLiteral("Voltage [kV]"), NamedField("voltage", "300"));
  pf->addRow(QStringLiteral("Sampling X [Å/px]"), NamedField("samplingX", "0.2"));
  pf->addRow(QStringLiteral("Sampling Y [Å/px]"), NamedField("samplingY", "0.2"));
  pf->addRow(QStringLiteral("Focus Increment [Å]"), NamedField("focusIncrement", "1"));
  auto* range = new QHBoxLayout;
  range->addWidget(NamedField("propagateStart", "0"));
  range->addWidget(new QLabel(QStringLiteral("To")));
  range->addWidget(NamedField("propagateEnd", "1"));
  pf->addRow(QStringLiteral("Propagate [Å] : From"), range);
  pf->addRow(NamedButton<QCheckBox>("analyzeSWave", "Analyze S-Wave (Ψ-1) "));
  pf->addRow(NamedButton<QPushButton>("propagatePhase", "Back Propagate Wave"));
  column->addWidget(propagate);
  column->addWidget(NamedButton<QPushButton>("savePropagatedWave", "Save Back Propagated Wave..."));

  auto* peaks = new QGroupBox(QStringLiteral("Analyze Wave at Peak Positions"));
  peaks->setObjectName(QStringLiteral("peakGroupBox"));
  auto* kf = new QFormLayout(peaks);
  kf->addRow(NamedButton<QPushButton>("zeroModulus", "Zero Modulus if  -π < Phase(Ψ-1)  < 0"));
  auto* filter = new QHBoxLayout;
  filter->addWidget(NamedButton<QPushButton>("applyWilsonFilter", "Apply G-Square Wilson Filter"));
  filter->addWidget(new QLabel(QStringLiteral("gmax[Å]")));
  filter->addWidget(NamedField("wilsonFilterGMax", "1.5"));
  kf->addRow(filter);
  auto* limits = new QHBoxLayout;
  limits->addWidget(new QLabel(QStringLiteral("Min Image Value")));
  limits->addWidget(NamedField("minValue", "1.5", true));
  limits->addWidget(new QLabel(QStringLiteral("Max")));
  limits->addWidget(NamedField("maxValue", "1.5", true));
  kf->addRow(limits);
  auto* finding = new QGroupBox(QStringLiteral("Peak Finding Parameters"));
  auto* ff = new QFormLayout(finding);
  ff->addRow(QStringLiteral("Minimum Value of Peak"), NamedField("minPeakValue", "1.5"));
  ff->addRow(QStringLiteral("Maximum Value of Peak"), NamedField("maxPeakValue", "1.5"));
  kf->addRow(finding);
  kf->addRow(NamedButton<QCheckBox>("showPeaks", "Show Peak Positions"));
  kf->addRow(NamedButton<QPushButton>("findPeaks", "Find Maxima"));
  kf->addRow(NamedButton<QCheckBox>("showPeaksAtCurrentDepth", "Show only Peaks at current depth"));
  column->addWidget(peaks);

  auto* palettes = new QHBoxLayout;
  palettes->addWidget(NamedButton<QRadioButton>("grayscaleImagePalette", "Gray Scale"));
  palettes->addWidget(NamedButton<QRadioButton>("rainbowImagePalette", "Rainbow Pseudocolor"));
  palettes->addWidget(NamedButton<QRadioButton>("temperatureImagePalette", "Temperature"));
  column->addLayout(palettes);
  auto* note = new QLabel(QStringLiteral("Click Selects Nearest Peak (Option Click Deletes )"));
  note->setWordWrap(true);
  column->addWidget(note);

  auto* values = new QGridLayout;
  values->addWidget(new QLabel(QStringLiteral("Modulus")), 0, 0);
  values->addWidget(NamedField("peakModulus", "0", true), 0, 1);
  values->addWidget(new QLabel(QStringLiteral("Phase")), 0, 2);
  values->addWidget(NamedField("peakPhase", "0", true), 0, 3);
  values->addWidget(new QLabel(QStringLiteral("Real")), 1, 0);
  values->addWidget(NamedField("peakReal", "0", true), 1, 1);
  values->addWidget(new QLabel(QStringLiteral("Imag.")), 1, 2);
  values->addWidget(NamedField("peakImaginary", "0", true), 1, 3);
  column->addLayout(values);
  auto* motifRow = new QHBoxLayout;
  motifRow->addWidget(NamedButton<QPushButton>("createPeakHistogram", "Create Peak Histogram"));
  motifRow->addWidget(NamedButton<QPushButton>("display3DPeakMotif", "Display 3D Peak Motif"));
  column->addLayout(motifRow);
  auto* threshold = new QHBoxLayout;
  threshold->addWidget(NamedButton<QPushButton>("crossCorrelationThreshold", "Threshold"));
  threshold->addWidget(new QLabel(QStringLiteral("CC Threshold")));
  threshold->addWidget(NamedField("crossCorrelationThresholdValue", "0.8"));
  threshold->addWidget(NamedButton<QCheckBox>("crossCorrelationThreshold3D", "3D Volume"));
  column->addLayout(threshold);
  column->addWidget(NamedButton<QPushButton>("createModel", "Create Model From Peak Positions"));

  auto* bigBang = new QGroupBox(QStringLiteral("Big Bang Analysis"));
  bigBang->setObjectName(QStringLiteral("displayGroupBox"));
  auto* bf = new QFormLayout(bigBang);
  bf->addRow(QStringLiteral("Ellipsoid Radius [Å]"), NamedField("ellipsoidRadius", "1.5"));
  auto* share = new QHBoxLayout;
  share->addWidget(NamedField("ellipsoidIntensityRange", "1.5"));
  share->addWidget(new QLabel(QStringLiteral(" % of Intensity Range")));
  bf->addRow(QStringLiteral("Display"), share);
  bf->addRow(NamedButton<QPushButton>("createBigBangModel", "Create Big Bang Object"));
  column->addWidget(bigBang);

  auto* planes = new QGridLayout;
  planes->addWidget(new QLabel(QStringLiteral("Starting Plane")), 0, 0);
  auto* start = new QLabel(QStringLiteral("0"));
  start->setObjectName(QStringLiteral("startingPlane"));
  planes->addWidget(start, 0, 1);
  planes->addWidget(new QLabel(QStringLiteral("Å")), 0, 2);
  planes->addWidget(new QLabel(QStringLiteral("Ending Plane")), 1, 0);
  auto* end = new QLabel(QStringLiteral("0"));
  end->setObjectName(QStringLiteral("endingPlane"));
  planes->addWidget(end, 1, 1);
  planes->addWidget(new QLabel(QStringLiteral("Å")), 1, 2);
  column->addLayout(planes);
  column->addStretch(1);

  auto* sections = new QGridLayout;
  sections->addWidget(new QLabel(QStringLiteral("Modulus")), 0, 0);
  sections->addWidget(new QLabel(QStringLiteral("Phase")), 0, 1);
  mModulusCrossSection = new TCrossSectionImageWidget(contents);
  mModulusCrossSection->setObjectName(QStringLiteral("modulusCrossSection"));
  mPhaseCrossSection = new TCrossSectionImageWidget(contents);
  mPhaseCrossSection->setObjectName(QStringLiteral("phaseCrossSection"));
  for (TCrossSectionImageWidget* v : {mModulusCrossSection, mPhaseCrossSection}) {
    v->setFixedSize(39, 718);
  }
  sections->addWidget(mModulusCrossSection, 1, 0);
  sections->addWidget(mPhaseCrossSection, 1, 1);
  sections->setRowStretch(1, 1);
  sides->addLayout(sections);
  dock->setWidget(contents);
  addDockWidget(Qt::RightDockWidgetArea, dock);
}

void TBackPropagateTomographyWindow::setMappings() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  for (const TomographyItem& item : kTomographyItems) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(item.name));
    if (!control) continue;
    mControlMapper->setMapping(control, item.id);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
  connect(this, &TWindow::clicked, this, [this](int item) { handleCommand(item); });
}

void TBackPropagateTomographyWindow::readRecord() {
  const TPropagateWaveRecord& r = gPropagateWaveRecord;
  mFocusIncrement = r.focusIncrement;
  mSamplingX = r.samplingX, mSamplingY = r.samplingY;
  mVoltage = r.voltage;
  mStartPlane = r.propagateStart, mEndPlane = r.propagateEnd;
  mEllipsoidRadius = r.ellipsoidRadius, mEllipsoidIntensityRange = r.ellipsoidIntensityRange;
  mMinPeakValue = r.minPeakValue, mMaxPeakValue = r.maxPeakValue;
  mShowPeaks = true, mShowPeaksAtCurrentDepth = false;
}

void TBackPropagateTomographyWindow::construct() {
  buildForm();
  setMappings();
  readRecord();
  SetControlValue(17, mShowPeaks);
  SetControlValue(19, mShowPeaksAtCurrentDepth);
  SetControlValue(25, 1);
  DisableControl(28);
  // The Big Bang model needs peaks.
  DisableControl(36);
  mView = new TBackPropagateTomographyWidget(this);
  mView->setObjectName(QStringLiteral("tomographyView"));
  mView->setFocusPolicy(Qt::StrongFocus);
  setCentralWidget(mView);
  mView->AddListener(this);
  connectViews();
}

void TBackPropagateTomographyWindow::connectViews() {
  connect(mView, &TBackPropagateTomographyWidget::selectedPeak, this, &TBackPropagateTomographyWindow::peakSelected);
  mModulusCrossSection->mWindow = this;
  mPhaseCrossSection->mWindow = this;
  connect(mModulusCrossSection, &TCrossSectionImageWidget::clickedPeak, mView,
          &TBackPropagateTomographyWidget::peakClicked);
  connect(mView, &TImageWidget::currentImageIndex, this, &TBackPropagateTomographyWindow::imageIndexChanged);
}

TBackPropagateTomographyWindow::TBackPropagateTomographyWindow(TImage* wave, TPeakList*) : TWindow(nullptr) {
  SetWindowType(FourCharCode("BprT"));
  construct();
  mNumSteps = mFocusIncrement > 0.0f ? Nearest(std::fabs(mEndPlane - mStartPlane) / mFocusIncrement) : 0;
  if (wave) {
    mWave = new TImage(wave, nullptr);
    mSamplingX = mWave->mCalibrationX, mSamplingY = mWave->mCalibrationY;
    if (mWave->mCalibrationUnit == kNanometer) mSamplingX *= 10.0f, mSamplingY *= 10.0f;
    if (mWave->mCalibrationUnit == kAngstrom || mWave->mCalibrationUnit == kNanometer) {
      SetDialogItemText(1, QString::asprintf("%.5f", mSamplingX));
      SetDialogItemText(2, QString::asprintf("%.5f", mSamplingY));
    } else {
      mSamplingX = LeadingNumber(QStringLiteral("0.2")), mSamplingY = mSamplingX;
    }
  }
  SetDialogItemText(3, QString::asprintf("%.2f", mFocusIncrement));
  SetDialogItemText(5, QString::asprintf("%.0f", mEndPlane));
  SetDialogItemText(4, QString::asprintf("%.0f", mStartPlane));
  SetDialogItemText(0, QString::asprintf("%.1f", mVoltage));
  mGMax = 0.25f * std::min(0.5f / mSamplingX, 0.5f / mSamplingY);
  SetDialogItemText(12, QString::asprintf("%.2f", mGMax));
  SetControlValue(10, 1);
  SetDialogItemText(13, "");
  SetDialogItemText(14, "");
  SetDialogItemText(15, QString::asprintf("%.4f", mMinPeakValue));
  SetDialogItemText(16, QString::asprintf("%.4f", mMaxPeakValue));
  SetDialogItemText(33, QString::asprintf("%.2f", mEllipsoidRadius));
  SetDialogItemText(34, QString::asprintf("%.1f", mEllipsoidIntensityRange));
  for (int item : {8, 40, 19, 17, 24, 41, 29}) DisableControl(item);
  if (mWave) {
    mView->SetImage(mWave, false);
    DrawImageDisplaySettings(mWave);
  } else {
    disableAll();
  }
  SetWindowTitle("Back Propagation Tomography");
  SetupMenuCallBacks();
}

TBackPropagateTomographyWindow::TBackPropagateTomographyWindow(TImage3D* volume) : TWindow(nullptr) {
  SetWindowType(FourCharCode("BprT"));
  construct();
  connect(findChild<QLineEdit*>(QStringLiteral("focusIncrement")), &QLineEdit::textEdited, this,
          &TBackPropagateTomographyWindow::focusIncrementEdited);
  connect(findChild<QLineEdit*>(QStringLiteral("propagateStart")), &QLineEdit::textEdited, this,
          &TBackPropagateTomographyWindow::startingPlaneEdited);
  connect(findChild<QLineEdit*>(QStringLiteral("propagateEnd")), &QLineEdit::textEdited, this,
          &TBackPropagateTomographyWindow::endingPlaneEdited);
  SetWindowTitle("Back Propagation Tomography");
  try {
    if (!volume || !volume->array) throw std::bad_alloc();
    mPropagatedWave = new TImage3D(volume, nullptr);
  } catch (...) {
    mPropagatedWave = nullptr;
    PutMessage(kNoVolumeMessage);
    disableAll();
    return;
  }
  mNumSteps = mPropagatedWave->depth - 1;
  mEndPlane = mNumSteps * mFocusIncrement + mStartPlane;
  mPropagatedWave->SetCurrentPosition(0);
  mView->SetImage(mPropagatedWave, false);
  const float scale = mPropagatedWave->calibrationUnit == kNanometer ? 10.0f : 1.0f;
  mSamplingX = mPropagatedWave->samplingX * scale;
  mSamplingY = mPropagatedWave->samplingY * scale;
  mSamplingZ = std::fabs(mPropagatedWave->samplingZ) * scale;
  const bool calibrated =
      mPropagatedWave->calibrationUnit == kAngstrom || mPropagatedWave->calibrationUnit == kNanometer;
  mFocusIncrement = calibrated ? mSamplingZ : std::fabs(gPropagateWaveRecord.focusIncrement);
  if (!calibrated) mSamplingZ = mFocusIncrement;
  if (calibrated) {
    SetDialogItemText(1, QString::asprintf("%.5f", mSamplingX));
    SetDialogItemText(2, QString::asprintf("%.5f", mSamplingY));
  }
  getMinMaxValues();
  setMinMaxValues();
  mStartPlane = 0.0f;
  mEndPlane = mNumSteps * mFocusIncrement;
  SetDialogItemText(3, QString::asprintf("%.2f", mFocusIncrement));
  SetDialogItemText(4, QString::asprintf("%.2f", mStartPlane));
  SetDialogItemText(5, QString::asprintf("%.2f", mEndPlane));
  SetDialogItemText(0, QString::asprintf("%.1f", mVoltage));
  mGMax = 0.25f * std::min(0.5f / mSamplingX, 0.5f / mSamplingY);
  SetDialogItemText(12, QString::asprintf("%.2f", mGMax));
  SetDialogItemText(33, QString::asprintf("%.2f", mEllipsoidRadius));
  SetDialogItemText(34, QString::asprintf("%.1f", mEllipsoidIntensityRange));
  DisableControl(7);
  EnableControl(40);
  EnableControl(8);
  for (int item : {17, 19, 24, 29, 41}) DisableControl(item);
  mSectionPoint = FPoint3D(0.5 * mPropagatedWave->width, 0.5 * mPropagatedWave->height, 0);
  CreateCrossSectionModulus(mSectionPoint);
  SetDialogItemText(37, QString::asprintf("%.2f", mStartPlane));
  SetDialogItemText(38, QString::asprintf("%.2f", mEndPlane));
  if (mPropagatedWave->isComplex) {
    CreateCrossSectionPhase(mSectionPoint);
    SetControlValue(10, 0);
  } else {
    DisableControl(10);
    DisableControl(9);
  }
  showDisplaySettings();
  SetupMenuCallBacks();
}

TBackPropagateTomographyWindow::~TBackPropagateTomographyWindow() {
  // The views let go of what they show before it is deleted.
  if (mView) mView->SetImage(nullptr, false);
  if (mModulusCrossSection) mModulusCrossSection->SetImage(nullptr, false);
  if (mPhaseCrossSection) mPhaseCrossSection->SetImage(nullptr, false);
  delete mWave;
  delete mOriginalPropagatedWave;
  delete mPropagatedWave;
  delete mGSquareFilter;
  delete mModulusSection;
  delete mPhaseSection;
  delete mPeakMotif;
}

void TBackPropagateTomographyWindow::disableAll() {
  mUnusable = true;
  for (const TomographyItem& item : kTomographyItems) DisableControl(item.id);
}

float TBackPropagateTomographyWindow::fieldValue(int item) {
  QString text;
  GetDialogItemText(item, text);
  return LeadingNumber(text);
}

void TBackPropagateTomographyWindow::showDisplaySettings() {
  if (mPropagatedWave && mPropagatedWave->currentImage) DrawImageDisplaySettings(mPropagatedWave->currentImage);
  else if (mWave) DrawImageDisplaySettings(mWave);
}

// ---------------------------------------------------------------------------
// Commands

bool TBackPropagateTomographyWindow::handleCommand(int item) {
  if (mUnusable && item >= 0 && item <= 41) return true;
  switch (item) {
  case 7:
    if (!mWave) return true;
    if (mView) {
      mView->SetCurrentObject(nullptr);
      mView->DeleteSelection();
    }
    forgetPeaks();
    PropagateWave();
    if (mPropagatedWave) {
      EnableControl(8);
      EnableControl(9);
      EnableControl(40);
    }
    mView->update();
    showDisplaySettings();
    return true;
  case 8: {
    QString path;
    if (ChooseSaveFile("Save as MRC File:", "untitled.mrc", path, FourCharCode("MRC "))) SavePropagatedWave(path);
    return true;
  }
  case 9:
    if (!mPropagatedWave) return true;
    forgetPeaks();
    DisableControl(28);
    mView->DeleteSelection();
    SetModulusToZeroForNegativePhase();
    mView->update();
    showDisplaySettings();
    DisableControl(9);
    return true;
  case 10: setAnalyzeSWave(GetControlValue(10) != 0); return true;
  case 11: {
    if (!mPropagatedWave) return true;
    const float g = fieldValue(12);
    if (!(g > 0.0f)) {
      PutMessage("The g-max of the filter must be a positive number");
      return true;
    }
    if (!mGSquareFilter || g != mGMax) {
      mGMax = g;
      CreateGSquareFilter();
    }
    forgetPeaks();
    DisableControl(28);
    mView->DeleteSelection();
    ApplyGSquareFilter();
    mView->SetImage(mPropagatedWave, false);
    getMinMaxValues();
    setMinMaxValues();
    showDisplaySettings();
    return true;
  }
  case 17:
    mShowPeaks = GetControlValue(17) != 0;
    DoUpdate();
    mView->update();
    return true;
  case 18:
    findPeaks();
    for (int i : {19, 17, 41, 29, 35, 36, 28}) EnableControl(i);
    mView->update();
    return true;
  case 19:
    mShowPeaksAtCurrentDepth = GetControlValue(19) != 0;
    mView->update();
    return true;
  case 24: return true;
  case 25:
  case 26:
  case 27: applyPalette(item); return true;
  case 28: CreateHistogram(mPeaks); return true;
  case 29: DisplayPeakMotif(); return true;
  case 30: ThresholdPeaksWithMotif(); return true;
  case 35: CreateModel(); return true;
  case 36: CreateBigBangModel(); return true;
  default: return TWindow::handleCommand(item);
  }
}

void TBackPropagateTomographyWindow::forgetPeaks() {
  if (mPropagatedWave) mPropagatedWave->DeletePeaks();
  mPeaks = nullptr;
  if (mView) mView->SetPeaks(nullptr);
}

void TBackPropagateTomographyWindow::setPeaks(TListArray<TPeak3D>* peaks) {
  if (mPropagatedWave) mPropagatedWave->SetPeakList(peaks);
  mPeaks = peaks;
  mView->SetPeaks(peaks);
  mView->update();
}

void TBackPropagateTomographyWindow::PropagateWave() {
  if (!mWave) return;
  const float start = fieldValue(4), end = fieldValue(5), increment = fieldValue(3);
  const FocusRange range = FocusRangeOf(start, end, increment);
  if (!range.ok) {
    PutMessage(range.error);
    return;
  }
  const float sx = fieldValue(1), sy = fieldValue(2), kv = fieldValue(0);
  if (!(sx > 0.0f) || !(sy > 0.0f) || !(kv > 0.0f)) {
    PutMessage("The samplings and the voltage must be positive numbers");
    return;
  }
  std::unique_ptr<TImage3D> propagated;
  std::unique_ptr<TImage3D> original;
  try {
    propagated.reset(PropagateExitWave(mWave, start, end, float(range.step), kv, sx, sy));
    if (propagated) original = std::make_unique<TImage3D>(propagated.get(), nullptr);
  } catch (const std::bad_alloc&) {
    propagated.reset();
  }
  if (!propagated || !original) {
    PutMessage(OutOfMemoryText(QStringLiteral("back-propagating the exit wave"), 0));
    return;
  }
  mStartPlane = start, mEndPlane = end, mSamplingX = sx, mSamplingY = sy, mVoltage = kv;
  mNumSteps = range.steps;
  mFocusIncrement = float(range.increment);
  mSamplingZ = float(std::fabs(range.step));
  SetDialogItemText(3, QString::asprintf("%.2f", mFocusIncrement));
  // The old sections and 3-D wave go; the view shows the wave meanwhile.
  mModulusCrossSection->SetImage(nullptr, false);
  mPhaseCrossSection->SetImage(nullptr, false);
  delete mModulusSection;
  delete mPhaseSection;
  mModulusSection = mPhaseSection = nullptr;
  mView->SetImage(mWave, false);
  delete mPropagatedWave;
  delete mOriginalPropagatedWave;
  delete mPeakMotif;
  mPeakMotif = nullptr;
  mPropagatedWave = propagated.release();
  mOriginalPropagatedWave = original.release();
  mOriginalPropagatedWave->SetCurrentPosition(0);
  mDisplayMin = 100000.0f, mDisplayMax = -100000.0f;
  if (GetControlValue(10)) {
    *mPropagatedWave->array -= 1.0f;
    mPropagatedWave->ResetData();
  }
  mPropagatedWave->SetName(mWave->GetName());
  mPropagatedWave->SetCurrentPosition(0);
  mView->SetImage(mPropagatedWave, false);
  getMinMaxValues();
  setMinMaxValues();
  SetControlValue(25, 1);
  mSectionPoint.x = 0.5 * mPropagatedWave->width;
  mSectionPoint.y = 0.5 * mPropagatedWave->height;
  refreshSections();
  SetDialogItemText(37, QString::asprintf("%.2f", mStartPlane));
  SetDialogItemText(38, QString::asprintf("%.2f", mEndPlane));
}

void TBackPropagateTomographyWindow::refreshSections() {
  CreateCrossSectionModulus(mSectionPoint);
  CreateCrossSectionPhase(mSectionPoint);
  mView->update();
  mModulusCrossSection->update();
  mPhaseCrossSection->update();
}

bool TBackPropagateTomographyWindow::SavePropagatedWave(const QString& path) {
  TImage3D* written = mOriginalPropagatedWave ? mOriginalPropagatedWave : mPropagatedWave;
  if (!written) return false;
  if (!written->Save(path)) {
    PutMessage(QStringLiteral("Error writing %1").arg(path));
    return false;
  }
  return true;
}

void TBackPropagateTomographyWindow::setAnalyzeSWave(bool on) {
  if (!mPropagatedWave || !mOriginalPropagatedWave) return;
  const int plane = mPropagatedWave->currentPosition;
  *mPropagatedWave->array = *mOriginalPropagatedWave->array;
  if (on) *mPropagatedWave->array -= 1.0f;
  mPropagatedWave->ResetData();
  mPropagatedWave->SetCurrentPosition(plane);
  mView->SetImage(mPropagatedWave, false);
  getMinMaxValues();
  setMinMaxValues();
  refreshSections();
  EnableControl(9);
}

void TBackPropagateTomographyWindow::applyPalette(int item) {
  auto apply = [item](TImage* image) {
    if (!image) return;
    if (item == 25) SetGrayScalePalette(image);
    else if (item == 26) SetRainbowPalette(image);
    else SetBlackBodyPalette(image);
  };
  if (mPropagatedWave) {
    apply(mPropagatedWave->currentImage);
    apply(mModulusSection);
    apply(mPhaseSection);
  } else {
    apply(mWave);
  }
  mView->update();
  mModulusCrossSection->update();
  mPhaseCrossSection->update();
  showDisplaySettings();
}

// ---------------------------------------------------------------------------
// Filters, limits and sections

void TBackPropagateTomographyWindow::CreateGSquareFilter() {
  int w = 0, h = 0;
  if (mPropagatedWave) w = mPropagatedWave->width, h = mPropagatedWave->height;
  else if (mWave && mWave->GetArray()) w = mWave->GetArray()->Width(), h = mWave->GetArray()->Height();
  else {
    PutMessage("mWave does not exist");
    return;
  }
  // A filter of another size is made anew.
  if (mGSquareFilter && (mGSquareFilter->GetArray()->Width() != w || mGSquareFilter->GetArray()->Height() != h)) {
    delete mGSquareFilter;
    mGSquareFilter = nullptr;
  }
  if (!mGSquareFilter) mGSquareFilter = ::CreateGSquareFilter(w, h, mGMax, mSamplingX, mSamplingY);
  else FillGSquareFilter(mGSquareFilter, mGMax, mSamplingX, mSamplingY);
}

void TBackPropagateTomographyWindow::ApplyGSquareFilter() {
  if (!mPropagatedWave || !mGSquareFilter) return;
  const int plane = mPropagatedWave->currentPosition;
  ::ApplyGSquareFilter(mPropagatedWave, mGSquareFilter);
  mPropagatedWave->SetCurrentPosition(plane);
  refreshSections();
}

void TBackPropagateTomographyWindow::SetModulusToZeroForNegativePhase() {
  if (!mPropagatedWave) return;
  const int plane = mPropagatedWave->currentPosition;
  ::SetModulusToZeroForNegativePhase(mPropagatedWave);
  mPropagatedWave->SetCurrentPosition(plane);
  mView->SetImage(mPropagatedWave, false);
}

void TBackPropagateTomographyWindow::getMinMaxValues() {
  if (!mPropagatedWave || !mPropagatedWave->array) return;
  if (mPropagatedWave->isComplex) {
    mComplexExtrema = ComplexVolumeExtrema();
    mPropagatedWave->array->ComplexExtrema(mComplexExtrema);
  } else {
    mExtrema = VolumeExtrema();
    mPropagatedWave->array->Extrema(mExtrema);
  }
}

void TBackPropagateTomographyWindow::setMinMaxValues() {
  if (mPropagatedWave) {
    if (mPropagatedWave->isComplex) {
      TImage* shown = mView ? mView->GetShownImage() : nullptr;
      const int mode = shown ? shown->mComplexDisplayMode : kModulus;
      DisplayRangeOf(mComplexExtrema, mode, mDisplayMin, mDisplayMax);
    } else {
      mDisplayMin = float(mExtrema.minValue), mDisplayMax = float(mExtrema.maxValue);
    }
  } else if (mWave && mWave->GetArray()) {
    if (mWave->IsComplex()) {
      const int mode = mWave->mComplexDisplayMode;
      if (mode >= 1 && mode <= 5) {
        mDisplayMin = float(mWave->Min(ComplexImageDisplayMode(mode)));
        mDisplayMax = float(mWave->Max(ComplexImageDisplayMode(mode)));
      }
    } else {
      mDisplayMin = mWave->GetArray()->Min(static_cast<FRect*>(nullptr));
      mDisplayMax = mWave->GetArray()->Max(static_cast<FRect*>(nullptr));
    }
  }
  SetDialogItemText(13, QString::asprintf("%.3f", mDisplayMin));
  SetDialogItemText(14, QString::asprintf("%.3f", mDisplayMax));
  PeakLimitsOf(mDisplayMin, mDisplayMax, mMinPeakValue, mMaxPeakValue);
  SetDialogItemText(15, QString::asprintf("%.4f", mMinPeakValue));
  SetDialogItemText(16, QString::asprintf("%.4f", mMaxPeakValue));
}

void TBackPropagateTomographyWindow::CreateCrossSectionModulus(FPoint3D& point) {
  if (!mPropagatedWave) return;
  mSectionPoint = point;
  if (!mModulusSection) {
    mModulusSection = NewSectionImage(mPropagatedWave->depth);
    mModulusSection->SetName("Modulus");
    mModulusSection->SetWindow(this);
  }
  FillCrossSection(*mPropagatedWave, point, mModulusSection, false);
  mModulusSection->Update(true);
  mModulusCrossSection->SetImage(mModulusSection, false);
  mModulusCrossSection->mPoint = point;
  mModulusCrossSection->update();
}

void TBackPropagateTomographyWindow::CreateCrossSectionPhase(FPoint3D& point) {
  if (!mPropagatedWave || !mPropagatedWave->isComplex) return;
  if (!mPhaseSection) {
    mPhaseSection = NewSectionImage(mPropagatedWave->depth);
    mPhaseSection->SetName("Phase");
    mPhaseSection->SetWindow(this);
  }
  FillCrossSection(*mPropagatedWave, point, mPhaseSection, true);
  mPhaseSection->Update(true);
  mPhaseCrossSection->SetImage(mPhaseSection, false);
  mPhaseCrossSection->mPoint = point;
  mPhaseCrossSection->update();
}

// ---------------------------------------------------------------------------
// Peaks, motif and models

void TBackPropagateTomographyWindow::findPeaks() {
  if (!mPropagatedWave) return;
  mSamplingX = fieldValue(1), mSamplingY = fieldValue(2);
  mMinPeakValue = fieldValue(15), mMaxPeakValue = fieldValue(16);
  forgetPeaks();
  // The motif of the peaks before would no longer be theirs.
  delete mPeakMotif;
  mPeakMotif = nullptr;
  TListArray<TPeak3D>* found = nullptr;
  TSelection* selection = mView->GetSelection();
  if (selection) {
    TRect r(selection->selectionRect);
    try {
      std::unique_ptr<TImage3D> part(new TImage3D(mPropagatedWave, r));
      if (part->currentImage && mPropagatedWave->currentImage)
        part->currentImage->mComplexDisplayMode = mPropagatedWave->currentImage->mComplexDisplayMode;
      found = FindPeaks(part.get(), mMinPeakValue, mMaxPeakValue, nullptr);
      for (TPeak3D* p : PeaksOf(found)) p->x += r.left, p->y += r.top;
    } catch (...) {
      found = nullptr;
    }
  } else {
    found = FindPeaks(mPropagatedWave, mMinPeakValue, mMaxPeakValue, nullptr);
  }
  if (found) setPeaks(found);
  mView->update();
}

void TBackPropagateTomographyWindow::Find3DPeakMotif() {
  delete mPeakMotif;
  mPeakMotif = nullptr;
  mMotifDepth = 1.0f;
  if (!mPropagatedWave) return;
  TRect r;
  const TRect* rect = nullptr;
  if (TSelection* selection = mView->GetSelection()) {
    r = TRect(selection->selectionRect);
    rect = &r;
  }
  int used = 0;
  mPeakMotif = ::Find3DPeakMotif(*mPropagatedWave, mView->mPeaks, mSamplingX, mSamplingZ, mMotifDepth, rect, &used);
}

void TBackPropagateTomographyWindow::DisplayPeakMotif() {
  if (!mPropagatedWave) return;
  if (!mPeakMotif) Find3DPeakMotif();
  if (!mPeakMotif) return;
  auto* copy = new TImage3D(mPeakMotif, nullptr);
  copy->samplingX = mSamplingX, copy->samplingY = mSamplingY, copy->samplingZ = mSamplingZ;
  copy->sizeX = copy->width * mSamplingX, copy->sizeY = copy->height * mSamplingY;
  copy->sizeZ = copy->depth * mSamplingZ;
  copy->calibrationUnit = kAngstrom;
  copy->zCalibrationUnit = kAngstrom;
  copy->UpdateCalibrationUnitString();
  copy->RotateAboutX(90.0f);
  copy->SetName(QStringLiteral("3D Peak Motif Side View"));
  copy->AdjustSampling(true);
  copy->Display();
}

void TBackPropagateTomographyWindow::ThresholdPeaksWithMotif() {
  if (!mPropagatedWave || !mPeaks || !GetControlValue(32)) return;
  if (!mPeakMotif) Find3DPeakMotif();
  if (!mPeakMotif) return;
  mCCThreshold = fieldValue(31);
  TListArray<TPeak3D>* kept = ::ThresholdPeaksWithMotif(*mPropagatedWave, mPeaks, *mPeakMotif, mSamplingZ, mCCThreshold);
  if (!kept) return;  // said why; the list stays
  mView->SetPeaks(nullptr);
  setPeaks(kept);
}

void TBackPropagateTomographyWindow::CreateModel() {
  mEndPlane = fieldValue(5), mStartPlane = fieldValue(4);
  if (!mPropagatedWave || !mView->mPeaks) return;
  const std::vector<FPoint3D> positions = PeakModelPositions(*mPropagatedWave, mView->mPeaks, mStartPlane, mEndPlane);
  if (positions.empty()) return;
  auto* atoms = new TAtom[positions.size()];
  for (size_t i = 0; i < positions.size(); ++i) {
    atoms[i].atomicNumber = 8;
    atoms[i].x = positions[i].x, atoms[i].y = positions[i].y, atoms[i].z = positions[i].z;
  }
  TCrystal* crystal = nullptr;
  try {
    crystal = new TCrystal(atoms, int(positions.size()));
  } catch (...) {
    PutMessage("The peak model could not be built");
    return;
  }
  crystal->mDrawUnitCellOutline = false;
  QString name = QStringLiteral("Peak Model");
  crystal->SetName(name);
  crystal->Display();
}

void TBackPropagateTomographyWindow::CreateBigBangModel() {
  if (!mPropagatedWave || !mView->mPeaks) return;
  mEndPlane = fieldValue(5), mStartPlane = fieldValue(4);
  mEllipsoidRadius = fieldValue(33), mEllipsoidIntensityRange = fieldValue(34);
  // Cell lengths in Å: the wave's width and height and the propagated depth.
  auto* model = new TBigBangObject(mView->mPeaks, float(mPropagatedWave->width * mSamplingX),
                                   float(mPropagatedWave->height * mSamplingY), std::fabs(mEndPlane - mStartPlane));
  TImage3D modulus(*mPropagatedWave);
  modulus.Modulus();
  model->SetSlices(&modulus, mEllipsoidIntensityRange / 100.0f, mEllipsoidRadius);
  model->Display();
  // The model lives as long as its window.
  if (QObject* window = model->GetWindow())
    QObject::connect(window, &QObject::destroyed, [model] { delete model; });
  else
    delete model;
}

// ---------------------------------------------------------------------------
// Read-outs, edits and messages

void TBackPropagateTomographyWindow::peakSelected(TPeak3D* peak) {
  if (!peak || !mPropagatedWave) return;
  mSectionPoint = FPoint3D(peak->x, peak->y, peak->z);
  CreateCrossSectionModulus(mSectionPoint);
  const int i = Nearest(peak->x), j = Nearest(peak->y), k = Nearest(peak->z);
  const TArray3D& a = *mPropagatedWave->array;
  if (i < 0 || i >= a.nx || j < 0 || j >= a.ny || k < 0 || k >= a.nz) return;
  const int64_t at = VoxelIndex(a, i, j, k);
  if (a.isComplex) {
    const float re = a.data[2 * at], im = a.data[2 * at + 1];
    SetDialogItemText(20, QString::number(std::sqrt(re * re + im * im), 'g', 6));
    SetDialogItemText(21, QString::number(std::atan2(im, re), 'g', 6));
    SetDialogItemText(22, QString::number(re, 'g', 6));
    SetDialogItemText(23, QString::number(im, 'g', 6));
    CreateCrossSectionPhase(mSectionPoint);
  } else {
    SetDialogItemText(20, QString::number(a.data[at], 'g', 6));
  }
}

void TBackPropagateTomographyWindow::focusIncrementEdited(const QString& text) {
  if (!mPropagatedWave) return;
  mNumSteps = mPropagatedWave->depth - 1;
  const float v = text.toFloat();
  if (text.isEmpty() || v == 0.0f) return;
  mFocusIncrement = v;
  mEndPlane = mNumSteps * v + fieldValue(4);
  SetDialogItemText(5, QString::number(mEndPlane, 'g', 6));
  SetDialogItemText(38, QString::asprintf("%.2f", mEndPlane));
}

void TBackPropagateTomographyWindow::startingPlaneEdited(const QString& text) {
  const float v = text.toFloat();
  mFocusIncrement = fieldValue(3);
  mStartPlane = v;
  mEndPlane = mNumSteps * mFocusIncrement + v;
  SetDialogItemText(5, QString::number(mEndPlane, 'g', 6));
  SetDialogItemText(37, QString::asprintf("%.2f", mStartPlane));
  SetDialogItemText(38, QString::asprintf("%.2f", mEndPlane));
}

void TBackPropagateTomographyWindow::endingPlaneEdited(const QString& text) {
  // A single plane has no interval to share out.
  if (mNumSteps <= 0) return;
  const float v = text.toFloat();
  mFocusIncrement = std::fabs(v - fieldValue(4)) / mNumSteps;
  SetDialogItemText(3, QString::number(mFocusIncrement, 'g', 6));
  mEndPlane = v;
  SetDialogItemText(38, QString::asprintf("%.2f", mEndPlane));
}

void TBackPropagateTomographyWindow::imageIndexChanged(int index) {
  for (TCrossSectionImageWidget* v : {mModulusCrossSection, mPhaseCrossSection}) {
    v->mPoint.z = -1.0;
    v->mCurrentPlane = index;
    v->update();
  }
}

bool TBackPropagateTomographyWindow::ListenToMessage(TMessage& message) {
  if (message.id == MessageId("adst")) {
    auto* adjustment = static_cast<TDisplayAdjustment*>(message.data);
    if (mPropagatedWave && adjustment && adjustment->image &&
        adjustment->image == static_cast<TImage*>(mPropagatedWave->currentImage)) {
      for (TImage* section : {mModulusSection, mPhaseSection}) {
        if (!section) continue;
        section->UpdateLUT(adjustment->contrast, adjustment->brightness, adjustment->black, adjustment->white);
        if (adjustment->palette == 1) SetGrayScalePalette(section);
        else if (adjustment->palette == 5) SetBlackBodyPalette(section);
        else if (adjustment->palette == 6) SetRainbowPalette(section);
      }
      mModulusCrossSection->update();
      mPhaseCrossSection->update();
    }
    return true;
  }
  if (message.id == MessageId("chsl")) return true;
  if (message.id == MessageId("chCM")) {
    setMinMaxValues();
    return true;
  }
  if (message.id == MessageId("chIM")) {
    getMinMaxValues();
    setMinMaxValues();
    return true;
  }
  return false;
}

void InstallBackPropagateTomographyWindow() {
  BackPropagateTomographyOpener opener;
  opener.onWave = [](TImage* wave) {
    auto* window = new TBackPropagateTomographyWindow(wave, nullptr);
    window->show();
  };
  opener.onVolume = [](TImage3D* volume) {
    auto* window = new TBackPropagateTomographyWindow(volume);
    window->show();
  };
  SetBackPropagateTomographyOpener(opener);
}
