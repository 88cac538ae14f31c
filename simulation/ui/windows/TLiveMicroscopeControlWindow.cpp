#include "simulation/ui/windows/TLiveMicroscopeControlWindow.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gui/QuorinGlobals.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/ParallelParts.h"
#include "crystal/StructureFileUtilities.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/transfer/LiveControlSurfaces.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/ui/output/TSImage.h"
#include "simulation/ui/windows/DocumentWindowHelpers.h"

namespace {

using LiveSlot = void (TLiveMicroscopeControlWindow::*)(double);
using LiveStepSlot = void (TLiveMicroscopeControlWindow::*)(const QString&);

// A microscope value as the window shows it and back.
struct Quantity {
  float TMicroscope::*field;
  double scale;  // shown = stored × scale
};

// One lens control, in the order the window sets them up.
struct LensSpec {
  const char* name;
  Quantity quantity;
  double minimum, maximum;
  int decimals;
  double step;
  const char* stepName;  // null: no step field
  int stepItem;
  const char* stepText;
  LiveSlot slot;
  LiveStepSlot stepSlot;
};

constexpr LensSpec kLens[] = {
    {"phasePlateValue", {&TMicroscope::phaseShift, 1.0}, -2, 2, 2, 0.01, "phasePlateStepValue", 6, "0.01",
     &TLiveMicroscopeControlWindow::phasePlateChanged, &TLiveMicroscopeControlWindow::phasePlateStepEdited},
    {"focusValue", {&TMicroscope::focus, 1.0}, -10000, 10000, 0, 10, "focusStepValue", 8, "10",
     &TLiveMicroscopeControlWindow::focusChanged, &TLiveMicroscopeControlWindow::focusStepEdited},
    {"csValue", {&TMicroscope::cs, 1e-7}, -2, 2, 3, 0.01, "csStepValue", 10, "0.01",
     &TLiveMicroscopeControlWindow::csChanged, &TLiveMicroscopeControlWindow::csStepEdited},
    {"cs5Value", {&TMicroscope::cs5, 1e-7}, -10, 10, 3, 0.01, "cs5StepValue", 12, "0.01",
     &TLiveMicroscopeControlWindow::cs5Changed, &TLiveMicroscopeControlWindow::cs5StepEdited},
    {"divergenceValue", {&TMicroscope::divergence, 1000.0}, 0, 10, 3, 0.01, "divergenceStepValue", 14, "0.01",
     &TLiveMicroscopeControlWindow::divergenceChanged, &TLiveMicroscopeControlWindow::divergenceStepEdited},
    {"deltaValue", {&TMicroscope::delta, 1.0}, 0, 1000, 1, 1, "deltaStepValue", 16, "1.0",
     &TLiveMicroscopeControlWindow::deltaChanged, &TLiveMicroscopeControlWindow::deltaStepEdited},
    {"twoFoldValue", {&TMicroscope::astig2, 1.0}, -10000, 10000, 0, 2, "twoFoldStepValue", 18, "2.0",
     &TLiveMicroscopeControlWindow::twoFoldAstigChanged, &TLiveMicroscopeControlWindow::twoFoldAstigStepEdited},
    {"twoFoldAngleValue", {&TMicroscope::astig2Angle, 1.0}, -360, 360, 0, 1, nullptr, 0, nullptr,
     &TLiveMicroscopeControlWindow::twoFoldAstigAngleChanged, nullptr},
    {"threeFoldValue", {&TMicroscope::astig3, 1.0}, -10000, 10000, 0, 10, "threeFoldStepValue", 21, "10.0",
     &TLiveMicroscopeControlWindow::threeFoldAstigChanged, &TLiveMicroscopeControlWindow::threeFoldAstigStepEdited},
    {"threeFoldAngleValue", {&TMicroscope::astig3Angle, 1.0}, -360, 360, 0, 1, nullptr, 0, nullptr,
     &TLiveMicroscopeControlWindow::threeFoldAstigAngleChanged, nullptr},
    {"comaValue", {&TMicroscope::coma, 1.0}, 0, 10000, 0, 1, "comaStepValue", 24, "1.0",
     &TLiveMicroscopeControlWindow::comaChanged, &TLiveMicroscopeControlWindow::comaStepEdited},
    {"comaAngleValue", {&TMicroscope::comaAngle, 1.0}, -360, 360, 0, 1, nullptr, 0, nullptr,
     &TLiveMicroscopeControlWindow::comaAngleChanged, nullptr},
    {"sigmaAValue", {&TMicroscope::vibrationX, 1.0}, 0, 5, 2, 0.01, nullptr, 0, nullptr,
     &TLiveMicroscopeControlWindow::vibrationAChanged, nullptr},
    {"sigmaBValue", {&TMicroscope::vibrationY, 1.0}, 0, 5, 2, 0.01, nullptr, 0, nullptr,
     &TLiveMicroscopeControlWindow::vibrationBChanged, nullptr},
    {"sigmaAngleValue", {&TMicroscope::vibrationAngle, 1.0}, -360, 360, 0, 1, nullptr, 0, nullptr,
     &TLiveMicroscopeControlWindow::vibrationAngleChanged, nullptr},
};

const LensSpec& lensSpec(const char* name) {
  for (const LensSpec& s : kLens)
    if (std::string_view(s.name) == name) return s;
  return kLens[0];
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

using document_window::named;

QLabel* caption(const char* text, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(utf8(text), parent);
  label->setAlignment(alignment);
  return label;
}

// The kind of picture of an image, from its information record.
int viewModeOf(const TSImage* image) {
  const TObjectInfo* info = image ? image->GetInfo() : nullptr;
  if (info && info->kind == kDiffractionPatternInfo) return TLiveMicroscopeControlWindow::kDiffractionPattern;
  if (info && info->kind == kExitWaveInfo) return TLiveMicroscopeControlWindow::kExitWave;
  return TLiveMicroscopeControlWindow::kImage;
}

QString indexText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return QString::fromLatin1(text);
}

} // namespace

