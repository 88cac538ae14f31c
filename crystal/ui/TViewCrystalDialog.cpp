#include "crystal/ui/TViewCrystalDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <climits>

#include "crystal/ui/CrystalViewRecord.h"
#include "crystal/ui/FormBuilders.h"
#include "gui/FormWidgets.h"

QString DialogNumber(double value) { return QString::asprintf("%g", value); }

int DialogInteger(const QString& text) {
  bool ok = false;
  const long long v = text.trimmed().toLongLong(&ok, 10);
  if (!ok || v < INT_MIN || v > INT_MAX) return 0;
  return int(v);
}

namespace {
using crystal_form::Make;
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  QLabel* label = Make<QLabel>(parent, name, x, y, w, h);
  label->setText(text);
  return label;
}
} // namespace

TViewCrystalDialog::TViewCrystalDialog(CrystalViewRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  BuildForm();
  initialize();
  mReady = true;
}

TViewCrystalDialog::~TViewCrystalDialog() = default;

void TViewCrystalDialog::BuildForm() {
  setWindowTitle("View Crystal Unit Cell");
  resize(390, 358);
  setMinimumSize(390, 236);
  setMaximumSize(600, 500);
  setModal(true);

  QGroupBox* direction = Make<QGroupBox>(this, "groupBox_2", 10, 0, 370, 196);
  direction->setTitle("Viewing Direction");
  viewDirectionUVW = Make<QRadioButton>(direction, "viewDirectionUVW", 12, 22, 170, 22);
  viewDirectionUVW->setText("uvw (Crystal Direction)");
  viewDirectionHKL = Make<QRadioButton>(direction, "viewDirectionHKL", 190, 22, 170, 22);
  viewDirectionHKL->setText("hkl (Plane Normal)");
  const int columns[4] = {16, 76, 136, 196};
  labelH = MakeLabel(direction, "labelH", "U", columns[0], 48, 50, 16);
  labelK = MakeLabel(direction, "labelK", "V", columns[1], 48, 50, 16);
  labelI = MakeLabel(direction, "labelI", "W", columns[2], 48, 50, 16);
  labelL = MakeLabel(direction, "labelL", "", columns[3], 48, 50, 16);
  viewUH = Make<QLineEdit>(direction, "viewUH", columns[0], 66, 50, 22);
  viewVK = Make<QLineEdit>(direction, "viewVK", columns[1], 66, 50, 22);
  viewTI = Make<QLineEdit>(direction, "viewTI", columns[2], 66, 50, 22);
  viewWL = Make<QLineEdit>(direction, "viewWL", columns[3], 66, 50, 22);
  threeIndexNotation = Make<QRadioButton>(direction, "threeIndexNotation", 262, 52, 90, 20);
  threeIndexNotation->setText("3 Index");
  fourIndexNotation = Make<QRadioButton>(direction, "fourIndexNotation", 262, 74, 90, 20);
  fourIndexNotation->setText("4 Index");
  // The two pairs of radio buttons exclude each other within their pair only.
  auto* modes = new QButtonGroup(this);
  modes->addButton(viewDirectionUVW);
  modes->addButton(viewDirectionHKL);
  auto* notations = new QButtonGroup(this);
  notations->addButton(threeIndexNotation);
  notations->addButton(fourIndexNotation);
  viewDirectionUVW->setChecked(true);
  fourIndexNotation->setChecked(true);

  QGroupBox* cells = Make<QGroupBox>(direction, "groupBox", 16, 107, 231, 71);
  cells->setTitle("Number of Unit Cells To View");
  QLabel* a = MakeLabel(cells, "label", "a", 14, 22, 60, 16);
  QLabel* b = MakeLabel(cells, "label_2", "b", 84, 22, 60, 16);
  QLabel* c = MakeLabel(cells, "label_3", "c", 154, 22, 60, 16);
  viewNumCellsA = Make<QLineEdit>(cells, "viewNumCellsA", 14, 40, 60, 20);
  viewNumCellsB = Make<QLineEdit>(cells, "viewNumCellsB", 84, 40, 60, 20);
  viewNumCellsC = Make<QLineEdit>(cells, "viewNumCellsC", 154, 40, 60, 20);

  QGroupBox* plane = Make<QGroupBox>(this, "groupBox_3", 10, 200, 370, 111);
  plane->setTitle("Optionally");
  viewPlaneHKL = Make<QCheckBox>(plane, "viewPlaneHKL", 14, 24, 180, 22);
  viewPlaneHKL->setText("View Plane [hkl]");
  viewPlaneH = Make<QLineEdit>(plane, "viewPlaneH", 14, 56, 50, 22);
  viewPlaneK = Make<QLineEdit>(plane, "viewPlaneK", 74, 56, 50, 22);
  viewPlaneL = Make<QLineEdit>(plane, "viewPlaneL", 134, 56, 50, 22);
  hideAtomsOutside = Make<QCheckBox>(plane, "hideAtomsOutside", 210, 40, 150, 22);
  hideAtomsOutside->setText("Hide Atoms Outside");
  hideAtomsInside = Make<QCheckBox>(plane, "hideAtomsInside", 210, 66, 150, 22);
  hideAtomsInside->setText("Hide Atoms Inside");

  QDialogButtonBox* buttons = Make<QDialogButtonBox>(this, "buttonBox", 184, 320, 201, 32);
  buttons->setOrientation(Qt::Horizontal);
  buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  for (QWidget* w : std::initializer_list<QWidget*>{a, b, c, viewNumCellsA, viewNumCellsB, viewNumCellsC, viewPlaneHKL,
                                                    viewPlaneH, viewPlaneK, viewPlaneL, hideAtomsOutside,
                                                    hideAtomsInside})
    SetFormFontSize(w, 13);

  QWidget* order[] = {viewNumCellsA, viewNumCellsB, viewNumCellsC, viewUH, viewVK, viewTI, viewWL, viewPlaneH,
                      viewPlaneK, viewPlaneL, viewDirectionUVW, viewDirectionHKL, viewPlaneHKL, buttons};
  for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) setTabOrder(order[i - 1], order[i]);

  connect(viewDirectionHKL, &QRadioButton::toggled, this, &TViewCrystalDialog::on_viewDirectionHKL_toggled);
  connect(viewDirectionUVW, &QRadioButton::toggled, this, &TViewCrystalDialog::on_viewDirectionUVW_toggled);
  connect(viewUH, &QLineEdit::textChanged, this, &TViewCrystalDialog::zoneAxisChanged);
  connect(viewVK, &QLineEdit::textChanged, this, &TViewCrystalDialog::zoneAxisChanged);
  for (QLineEdit* e : {viewPlaneH, viewPlaneK, viewPlaneL})
    connect(e, &QLineEdit::textEdited, this, &TViewCrystalDialog::planeIndiciesEdited);
  connect(threeIndexNotation, &QRadioButton::toggled, this, [this](bool on) {
    if (on && mReady) SwitchNotation(false);
  });
  connect(fourIndexNotation, &QRadioButton::toggled, this, [this](bool on) {
    if (on && mReady) SwitchNotation(true);
  });
}

