#include "display/view3d/ui/TImage3DSurfaceDisplayWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "gui/ButtonGate.h"
#include "core/drawing/TColorButton.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "display/view3d/ui/IsoSurfaceViews.h"
#include "display/view3d/ui/SaveScreen.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "image/ImageWindowHooks.h"
#include "image/SurfaceViewHooks.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"

namespace {

QString sixDigits(double value) { return QString::number(value, 'g', 6); }

QFont pointFont(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

template <class W> W* dockControl(W* widget, const char* name, int points = 11) {
  widget->setObjectName(QLatin1String(name));
  widget->setFont(pointFont(points));
  return widget;
}

bool answerSaveAndPrint(unsigned long long id, bool* enabled, bool* marked) {
  if (static_cast<unsigned int>(id) != FourCharCode("svwn") && static_cast<unsigned int>(id) != FourCharCode("prnt"))
    return false;
  if (enabled) *enabled = true;
  if (marked) *marked = false;
  return true;
}

void enableSaveWindowAction() {
  if (QAction* save = gTheApp ? gTheApp->FindAction("actionSaveWindow") : nullptr) save->setEnabled(true);
}

}  // namespace

// ---- the thresholding window --------------------------------------------------------------------

TImage3DSurfaceDisplayWindow::TImage3DSurfaceDisplayWindow(TImage3D* volume, QWidget*)
    : TWindow(nullptr), mVolume(std::make_unique<TImage3D>(volume, nullptr)) {
  build(volume->name + QStringLiteral("- 3D Surface Thresholding Display"));
}

TImage3DSurfaceDisplayWindow::TImage3DSurfaceDisplayWindow(TImageStack* stack, QWidget*)
    : TWindow(nullptr), mVolume(std::make_unique<TImage3D>(stack)) {
  build(stack->mName + QStringLiteral(": 3D Surface Thresholding Display"));
}

TImage3DSurfaceDisplayWindow::~TImage3DSurfaceDisplayWindow() {
  // The view goes before the volume it samples.
  delete mSurface;
  mSurface = nullptr;
}

void TImage3DSurfaceDisplayWindow::build(const QString& title) {
  setObjectName(QStringLiteral("TImage3DSurfaceDisplayWindow"));
  SetWindowType(FourCharCodeOf("3dsd"));
  resize(1000, 700);
  setMinimumHeight(540);
  SetWindowTitle(title);
  auto* dock = new QDockWidget(this);
  dock->setObjectName(QStringLiteral("dockWidget"));
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea);
  dock->setMinimumWidth(212);  // wider when the labels need it
  dock->setMaximumWidth(300);
  dock->setMinimumHeight(522);
  dock->setMaximumHeight(726);
  dock->setWidget(buildDock());
  addDockWidget(Qt::RightDockWidgetArea, dock);
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusbar"));
  setStatusBar(status);
  mIsoSlider = control<QSlider>("isoSurfaceSlider");
  mOpacitySlider = control<QSlider>("opacitySlider");
  mIsoField = control<QLineEdit>("isoSurfaceValue");
  mSurface = new TImage3DSurfaceWidget(mVolume.get(), this);
  setCentralWidget(mSurface);
  setUp();
  SetupMenuCallBacks();
  show();
  setFocus();
}