// ---- construction ---------------------------------------------------------------------------------

TLiveMicroscopeControlWindow::TLiveMicroscopeControlWindow(TSImage* attached, QWidget*) : TWindow(nullptr) {
  SetWindowType(FourCharCode("live"));
  buildForm();
  diffractionSurface = findChild<DiffractionPatternDrawingSurface*>(QStringLiteral("diffractionPattern"));
  geometrySurface = findChild<GeometryDrawingSurface*>(QStringLiteral("geometrySurface"));
  ctfSquareSurface = findChild<CTFSquareDrawingSurface*>(QStringLiteral("ctfSquare"));
  ctfSurface = findChild<CTFDrawingSurface*>(QStringLiteral("ctf"));
  setMappingSignals();

  ctfCurve.assign(kCTFGridSize, 0.0f);
  ctfFrequencies.assign(kCTFGridSize, 0.0f);
  const int half = kCTFGridSize / 2;
  for (int k = 0; k < half; ++k) ctfFrequencies[size_t(k)] = float(k) * kCTFMaxFrequency / float(half);
  ctfSquareImage = std::make_unique<TImage>(kCTFGridSize, kCTFGridSize, nullptr, 90.0f, FloatData);

  image = attached;
  takeImageState();
  setupLensControls();
  setupTiltAndThickness();
  viewMode = viewModeOf(image);
  applyViewMode();

  if (gDisplayWindow) {
    const QRect display = gDisplayWindow->frameGeometry();
    const QScreen* screen = gDisplayWindow->screen() ? gDisplayWindow->screen() : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().width() : display.right() + 1 + width();
    move(std::min(available - width(), display.right() + 1), display.top());
  }
  SetupMenuCallBacks();
  setTitleForImage();
  show();
}

