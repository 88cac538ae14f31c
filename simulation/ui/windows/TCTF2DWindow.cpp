#include "simulation/ui/windows/TCTF2DWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "simulation/ui/transfer/CTF2DWidgets.h"
#include "simulation/ui/setup/CurrentSimulationHooks.h"
#include "simulation/ui/windows/DocumentWindowHelpers.h"

namespace {

// One spin box of the settings group: its quantity, shown as the held value
// times scale.
using SpinSlot = void (TCTF2DWindow::*)(double);
struct SpinSpec {
  const char* name;
  const char* label;  // UTF-8; empty for the angle boxes
  double minimum, maximum;
  int decimals;
  const char* stepName;  // null: the box steps by 1
  int stepId;
  const char* stepText;
  SpinSlot slot;
};

constexpr SpinSpec kSpins[] = {
    {"voltageValue", "Microscope Voltage [kV]", 10, 10000, 0, "voltageStepValue", 1, "100", &TCTF2DWindow::voltageChanged},
    {"phasePlateValue", "Phase Plate [\xCF\x80] (Central Beam)", -2, 2, 2, "phasePlateStepValue", 3, "0.01",
     &TCTF2DWindow::phasePlateValueChanged},
    {"focusValue", "Objective Lens Defocus [\xC3\x85]", -10000, 10000, 0, "focusStepValue", 5, "10", &TCTF2DWindow::focusChanged},
    {"csValue", "Spherical Aberration Cs [mm]", -10, 10, 3, "csStepValue", 7, "0.01", &TCTF2DWindow::csChanged},
    {"cs5Value", "5th order Spehrical Ab. [mm]", -10, 10, 3, "cs5StepValue", 36, "0.01", &TCTF2DWindow::cs5Changed},
    {"divergenceValue", "Beam Divergence Div [mrad]", 0, 10, 3, "divergenceStepValue", 20, "0.01", &TCTF2DWindow::divChanged},
    {"deltaValue", "Spread of Focus Delta  [\xC3\x85]", 0, 1000, 1, "deltaStepValue", 22, "2.0", &TCTF2DWindow::deltaChanged},
    {"gmaxValue", "Max. Reciprocal Frequency   [1/\xC3\x85]", 0, 10, 2, "gmaxStepValue", 33, "0.05", &TCTF2DWindow::gmaxChanged},
    {"twoFoldValue", "Two fold", -10000, 10000, 0, "twoFoldStepValue", 24, "1.0", &TCTF2DWindow::astigmatismChanged},
    {"twoFoldAngle", "", -360, 360, 0, nullptr, 0, nullptr, &TCTF2DWindow::astigmatismAngleChanged},
    {"threeFoldValue", "Three fold", -10000, 10000, 0, "threeFoldStepValue", 27, "10.0",
     &TCTF2DWindow::threeFoldAstigmatismChanged},
    {"threeFoldAngle", "", -360, 360, 0, nullptr, 0, nullptr, &TCTF2DWindow::astigmatism3AngleChanged},
    {"comaValue", "Coma", 0, 10000, 0, "comaStepValue", 30, "1.0", &TCTF2DWindow::comaChanged},
    {"comaAngle", "", -360, 360, 0, nullptr, 0, nullptr, &TCTF2DWindow::comaAngleChanged},
};

// The screen value of a spin box for the window's microscope and range.
double spinScreenValue(const char* name, const TMicroscope& m, float gmax) {
  const QByteArray n(name);
  if (n == "voltageValue") return m.voltage;
  if (n == "phasePlateValue") return m.phaseShift;
  if (n == "focusValue") return m.focus;
  if (n == "csValue") return double(m.cs) * 1e-7;
  if (n == "cs5Value") return double(m.cs5) * 1e-7;
  if (n == "divergenceValue") return double(m.divergence) * 1000.0;
  if (n == "deltaValue") return m.delta;
  if (n == "gmaxValue") return gmax;
  if (n == "twoFoldValue") return m.astig2;
  if (n == "twoFoldAngle") return m.astig2Angle;
  if (n == "threeFoldValue") return m.astig3;
  if (n == "threeFoldAngle") return m.astig3Angle;
  if (n == "comaValue") return m.coma;
  return m.comaAngle;
}

using document_window::leadingNumber;

QString resolutionText(float gmax) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.2f", 1.0 / double(gmax));
  return QString::fromLatin1(text);
}

