#include "analysis/ui/crystallography/TCalculateGeometricPhaseDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/DialogHelpers.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

constexpr int kFontSize = 13;

QRadioButton* AddRadio(QWidget* parent, QButtonGroup* group, const char* name, const QString& text, int x, int y,
                       int w) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, 22);
  group->addButton(button);
  return button;
}

QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text, int x, int y, int w, bool on) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setGeometry(x, y, w, 22);
  box->setChecked(on);
  return box;
}

// The index block: "g1" and "g2" over two columns of "h:" and "k:" fields.
void AddIndexFields(QWidget* parent, GeometricPhaseIndexFields& indices, const char* const labelNames[6], int x,
                    int y) {
  AddLabel(parent, labelNames[0], QStringLiteral("g1"), x + 30, y, 40);
  AddLabel(parent, labelNames[1], QStringLiteral("g2"), x + 150, y, 40);
  const char* const fieldNames[4] = {"g1H", "g1K", "g2H", "g2K"};
  for (int i = 0; i < 4; ++i) {
    const int column = x + (i / 2) * 120, row = y + 26 + (i % 2) * 30;
    AddLabel(parent, labelNames[2 + i], i % 2 ? QStringLiteral("k:") : QStringLiteral("h:"), column, row, 24);
    indices.fields[i] = AddField(parent, fieldNames[i], column + 26, row - 1, 70);
  }
}

} // namespace

void GeometricPhaseIndexFields::show(double g1H, double g1K, double g2H, double g2K) {
  const double values[4] = {g1H, g1K, g2H, g2K};
  for (int i = 0; i < 4; ++i) fields[i]->setText(General(values[i]));
}

bool GeometricPhaseIndexFields::read(double& g1H, double& g1K, double& g2H, double& g2K) const {
  static const char* const names[4] = {"g1 h", "g1 k", "g2 h", "g2 k"};
  double* targets[4] = {&g1H, &g1K, &g2H, &g2K};
  double values[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<int> value = WholeNumberOfText(fields[i]->text());
    if (!value) {
      PutMessage(NotANumberMessage({0, names[i], nullptr, true}, fields[i]->text()));
      fields[i]->setFocus();
      fields[i]->selectAll();
      return false;
    }
    values[i] = double(*value);
  }
  for (int i = 0; i < 4; ++i) *targets[i] = values[i];
  return true;
}

// ---- phase image ----

TCalculateGeometricPhaseDialog::TCalculateGeometricPhaseDialog(TCalculateGeometricPhaseData* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCalculateGeometricPhaseDialog");
  setWindowTitle(tr("Calculate Phase Image"));
  resize(315, 269);
  SetFormFontSize(this, kFontSize);

  auto* masks = new QGroupBox(tr("Type of Mask"), this);
  masks->setObjectName("groupBox");
  masks->setGeometry(10, 6, 295, 94);
  auto* group = new QButtonGroup(masks);
  mMasks[0] = AddRadio(masks, group, "sharpCircularMask", tr("Sharp Circular Mask"), 10, 20, 180);
  mMasks[1] = AddRadio(masks, group, "softCircularMask", tr("Soft Circular Mask"), 10, 43, 180);
  mMasks[2] = AddRadio(masks, group, "gaussianMask", tr("Gaussian Mask"), 10, 66, 180);
  AddLabel(this, "label", tr("Radius / Sigma"), 20, 106, 110);
  mRadius = AddField(this, "maskRadius", 135, 105, 80);
  AddLabel(this, "label_2", tr("Px"), 222, 106, 30);

  auto* images = new QGroupBox(tr("Calculate and show the following images"), this);
  images->setObjectName("groupBox_2");
  images->setGeometry(10, 132, 295, 102);
  const auto addImageBox = [&](const char* name, const QString& text, int row, bool on) {
    return AddCheck(images, name, text, 10, 20 + 20 * row, 275, on);
  };
  mPhase = addImageBox("phaseImage", tr("Geometric Phase Image"), 0, record->phaseImage);
  mLocalG = addImageBox("localGVector", tr("x and y components of local g-vector"), 1, record->localGVector);
  mAmplitude = addImageBox("amplitudeImage", tr("Amplitude Image"), 2, record->amplitudeImage);
  mBragg = addImageBox("braggFilteredImage", tr("Bragg Filtered Image"), 3, record->braggFilteredImage);
  AddOkCancelButtons(this, 105, 238, 200, 28, kFontSize);

  // The stored type picks its radio button; a type outside 0..2 (never
  // stored by the window) falls back to the Gaussian mask.
  const int type = record->maskType >= 0 && record->maskType <= 2 ? record->maskType : 2;
  mMasks[type]->setChecked(true);
  mRadius->setText(General(record->maskRadius));
}

void TCalculateGeometricPhaseDialog::accept() {
  // A radius of 0 or no number would give an empty mask (the Gaussian 0/0).
  if (!PositiveFieldAccepted(mRadius, tr("Radius / Sigma needs a number above 0: \"%1\" is not one.")
                                          .arg(mRadius->text().trimmed()))) {
    mRadius->setFocus();
    mRadius->selectAll();
    return;
  }
  mRecord->maskType = mMasks[0]->isChecked() ? 0 : mMasks[1]->isChecked() ? 1 : 2;
  mRecord->maskRadius = float(*NumberOfText(mRadius->text()));
  mRecord->phaseImage = mPhase->isChecked();
  mRecord->localGVector = mLocalG->isChecked();
  mRecord->amplitudeImage = mAmplitude->isChecked();
  mRecord->braggFilteredImage = mBragg->isChecked();
  QDialog::accept();
}

