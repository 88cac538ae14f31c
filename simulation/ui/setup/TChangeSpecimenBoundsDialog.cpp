#include "simulation/ui/setup/TChangeSpecimenBoundsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "gui/ButtonGate.h"
#include "core/drawing/CurrentTool.h"
#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "simulation/ui/specimen/TBoundsCrystal.h"
#include "simulation/ui/setup/FixedFormWidgets.h"

namespace {

QIcon ToolIcon(const char* name) {
  const QString plain = QStringLiteral(":/Images/%1.png").arg(QString::fromLatin1(name));
  const QString checked = QStringLiteral(":/Images/%12.png").arg(QString::fromLatin1(name));
  QIcon icon;
  if (QFile::exists(plain)) icon.addFile(plain, QSize(), QIcon::Normal, QIcon::Off);
  if (QFile::exists(checked)) icon.addFile(checked, QSize(), QIcon::Normal, QIcon::On);
  return icon;
}

using fixed_form::PointFont;

double ModelLength(const TBoundsCrystal* model, int axis) {
  const double lengths[3] = {model->mA, model->mB, model->mC};
  return lengths[axis];
}

}  // namespace

TChangeSpecimenBoundsDialog::TChangeSpecimenBoundsDialog(TSpecimen* s, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TChangeSpecimenBoundsDialog"));
  bounds = 1.0;
  buildForm();
  view->mZoomEnabled = true;
  pointerButton->setChecked(true);
  for (int axis = 0; axis < 3; ++axis) bounds(axis, 1) = bounds(axis, 2) = 0.5;
  infoPanel->clear();
  setSpecimen(s);
  view->selectPointerTool();
  WriteInfo("Double-Clicking in the View for any Tool will reset the View");
  boundsChanged = false;
}

TChangeSpecimenBoundsDialog::~TChangeSpecimenBoundsDialog() {
  delete model;
  SetCurrentTool(kPointerTool);
}