void TViewCrystalDialog::SetCaptions(bool hkl) {
  if (hkl) {
    labelH->setText("H");
    labelK->setText("K");
    labelI->setText(mFourIndex ? "I" : "L");
    labelL->setText(mFourIndex ? "L" : "");
  } else {
    labelH->setText("U");
    labelK->setText("V");
    labelI->setText(mFourIndex ? "T" : "W");
    labelL->setText(mFourIndex ? "W" : "");
  }
  labelL->setVisible(mFourIndex);
  viewWL->setVisible(mFourIndex);
}

void TViewCrystalDialog::ShowDirection(bool fourIndex, double a, double b, double c, double d) {
  mFourIndex = fourIndex;
  // In four-index form the fields are u, v, t, w (h, k, i, l); t follows u
  // and v and is not typed.
  viewUH->setText(DialogNumber(a));
  viewVK->setText(DialogNumber(b));
  viewTI->setText(DialogNumber(c));
  if (fourIndex) viewWL->setText(DialogNumber(d));
  viewTI->setEnabled(!fourIndex);
  SetCaptions(viewDirectionHKL->isChecked());
  viewUH->selectAll();
}

void TViewCrystalDialog::initialize() {
  auto* cellValidator = new QIntValidator(1, 999, this);
  viewNumCellsA->setValidator(cellValidator);
  viewNumCellsB->setValidator(cellValidator);
  viewNumCellsC->setValidator(cellValidator);
  viewNumCellsA->setText(QString::number(mRecord->numCellsA));
  viewNumCellsB->setText(QString::number(mRecord->numCellsB));
  viewNumCellsC->setText(QString::number(mRecord->numCellsC));
  if (!mRecord->isHexagonal) {
    threeIndexNotation->hide();
    fourIndexNotation->hide();
  }
  mFourIndex = mRecord->useFourIndex;
  viewDirectionHKL->setChecked(mRecord->directionIsHKL);
  (mFourIndex ? fourIndexNotation : threeIndexNotation)->setChecked(true);
  auto* indexValidator = new QIntValidator(-999, 999, this);
  for (QLineEdit* e : {viewUH, viewVK, viewTI, viewWL, viewPlaneH, viewPlaneK, viewPlaneL})
    e->setValidator(indexValidator);
  const TVector& d4 = mRecord->viewDirection4;
  const TVector& d3 = mRecord->viewDirection;
  if (mFourIndex)
    ShowDirection(true, d4.x, d4.y, d4.t, d4.z);
  else
    ShowDirection(false, d3.x, d3.y, d3.z, 0.0);
  viewPlaneHKL->setChecked(mRecord->showPlane);
  viewPlaneH->setText(DialogNumber(mRecord->planeHKL.x));
  viewPlaneK->setText(DialogNumber(mRecord->planeHKL.y));
  viewPlaneL->setText(DialogNumber(mRecord->planeHKL.z));
  hideAtomsInside->setChecked(mRecord->hideAtomsInside);
  hideAtomsOutside->setChecked(mRecord->hideAtomsOutside);
}

