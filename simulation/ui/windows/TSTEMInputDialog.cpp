#include "simulation/ui/windows/TSTEMInputDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalMapper>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "gui/ButtonGate.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWidget.h"
#include "core/progress/RunningCalculations.h"
#include "gui/DialogFieldText.h"
#include "gui/TWindow.h"
#include "gui/SpinBoxRefusals.h"
#include "simulation/multislice/CalculationHooks.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageFileData.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/stem/TSTEMSimulation.h"
#include "simulation/ui/setup/FixedFormWidgets.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "simulation/ui/specimen/CCrystalWidget.h"

namespace {

using fixed_form::Make;
using fixed_form::Placed;

// The whole number the text spells (surrounding blanks allowed); 0 when it
// spells none or does not fit 32 bits.
int stemWholeNumber(const QString& text) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (!ok || v < INT_MIN || v > INT_MAX) return 0;
  return int(v);
}

bool stemIsWholeNumber(const QString& text, int& value) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (!ok || v < INT_MIN || v > INT_MAX) return false;
  value = int(v);
  return true;
}

// The integer the text begins with, 0 when it begins with none.
int stemLeadingInteger(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  char* end = nullptr;
  const long v = std::strtol(bytes.constData(), &end, 10);
  if (end == bytes.constData() || v < INT_MIN || v > INT_MAX) return 0;
  return int(v);
}

QString stemText(const char* format, double value) { return QString::asprintf(format, value); }
QString stemInteger(int value) { return QString::number(value); }

// The potential grid a run of the record makes of the specimen's cell, as
// the drivers lay it out (STEMScan.h).
struct STEMDialogGrid {
  int potNx = 0, potNy = 0, step = 1;
  double dx = 0.0, dy = 0.0, gamma = 0.0;
};

STEMDialogGrid stemGridOf(const STEMRecord& rec, const TSpecimen& specimen) {
  STEMDialogGrid g;
  g.step = std::max(1, int(rec.mScanIncrement));
  const STEMCellSampling cell = STEMCellGrid(specimen.mA, specimen.mB, rec.mProbeWidth, rec.mProbeSize, g.step);
  const bool extend = rec.mExtendSpecimen && (rec.mExtendCellsWide >= 2 || rec.mExtendCellsHigh >= 2);
  g.potNx = cell.nx * (extend ? std::max(1, int(rec.mExtendCellsWide)) : 1);
  g.potNy = cell.ny * (extend ? std::max(1, int(rec.mExtendCellsHigh)) : 1);
  g.dx = cell.dx;
  g.dy = cell.dy;
  g.gamma = specimen.mGamma;
  return g;
}

// Fractions within 0.01 of 0, 0.5 or 1 become that value.
double stemSnapFraction(double f) {
  for (double target : {0.0, 0.5, 1.0})
    if (std::fabs(f - target) < 0.01) return target;
  return f;
}

}  // namespace

TSTEMInputDialog::TSTEMInputDialog(STEMRecord* rec, QWidget* parent) : TSTEMInputDialog(rec, parent, false) {}

TSTEMInputDialog::TSTEMInputDialog(STEMRecord* rec, QWidget* parent, bool tiltSeriesForm)
    : QDialog(parent), record(rec), tiltSeries(tiltSeriesForm) {
  if (tiltSeries)
    buildTiltSeriesForm();
  else
    buildForm();
  record->mScanMode = AreaScan;
  TSimulation* simulation = record->mSimulation;
  TSpecimen* sourceSpecimen = simulation ? simulation->fSpecimen : nullptr;
  partiallyOccupied = sourceSpecimen && sourceSpecimen->HasPartialOccupancy();

  // The views: the probe is only shown, the profile is the curve alone.
  probeDisplay->mMouseEnabled = false;
  profileDisplay->SetAxes(false, false, false);
  profileDisplay->SetPlotArea(0.0f, 0.0f, 1.0f, 1.0f);
  workSimulation = new TSTEMSimulation(simulation);
  delete workSimulation->fSTEMRecord;
  workSimulation->fSTEMRecord = record;
  mControlMapper = new QSignalMapper(this);
  probeDisplayType = 0;
  record->mPotentialStack = false;
  if (tiltSeries) {
    record->mExtendSpecimen = false;
    record->mShowEachPotential = false;
    record->mUsePartialOccupancy = false;
  } else if (!record->mDetectorChosen) {
    record->mDynamicCalculation = true;
  }

  const float lambda = record->wavelength, cs = record->cs;
  record->focus = cs < 0.0f ? 0.0f : -std::sqrt(std::fabs(lambda * cs));
  if (cs != 0.0f) record->mProbeAngle = 1.41f * std::sqrt(std::sqrt(std::fabs(lambda / cs))) * 1000.0f;
  if (!record->mDetectorChosen) record->mInnerAperture = 1000.0f * lambda / 0.45f;
  record->mScanArea = FRect();
  record->mScanArea.bottom = record->mScanArea.right = 1.0;
  record->mProbeWidth = float(record->mProbeSize) * record->mProbeSampling;
  record->mUseFrozenPhonons = false;
  record->mSubslicePotential = sourceSpecimen && sourceSpecimen->mFull3DUnitCell;
  fitProbeWindow();
  // The tilt series scans the whole cell: nothing is marked on its view.
  if (!tiltSeries) crystalDisplay->AddListener(this);
  crystalDisplay->marksAllowed = !tiltSeries;

  ComputeProbe();
  connectSlots();
  record->mNumCellsWide = record->mNumCellsHigh = 1;
  updateCrystal();
  fillControls();
  if (tiltSeries) {
    record->mScanMode = AreaScan;
    refreshImageSize();
    probeIntensity->setChecked(true);
  } else {
    areaMode();
  }
  // A typed value a spin box puts back is refused on OK, not dropped.
  FollowSpinBoxTyping(this);
  // Only now, so that loading the values did not recompute the preview.
  connect(focus, &QSpinBox::valueChanged, this, &TSTEMInputDialog::focusChanged);
  connect(probeSampling, &QDoubleSpinBox::valueChanged, this, &TSTEMInputDialog::probeSamplingChanged);
  connect(samplingPoints, &QSpinBox::valueChanged, this, &TSTEMInputDialog::samplingPointsChanged);
  connect(probeSampling, &QDoubleSpinBox::editingFinished, this, &TSTEMInputDialog::probeSamplingFinished);
  connect(probeAngle, &QDoubleSpinBox::valueChanged, this, &TSTEMInputDialog::probeAngleChanged);
  connect(twoFoldMagnitude, &QSpinBox::valueChanged, this, &TSTEMInputDialog::twoFoldMagnitudeChanged);
  connect(twoFoldAngle, &QSpinBox::valueChanged, this, &TSTEMInputDialog::twoFoldAngleChanged);
  connect(threeFoldMagnitude, &QSpinBox::valueChanged, this, &TSTEMInputDialog::threeFoldMagnitudeChanged);
  connect(threeFoldAngle, &QSpinBox::valueChanged, this, &TSTEMInputDialog::threeFoldAngleChanged);
  connect(comaMagnitude, &QSpinBox::valueChanged, this, &TSTEMInputDialog::comaMagnitudeChanged);
  connect(comaAngle, &QSpinBox::valueChanged, this, &TSTEMInputDialog::comaAngleChanged);
  if (!tiltSeries) {
    crystalDisplay->selectionMode = 1;
    crystalDisplay->selectCrystal();
  }
}

TSTEMInputDialog::~TSTEMInputDialog() {
  if (!tiltSeries) crystalDisplay->RemoveListener(this);
  // The views go first: they point at the preview image and the crystal.
  probeDisplay->SetImage(nullptr, true);
  profileDisplay->SetImage(nullptr);
  delete probe;
  workSimulation->fSTEMRecord = nullptr;
  delete workSimulation;
  delete crystalDisplay;
  crystalDisplay = nullptr;
  delete viewCrystal;
  if (!tiltSeries) SetCurrentTool(kPointerTool);
}

// ---- form ----