template <typename Widget>
Widget* namedIn(QWidget* parent, const char* name, Widget* widget) {
  widget->setObjectName(QString::fromLatin1(name));
  (void)parent;
  return widget;
}

} // namespace

TCTF2DWindow::TCTF2DWindow(const TMicroscope* microscope, QWidget*) : TWindow(nullptr) {
  SetWindowType(FourCharCode("ctf2"));
  if (microscope) mMicroscope = *microscope;
  buildForm();
  mPicture = findChild<TCTFImageWidget*>(QStringLiteral("ctfDisplay"));
  mProfile = findChild<TCTFDrawingSurface*>(QStringLiteral("ctfCrossSection"));
  setMappings();
  setupSpinBoxes();
  mResolution->setText(resolutionText(mSettings.gmax));
  SetDialogItemText(17, "0.0");
  DisableControl(17);
  updateNonLinearAnalysisButton();

  mDisplayImage = new TImage(kImageSize, kImageSize, nullptr, 90.0f, FloatData);
  mDisplayImage->SetName("CTF");
  for (int k = 0; k < kHalfSize; ++k) mProfileFrequencies[k] = float(k) * (mSettings.gmax / float(kHalfSize));
  Compute2DCTF();
  mPicture->SetImage(mDisplayImage);
  mProfile->SetCurve(mProfileFrequencies, mProfileValues, kHalfSize);

  SetControlValue(8, mSettings.displayMode == 0);
  SetControlValue(9, mSettings.displayMode == 1);
  SetControlValue(10, mSettings.displayMode == 2);
  SetControlValue(11, mSettings.modulusSquare);
  SetControlValue(13, !mSettings.linearDamping);
  SetControlValue(14, mSettings.coherence == 0);
  SetControlValue(15, mSettings.coherence == 1);
  SetControlValue(16, mSettings.coherence == 2);
  SetupMenuCallBacks();
  SetWindowTitle("2D CTF Window");
}

TCTF2DWindow::~TCTF2DWindow() {
  if (mPicture) mPicture->SetImage(nullptr);
  delete mDisplayImage;
  mDisplayImage = nullptr;
}

// ---- the form ---------------------------------------------------------------------------------

