#include "core/numeric/Abort.h"
#include "gui/ButtonGate.h"
#include "simulation/ui/cbed/TCBEDParameterDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "core/drawing/TCircle.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "crystal/CBEDRecord.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/PatternDialogSupport.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/cbed/CBEDCommand.h"
#include "simulation/cbed/CBEDGeometry.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/cbed/CBEDSetUp.h"
#include "simulation/ui/cbed/TCBEDDrawingPane.h"

namespace {

QString FixedTwo(double v) { return QString::asprintf("%.2f", v); }

QLineEdit* PlacedEdit(QWidget* parent, const char* name, const QString& text, const QRect& at) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setGeometry(at);
  return edit;
}

// The form's place of a caption, widened to its text where a font draws the
// text wider than the form allows for (the captions have room to their
// right).
void PlaceWholeText(QWidget* widget, const QRect& at) {
  const QSize needed = widget->sizeHint();
  widget->setGeometry(at.x(), at.y(), std::max(at.width(), needed.width()), at.height());
}

QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, const QRect& at) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  PlaceWholeText(label, at);
  return label;
}

QCheckBox* PlacedCheckBox(QWidget* parent, const char* name, const QString& text, const QRect& at) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  PlaceWholeText(box, at);
  return box;
}

template <class Frame>
void PlaceLegend(QWidget* parent, const char* name, const QRect& at) {
  auto* frame = new Frame(parent);
  frame->setObjectName(name);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  frame->setFixedSize(32, 32);
  frame->setGeometry(at);
}

// A row of three edits in a layout widget placed at `at`.
QWidget* EditRow(QWidget* parent, const QRect& at, const char* const names[3], const QString& text) {
  auto* row = new QWidget(parent);
  row->setGeometry(at);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    auto* edit = new QLineEdit(text, row);
    edit->setObjectName(names[i]);
    layout->addWidget(edit);
  }
  return row;
}

}  // namespace

TCBEDParameterDialog::TCBEDParameterDialog(TCBEDSimulation* simulation, CBEDRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record), mSimulation(simulation) {
  buildForm();
  mCrystal = simulation && simulation->fSpecimen ? simulation->fSpecimen->mCrystal : nullptr;
  record->tiltDirection = TVector{};
  if (mCrystal) {
    mPane->setCrystalData(mCrystal, record);
    mPane->setDialog(this);
    mPaneRect = mPane->paneRect();
    mPattern = mPane->pattern();
    mDiskCircle = mPane->diskCircle();
    mXArrow = mPane->xArrow();
  }
  mZoneAxis = record->zoneAxis;
  field("zoneAxisH")->setText(IntText(mZoneAxis.x));
  field("zoneAxisK")->setText(IntText(mZoneAxis.y));
  field("zoneAxisL")->setText(IntText(mZoneAxis.z));
  field("surfaceNormalU")->setText(IntText(record->surfaceNormal.x));
  field("surfaceNormalV")->setText(IntText(record->surfaceNormal.y));
  field("surfaceNormalW")->setText(IntText(record->surfaceNormal.z));
  field("specimenThickness")->setText(GeneralNumber(record->thickness));
  field("gMaxCalculation")->setText(GeneralNumber(record->gMaxCalculation));
  field("microscopeVoltage")->setText(GeneralNumber(record->voltage));
  field("diskRadius")->setText(QString::number(record->diskRadiusPixels));
  field("gMaxDisplay")->setText(GeneralNumber(record->gMaxDisplay));
  field("absorptionRatio")->setText(GeneralNumber(record->absorptionRatio));
  field("minWeakBeamStrength")->setText(GeneralNumber(record->minWeakBeamStrength));
  field("strongBeamExcitation")->setText(GeneralNumber(record->strongBeamExcitation));
  if (simulation && simulation->fSpecimen) {
    findChild<QLabel*>("absorptionModel")
        ->setText("Both runs (the document's choice): " + CBEDAbsorptionText(*simulation->fSpecimen));
  }
  showConvergence(double(record->diskRadius), double(record->voltage));
  connect(field("microscopeVoltage"), &QLineEdit::textEdited, mPane, &TCBEDDrawingPane::voltageEdited);
  connect(field("gMaxDisplay"), &QLineEdit::textEdited, mPane, &TCBEDDrawingPane::gMaxEdited);
  connect(findChild<QCheckBox*>("snapToSpotDistances"), &QCheckBox::clicked, mPane,
          &TCBEDDrawingPane::snapToDiskRadiusChanged);
  connect(findChild<QCheckBox*>("snapToSpotCenters"), &QCheckBox::clicked, mPane,
          &TCBEDDrawingPane::snapToImageCenterChanged);
  ConnectClick(findChild<QPushButton*>("downGMax"), this, &TCBEDParameterDialog::decreaseGMaxDisplay);
  ConnectClick(findChild<QPushButton*>("upGMax"), this, &TCBEDParameterDialog::increaseGMaxDisplay);

  mSnapToSpotCenters = true;
  mSnapToSpotDistances = record->snapToSpotDistances != 0;
  mIncludePartialBeams = true;
  if (mSnapToSpotDistances && mPattern) mPane->snapDisk();
  findChild<QCheckBox*>("snapToSpotDistances")->setChecked(mSnapToSpotDistances);
  findChild<QCheckBox*>("snapToSpotCenters")->setChecked(true);
  findChild<QCheckBox*>("includePartialBeams")->setChecked(true);
  // Option (Alt) at the command or at OK still runs multislice whatever this says.
  findChild<QCheckBox*>("multisliceCalculation")->setChecked(record->useBlochWave != 1);

  record->tiltDirection = TVector{};
  field("rotationTheta")->setText("0");
  field("rotationPhi")->setText("0");
  showTilt(record->tiltDirection);
}