TLiveMicroscopeControlWindow::~TLiveMicroscopeControlWindow() {
  if (diffractionSurface) diffractionSurface->diffractionPattern = nullptr;
  if (ctfSquareSurface) ctfSquareSurface->picture = nullptr;
  delete diffractionPattern;
  diffractionPattern = nullptr;
  if (gLiveMicroscopeControlWindow == this) gLiveMicroscopeControlWindow = nullptr;
}

void TLiveMicroscopeControlWindow::buildForm() {
  setWindowTitle(QStringLiteral("Live Microscope Control Window"));
  setFixedSize(588, 648);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(6);

  // Thickness.
  specimenThicknessGroupBox = named("specimenThicknessGroupBox", new QGroupBox(utf8("Speciment Thickness"), central));
  auto* thicknessRow = new QHBoxLayout(specimenThicknessGroupBox);
  thicknessRow->setContentsMargins(8, 4, 8, 4);
  thicknessRow->addWidget(caption("Specimen Thickness [\xC3\x85ngstr\xC3\xB8m]", specimenThicknessGroupBox));
  thicknessValue = named("thicknessValue", new QDoubleSpinBox(specimenThicknessGroupBox));
  thicknessValue->setFixedWidth(90);
  thicknessRow->addWidget(thicknessValue);
  thicknessRow->addStretch();
  column->addWidget(specimenThicknessGroupBox);

  // Tilt: the two views with their captions, then h0, k0, θ and φ.
  specimenTiltGroupBox = named("specimenTiltGroupBox", new QGroupBox(utf8("Speciment Tilt"), central));
  auto* tiltRow = new QHBoxLayout(specimenTiltGroupBox);
  tiltRow->setContentsMargins(8, 4, 8, 4);
  auto addView = [&](QWidget* view, int w, const char* text) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    view->setFixedSize(w, 128);
    box->addWidget(view);
    box->addWidget(caption(text, specimenTiltGroupBox, Qt::AlignHCenter));
    tiltRow->addLayout(box);
  };
  addView(named("diffractionPattern", new DiffractionPatternDrawingSurface(specimenTiltGroupBox)), 128,
          "Diffraction Pattern");
  addView(named("geometrySurface", new GeometryDrawingSurface(specimenTiltGroupBox)), 201, "Geometry");
  auto* tiltGrid = new QGridLayout;
  tiltGrid->setVerticalSpacing(4);
  auto* h0 = named("tiltHValue", new QLineEdit(QStringLiteral("0"), specimenTiltGroupBox));
  auto* k0 = named("tiltKValue", new QLineEdit(QStringLiteral("0"), specimenTiltGroupBox));
  tiltThetaValue = named("tiltThetaValue", new QDoubleSpinBox(specimenTiltGroupBox));
  tiltPhiValue = named("tiltPhiValue", new QDoubleSpinBox(specimenTiltGroupBox));
  const std::pair<const char*, QWidget*> tiltRows[] = {
      {"h0", h0}, {"k0", k0}, {"Theta [mrad]", tiltThetaValue}, {"Phi [Deg.]", tiltPhiValue}};
  int row = 0;
  for (auto [text, widget] : tiltRows) {
    widget->setFixedWidth(80);
    tiltGrid->addWidget(caption(text, specimenTiltGroupBox), row, 0);
    tiltGrid->addWidget(widget, row++, 1);
  }
  tiltRow->addLayout(tiltGrid);
  tiltRow->addStretch();
  column->addWidget(specimenTiltGroupBox);

  // Objective lens: six rows of value and step, the aberrations, the
  // vibration, and the two CTF views.
  objectiveLensGroupBox = named("objectiveLensGroupBox", new QGroupBox(utf8("Objective Lens"), central));
  auto* lensRow = new QHBoxLayout(objectiveLensGroupBox);
  lensRow->setContentsMargins(8, 4, 8, 4);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  grid->setHorizontalSpacing(6);
  auto header = [&](int r, int c, const char* text) { grid->addWidget(caption(text, objectiveLensGroupBox), r, c); };
  auto addSpin = [&](int r, int c, const char* name, int width) {
    auto* box = named(name, new QDoubleSpinBox(objectiveLensGroupBox));
    box->setFixedWidth(width);
    grid->addWidget(box, r, c);
  };
  auto addStep = [&](int r, int c, const char* name) {
    auto* edit = named(name, new QLineEdit(objectiveLensGroupBox));
    edit->setFixedWidth(52);
    grid->addWidget(edit, r, c);
  };
  header(0, 1, "Magnitude");
  header(0, 2, "Step");
  const char* const mainRows[][3] = {{"Phase Plate [\xCF\x80]", "phasePlateValue", "phasePlateStepValue"},
                                     {"Defocus [\xC3\x85]", "focusValue", "focusStepValue"},
                                     {"Cs [mm]", "csValue", "csStepValue"},
                                     {"Cs-5 [mm]", "cs5Value", "cs5StepValue"},
                                     {"Div [mrad]", "divergenceValue", "divergenceStepValue"},
                                     {"Del [\xC3\x85]", "deltaValue", "deltaStepValue"}};
  row = 1;
  for (const auto& r : mainRows) {
    header(row, 0, r[0]);
    addSpin(row, 1, r[1], 84);
    addStep(row++, 2, r[2]);
  }
  header(row, 0, "Aberrations Mag [\xC3\x85]");
  header(row, 2, "Step [\xC3\x85]");
  header(row++, 3, "Angle [\xC2\xB0]");
  const char* const aberrationRows[][4] = {{"Two fold", "twoFoldValue", "twoFoldStepValue", "twoFoldAngleValue"},
                                           {"Three fold", "threeFoldValue", "threeFoldStepValue", "threeFoldAngleValue"},
                                           {"Coma", "comaValue", "comaStepValue", "comaAngleValue"}};
  for (const auto& r : aberrationRows) {
    header(row, 0, r[0]);
    addSpin(row, 1, r[1], 84);
    addStep(row, 2, r[2]);
    addSpin(row++, 3, r[3], 60);
  }
  header(row++, 0, "Vibration [\xC3\x85]");
  const char* const vibrationRows[][2] = {
      {"Sigma-a", "sigmaAValue"}, {"Sigma-b", "sigmaBValue"}, {"Angle [\xC2\xB0]", "sigmaAngleValue"}};
  for (const auto& r : vibrationRows) {
    header(row, 0, r[0]);
    addSpin(row++, 1, r[1], 84);
  }
  grid->setRowStretch(row, 1);
  lensRow->addLayout(grid);

  auto* views = new QVBoxLayout;
  views->setSpacing(2);
  auto* square = named("ctfSquare", new CTFSquareDrawingSurface(objectiveLensGroupBox));
  square->setFixedSize(128, 128);
  views->addWidget(square, 0, Qt::AlignHCenter);
  views->addWidget(caption("Im (CTF)\xC2\xB2", objectiveLensGroupBox, Qt::AlignHCenter));
  views->addSpacing(10);
  // The curve with its tick labels: "0" at the left end, "1Å" under 1 1/Å.
  auto* curveBox = new QWidget(objectiveLensGroupBox);
  curveBox->setFixedSize(176, 146);
  auto* curve = named("ctf", new CTFDrawingSurface(curveBox));
  curve->setGeometry(6, 0, 164, 128);
  auto* zero = new QLabel(QStringLiteral("0"), curveBox);
  zero->setGeometry(3, 128, 12, 16);
  const int one = 6 + 1 + int((164 - 3) * (1.0 / double(kCTFMaxFrequency)));
  auto* oneLabel = new QLabel(utf8("1\xC3\x85"), curveBox);
  oneLabel->setGeometry(one - 6, 128, 24, 16);
  views->addWidget(curveBox, 0, Qt::AlignHCenter);
  views->addWidget(caption("Im (CTF)", objectiveLensGroupBox, Qt::AlignHCenter));
  views->addStretch();
  lensRow->addLayout(views);
  column->addWidget(objectiveLensGroupBox, 1);
}

