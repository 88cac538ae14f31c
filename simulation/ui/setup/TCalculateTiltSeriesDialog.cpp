#include "simulation/ui/setup/TCalculateTiltSeriesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

#include "gui/ButtonGate.h"
#include "crystal/TTiltSeriesRecord.h"
#include "core/progress/RunningCalculations.h"
#include "gui/DialogFieldText.h"
#include "gui/TWindow.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TiltSeries.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/TSpecimenDrawingArea.h"

namespace {

// The installed STEM set-up of tilt series.
STEMTomographyEditor& stemTomographyEditorSlot() {
  static STEMTomographyEditor editor;
  return editor;
}

const char* const kDataTypeNames[] = {"Integer 1 Byte Signed",   "Integer 1 Byte Unsigned", "Integer 2 Bytes Signed",
                                      "Integer 2 Bytes Unsigned", "Integer 4 Bytes Signed",  "Integer 4 Bytes Unsigned",
                                      "Real 4 Bytes",            "Real 8 Bytes",            "Complex 4 Bytes",
                                      "Complex 8 Bytes"};
constexpr int kRealFloat = 7, kComplexFloat = 9;

// The kinds in the order of TiltSeriesOutput.
const int kKindItems[] = {TCalculateTiltSeriesDialog::kPotential, TCalculateTiltSeriesDialog::kExitWave,
                          TCalculateTiltSeriesDialog::kAmplitude, TCalculateTiltSeriesDialog::kPhase,
                          TCalculateTiltSeriesDialog::kImage,     TCalculateTiltSeriesDialog::kSTEMImage};

QLineEdit* Edit(QWidget* parent, const char* name, int width = 70) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaximumWidth(width);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QLabel* Label(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

int LatinInt(const QString& text) { return std::atoi(text.toLatin1().constData()); }

}  // namespace

// ---- building ---------------------------------------------------------------------------------------

TCalculateTiltSeriesDialog::TCalculateTiltSeriesDialog(TSpecimen* specimen, TTiltSeriesRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record), mSpecimen(specimen) {
  setObjectName(QStringLiteral("TCalculateTiltSeriesDialog"));
  setWindowTitle(QStringLiteral("Tomography Tilt Series"));
  buildForm();
  displayRect = QRect(0, 0, drawingArea->width(), drawingArea->height());
  if (mSpecimen) {
    mOpeningAtoms.assign(mSpecimen->mAtoms, mSpecimen->mAtoms + mSpecimen->mNumAtoms);
    // The preview is the specimen's drawing area while the dialog is open.
    mSpecimenSurface = mSpecimen->GetDrawingArea();
    mSpecimenWindowFraction = mSpecimen->mWindowFraction;
    mSpecimen->SetDrawingArea(drawingArea);
    mSpecimen->mWindowFraction = 0.8f;
    mSpecimen->CreateView(1, 1, 1);
    mSpecimen->SetTMatrix();
    mSpecimen->SetSMatrix();
  }
  stemConfigured = false;
  setMappings();
  fillControls();
  if (mSpecimen) {
    lookAlong(0.0, 0.0, 1.0);
    drawingArea->mObject = mSpecimen;
  }
}

TCalculateTiltSeriesDialog::~TCalculateTiltSeriesDialog() {
  if (mSpecimen) {
    mSpecimen->SetDrawingArea(mSpecimenSurface);
    mSpecimen->mWindowFraction = mSpecimenWindowFraction;
  }
}

void TCalculateTiltSeriesDialog::buildForm() {
  resize(1046, 762);
  setMinimumWidth(1042);
  setFixedHeight(762);
  auto* top = new QHBoxLayout;

  // Left: what is calculated, the preview and its arrows.
  auto* left = new QVBoxLayout;
  auto* kinds = new QGroupBox(QStringLiteral("Calculate Tilt Series For:"), this);
  kinds->setObjectName(QStringLiteral("calculationKind"));
  auto* kindGrid = new QGridLayout(kinds);
  const char* kindNames[] = {"calculatePotential", "calculateExitWave", "calculateXWAmplitude",
                             "calculateXWPhase",   "calculateImage",    "calculateSTEMImage"};
  const char* kindCaptions[] = {"Potential", "Exit Wave", "XW Amplitude", "XW Phase", "Image", "STEM Image"};
  for (int k = 0; k < 6; ++k) {
    auto* radio = new QRadioButton(QString::fromLatin1(kindCaptions[k]), kinds);
    radio->setObjectName(QString::fromLatin1(kindNames[k]));
    kindGrid->addWidget(radio, k / 3, k % 3);
  }
  auto* subDivide = new QCheckBox(QStringLiteral("Sub-divide structure"), kinds);
  subDivide->setObjectName(QStringLiteral("subDivide"));
  kindGrid->addWidget(subDivide, 2, 0, 1, 2);
  setupSTEM = new QPushButton(QStringLiteral("STEM Setup"), kinds);
  setupSTEM->setObjectName(QStringLiteral("setupSTEM"));
  setupSTEM->setAutoDefault(false);
  kindGrid->addWidget(setupSTEM, 2, 2);
  left->addWidget(kinds);

  drawingArea = new TSpecimenDrawingArea(this);
  drawingArea->setFixedSize(500, 500);
  left->addWidget(drawingArea);
  auto* arrows = new QHBoxLayout;
  arrows->addWidget(Label(this, "Rotate"));
  const char* const arrowNames[] = {"up", "down", "left", "right"};
  const Qt::ArrowType arrowTypes[] = {Qt::UpArrow, Qt::DownArrow, Qt::LeftArrow, Qt::RightArrow};
  for (const char* const& name : arrowNames) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    const QString icon = QStringLiteral(":/Images/%1.png").arg(QString::fromLatin1(name));
    if (QFile::exists(icon))
      button->setIcon(QIcon(icon));
    else
      button->setArrowType(arrowTypes[&name - arrowNames]);
    button->setToolTip(QString::fromLatin1(name));
    button->setFixedSize(30, 30);
    arrows->addWidget(button);
  }
  arrows->addSpacing(12);
  arrows->addWidget(Label(this, "Increment [deg.]"));
  arrows->addWidget(Edit(this, "angleIncrement", 50));
  arrows->addWidget(Label(this, "X:"));
  arrows->addWidget(Edit(this, "xAngle", 45));
  arrows->addWidget(Label(this, "Y:"));
  arrows->addWidget(Edit(this, "yAngle", 45));
  arrows->addStretch(1);
  left->addLayout(arrows);
  left->addStretch(1);
  top->addLayout(left);

