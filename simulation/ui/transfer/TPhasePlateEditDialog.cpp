#include "simulation/ui/transfer/TPhasePlateEditDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "gui/ButtonGate.h"
#include "analysis/TIERecord.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/ui/setup/FixedFormWidgets.h"
#include "simulation/ui/transfer/TPhasePlatePreviews.h"

namespace {

// Values of the boxes when the microscope has no plate.
constexpr float kDefaultPhaseShift = 0.5f;
constexpr float kDefaultInnerRadius = 0.01f;
constexpr float kDefaultOuterRadius = 0.02f;
constexpr int kDefaultArms = 3;
constexpr float kDefaultArmWidth = 0.01f;

using fixed_form::Placed;

QLabel* PlacedCaption(QWidget* parent, const char* name, const QString& text, const QRect& where) {
  auto* label = Placed<QLabel>(parent, name, where);
  label->setText(text);
  return label;
}

QDoubleSpinBox* Box(QWidget* parent, const char* name, const QRect& where, double maximum, int decimals,
                    double step) {
  auto* box = Placed<QDoubleSpinBox>(parent, name, where);
  box->setDecimals(decimals);
  box->setRange(0.0, maximum);
  box->setSingleStep(step);
  return box;
}

// A number typed in a free-text field; text that is none reads as 0.
double NumberOf(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0.0;
}

QString AngleText(float angle) { return QString::asprintf("%.0f", double(angle)); }

}  // namespace

TPhasePlateEditDialog::TPhasePlateEditDialog(TQuorixDataObject* document, QWidget* parent)
    : TPhasePlateEditDialog(document, nullptr, document->mMicroscope, parent) {}

TPhasePlateEditDialog::TPhasePlateEditDialog(TIERecord* record, QWidget* parent)
    : TPhasePlateEditDialog(nullptr, record, &record->microscope, parent) {}

TPhasePlateEditDialog::TPhasePlateEditDialog(TQuorixDataObject* document, TIERecord* record,
                                             TMicroscope* microscope, QWidget* parent)
    : QDialog(parent), mDocument(document), mRecord(record), mMicroscope(microscope) {
  buildForm();
  connectForm();
  open();
}

TPhasePlateEditDialog::~TPhasePlateEditDialog() {
  // The previews must not draw a freed plate while the widgets go.
  mDiskDisplay->SetPlate(nullptr);
  mArmDisplay->SetPlate(nullptr);
  delete mWorkingPlate;
}