TCBEDParameterDialog::~TCBEDParameterDialog() = default;

void TCBEDParameterDialog::buildForm() {
  setObjectName("TCBEDParameterDialog");
  setWindowTitle("CBED Simulation Parameters");
  resize(854, 612);
  // The form's 11-point texts in pixels, as its geometry is: at points of a
  // 96-dpi screen they overran their places.
  SetFormFontSize(this, 11);

  PlacedLabel(this, "label", "Zone Axis", QRect(26, 36, 81, 16));
  auto* grid = new QWidget(this);
  grid->setGeometry(154, 32, 154, 56);
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  const char* const zoneNames[3] = {"zoneAxisH", "zoneAxisK", "zoneAxisL"};
  const char* const normalNames[3] = {"surfaceNormalU", "surfaceNormalV", "surfaceNormalW"};
  for (int i = 0; i < 3; ++i) {
    auto* zone = new QLineEdit("1", grid);
    zone->setObjectName(zoneNames[i]);
    gridLayout->addWidget(zone, 0, i);
    auto* normal = new QLineEdit("1", grid);
    normal->setObjectName(normalNames[i]);
    gridLayout->addWidget(normal, 1, i);
  }
  PlacedLabel(this, "label_2", "Surface Normal", QRect(26, 68, 110, 16));

  auto* rotation = new QWidget(this);
  rotation->setGeometry(26, 93, 281, 24);
  auto* rotationLayout = new QHBoxLayout(rotation);
  rotationLayout->setContentsMargins(0, 0, 0, 0);
  auto addRotation = [&](const char* labelName, const QString& text, const char* editName) {
    auto* label = new QLabel(text, rotation);
    label->setObjectName(labelName);
    rotationLayout->addWidget(label);
    auto* edit = new QLineEdit("0", rotation);
    edit->setObjectName(editName);
    rotationLayout->addWidget(edit);
  };
  addRotation("label_3", "Angle Theta from Zone [deg]", "rotationTheta");
  addRotation("label_4", "Phi", "rotationPhi");

  PlacedLabel(this, "label_5", "Tilt Direction", QRect(26, 126, 80, 16));
  const char* const tiltNames[3] = {"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"};
  EditRow(this, QRect(154, 122, 153, 24), tiltNames, "0");

  PlacedLabel(this, "label_6", QString::fromUtf8("g-max for calculation [1/Å]"), QRect(26, 154, 160, 16));
  PlacedEdit(this, "gMaxCalculation", "3.0", QRect(246, 150, 60, 21));
  PlacedLabel(this, "label_7", QString::fromUtf8("Specimen Thickness [Å]"), QRect(26, 180, 135, 16));
  PlacedEdit(this, "specimenThickness", "1000", QRect(246, 177, 60, 21));
  PlacedLabel(this, "label_8", "Microscope Voltage [kV]", QRect(26, 204, 141, 16));
  PlacedEdit(this, "microscopeVoltage", "300", QRect(246, 202, 60, 21));
  PlacedLabel(this, "label_9", "Radius of disk in pixels", QRect(26, 230, 130, 16));
  PlacedEdit(this, "diskRadius", "64", QRect(246, 228, 60, 21));

  // What the disk means for the beam, updated while the disk is dragged.
  PlacedLabel(this, "convergenceAngle", QString(), QRect(26, 252, 290, 16));

  PlacedLabel(this, "label_10", "Disk/Spot Size", QRect(26, 273, 84, 16));
  PlaceLegend<TCBEDCircle>(this, "diskFrame", QRect(26, 292, 32, 32));
  PlacedCheckBox(this, "snapToSpotDistances", "Snap to spot distances", QRect(67, 299, 146, 20));
  PlacedLabel(this, "label_11", "Area to include in Image", QRect(29, 329, 147, 16));
  PlaceLegend<TCBEDSquare>(this, "areaFrame", QRect(26, 349, 32, 32));
  PlacedCheckBox(this, "snapToSpotCenters", "Snap to spot centers", QRect(66, 347, 146, 20));
  auto* partial = PlacedCheckBox(this, "includePartialBeams", "Include partial beams", QRect(65, 364, 146, 20));

  // The Bloch-wave run's beams and absorption; the absorption model is the
  // document's ("Type of Absorption"), which the multislice run takes too.
  PlacedLabel(this, "absorptionModel", QString(), QRect(26, 396, 290, 16));
  PlacedLabel(this, "label_15", QString::fromUtf8("Extra mean absorption [× U0]"), QRect(26, 420, 180, 16));
  PlacedEdit(this, "absorptionRatio", "0", QRect(246, 417, 60, 21));
  PlacedLabel(this, "label_16", "Bloch wave: weak beam strength", QRect(26, 446, 200, 16));
  PlacedEdit(this, "minWeakBeamStrength", "0.1", QRect(246, 443, 60, 21));
  PlacedLabel(this, "label_17", QString::fromUtf8("Bloch wave: strong beams [1/Å²]"), QRect(26, 472, 200, 16));
  PlacedEdit(this, "strongBeamExcitation", "0.3", QRect(246, 469, 60, 21));

  mPane = new TCBEDDrawingPane(this);
  mPane->setObjectName("userPane");
  mPane->setGeometry(330, 12, 512, 512);

  auto* down = new QPushButton("-", this);
  down->setObjectName("downGMax");
  down->setMinimumSize(40, 24);
  down->setFlat(false);
  down->setGeometry(564, 530, 40, 24);
  auto* up = new QPushButton("+", this);
  up->setObjectName("upGMax");
  up->setMinimumSize(40, 24);
  up->setGeometry(596, 530, 40, 24);
  PlacedLabel(this, "label_14", QString::fromUtf8("g-max for display [1/Å]"), QRect(640, 538, 130, 16));
  PlacedEdit(this, "gMaxDisplay", "1.0", QRect(779, 536, 60, 21));

  PlacedCheckBox(this, "multisliceCalculation", "Multislice (else Bloch waves)",
                 QRect(26, 577, 260, 20));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  buttons->setGeometry(502, 571, 341, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &TCBEDParameterDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TCBEDParameterDialog::reject);

  const char* const order[] = {"zoneAxisH",      "zoneAxisK",      "zoneAxisL",      "surfaceNormalU",
                               "surfaceNormalV", "surfaceNormalW", "rotationTheta",  "rotationPhi",
                               "tiltDirectionH", "tiltDirectionK", "tiltDirectionL", "gMaxCalculation"};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(field(order[i]), field(order[i + 1]));

  connect(field("zoneAxisH"), &QLineEdit::textEdited, this, &TCBEDParameterDialog::zoneAxisHEdited);
  connect(field("zoneAxisK"), &QLineEdit::textEdited, this, &TCBEDParameterDialog::zoneAxisKEdited);
  connect(field("zoneAxisL"), &QLineEdit::textEdited, this, &TCBEDParameterDialog::zoneAxisLEdited);
  // The tilt vector and its angles follow each other, and the preview (the
  // record's tilt) them.
  const FieldRange zone = ZoneIndexRange();
  const auto keepTilt = [this]() -> std::function<void()> {
    TVector tilt = mRecord->tiltDirection;
    return [this, tilt]() mutable { mPane->setTiltDirection(tilt); };
  };
  LinkFields({{field("tiltDirectionH"), zone}, {field("tiltDirectionK"), zone}, {field("tiltDirectionL"), zone}},
             {field("rotationTheta"), field("rotationPhi")}, [this] { tiltDirectionEdited(); }, keepTilt);
  LinkFields({{field("rotationTheta"), TiltAngleRange()}, {field("rotationPhi"), AzimuthRange()}},
             {field("tiltDirectionH"), field("tiltDirectionK"), field("tiltDirectionL")},
             [this] { rotationEdited(); }, keepTilt);
  connect(partial, &QCheckBox::clicked, this, &TCBEDParameterDialog::includePartialBeamsChanged);
}