QDoubleSpinBox* TLiveMicroscopeControlWindow::spin(const char* name) const {
  return findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
}

void TLiveMicroscopeControlWindow::setMappingSignals() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  auto map = [this](const char* name, int item, LiveStepSlot slot) {
    auto* edit = findChild<QLineEdit*>(QString::fromLatin1(name));
    if (!edit) return;
    mControlMapper->setMapping(edit, item);
    connect(edit, &QLineEdit::textEdited, this, slot);
  };
  map("tiltHValue", 2, &TLiveMicroscopeControlWindow::tiltH0Edited);
  map("tiltKValue", 3, &TLiveMicroscopeControlWindow::tiltK0Edited);
  for (const LensSpec& s : kLens)
    if (s.stepName) map(s.stepName, s.stepItem, s.stepSlot);
}

void TLiveMicroscopeControlWindow::setupLensControls() {
  for (const LensSpec& s : kLens) {
    QDoubleSpinBox* box = spin(s.name);
    if (s.stepName) SetDialogItemText(s.stepItem, s.stepText);
    box->setRange(s.minimum, s.maximum);
    box->setDecimals(s.decimals);
    box->setSingleStep(s.step);
    if (microscope) box->setValue(double(microscope->*(s.quantity.field)) * s.quantity.scale);
    // Connected only now, so that construction runs no slot.
    connect(box, &QDoubleSpinBox::valueChanged, this, s.slot);
  }
}

