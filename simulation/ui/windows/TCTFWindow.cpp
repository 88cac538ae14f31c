#include "simulation/ui/windows/TCTFWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "gui/ButtonGate.h"
#include "core/drawing/TColorButton.h"
#include "simulation/ui/setup/CurrentSimulationHooks.h"
#include "simulation/ui/transfer/TCTFDrawingWidget.h"
#include "simulation/ui/windows/DocumentWindowHelpers.h"

namespace {

enum Control { kFocusSpin, kCsSpin, kCs5Spin, kDivergenceSpin, kDeltaSpin, kVoltageSpin };

struct ControlSpec {
  const char* name;
  const char* stepName;
  const char* label;  // UTF-8
  double minimum, maximum, step;
  const char* stepText;
};

constexpr ControlSpec kControls[] = {
    {"focus", "focusStep", "Defocus [\xC3\x85]            ", -10000, 10000, 20, "20"},
    {"cs", "csStep", "Cs [mm]", -10, 10, 0.1, "0.1"},
    {"cs5", "cs5Step", "5th ord Cs [mm]", -10000, 10000, 0.1, "0.1"},
    {"divergence", "divergenceStep", "Div [mrad]", 0, 100, 0.05, "0.05"},
    {"delta", "deltaStep", "Del [\xC3\x85]", 0, 1000, 10, "10"},
    {"voltage", "voltageStep", "Voltage [kV]", 1, 10000, 10, "10"},
};

double screenValue(int control, const TMicroscope& m) {
  switch (control) {
  case kFocusSpin: return m.focus;
  case kCsSpin: return double(m.cs) * 1e-7;
  case kCs5Spin: return double(m.cs5) * 1e-7;
  case kDivergenceSpin: return double(m.divergence) * 1000.0;
  case kDeltaSpin: return m.delta;
  default: return m.voltage;
  }
}

using document_window::leadingNumber;
using document_window::named;

} // namespace

TCTFWindow::TCTFWindow(const TMicroscope* microscope, QWidget*) : TWindow(nullptr) {
  SetWindowType(FourCharCode("ctfw"));
  if (microscope) mMicroscope = *microscope;
  buildForm();
  mGraph->SetMicroscope(&mMicroscope);
  mGraph->updateCTF();
  connectControls();
  for (int i = 0; i < 6; ++i) {
    mSpins[i]->setDecimals(2);
    mSpins[i]->setRange(kControls[i].minimum, kControls[i].maximum);
    mSpins[i]->setSingleStep(kControls[i].step);
    mSteps[i]->setText(QString::fromLatin1(kControls[i].stepText));
    mSpins[i]->setValue(screenValue(i, mMicroscope));
  }
  mReady = true;
  gStructureFactor[0] = 0.0f;
  updateReflectionChoice();
  SetupMenuCallBacks();
  SetWindowTitle("Contrast Transfer Function");
}

TCTFWindow::~TCTFWindow() = default;

void TCTFWindow::buildForm() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  setFixedSize(820, 576);
  auto* layout = new QHBoxLayout(central);
  mGraph = named("graphArea", new TCTFDrawingWidget(central));
  mGraph->setMinimumSize(540, 540);
  layout->addWidget(mGraph, 1);

  auto* column = new QVBoxLayout;
  auto* style = named("groupBox", new QGroupBox(QStringLiteral("Graph Style"), central));
  auto* styleLayout = new QGridLayout(style);
  styleLayout->addWidget(new QLabel(QStringLiteral("Fill / Line Color"), style), 0, 0);
  TRGBColor colour = mGraph->CurveProperties().mColor;
  auto* colourButton = named("graphColor", new TColorButton(colour, style));
  colourButton->setFixedSize(40, 22);
  styleLayout->addWidget(colourButton, 0, 1);
  styleLayout->addWidget(named("filled", new QRadioButton(QStringLiteral("Filled"), style)), 1, 0);
  styleLayout->addWidget(named("line", new QRadioButton(QStringLiteral("Line"), style)), 1, 1);
  styleLayout->addWidget(named("filledLine", new QRadioButton(QStringLiteral("Filled + Line"), style)), 2, 0, 1, 2);
  findChild<QRadioButton*>(QStringLiteral("filled"))->setChecked(true);
  column->addWidget(style);

  auto* options = named("groupBox_2", new QGroupBox(QStringLiteral("Options"), central));
  auto* optionLayout = new QVBoxLayout(options);
  optionLayout->setSpacing(2);
  auto addBox = [&](const char* name, const char* text, bool checked) {
    auto* box = named(name, new QCheckBox(QString::fromLatin1(text), options));
    box->setChecked(checked);
    optionLayout->addWidget(box);
    return box;
  };
  addBox("drawEnvelope", "Draw Envelope Function", false);
  addBox("drawGVectors", "Draw Zone Axis G-Vectors", false);
  addBox("drawGrid", "Draw Grid", true);
  addBox("labelGVectors", "Label G-Vectors", false)->setEnabled(false);
  addBox("autoScale", "Scale Horizontal Axis Automatically", true);
  auto* gmaxRow = new QHBoxLayout;
  gmaxRow->addWidget(new QLabel(QStringLiteral("FIxed value for G-Max"), options));
  auto* gmax = named("gMax", new QLineEdit(QStringLiteral("1.2"), options));
  gmax->setFixedWidth(50);
  gmaxRow->addWidget(gmax);
  gmaxRow->addWidget(new QLabel(QString::fromUtf8("[\xC3\x85]"), options));
  gmaxRow->addStretch();
  optionLayout->addLayout(gmaxRow);
  column->addWidget(options);

  auto* settings = named("groupBox_3", new QGroupBox(QStringLiteral("Microscope Settings"), central));
  auto* grid = new QGridLayout(settings);
  grid->setVerticalSpacing(2);
  for (int i = 0; i < 6; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(kControls[i].label), settings), 2 * i, 0, 1, 2);
    mSpins[i] = named(kControls[i].name, new QDoubleSpinBox(settings));
    grid->addWidget(mSpins[i], 2 * i + 1, 0);
    mSteps[i] = named(kControls[i].stepName, new QLineEdit(settings));
    mSteps[i]->setFixedWidth(40);
    grid->addWidget(mSteps[i], 2 * i + 1, 1);
  }
  column->addWidget(settings);
  column->addStretch();
  layout->addLayout(column);
}