void TSTEMInputDialog::buildForm() {
  setWindowTitle(QStringLiteral("STEM Simulation Input Parameters"));
  setFixedSize(886, 895);
  auto label = [this](QWidget* parent, const QString& text, QRect where) {
    return Make<QLabel>(parent ? parent : this, "", text, where);
  };
  auto edit = [](QWidget* parent, const char* name, QRect where) { return Placed<QLineEdit>(parent, name, where); };

  // Views.
  label(nullptr, QStringLiteral("Specimen / Scan Area"), QRect(20, 8, 300, 20));
  crystalDisplay = Placed<CCrystalWidget>(this, "crystalDisplay", QRect(20, 30, 420, 420));
  crystalDisplay->mZoomEnabled = true;
  label(nullptr, QStringLiteral("Probe"), QRect(460, 8, 200, 20));
  probeDisplay = Placed<TImageWidget>(this, "probeDisplay", QRect(460, 30, 256, 256));
  label(nullptr, QStringLiteral("Probe Profile"), QRect(460, 292, 200, 20));
  profileDisplay = Placed<TGraphWidget>(this, "profileDisplay", QRect(460, 314, 256, 100));
  // The profile's axis: the two ends (half the window each way) and 0 Å in the middle.
  probeProfileWidth1 = Make<QLabel>(this, "probeProfileWidth1", QString(), QRect(460, 416, 60, 18));
  label(nullptr, QStringLiteral("0 \u00c5"), QRect(558, 416, 60, 18))->setAlignment(Qt::AlignHCenter);
  probeProfileWidth2 = Make<QLabel>(this, "probeProfileWidth2", QString(), QRect(656, 416, 60, 18));
  probeProfileWidth2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  static const char* kDisplayNames[5] = {"probeIntensity", "probeReal", "probeImaginary", "probeAmplitude",
                                         "probePhase"};
  static const char* kDisplayCaptions[5] = {"Int.", "Real", "Imag", "Amp", "Phase"};
  auto* displayGroup = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    auto* button = Make<QRadioButton>(this, kDisplayNames[i], QString::fromLatin1(kDisplayCaptions[i]),
                                      QRect(730, 30 + 28 * i, 80, 24));
    displayGroup->addButton(button);
    if (i == 0) probeIntensity = button;
  }
  // Tools and scan kinds.
  pointerTool = Placed<QToolButton>(this, "pointerTool", QRect(20, 458, 34, 34));
  pointerTool->setText(QStringLiteral("P"));
  areaSelectionTool = Placed<QToolButton>(this, "areaSelectionTool", QRect(60, 458, 34, 34));
  lineSelectionTool = Placed<QToolButton>(this, "lineSelectionTool", QRect(100, 458, 34, 34));
  const char* icons[3][2] = {{":/Images/pointer.png", ":/Images/pointer2.png"},
                             {":/Images/rectselection.png", ":/Images/rectselection2.png"},
                             {":/Images/LineTool.png", ":/Images/LineTool2.png"}};
  auto* toolGroup = new QButtonGroup(this);
  QToolButton* tools[3] = {pointerTool, areaSelectionTool, lineSelectionTool};
  for (int i = 0; i < 3; ++i) {
    QIcon icon;
    icon.addFile(QString::fromLatin1(icons[i][0]), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QString::fromLatin1(icons[i][1]), QSize(), QIcon::Normal, QIcon::Off);
    tools[i]->setIcon(icon);
    tools[i]->setCheckable(true);
    toolGroup->addButton(tools[i]);
  }
  auto* scanGroup = new QButtonGroup(this);
  probePropagation = Make<QRadioButton>(this, "probePropagation", QStringLiteral("Probe Propagation"),
                                        QRect(145, 464, 135, 22));
  lineScan = Make<QRadioButton>(this, "lineScan", QStringLiteral("Line Scan"), QRect(280, 464, 80, 22));
  areaScan = Make<QRadioButton>(this, "areaScan", QStringLiteral("Area Scan"), QRect(360, 464, 85, 22));
  for (QRadioButton* b : {probePropagation, lineScan, areaScan}) scanGroup->addButton(b);
  auto* hint = label(nullptr,
                     QStringLiteral("Use scroll to smoothly change the magnification. Hold down the Option Key to "
                                    "Pan the View"),
                     QRect(20, 494, 420, 34));
  hint->setWordWrap(true);
  hint->setFont(fixed_form::PointFont(hint, 13));

  // Detector.
  detectorAperture = Make<QGroupBox>(this, "detectorAperture", QStringLiteral("Detector Aperture"),
                                     QRect(460, 440, 410, 120));
  dynamicCalculation = Make<QCheckBox>(detectorAperture, "dynamicCalculation",
                                       QStringLiteral("Dynamic (unchecking will reduce RAM needs)"),
                                       QRect(10, 22, 390, 22));
  label(detectorAperture, QStringLiteral("Inner Aperture [mrad]"), QRect(10, 50, 150, 22));
  innerAperture = edit(detectorAperture, "innerAperture", QRect(165, 50, 70, 22));
  innerApertureSpacing = Make<QLabel>(detectorAperture, "innerApertureSpacing", QString(), QRect(245, 50, 70, 22));
  label(detectorAperture, QStringLiteral("\u00c5"), QRect(320, 50, 20, 22));
  label(detectorAperture, QStringLiteral("Outer Aperture [mrad]"), QRect(10, 82, 150, 22));
  outerAperture = edit(detectorAperture, "outerAperture", QRect(165, 82, 70, 22));
  outerApertureSpacing = Make<QLabel>(detectorAperture, "outerApertureSpacing", QString(), QRect(245, 82, 70, 22));
  label(detectorAperture, QStringLiteral("\u00c5"), QRect(320, 82, 20, 22));

  // Probe parameters.
  auto* parameters = Make<QGroupBox>(this, "groupBox_2", QStringLiteral("Parameters"), QRect(20, 530, 420, 190));
  probeWindowWarning = Make<QLabel>(parameters, "probeWindowWarning", QString(), QRect(10, 18, 165, 58));
  probeWindowWarning->setWordWrap(true);
  probeWindowWarning->setStyleSheet(QStringLiteral("color: #c00000"));
  maxAngle = Make<QLabel>(parameters, "maxAngle", QString(), QRect(300, 22, 60, 22));
  label(parameters, QStringLiteral("Max. Scatt. Angle:"), QRect(180, 22, 120, 22));
  label(parameters, QStringLiteral("mrad"), QRect(365, 22, 40, 22));
  label(parameters, QStringLiteral("Probe Rad."), QRect(180, 50, 80, 22));
  probeRadius = Make<QLabel>(parameters, "probeRadius", QString(), QRect(300, 50, 60, 22));
  label(parameters, QStringLiteral("\u00c5"), QRect(365, 50, 20, 22));
  label(parameters, QStringLiteral("Microscope Focus [\u00c5]"), QRect(10, 80, 170, 22));
  focus = Placed<QSpinBox>(parameters, "focus", QRect(180, 80, 100, 22));
  focus->setRange(-10000, 10000);
  label(parameters, QStringLiteral("Probe Sampling [\u00c5/px]"), QRect(10, 106, 170, 22));
  probeSampling = Placed<QDoubleSpinBox>(parameters, "probeSampling", QRect(180, 106, 100, 22));
  // Five decimals: the field shows the sampling the run uses, a whole
  // number of pixels per cell edge (probeSamplingFinished).
  probeSampling->setDecimals(5);
  probeSampling->setSingleStep(0.01);
  // No sampling of 0: the window would hold nothing.
  probeSampling->setRange(0.001, 99.99);
  label(parameters, QStringLiteral("# Sampling Points [px]"), QRect(10, 132, 170, 22));
  samplingPoints = Placed<QSpinBox>(parameters, "samplingPoints", QRect(180, 132, 100, 22));
  samplingPoints->setRange(32, 1024);
  samplingPoints->setSingleStep(32);
  label(parameters, QStringLiteral("Probe Semi-Angle [mrad]"), QRect(10, 158, 170, 22));
  probeAngle = Placed<QDoubleSpinBox>(parameters, "probeAngle", QRect(180, 158, 100, 22));
  probeAngle->setDecimals(1);
  probeAngle->setSingleStep(0.5);
  auto* create = Make<QPushButton>(parameters, "createProbeImage", QStringLiteral("Create Probe Image"),
                                   QRect(290, 150, 125, 30));
  ConnectClick(create, this, &TSTEMInputDialog::CreateProbeImage);

  // Aberrations.
  auto* aberrations = Make<QGroupBox>(this, "groupBox_3", QStringLiteral("Astigmatism [\u00c5] / Coma / Coherence"),
                                      QRect(20, 725, 420, 160));
  label(aberrations, QStringLiteral("Magnitude"), QRect(120, 20, 90, 20));
  label(aberrations, QStringLiteral("Angle [\u00b0]\nw/horiz."), QRect(230, 16, 90, 32));
  buildAberrationRows(aberrations, {10, 100, 120, 230, 90, 52, 26, 22}, false);
  label(aberrations, QStringLiteral("Sigma FWHM point spread Func."), QRect(10, 132, 210, 22));
  pointSpreadFunction = edit(aberrations, "pointSpreadFunction", QRect(230, 132, 90, 22));
  label(aberrations, QStringLiteral("\u00c5 "), QRect(325, 132, 20, 22));

  // Output image.
  stemImage = Make<QGroupBox>(this, "stemImage", QStringLiteral("STEM Image"), QRect(460, 565, 410, 80));
  oversampleImage = Make<QCheckBox>(stemImage, "oversampleImage", QStringLiteral("Oversample output Image x"),
                                    QRect(10, 22, 200, 22));
  oversampleValue = edit(stemImage, "oversampleValue", QRect(215, 22, 50, 22));
  label(stemImage, QStringLiteral("Image Size"), QRect(10, 50, 80, 22));
  imageWidth = Make<QLabel>(stemImage, "imageWidth", QString(), QRect(95, 50, 60, 22));
  label(stemImage, QStringLiteral("by"), QRect(160, 50, 20, 22));
  imageHeight = Make<QLabel>(stemImage, "imageHeight", QString(), QRect(185, 50, 60, 22));

  // Specimen.
  specimen = Make<QGroupBox>(this, "specimen", QStringLiteral("Specimen"), QRect(460, 650, 410, 200));
  label(specimen, QStringLiteral("Scan Increment [px]"), QRect(10, 22, 140, 22));
  scanIncrement = edit(specimen, "scanIncrement", QRect(150, 22, 50, 22));
  label(specimen, QStringLiteral("Image Sampling"), QRect(210, 22, 100, 22));
  imageSamplingAngstrom = Make<QLabel>(specimen, "imageSamplingAngstrom", QString(), QRect(310, 22, 55, 22));
  label(specimen, QStringLiteral("\u00c5/px"), QRect(365, 22, 40, 22));
  useFrozenPhonons = Make<QGroupBox>(specimen, "useFrozenPhonons", QStringLiteral("Use Frozen Phonon Model"),
                                     QRect(6, 48, 200, 56));
  useFrozenPhonons->setCheckable(true);
  label(useFrozenPhonons, QStringLiteral("Number of Configurations"), QRect(4, 24, 156, 22));
  numConfigurations = edit(useFrozenPhonons, "numConfigurations", QRect(160, 24, 36, 22));
  label(specimen, QStringLiteral("Unit Cell Divided Into"), QRect(210, 52, 130, 22));
  numSlices = edit(specimen, "numSlices", QRect(340, 52, 30, 22));
  label(specimen, QStringLiteral("Slices"), QRect(372, 52, 36, 22));
  subslicePotential = Make<QCheckBox>(specimen, "subslicePotential", QStringLiteral("Subslice Potential"),
                                      QRect(210, 78, 190, 22));
  showEachPotential = Make<QCheckBox>(specimen, "showEachPotential", QStringLiteral("Show Potential for Each Slice"),
                                      QRect(10, 108, 230, 22));
  usePartialOccupancy = Make<QCheckBox>(specimen, "usePartialOccupancy",
                                        QStringLiteral("Use Probabilistic Partial Occupancy"), QRect(10, 130, 260, 22));
  extendSpecimen = Make<QGroupBox>(this, "extendSpecimen", QStringLiteral("Extend Specimen to consist of:"),
                                   QRect(470, 805, 390, 44));
  extendSpecimen->setCheckable(true);
  label(extendSpecimen, QStringLiteral("# Cells along A:"), QRect(10, 20, 110, 20));
  extendCellsWide = edit(extendSpecimen, "extendCellsWide", QRect(120, 20, 50, 20));
  label(extendSpecimen, QStringLiteral("B:"), QRect(180, 20, 20, 20));
  extendCellsHigh = edit(extendSpecimen, "extendCellsHigh", QRect(200, 20, 50, 20));

  label(nullptr, QStringLiteral("Calculate"), QRect(460, 860, 62, 24));
  runKind = Placed<QComboBox>(this, "runKind", QRect(524, 860, 150, 24));
  runKind->addItems({QStringLiteral("Scan as Selected"), QStringLiteral("4-D STEM Data Set"),
                     QStringLiteral("DPC Segments")});
  runKind->setCurrentIndex(record->mRunKind >= 0 && record->mRunKind <= 2 ? record->mRunKind : 0);

  fixed_form::OkCancel(this, QRect(680, 855, 190, 32));
  // OK goes through this dialog's own accept (QDialog::accept is virtual).
}