QWidget* TImage3DSurfaceDisplayWindow::buildDock() {
  auto* contents = new QWidget;
  contents->setObjectName(QStringLiteral("dockWidgetContents"));
  auto* column = new QVBoxLayout(contents);
  column->addWidget(dockControl(new QCheckBox(tr("Show  Axes")), "showGrid", 13));
  column->addWidget(dockControl(new QLabel(tr("Complex Data Display Mode")), "complexDisplayModeLabel"));
  auto* modes = dockControl(new QComboBox, "complexDisplayMode");
  modes->addItems({tr("Modulus"), tr("Phase"), tr("Modulus Square"), tr("Real"), tr("Imaginary")});
  column->addWidget(modes);

  auto* group = dockControl(new QGroupBox(tr("Iso-Surface Parameters")), "groupBox");
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(dockControl(new QLabel(tr("Value of Iso-Surface")), "label_6"));
  inner->addWidget(dockControl(new QLineEdit, "isoSurfaceValue"));
  auto* ends = new QHBoxLayout;
  ends->addWidget(dockControl(new QLabel(QStringLiteral("0.00")), "minValue"));
  auto* maxLabel = dockControl(new QLabel(QStringLiteral("7.6764")), "maxValue");
  maxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ends->addWidget(maxLabel);
  inner->addLayout(ends);
  auto* isoSlider = dockControl(new QSlider(Qt::Horizontal), "isoSurfaceSlider");
  isoSlider->setTickPosition(QSlider::TicksBelow);
  isoSlider->setTickInterval(10);
  inner->addWidget(isoSlider);
  inner->addWidget(dockControl(new QLabel(tr("Opacity")), "label_14"));
  auto* opacity = dockControl(new QSlider(Qt::Horizontal), "opacitySlider");
  opacity->setTickPosition(QSlider::TicksBelow);
  opacity->setTickInterval(10);
  inner->addWidget(opacity);
  auto* opacityEnds = new QHBoxLayout;
  opacityEnds->addWidget(dockControl(new QLabel(QStringLiteral("0")), "label_15"));
  opacityEnds->addStretch();
  opacityEnds->addWidget(dockControl(new QLabel(QStringLiteral("100")), "label_16"));
  inner->addLayout(opacityEnds);
  auto* stepRow = new QHBoxLayout;
  stepRow->addWidget(dockControl(new QLabel(tr("Volume Sampling Step")), "label_17"));
  auto* step = dockControl(new QLineEdit(QStringLiteral("4")), "samplingInterval");
  step->setAlignment(Qt::AlignCenter);
  stepRow->addWidget(step);
  inner->addLayout(stepRow);
  auto* colourRow = new QHBoxLayout;
  auto* colourLabel = dockControl(new QLabel(tr("Surface Color")), "label_18", 13);
  colourLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  colourRow->addWidget(colourLabel);
  auto* colour = dockControl(new TColorButton(QColor(Qt::gray), nullptr), "color");
  colour->setMinimumWidth(60);
  colour->setMaximumHeight(21);
  colourRow->addWidget(colour);
  inner->addLayout(colourRow);
  inner->addWidget(dockControl(new QCheckBox(tr("use Preset Color Spectrum")), "useMultiColors"));
  inner->addWidget(dockControl(new QCheckBox(tr("log scale")), "logScale"));
  column->addWidget(group);

  auto* windowRow = new QHBoxLayout;
  auto* windowLabel = dockControl(new QLabel(tr("Window Color")), "label_19", 13);
  windowLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  windowRow->addWidget(windowLabel);
  auto* windowColour = dockControl(new TColorButton(QColor(Qt::black), nullptr), "windowColor");
  windowColour->setMinimumWidth(60);
  windowColour->setMaximumHeight(21);
  windowRow->addWidget(windowColour);
  column->addLayout(windowRow);
  column->addWidget(dockControl(new QPushButton(tr("Generate Iso-Surface")), "generateIsoSurface"));
  column->addStretch();
  return contents;
}

void TImage3DSurfaceDisplayWindow::readRange() {
  const TArray3D& a = *mVolume->array;
  if (a.isComplex) {
    ComplexVolumeExtrema e;
    a.ComplexExtrema(e);
    mLinearMinimum = e.minModulus;
    mLinearMaximum = e.maxModulus;
  } else {
    VolumeExtrema e;
    a.Extrema(e);
    mLinearMinimum = e.minValue;
    mLinearMaximum = e.maxValue;
  }
  mMinimum = mLinearMinimum;
  mMaximum = mLinearMaximum;
}