void TLiveMicroscopeControlWindow::setupTiltAndThickness() {
  writeTiltIndices();
  tiltThetaValue->setRange(0, 100);
  tiltThetaValue->setDecimals(1);
  tiltThetaValue->setSingleStep(0.1);
  tiltThetaValue->setValue(tilt.z * 1000.0);
  tiltPhiValue->setRange(-360, 360);
  tiltPhiValue->setDecimals(0);
  tiltPhiValue->setSingleStep(1);
  tiltPhiValue->setValue(tilt.t);
  connect(tiltThetaValue, &QDoubleSpinBox::valueChanged, this, &TLiveMicroscopeControlWindow::tiltThetaChanged);
  connect(tiltPhiValue, &QDoubleSpinBox::valueChanged, this, &TLiveMicroscopeControlWindow::tiltTPhiChanged);

  const TSimulation* s = image ? image->LiveSimulation() : nullptr;
  const double slice = s && s->fSliceThickness > 0.0f ? s->fSliceThickness : 1.0;
  thicknessValue->setDecimals(2);
  thicknessValue->setRange(slice, 1000.0);
  thicknessValue->setSingleStep(slice);
  if (s) thicknessValue->setValue(s->fCurrentThickness);
  connect(thicknessValue, &QDoubleSpinBox::valueChanged, this, &TLiveMicroscopeControlWindow::thicknessChanged);
}

// ---- attaching and detaching ------------------------------------------------------------------------

void TLiveMicroscopeControlWindow::takeImageState() {
  TSimulation* s = image ? image->LiveSimulation() : nullptr;
  microscope = s ? s->fMicroscope : nullptr;
  specimen = s ? s->fSpecimen : nullptr;
  tilt = s ? s->fCrystalTilt : TVector{};
  if (microscope && microscope->phasePlate)
    microscope->phaseShift = microscope->phasePlate->active ? microscope->phasePlate->phaseShift : 0.0f;
}

void TLiveMicroscopeControlWindow::setTitleForImage() {
  SetWindowTitle(image ? QStringLiteral("Live Microscope Control -") + image->GetName()
                       : QStringLiteral("Live Microscope Control"));
}

void TLiveMicroscopeControlWindow::SelectImage(TSImage* attached) {
  image = attached;
  setTitleForImage();
  const int mode = viewModeOf(image);
  takeImageState();
  showImageStateQuietly();
  viewMode = mode;
  applyViewMode();
}