QLineEdit* TCBEDParameterDialog::field(const char* name) const { return findChild<QLineEdit*>(name); }

void TCBEDParameterDialog::CalculateTiltAngles(TVector& tilt, double& theta, double& phi) {
  theta = phi = 0.0;
  if (!mPattern) return;
  const BeamTiltFrame frame{mPattern, mZoneAxis, mPattern->mXDirection, double(mPattern->mWavelength)};
  frame.ThetaPhi(tilt, theta, phi);
}

void TCBEDParameterDialog::CalculateTiltDirection(double& theta, double& phi, TVector& tilt) {
  tilt = TVector{};
  if (!mPattern) return;
  const BeamTiltFrame frame{mPattern, mZoneAxis, mPattern->mXDirection, double(mPattern->mWavelength)};
  tilt = frame.FromThetaPhi(theta, phi);
}

void TCBEDParameterDialog::showTilt(const TVector& tilt) {
  field("tiltDirectionH")->setText(FixedTwo(tilt.x));
  field("tiltDirectionK")->setText(FixedTwo(tilt.y));
  field("tiltDirectionL")->setText(FixedTwo(tilt.z));
}

// The numbers of the fields' texts, false when one holds none.
bool TCBEDParameterDialog::typedNumbers(std::initializer_list<const char*> names, double* values) const {
  for (const char* name : names) {
    const std::optional<double> n = NumberOfText(field(name)->text());
    if (!n) return false;
    *values++ = *n;
  }
  return true;
}