void TImage3DSurfaceDisplayWindow::setUp() {
  mSurface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  mSurface->setFocusPolicy(Qt::ClickFocus);
  mSurface->setOpacity(100);
  mSurface->setSamplingStep(4);
  mSurface->setComplexDisplayMode(0);
  mSurface->setFixedSpectrum(mFixedSpectrum);
  control<QCheckBox>("showGrid")->setChecked(false);
  control<QCheckBox>("useMultiColors")->setChecked(mFixedSpectrum);
  mIsoSlider->setRange(0, 100);
  mIsoSlider->setValue(25);
  mOpacitySlider->setRange(0, 100);
  mOpacitySlider->setValue(100);
  control<QLineEdit>("samplingInterval")->setText(QStringLiteral("4"));
  control<QCheckBox>("logScale")->setChecked(false);
  readRange();
  if (!mVolume->array->isComplex) {
    control<QComboBox>("complexDisplayMode")->setEnabled(false);
    control<QLabel>("complexDisplayModeLabel")->setEnabled(false);
  }
  // ln(v + 1) needs values of at least 0 (a complex volume: the modulus rule).
  control<QCheckBox>("logScale")->setEnabled(mVolume->array->isComplex ? mLinearMinimum > 0.0 && mLinearMaximum > 0.0
                                                                       : mLinearMinimum >= 0.0);
  showRange();

  mColourButton = control<TColorButton>("color");
  mColourButton->setEnabled(!mFixedSpectrum);
  auto* windowButton = control<TColorButton>("windowColor");
  auto* generate = control<QPushButton>("generateIsoSurface");
  connect(mColourButton, &TColorButton::modified, mSurface, &TImage3DSurfaceWidget::colorChanged);
  connect(windowButton, &TColorButton::modified, this, &TImage3DSurfaceDisplayWindow::windowColorChanged);
  connect(mColourButton, &TColorButton::modified, generate, &QPushButton::click);
  connect(windowButton, &TColorButton::modified, generate, &QPushButton::click);

  // Each of these regenerates the surface.
  connect(mIsoSlider, &QSlider::sliderReleased, generate, &QPushButton::click);
  connect(mOpacitySlider, &QSlider::sliderReleased, generate, &QPushButton::click);
  connect(control<QCheckBox>("useMultiColors"), &QCheckBox::clicked, generate, &QPushButton::click);
  connect(control<QCheckBox>("logScale"), &QCheckBox::clicked, generate, &QPushButton::click);
  connect(mIsoField, &QLineEdit::editingFinished, generate, &QPushButton::click);

  connect(control<QCheckBox>("logScale"), &QCheckBox::stateChanged, this, &TImage3DSurfaceDisplayWindow::setLogScale);
  connect(control<QComboBox>("complexDisplayMode"), &QComboBox::currentIndexChanged, this,
          &TImage3DSurfaceDisplayWindow::setComplexDisplayMode);
  connect(control<QComboBox>("complexDisplayMode"), &QComboBox::currentIndexChanged, generate, &QPushButton::click);
  connect(mIsoField, &QLineEdit::textEdited, this, &TImage3DSurfaceDisplayWindow::isoSurfaceValueEdited);
  connect(mIsoSlider, &QSlider::sliderMoved, this, &TImage3DSurfaceDisplayWindow::sliderValueChanged);
  connect(mOpacitySlider, &QSlider::valueChanged, this, &TImage3DSurfaceDisplayWindow::setOpacity);
  ConnectClick(generate, this, &TImage3DSurfaceDisplayWindow::generateIsoSurface);
  connect(control<QCheckBox>("showGrid"), &QCheckBox::toggled, mSurface, &TImage3DSurfaceWidget::toggleShowAxes);
  connect(control<QCheckBox>("useMultiColors"), &QCheckBox::toggled, this,
          &TImage3DSurfaceDisplayWindow::useFixedColorSpectrum);

  mSliderPercent = 25;
  mIsoValue = mMinimum + (mMaximum - mMinimum) * 25 / 100;
  mSurface->sliderValueChanged(25);
  showIsoValue();
}

void TImage3DSurfaceDisplayWindow::showIsoValue() {
  mIsoField->setText(sixDigits(mIsoValue));
  mIsoValueFloat = float(mIsoValue);
}