// The tilt-series form: the three views in a row, the probe, aberration
// and specimen groups under them, the detector and output groups below.
void TSTEMInputDialog::buildTiltSeriesForm() {
  setObjectName(QStringLiteral("TSTEMTomographyInputDialog"));
  setWindowTitle(QStringLiteral("STEM Tilt Series Input Parameters"));
  setFixedSize(848, 688);
  setFont(fixed_form::PointFont(this, 11));
  auto label = [](QWidget* parent, const char* name, const QString& text, QRect where, int points = 0) {
    auto* l = Make<QLabel>(parent, name, text, where);
    if (points > 0) l->setFont(fixed_form::PointFont(l, points));
    return l;
  };
  auto edit = [](QWidget* parent, const char* name, QRect where) { return Placed<QLineEdit>(parent, name, where); };

  // Views.
  label(this, "label", QStringLiteral("Probe"), QRect(10, 4, 256, 20));
  probeDisplay = Placed<TImageWidget>(this, "probeDisplay", QRect(10, 24, 256, 256));
  label(this, "label_2", QStringLiteral("Probe Profile"), QRect(296, 4, 256, 20));
  profileDisplay = Placed<TGraphWidget>(this, "profileDisplay", QRect(296, 24, 256, 256));
  label(this, "label_3", QStringLiteral("Specimen / Scan Area"), QRect(582, 4, 256, 20));
  crystalDisplay = Placed<CCrystalWidget>(this, "crystalDisplay", QRect(582, 24, 256, 256));
  crystalDisplay->mZoomEnabled = true;
  static const char* kDisplayNames[5] = {"probeIntensity", "probeReal", "probeImaginary", "probeAmplitude",
                                         "probePhase"};
  static const char* kDisplayCaptions[5] = {"Int.", "Real", "Imag", "Amp", "Phase"};
  auto* displayGroup = new QButtonGroup(this);
  const int left[6] = {10, 54, 104, 156, 206, 266};
  for (int i = 0; i < 5; ++i) {
    auto* button = Make<QRadioButton>(this, kDisplayNames[i], QString::fromLatin1(kDisplayCaptions[i]),
                                      QRect(left[i], 284, left[i + 1] - left[i], 22));
    button->setFont(fixed_form::PointFont(button, 9));
    displayGroup->addButton(button);
    if (i == 0) probeIntensity = button;
  }
  auto* create = Make<QPushButton>(this, "createProbeImage", QStringLiteral("Create Probe Image"),
                                   QRect(10, 308, 160, 30));
  ConnectClick(create, this, &TSTEMInputDialog::CreateProbeImage);
  probeProfileWidth1 = label(this, "probeProfileWidth1", QStringLiteral("0"), QRect(296, 284, 60, 20));
  label(this, "label_6", QStringLiteral("0 \u00c5"), QRect(394, 284, 60, 20))->setAlignment(Qt::AlignHCenter);
  probeProfileWidth2 = label(this, "probeProfileWidth2", QStringLiteral("0"), QRect(492, 284, 60, 20));
  probeProfileWidth2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Probe parameters.
  auto* parameters = Make<QGroupBox>(this, "groupBox_2", QStringLiteral("Parameters"), QRect(10, 344, 276, 204));
  label(parameters, "label_21", QStringLiteral("Microscope Focus [\u00c5]"), QRect(6, 24, 192, 28));
  focus = Placed<QSpinBox>(parameters, "focus", QRect(198, 24, 72, 28));
  focus->setRange(-10000, 10000);
  label(parameters, "label_26", QStringLiteral("Probe Sampling [\u00c5/px]"), QRect(6, 54, 192, 28));
  probeSampling = Placed<QDoubleSpinBox>(parameters, "probeSampling", QRect(198, 54, 72, 28));
  // Three decimals in this narrower field: the tool tip gives the sampling
  // the run uses when it differs.
  probeSampling->setDecimals(3);
  probeSampling->setSingleStep(0.01);
  probeSampling->setRange(0.001, 99.99);
  label(parameters, "label_22", QStringLiteral("# Sampling Points [px]"), QRect(6, 84, 192, 28));
  samplingPoints = Placed<QSpinBox>(parameters, "samplingPoints", QRect(198, 84, 72, 28));
  samplingPoints->setRange(32, 1024);
  samplingPoints->setSingleStep(32);
  label(parameters, "label_27", QStringLiteral("Probe Semi-Angle [mrad]"), QRect(6, 114, 192, 28));
  probeAngle = Placed<QDoubleSpinBox>(parameters, "probeAngle", QRect(198, 114, 72, 28));
  probeAngle->setDecimals(1);
  probeAngle->setSingleStep(0.5);
  label(parameters, "label_7", QStringLiteral("Max. Scatt. Angle:"), QRect(6, 150, 150, 22), 10);
  maxAngle = label(parameters, "maxAngle", QStringLiteral("100"), QRect(176, 150, 50, 22), 10);
  label(parameters, "label_9", QStringLiteral("mrad"), QRect(228, 150, 42, 22), 10);
  label(parameters, "label_10", QStringLiteral("Probe Rad."), QRect(6, 174, 150, 22), 10);
  probeRadius = label(parameters, "probeRadius", QStringLiteral("100"), QRect(176, 174, 50, 22), 10);
  label(parameters, "label_12", QStringLiteral("\u00c5"), QRect(228, 174, 42, 22), 10);

  // Aberrations and the source.
  auto* aberrations = Make<QGroupBox>(this, "groupBox_3", QStringLiteral("Astigmatism [\u00c5] / Coma / Coherence"),
                                      QRect(296, 344, 276, 204));
  label(aberrations, "label_15", QStringLiteral("Magnitude"), QRect(96, 22, 80, 20), 10);
  label(aberrations, "label_16", QStringLiteral("Angle [\u00b0]\nw/horiz."), QRect(186, 18, 82, 34), 10);
  buildAberrationRows(aberrations, {8, 86, 96, 186, 82, 54, 30, 28}, true);
  label(aberrations, "label_13", QStringLiteral("Sigma FWHM point spread Func."), QRect(8, 146, 260, 22));
  pointSpreadFunction = edit(aberrations, "pointSpreadFunction", QRect(96, 170, 82, 26));
  label(aberrations, "label_14", QStringLiteral("\u00c5 "), QRect(186, 170, 30, 26));

  // Specimen.
  specimen = Make<QGroupBox>(this, "specimen", QStringLiteral("Specimen"), QRect(582, 344, 256, 204));
  label(specimen, "label_29", QStringLiteral("Scan Increment [px]"), QRect(8, 26, 150, 24), 10);
  scanIncrement = edit(specimen, "scanIncrement", QRect(170, 26, 76, 24));
  label(specimen, "label_31", QStringLiteral("Image Sampling"), QRect(8, 58, 150, 22), 10);
  imageSamplingAngstrom = label(specimen, "imageSamplingAngstrom", QStringLiteral("0.256"), QRect(160, 58, 50, 22), 10);
  label(specimen, "label_32", QStringLiteral("\u00c5/px"), QRect(210, 58, 40, 22), 10);
  subslicePotential = Make<QCheckBox>(specimen, "subslicePotential", QStringLiteral("Subslice Potential"),
                                      QRect(8, 92, 240, 24));
  label(specimen, "label_35", QStringLiteral("Unit Cell Divided Into"), QRect(8, 126, 150, 24), 10);
  numSlices = edit(specimen, "numSlices", QRect(160, 126, 40, 24));
  label(specimen, "label_36", QStringLiteral("Slices"), QRect(204, 126, 46, 24), 10);

  // Detector ring.
  detectorAperture = Make<QGroupBox>(this, "detectorAperture", QStringLiteral("Detector Aperture"),
                                     QRect(10, 556, 418, 90));
  label(detectorAperture, "label_17", QStringLiteral("Inner Aperture [mrad]"), QRect(8, 24, 170, 24));
  innerAperture = edit(detectorAperture, "innerAperture", QRect(184, 24, 80, 24));
  innerApertureSpacing = label(detectorAperture, "innerApertureSpacing", QStringLiteral("0.25"), QRect(280, 24, 70, 24));
  label(detectorAperture, "label_20", QStringLiteral("\u00c5"), QRect(356, 24, 30, 24));
  label(detectorAperture, "label_18", QStringLiteral("Outer Aperture [mrad]"), QRect(8, 56, 170, 24));
  outerAperture = edit(detectorAperture, "outerAperture", QRect(184, 56, 80, 24));
  outerApertureSpacing = label(detectorAperture, "outerApertureSpacing", QStringLiteral("0.95"), QRect(280, 56, 70, 24));
  label(detectorAperture, "label_19", QStringLiteral("\u00c5"), QRect(356, 56, 30, 24));

  // Output image.
  stemImage = Make<QGroupBox>(this, "stemImage", QStringLiteral("STEM Image"), QRect(438, 556, 400, 90));
  oversampleImage = Make<QCheckBox>(stemImage, "oversampleImage", QStringLiteral("Oversample output Image x"),
                                    QRect(8, 24, 240, 24));
  oversampleValue = edit(stemImage, "oversampleValue", QRect(252, 24, 50, 24));
  label(stemImage, "label_25", QStringLiteral("Image Size"), QRect(8, 56, 90, 24));
  imageWidth = label(stemImage, "imageWidth", QStringLiteral("100"), QRect(104, 56, 60, 24));
  label(stemImage, "label_28", QStringLiteral("by"), QRect(168, 56, 24, 24));
  imageHeight = label(stemImage, "imageHeight", QStringLiteral("100"), QRect(196, 56, 60, 24));

  fixed_form::OkCancel(this, QRect(638, 652, 200, 32));
}