void TCTF2DWindow::buildForm() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  resize(1040, 648);
  setMaximumSize(1040, 648);

  auto* picture = namedIn(central, "ctfDisplay", new TCTFImageWidget(central));
  picture->setGeometry(10, 14, 620, 620);

  auto* right = new QWidget(central);
  right->setGeometry(640, 6, 392, 636);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* profile = namedIn(right, "ctfCrossSection", new TCTFDrawingSurface(right));
  profile->setFixedSize(367, 61);
  column->addWidget(profile);
  auto* axis = new QHBoxLayout;
  axis->addWidget(new QLabel(QStringLiteral("0"), right));
  axis->addStretch();
  axis->addWidget(new QLabel(QStringLiteral("1D Cross-Section (Horizontal) Profile"), right));
  axis->addStretch();
  axis->addWidget(new QLabel(QStringLiteral("1/"), right));
  mResolution = namedIn(right, "resolution", new QLabel(right));
  axis->addWidget(mResolution);
  axis->addWidget(new QLabel(QString::fromUtf8("\xC3\x85"), right));
  axis->addSpacing(20);
  column->addLayout(axis);

  auto* choices = new QHBoxLayout;
  auto* mode = new QGroupBox(QStringLiteral("Mode"), right);
  auto* modeLayout = new QVBoxLayout(mode);
  auto* modes = new QButtonGroup(mode);
  for (auto [name, text] : {std::pair{"ctfReal", "CTF Real (cos)"}, std::pair{"ctfImaginary", "CTF Imaginary (sin)"},
                            std::pair{"ctfDamping", "Damping"}}) {
    auto* button = namedIn(mode, name, new QRadioButton(QString::fromLatin1(text), mode));
    modes->addButton(button);
    modeLayout->addWidget(button);
  }
  modeLayout->addWidget(namedIn(mode, "modulusSquare", new QCheckBox(QStringLiteral("Modulus Squared"), mode)));
  choices->addWidget(mode);

  auto* damping = new QGroupBox(QStringLiteral("Damping Options"), right);
  auto* dampingLayout = new QVBoxLayout(damping);
  dampingLayout->setSpacing(2);
  dampingLayout->addWidget(namedIn(damping, "nonLinear", new QCheckBox(QStringLiteral("non-linear"), damping)));
  auto* coherences = new QButtonGroup(damping);
  for (auto [name, text] :
       {std::pair{"temporalSpatialCoherence", "Both Temporal/Spatial"}, std::pair{"temporalCoherence", "Temporal Coherence"},
        std::pair{"spatialCoherence", "Spatial Coherence"}}) {
    auto* button = namedIn(damping, name, new QRadioButton(QString::fromLatin1(text), damping));
    coherences->addButton(button);
    dampingLayout->addWidget(button);
  }
  auto* angleRow = new QHBoxLayout;
  angleRow->addWidget(new QLabel(QStringLiteral("Angle g1 with g2"), damping));
  auto* angle = namedIn(damping, "g1g2Angle", new QLineEdit(damping));
  angle->setFixedWidth(50);
  angleRow->addWidget(angle);
  angleRow->addWidget(new QLabel(QStringLiteral("Deg."), damping));
  dampingLayout->addLayout(angleRow);
  choices->addWidget(damping);
  column->addLayout(choices);

  auto* settings = new QGroupBox(QStringLiteral("Microscope Settings and CTF Display Limit"), right);
  auto* grid = new QGridLayout(settings);
  grid->setVerticalSpacing(3);
  grid->setHorizontalSpacing(4);
  grid->setContentsMargins(6, 6, 6, 6);
  // The long captions fit beside the boxes in a slightly smaller font.
  QFont small = settings->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  settings->setFont(small);
  const char* headers[] = {"Aberrations ", "Mag [\xC3\x85]", "Step [\xC3\x85]", "Angle [\xC2\xB0]"};
  for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(QString::fromUtf8(headers[c]), settings), 0, c);
  int row = 0;
  for (const SpinSpec& s : kSpins) {
    auto* box = namedIn(settings, s.name, new QDoubleSpinBox(settings));
    box->setFixedWidth(74);
    if (!*s.label) {  // the angle of the row above
      box->setFixedWidth(56);
      grid->addWidget(box, row, 3);
      continue;
    }
    ++row;
    grid->addWidget(new QLabel(QString::fromUtf8(s.label), settings), row, 0);
    grid->addWidget(box, row, 1);
    auto* step = namedIn(settings, s.stepName, new QLineEdit(settings));
    step->setFixedWidth(42);
    grid->addWidget(step, row, 2);
  }
  column->addWidget(settings);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(namedIn(right, "createImage", new QPushButton(QStringLiteral("Create Image"), right)));
  buttons->addWidget(
      namedIn(right, "nonLinearAnalysis", new QPushButton(QStringLiteral("Non-linear Analysis"), right)));
  column->addLayout(buttons);
  column->addStretch();
}

QDoubleSpinBox* TCTF2DWindow::spin(const char* name) const {
  return findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
}