void TCTFWindow::connectControls() {
  auto box = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  ConnectClick(box("drawEnvelope"), mGraph, &TCTFDrawingWidget::setDrawDampingOption);
  ConnectClick(box("drawGrid"), mGraph, &TCTFDrawingWidget::setUseGridOption);
  ConnectClick(box("drawGVectors"), mGraph, &TCTFDrawingWidget::setMarkReflectionsOption);
  ConnectClick(box("drawGVectors"), this, &TCTFWindow::enableLabelGVectors);
  ConnectClick(box("labelGVectors"), mGraph, &TCTFDrawingWidget::setLabelReflectionsOption);
  ConnectClick(box("autoScale"), mGraph, &TCTFDrawingWidget::setAutoScale);
  ConnectClick(box("filled"), mGraph, &TCTFDrawingWidget::setDrawFilled);
  ConnectClick(box("line"), mGraph, &TCTFDrawingWidget::setDrawLine);
  ConnectClick(box("filledLine"), mGraph, &TCTFDrawingWidget::setDrawFilledLine);
  connect(findChild<QLineEdit*>(QStringLiteral("gMax")), &QLineEdit::textEdited, mGraph, &TCTFDrawingWidget::setGMax);
  connect(findChild<TColorButton*>(QStringLiteral("graphColor")), &TColorButton::modified, mGraph,
          &TCTFDrawingWidget::setGraphColor);
  using Update = void (TCTFWindow::*)(double);
  using Step = void (TCTFWindow::*)(const QString&);
  const Update updates[6] = {&TCTFWindow::updateFocus, &TCTFWindow::updateCs, &TCTFWindow::updateCs5,
                             &TCTFWindow::updateDivergence, &TCTFWindow::updateDelta, &TCTFWindow::updateVoltage};
  const Step steps[6] = {&TCTFWindow::setFocusStep, &TCTFWindow::setCsStep, &TCTFWindow::setCs5Step,
                         &TCTFWindow::setDivergenceStep, &TCTFWindow::setDeltaStep, &TCTFWindow::setVoltageStep};
  for (int i = 0; i < 6; ++i) {
    connect(mSpins[i], &QDoubleSpinBox::valueChanged, this, updates[i]);
    connect(mSteps[i], &QLineEdit::textEdited, this, steps[i]);
  }
}

void TCTFWindow::recompute() {
  mGraph->updateCTF();
  mGraph->update();
}

void TCTFWindow::updateFocus(double value) {
  if (!mReady) return;
  mMicroscope.focus = float(value);
  recompute();
}
void TCTFWindow::updateCs(double value) {
  if (!mReady) return;
  mMicroscope.cs = float(value * 1e7);
  recompute();
}
void TCTFWindow::updateCs5(double value) {
  if (!mReady) return;
  mMicroscope.cs5 = float(value * 1e7);
  recompute();
}
void TCTFWindow::updateDivergence(double value) {
  if (!mReady) return;
  mMicroscope.divergence = float(value * 0.001);
  recompute();
}
void TCTFWindow::updateDelta(double value) {
  if (!mReady) return;
  mMicroscope.delta = float(value);
  recompute();
}
void TCTFWindow::updateVoltage(double value) {
  if (!mReady) return;
  mMicroscope.voltage = float(value);
  mMicroscope.Update();
  recompute();
}

void TCTFWindow::setFocusStep(const QString& text) { mSpins[kFocusSpin]->setSingleStep(leadingNumber(text)); }
void TCTFWindow::setCsStep(const QString& text) { mSpins[kCsSpin]->setSingleStep(leadingNumber(text)); }
void TCTFWindow::setCs5Step(const QString& text) { mSpins[kCs5Spin]->setSingleStep(leadingNumber(text)); }
void TCTFWindow::setDivergenceStep(const QString& text) { mSpins[kDivergenceSpin]->setSingleStep(leadingNumber(text)); }
void TCTFWindow::setDeltaStep(const QString& text) { mSpins[kDeltaSpin]->setSingleStep(leadingNumber(text)); }
void TCTFWindow::setVoltageStep(const QString& text) { mSpins[kVoltageSpin]->setSingleStep(leadingNumber(text)); }

void TCTFWindow::enableLabelGVectors(bool on) {
  if (auto* label = findChild<QCheckBox*>(QStringLiteral("labelGVectors"))) label->setEnabled(on);
}

void TCTFWindow::updateReflectionChoice() {
  const bool available = HasCurrentSimulation() && GetCurrentSimulationHooks().zoneStructureFactors;
  auto* marks = findChild<QCheckBox*>(QStringLiteral("drawGVectors"));
  if (!marks) return;
  marks->setEnabled(available);
  marks->setToolTip(available ? QString() : QStringLiteral("Needs a current simulation"));
}

void TCTFWindow::showEvent(QShowEvent* event) {
  updateReflectionChoice();
  TWindow::showEvent(event);
}

void TCTFWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) updateReflectionChoice();
  TWindow::changeEvent(event);
}