void TImage3DSurfaceDisplayWindow::showRange() {
  control<QLabel>("minValue")->setText(sixDigits(mMinimum));
  control<QLabel>("maxValue")->setText(sixDigits(mMaximum));
}

int TImage3DSurfaceDisplayWindow::percentOf(double value) const {
  if (!(mMaximum > mMinimum)) return 0;  // an empty range
  return inear((value - mMinimum) * 100.0 / (mMaximum - mMinimum));
}

int TImage3DSurfaceDisplayWindow::samplingInterval() {
  auto* field = control<QLineEdit>("samplingInterval");
  bool ok = false;
  const int step = field->text().trimmed().toInt(&ok, 10);
  if (!ok || step < 1) {
    PutMessage(QStringLiteral("The sampling step must be a whole number of at least 1; the step %1 is kept.").arg(mStep));
    field->setText(QString::number(mStep));
    return mStep;
  }
  mStep = step;
  return step;
}

void TImage3DSurfaceDisplayWindow::generateIsoSurface() { mSurface->generateImage3DLevelSet(); }

void TImage3DSurfaceDisplayWindow::sliderValueChanged(int value) {
  mSliderPercent = value;
  mIsoValue = mMinimum + (mMaximum - mMinimum) * value / 100.0;
  mSurface->sliderValueChanged(value);
  showIsoValue();
}

void TImage3DSurfaceDisplayWindow::isoSurfaceValueEdited(QString string) {
  bool ok = false;
  float v = string.toFloat(&ok);
  if (!ok) v = 0.0f;
  mTypedPercent = mMaximum > mMinimum ? float((v - mMinimum) * 100.0 / (mMaximum - mMinimum)) : 0.0f;
  const int p = mMaximum > mMinimum ? inear(mTypedPercent) : 0;
  mSliderPercent = p;
  mIsoValue = mMinimum + (mMaximum - mMinimum) * p / 100.0;
  mSurface->sliderValueChanged(p);
  showIsoValue();
  mIsoSlider->setValue(p);
  UpdateWindow();
}

void TImage3DSurfaceDisplayWindow::setIsoSurfaceValue(float value) {
  mIsoValue = value;
  mIsoValueFloat = value;
  mSurface->setIsoSurfaceValue(value);
  mSliderPercent = percentOf(value);
  mIsoSlider->setValue(int(mSliderPercent));
}

void TImage3DSurfaceDisplayWindow::setIsoSurfaceValueSlider(int value) { mIsoSlider->setValue(value); }

void TImage3DSurfaceDisplayWindow::setOpacity(int value) {
  mOpacity = value;
  mSurface->setOpacity(value);
  UpdateWindow();
}

void TImage3DSurfaceDisplayWindow::useFixedColorSpectrum(bool state) {
  mFixedSpectrum = state;
  mColourButton->setEnabled(!state);
  mSurface->setFixedSpectrum(state);
  mColourButton->update();
}

void TImage3DSurfaceDisplayWindow::colorChanged(QColor color) {
  mSurface->colorChanged(color);
  mSurface->sliderValueChanged(int(mSliderPercent));
  mSurface->update();
  UpdateWindow();
}

void TImage3DSurfaceDisplayWindow::windowColorChanged(QColor color) {
  mSurface->windowColorChanged(color);
  mSurface->sliderValueChanged(int(mSliderPercent));
  mSurface->update();
  UpdateWindow();
}

void TImage3DSurfaceDisplayWindow::setLogScale(int enabled) {
  // Both the sampling and the shown range go to ln(v + 1); the slider keeps
  // its percentage.
  const bool on = enabled != 0 && mLinearMinimum >= 0.0 && control<QCheckBox>("logScale")->isEnabled();
  mSurface->setLogScale(on);
  mMinimum = on ? std::log(mLinearMinimum + 1.0) : mLinearMinimum;
  mMaximum = on ? std::log(mLinearMaximum + 1.0) : mLinearMaximum;
  showRange();
  sliderValueChanged(int(mSliderPercent));
}