void TCTF2DWindow::setMappings() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  // `clicks`: the click goes through the mapper (the coherence choices); the
  // buttons with a handler of their own take it through ConnectClick only.
  struct Item {
    const char* name;
    int id;
    bool clicks;
  };
  static constexpr Item kItems[] = {
      {"voltageStepValue", 1, false},   {"phasePlateStepValue", 3, false}, {"focusStepValue", 5, false},
      {"csStepValue", 7, false},        {"ctfReal", 8, false},             {"ctfImaginary", 9, false},
      {"ctfDamping", 10, false},        {"modulusSquare", 11, false},      {"nonLinearAnalysis", 12, false},
      {"nonLinear", 13, false},         {"temporalSpatialCoherence", 14, true}, {"temporalCoherence", 15, true},
      {"spatialCoherence", 16, true},   {"g1g2Angle", 17, false},          {"divergenceStepValue", 20, false},
      {"deltaStepValue", 22, false},    {"twoFoldStepValue", 24, false},   {"threeFoldStepValue", 27, false},
      {"comaStepValue", 30, false},     {"gmaxStepValue", 33, false},      {"resolution", 34, false},
      {"cs5StepValue", 36, false},
  };
  for (const Item& item : kItems) {
    QWidget* control = findChild<QWidget*>(QString::fromLatin1(item.name));
    if (!control) continue;
    mControlMapper->setMapping(control, item.id);
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && item.clicks)
      connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
  connect(this, &TWindow::clicked, this, &TCTF2DWindow::selectControl);

  auto button = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  ConnectClick(button("ctfReal"), this, &TCTF2DWindow::displayRealPart);
  ConnectClick(button("ctfImaginary"), this, &TCTF2DWindow::displayImaginaryPart);
  ConnectClick(button("ctfDamping"), this, &TCTF2DWindow::displayDamping);
  ConnectClick(button("modulusSquare"), this, &TCTF2DWindow::changeModulusSquare);
  ConnectClick(button("nonLinear"), this, &TCTF2DWindow::nonLinearDamping);
  ConnectClick(button("createImage"), this, &TCTF2DWindow::createImage);
  ConnectClick(button("nonLinearAnalysis"), this, &TCTF2DWindow::nonLinearAnalysis);
  connect(findChild<QLineEdit*>(QStringLiteral("g1g2Angle")), &QLineEdit::textEdited, this, &TCTF2DWindow::editG1G2Angle);
}

void TCTF2DWindow::setupSpinBoxes() {
  for (const SpinSpec& s : kSpins) {
    QDoubleSpinBox* box = spin(s.name);
    double step = 1.0;
    if (s.stepName) {
      SetDialogItemText(s.stepId, s.stepText);
      step = std::atof(s.stepText);
      auto* edit = findChild<QLineEdit*>(QString::fromLatin1(s.stepName));
      // The text of a step edit, on every edit, becomes its box's single step.
      connect(edit, &QLineEdit::textEdited, box, [box](const QString& text) { box->setSingleStep(leadingNumber(text)); });
    }
    box->setRange(s.minimum, s.maximum);
    box->setDecimals(s.decimals);
    box->setSingleStep(step);
    box->setValue(spinScreenValue(s.name, mMicroscope, mSettings.gmax));
    connect(box, &QDoubleSpinBox::valueChanged, this, s.slot);
  }
}

void TCTF2DWindow::paintEvent(QPaintEvent*) {
  // The child widgets paint themselves.
  QPainter painter(this);
}

// ---- Non-linear Analysis --------------------------------------------------------------------

void TCTF2DWindow::updateNonLinearAnalysisButton() {
  if (HasCurrentSimulation() && GetCurrentSimulationHooks().openNonLinearImaging)
    EnableControl(12);
  else
    DisableControl(12);
}

void TCTF2DWindow::showEvent(QShowEvent* event) {
  updateNonLinearAnalysisButton();
  TWindow::showEvent(event);
}

void TCTF2DWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) updateNonLinearAnalysisButton();
  TWindow::changeEvent(event);
}

void TCTF2DWindow::nonLinearAnalysis() {
  const CurrentSimulationHooks& hooks = GetCurrentSimulationHooks();
  if (!HasCurrentSimulation() || !hooks.openNonLinearImaging) {
    PutMessage("There is no current simulation object to associate with the CTF");
    return;
  }
  hooks.openNonLinearImaging();
}

// ---- computing ------------------------------------------------------------------------------

void TCTF2DWindow::Compute2DCTF() {
  float* pixels = mDisplayImage->GetArray()->data;
  ComputeCTFPicture(mMicroscope, mSettings, kImageSize, pixels);
  const float* centreRow = pixels + size_t(kHalfSize) * kImageSize;
  for (int k = 0; k < kHalfSize; ++k) mProfileValues[k] = centreRow[kHalfSize + k];
}

