#include "crystal/ui/TChooseFromMultipleCIFStructuresDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

#include "gui/ButtonGate.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/FormBuilders.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "gui/FormWidgets.h"

namespace {
using crystal_form::Make;
QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
  QLabel* label = Make<QLabel>(parent, name, x, y, w, h);
  label->setText(text);
  return label;
}
QTableWidget* Table(QWidget* parent, const char* name, int columns, int x, int y, int w, int h) {
  QTableWidget* table = Make<QTableWidget>(parent, name, x, y, w, h);
  table->setColumnCount(columns);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setDefaultSectionSize(18);
  table->verticalHeader()->hide();
  return table;
}
} // namespace

TChooseFromMultipleCIFStructuresDialog::TChooseFromMultipleCIFStructuresDialog(TCrystal** list, int count)
    : QDialog(nullptr), crystals(list), numCrystals(count) {
  BuildForm();
  currentIndex = 0;
  basisList->setColumnWidth(0, 22);
  basisList->setColumnWidth(1, 54);
  basisList->setColumnWidth(2, 54);
  basisList->setColumnWidth(3, 54);
  setCurrentCrystal(0);
  move(200, 200);
}

TChooseFromMultipleCIFStructuresDialog::~TChooseFromMultipleCIFStructuresDialog() {
  // The crystals outlive the dialog: the drawing lets go of them first.
  crystalDisplay->setCrystal(nullptr);
  for (int i = 0; i < numCrystals; ++i)
    if (crystals[i] && crystals[i]->GetDrawingArea() == crystalDisplay) {
      crystals[i]->SetDrawingArea(nullptr);
      crystals[i]->SetParentWidget(nullptr);
    }
}

void TChooseFromMultipleCIFStructuresDialog::BuildForm() {
  setWindowTitle("CIF File Structures");
  setModal(true);
  resize(800, 570);
  setMinimumSize(797, 568);
  setMaximumSize(800, 570);

  dataBlock = Make<QGroupBox>(this, "dataBlock", 0, 0, 241, 521);
  dataBlock->setTitle("Structure Information");
  QGroupBox* cell = Make<QGroupBox>(dataBlock, "groupBox", 10, 20, 221, 121);
  cell->setTitle("Lattice parameters");
  struct Row {
    const char* label;
    const char* caption;
    const char* field;
    const char* angleLabel;
    const char* angleCaption;
    const char* angleField;
    int y;
  };
  const Row rows[] = {{"label", "A [A]", "latticeParameterA", "label_4", "alpha   ", "alpha", 30},
                      {"label_2", "B [A]", "latticeParameterB", "label_5", "beta     ", "beta", 60},
                      {"label_3", "C [A]", "latticeParameterC", "label_6", "gamma", "gamma", 90}};
  QLineEdit* fields[6];
  for (int i = 0; i < 3; ++i) {
    const Row& r = rows[i];
    Label(cell, r.label, r.caption, 8, r.y, 40, 20);
    fields[2 * i] = Make<QLineEdit>(cell, r.field, 48, r.y, 64, 20);
    Label(cell, r.angleLabel, r.angleCaption, 118, r.y, 44, 20);
    fields[2 * i + 1] = Make<QLineEdit>(cell, r.angleField, 160, r.y, 54, 20);
  }
  latticeParameterA = fields[0], alpha = fields[1];
  latticeParameterB = fields[2], beta = fields[3];
  latticeParameterC = fields[4], gamma = fields[5];
  Label(dataBlock, "label_7", "Atomic Basis", 10, 150, 91, 16);
  basisList = Table(dataBlock, "basisList", 4, 10, 170, 221, 128);
  basisList->horizontalHeader()->setDefaultSectionSize(50);
  basisList->setHorizontalHeaderLabels({"", "x", "y", "z"});
  Label(dataBlock, "label_9", "Spacegroup Symbol", 10, 314, 131, 16);
  spacegroupSymbol = Label(dataBlock, "spacegroupSymbol", "", 150, 314, 86, 16);
  Label(dataBlock, "label_8", "Symmetry Operators", 10, 340, 141, 16);
  symmetryList = Table(dataBlock, "symmetryList", 1, 10, 360, 221, 148);
  symmetryList->horizontalHeader()->setDefaultSectionSize(32);
  symmetryList->setHorizontalHeaderLabels({"Operator"});
  for (QWidget* w : dataBlock->findChildren<QWidget*>()) SetFormFontSize(w, 11);

  crystalDisplay = new TCrystalDisplayWidget(this);
  crystalDisplay->setObjectName("crystalDisplay");
  crystalDisplay->setGeometry(250, 20, 531, 495);

  QSplitter* splitter = Make<QSplitter>(this, "splitter", 438, 526, 341, 32);
  splitter->setOrientation(Qt::Horizontal);
  previousStructure = new QPushButton("<", splitter);
  previousStructure->setObjectName("previousStructure");
  nextStructure = new QPushButton(">", splitter);
  nextStructure->setObjectName("nextStructure");
  for (QPushButton* b : {previousStructure, nextStructure}) {
    b->setMinimumSize(51, 32);
    b->setAutoDefault(false);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, splitter);
  buttons->setObjectName("buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(" Select ");
  ok->setFocus();
  ConnectClick(nextStructure, this, &TChooseFromMultipleCIFStructuresDialog::nextCrystal);
  ConnectClick(previousStructure, this, &TChooseFromMultipleCIFStructuresDialog::previousCrystal);

  QWidget* order[] = {latticeParameterA, alpha, latticeParameterB, beta, latticeParameterC, gamma,
                      basisList, symmetryList, nextStructure, previousStructure};
  for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) setTabOrder(order[i - 1], order[i]);
}

