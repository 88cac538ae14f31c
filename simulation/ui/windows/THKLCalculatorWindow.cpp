#include "simulation/ui/windows/THKLCalculatorWindow.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "gui/ButtonGate.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "simulation/ui/windows/DocumentWindowHelpers.h"

namespace {

float FloatOfField(const QLineEdit* field) {
  bool ok = false;
  const float value = field->text().trimmed().toFloat(&ok);
  return ok ? value : 0.0f;
}

QLineEdit* HKLField(const char* name, int maximumWidth, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setMaximumWidth(maximumWidth);
  return field;
}

using document_window::Label;

}  // namespace

THKLCalculatorWindow::THKLCalculatorWindow(TCrystal* crystal, QWidget*) : TWindow(nullptr) {
  buildForm();
  mCrystal = crystal ? new TCrystal(crystal) : new TCrystal();
  mLength1 = mCrystal->LengthOfRecipVector(mReflection1);
  mLength2 = mCrystal->LengthOfRecipVector(mReflection2);
  mSpacing1 = 1.0 / mLength1;
  mSpacing2 = 1.0 / mLength2;
  writeLatticeFields();
  RecalculateGVector(0);
  RecalculateGVector(1);
  // Only the user's edits, not the window's own rewrites of a field.
  connect(mIndex[0][0], &QLineEdit::textEdited, this, &THKLCalculatorWindow::h1Edited);
  connect(mIndex[0][1], &QLineEdit::textEdited, this, &THKLCalculatorWindow::k1Edited);
  connect(mIndex[0][2], &QLineEdit::textEdited, this, &THKLCalculatorWindow::l1Edited);
  connect(mIndex[1][0], &QLineEdit::textEdited, this, &THKLCalculatorWindow::h2Edited);
  connect(mIndex[1][1], &QLineEdit::textEdited, this, &THKLCalculatorWindow::k2Edited);
  connect(mIndex[1][2], &QLineEdit::textEdited, this, &THKLCalculatorWindow::l2Edited);
  CalculateAngles();
  ConnectClick(mUpdateLattice, this, &THKLCalculatorWindow::UpdateLatticeParameters);
  ConnectClick(mCalculate, this, &THKLCalculatorWindow::CalculateAngles);
  SetupMenuCallBacks();
}

THKLCalculatorWindow::~THKLCalculatorWindow() { delete mCrystal; }

void THKLCalculatorWindow::buildForm() {
  setObjectName(QStringLiteral("THKLCalculatorWindow"));
  setWindowTitle(QStringLiteral("Angle / Plane Calculator"));
  setFixedSize(800, 280);
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  setCentralWidget(central);
  auto* columns = new QHBoxLayout(central);

  // Left: the lattice.
  auto* lattice = new QGroupBox(QStringLiteral("Lattice"), central);
  lattice->setObjectName(QStringLiteral("groupBox"));
  auto* latticeGrid = new QGridLayout(lattice);
  latticeGrid->addWidget(Label("label", QStringLiteral("Axes [Å]"), lattice), 0, 0, 1, 2);
  const char* axisLabels[3][2] = {{"label_2", "A"}, {"label_3", "B"}, {"label_4", "C"}};
  const char* axisNames[3] = {"axisA", "axisB", "axisC"};
  for (int i = 0; i < 3; ++i) {
    latticeGrid->addWidget(Label(axisLabels[i][0], QString::fromLatin1(axisLabels[i][1]), lattice), i + 1, 0);
    mAxis[i] = HKLField(axisNames[i], 70, lattice);
    latticeGrid->addWidget(mAxis[i], i + 1, 1);
  }
  latticeGrid->addWidget(Label("label_8", QStringLiteral("Angles  [°]"), lattice), 4, 0, 1, 2);
  const char* angleLabels[3][2] = {{"label_5", "Alpha"}, {"label_6", "Beta"}, {"label_7", "Gamma"}};
  const char* angleNames[3] = {"alpha", "beta", "gamma"};
  for (int i = 0; i < 3; ++i) {
    latticeGrid->addWidget(Label(angleLabels[i][0], QString::fromLatin1(angleLabels[i][1]), lattice), i + 5, 0);
    mAngle[i] = HKLField(angleNames[i], 50, lattice);
    mAngle[i]->setText(QStringLiteral("90"));
    latticeGrid->addWidget(mAngle[i], i + 5, 1);
  }
  columns->addWidget(lattice);

  // Middle: the two reflections and the buttons.
  auto* middle = new QVBoxLayout();
  const char* groupNames[2] = {"groupBox_2", "groupBox_3"};
  const char* indexNames[2][3] = {{"h1", "k1", "l1"}, {"h2", "k2", "l2"}};
  const char* lengthNames[2][2] = {{"label_9", "length1"}, {"label_11", "length2"}};
  const char* spacingNames[2][2] = {{"label_10", "spacing1"}, {"label_12", "spacing2"}};
  for (int r = 0; r < 2; ++r) {
    auto* group = new QGroupBox(QStringLiteral("Reflection %1  [ h k l ]").arg(r + 1), central);
    group->setObjectName(QString::fromLatin1(groupNames[r]));
    auto* grid = new QGridLayout(group);
    auto* indices = new QHBoxLayout();
    for (int i = 0; i < 3; ++i) {
      mIndex[r][i] = HKLField(indexNames[r][i], 40, group);
      indices->addWidget(mIndex[r][i]);
    }
    grid->addLayout(indices, 0, 0, 1, 4);
    grid->addWidget(Label(lengthNames[r][0], QStringLiteral("Length [1/Å]"), group), 1, 0);
    mLengthField[r] = HKLField(lengthNames[r][1], 70, group);
    grid->addWidget(mLengthField[r], 1, 1);
    grid->addWidget(Label(spacingNames[r][0], QStringLiteral("Plane Spacing [Å]"), group), 1, 2);
    mSpacingField[r] = HKLField(spacingNames[r][1], 70, group);
    grid->addWidget(mSpacingField[r], 1, 3);
    middle->addWidget(group);
  }
  mUpdateLattice = new QPushButton(QStringLiteral("Update Lattice Parameters"), central);
  mUpdateLattice->setObjectName(QStringLiteral("updateLattice"));
  mUpdateLattice->setMinimumHeight(28);
  mCalculate = new QPushButton(QStringLiteral("Calculate / Update Angles"), central);
  mCalculate->setObjectName(QStringLiteral("calculateAngles"));
  mCalculate->setMinimumHeight(28);
  middle->addWidget(mUpdateLattice);
  middle->addWidget(mCalculate);
  columns->addLayout(middle);

  // Right: the captions and the list of pairs.
  auto* right = new QVBoxLayout();
  auto* captions = new QHBoxLayout();
  QFont captionFont(QStringLiteral("Lucida Grande"));
  captionFont.setBold(true);
  const char* captionNames[4][2] = {
      {"label_17", "[H, K, L]"}, {"label_14", "[H, K, L]"}, {"label_15", "Angle"}, {"label_16", "Zone"}};
  for (const auto& caption : captionNames) {
    QLabel* label = Label(caption[0], QString::fromLatin1(caption[1]), central);
    label->setFont(captionFont);
    captions->addWidget(label);
  }
  right->addLayout(captions);
  mList = new QListWidget(central);
  mList->setObjectName(QStringLiteral("listWidget"));
  QFont listFont(QStringLiteral("Times"));
  listFont.setPointSize(13);
  mList->setFont(listFont);
  right->addWidget(mList);
  columns->addLayout(right, 1);
}