void TChangeSpecimenBoundsDialog::buildForm() {
  setWindowTitle(QStringLiteral("Change Specimen Bounding Volume"));
  setFixedSize(800, 700);
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(6, 6, 6, 6);
  top->setSpacing(8);
  auto* left = new QVBoxLayout;
  view = new CCrystalWidget(this);
  view->setObjectName(QStringLiteral("viewingArea"));
  view->setFixedSize(608, 608);
  left->addWidget(view);
  auto* tools = new QHBoxLayout;
  struct Tool {
    QToolButton** button;
    const char* name;
    const char* icon;
    const char* tip;
    void (TChangeSpecimenBoundsDialog::*slot)();
  };
  const Tool toolTable[] = {
      {&pointerButton, "pointerButton", "pointer", "Pointer", &TChangeSpecimenBoundsDialog::selectPointerTool},
      {&handToolButton, "handToolButton", "HandTool", "Move", &TChangeSpecimenBoundsDialog::selectHandTool},
      {&zoomButton, "zoomButton", "zoom", "Zoom", &TChangeSpecimenBoundsDialog::selectZoomTool},
      {&rotateButton, "rotateButton", "rotate", "Rotate", &TChangeSpecimenBoundsDialog::selectRotateTool},
      {&measureButton, "measureButton", "ruler", "Measure", &TChangeSpecimenBoundsDialog::selectMeasureTool},
  };
  for (const Tool& t : toolTable) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(t.name));
    button->setFixedSize(30, 30);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setIconSize(QSize(32, 32));
    button->setIcon(ToolIcon(t.icon));
    if (button->icon().isNull()) button->setIcon(ToolIcon("zoomUpCursor"));
    if (button->icon().isNull()) button->setText(QString::fromLatin1(t.tip).left(1));
    button->setToolTip(QString::fromLatin1(t.tip));
    connect(button, &QToolButton::clicked, this, t.slot);
    tools->addWidget(button);
    *t.button = button;
  }
  tools->addStretch(1);
  infoPanel = new QLabel(this);
  infoPanel->setObjectName(QStringLiteral("infoPanel"));
  infoPanel->setFrameStyle(QFrame::StyledPanel);
  infoPanel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  infoPanel->setMinimumHeight(24);
  left->addWidget(infoPanel);
  top->addLayout(left);

  auto* rightPanel = new QWidget(this);
  rightPanel->setFixedWidth(166);
  auto* right = new QVBoxLayout(rightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  right->addLayout(tools);
  const char* names[3] = {"latticeParameterA", "latticeParameterB", "latticeParameterC"};
  const char* names0[3] = {"latticeParameterA0", "latticeParameterB0", "latticeParameterC0"};
  const char* captions[3] = {"A", "B", "C"};
  auto* group = new QGroupBox(QString::fromUtf8("Lattice Parameters [\u00c5]"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  auto* group0 = new QGroupBox(QStringLiteral("Original Parameters"), this);
  group0->setObjectName(QStringLiteral("groupBox_2"));
  auto* grid0 = new QGridLayout(group0);
  for (int axis = 0; axis < 3; ++axis) {
    grid->addWidget(new QLabel(QString::fromLatin1(captions[axis]), group), axis, 0);
    latticeParameter[axis] = new QLineEdit(QStringLiteral("16.4356"), group);
    latticeParameter[axis]->setObjectName(QString::fromLatin1(names[axis]));
    latticeParameter[axis]->setMaximumWidth(75);
    latticeParameter[axis]->setFont(PointFont(this, 12));
    grid->addWidget(latticeParameter[axis], axis, 1);
    grid0->addWidget(new QLabel(QString::fromLatin1(captions[axis]), group0), axis, 0);
    latticeParameter0[axis] = new QLineEdit(group0);
    latticeParameter0[axis]->setObjectName(QString::fromLatin1(names0[axis]));
    latticeParameter0[axis]->setReadOnly(true);
    latticeParameter0[axis]->setMaximumWidth(75);
    latticeParameter0[axis]->setFont(PointFont(this, 12));
    grid0->addWidget(latticeParameter0[axis], axis, 1);
  }
  auto* apply = new QPushButton(QStringLiteral("Apply new bounds"), group);
  apply->setObjectName(QStringLiteral("applyBounds"));
  apply->setAutoDefault(false);
  grid->addWidget(apply, 3, 0, 1, 2);
  fixedBounds = new QCheckBox(QStringLiteral("Fixed Bounding Box"), group);
  fixedBounds->setObjectName(QStringLiteral("fixedBounds"));
  grid->addWidget(fixedBounds, 4, 0, 1, 2);
  auto* reset = new QPushButton(QStringLiteral("Reset Axes"), group0);
  reset->setObjectName(QStringLiteral("resetAxes"));
  reset->setAutoDefault(false);
  grid0->addWidget(reset, 3, 0, 1, 2);
  right->addWidget(group);
  right->addWidget(group0);

  auto* inside = new QLabel(QStringLiteral("(crystal rotates inside box)"), this);
  inside->setObjectName(QStringLiteral("label_7"));
  inside->setFont(PointFont(this, 11));
  inside->setWordWrap(true);
  right->addWidget(inside);
  auto* rotations = new QGridLayout;
  QDoubleSpinBox** boxes[2] = {&rotationX, &rotationY};
  const char* rotationNames[2] = {"rotationX", "rotationY"};
  const char* rotationCaptions[2] = {"Rotation: X", "Rotation: Y"};
  for (int k = 0; k < 2; ++k) {
    auto* label = new QLabel(QString::fromLatin1(rotationCaptions[k]), this);
    label->setFont(PointFont(this, 11));
    rotations->addWidget(label, k, 0);
    *boxes[k] = new QDoubleSpinBox(this);
    (*boxes[k])->setObjectName(QString::fromLatin1(rotationNames[k]));
    (*boxes[k])->setAlignment(Qt::AlignRight);
    (*boxes[k])->setFont(PointFont(this, 11));
    rotations->addWidget(*boxes[k], k, 1);
  }
  right->addLayout(rotations);

  auto* along = new QGroupBox(QStringLiteral("View in Box Coordinates"), this);
  along->setObjectName(QStringLiteral("groupBox_3"));
  auto* alongLayout = new QVBoxLayout(along);
  const char* alongNames[3] = {"viewAlongC", "viewAlongA", "viewAlongB"};
  const char* alongCaptions[3] = {"[001] (along C)", "[100] (along A)", "[010] (along B)"};
  void (TChangeSpecimenBoundsDialog::*alongSlots[3])() = {&TChangeSpecimenBoundsDialog::viewAlongC,
                                                          &TChangeSpecimenBoundsDialog::viewALongA,
                                                          &TChangeSpecimenBoundsDialog::viewAlongB};
  for (int k = 0; k < 3; ++k) {
    auto* radio = new QRadioButton(QString::fromLatin1(alongCaptions[k]), along);
    radio->setObjectName(QString::fromLatin1(alongNames[k]));
    radio->setFont(PointFont(this, 12));
    connect(radio, &QRadioButton::clicked, this, alongSlots[k]);
    alongLayout->addWidget(radio);
  }
  auto* turn = new QPushButton(QString::fromUtf8("Rotate 90\u00ba"), along);
  turn->setObjectName(QStringLiteral("rotate90Degrees"));
  turn->setAutoDefault(false);
  alongLayout->addWidget(turn);
  right->addWidget(along);
  auto* exportButton = new QPushButton(QStringLiteral("Export Unit Cell..."), this);
  exportButton->setObjectName(QStringLiteral("exportUnitCell"));
  exportButton->setAutoDefault(false);
  right->addWidget(exportButton);
  right->addStretch(1);
  for (QPushButton* button : {apply, reset, turn, exportButton}) button->setFont(PointFont(this, 12));
  fixedBounds->setFont(PointFont(this, 11));
  top->addWidget(rightPanel);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TChangeSpecimenBoundsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TChangeSpecimenBoundsDialog::reject);
  right->addWidget(buttons);

  ConnectClick(apply, this, &TChangeSpecimenBoundsDialog::applyBounds);
  ConnectClick(reset, this, &TChangeSpecimenBoundsDialog::resetAxes);
  ConnectClick(turn, this, &TChangeSpecimenBoundsDialog::rotate90Degrees);
  ConnectClick(exportButton, this, &TChangeSpecimenBoundsDialog::exportUnitCell);
}

void TChangeSpecimenBoundsDialog::setSpecimen(TSpecimen* s) {
  specimen = s;
  if (!specimen) return;
  bounds = specimen->mMonoLayerBounds;
  displayRect = TRect(0, 0, view->width() - 1, view->height() - 1);
  delete model;
  model = new TBoundsCrystal(view, displayRect, specimen);
  model->Select(true);
  view->setCrystal(model);
  model->mBoundsDialog = this;
  mOpeningAtoms.assign(model->mUnitCellAtoms, model->mUnitCellAtoms + model->mNumUnitCellAtoms);
  mSpecimenAngles[0] = specimen->mMonoLayerRotX;
  mSpecimenAngles[1] = specimen->mMonoLayerRotY;

  fixedBounds->hide();
  fixedBounds->setChecked(specimen->mMonoLayerBoundsSet);
  const float lengths[3] = {specimen->mMonoLayerSize[0], specimen->mMonoLayerSize[1], specimen->mMonoLayerSize[2]};
  writeLengths(lengths);
  std::copy(lengths, lengths + 3, mAcceptedLengths);
  double d[3];
  monoLayerDimensions(d);
  for (int axis = 0; axis < 3; ++axis) latticeParameter0[axis]->setText(FormatValue("%.4f", d[axis]));
  findChild<QRadioButton*>(QStringLiteral("viewAlongC"))->setChecked(true);

  // The angles as the specimen holds them: the model shows the layer so.
  rotationAngleX = specimen->mMonoLayerRotX;
  rotationAngleY = specimen->mMonoLayerRotY;
  const float angles[2] = {rotationAngleX, rotationAngleY};
  QDoubleSpinBox* boxes[2] = {rotationX, rotationY};
  for (int k = 0; k < 2; ++k) {
    boxes[k]->disconnect(this);
    boxes[k]->setRange(-90.0, 90.0);
    boxes[k]->setValue(angles[k]);
    boxes[k]->setSingleStep(1.0);
  }
  connect(rotationX, &QDoubleSpinBox::valueChanged, this, &TChangeSpecimenBoundsDialog::valueChangedRotationX);
  connect(rotationY, &QDoubleSpinBox::valueChanged, this, &TChangeSpecimenBoundsDialog::valueChangedRotationY);
  // A stored angle with more decimals than the boxes show opens rounded.
  valueChangedRotationX(rotationX->value());
  valueChangedRotationY(rotationY->value());
}

void TChangeSpecimenBoundsDialog::WriteInfo(const char* text) { infoPanel->setText(QString::fromUtf8(text ? text : "")); }

void TChangeSpecimenBoundsDialog::monoLayerDimensions(double d[3]) {
  d[0] = d[1] = d[2] = 0.0;
  if (!specimen || !specimen->mCrystal) return;
  TVector direction = specimen->mZoneAxis;
  specimen->CalculateMonoLayerDimensions(direction, d[0], d[1], d[2], false);
}

void TChangeSpecimenBoundsDialog::writeLengths(const float lengths[3]) {
  for (int axis = 0; axis < 3; ++axis) latticeParameter[axis]->setText(FormatValue("%.4f", lengths[axis]));
}

bool TChangeSpecimenBoundsDialog::readLengths(float lengths[3]) {
  for (int axis = 0; axis < 3; ++axis) {
    lengths[axis] = FieldNumber(latticeParameter[axis]->text());
    if (!(lengths[axis] > 0.0f) || !std::isfinite(lengths[axis])) {
      PutMessage("The box lengths must be positive");
      writeLengths(mAcceptedLengths);
      return false;
    }
  }
  return true;
}

// ---- box --------------------------------------------------------------------------------------------

void TChangeSpecimenBoundsDialog::applyBounds() {
  if (!model) return;
  const float old = float(model->mA);
  float lengths[3];
  if (!readLengths(lengths)) return;
  for (int axis = 0; axis < 3; ++axis) {
    const float twice = 2.0f * float(ModelLength(model, axis));
    bounds(axis, 1) = bounds(axis, 2) = double(lengths[axis]) / double(twice);
  }
  boundsChanged = true;
  model->mBounds = bounds;
  model->SetMagnification(float(model->GetMagnification() * (old / lengths[0])));
  model->Rotate(zAxis, 0.0f);
  writeLengths(lengths);
  std::copy(lengths, lengths + 3, mAcceptedLengths);
  view->update();
}

void TChangeSpecimenBoundsDialog::resetAxes() {
  if (!model) return;
  const float a = float(model->mA);
  double d[3];
  monoLayerDimensions(d);
  for (int axis = 0; axis < 3; ++axis) {
    latticeParameter[axis]->setText(FormatValue("%.4f", d[axis]));
    const float twice = 2.0f * float(ModelLength(model, axis));
    bounds(axis, 1) = bounds(axis, 2) = d[axis] / double(twice);
  }
  model->mBounds = bounds;
  model->SetMagnification(float(model->GetMagnification() * float(d[0] / a)));
  applyBounds();
}

TMatrix TChangeSpecimenBoundsDialog::SpecimenBounds(const float lengths[3]) const {
  double d[3];
  const_cast<TChangeSpecimenBoundsDialog*>(this)->monoLayerDimensions(d);
  TMatrix m(1.0);
  for (int axis = 0; axis < 3; ++axis) {
    m(axis, 0) = 0.5;
    const double scale = d[axis] > 0.0 ? double(lengths[axis]) / d[axis] : 0.0;
    m(axis, 1) = scale * bounds(axis, 1);
    m(axis, 2) = scale * bounds(axis, 2);
  }
  return m;
}

// ---- view -------------------------------------------------------------------------------------------

void TChangeSpecimenBoundsDialog::rotate90Degrees() {
  if (!model) return;
  model->Rotate(zAxis, -90.0f);
  view->update();
}

void TChangeSpecimenBoundsDialog::viewALongA() {
  TVector along{1.0, 0.0, 0.0, 0.0};
  view->setZone(along);
}

void TChangeSpecimenBoundsDialog::viewAlongB() {
  TVector along{0.0, 1.0, 0.0, 0.0};
  view->setZone(along);
}

void TChangeSpecimenBoundsDialog::viewAlongC() {
  TVector along{0.0, 0.0, 1.0, 0.0};
  view->setZone(along);
}

void TChangeSpecimenBoundsDialog::selectPointerTool() {
  view->selectPointerTool();
  WriteInfo("Double-Clicking in the View for any Tool will reset the View");
}

void TChangeSpecimenBoundsDialog::selectHandTool() {
  view->selectHandTool();
  WriteInfo("Use HandTool to move the Model around");
}

void TChangeSpecimenBoundsDialog::selectRotateTool() {
  view->selectRotateTool();
  WriteInfo("Use RotateTool to rotate the Model around");
}

void TChangeSpecimenBoundsDialog::selectZoomTool() {
  view->selectZoomTool();
  WriteInfo("Use ZoomTool to change the magnification of the Model");
}

void TChangeSpecimenBoundsDialog::selectMeasureTool() {
  view->selectMeasureTool();
  WriteInfo("Use MeasureTool to Measure distances between atoms");
}

// ---- rotations --------------------------------------------------------------------------------------

void TChangeSpecimenBoundsDialog::turnModel() {
  if (!model || int(mOpeningAtoms.size()) != model->mNumUnitCellAtoms) return;
  std::copy(mOpeningAtoms.begin(), mOpeningAtoms.end(), model->mUnitCellAtoms);
  // Undo the specimen's turn (Y, then minus X), then make the dialog's.
  const float turns[4][2] = {{mSpecimenAngles[0], float(xAxis)},
                             {-mSpecimenAngles[1], float(yAxis)},
                             {rotationAngleY, float(yAxis)},
                             {-rotationAngleX, float(xAxis)}};
  bool turned = false;
  for (const auto& t : turns)
    if (t[0] != 0.0f) {
      model->RotateMonoLayer(t[0], TypeRotAxis(int(t[1])));
      turned = true;
    }
  if (!turned) {
    model->CreateUnitCellViewAtoms();
    model->UpdateViewAtoms();
  }
}

void TChangeSpecimenBoundsDialog::valueChangedRotationX(double value) {
  const double d = value - rotationAngleX;
  if (!(std::fabs(d) > 0.001)) return;
  boundsChanged = true;
  rotationAngleX = float(value);
  turnModel();
  view->update();
}

void TChangeSpecimenBoundsDialog::valueChangedRotationY(double value) {
  const double d = value - rotationAngleY;
  if (!(std::fabs(d) > 0.001)) return;
  boundsChanged = true;
  rotationAngleY = float(value);
  turnModel();
  view->update();
}

// ---- export and accept ------------------------------------------------------------------------------

void TChangeSpecimenBoundsDialog::exportUnitCell() {
  if (!specimen || !model) return;
  float lengths[3];
  if (!readLengths(lengths)) return;
  // A copy built as OK would leave the specimen: the specimen itself is
  // untouched until OK.
  auto copy = std::make_unique<TSpecimen>(specimen);
  const float modelLengths[3] = {float(model->mA), float(model->mB), float(model->mC)};
  copy->mMonoLayerBounds = SpecimenBounds(modelLengths);
  copy->mMonoLayerBoundsSet = fixedBounds->isChecked();
  std::copy(lengths, lengths + 3, copy->mMonoLayerSize);
  copy->mMonoLayerRotX = rotationAngleX;
  copy->mMonoLayerRotY = rotationAngleY;
  copy->UpdateMonoLayer();
  copy->ExportMonoLayer();
}

void TChangeSpecimenBoundsDialog::accept() {
  if (!specimen) {
    QDialog::accept();
    return;
  }
  float lengths[3];
  if (!readLengths(lengths)) return;
  std::copy(lengths, lengths + 3, specimen->mMonoLayerSize);
  const TMatrix m = SpecimenBounds(lengths);
  specimen->mMonoLayerBoundsSet = fixedBounds->isChecked();
  specimen->mMonoLayerBounds = m;
  specimen->mMonoLayerRotX = rotationAngleX;
  specimen->mMonoLayerRotY = rotationAngleY;
  QDialog::accept();
}