// Each runs once every text it is derived from holds a number its field
// takes (LinkFields); OK refuses a field typed beyond its range.
void TCBEDParameterDialog::tiltDirectionEdited() {
  double h[3];
  if (!typedNumbers({"tiltDirectionH", "tiltDirectionK", "tiltDirectionL"}, h)) return;
  TVector t{h[0], h[1], h[2], 0.0};
  double theta = 0.0, phi = 0.0;
  CalculateTiltAngles(t, theta, phi);
  field("rotationTheta")->setText(FixedTwo(theta));
  field("rotationPhi")->setText(FixedTwo(phi));
  mPane->setTiltDirection(t);
}

void TCBEDParameterDialog::rotationEdited() {
  double angles[2];
  if (!typedNumbers({"rotationTheta", "rotationPhi"}, angles)) return;
  double theta = angles[0], phi = angles[1];
  TVector t;
  CalculateTiltDirection(theta, phi, t);
  showTilt(t);
  mPane->setTiltDirection(t);
}

void TCBEDParameterDialog::showConvergence(double diskRadius, double kiloVolts) {
  auto* label = findChild<QLabel*>("convergenceAngle");
  if (!label) return;
  if (!(diskRadius > 0.0) || !(kiloVolts > 0.0)) {
    label->clear();
    return;
  }
  label->setText(QString::fromUtf8("Convergence semi-angle %1 mrad (%2 1/Å)")
                     .arg(CBEDConvergenceMilliradians(diskRadius, kiloVolts), 0, 'f', 3)
                     .arg(diskRadius, 0, 'f', 4));
}