void TLiveMicroscopeControlWindow::showImageStateQuietly() {
  if (microscope)
    for (const LensSpec& s : kLens) {
      QDoubleSpinBox* box = spin(s.name);
      const QSignalBlocker quiet(box);
      box->setValue(double(microscope->*(s.quantity.field)) * s.quantity.scale);
    }
  writeTiltIndices();
  {
    const QSignalBlocker quietTheta(tiltThetaValue), quietPhi(tiltPhiValue), quietThickness(thicknessValue);
    tiltThetaValue->setValue(tilt.z * 1000.0);
    tiltPhiValue->setValue(tilt.t);
    if (const TSimulation* s = image ? image->LiveSimulation() : nullptr) thicknessValue->setValue(s->fCurrentThickness);
  }
}

void TLiveMicroscopeControlWindow::applyViewMode() {
  const TSimulation* s = image ? image->LiveSimulation() : nullptr;
  const bool attached = viewMode != kNoImage && s;
  specimenThicknessGroupBox->setEnabled(attached && !s->fLayered);
  specimenTiltGroupBox->setEnabled(attached);
  objectiveLensGroupBox->setEnabled(attached && viewMode == kImage);
  showCTF = attached && viewMode == kImage;
  showDiffraction = attached;
  if (showCTF) {
    Compute2DCTF();
    ctfSquareImage->Update(true);
  }
  ctfSquareSurface->picture = showCTF ? ctfSquareImage.get() : nullptr;
  ctfSurface->curveValues = showCTF ? ctfCurve.data() : nullptr;
  ctfSurface->curveFrequencies = showCTF ? ctfFrequencies.data() : nullptr;
  if (showDiffraction) {
    ComputeDiffractionpattern();
  } else {
    delete diffractionPattern;
    diffractionPattern = nullptr;
  }
  diffractionSurface->diffractionPattern = diffractionPattern;
  geometrySurface->microscope = showDiffraction ? microscope : nullptr;
  for (int i = 0; i < 4; ++i) geometrySurface->tilt[i] = (&tilt.x)[i];
  diffractionSurface->enabled = geometrySurface->enabled = showDiffraction;
  ctfSquareSurface->enabled = ctfSurface->enabled = showCTF;
  for (QWidget* view : std::initializer_list<QWidget*>{diffractionSurface, geometrySurface, ctfSquareSurface, ctfSurface})
    view->update();
  UpdateWindow();
}

void TLiveMicroscopeControlWindow::RemoveImage(TSImage* detached) {
  if (!detached || detached != image) return;
  specimen = nullptr;
  image = nullptr;
  microscope = nullptr;
  viewMode = kNoImage;
  applyViewMode();
  setTitleForImage();
}

void TLiveMicroscopeControlWindow::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

// ---- recomputation ------------------------------------------------------------------------------------

void TLiveMicroscopeControlWindow::ComputeDiffractionpattern() {
  delete diffractionPattern;
  diffractionPattern = nullptr;
  TSimulation* s = image ? image->LiveSimulation() : nullptr;
  if (s && s->fWaveFunction) diffractionPattern = new TDiffractionPattern(s->fWaveFunction, s, 1.0f);
}

void TLiveMicroscopeControlWindow::UpdateTilt() {
  if (!image) return;
  ComputeDiffractionpattern();
  // The view never keeps the pattern just deleted.
  diffractionSurface->diffractionPattern = diffractionPattern;
  if (!showDiffraction) return;
  geometrySurface->microscope = microscope;
  for (int i = 0; i < 4; ++i) geometrySurface->tilt[i] = (&tilt.x)[i];
  diffractionSurface->update();
  geometrySurface->update();
}

void TLiveMicroscopeControlWindow::UpdateCTF() {
  if (!image) return;
  Compute2DCTF();
  if (!showCTF) return;
  ctfSquareImage->Update(true);
  ctfSquareSurface->update();
  ctfSurface->update();
}