void TCTF2DWindow::UpdateCTF() {
  Compute2DCTF();
  mDisplayImage->Update(true);
  if (mPicture) mPicture->update();
  if (mProfile) mProfile->update();
}

void TCTF2DWindow::UpdateMaxGVector() {
  for (int k = 0; k < kHalfSize; ++k) mProfileFrequencies[k] = float(k) * (mSettings.gmax / float(kHalfSize));
  UpdateCTF();
}

// ---- slots ----------------------------------------------------------------------------------

void TCTF2DWindow::voltageChanged(double value) {
  mMicroscope.SetVoltage(float(value));
  UpdateCTF();
}
void TCTF2DWindow::phasePlateValueChanged(double value) {
  mMicroscope.phaseShift = float(value);
  UpdateCTF();
}
void TCTF2DWindow::focusChanged(double value) {
  mMicroscope.focus = float(value);
  UpdateCTF();
}
void TCTF2DWindow::csChanged(double value) {
  mMicroscope.cs = float(value * 10000000.0);
  UpdateCTF();
}
void TCTF2DWindow::cs5Changed(double value) {
  mMicroscope.cs5 = float(value * 10000000.0);
  UpdateCTF();
}
void TCTF2DWindow::divChanged(double value) {
  mMicroscope.divergence = float(value * 0.001);
  UpdateCTF();
}
void TCTF2DWindow::deltaChanged(double value) {
  mMicroscope.delta = float(value);
  UpdateCTF();
}
void TCTF2DWindow::astigmatismChanged(double value) {
  mMicroscope.astig2 = float(value);
  UpdateCTF();
}
void TCTF2DWindow::astigmatismAngleChanged(double value) {
  mMicroscope.astig2Angle = float(value);
  UpdateCTF();
}
void TCTF2DWindow::threeFoldAstigmatismChanged(double value) {
  mMicroscope.astig3 = float(value);
  UpdateCTF();
}
void TCTF2DWindow::astigmatism3AngleChanged(double value) {
  mMicroscope.astig3Angle = float(value);
  UpdateCTF();
}
void TCTF2DWindow::comaChanged(double value) {
  mMicroscope.coma = float(value);
  UpdateCTF();
}
void TCTF2DWindow::comaAngleChanged(double value) {
  mMicroscope.comaAngle = float(value);
  UpdateCTF();
}

void TCTF2DWindow::gmaxChanged(double value) {
  mSettings.gmax = float(value);
  mResolution->setText(resolutionText(mSettings.gmax));
  UpdateMaxGVector();
}

void TCTF2DWindow::displayRealPart() {
  mSettings.displayMode = 0;
  UpdateCTF();
}
void TCTF2DWindow::displayImaginaryPart() {
  mSettings.displayMode = 1;
  UpdateCTF();
}
void TCTF2DWindow::displayDamping() {
  mSettings.displayMode = 2;
  UpdateCTF();
}
void TCTF2DWindow::changeModulusSquare(bool on) {
  mSettings.modulusSquare = on;
  UpdateCTF();
}

void TCTF2DWindow::nonLinearDamping(bool on) {
  mSettings.linearDamping = !on;
  if (on)
    EnableControl(17);
  else
    DisableControl(17);
  UpdateCTF();
}

void TCTF2DWindow::editG1G2Angle(const QString& text) {
  mSettings.g1g2Angle = float(leadingNumber(text));
  UpdateCTF();
}

void TCTF2DWindow::selectControl(int id) {
  if (id < 14 || id > 16) return;
  mSettings.coherence = id - 14;
  UpdateCTF();
}

void TCTF2DWindow::createImage() {
  auto* image = new TImage(*mDisplayImage);
  image->mCalibrationUnit = kInverseAngstrom;
  image->UpdateCalibrationUnitString();
  image->mCalibrationX = image->mCalibrationY = 2.0f * mSettings.gmax / float(image->Width());
  image->mPhysicalWidth = float(image->Width()) * image->mCalibrationX;
  image->mPhysicalHeight = float(image->Height()) * image->mCalibrationY;
  image->SetName(CTFPictureName(mSettings));
  image->Display();
}