void TSTEMInputDialog::buildAberrationRows(QWidget* group, const AberrationRows& at, bool namedLabels) {
  const char* labelNames[3] = {"label_30", "label_33", "label_34"};
  const char* rows[3] = {"Two Fold", "Three Fold", "Coma"};
  QSpinBox** magnitudes[3] = {&twoFoldMagnitude, &threeFoldMagnitude, &comaMagnitude};
  QSpinBox** angles[3] = {&twoFoldAngle, &threeFoldAngle, &comaAngle};
  const char* magnitudeNames[3] = {"twoFoldMagnitude", "threeFoldMagnitude", "comaMagnitude"};
  const char* angleNames[3] = {"twoFoldAngle", "threeFoldAngle", "comaAngle"};
  const int maxima[3] = {1000, 10000, 1000};
  for (int i = 0; i < 3; ++i) {
    const int y = at.top + at.step * i;
    Make<QLabel>(group, namedLabels ? labelNames[i] : "", QString::fromLatin1(rows[i]),
                 QRect(at.labelX, y, at.labelWidth, at.height));
    *magnitudes[i] = Placed<QSpinBox>(group, magnitudeNames[i], QRect(at.magnitudeX, y, at.fieldWidth, at.height));
    (*magnitudes[i])->setRange(0, maxima[i]);
    (*magnitudes[i])->setSingleStep(10);
    *angles[i] = Placed<QSpinBox>(group, angleNames[i], QRect(at.angleX, y, at.fieldWidth, at.height));
    (*angles[i])->setRange(-180, 360);
  }
}