  // Right: zone, tilt range and axis, focus series, output.
  auto* right = new QVBoxLayout;
  auto* tilt = new QGridLayout;
  tilt->addWidget(Label(this, "Zone Axis at 0,0) tilt"), 0, 0);
  auto* zoneRow = new QHBoxLayout;
  for (const char* name : {"zoneU", "zoneV", "zoneW"}) zoneRow->addWidget(Edit(this, name, 50));
  zoneRow->addStretch(1);
  tilt->addLayout(zoneRow, 0, 1);
  const char* tiltNames[] = {"startAngle", "endAngle", "incrementAngle", "numSlices"};
  const char* tiltCaptions[] = {"Starting Angle [deg]", "Ending Angle [deg]", "Increment [deg]", "Number of slices"};
  for (int k = 0; k < 4; ++k) {
    tilt->addWidget(Label(this, tiltCaptions[k]), k + 1, 0);
    tilt->addWidget(Edit(this, tiltNames[k]), k + 1, 1);
  }
  right->addLayout(tilt);
  auto* axis = new QGroupBox(QStringLiteral("Tilt Series Rotation Axis"), this);
  axis->setObjectName(QStringLiteral("rotationAxis"));
  auto* axisRow = new QHBoxLayout(axis);
  auto* rotateX = new QRadioButton(QStringLiteral("Rotate about X axis"), axis);
  rotateX->setObjectName(QStringLiteral("rotateX"));
  auto* rotateY = new QRadioButton(QStringLiteral("Rotate about Y axis"), axis);
  rotateY->setObjectName(QStringLiteral("rotateY"));
  axisRow->addWidget(rotateX);
  axisRow->addWidget(rotateY);
  right->addWidget(axis);