void THKLCalculatorWindow::writeLatticeFields() {
  const double lengths[3] = {mCrystal->mA, mCrystal->mB, mCrystal->mC};
  const double angles[3] = {mCrystal->mAlpha, mCrystal->mBeta, mCrystal->mGamma};
  for (int i = 0; i < 3; ++i) {
    mAxis[i]->setText(QString::asprintf("%.4f", lengths[i]));
    mAngle[i]->setText(QString::asprintf("%.2f", angles[i] * 180.0 / M_PI));
  }
}

void THKLCalculatorWindow::indexEdited(int which, int index, const QString& text) {
  bool ok = false;
  const long long parsed = text.trimmed().toLongLong(&ok, 10);
  int value = 0;
  if (ok && parsed >= INT32_MIN && parsed <= INT32_MAX) value = int(parsed);
  if (value < -9999 || value > 9999) return;
  TVector& g = which == 0 ? mReflection1 : mReflection2;
  (index == 0 ? g.x : index == 1 ? g.y : g.z) = value;
  if (g.x != 0.0 || g.y != 0.0 || g.z != 0.0) RecalculateGVector(which);
}

void THKLCalculatorWindow::RecalculateGVector(int which) {
  if (which != 0 && which != 1) return;
  TVector& g = which == 0 ? mReflection1 : mReflection2;
  double& length = which == 0 ? mLength1 : mLength2;
  double& spacing = which == 0 ? mSpacing1 : mSpacing2;
  length = mCrystal->LengthOfRecipVector(g);
  spacing = 1.0 / length;
  const double indices[3] = {g.x, g.y, g.z};
  for (int i = 0; i < 3; ++i) mIndex[which][i]->setText(QString::asprintf("%.0f", indices[i]));
  mLengthField[which]->setText(QString::asprintf("%.4f", length));
  mSpacingField[which]->setText(QString::asprintf("%.4f", spacing));
}

void THKLCalculatorWindow::UpdateLatticeParameters() {
  mCrystal->mA = FloatOfField(mAxis[0]);
  mCrystal->mB = FloatOfField(mAxis[1]);
  mCrystal->mC = FloatOfField(mAxis[2]);
  mCrystal->mAlpha = double(FloatOfField(mAngle[0])) * M_PI / 180.0;
  mCrystal->mBeta = double(FloatOfField(mAngle[1])) * M_PI / 180.0;
  mCrystal->mGamma = double(FloatOfField(mAngle[2])) * M_PI / 180.0;
  writeLatticeFields();
  mCrystal->UpdateUnitCellParameters();
  RecalculateGVector(0);
  RecalculateGVector(1);
}

void THKLCalculatorWindow::CalculateAngles() {
  mPairs = PlanePairs(*mCrystal, mReflection1, mReflection2);
  mList->clear();
  for (const PlanePair& pair : mPairs) {
    const TVector& p = pair.first;
    const TVector& q = pair.second;
    const TVector& z = pair.zone;
    mList->addItem(QString::asprintf(" [%2d,%2d,%2d]     [%2d,%2d,%2d]     %5.2f     [%2d,%2d,%2d]", inear(p.x),
                                     inear(p.y), inear(p.z), inear(q.x), inear(q.y), inear(q.z), double(pair.angle),
                                     inear(z.x), inear(z.y), inear(z.z)));
  }
}