void TSTEMInputDialog::connectSlots() {
  if (tiltSeries) {
    connectTiltSeriesSlots();
    return;
  }
  auto map = [this](int item, QObject* control) { mControlMapper->setMapping(control, item); };
  struct Clickable {
    int item;
    QAbstractButton* button;
  };
  const Clickable clickables[] = {
      {kDynamicCalculation, dynamicCalculation}, {kOversampleImage, oversampleImage},
      {kShowEachPotential, showEachPotential},   {kUsePartialOccupancy, usePartialOccupancy},
      {kSubslicePotential, subslicePotential},   {kProbePropagation, probePropagation},
      {kLineScan, lineScan},                     {kAreaScan, areaScan},
      {kPointerButton, pointerTool},               {kAreaSelectionTool, areaSelectionTool},
      {kLineSelectionTool, lineSelectionTool},
  };
  for (const Clickable& c : clickables) {
    map(c.item, c.button);
    connect(c.button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
  static const char* kDisplayNames[5] = {"probeIntensity", "probeReal", "probeImaginary", "probeAmplitude",
                                         "probePhase"};
  for (int i = 0; i < 5; ++i) {
    auto* button = findChild<QRadioButton*>(QString::fromLatin1(kDisplayNames[i]));
    map(kProbeIntensity + i, button);
    connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
  map(kUseFrozenPhonons, useFrozenPhonons);
  connect(useFrozenPhonons, &QGroupBox::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  map(kExtendSpecimen, extendSpecimen);
  const struct {
    int item;
    QLineEdit* field;
    void (TSTEMInputDialog::*slot)(const QString&);
  } fields[] = {
      {kInnerAperture, innerAperture, &TSTEMInputDialog::innerApertureEdited},
      {kOuterAperture, outerAperture, &TSTEMInputDialog::outerApertureEdited},
      {kOversampleValue, oversampleValue, &TSTEMInputDialog::oversampleValueEdited},
      {kScanIncrement, scanIncrement, &TSTEMInputDialog::scanIncrementEdited},
      {kNumSlices, numSlices, &TSTEMInputDialog::numSlicesEdited},
      {kExtendCellsWide, extendCellsWide, &TSTEMInputDialog::extendCellsWideEdited},
      {kExtendCellsHigh, extendCellsHigh, &TSTEMInputDialog::extendCellsHighEdited},
      {kNumConfigurations, numConfigurations, nullptr},
      {kPointSpreadFunction, pointSpreadFunction, nullptr},
  };
  for (const auto& f : fields) {
    map(f.item, f.field);
    if (f.slot) connect(f.field, &QLineEdit::textEdited, this, f.slot);
  }
  map(kFocus, focus);
  map(kProbeSampling, probeSampling);
  map(kSamplingPoints, samplingPoints);
  map(kProbeAngle, probeAngle);
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TSTEMInputDialog::clickedEvent);
  connect(this, &TSTEMInputDialog::clicked, this, &TSTEMInputDialog::handleCommand);
}

void TSTEMInputDialog::connectTiltSeriesSlots() {
  auto map = [this](int item, QObject* control) { mControlMapper->setMapping(control, item); };
  auto click = [&](int item, QAbstractButton* button) {
    map(item, button);
    connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  };
  click(kTiltSubslicePotential, subslicePotential);
  click(kTiltOversampleImage, oversampleImage);
  static const char* kDisplayNames[5] = {"probeIntensity", "probeReal", "probeImaginary", "probeAmplitude",
                                         "probePhase"};
  for (int i = 0; i < 5; ++i) click(kTiltProbeIntensity + i, findChild<QRadioButton*>(kDisplayNames[i]));
  const struct {
    int item;
    QLineEdit* field;
    void (TSTEMInputDialog::*slot)(const QString&);
  } fields[] = {
      {kTiltPointSpreadFunction, pointSpreadFunction, nullptr},
      {kTiltScanIncrement, scanIncrement, &TSTEMInputDialog::scanIncrementEdited},
      {kTiltNumSlices, numSlices, nullptr},
      {kTiltInnerAperture, innerAperture, &TSTEMInputDialog::innerApertureEdited},
      {kTiltOuterAperture, outerAperture, &TSTEMInputDialog::outerApertureEdited},
      {kTiltOversampleValue, oversampleValue, &TSTEMInputDialog::oversampleValueEdited},
  };
  for (const auto& f : fields) {
    map(f.item, f.field);
    if (f.slot) connect(f.field, &QLineEdit::textEdited, this, f.slot);
  }
  QWidget* spinBoxes[10] = {focus,        probeSampling,      samplingPoints, probeAngle,    twoFoldMagnitude,
                            twoFoldAngle, threeFoldMagnitude, threeFoldAngle, comaMagnitude, comaAngle};
  for (int i = 0; i < 10; ++i) map(kFocus + i, spinBoxes[i]);
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TSTEMInputDialog::clickedEvent);
  connect(this, &TSTEMInputDialog::clicked, this, &TSTEMInputDialog::handleCommand);
}

int TSTEMInputDialog::commonItem(int item) const {
  if (!tiltSeries) return item;
  if (item == kTiltSubslicePotential) return kSubslicePotential;
  if (item == kTiltOversampleImage) return kOversampleImage;
  if (item >= kTiltProbeIntensity && item <= kTiltProbePhase) return kProbeIntensity + (item - kTiltProbeIntensity);
  return -1;
}

void TSTEMInputDialog::fillControls() {
  focus->setValue(int(record->focus));
  probeSampling->setValue(record->mProbeSampling);
  samplingPoints->setValue(record->mProbeSize);
  probeAngle->setValue(record->mProbeAngle);
  twoFoldMagnitude->setValue(inear(record->astig2));
  twoFoldAngle->setValue(inear(record->astig2Angle));
  threeFoldMagnitude->setValue(inear(record->astig3));
  threeFoldAngle->setValue(inear(record->astig3Angle));
  comaMagnitude->setValue(inear(record->coma));
  comaAngle->setValue(inear(record->comaAngle));
  innerAperture->setText(stemText("%.1f", record->mInnerAperture));
  outerAperture->setText(stemText("%.1f", record->mOuterAperture));
  scanIncrement->setText(stemInteger(record->mScanIncrement));
  oversampleValue->setText(stemInteger(record->mOversampleFactor));
  pointSpreadFunction->setText(stemText("%.2f", record->mPointSpreadFunction));
  oversampleImage->setChecked(record->mOversampleImage);
  subslicePotential->setChecked(record->mSubslicePotential);
  showDerivedLabels();
  const TSpecimen* working = workSimulation->fSpecimen;
  record->mNumPotentialSlices = working ? std::max(1, working->mNumSlices) : 1;
  numSlices->setText(stemInteger(record->mNumPotentialSlices));
  // Each tilt records one image through the detector ring typed here.
  setApertureFieldsEnabled(tiltSeries || !record->mDynamicCalculation);
  if (tiltSeries) return;
  numConfigurations->setText(stemInteger(record->mNumConfigurations));
  extendCellsWide->setText(stemInteger(record->mExtendCellsWide));
  extendCellsHigh->setText(stemInteger(record->mExtendCellsHigh));
  showEachPotential->setChecked(record->mShowEachPotential);
  usePartialOccupancy->setChecked(record->mUsePartialOccupancy);
  dynamicCalculation->setChecked(record->mDynamicCalculation);
  useFrozenPhonons->setChecked(record->mUseFrozenPhonons);
  extendSpecimen->setChecked(record->mExtendSpecimen);
  numConfigurations->setEnabled(record->mUseFrozenPhonons);
  usePartialOccupancy->setEnabled(partiallyOccupied);
  showEachPotential->setEnabled(record->mNumPotentialSlices >= 2);
}

void TSTEMInputDialog::showDerivedLabels() {
  showSpacing(innerApertureSpacing, record->mInnerAperture);
  showSpacing(outerApertureSpacing, record->mOuterAperture);
  maxAngle->setText(stemInteger(inear(1000.0f * record->wavelength / (3.0f * record->mProbeSampling))));
  showHalfWindow();
  showImageSampling();
}

void TSTEMInputDialog::showHalfWindow() {
  const QString half = stemText("%.1f", record->mProbeWidth / 2.0f);
  probeProfileWidth1->setText(half);
  probeProfileWidth2->setText(half);
  probeRadius->setText(half);
}

void TSTEMInputDialog::showImageSampling() {
  imageSamplingAngstrom->setText(stemText("%.3f", double(record->mScanIncrement) * record->mProbeSampling));
}

void TSTEMInputDialog::showSpacing(QLabel* label, float angle) {
  label->setText(stemText("%.2f", record->wavelength / std::tan(angle / 1000.0f)));
}

void TSTEMInputDialog::setApertureFieldsEnabled(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(innerAperture), static_cast<QWidget*>(outerAperture),
                     static_cast<QWidget*>(innerApertureSpacing), static_cast<QWidget*>(outerApertureSpacing)})
    w->setEnabled(enabled);
}

// ---- probe preview ----

void TSTEMInputDialog::ComputeProbe() {
  ++mProbeComputations;
  delete probe;
  probe = nullptr;
  const int n = record->mProbeSize;
  const STEMGrid grid = MakeSTEMGrid(n, n, record->mProbeSampling, record->mProbeSampling, std::acos(-1.0) / 2.0);
  probe = workSimulation->CalculateFocussedSTEMProbe(grid, false).release();
  showProbe();
  showProbeWindowWarning();
}

void TSTEMInputDialog::showProbe() {
  if (!probe) {
    probeDisplay->SetImage(nullptr, true);
    profileDisplay->SetImage(nullptr);
    probeImage = nullptr;
    return;
  }
  auto* image = new TImage(probe, 90.0f);
  switch (probeDisplayType) {
  case 1: image->Real(false); break;
  case 2: image->Imaginary(false); break;
  case 3: image->Modulus(); break;
  case 4: image->Phase(0); break;
  default: image->Intensity(); break;
  }
  image->FlipVertical();
  probeImage = image;
  probeDisplay->SetImage(image, true);
  // The profile through the centre row of what is shown.
  const TArray* shown = image->GetArray();
  const int w = shown->Width(), row = shown->Height() / 2;
  std::vector<float> values(size_t(std::max(w, 0)));
  for (int x = 0; x < w; ++x) values[size_t(x)] = shown->IsComplex() ? shown->data[2 * (int64_t(row) * w + x)]
                                                                      : shown->data[int64_t(row) * w + x];
  profileDisplay->SetImage(new TImage(w, 1, values.data(), 90.0f, FloatData));
  probeDisplay->update();
  profileDisplay->update();
}

void TSTEMInputDialog::previewChanged() { ComputeProbe(); }

void TSTEMInputDialog::CreateProbeImage() {
  if (!probe) return;
  auto* image = new TImage(probe, 90.0f);
  image->SetName("Probe Image");
  image->Display(nullptr, nullptr);
}