  focusSeries = new QGroupBox(QStringLiteral("Focus Series [Angstrom]"), this);
  focusSeries->setObjectName(QStringLiteral("focusSeries"));
  focusSeries->setCheckable(true);
  focusSeries->setChecked(false);
  auto* focusGrid = new QGridLayout(focusSeries);
  const char* focusNames[] = {"startFocus", "incrementFocus", "endFocus"};
  const char* focusCaptions[] = {"Starting Focus", "Increment", "Ending Focus"};
  for (int k = 0; k < 3; ++k) {
    focusGrid->addWidget(Label(focusSeries, focusCaptions[k]), 0, k);
    focusGrid->addWidget(Edit(focusSeries, focusNames[k]), 1, k);
  }
  right->addWidget(focusSeries);

  auto* output = new QGroupBox(QStringLiteral("Output Options"), this);
  output->setObjectName(QStringLiteral("options_2"));
  auto* outputGrid = new QGridLayout(output);
  auto* outputMRCFile = new QRadioButton(QStringLiteral("Create MRC File"), output);
  outputMRCFile->setObjectName(QStringLiteral("outputMRCFile"));
  auto* outputImages = new QRadioButton(QStringLiteral("Output Individual Images"), output);
  outputImages->setObjectName(QStringLiteral("outputImages"));
  auto* outputImageStack = new QRadioButton(QStringLiteral("Create ImageStack"), output);
  outputImageStack->setObjectName(QStringLiteral("outputImageStack"));
  auto* openImageStack = new QCheckBox(QStringLiteral("open after as ImageStack"), output);
  openImageStack->setObjectName(QStringLiteral("openImageStack"));
  outputGrid->addWidget(outputMRCFile, 0, 0);
  outputGrid->addWidget(openImageStack, 0, 1);
  outputGrid->addWidget(outputImageStack, 1, 0);
  outputGrid->addWidget(outputImages, 2, 0);
  options = new QGroupBox(QStringLiteral("Individual Output File Options"), output);
  options->setObjectName(QStringLiteral("options"));
  auto* optionGrid = new QGridLayout(options);
  optionGrid->addWidget(Label(options, "Base Name"), 0, 0);
  QLineEdit* baseName = Edit(options, "baseName", 400);
  baseName->setAlignment(Qt::AlignLeft);
  optionGrid->addWidget(baseName, 0, 1, 1, 3);
  optionGrid->addWidget(Label(options, "Start #"), 1, 0);
  optionGrid->addWidget(Edit(options, "startingNumber"), 1, 1);
  outputGrid->addWidget(options, 3, 0, 1, 2);
  // The data type (the MRC file's mode too) and the intensity mapping (of
  // every destination) sit outside the group of the individual files, so
  // that their own enabled states hold whatever the destination.
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(Label(output, "Data Type:"));
  dataType = new QComboBox(output);
  dataType->setObjectName(QStringLiteral("dataType"));
  for (const char* name : kDataTypeNames) dataType->addItem(QString::fromLatin1(name));
  typeRow->addWidget(dataType);
  typeRow->addStretch(1);
  outputGrid->addLayout(typeRow, 4, 0, 1, 2);
  outputGrid->addWidget(Label(output, "Image Intensity mapping y = kx+b"), 5, 0, 1, 2);
  auto* mapping = new QHBoxLayout;
  mapping->addWidget(Label(output, "k"));
  auto* kValue = Edit(output, "kValue");
  kValue->setText(QStringLiteral("5000"));
  mapping->addWidget(kValue);
  mapping->addWidget(Label(output, "b"));
  auto* bValue = Edit(output, "bValue");
  bValue->setText(QStringLiteral("0"));
  mapping->addWidget(bValue);
  mapping->addStretch(1);
  outputGrid->addLayout(mapping, 6, 0, 1, 2);
  right->addWidget(output);
  right->addStretch(1);
  top->addLayout(right, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  okButton = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &TCalculateTiltSeriesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TCalculateTiltSeriesDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->activate();
}

void TCalculateTiltSeriesDialog::setMapping(int item, QWidget* control, bool clicks) {
  if (!control) return;
  mControlMapper->setMapping(control, item);
  if (clicks) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      connect(button, &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
  }
}

void TCalculateTiltSeriesDialog::setMappings() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  struct Entry {
    int item;
    const char* name;
    bool clicks;
  };
  const Entry entries[] = {
      {kRight, "right", true},        {kLeft, "left", true},
      {kUp, "up", true},              {kDown, "down", true},
      {kZoneU, "zoneU", false},       {kZoneV, "zoneV", false},
      {kZoneW, "zoneW", false},       {kStartingNumber, "startingNumber", false},
      {kKValue, "kValue", false},     {kBValue, "bValue", false},
      {kStartFocus, "startFocus", false}, {kIncrementFocus, "incrementFocus", false},
      {kEndFocus, "endFocus", false}, {kBaseName, "baseName", false},
      {kStartAngle, "startAngle", false}, {kEndAngle, "endAngle", false},
      {kIncrementAngle, "incrementAngle", false}, {kNumSlices, "numSlices", false},
      {kXAngle, "xAngle", false},     {kYAngle, "yAngle", false},
      {kAngleIncrement, "angleIncrement", false}, {kOutputImages, "outputImages", true},
      {kOutputMRCFile, "outputMRCFile", true}, {kOutputImageStack, "outputImageStack", true},
      {kOpenImageStack, "openImageStack", false}, {kDataType, "dataType", false},
      {kRotateX, "rotateX", true},    {kRotateY, "rotateY", true},
      {kPotential, "calculatePotential", true}, {kExitWave, "calculateExitWave", true},
      {kAmplitude, "calculateXWAmplitude", true}, {kPhase, "calculateXWPhase", true},
      {kImage, "calculateImage", true}, {kSTEMImage, "calculateSTEMImage", true},
      {kSetupSTEM, "setupSTEM", false}, {kSubDivide, "subDivide", true},
      {kFocusSeries, "focusSeries", false}, {kOptions, "options", false},
  };
  for (const Entry& e : entries) setMapping(e.item, findChild<QWidget*>(QString::fromLatin1(e.name)), e.clicks);
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TCalculateTiltSeriesDialog::clickedEvent,
          Qt::UniqueConnection);
  connect(this, &TCalculateTiltSeriesDialog::clicked, this, &TCalculateTiltSeriesDialog::handleCommand,
          Qt::UniqueConnection);
  ConnectClick(setupSTEM, this, &TCalculateTiltSeriesDialog::SetupSTEMCalculation);
  auto zone = [this](int item) { return qobject_cast<QLineEdit*>(ControlFor(item)); };
  connect(zone(kZoneU), &QLineEdit::textEdited, this, &TCalculateTiltSeriesDialog::zoneUEdited, Qt::UniqueConnection);
  connect(zone(kZoneV), &QLineEdit::textEdited, this, &TCalculateTiltSeriesDialog::zoneVEdited, Qt::UniqueConnection);
  connect(zone(kZoneW), &QLineEdit::textEdited, this, &TCalculateTiltSeriesDialog::zoneWEdited, Qt::UniqueConnection);

  DisableControl(kDataType);
  DisableControl(kSetupSTEM);
  if (!HasSTEMTomographyEditor()) DisableControl(kSTEMImage);
  SetControlValue(kOutputImageStack, 1);
  DisableControl(kOptions);
  okButton->setText(QStringLiteral("Calculate"));
}