// ---- displacements ----

TCalculateGeometricPhaseDisplacementDialog::TCalculateGeometricPhaseDisplacementDialog(
    TCalculateGeometricPhaseDisplacementData* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCalculateGeometricPhaseDisplacementDialog");
  setWindowTitle(tr("Calculate Displacements Options"));
  resize(358, 228);
  SetFormFontSize(this, kFontSize);

  auto* units = new QGroupBox(tr("Calculate displacements in units of"), this);
  units->setObjectName("groupBox");
  units->setGeometry(10, 8, 338, 74);
  auto* group = new QButtonGroup(units);
  mPicture = AddRadio(units, group, "pictureCoordinates", tr("Picture coordinates (x,y)"), 10, 22, 300);
  mLattice = AddRadio(units, group, "latticeCoordinates", tr("Lattice parameters (a,b)"), 10, 46, 300);
  AddLabel(this, "label", tr("Miller indices"), 20, 90, 150);
  static const char* const labels[6] = {"label_7", "label_6", "label_2", "label_3", "label_4", "label_5"};
  AddIndexFields(this, mIndices, labels, 40, 110);
  AddOkCancelButtons(this, 148, 190, 200, 30, kFontSize);

  (record->latticeCoordinates != 0 ? mLattice : mPicture)->setChecked(true);
  mIndices.show(record->g1H, record->g1K, record->g2H, record->g2K);
}

void TCalculateGeometricPhaseDisplacementDialog::accept() {
  TCalculateGeometricPhaseDisplacementData read = *mRecord;
  if (!mIndices.read(read.g1H, read.g1K, read.g2H, read.g2K)) return;
  read.latticeCoordinates = mPicture->isChecked() ? 0 : 1;
  *mRecord = read;
  QDialog::accept();
}

// ---- strain ----

TCalculateGeometricPhaseStrainDialog::TCalculateGeometricPhaseStrainDialog(TCalculateGeometricPhaseStrainData* record,
                                                                           QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCalculateGeometricPhaseStrainDialog");
  setWindowTitle(tr("Calculate Strain Options"));
  resize(343, 204);
  SetFormFontSize(this, kFontSize);

  auto* images = new QGroupBox(tr("Calculate and show the following images"), this);
  images->setObjectName("groupBox");
  images->setGeometry(10, 8, 323, 150);
  const struct {
    const char* name;
    QString caption;
    bool on;
  } boxes[5] = {
      {"deformationMatrix", tr("Deformation Matrix D, (a',b') = D(a,b)"), record->deformationMatrix},
      {"symmetricStrain", tr("Symmetric Strain Matrix E (exx,exy,eyy)"), record->symmetricStrain},
      {"rigidRotation", tr("Rigid Rotation Angle \u03A9 (Asymmetric Matrix)"), record->rigidRotation},
      {"principalStrains", tr("Principal strain components e1,e2"), record->principalStrains},
      {"principalStrainAngle", tr("Principal Strain Orientation Angle"), record->principalStrainAngle},
  };
  for (int i = 0; i < 5; ++i)
    mBoxes[i] = AddCheck(images, boxes[i].name, boxes[i].caption, 10, 22 + 25 * i, 305, boxes[i].on);
  AddOkCancelButtons(this, 133, 166, 200, 30, kFontSize);
}

void TCalculateGeometricPhaseStrainDialog::accept() {
  mRecord->deformationMatrix = mBoxes[0]->isChecked();
  mRecord->symmetricStrain = mBoxes[1]->isChecked();
  mRecord->rigidRotation = mBoxes[2]->isChecked();
  mRecord->principalStrains = mBoxes[3]->isChecked();
  mRecord->principalStrainAngle = mBoxes[4]->isChecked();
  QDialog::accept();
}

// ---- local lattice ----

TCalculateGeometricPhaseLatticeDialog::TCalculateGeometricPhaseLatticeDialog(
    TCalculateGeometricPhaseLatticeData* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCalculateGeometricPhaseLatticeDialog");
  setWindowTitle(tr("Lattice Parameter Options"));
  resize(364, 268);
  SetFormFontSize(this, kFontSize);

  auto* layout = new QGridLayout(this);
  layout->setObjectName("gridLayout");
  auto* box = new QGroupBox(tr("Calculate local lattice parameters"), this);
  box->setObjectName("groupBox");
  box->setMinimumSize(340, 200);
  auto* text = AddLabel(box, "label",
                        tr("This calculates the lattice parameters a and b (x,y coordinates) at every position in the "
                           "image. The vectors a and b are given by the miller indices of g1 and g2"),
                        10, 22, 320, 64);
  text->setWordWrap(true);
  AddLabel(box, "label_2", tr("Miller indices of the reciprocal vectors :"), 10, 88, 320);
  static const char* const labels[6] = {"label_8", "label_6", "label_3", "label_4", "label_5", "label_7"};
  AddIndexFields(box, mIndices, labels, 30, 112);
  layout->addWidget(box, 0, 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons, 1, 0);

  mIndices.show(record->g1H, record->g1K, record->g2H, record->g2K);
}

void TCalculateGeometricPhaseLatticeDialog::accept() {
  TCalculateGeometricPhaseLatticeData read = *mRecord;
  if (!mIndices.read(read.g1H, read.g1K, read.g2H, read.g2K)) return;
  *mRecord = read;
  QDialog::accept();
}