// ---- scan ----

void TSTEMInputDialog::SetScanSelection(int& width, int& height) {
  FRect area;
  area.top = 0.0;
  area.left = 0.0;
  area.bottom = 1.0;
  area.right = 1.0;
  if (!tiltSeries && crystalDisplay->hasSelectionRect()) {
    // Fractions of the image: top from the top, that is 1 - v.
    const CellFraction lo = crystalDisplay->selectionRectLow(), hi = crystalDisplay->selectionRectHigh();
    area.left = lo.u < 0.01 ? 0.0 : float(lo.u);
    area.right = hi.u > 0.99 ? 1.0 : float(hi.u);
    area.top = 1.0 - hi.v < 0.01 ? 0.0 : float(1.0 - hi.v);
    area.bottom = 1.0 - lo.v > 0.99 ? 1.0 : float(1.0 - lo.v);
  }
  record->mScanArea = area;
  width = height = 0;
  const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
  if (!s) return;
  const STEMDialogGrid g = stemGridOf(*record, *s);
  const STEMScanLayout layout = STEMAreaScan(g.potNx, g.potNy, g.step, area.top, area.left, area.bottom, area.right);
  width = layout.width * record->mNumCellsWide;
  height = layout.height * record->mNumCellsHigh;
}

void TSTEMInputDialog::SetScanLine(int& width, int& height) {
  CellFraction start{0.0, 0.5}, end{1.0, 0.5};
  if (crystalDisplay->hasSelectionLine()) {
    start = crystalDisplay->selectionLineStart();
    end = crystalDisplay->selectionLineEnd();
    const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
    if (s) {
      // Within 0.1 Å of vertical or horizontal becomes exactly so.
      const double a = s->mA, b = s->mB, cg = std::cos(s->mGamma), sg = std::sin(s->mGamma);
      const double x1 = start.u * a + start.v * b * cg, y1 = start.v * b * sg;
      double x2 = end.u * a + end.v * b * cg, y2 = end.v * b * sg;
      if (std::fabs(x1 - x2) < 0.1) x2 = x1;
      if (std::fabs(y1 - y2) < 0.1) y2 = y1;
      end.v = y2 / (b * sg);
      end.u = (x2 - end.v * b * cg) / a;
    }
    start = {stemSnapFraction(start.u), stemSnapFraction(start.v)};
    end = {stemSnapFraction(end.u), stemSnapFraction(end.v)};
    start.v = std::clamp(start.v, 0.0, 1.0);
    end.v = std::clamp(end.v, 0.0, 1.0);
    start.u = std::max(start.u, 0.0);
    end.u = std::min(end.u, 1.0);
  }
  record->mScanLineStart[0] = start.u;
  record->mScanLineStart[1] = start.v;
  record->mScanLineEnd[0] = end.u;
  record->mScanLineEnd[1] = end.v;
  width = 0;
  height = 1;
  const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
  if (!s) return;
  const STEMDialogGrid g = stemGridOf(*record, *s);
  width = STEMLineScan(g.potNx, g.potNy, g.dx, g.dy, g.gamma, g.step, record->mScanLineStart, record->mScanLineEnd)
              .width;
}

void TSTEMInputDialog::SetScanPosition() {
  CellFraction at{0.5, 0.5};
  if (crystalDisplay->hasSelectionPoint()) {
    at = crystalDisplay->selectionPoint();
    at = {stemSnapFraction(at.u), stemSnapFraction(at.v)};
  }
  record->mScanLineStart[0] = record->mScanLineEnd[0] = at.u;
  record->mScanLineStart[1] = record->mScanLineEnd[1] = at.v;
}

void TSTEMInputDialog::refreshImageSize() {
  int width = 0, height = 0;
  const int factor = oversampleImage->isChecked() ? record->mOversampleFactor : 1;
  if (record->mScanMode == AreaScan) {
    SetScanSelection(width, height);
    if (factor >= 2) {
      width *= factor;
      height *= factor;
    }
  } else if (record->mScanMode == LineScan) {
    SetScanLine(width, height);
    if (factor >= 2) width *= factor;
    height = 1;
  } else {
    width = height = record->mProbeSize;
  }
  imageWidth->setText(stemInteger(width));
  imageHeight->setText(stemInteger(height));
}

void TSTEMInputDialog::updateCrystal() {
  TSimulation* simulation = record->mSimulation;
  if (!simulation || !simulation->fSpecimen) return;
  auto* view = new CCrystal(simulation->fSpecimen, nullptr);
  view->mShowOrigin = false;
  crystalDisplay->setCrystal(view);
  delete viewCrystal;
  viewCrystal = view;
  TVector zone{0.0, 0.0, 1.0, 0.0};
  crystalDisplay->setZone(zone);
  if (record->mScanMode != AreaScan) record->mNumCellsWide = record->mNumCellsHigh = 1;
  refreshImageSize();
}

// ---- modes ----

void TSTEMInputDialog::areaMode() {
  record->mScanMode = AreaScan;
  for (QWidget* w : {static_cast<QWidget*>(detectorAperture), static_cast<QWidget*>(stemImage),
                     static_cast<QWidget*>(specimen), static_cast<QWidget*>(extendSpecimen)})
    w->setEnabled(true);
  crystalDisplay->setSelectionRect();
  refreshImageSize();
  areaSelectionTool->setEnabled(true);
  lineSelectionTool->setEnabled(true);
  areaSelectionTool->setChecked(true);
  areaScan->setChecked(true);
  probeIntensity->setChecked(probeDisplayType == 0);
  selectionMode = crystalDisplay->selectionMode = 1;
  SetCurrentTool(kRectSelectionTool);
  dynamicCalculation->setChecked(record->mDynamicCalculation);
  setApertureFieldsEnabled(!record->mDynamicCalculation);
  crystalDisplay->update();
}

void TSTEMInputDialog::lineMode() {
  record->mScanMode = LineScan;
  for (QWidget* w : {static_cast<QWidget*>(detectorAperture), static_cast<QWidget*>(stemImage),
                     static_cast<QWidget*>(specimen)})
    w->setEnabled(true);
  extendSpecimen->setEnabled(false);
  crystalDisplay->setSelectionLine();
  refreshImageSize();
  areaSelectionTool->setEnabled(true);
  lineSelectionTool->setEnabled(true);
  lineSelectionTool->setChecked(true);
  lineScan->setChecked(true);
  selectionMode = crystalDisplay->selectionMode = 2;
  SetCurrentTool(kLineTool);
  dynamicCalculation->setChecked(false);
  setApertureFieldsEnabled(true);
  crystalDisplay->update();
}

void TSTEMInputDialog::singlePositionMode() {
  pointerTool->setChecked(true);
  areaSelectionTool->setEnabled(false);
  lineSelectionTool->setEnabled(false);
  extendSpecimen->setEnabled(false);
  record->mScanMode = ProbePosition;
  for (QWidget* w : {static_cast<QWidget*>(detectorAperture), static_cast<QWidget*>(stemImage),
                     static_cast<QWidget*>(specimen)})
    w->setEnabled(false);
  probePropagation->setChecked(true);
  selectionMode = crystalDisplay->selectionMode = 3;
  crystalDisplay->setSelectionPoint();
  refreshImageSize();
  crystalDisplay->update();
  SetCurrentTool(kStemInputTool);
}

// ---- commands and messages ----

// A control's click passes the work gate as a window's does; what the
// dialog sets up is what a run of any document would use.
void TSTEMInputDialog::clickedEvent(int item) {
  GateTheClick(sender(), item, CalculationRunning(), windowTitle(), [this, item] { Q_EMIT clicked(item); });
}

void TSTEMInputDialog::handleCommand(int item) {
  switch (commonItem(item)) {
  case kUseFrozenPhonons: setUseFrozenPhonons(); break;
  case kSubslicePotential:
    record->mSubslicePotential = subslicePotential->isChecked();
    setSubslicePotential();
    break;
  case kDynamicCalculation: setApertureFieldsEnabled(!dynamicCalculation->isChecked()); break;
  case kOversampleImage: refreshImageSize(); break;
  case kAreaSelectionTool:
  case kAreaScan: areaMode(); break;
  case kLineSelectionTool:
  case kLineScan: lineMode(); break;
  case kPointerButton:
    pointerTool->setChecked(true);
    SetCurrentTool(kPointerTool);
    break;
  case kProbePropagation: singlePositionMode(); break;
  case kProbeIntensity:
  case kProbeReal:
  case kProbeImaginary:
  case kProbeAmplitude:
  case kProbePhase:
    probeDisplayType = commonItem(item) - kProbeIntensity;
    showProbe();
    break;
  default: break;
  }
}