void TCBEDParameterDialog::xDirectionChanged() {
  double angles[2];
  if (!typedNumbers({"rotationTheta", "rotationPhi"}, angles)) return;
  double theta = angles[0], phi = angles[1];
  if (theta == 0.0 && phi == 0.0) return;
  TVector t;
  CalculateTiltDirection(theta, phi, t);
  showTilt(t);
  mPane->setTiltDirection(t);
}

void TCBEDParameterDialog::zoneAxisEdited() {
  // The zone is what the three fields show, re-read on every edit, so the
  // record, the preview and the surface normal follow the fields even when
  // the typing passes through [0 0 0]; a zone of zeros, a field holding no
  // number or an index beyond the zone range leaves them at the last zone
  // the fields showed (OK refuses it).
  TVector zone{0.0, 0.0, 0.0, mRecord->zoneAxis.t};
  double* z[3] = {&zone.x, &zone.y, &zone.z};
  const char* names[3] = {"zoneAxisH", "zoneAxisK", "zoneAxisL"};
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> n = NumberOfText(field(names[i])->text());
    if (!n || !ZoneIndexRange().contains(*n)) return;
    *z[i] = *n;
  }
  if (zone.x == 0.0 && zone.y == 0.0 && zone.z == 0.0) return;
  if (zone.x == mRecord->zoneAxis.x && zone.y == mRecord->zoneAxis.y && zone.z == mRecord->zoneAxis.z) return;
  mRecord->zoneAxis = zone;
  mZoneAxis = zone;
  const char* normals[3] = {"surfaceNormalU", "surfaceNormalV", "surfaceNormalW"};
  for (int i = 0; i < 3; ++i) field(normals[i])->setText(IntText(*z[i]));
  for (const char* name : {"rotationTheta", "rotationPhi", "tiltDirectionH", "tiltDirectionK", "tiltDirectionL"})
    field(name)->setText("0");
  if (!mPattern) return;
  mPattern->SetZoneAxis(mRecord->zoneAxis);
  mPane->rescale();
  if (findChild<QCheckBox*>("snapToSpotDistances")->isChecked()) {
    mPattern->SnapDiskToReflection();
    mPane->rescale();
  }
  mPane->update();
  TVector zero;
  mPane->setTiltDirection(zero);
}

void TCBEDParameterDialog::zoneAxisHEdited(const QString&) { zoneAxisEdited(); }
void TCBEDParameterDialog::zoneAxisKEdited(const QString&) { zoneAxisEdited(); }
void TCBEDParameterDialog::zoneAxisLEdited(const QString&) { zoneAxisEdited(); }
void TCBEDParameterDialog::stepGMaxDisplay(float step) {
  const float g = field("gMaxDisplay")->text().toFloat() + step;
  // Stepping to 0 or below would leave the pane without a scale.
  if (!(g > 0.0f)) return;
  const QString text = FixedTwo(g);
  field("gMaxDisplay")->setText(text);
  mRecord->gMaxDisplay = text.toFloat();
  mPane->rescale();
}