void TLiveMicroscopeControlWindow::Compute2DCTF() {
  if (!microscope) return;
  const TransferFunction transfer(*microscope);
  const int n = kCTFGridSize, h = n / 2;
  const double step = 2.0 * double(kCTFMaxFrequency) / n;
  const double phaseShift = double(microscope->phaseShift) * Pi;
  float* pixels = ctfSquareImage->GetArray()->data;
  float* curve = ctfCurve.data();
  // Rows are independent: each task writes its own row (and the centre row
  // the curve).
  RunForEachIndex(n, [&](int i) {
    float* row = pixels + size_t(i) * size_t(n);
    const double gy = (h - i) * step;
    for (int j = 0; j < n; ++j) {
      const double gx = (j - h) * step;
      double chi = transfer.Chi(gx, gy);
      // The phase plate shifts the central beam only.
      if (gx * gx + gy * gy < 1e-9 && phaseShift != 0.0) chi += phaseShift;
      const float v = float(std::sin(chi) * transfer.TemporalEnvelope(gx, gy) * transfer.SpatialEnvelope(gx, gy));
      row[j] = v * v;
      if (i == h && j >= h) curve[j - h] = v;
    }
  });
  ctfSquareImage->GetArray()->InvalidateStatistics();
}

// ---- lens controls -------------------------------------------------------------------------------------

void TLiveMicroscopeControlWindow::lensChanged() {
  image->UpdateWithNewMicroscopeParameters();
  UpdateCTF();
}

#define LENS_SLOT(slotName, specName)                                                                     \
  void TLiveMicroscopeControlWindow::slotName(double value) {                                              \
    if (!image || !microscope) return;                                                                      \
    const LensSpec& s = lensSpec(specName);                                                                 \
    microscope->*(s.quantity.field) = float(value / s.quantity.scale);                                      \
    lensChanged();                                                                                          \
  }

LENS_SLOT(focusChanged, "focusValue")
LENS_SLOT(csChanged, "csValue")
LENS_SLOT(cs5Changed, "cs5Value")
LENS_SLOT(divergenceChanged, "divergenceValue")
LENS_SLOT(deltaChanged, "deltaValue")
LENS_SLOT(twoFoldAstigChanged, "twoFoldValue")
LENS_SLOT(twoFoldAstigAngleChanged, "twoFoldAngleValue")
LENS_SLOT(threeFoldAstigChanged, "threeFoldValue")
LENS_SLOT(threeFoldAstigAngleChanged, "threeFoldAngleValue")
LENS_SLOT(comaChanged, "comaValue")
LENS_SLOT(comaAngleChanged, "comaAngleValue")
LENS_SLOT(vibrationAChanged, "sigmaAValue")
LENS_SLOT(vibrationBChanged, "sigmaBValue")
LENS_SLOT(vibrationAngleChanged, "sigmaAngleValue")
#undef LENS_SLOT

void TLiveMicroscopeControlWindow::phasePlateChanged(double value) {
  if (!image || !microscope) return;
  microscope->phaseShift = float(value);
  if (microscope->phasePlate && microscope->phasePlate->active) microscope->phasePlate->phaseShift = float(value);
  lensChanged();
}

void TLiveMicroscopeControlWindow::setStepFromText(const char* spinName, const QString& text) {
  if (QDoubleSpinBox* box = spin(spinName)) box->setSingleStep(text.toDouble());
}