void TChooseFromMultipleCIFStructuresDialog::setCurrentCrystal(int index) {
  if (index < 0 || index >= numCrystals) return;
  currentCrystal = crystals[index];
  currentIndex = index;
  TCrystal* c = currentCrystal;
  dataBlock->setTitle(QString::fromLatin1(c->mName));
  latticeParameterA->setText(QString::number(c->mA, 'f', 4));
  latticeParameterB->setText(QString::number(c->mB, 'f', 4));
  latticeParameterC->setText(QString::number(c->mC, 'f', 4));
  float angles[3] = {float(c->mAlpha), float(c->mBeta), float(c->mGamma)};
  for (float& a : angles) RadToDegree(&a);
  alpha->setText(QString::number(angles[0], 'f', 2));
  beta->setText(QString::number(angles[1], 'f', 2));
  gamma->setText(QString::number(angles[2], 'f', 2));
  basisList->setRowCount(c->mNumBasisAtoms);
  for (int i = 0; i < c->mNumBasisAtoms; ++i) {
    const TAtom& atom = c->mBasisAtoms[i];
    basisList->setRowHeight(i, 18);
    basisList->setItem(i, 0, new QTableWidgetItem(atom.symbol ? QString::fromLatin1(atom.symbol) : QString()));
    basisList->setItem(i, 1, new QTableWidgetItem(QString::asprintf("%.3f", atom.x)));
    basisList->setItem(i, 2, new QTableWidgetItem(QString::asprintf("%.3f", atom.y)));
    basisList->setItem(i, 3, new QTableWidgetItem(QString::asprintf("%.3f", atom.z)));
  }
  // The symbol of the crystal's setting, else the table's symbol of its
  // group (the table holds groups 1-230).
  const int group = c->mSpaceGroup;
  const QString setting = c->SettingSymbol();
  spacegroupSymbol->setText(!setting.isEmpty()                ? setting
                            : group >= 1 && group <= 230 ? QString::fromLatin1(gSpaceGroupSymbol[group - 1])
                                                           : QString());
  symmetryList->setRowCount(c->mNumSymops);
  for (int i = 0; i < c->mNumSymops; ++i) {
    symmetryList->setRowHeight(i, 18);
    symmetryList->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(c->mSymopText[i])));
  }
  nextStructure->setEnabled(index != numCrystals - 1);
  previousStructure->setEnabled(index != 0);
  crystalDisplay->setCrystal(c);
}

void TChooseFromMultipleCIFStructuresDialog::nextCrystal() {
  if (currentIndex < numCrystals - 1) setCurrentCrystal(currentIndex + 1);
}

void TChooseFromMultipleCIFStructuresDialog::previousCrystal() {
  if (currentIndex > 0) setCurrentCrystal(currentIndex - 1);
}

int ChooseCifStructure(TCrystal** crystals, int count) {
  if (!crystals || count < 1) return -1;
  TChooseFromMultipleCIFStructuresDialog dialog(crystals, count);
  if (dialog.exec() != QDialog::Accepted) return -1;
  return dialog.currentIndex;
}