void TCalculateTiltSeriesDialog::writeNumber(int item, const char* format, double value) {
  mWritten[item] = FormatValue(format, value);
  SetDialogItemText(item, mWritten[item]);
}

void TCalculateTiltSeriesDialog::fillControls() {
  TTiltSeriesRecord& r = *mRecord;
  writeNumber(kAngleIncrement, "%.1f", r.angleIncrement);
  writeNumber(kZoneU, "%.0f", r.zone.x);
  writeNumber(kZoneV, "%.0f", r.zone.y);
  writeNumber(kZoneW, "%.0f", r.zone.z);
  // Every opening starts on images of 4-byte reals.
  SelectMenuItem(dataType, kRealFloat);
  r.calculationKind = kTiltSeriesImages;
  SetControlValue(kImage, 1);
  xTilt = yTilt = 0.0f;
  showReadouts();
  writeNumber(kStartFocus, "%.0f", r.startFocus);
  writeNumber(kIncrementFocus, "%.0f", r.incrementFocus);
  writeNumber(kEndFocus, "%.0f", r.endFocus);
  writeNumber(kKValue, "%.0f", r.kValue);
  writeNumber(kBValue, "%.0f", r.bValue);
  writeNumber(kStartAngle, "%.0f", r.startAngle);
  writeNumber(kEndAngle, "%.0f", r.endAngle);
  // The step with the digits it has (0.05, not "0", which OK would refuse).
  writeNumber(kIncrementAngle, "%g", r.incrementAngle);
  char name[sizeof r.baseName];
  std::memcpy(name, r.baseName, sizeof name);
  name[sizeof name - 1] = 0;
  SetDialogItemText(kBaseName, QString::fromLatin1(name));
  const int outputItem = r.outputKind == kTiltSeriesMRCFile   ? kOutputMRCFile
                         : r.outputKind == kTiltSeriesRawFiles ? kOutputImages
                                                               : kOutputImageStack;
  SetControlValue(outputItem, 1);
  SetControlValue(kOpenImageStack, r.openImageStack ? 1 : 0);
  focusSeries->setChecked(r.focusSeries);
  SetControlValue(r.rotateAboutX ? kRotateX : kRotateY, 1);
  writeNumber(kNumSlices, "%.0f", r.numSlices);
  writeNumber(kStartingNumber, "%.0f", r.startingNumber);
  SetControlValue(kSubDivide, r.subDivide ? 1 : 0);
  // The controls of the stored output as its radio sets them, without
  // resetting the stored k and b: a stored MRC file can be left unopened
  // and stored raw files keep their name, number and data type editable.
  const bool mrc = outputItem == kOutputMRCFile, raw = outputItem == kOutputImages;
  if (mrc) EnableControl(kOpenImageStack); else DisableControl(kOpenImageStack);
  if (raw) EnableControl(kOptions);
  useRealDataTypes();
  if (!(mrc || raw)) DisableControl(kDataType);
}