void TCBEDParameterDialog::increaseGMaxDisplay() { stepGMaxDisplay(0.01f); }
void TCBEDParameterDialog::decreaseGMaxDisplay() { stepGMaxDisplay(-0.01f); }

void TCBEDParameterDialog::includePartialBeamsChanged(bool on) { mIncludePartialBeams = on; }

void TCBEDParameterDialog::accept() {
  // A field holding no number, or one its quantity cannot take, is refused
  // by its label first, so that "abc" is not taken for a thickness of 0.
  // The g-max and the disk radius bound the beam list and the directions of
  // the run, the thickness and the voltage what the physics holds.
  const FieldRange zone = ZoneIndexRange();
  if (!FieldsHoldNumbers(this, {{"zoneAxisH", "Zone Axis", false, zone},
                                {"zoneAxisK", "Zone Axis", false, zone},
                                {"zoneAxisL", "Zone Axis", false, zone},
                                {"surfaceNormalU", "Surface Normal", false, zone},
                                {"surfaceNormalV", "Surface Normal", false, zone},
                                {"surfaceNormalW", "Surface Normal", false, zone},
                                {"rotationTheta", "Angle Theta from Zone [deg]", false, TiltAngleRange()},
                                {"rotationPhi", "Phi", false, AzimuthRange()},
                                {"tiltDirectionH", "Tilt Direction", false, zone},
                                {"tiltDirectionK", "Tilt Direction", false, zone},
                                {"tiltDirectionL", "Tilt Direction", false, zone},
                                {"gMaxCalculation", "g-max for calculation [1/\u00c5]", false,
                                 FieldRange{0.0, kCBEDMostGMax, true}},
                                {"specimenThickness", "Specimen Thickness [\u00c5]", false,
                                 FieldRange{0.0, 100000.0, true}},
                                {"microscopeVoltage", "Microscope Voltage [kV]", false, FieldRange{10.0, 10000.0, true}},
                                {"diskRadius", "Radius of disk in pixels", false, FieldRange{1.0, 1024.0}},
                                {"gMaxDisplay", "g-max for display [1/\u00c5]", false,
                                 FieldRange{0.0, kCBEDMostGMax, true}},
                                {"absorptionRatio", "Extra mean absorption [\u00d7 U0]", false,
                                 FieldRange{0.0, kCBEDMostAbsorptionRatio}},
                                {"minWeakBeamStrength", "Bloch wave: weak beam strength", false,
                                 FieldRange{0.0, kCBEDMostWeakBeamStrength, true}},
                                {"strongBeamExcitation", "Bloch wave: strong beams [1/\u00c5\u00b2]", false,
                                 FieldRange{0.0, kCBEDMostStrongBeamExcitation, true}}}))
    return;
  auto number = [this](const char* name) { return field(name)->text().toDouble(); };
  CBEDSetUpValues v;
  v.zoneAxis = TVector{number("zoneAxisH"), number("zoneAxisK"), number("zoneAxisL"), mRecord->zoneAxis.t};
  v.surfaceNormal = TVector{number("surfaceNormalU"), number("surfaceNormalV"), number("surfaceNormalW"), 0.0};
  v.tiltDirection = TVector{number("tiltDirectionH"), number("tiltDirectionK"), number("tiltDirectionL"), 0.0};
  v.voltage = number("microscopeVoltage");
  v.thickness = number("specimenThickness");
  v.gMaxCalculation = number("gMaxCalculation");
  v.diskRadiusPixels = number("diskRadius");
  const char* refusedField = nullptr;
  if (const QString refusal = CBEDSetUpRefusal(v, &refusedField); !refusal.isEmpty()) {
    RefuseField(field(refusedField), refusal);
    return;
  }
  const double ratio = number("absorptionRatio"), weak = number("minWeakBeamStrength"),
               strong = number("strongBeamExcitation");
  if (!(ratio >= 0.0) || !(weak >= 0.0) || !(strong > 0.0)) {
    PutMessage("The absorption ratio and the weak beam strength must not be negative, the strong beam excitation "
               "must be above 0");
    return;
  }
  if (!mPattern) {
    PutMessage("The CBED simulation has no crystal");
    return;
  }
  // The output window the display g-max frames, in disks of the typed
  // radius: one of fewer than 2 x 2 pixels (or beyond any memory) no run
  // can fill.
  {
    CBEDRecord window;
    window.diskRadius = mPattern->mDiskRadius;
    window.diskRadiusPixels = int64_t(v.diskRadiusPixels);
    mPattern->GetCBEDImageRect(window.imageCorners);
    int64_t width = 0, height = 0;
    const bool extent = window.OutputImageExtent(width, height);
    if (!extent || width < 2 || height < 2) {
      const QString frame = extent ? QString("of %1 x %2 pixels").arg(width).arg(height)
                                   : QString("beyond what an image holds");
      RefuseField(field("gMaxDisplay"),
                  QString::fromUtf8("g-max for display [1/\u00c5] = %1 frames a CBED output window %2 for disks of %3 "
                                    "pixels: it must hold at least 2 x 2 pixels")
                      .arg(field("gMaxDisplay")->text().trimmed(), frame)
                      .arg(int64_t(v.diskRadiusPixels)));
      return;
    }
  }
  // The record as OK would store it; it is stored only once nothing in it
  // is refused.
  CBEDRecord next = *mRecord;
  next.zoneAxis = v.zoneAxis;
  next.surfaceNormal = v.surfaceNormal;
  next.tiltDirection = v.tiltDirection;
  TVector& t = next.tiltDirection;
  if (t.x == 0.0 && t.y == 0.0 && t.z == 0.0) {
    TVector zone = next.zoneAxis;
    double theta = 0.0, phi = 0.0;
    if (SnapToMajorZone(*mPattern, zone, theta, phi)) {
      next.zoneAxis = zone;
      const BeamTiltFrame frame{mPattern, zone, mPattern->mXDirection, double(mPattern->mWavelength)};
      next.tiltDirection = frame.FromThetaPhi(theta, phi);
    }
  }
  next.xAxis = mPattern->mXDirection;
  next.diskRadius = mPattern->mDiskRadius;
  next.snapToSpotDistances = findChild<QCheckBox*>("snapToSpotDistances")->isChecked() ? 1 : 0;
  next.voltage = float(v.voltage);
  next.hklToPattern = mPattern->mOrientationMatrix * mPattern->mReciprocalMetric;
  next.reciprocalPerPixel = mPattern->mPixelSize;
  mPattern->GetCBEDImageRect(next.imageCorners);
  next.includePartialBeams = mIncludePartialBeams ? 1 : 0;
  next.useBlochWave = findChild<QCheckBox*>("multisliceCalculation")->isChecked() ? 0 : 1;
  next.thickness = float(v.thickness);
  next.gMaxCalculation = float(v.gMaxCalculation);
  next.diskRadiusPixels = int64_t(v.diskRadiusPixels);
  next.absorptionRatio = float(ratio);
  next.minWeakBeamStrength = float(weak);
  next.strongBeamExcitation = float(strong);
  if (next.useBlochWave == 1 && !blochWaveBeamsFit(next)) return;

  mZoneAxis = next.zoneAxis;
  mPattern->mVoltage = next.voltage;
  mPattern->mWavelength = float(ElectronWavelength(v.voltage));
  mPattern->SetBeamsInImage(mIncludePartialBeams);
  if (mSimulation) {
    delete[] mSimulation->beamsInImage;
    mSimulation->beamsInImage = gCBEDBeamsInImage;
    mSimulation->numBeamsInImage = gNumCBEDBeamsInImage;
  } else {
    delete[] gCBEDBeamsInImage;
  }
  gCBEDBeamsInImage = nullptr;
  gNumCBEDBeamsInImage = 0;
  next.imageRect = mPattern->mCBEDImageRect;
  mPattern->GetHKLTtoImageXYMatrix(next.hklToImage);
  *mRecord = next;
  QDialog::accept();
}