bool TSTEMInputDialog::ListenToMessage(TMessage& message) {
  if (message.id == MessageId("SRct")) {
    pointerTool->setChecked(true);
    SetCurrentTool(kPointerTool);
    refreshImageSize();
    dynamicCalculation->setChecked(record->mDynamicCalculation);
    setApertureFieldsEnabled(!record->mDynamicCalculation);
    return true;
  }
  if (message.id == MessageId("SLin")) {
    pointerTool->setChecked(true);
    SetCurrentTool(kPointerTool);
    refreshImageSize();
    dynamicCalculation->setChecked(false);
    setApertureFieldsEnabled(true);
    return true;
  }
  if (message.id == MessageId("SPnt")) {
    SetScanPosition();
    return true;
  }
  return false;
}

void TSTEMInputDialog::setUseFrozenPhonons() {
  record->mUseFrozenPhonons = useFrozenPhonons->isChecked();
  TSpecimen* working = workSimulation->fSpecimen;
  if (record->mUseFrozenPhonons) {
    showEachPotential->setEnabled(true);
    numConfigurations->setEnabled(true);
    if (working && !working->mFull3DUnitCell) {
      working->MakeFull3DUnitCell(true);
      updateCrystal();
    }
  } else {
    numConfigurations->setEnabled(false);
    if (working && working->mFull3DUnitCell != record->mSubslicePotential) {
      working->MakeFull3DUnitCell(record->mSubslicePotential);
      updateCrystal();
    }
    showEachPotential->setEnabled(record->mNumPotentialSlices >= 2);
  }
}

void TSTEMInputDialog::setSubslicePotential() {
  TSpecimen* working = workSimulation->fSpecimen;
  if (working && working->mFull3DUnitCell != record->mSubslicePotential) {
    working->MakeFull3DUnitCell(record->mSubslicePotential);
    updateCrystal();
  }
  // The configuration count follows the frozen-phonon switch alone.
  if (numConfigurations) numConfigurations->setEnabled(useFrozenPhonons->isChecked());
}

// ---- parameter slots ----

void TSTEMInputDialog::focusChanged(int value) {
  record->focus = float(value);
  previewChanged();
}

void TSTEMInputDialog::samplingPointsChanged(int value) {
  record->mProbeSize = value;
  record->mProbeWidth = float(value) * record->mProbeSampling;
  showHalfWindow();
  previewChanged();
}

void TSTEMInputDialog::probeSamplingChanged(double value) {
  if (!(value > 0.0)) return;
  record->mProbeSampling = float(value);
  record->mProbeWidth = float(record->mProbeSize) * record->mProbeSampling;
  showHalfWindow();
  showImageSampling();
  maxAngle->setText(stemInteger(inear(1000.0f * record->wavelength / (3.0f * record->mProbeSampling))));
  // The pixels per cell edge, and so the scan positions, follow the sampling.
  refreshImageSize();
  previewChanged();
}

void TSTEMInputDialog::probeSamplingFinished() {
  const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
  // A text the box could not take stays for OK to refuse.
  if (!s || !(record->mProbeSampling > 0.0f) || HoldsRefusedText(probeSampling)) return;
  // The run lays a whole number of pixels (a multiple of the scan step) on
  // the cell edge a: the sampling it uses is a over that number.
  const STEMCellSampling cell = STEMCellGrid(s->mA, s->mB, record->mProbeWidth, record->mProbeSize,
                                             std::max(1, int(record->mScanIncrement)));
  if (!(cell.dx > 0.0) || std::fabs(cell.dx - double(record->mProbeSampling)) < 0.5e-5) return;
  probeSampling->setValue(cell.dx);
  probeSampling->setToolTip(
      QString::asprintf("Adjusted to %.5f \u00c5/px: %d pixels on the cell edge of %.4f \u00c5", cell.dx, cell.nx,
                        s->mA));
}

void TSTEMInputDialog::probeAngleChanged(double value) {
  record->mProbeAngle = float(value);
  previewChanged();
}

void TSTEMInputDialog::twoFoldMagnitudeChanged(int value) {
  record->astig2 = float(value);
  previewChanged();
}

void TSTEMInputDialog::twoFoldAngleChanged(int value) {
  record->astig2Angle = float(value);
  previewChanged();
}

void TSTEMInputDialog::threeFoldMagnitudeChanged(int value) {
  record->astig3 = float(value);
  previewChanged();
}

void TSTEMInputDialog::threeFoldAngleChanged(int value) {
  record->astig3Angle = float(value);
  previewChanged();
}

void TSTEMInputDialog::comaMagnitudeChanged(int value) {
  record->coma = float(value);
  previewChanged();
}

void TSTEMInputDialog::comaAngleChanged(int value) {
  record->comaAngle = float(value);
  previewChanged();
}

void TSTEMInputDialog::innerApertureEdited(const QString& text) {
  if (text.isEmpty()) return;
  const double v = text.trimmed().toDouble();
  if (!(v > 0.0) || !(v < record->mOuterAperture)) return;
  record->mInnerAperture = float(v);
  showSpacing(innerApertureSpacing, record->mInnerAperture);
}

void TSTEMInputDialog::outerApertureEdited(const QString& text) {
  if (text.isEmpty()) return;
  const double v = text.trimmed().toDouble();
  if (!(v > record->mInnerAperture)) return;
  record->mOuterAperture = float(v);
  showSpacing(outerApertureSpacing, record->mOuterAperture);
}

void TSTEMInputDialog::scanIncrementEdited(const QString& text) {
  if (text.isEmpty()) return;
  oversampleValue->setText(text);
  record->mScanIncrement = stemWholeNumber(text);
  record->mOversampleFactor = stemWholeNumber(text);
  showImageSampling();
  refreshImageSize();
}

void TSTEMInputDialog::oversampleValueEdited(const QString& text) {
  if (text.isEmpty()) return;
  record->mOversampleFactor = stemWholeNumber(text);
  if (oversampleImage->isChecked()) refreshImageSize();
}

void TSTEMInputDialog::numSlicesEdited(const QString& text) {
  int v = 0;
  if (!stemIsWholeNumber(text, v) || v <= 0 || v == record->mNumPotentialSlices) return;
  record->mNumPotentialSlices = v;
  setSubslicePotential();
  showEachPotential->setEnabled(record->mNumPotentialSlices >= 2);
}

void TSTEMInputDialog::extendCellsWideEdited(const QString& text) {
  int v = 0;
  if (!stemIsWholeNumber(text, v) || v <= 0) return;
  record->mExtendCellsWide = v;
  refreshImageSize();
}

void TSTEMInputDialog::extendCellsHighEdited(const QString& text) {
  int v = 0;
  if (!stemIsWholeNumber(text, v) || v <= 0) return;
  record->mExtendCellsHigh = v;
  refreshImageSize();
}

// ---- acceptance ----

// The window the probe needs through the specimen, at most the points the
// field takes: the points at this sampling, or all of them at the coarser
// sampling (rounded up to the field's decimals) that makes the window wide
// enough. Nothing to change (0 points) when the window holds the probe.
struct TSTEMInputDialog::ProbeWindowNeed {
  int points = 0;
  double sampling = 0.0;
};

double TSTEMInputDialog::scannedThickness(const TSpecimen& s) const {
  // Each tilt of the series scans one cell of the turned layer.
  if (tiltSeries) return s.mC;
  return std::max(double(s.mThickness.x), double(s.mThickness.y));
}

TSTEMInputDialog::ProbeWindowNeed TSTEMInputDialog::probeWindowNeed() const {
  ProbeWindowNeed need;
  const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
  if (!s) return need;
  const double thickness = scannedThickness(*s);
  const int step = std::max(1, int(record->mScanIncrement));
  const int least = STEMLeastProbeWindowPoints(*record, s->mA, s->mB, thickness, step);
  if (least <= 0) return need;
  const int most = samplingPoints ? samplingPoints->maximum() : 1024;
  need.sampling = record->mProbeSampling;
  if (least <= most) {
    need.points = least;
    return need;
  }
  // All the points, each wider: the window's half then reaches past the
  // probe (with the cell grid's rounding of the sampling to spare).
  need.points = most;
  const double scale = std::pow(10.0, probeSampling ? probeSampling->decimals() : 3);
  double wide = std::max(2.0 * STEMProbeReach(*record, thickness) / most, double(record->mProbeSampling));
  // The run lays whole pixels on the cell edge, which moves the sampling a
  // little: widened until the window it makes holds the probe.
  STEMRecord trial(*record);
  trial.mProbeSize = most;
  for (int tries = 0; tries < 64; ++tries, wide *= 1.01) {
    need.sampling = std::ceil(wide * scale) / scale;
    trial.mProbeSampling = float(need.sampling);
    trial.mProbeWidth = float(most) * trial.mProbeSampling;
    const int fit = STEMLeastProbeWindowPoints(trial, s->mA, s->mB, thickness, step);
    if (fit == 0 || fit <= most) break;
  }
  return need;
}