// ---- commands ---------------------------------------------------------------------------------------

// A control's click passes the work gate as a window's does; what the
// dialog sets up is what a run of any document would use.
void TCalculateTiltSeriesDialog::clickedEvent(int item) {
  GateTheClick(sender(), item, CalculationRunning(), windowTitle(), [this, item] { Q_EMIT clicked(item); });
}

float TCalculateTiltSeriesDialog::stepAngle() const {
  QString text;
  const_cast<TCalculateTiltSeriesDialog*>(this)->GetDialogItemText(kAngleIncrement, text);
  return FieldNumber(text);
}

void TCalculateTiltSeriesDialog::showReadouts() {
  SetDialogItemText(kXAngle, FormatValue("%.0f", xTilt));
  SetDialogItemText(kYAngle, FormatValue("%.0f", yTilt));
}

void TCalculateTiltSeriesDialog::turn(float angle, int axis) {
  if (mSpecimen) {
    mSpecimen->RotateMonoLayer(angle, TypeRotAxis(axis));
    mSpecimen->UpdateViewAtoms();
  }
  showReadouts();
  drawingArea->update();
}

void TCalculateTiltSeriesDialog::handleCommand(int item) {
  const float step = stepAngle();
  auto kValues = [this](const char* k, bool enabled) {
    SetDialogItemText(kKValue, k);
    SetDialogItemText(kBValue, "0");
    mWritten[kKValue] = QString::fromLatin1(k);
    mWritten[kBValue] = QStringLiteral("0");
    if (enabled) EnableControl(kKValue), EnableControl(kBValue);
    else DisableControl(kKValue), DisableControl(kBValue);
  };
  switch (item) {
  case kRight:
    if (step == 0.0f) return;
    yTilt += step;
    turn(-step, yAxis);
    break;
  case kLeft:
    if (step == 0.0f) return;
    yTilt -= step;
    turn(step, yAxis);
    break;
  case kUp:
    if (step == 0.0f) return;
    xTilt -= step;
    turn(step, xAxis);
    break;
  case kDown:
    if (step == 0.0f) return;
    xTilt += step;
    turn(-step, xAxis);
    break;
  case kOutputImages:
    DisableControl(kOpenImageStack);
    EnableControl(kDataType);
    EnableControl(kOptions);
    reapplyKind();
    break;
  case kOutputMRCFile:
    DisableControl(kDataType);
    EnableControl(kOpenImageStack);
    SetControlValue(kOpenImageStack, 1);
    DisableControl(kOptions);
    reapplyKind();
    break;
  case kOutputImageStack:
    DisableControl(kOpenImageStack);
    DisableControl(kDataType);
    DisableControl(kOptions);
    reapplyKind();
    break;
  case kPotential:
    DisableControl(kSetupSTEM);
    DisableControl(kFocusSeries);
    kValues("1", false);
    useRealDataTypes();
    enableCalculate();
    break;
  case kExitWave:
    DisableControl(kSetupSTEM);
    DisableControl(kFocusSeries);
    kValues("1", false);
    EnableMenuItem(dataType, kComplexFloat);
    SelectMenuItem(dataType, kComplexFloat);
    EnableControl(kOutputMRCFile);
    EnableControl(kOutputImageStack);
    DisableControl(kDataType);
    enableCalculate();
    break;
  case kAmplitude:
    DisableControl(kSetupSTEM);
    DisableControl(kFocusSeries);
    kValues("5000", true);
    useRealDataTypes();
    enableCalculate();
    break;
  case kPhase:
    DisableControl(kSetupSTEM);
    DisableControl(kFocusSeries);
    kValues("1", false);
    EnableMenuItem(dataType, kRealFloat);
    SelectMenuItem(dataType, kRealFloat);
    DisableControl(kDataType);
    EnableControl(kOutputMRCFile);
    EnableControl(kOutputImageStack);
    enableCalculate();
    break;
  case kImage:
    DisableControl(kSetupSTEM);
    EnableControl(kFocusSeries);
    kValues("5000", true);
    useRealDataTypes();
    enableCalculate();
    break;
  case kSTEMImage:
    EnableControl(kFocusSeries);
    EnableControl(kSetupSTEM);
    if (!stemConfigured) {
      okButton->setEnabled(false);
      setupSTEM->setDefault(true);
      setupSTEM->setAutoDefault(true);
      setupSTEM->setFocus();
    }
    kValues("1", false);
    EnableControl(kOpenImageStack);
    EnableControl(kOutputMRCFile);
    EnableControl(kOutputImageStack);
    for (int n : {1, 2, 3, 4, 5, 6, 9, 10}) DisableMenuItem(dataType, n);
    EnableMenuItem(dataType, kRealFloat);
    SelectMenuItem(dataType, kRealFloat);
    break;
  case kSetupSTEM:
    SetupSTEMCalculation();
    break;
  default:
    break;  // the axis radios and sub-divide only toggle themselves
  }
}