void TPhasePlateEditDialog::buildForm() {
  setObjectName(QStringLiteral("TPhasePlateEditDialog"));
  setWindowTitle(tr("Phase Plate Creator Dialog"));
  setFixedSize(547, 569);
  PlacedCaption(this, "label", tr("Phase Plate Disk"), QRect(10, 8, 256, 18));
  mDiskDisplay = Placed<TPhasePlateDiskDisplay>(this, "diskDisplay", QRect(10, 28, 256, 256));
  PlacedCaption(this, "label_2", tr("Phase Plate Arms"), QRect(281, 8, 256, 18));
  mArmDisplay = Placed<TPhasePlateArmsDisplay>(this, "armDisplay", QRect(281, 28, 256, 256));

  PlacedCaption(this, "label_3", tr("Display G-Max [1/Å]"), QRect(10, 294, 150, 24));
  mGMaxDisk = Box(this, "gMaxDisk", QRect(176, 294, 90, 24), 1.0, 2, 0.01);
  PlacedCaption(this, "label_4", tr("Display G-Max [1/Å]"), QRect(281, 294, 150, 24));
  mGMaxArms = Box(this, "gMaxArms", QRect(447, 294, 90, 24), 1.0, 2, 0.01);
  mOpaqueInnerDisk = Placed<QCheckBox>(this, "opaqueInnerDisk", QRect(10, 326, 256, 22));
  mOpaqueInnerDisk->setText(tr("Dark Field Mode"));
  mOverlaySpotPattern = Placed<QCheckBox>(this, "overlaySpotPattern", QRect(281, 326, 256, 22));
  mOverlaySpotPattern->setText(tr("Overlay Simple Spot Pattern"));

  // The plate's values, left.
  const int x = 10, boxX = 176, row = 32, top = 362;
  PlacedCaption(this, "label_6", tr("Phase Shift in units of π"), QRect(x, top, 164, 24));
  mPhaseShift = Box(this, "phaseShift", QRect(boxX, top, 90, 24), 2.0, 2, 0.1);
  PlacedCaption(this, "label_7", tr("R1 of Phase Plate [1/Å]"), QRect(x, top + row, 164, 24));
  mInnerRadius = Box(this, "innerRadius", QRect(boxX, top + row, 90, 24), 1.0, 3, 0.001);
  PlacedCaption(this, "label_8", tr("R2 of Phase Plate [1/Å]"), QRect(x, top + 2 * row, 164, 24));
  mOuterRadius = Box(this, "outerRadius", QRect(boxX, top + 2 * row, 90, 24), 1.0, 3, 0.001);
  PlacedCaption(this, "label_5", tr("Number of Arms"), QRect(x, top + 3 * row, 164, 24));
  mNumberArms = Placed<QSpinBox>(this, "numberArms", QRect(boxX, top + 3 * row, 90, 24));
  mNumberArms->setRange(0, 4);
  mNumberArms->setSingleStep(1);
  PlacedCaption(this, "label_9", tr("Width of Arms [1/Å]"), QRect(x, top + 4 * row, 164, 24));
  mWidthArm = Box(this, "widthArm", QRect(boxX, top + 4 * row, 90, 24), 1.0, 3, 0.001);

  // The arms' directions, right.
  mRotateArms = Placed<QPushButton>(this, "rotateArms", QRect(281, top, 120, 26));
  mRotateArms->setText(tr("Rotate Arms"));
  mRotateAngle = Placed<QLineEdit>(this, "rotateAngle", QRect(411, top + 1, 70, 24));
  mRotateAngle->setText(QStringLiteral("10"));
  PlacedCaption(this, "label_10", tr("[Deg.]"), QRect(487, top + 1, 50, 24));
  for (int i = 0; i < 4; ++i) {
    const QByteArray label = "angleLabel" + QByteArray::number(i + 1);
    const QByteArray edit = "arm" + QByteArray::number(i + 1) + "Angle";
    mAngleLabels[i] = PlacedCaption(this, label.constData(), tr("Angle Arm %1").arg(i + 1),
                              QRect(295, top + (i + 1) * row, 110, 24));
    mArmAngles[i] = Placed<QLineEdit>(this, edit.constData(), QRect(411, top + (i + 1) * row, 70, 24));
    mArmAngles[i]->setText(QStringLiteral("10"));
  }

  mDeletePlate = Placed<QPushButton>(this, "deletePhasePlate", QRect(10, 527, 90, 30));
  mDeletePlate->setText(tr("Delete"));
  mCreatePlate = Placed<QPushButton>(this, "createPhasePlate", QRect(108, 527, 150, 30));
  mCreatePlate->setText(tr("Create PhasePlate"));
  auto* buttons = Placed<QDialogButtonBox>(this, "buttonBox", QRect(357, 527, 180, 30));
  buttons->setOrientation(Qt::Horizontal);
  buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &TPhasePlateEditDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TPhasePlateEditDialog::connectForm() {
  connect(mOpaqueInnerDisk, &QCheckBox::clicked, this, &TPhasePlateEditDialog::opaqueInnerDiskClicked);
  connect(mOverlaySpotPattern, &QCheckBox::clicked, mDiskDisplay, &TPhasePlatePreview::setOverlaySpotPattern);
  connect(mOverlaySpotPattern, &QCheckBox::clicked, mArmDisplay, &TPhasePlatePreview::setOverlaySpotPattern);
  connect(mGMaxDisk, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setDisplay1GMax);
  connect(mGMaxArms, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setDisplay2GMax);
  connect(mNumberArms, &QSpinBox::valueChanged, this, &TPhasePlateEditDialog::setNumberArms);
  connect(mPhaseShift, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setPhaseShift);
  connect(mInnerRadius, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setInnerRadius);
  connect(mOuterRadius, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setOuterRadius);
  connect(mWidthArm, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setArmWidth);
  ConnectClick(mRotateArms, this, &TPhasePlateEditDialog::rotateArms);
  connect(mArmAngles[0], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle1);
  connect(mArmAngles[1], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle2);
  connect(mArmAngles[2], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle3);
  connect(mArmAngles[3], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle4);
  ConnectClick(mDeletePlate, this, &TPhasePlateEditDialog::deletePlate);
  ConnectClick(mCreatePlate, this, &TPhasePlateEditDialog::createPlate);
}

void TPhasePlateEditDialog::open() {
  float shift = kDefaultPhaseShift, r1 = kDefaultInnerRadius, r2 = kDefaultOuterRadius, width = kDefaultArmWidth;
  int arms = kDefaultArms;
  if (mMicroscope->phasePlate) {
    mWorkingPlate = new TPhasePlate(mMicroscope->phasePlate);
    shift = mWorkingPlate->phaseShift;
    r1 = mWorkingPlate->innerRadius;
    r2 = mWorkingPlate->outerRadius;
    arms = mWorkingPlate->numberArms;
    width = arms > 0 ? mWorkingPlate->arms[0].width : kDefaultArmWidth;
  }
  // The boxes round and clamp; their slots give a working plate the values
  // they show.
  mPhaseShift->setValue(shift);
  mInnerRadius->setValue(r1);
  mOuterRadius->setValue(r2);
  mNumberArms->setValue(arms);
  mWidthArm->setValue(width);
  const float outer = mWorkingPlate ? mWorkingPlate->outerRadius : r2;
  mDiskGMax = 1.5f * outer;
  mArmsGMax = 10.0f * outer;
  mDiskDisplay->SetGMax(mDiskGMax);
  mArmDisplay->SetGMax(mArmsGMax);
  mOpaqueInnerDisk->setChecked(mWorkingPlate && mWorkingPlate->opaqueInnerDisk);
  // On a reconstruction record the buttons behave as on a document.
  setButtonStates(mWorkingPlate != nullptr);
  showAngleRows();
  for (TPhasePlatePreview* preview : {static_cast<TPhasePlatePreview*>(mDiskDisplay),
                                      static_cast<TPhasePlatePreview*>(mArmDisplay)}) {
    preview->SetDocument(mDocument);
    preview->SetPlate(mWorkingPlate);
  }
  mGMaxDisk->setValue(mDiskGMax);
  mGMaxArms->setValue(mArmsGMax);
  repaintPreviews();
  mChanged = false;
}

void TPhasePlateEditDialog::setButtonStates(bool withPlate) {
  mDeletePlate->setEnabled(withPlate);
  mCreatePlate->setEnabled(!withPlate);
  mRotateArms->setEnabled(withPlate);
}

void TPhasePlateEditDialog::showAngleRows() {
  const int shown = mWorkingPlate ? mWorkingPlate->numberArms : 0;
  for (int i = 0; i < 4; ++i) {
    const bool visible = i < shown;
    mAngleLabels[i]->setVisible(visible);
    mArmAngles[i]->setVisible(visible);
    if (visible) mArmAngles[i]->setText(AngleText(mWorkingPlate->arms[i].angle));
  }
}

void TPhasePlateEditDialog::repaintPreviews() {
  mDiskDisplay->update();
  mArmDisplay->update();
}

void TPhasePlateEditDialog::setArmsGMax(float gMax) {
  mArmsGMax = gMax;
  if (gMax > 0.0001f) {
    mArmDisplay->SetGMax(gMax);
    mArmDisplay->update();
  }
  mGMaxArms->setValue(gMax);
}

void TPhasePlateEditDialog::setDisplay1GMax(double value) {
  mDiskGMax = float(value);
  if (mDiskGMax > 0.0001f) {
    mDiskDisplay->SetGMax(mDiskGMax);
    mDiskDisplay->update();
  }
}

void TPhasePlateEditDialog::setDisplay2GMax(double value) {
  mArmsGMax = float(value);
  if (mArmsGMax > 0.0001f) {
    mArmDisplay->SetGMax(mArmsGMax);
    mArmDisplay->update();
  }
}

void TPhasePlateEditDialog::setPhaseShift(double value) {
  if (!mWorkingPlate) return;
  mWorkingPlate->phaseShift = float(value);
  mChanged = true;
}

void TPhasePlateEditDialog::setInnerRadius(double value) {
  if (!mWorkingPlate || value < 0.0 || value > mWorkingPlate->outerRadius) return;
  mWorkingPlate->innerRadius = float(value);
  mOuterRadius->setMinimum(value);
  repaintPreviews();
  mChanged = true;
}

void TPhasePlateEditDialog::setOuterRadius(double value) {
  if (!mWorkingPlate || !(value > mWorkingPlate->innerRadius)) return;
  mWorkingPlate->outerRadius = float(value);
  mInnerRadius->setMaximum(value);
  if (mWorkingPlate->arms[0].width / 2.0f > mWorkingPlate->outerRadius) {
    // No arm wider than the ring's outer diameter.
    const float width = 2.0f * mWorkingPlate->outerRadius;
    for (int i = 0; i < TPhasePlate::kMaxArms; ++i) mWorkingPlate->arms[i].width = width;
    mWidthArm->setValue(width);
    setArmsGMax(10.0f * mWorkingPlate->outerRadius);
  }
  repaintPreviews();
  mChanged = true;
}

void TPhasePlateEditDialog::setArmWidth(double value) {
  if (!mWorkingPlate || !(value > 0.0)) return;
  for (int i = 0; i < TPhasePlate::kMaxArms; ++i) mWorkingPlate->arms[i].width = float(value);
  if (value > 2.0 * mWorkingPlate->outerRadius) {
    // The ring grows to hold the arms.
    mWorkingPlate->outerRadius = float(value / 2.0);
    mOuterRadius->setValue(value / 2.0);
    setArmsGMax(10.0f * mWorkingPlate->outerRadius);
  }
  repaintPreviews();
  mChanged = true;
}

void TPhasePlateEditDialog::setNumberArms(int count) {
  if (!mWorkingPlate || count == mWorkingPlate->numberArms) return;
  mWorkingPlate->numberArms = short(count);
  // New arms stand at the count's default directions; no arms keeps the
  // directions for later.
  if (count > 0) SetDefaultPhasePlateArmAngles(mWorkingPlate->arms, count);
  showAngleRows();
  mChanged = true;
  repaintPreviews();
}

void TPhasePlateEditDialog::setAngle(int arm, const QString& text) {
  if (!mWorkingPlate) return;
  const double angle = NumberOf(text);
  if (std::fabs(angle) > 360.0) return;
  mWorkingPlate->arms[arm].angle = float(angle);
  repaintPreviews();
  mChanged = true;
}

void TPhasePlateEditDialog::setAngle1(const QString& text) { setAngle(0, text); }
void TPhasePlateEditDialog::setAngle2(const QString& text) { setAngle(1, text); }
void TPhasePlateEditDialog::setAngle3(const QString& text) { setAngle(2, text); }
void TPhasePlateEditDialog::setAngle4(const QString& text) { setAngle(3, text); }

void TPhasePlateEditDialog::rotateArms() {
  const double r = NumberOf(mRotateAngle->text());
  if (!mWorkingPlate || r == 0.0) return;
  for (int i = 0; i < mWorkingPlate->numberArms && i < TPhasePlate::kMaxArms; ++i) {
    mWorkingPlate->arms[i].angle = float(mWorkingPlate->arms[i].angle - r);
    mArmAngles[i]->setText(AngleText(mWorkingPlate->arms[i].angle));
  }
  mChanged = true;
  mArmDisplay->update();
}

void TPhasePlateEditDialog::opaqueInnerDiskClicked(bool checked) {
  mChanged = true;
  if (mWorkingPlate) mWorkingPlate->opaqueInnerDisk = checked;
  if (checked) {
    // Dark field: the whole disk within R2 is opaque, without arms or shift.
    if (mWorkingPlate) mWorkingPlate->innerRadius = 0.0f;
    mInnerRadius->setValue(0.0);
    mInnerRadius->setEnabled(false);
    setNumberArms(0);
    mNumberArms->setValue(0);
    mPhaseShift->setValue(0.0);
    if (mWorkingPlate) mWorkingPlate->phaseShift = 0.0f;
    mPhaseShift->setEnabled(false);
  } else {
    const double half = mOuterRadius->value() / 2.0;
    if (mWorkingPlate && half >= 0.0 && half <= mWorkingPlate->outerRadius) {
      mWorkingPlate->innerRadius = float(half);
      mOuterRadius->setMinimum(half);
    }
    mInnerRadius->setValue(half);
    mInnerRadius->setEnabled(true);
    mNumberArms->setValue(3);
    setNumberArms(3);
    mPhaseShift->setValue(0.5);
    if (mWorkingPlate) mWorkingPlate->phaseShift = 0.5f;
    mPhaseShift->setEnabled(true);
  }
  repaintPreviews();
}

void TPhasePlateEditDialog::CreatePhasePlate() {
  const double shift = mPhaseShift->value();
  const double r1 = mInnerRadius->value();
  const double r2 = mOuterRadius->value();
  mInnerRadius->setMaximum(r2);
  mOuterRadius->setMinimum(r1);
  const int arms = mNumberArms->value();
  const double width = mWidthArm->value();
  TPhasePlate* old = mWorkingPlate;
  mWorkingPlate = new TPhasePlate(float(shift), float(r1), float(r2), short(arms), float(width));
  // A preview never keeps the plate this one replaces.
  if (mDiskDisplay->Plate() == old) mDiskDisplay->SetPlate(mWorkingPlate);
  if (mArmDisplay->Plate() == old) mArmDisplay->SetPlate(mWorkingPlate);
  delete old;
  mDiskGMax = 1.5f * float(r2);
  if (mDiskGMax > 0.0001f) mDiskDisplay->SetGMax(mDiskGMax);
  mGMaxDisk->setValue(mDiskGMax);
  showAngleRows();
  mWorkingPlate->opaqueInnerDisk = mOpaqueInnerDisk->isChecked();
  repaintPreviews();
  mChanged = true;
}

void TPhasePlateEditDialog::createPlate() {
  CreatePhasePlate();
  mDiskDisplay->SetPlate(mWorkingPlate);
  mArmDisplay->SetPlate(mWorkingPlate);
  setButtonStates(true);
}

void TPhasePlateEditDialog::deletePlate() {
  mDiskDisplay->SetPlate(nullptr);
  mArmDisplay->SetPlate(nullptr);
  delete mWorkingPlate;
  mWorkingPlate = nullptr;
  showAngleRows();
  setButtonStates(false);
  repaintPreviews();
  mChanged = true;
}

void TPhasePlateEditDialog::accept() {
  if (mChanged) {
    if (mWorkingPlate) mWorkingPlate->opaqueInnerDisk = mOpaqueInnerDisk->isChecked();
    // The previews keep drawing the plate, which the microscope now owns,
    // until the dialog closes.
    delete mMicroscope->phasePlate;
    mMicroscope->phasePlate = mWorkingPlate;
    mWorkingPlate = nullptr;
  }
  QDialog::accept();
}