void TImage3DSurfaceDisplayWindow::setComplexDisplayMode(int val) {
  mComplexMode = val;
  mSurface->setComplexDisplayMode(val);
  if (!mVolume->array->isComplex) return;
  // The range of the quantity shown.
  ComplexVolumeExtrema e;
  mVolume->array->ComplexExtrema(e);
  switch (val) {
  case 0: mLinearMinimum = e.minModulus; mLinearMaximum = e.maxModulus; break;
  case 1: mLinearMinimum = e.minPhase; mLinearMaximum = e.maxPhase; break;
  case 2: mLinearMinimum = e.minModulus * e.minModulus; mLinearMaximum = e.maxModulus * e.maxModulus; break;
  case 3: mLinearMinimum = e.minReal; mLinearMaximum = e.maxReal; break;
  case 4: mLinearMinimum = e.minImaginary; mLinearMaximum = e.maxImaginary; break;
  default: break;
  }
  // ln(v + 1) is offered for the moduli, intensities and parts whose range
  // lies above 0; never for the phase.
  auto* log = control<QCheckBox>("logScale");
  const bool positive = val != 1 && val >= 0 && val <= 4 && mLinearMinimum > 0.0 && mLinearMaximum > 0.0;
  log->setEnabled(positive);
  if (!positive) {
    const QSignalBlocker quiet(log);
    log->setChecked(false);
  }
  mSliderPercent = mIsoSlider->value();
  setLogScale(log->isChecked() ? 2 : 0);
}

void TImage3DSurfaceDisplayWindow::PR1() { mSurface->Partition_Mode(1); }
void TImage3DSurfaceDisplayWindow::PR2() { mSurface->Partition_Mode(2); }
void TImage3DSurfaceDisplayWindow::PG1() { mSurface->Polygon_Mode(1); }
void TImage3DSurfaceDisplayWindow::PG2() { mSurface->Polygon_Mode(2); }
void TImage3DSurfaceDisplayWindow::BL1() { mSurface->Blending_Mode(1); }
void TImage3DSurfaceDisplayWindow::BL2() { mSurface->Blending_Mode(2); }

QImage TImage3DSurfaceDisplayWindow::qImage() { return mSurface->grabFramebuffer(); }

void TImage3DSurfaceDisplayWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionFileMenuAboutToShow();
  enableSaveWindowAction();
}

bool TImage3DSurfaceDisplayWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  return answerSaveAndPrint(id, enabled, marked) || TWindow::GetCommandStatus(id, enabled, marked);
}

void TImage3DSurfaceDisplayWindow::doCommandPrint() {
  if (gFrontWindow != this) return;
  const QSize reference = mSurface->size();
  const bool printed = PrintFrame(
      this, [this] { return qImage(); }, [reference](const QImage&) { return reference; },
      [](const QImage&, QSize size) { return QRect(QPoint(0, 0), size); });
  if (!printed) return;
  mSurface->repaint();
  UpdateWindow();
}

void TImage3DSurfaceDisplayWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  // The frame drawn into a picture of the view's size, each side cut to an even number.
  SaveScreen(this, windowTitle(), [this] {
    const QImage frame = qImage();
    QImage picture(mSurface->width() & ~1, mSurface->height() & ~1, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(QRect(0, 0, mSurface->width(), mSurface->height()), frame, frame.rect());
    painter.end();
    return picture;
  });
}

// ---- the plain iso-surface window ---------------------------------------------------------------

TIsoSurfaceWindow::TIsoSurfaceWindow(TImage3D* volume, float isoValue, bool singleColour, float opacity, QWidget*)
    : TWindow(nullptr) {
  mView = new GL_Widget(volume, isoValue, opacity, singleColour, this);
  setCentralWidget(mView);
  resize(800, 800);
  SetWindowTitle(QStringLiteral("Iso-Surface of %1  - Iso-Surface Value %2").arg(volume->name).arg(double(isoValue)));
}

TIsoSurfaceWindow::~TIsoSurfaceWindow() {
  // The view goes before the volume it reads.
  delete mView;
  mView = nullptr;
}