void TCalculateTiltSeriesDialog::reapplyKind() {
  for (int item : kKindItems)
    if (GetControlValue(item) == 1) {
      handleCommand(item);
      return;
    }
}

void TCalculateTiltSeriesDialog::useRealDataTypes() {
  const bool mrc = GetControlValue(kOutputMRCFile) == 1;
  EnableMenuItem(dataType, 1);
  EnableMenuItem(dataType, 3);
  for (int n : {2, 4, 5, 6})
    if (mrc) DisableMenuItem(dataType, n); else EnableMenuItem(dataType, n);
  EnableMenuItem(dataType, kRealFloat);
  DisableMenuItem(dataType, 9);
  DisableMenuItem(dataType, 10);
  SelectMenuItem(dataType, kRealFloat);
  EnableControl(kOutputMRCFile);
  EnableControl(kOutputImageStack);
  if (mrc) EnableControl(kDataType);
}

void TCalculateTiltSeriesDialog::enableCalculate() {
  okButton->setEnabled(true);
  okButton->setDefault(true);
  okButton->setAutoDefault(true);
  okButton->setFocus();
}

void TCalculateTiltSeriesDialog::SetupSTEMCalculation() {
  TSimulation* simulation = mRecord ? mRecord->simulation : nullptr;
  if (!simulation || !HasSTEMTomographyEditor()) return;
  // The simulation owns its STEM record from its first set-up on.
  if (!simulation->fSTEMRecord) simulation->fSTEMRecord = new STEMRecord(simulation);
  STEMRecord& stem = *simulation->fSTEMRecord;
  if (!stemTomographyEditorSlot()(stem, this)) return;
  stemConfigured = true;
  SetDialogItemText(kNumSlices, QString::asprintf("%d", stem.mNumSlices));
  SetControlValue(kSubDivide, stem.mSubslicePotential ? 1 : 0);
  enableCalculate();
}