void TViewCrystalDialog::SwitchNotation(bool fourIndex) {
  if (fourIndex == mFourIndex) return;
  const bool hkl = viewDirectionHKL->isChecked();
  const int u = DialogInteger(viewUH->text()), v = DialogInteger(viewVK->text());
  if (fourIndex) {
    const int w = DialogInteger(viewTI->text());
    if (hkl) {
      // (hkl) -> (hkil): i = -(h + k).
      ShowDirection(true, u, v, -(u + v), w);
    } else {
      TVector three{double(u), double(v), double(w), 0.0}, four;
      Convert3IndexNotationTo4(three, four);
      ShowDirection(true, four.x, four.y, four.t, four.z);
    }
  } else {
    const int w = DialogInteger(viewWL->text());
    if (hkl) {
      // (hkil) -> (hkl): i is redundant.
      ShowDirection(false, u, v, w, 0.0);
    } else {
      TVector four{double(u), double(v), double(w), double(DialogInteger(viewTI->text()))}, three;
      Convert4IndexNotationTo3(four, three);
      ShowDirection(false, three.x, three.y, three.z, 0.0);
    }
  }
}

void TViewCrystalDialog::on_viewDirectionHKL_toggled(bool state) {
  if (!state) return;
  viewDirectionUVW->setChecked(false);
  SetCaptions(true);
}

void TViewCrystalDialog::on_viewDirectionUVW_toggled(bool state) {
  if (!state) return;
  viewDirectionHKL->setChecked(false);
  SetCaptions(false);
}

void TViewCrystalDialog::zoneAxisChanged(QString) {
  if (!mFourIndex) return;
  const int u = DialogInteger(viewUH->text()), v = DialogInteger(viewVK->text());
  viewTI->setText(QString::number(-(u + v)));
}

void TViewCrystalDialog::planeIndiciesEdited(QString) { viewPlaneHKL->setChecked(true); }

void TViewCrystalDialog::collectInput() {
  mRecord->numCellsA = int16_t(DialogInteger(viewNumCellsA->text()));
  mRecord->numCellsB = int16_t(DialogInteger(viewNumCellsB->text()));
  mRecord->numCellsC = int16_t(DialogInteger(viewNumCellsC->text()));
  const bool hkl = viewDirectionHKL->isChecked();
  mRecord->useFourIndex = mFourIndex;
  if (mFourIndex) {
    TVector& d4 = mRecord->viewDirection4;
    d4.x = DialogInteger(viewUH->text());
    d4.y = DialogInteger(viewVK->text());
    d4.t = DialogInteger(viewTI->text());
    d4.z = DialogInteger(viewWL->text());
    if (hkl)
      // Plane indices (hkil): the first two and the last are (hkl).
      mRecord->viewDirection = TVector{d4.x, d4.y, d4.z, 0.0};
    else
      Convert4IndexNotationTo3(d4, mRecord->viewDirection);
  } else {
    mRecord->viewDirection.x = DialogInteger(viewUH->text());
    mRecord->viewDirection.y = DialogInteger(viewVK->text());
    mRecord->viewDirection.z = DialogInteger(viewTI->text());
  }
  mRecord->directionIsHKL = hkl;
  mRecord->showPlane = viewPlaneHKL->isChecked();
  if (mRecord->showPlane) {
    mRecord->planeHKL.x = DialogInteger(viewPlaneH->text());
    mRecord->planeHKL.y = DialogInteger(viewPlaneK->text());
    mRecord->planeHKL.z = DialogInteger(viewPlaneL->text());
    mRecord->hideAtomsInside = hideAtomsInside->isChecked();
    mRecord->hideAtomsOutside = hideAtomsOutside->isChecked();
  }
}