void TSTEMInputDialog::fitProbeWindow() {
  const ProbeWindowNeed need = probeWindowNeed();
  if (need.points <= 0 || !std::isfinite(need.sampling) || !(need.sampling > 0.0) || need.sampling > 99.99) return;
  record->mProbeSize = need.points;
  record->mProbeSampling = float(need.sampling);
  record->mProbeWidth = float(record->mProbeSize) * record->mProbeSampling;
}

// Beside the probe's readouts, before the run: whether the window holds the
// probe through the specimen (the run's log says it too), with what the
// fields can be set to for it.
void TSTEMInputDialog::showProbeWindowWarning() {
  if (!probeWindowWarning) return;
  const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
  QString warning, advice;
  if (s) {
    const double thickness = scannedThickness(*s);
    const int step = std::max(1, int(record->mScanIncrement));
    warning = STEMProbeWindowWarning(*record, s->mA, s->mB, thickness, step);
    const ProbeWindowNeed need = probeWindowNeed();
    if (!warning.isEmpty() && need.points > 0) {
      if (need.sampling == double(record->mProbeSampling))
        advice = QStringLiteral("The window is too small for this probe: use at least %1 points").arg(need.points);
      else
        advice = QString::fromUtf8("The window is too small for this probe: use %1 points of %2 Å/px "
                                   "(a window of %3 Å)")
                     .arg(need.points)
                     .arg(need.sampling, 0, 'f', probeSampling->decimals())
                     .arg(need.points * need.sampling, 0, 'f', 1);
    }
  }
  probeWindowWarning->setText(advice);
  probeWindowWarning->setToolTip(warning);
}

// The largest scan increment: the probe pixels across the scanned cells,
// the increment at which the scan has one point along its longer side.
int TSTEMInputDialog::mostScanIncrement() const {
  const TSpecimen* s = record->mSimulation ? record->mSimulation->fSpecimen : nullptr;
  if (!s) return 1;
  STEMRecord stepOne = *record;
  stepOne.mScanIncrement = 1;
  const STEMDialogGrid g = stemGridOf(stepOne, *s);
  return std::max({1, g.potNx, g.potNy});
}

// The largest oversampling factor: the one at which the output image of
// the scan (the image-size readout without oversampling) is still an image
// the program can make and the memory can hold (MostOversampling), so that
// a factor beyond it is refused before the scan, not after it.
int TSTEMInputDialog::mostOversampling() {
  int width = 0, height = 0;
  if (record->mScanMode == AreaScan) {
    SetScanSelection(width, height);
  } else if (record->mScanMode == LineScan) {
    SetScanLine(width, height);
    height = 1;
  } else {
    width = height = record->mProbeSize;
  }
  return MostOversampling(width, height);
}

// The refusal of the first field whose text the run cannot use, by the
// field's label and range (FieldTextRefusal); empty when each holds a
// usable value, else *refused receives the field. The counts are read
// whether their group is on or not; the detector angles only while they
// can be edited (a dynamic calculation takes every ring).
QString TSTEMInputDialog::firstUnusableField(QLineEdit** refused) {
  const double inner = NumberOfText(innerAperture->text()).value_or(0.0);
  const struct {
    QLineEdit* field;
    const char* label;
    FieldRange range;
    bool whole, whileEnabled;
  } fields[] = {
      {pointSpreadFunction, "Sigma FWHM point spread Func. [\u00c5]", FieldRange{0.0, 100.0}, false, false},
      {innerAperture, "Inner Aperture [mrad]", FieldRange{0.0, 1000.0, true}, false, true},
      {outerAperture, "Outer Aperture [mrad]", FieldRange{inner, 1000.0, true}, false, true},
      // The scan increment first: typing it writes the oversampling too.
      {scanIncrement, "Scan Increment [px]", FieldRange{1.0, double(mostScanIncrement())}, true, false},
      {oversampleValue, "Oversample output Image x", FieldRange{1.0, double(mostOversampling())}, true, false},
      {numConfigurations, "Number of Configurations", FieldRange{1.0, 10000.0}, true, false},
      {numSlices, "Unit Cell Divided Into ... Slices", FieldRange{1, 5000}, true, false},
      {extendCellsWide, "# Cells along A", FieldRange{1.0, 1000.0}, true, false},
      {extendCellsHigh, "# Cells along B", FieldRange{1.0, 1000.0}, true, false},
  };
  for (const auto& f : fields) {
    if (!f.field || (f.whileEnabled && !f.field->isEnabled())) continue;
    const QString refusal = FieldTextRefusal(QString::fromUtf8(f.label), f.field->text(), f.range, f.whole);
    if (refusal.isEmpty()) continue;
    *refused = f.field;
    return refusal;
  }
  return QString();
}

void TSTEMInputDialog::accept() {
  QAbstractSpinBox* refusedBox = nullptr;
  if (const QString refusal = SpinBoxRefusal(this, &refusedBox); !refusal.isEmpty()) {
    RefuseField(refusedBox, refusal);
    return;
  }
  QLineEdit* refusedField = nullptr;
  if (const QString refusal = firstUnusableField(&refusedField); !refusal.isEmpty()) {
    RefuseField(refusedField, refusal);
    return;
  }
  record->mScanIncrement = stemLeadingInteger(scanIncrement->text());
  const bool oldSubslice = record->mSubslicePotential;
  record->mSubslicePotential = subslicePotential->isChecked();
  record->mNumSlices = stemLeadingInteger(numSlices->text());
  record->mNumPotentialSlices = record->mSubslicePotential ? record->mNumSlices : 1;
  if (record->mSubslicePotential != oldSubslice) setSubslicePotential();
  record->focus = float(focus->value());
  // The angles as typed; a field showing the stored angle rounded keeps it.
  if (innerAperture->isEnabled()) {
    for (const auto& [field, angle] : {std::pair{innerAperture, &record->mInnerAperture},
                                       std::pair{outerAperture, &record->mOuterAperture}})
      if (field->text().trimmed() != stemText("%.1f", *angle)) *angle = float(*NumberOfText(field->text()));
  }
  record->mPointSpreadFunction = float(NumberOfText(pointSpreadFunction->text()).value_or(0.0));
  record->mDetectorChosen = true;
  if (tiltSeries) {
    record->mOversampleImage = oversampleImage->isChecked();
    record->mOversampleFactor = stemLeadingInteger(oversampleValue->text());
    record->mScanMode = AreaScan;
    QDialog::accept();
    return;
  }
  record->mUseFrozenPhonons = useFrozenPhonons->isChecked();
  record->mNumConfigurations = stemLeadingInteger(numConfigurations->text());
  record->mRunKind = runKind->currentIndex();
  int width = 0, height = 0;
  if (lineScan->isChecked()) {
    record->mScanMode = LineScan;
    SetScanLine(width, height);
  } else if (areaScan->isChecked()) {
    record->mScanMode = AreaScan;
    SetScanSelection(width, height);
  } else if (probePropagation->isChecked()) {
    record->mScanMode = ProbePosition;
    SetScanPosition();
  }
  record->mDynamicCalculation = dynamicCalculation->isChecked();
  record->mNumCellsWide = record->mNumCellsHigh = 1;
  record->mExtendCellsWide = stemLeadingInteger(extendCellsWide->text());
  record->mExtendCellsHigh = stemLeadingInteger(extendCellsHigh->text());
  record->mExtendSpecimen = extendSpecimen->isChecked();
  record->mOversampleImage = oversampleImage->isChecked();
  record->mOversampleFactor = stemLeadingInteger(oversampleValue->text());
  record->mShowEachPotential = showEachPotential->isChecked();
  record->mShowAveragePotential = false;
  record->mUsePartialOccupancy = usePartialOccupancy->isChecked();
  record->mAdjustImageAngle = false;
  QDialog::accept();
}

bool RunSTEMInputDialog(STEMRecord& record, const QString& title, QWidget* parent) {
  // The dialog writes as the controls change; Cancel puts the record back.
  const STEMRecord opening(record);
  TSTEMInputDialog dialog(&record, parent);
  dialog.setWindowTitle(title);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (!accepted) record = opening;
  return accepted;
}

void InstallSTEMInputDialog(std::function<QWidget*()> parent) {
  CalculationOptionDialogs dialogs = SetCalculationOptionDialogs({});
  dialogs.stemInput = [parent](STEMRecord& record, const QString& title) {
    return RunSTEMInputDialog(record, title, parent ? parent() : nullptr);
  };
  SetCalculationOptionDialogs(std::move(dialogs));
}