// ---- zone axis --------------------------------------------------------------------------------------

void TCalculateTiltSeriesDialog::zoneUEdited(const QString& text) { zoneEdited(0, text); }
void TCalculateTiltSeriesDialog::zoneVEdited(const QString& text) { zoneEdited(1, text); }
void TCalculateTiltSeriesDialog::zoneWEdited(const QString& text) { zoneEdited(2, text); }

void TCalculateTiltSeriesDialog::zoneEdited(int component, const QString& text) {
  int uvw[3];
  for (int k = 0; k < 3; ++k) {
    // An index beyond the zone range leaves the preview as it is (OK refuses it).
    QString shown = text;
    if (k != component) GetDialogItemText(kZoneU + k, shown);
    if (const std::optional<double> n = NumberOfText(shown); n && !ZoneIndexRange().contains(*n)) return;
    if (k == component) {
      bool ok = false;
      const int value = text.trimmed().toInt(&ok, 10);
      uvw[k] = ok ? value : 0;
    } else {
      QString other;
      GetDialogItemText(kZoneU + k, other);
      uvw[k] = LatinInt(other);
    }
  }
  if (uvw[0] == 0 && uvw[1] == 0 && uvw[2] == 0) return;
  xTilt = yTilt = 0.0f;
  showReadouts();
  // Back to the layer as it was at opening: the arrow turns are undone.
  if (mSpecimen && int(mOpeningAtoms.size()) == mSpecimen->mNumAtoms)
    std::copy(mOpeningAtoms.begin(), mOpeningAtoms.end(), mSpecimen->mAtoms);
  lookAlong(uvw[0], uvw[1], uvw[2]);
  drawingArea->update();
}

void TCalculateTiltSeriesDialog::lookAlong(double u, double v, double w) {
  if (!mSpecimen) return;
  QRect r = displayRect.adjusted(0, 0, -1, -1);
  mSpecimen->CreateView(1, 1, 1);
  mSpecimen->SetTransformationMatrix(TVector{u, v, w, 0.0});
  mSpecimen->mMagnification = 1.0f;
  mSpecimen->mPanX = mSpecimen->mPanY = 0.0f;
  mSpecimen->UpdateDisplayRect(r);
  mSpecimen->CreateUnitCellViewAtoms();
  mSpecimen->UpdateViewAtoms();
}

// ---- accept -----------------------------------------------------------------------------------------

float TCalculateTiltSeriesDialog::fieldValue(int item, float stored) const {
  QString text;
  const_cast<TCalculateTiltSeriesDialog*>(this)->GetDialogItemText(item, text);
  return FieldEdited(mWritten[item], text) ? FieldNumber(text) : stored;
}