void TIsoSurfaceWindow::takeVolume(TImage3D* volume) {
  if (volume != mOwnedVolume.get()) mOwnedVolume.reset(volume);
}

TIsoSurfaceWindow* CreateIsoSurface(TImage3D* volume, float isoValue, float opacity) {
  auto* window = new TIsoSurfaceWindow(volume, isoValue, false, opacity);
  window->show();
  return window;
}

// ---- the thresholded surface window -------------------------------------------------------------

T3DSurfaceWindow::T3DSurfaceWindow(TImage3D* volume) : TWindow(nullptr) {
  mVolume = new TImage3D(volume, nullptr);
  build(volume->name);
}

T3DSurfaceWindow::T3DSurfaceWindow(TImageStack* stack) : TWindow(nullptr) {
  mVolume = new TImage3D(stack);
  build(stack->mName);
}

void T3DSurfaceWindow::build(const QString& name) {
  SetWindowType(FourCharCodeOf("srf3"));
  SetWindowTitle(QStringLiteral("3D Surface of ") + name);
  mView = new GL_Widget(mVolume, nullptr);
  setCentralWidget(mView);
  show();
  SetupMenuCallBacks();
}

T3DSurfaceWindow::~T3DSurfaceWindow() {
  delete mView;
  mView = nullptr;
  delete mVolume;
}

QImage T3DSurfaceWindow::qImage() { return mView->grabFramebuffer(); }

void T3DSurfaceWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionFileMenuAboutToShow();
  enableSaveWindowAction();
}

bool T3DSurfaceWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  return answerSaveAndPrint(id, enabled, marked) || TWindow::GetCommandStatus(id, enabled, marked);
}

void T3DSurfaceWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  const QImage frame = qImage();
  SaveScreen(this, windowTitle(), [frame] { return frame; });
}

void T3DSurfaceWindow::PT1() {
  if (gFrontWindow != this) return;
  mView->generateImage3DLevelSet();
  mView->Level_Set_Type(1);
}
void T3DSurfaceWindow::PR1() { if (gFrontWindow == this) mView->Partition_Mode(1); }
void T3DSurfaceWindow::PR2() { if (gFrontWindow == this) mView->Partition_Mode(2); }
void T3DSurfaceWindow::PG1() { if (gFrontWindow == this) mView->Polygon_Mode(1); }
void T3DSurfaceWindow::PG2() { if (gFrontWindow == this) mView->Polygon_Mode(2); }
void T3DSurfaceWindow::PJ1() { if (gFrontWindow == this) mView->Projection_Mode(1); }
void T3DSurfaceWindow::PJ2() { if (gFrontWindow == this) mView->Projection_Mode(2); }
void T3DSurfaceWindow::BL1() { if (gFrontWindow == this) mView->Blending_Mode(1); }
void T3DSurfaceWindow::BL2() { if (gFrontWindow == this) mView->Blending_Mode(2); }

// ---- start-up -----------------------------------------------------------------------------------

void InstallIsoSurfaceWindows() {
  SetIsoSurfaceViewOpener([](TImage3D* volume, TImageStack* stack) {
    TImage3DSurfaceDisplayWindow* window =
        volume ? new TImage3DSurfaceDisplayWindow(volume) : stack ? new TImage3DSurfaceDisplayWindow(stack) : nullptr;
    if (window) window->generateIsoSurface();
  });
  SetIsoSurfaceWindowOpener([](TImage3D* volume, float isoValue, bool singleColour, float opacity) {
    if (!volume) return false;
    auto* window = new TIsoSurfaceWindow(volume, isoValue, singleColour, opacity);
    window->takeVolume(volume);
    window->show();
    return true;
  });
  SetThresholdViewOpener([](TImage3D* volume, TImageStack* stack) {
    T3DSurfaceWindow* window = volume ? new T3DSurfaceWindow(volume) : stack ? new T3DSurfaceWindow(stack) : nullptr;
    if (!window) return;
    window->setGeometry(20, 20, 1400, 900);
    window->show();
  });
}