void TLiveMicroscopeControlWindow::phasePlateStepEdited(const QString& t) { setStepFromText("phasePlateValue", t); }
void TLiveMicroscopeControlWindow::focusStepEdited(const QString& t) { setStepFromText("focusValue", t); }
void TLiveMicroscopeControlWindow::csStepEdited(const QString& t) { setStepFromText("csValue", t); }
void TLiveMicroscopeControlWindow::cs5StepEdited(const QString& t) { setStepFromText("cs5Value", t); }
void TLiveMicroscopeControlWindow::divergenceStepEdited(const QString& t) { setStepFromText("divergenceValue", t); }
void TLiveMicroscopeControlWindow::deltaStepEdited(const QString& t) { setStepFromText("deltaValue", t); }
void TLiveMicroscopeControlWindow::twoFoldAstigStepEdited(const QString& t) { setStepFromText("twoFoldValue", t); }
void TLiveMicroscopeControlWindow::threeFoldAstigStepEdited(const QString& t) { setStepFromText("threeFoldValue", t); }
void TLiveMicroscopeControlWindow::comaStepEdited(const QString& t) { setStepFromText("comaValue", t); }

int TLiveMicroscopeControlWindow::selectControl(int item) { return GetControlValue(item); }

// ---- tilt and thickness --------------------------------------------------------------------------------

void TLiveMicroscopeControlWindow::writeTiltIndices() {
  SetDialogItemText(2, indexText(tilt.x));
  SetDialogItemText(3, indexText(tilt.y));
}

void TLiveMicroscopeControlWindow::tiltThetaChanged(double milliradians) {
  if (!image || !microscope || !specimen) return;
  tilt.z = milliradians * 0.001;
  float h0 = 0.0f, k0 = 0.0f;
  CalculateTiltPosition(float(milliradians), float(tilt.t), microscope->wavelength, specimen, &h0, &k0);
  tilt.x = h0;
  tilt.y = k0;
  writeTiltIndices();
  image->UpdateWithNewTiltParameters(tilt);
  UpdateTilt();
}

void TLiveMicroscopeControlWindow::tiltTPhiChanged(double degrees) {
  if (!image || !microscope || !specimen) return;
  tilt.t = degrees;
  float h0 = 0.0f, k0 = 0.0f;
  CalculateTiltPosition(float(tilt.z * 1000.0), float(degrees), microscope->wavelength, specimen, &h0, &k0);
  tilt.x = h0;
  tilt.y = k0;
  writeTiltIndices();
  image->UpdateWithNewTiltParameters(tilt);
  UpdateTilt();
}

void TLiveMicroscopeControlWindow::tiltIndicesTyped(float h0, float k0) {
  if (!image || !microscope || !specimen) return;
  const float theta = CalculateTiltAngle(h0, k0, microscope->wavelength, specimen);
  const float phi = CalculatePositionAngle(h0, k0, specimen);
  {
    const QSignalBlocker quietTheta(tiltThetaValue), quietPhi(tiltPhiValue);
    tiltThetaValue->setValue(double(theta) * 1000.0);
    tiltPhiValue->setValue(phi);
  }
  tilt = TVector{h0, k0, theta, phi};
  image->UpdateWithNewTiltParameters(tilt);
  UpdateTilt();
}

// The other index is read leniently from the first 7 characters of its field.
void TLiveMicroscopeControlWindow::tiltH0Edited(const QString& text) {
  QString other;
  GetDialogItemText(3, other);
  tiltIndicesTyped(text.toFloat(), float(std::atof(other.left(7).toLatin1().constData())));
}

void TLiveMicroscopeControlWindow::tiltK0Edited(const QString& text) {
  QString other;
  GetDialogItemText(2, other);
  tiltIndicesTyped(float(std::atof(other.left(7).toLatin1().constData())), text.toFloat());
}

void TLiveMicroscopeControlWindow::thicknessChanged(double angstrom) {
  TSimulation* s = image ? image->LiveSimulation() : nullptr;
  if (!s || !(s->fSliceThickness > 0.0f)) return;
  const float slice = s->fSliceThickness;
  // Always a whole number of slices, halves away from zero.
  const float thickness = float(inear(float(angstrom) / slice)) * slice;
  image->UpdateWithNewThickness(thickness);
  {
    const QSignalBlocker quiet(thicknessValue);
    thicknessValue->setValue(thickness);
  }
  UpdateTilt();
}