void TCalculateTiltSeriesDialog::accept() {
  // The focus fields are disabled while the focus series is off.
  // The steps are sizes (the arrows and the series give the direction); the
  // readouts are not read, but a text in them that is no number is refused
  // rather than passed over.
  const FieldRange zoneRange = ZoneIndexRange(), angle{-360.0, 360.0}, step{0.0, 360.0, true},
                   focus{-100000.0, 100000.0}, mapping{-1e6, 1e6};
  if (!FieldsHoldNumbers(this, {{"angleIncrement", "Increment [deg.]", false, step},
                                {"xAngle", "X", false, angle},
                                {"yAngle", "Y", false, angle},
                                {"zoneU", "Zone Axis at 0,0) tilt", false, zoneRange},
                                {"zoneV", "Zone Axis at 0,0) tilt", false, zoneRange},
                                {"zoneW", "Zone Axis at 0,0) tilt", false, zoneRange},
                                {"startAngle", "Starting Angle [deg]", false, angle},
                                {"endAngle", "Ending Angle [deg]", false, angle},
                                {"incrementAngle", "Increment [deg]", false, step},
                                {"numSlices", "Number of slices", true, FieldRange{1.0, 5000.0}},
                                {"startingNumber", "Start #", true, FieldRange{0.0, 999999.0}},
                                {"kValue", "Image Intensity mapping y = kx+b, k", false, mapping},
                                {"bValue", "Image Intensity mapping y = kx+b, b", false, mapping},
                                {"startFocus", "Starting Focus", false, focus},
                                {"incrementFocus", "Increment", false, FieldRange{-200000.0, 200000.0}},
                                {"endFocus", "Ending Focus", false, focus}}))
    return;
  double typedZone[3];
  for (int k = 0; k < 3; ++k) {
    const double stored[3] = {mRecord->zone.x, mRecord->zone.y, mRecord->zone.z};
    QString typed;
    GetDialogItemText(kZoneU + k, typed);
    typedZone[k] = FieldEdited(mWritten[kZoneU + k], typed) ? *NumberOfText(typed) : stored[k];
  }
  // The series is planned before the run: between one tilt and the most.
  if (const QString refusal = TiltSeriesCountRefusal(fieldValue(kStartAngle, mRecord->startAngle),
                                                     fieldValue(kEndAngle, mRecord->endAngle),
                                                     fieldValue(kIncrementAngle, mRecord->incrementAngle));
      !refusal.isEmpty()) {
    // The keyboard goes to the field of the three the user changed: the
    // end, else the start, else the increment.
    const char* refused = "incrementAngle";
    for (const auto& [item, name] : {std::pair{kEndAngle, "endAngle"}, std::pair{kStartAngle, "startAngle"}}) {
      QString typed;
      GetDialogItemText(item, typed);
      if (!FieldEdited(mWritten[item], typed)) continue;
      refused = name;
      break;
    }
    RefuseField(findChild<QLineEdit*>(QString::fromLatin1(refused)), refusal);
    return;
  }
  TTiltSeriesRecord& r = *mRecord;
  r.angleIncrement = fieldValue(kAngleIncrement, r.angleIncrement);
  // The fourth (hexagonal) index is left as it was.
  double* zone[3] = {&r.zone.x, &r.zone.y, &r.zone.z};
  for (int k = 0; k < 3; ++k) *zone[k] = typedZone[k];
  r.rotateAboutX = GetControlValue(kRotateX) == 1;
  r.startAngle = fieldValue(kStartAngle, r.startAngle);
  r.endAngle = fieldValue(kEndAngle, r.endAngle);
  r.incrementAngle = fieldValue(kIncrementAngle, r.incrementAngle);
  QString text;
  GetDialogItemText(kNumSlices, text);
  r.numSlices = LatinInt(text);
  r.dataType = dataType->currentIndex() + 1;
  r.subDivide = GetControlValue(kSubDivide) == 1;
  GetDialogItemText(kStartingNumber, text);
  r.startingNumber = LatinInt(text);
  char name[256];
  GetDialogItemText(kBaseName, name);
  std::memset(r.baseName, 0, sizeof r.baseName);
  std::memcpy(r.baseName, name, std::strlen(name));
  r.kValue = fieldValue(kKValue, r.kValue);
  r.bValue = fieldValue(kBValue, r.bValue);
  r.startFocus = fieldValue(kStartFocus, r.startFocus);
  r.incrementFocus = fieldValue(kIncrementFocus, r.incrementFocus);
  r.endFocus = fieldValue(kEndFocus, r.endFocus);
  r.focusSeries = focusSeries->isChecked();
  if (GetControlValue(kOutputMRCFile) == 1) {
    r.outputKind = kTiltSeriesMRCFile;
    r.openImageStack = GetControlValue(kOpenImageStack) == 1;
  } else if (GetControlValue(kOutputImageStack) == 1) {
    r.outputKind = kTiltSeriesImageStack;
  } else if (GetControlValue(kOutputImages) == 1) {
    r.outputKind = kTiltSeriesRawFiles;
  }
  for (int k = 0; k < 6; ++k)
    if (GetControlValue(kKindItems[k]) == 1) {
      r.calculationKind = k;
      break;
    }
  QDialog::accept();
}

STEMTomographyEditor SetSTEMTomographyEditor(STEMTomographyEditor editor) {
  STEMTomographyEditor previous = std::move(stemTomographyEditorSlot());
  stemTomographyEditorSlot() = std::move(editor);
  return previous;
}

bool HasSTEMTomographyEditor() { return bool(stemTomographyEditorSlot()); }