// The beams a Bloch-wave run of the record would take, counted as its
// set-up counts them: more than a quarter of the memory holds is refused
// by the field that selects them: the g-max when its search box, or the
// beams near their Bragg condition alone, are too many, else the weak
// beams' strength.
bool TCBEDParameterDialog::blochWaveBeamsFit(const CBEDRecord& record) {
  if (!mCrystal) return true;
  BlochWaveBeamBudget budget = CountBlochWaveBeams(record, *mCrystal);
  if (budget.outcome == BlochWaveBeamBudget::kFits) return true;
  if (budget.outcome == BlochWaveBeamBudget::kRefused) {
    // The count refused the zone and surface normal (or the axes they give)
    // in its own words: the keyboard goes back to the zone.
    QLineEdit* zone = field("zoneAxisH");
    zone->setFocus(Qt::OtherFocusReason);
    zone->selectAll();
    return false;
  }
  // A Stop of the count leaves the dialog as it is.
  if (budget.outcome == BlochWaveBeamBudget::kStopped) {
    gAbort = false;
    return false;
  }
  const auto size = [](double bytes) { return MemorySizeText(int64_t(std::min(bytes, 9e18))); };
  const QString quarter = QString("a quarter of the memory (%1)").arg(size(budget.quarterBytes));
  const QString gMax = field("gMaxCalculation")->text().trimmed();
  const QString most = QString::number(budget.mostBeams);
  if (budget.outcome == BlochWaveBeamBudget::kSearchTooLarge)
    return RefuseField(field("gMaxCalculation"),
                       QString::fromUtf8("g-max for calculation [1/\u00c5] = %1 spans a search of %2 for the beams "
                                         "of a Bloch-wave run, more than %3: lower the g-max")
                           .arg(gMax, size(budget.searchBytes), quarter));
  CBEDRecord strongest = record;
  strongest.minWeakBeamStrength = float(kCBEDMostWeakBeamStrength);
  BlochWaveBeamBudget::Outcome strong = BlochWaveBeamBudget::kTooManyBeams;
  if (record.minWeakBeamStrength < strongest.minWeakBeamStrength)
    strong = CountBlochWaveBeams(strongest, *mCrystal).outcome;
  if (strong == BlochWaveBeamBudget::kStopped) {
    gAbort = false;
    return false;
  }
  if (strong == BlochWaveBeamBudget::kTooManyBeams)
    return RefuseField(field("gMaxCalculation"),
                       QString::fromUtf8("g-max for calculation [1/\u00c5] = %1 takes more than %2 beams near their "
                                         "Bragg condition, whose Bloch-wave matrices need more than %3: lower the "
                                         "g-max")
                           .arg(gMax, most, quarter));
  return RefuseField(field("minWeakBeamStrength"),
                     QString::fromUtf8("Bloch wave: weak beam strength = %1 selects more than %2 beams within g-max "
                                       "%3 1/\u00c5, whose Bloch-wave matrices need more than %4: raise the strength "
                                       "or lower the g-max")
                         .arg(field("minWeakBeamStrength")->text().trimmed(), most, gMax, quarter));
}

void InstallCBEDParameterDialog(std::function<QWidget*()> parent) {
  CalculationOptionDialogs dialogs = SetCalculationOptionDialogs({});
  dialogs.cbedParameters = [parent](TCBEDSimulation& simulation, CBEDRecord& record) {
    TCBEDParameterDialog dialog(&simulation, &record, parent ? parent() : nullptr);
    return dialog.exec() == QDialog::Accepted;
  };
  SetCalculationOptionDialogs(std::move(dialogs));
  InstallCBEDCalculation();
}
