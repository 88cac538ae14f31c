#include "analysis/ui/ConstraintDialogs.h"

#include "gui/ButtonGate.h"
#include "analysis/ui/RefinementFormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numeric/Messages.h"
#include "crystal/Atoms.h"
#include "image/ui/dialogs/ComboBoxEntries.h"
#include "gui/DialogFieldText.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

QString SymbolOf(int z) {
  if (z < 1 || z > kNumElementSymbols) return QString();
  return QString::fromLatin1(chemsymb[z - 1]);
}

// The specimen's atom types in the order of their first atom: the element
// of each (an element with several Debye-Waller factors several times).
std::vector<int> AtomTypeElements(const TSpecimen* specimen) {
  std::vector<int> elements;
  if (!specimen) return elements;
  std::vector<int> seen;
  for (int i = 0; i < specimen->mNumAtoms; ++i) {
    const TAtom& atom = specimen->mAtoms[i];
    bool known = false;
    for (int t : seen) known = known || t == atom.type;
    if (known) continue;
    seen.push_back(atom.type);
    elements.push_back(atom.atomicNumber);
  }
  return elements;
}

void FillAtomList(QListWidget* list, const TSpecimen* specimen) {
  for (int z : AtomTypeElements(specimen)) list->addItem(SymbolOf(z));
}

QTableWidgetItem* FixedCell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

QTableWidgetItem* ActiveCell(bool on) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  item->setTextAlignment(Qt::AlignCenter);
  return item;
}

// A line of the bond list: "C  - O  : 1.420 : 1.000 : 3d".
struct BondLineParts {
  char first[16] = {}, second[16] = {}, dimension[8] = {};
  float distance = 0.0f, energy = 0.0f;
  bool read = false;
};

BondLineParts ReadBondLine(const QString& line) {
  BondLineParts parts;
  const QByteArray text = line.toLatin1();
  parts.read = std::sscanf(text.constData(), "%15s - %15s : %f : %f : %7s", parts.first, parts.second,
                           &parts.distance, &parts.energy, parts.dimension) == 5;
  return parts;
}

}  // namespace

// ---- bond valences -----------------------------------------------------------------------------

TBondValenceDialog::TBondValenceDialog(TStructureRefinement* record, QWidget* parent)
    : QDialog(parent), refinement(record) {
  setObjectName(QStringLiteral("TBondValenceDialog"));
  setWindowTitle(QStringLiteral("Bond Distance 'Energy'"));
  auto* top = new QVBoxLayout(this);
  auto* box = Named(new QGroupBox(QStringLiteral("Chemical Constraint"), this), "groupBox");
  auto* boxRow = new QHBoxLayout(box);
  auto* lists = new QVBoxLayout;
  lists->addWidget(Named(new QLabel(QStringLiteral("Bond between"), box), "label"));
  auto* listRow = new QHBoxLayout;
  firstAtom = Named(new QListWidget(box), "firstAtom");
  secondAtom = Named(new QListWidget(box), "secondAtom");
  for (QListWidget* l : {firstAtom, secondAtom}) {
    l->setMaximumWidth(70);
    listRow->addWidget(l);
  }
  lists->addLayout(listRow);
  boxRow->addLayout(lists);
  auto* separator = Named(new QFrame(box), "line");
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  boxRow->addWidget(separator);
  auto* fields = new QGridLayout;
  fields->addWidget(Named(new QLabel(QStringLiteral("Bond Criteria"), box), "label_2"), 0, 0, 1, 2);
  struct Field {
    const char* label;
    const char* labelName;
    const char* name;
    QLineEdit** edit;
  };
  const Field rows[] = {{"Min Distance [\u00C5] :", "label_4", "minDistance", &minDistance},
                        {"Max Distance [\u00C5] :", "label_7", "maxDistance", &maxDistance},
                        {"Valence:", "label_3", "valence", &valence},
                        {"Tolerance", "label_9", "valenceTolerance", &valenceTolerance},
                        {"Bond Parameter:", "label_5", "bondConstant", &bondConstant},
                        {"Bond Constant:", "label_10", "bFactor", &bFactor},
                        {"Weight:", "label_6", "weight", &weight}};
  int r = 1;
  for (const Field& f : rows) {
    auto* label = Named(new QLabel(QString::fromUtf8(f.label), box), f.labelName);
    if (std::strcmp(f.name, "weight") == 0) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->addWidget(label, r, 0);
    *f.edit = Named(new QLineEdit(box), f.name);
    (*f.edit)->setMaximumWidth(80);
    fields->addWidget(*f.edit, r, 1);
    ++r;
  }
  boxRow->addLayout(fields);
  auto* buttonColumn = new QVBoxLayout;
  addBond = Named(new QPushButton(QStringLiteral("Add"), box), "addBond");
  deleteBond = Named(new QPushButton(QStringLiteral("Delete"), box), "deleteBond");
  modifyBond = Named(new QPushButton(QStringLiteral("Modify"), box), "modifyBond");
  for (QPushButton* b : {addBond, deleteBond, modifyBond}) buttonColumn->addWidget(b);
  buttonColumn->addStretch();
  boxRow->addLayout(buttonColumn);
  top->addWidget(box);

  auto* tableBox = Named(new QGroupBox(QString(), this), "groupBox_2");
  auto* tableColumn = new QVBoxLayout(tableBox);
  tableWidget = Named(new QTableWidget(0, 10, tableBox), "tableWidget");
  tableWidget->setHorizontalHeaderLabels({QStringLiteral("Active"), QStringLiteral("From"), QStringLiteral("To"),
                                          QStringLiteral("Minimum"), QStringLiteral("Maximum"),
                                          QStringLiteral("Valence"), QStringLiteral("Tolerance"),
                                          QStringLiteral("Bond Parameter"), QStringLiteral("Bond Constant"),
                                          QStringLiteral("Weight")});
  tableWidget->setMinimumSize(760, 180);
  tableColumn->addWidget(tableWidget);
  top->addWidget(tableBox);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Named(new QLabel(QStringLiteral("Overall Weight"), this), "label_8"));
  globalWeight = Named(new QLineEdit(this), "globalWeight");
  globalWeight->setMaximumWidth(80);
  bottom->addWidget(globalWeight);
  bottom->addStretch();
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
  bottom->addWidget(buttons);
  top->addLayout(bottom);
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &TBondValenceDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(firstAtom, &QListWidget::itemClicked, this, &TBondValenceDialog::selectFirstAtom);
  connect(secondAtom, &QListWidget::itemClicked, this, &TBondValenceDialog::selectSecondAtom);
  connect(tableWidget, &QTableWidget::itemClicked, this, &TBondValenceDialog::selectBond);
  ConnectClick(addBond, this, &TBondValenceDialog::doAddBond);
  ConnectClick(deleteBond, this, &TBondValenceDialog::doDeleteBond);
  ConnectClick(modifyBond, this, &TBondValenceDialog::doModifyBond);
  connect(tableWidget->verticalHeader(), &QHeaderView::sectionClicked, this, &TBondValenceDialog::rowClicked);
  addBond->setEnabled(false);
  deleteBond->setEnabled(false);
  modifyBond->setEnabled(false);

  if (!refinement) return;
  FillAtomList(firstAtom, refinement->mSpecimen);
  FillAtomList(secondAtom, refinement->mSpecimen);
  const bool chiSquare = refinement->mRelaxationParams.fittingMethod == kFitChiSquare;
  BondStrengthRecord shown;
  shown.minBondLength = 1.0f, shown.maxBondLength = 3.0f, shown.valenceSum = 2.0f, shown.valenceTolerance = 0.5f;
  shown.bondConstant = 1.815f, shown.bondValenceBParameter = 0.37f, shown.weight = chiSquare ? 1.0f : 0.1f;
  if (!refinement->mBondStrengthList.isEmpty()) shown = refinement->mBondStrengthList.first();
  minDistance->setText(Printed("%.2f", shown.minBondLength));
  maxDistance->setText(Printed("%.2f", shown.maxBondLength));
  valence->setText(Printed("%.2f", shown.valenceSum));
  valenceTolerance->setText(Printed("%.2f", shown.valenceTolerance));
  bondConstant->setText(Printed("%.3f", shown.bondConstant));
  bFactor->setText(Printed("%.3f", shown.bondValenceBParameter));
  weight->setText(Printed("%.3f", shown.weight));
  globalWeight->setText(QString::number(refinement->mBondValenceWeight, 'g', 6));
  setTableData();
}

void TBondValenceDialog::setTableData() {
  if (!refinement) return;
  const QList<BondStrengthRecord>& list = refinement->mBondStrengthList;
  tableWidget->setRowCount(int(list.size()));
  for (int i = 0; i < int(list.size()); ++i) {
    const BondStrengthRecord& b = list[i];
    tableWidget->setItem(i, 0, ActiveCell(b.active));
    tableWidget->setItem(i, 1, FixedCell(SymbolOf(b.firstAtomNdx)));
    tableWidget->setItem(i, 2, FixedCell(SymbolOf(b.secondAtomNdx)));
    const float values[7] = {b.minBondLength, b.maxBondLength,        b.valenceSum, b.valenceTolerance,
                             b.bondConstant,  b.bondValenceBParameter, b.weight};
    for (int c = 0; c < 7; ++c) tableWidget->setItem(i, 3 + c, FixedCell(QString::number(values[c], 'g', 6)));
  }
}

void TBondValenceDialog::selectFirstAtom(QListWidgetItem* item) {
  firstChosen = false;
  if (!item) return;
  firstSymbol = item->text();
  firstChosen = true;
  addBond->setEnabled(firstChosen && secondChosen);
  enableRowButtons();
}

void TBondValenceDialog::selectSecondAtom(QListWidgetItem* item) {
  secondChosen = false;
  if (!item) return;
  secondSymbol = item->text();
  secondChosen = true;
  addBond->setEnabled(firstChosen && secondChosen);
  enableRowButtons();
}

// Delete while a row is chosen; Modify also needs an element in each list.
void TBondValenceDialog::enableRowButtons() {
  const bool row = selectedRow >= 0 && selectedRow < tableWidget->rowCount();
  deleteBond->setEnabled(row);
  modifyBond->setEnabled(row && firstAtom->currentItem() && secondAtom->currentItem());
}

void TBondValenceDialog::rowClicked(int row) {
  selectedRow = row;
  tableWidget->selectRow(row);
  setSelectedBond(row);
  enableRowButtons();
}

void TBondValenceDialog::selectBond(QTableWidgetItem* item) {
  selectedRow = -1;
  if (item) {
    selectedRow = item->tableWidget() ? item->row() : -1;
    if (selectedRow >= 0) setSelectedBond(selectedRow);
  }
  enableRowButtons();
}

void TBondValenceDialog::setSelectedBond(int row) {
  if (row < 0 || row >= tableWidget->rowCount()) return;
  auto cell = [&](int c) { return tableWidget->item(row, c) ? tableWidget->item(row, c)->text() : QString(); };
  for (auto [list, column] : {std::pair{firstAtom, 1}, std::pair{secondAtom, 2}}) {
    const QString symbol = cell(column);
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == symbol) {
        list->setCurrentRow(i);
        break;
      }
  }
  QLineEdit* fields[7] = {minDistance, maxDistance, valence, valenceTolerance, bondConstant, bFactor, weight};
  for (int c = 0; c < 7; ++c) fields[c]->setText(cell(3 + c));
}

void TBondValenceDialog::writeRow(int row, const QString& first, const QString& second) {
  tableWidget->setItem(row, 1, FixedCell(first));
  tableWidget->setItem(row, 2, FixedCell(second));
  QLineEdit* fields[7] = {minDistance, maxDistance, valence, valenceTolerance, bondConstant, bFactor, weight};
  for (int c = 0; c < 7; ++c) tableWidget->setItem(row, 3 + c, FixedCell(fields[c]->text()));
}

void TBondValenceDialog::doAddBond() {
  if (!firstChosen || !secondChosen) return;
  const int row = tableWidget->rowCount();
  tableWidget->insertRow(row);
  tableWidget->setItem(row, 0, ActiveCell(false));
  writeRow(row, firstSymbol, secondSymbol);
}

void TBondValenceDialog::doDeleteBond() {
  if (selectedRow < 0 || selectedRow >= tableWidget->rowCount()) return;
  tableWidget->removeRow(selectedRow);
  selectedRow = -1;
  enableRowButtons();
}

void TBondValenceDialog::doModifyBond() {
  if (selectedRow < 0 || selectedRow >= tableWidget->rowCount()) return;
  if (!firstAtom->currentItem() || !secondAtom->currentItem()) return;
  writeRow(selectedRow, firstAtom->currentItem()->text(), secondAtom->currentItem()->text());
}

void TBondValenceDialog::accept() {
  if (!refinement) {
    QDialog::accept();
    return;
  }
  const std::optional<double> overall = NumberOfText(globalWeight->text());
  if (!overall) {
    PutMessage(QStringLiteral("The Overall Weight \"%1\" is not a number").arg(globalWeight->text().trimmed()));
    return;
  }
  QList<BondStrengthRecord>& list = refinement->mBondStrengthList;
  list.clear();
  for (int row = 0; row < tableWidget->rowCount(); ++row) {
    auto text = [&](int c) { return tableWidget->item(row, c) ? tableWidget->item(row, c)->text() : QString(); };
    BondStrengthRecord b;
    b.set = true;
    b.active = tableWidget->item(row, 0) && tableWidget->item(row, 0)->checkState() == Qt::Checked;
    b.firstAtomNdx = int16_t(atomno(text(1).toLatin1().constData()));
    b.secondAtomNdx = int16_t(atomno(text(2).toLatin1().constData()));
    b.minBondLength = text(3).toFloat();
    b.maxBondLength = text(4).toFloat();
    b.valenceSum = text(5).toFloat();
    b.valenceTolerance = text(6).toFloat();
    b.bondConstant = text(7).toFloat();
    b.bondValenceBParameter = text(8).toFloat();
    b.weight = text(9).toFloat();
    list.append(b);
  }
  refinement->mBondValenceWeight = *overall;
  QDialog::accept();
}

void SyncBondStrengthsToSpecimen(TStructureRefinement* refinement) {
  if (!refinement || !refinement->mSpecimen) return;
  refinement->mSpecimen->mBondStrengths.assign(refinement->mBondStrengthList.begin(),
                                               refinement->mBondStrengthList.end());
}

bool GetBondValenceParameters(TStructureRefinement* refinement) {
  if (!refinement) return false;
  TBondValenceDialog dialog(refinement, nullptr);
  if (dialog.exec() != QDialog::Accepted) return false;
  SyncBondStrengthsToSpecimen(refinement);
  return true;
}

// ---- chemical bonds ----------------------------------------------------------------------------

namespace {

const char* const kLennardJonesDescription = "\u2202E = \u03B5*(r0/r)**6*\n((r0/r)**6- 2) ";
const char* const kTersoffDescription = "Tersoff Potential\nCurrently only C-C bonds";
const char* const kPairDescription = "simplePairPotentialDescription";

}  // namespace

TChemicalBondDialog::TChemicalBondDialog(TStructureRefinement* record, QWidget* parent)
    : QDialog(parent), refinement(record) {
  setObjectName(QStringLiteral("TChemicalBondDialog"));
  setWindowTitle(QStringLiteral("Bond Distance 'Energy'"));
  auto* top = new QVBoxLayout(this);
  auto* box = Named(new QGroupBox(QStringLiteral("Chemical Constraint"), this), "groupBox");
  auto* grid = new QGridLayout(box);
  grid->addWidget(Named(new QLabel(QStringLiteral("Bond between"), box), "label"), 0, 0, 1, 2);
  firstAtom = Named(new QListWidget(box), "firstAtom");
  secondAtom = Named(new QListWidget(box), "secondAtom");
  firstAtom->setMaximumWidth(70);
  secondAtom->setMaximumWidth(70);
  grid->addWidget(firstAtom, 1, 0, 6, 1);
  grid->addWidget(secondAtom, 1, 1, 6, 1);
  bondList = Named(new QListWidget(box), "bondList");
  bondList->setMinimumWidth(260);
  grid->addWidget(bondList, 1, 2, 6, 1);
  auto* separator = Named(new QFrame(box), "line");
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  grid->addWidget(separator, 7, 0, 1, 5);
  grid->addWidget(Named(new QLabel(QStringLiteral("Optimum distance"), box), "label_2"), 1, 3, 1, 2);
  grid->addWidget(Named(new QLabel(QStringLiteral("r0 [\u00C5] :"), box), "label_4"), 2, 3);
  distance = Named(new QLineEdit(box), "distance");
  distance->setMaximumWidth(80);
  grid->addWidget(distance, 2, 4);
  grid->addWidget(Named(new QLabel(QStringLiteral("Energy contribution"), box), "label_3"), 3, 3, 1, 2);
  energyLabel = Named(new QLabel(QStringLiteral("Epsilon:"), box), "energyLabel");
  energyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(energyLabel, 4, 3);
  energy = Named(new QLineEdit(box), "energy");
  energy->setMaximumWidth(80);
  grid->addWidget(energy, 4, 4);
  twoDBond = Named(new QCheckBox(QStringLiteral("2d constraint (vs 3-d)"), box), "twoDBond");
  grid->addWidget(twoDBond, 5, 3, 1, 2);
  potentialDescription = Named(new QLabel(box), "potentialDescription");
  potentialDescription->setWordWrap(true);
  potentialDescription->setMinimumHeight(40);
  grid->addWidget(potentialDescription, 8, 2, 1, 3);
  auto* buttonRow = new QHBoxLayout;
  addBond = Named(new QPushButton(QStringLiteral("Add"), box), "addBond");
  deleteBond = Named(new QPushButton(QStringLiteral("Delete"), box), "deleteBond");
  modifyBond = Named(new QPushButton(QStringLiteral("Modify"), box), "modifyBond");
  for (QPushButton* b : {addBond, deleteBond, modifyBond}) buttonRow->addWidget(b);
  grid->addLayout(buttonRow, 9, 0, 1, 3);
  potentialTypeChoice = Named(new QComboBox(box), "potentialTypeChoice");
  potentialTypeChoice->addItems({QStringLiteral("Lennard Jones Potential"), QStringLiteral("Tersoff Potential"),
                                 QStringLiteral("Simple Pair Potential")});
  grid->addWidget(potentialTypeChoice, 8, 0, 1, 2);
  top->addWidget(box);
  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
  top->addWidget(buttons);
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &TChemicalBondDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  potentialTypeChoice->setCurrentIndex(0);
  potentialDescription->setText(QString::fromUtf8(kLennardJonesDescription));
  energyLabel->setText(QStringLiteral("Epsilon:"));
  SetMenuItemText(potentialTypeChoice, 3, QStringLiteral("Tersoff+LennardJones"));  // items count from 1
  if (refinement && refinement->mBondingPotentialType >= 0 && refinement->mBondingPotentialType <= 2)
    potentialTypeChoice->setCurrentIndex(refinement->mBondingPotentialType);
  connect(firstAtom, &QListWidget::itemClicked, this, &TChemicalBondDialog::selectFirstAtom);
  connect(secondAtom, &QListWidget::itemClicked, this, &TChemicalBondDialog::selectSecondAtom);
  connect(bondList, &QListWidget::itemClicked, this, &TChemicalBondDialog::selectBond);
  ConnectClick(addBond, this, &TChemicalBondDialog::doAddBond);
  ConnectClick(deleteBond, this, &TChemicalBondDialog::doDeleteBond);
  ConnectClick(modifyBond, this, &TChemicalBondDialog::doModifyBond);
  connect(potentialTypeChoice, &QComboBox::activated, this, &TChemicalBondDialog::specifyPotentialType);
  addBond->setEnabled(false);
  deleteBond->setEnabled(false);
  modifyBond->setEnabled(false);
  twoDBond->setChecked(false);
  if (!refinement) return;
  FillAtomList(firstAtom, refinement->mSpecimen);
  FillAtomList(secondAtom, refinement->mSpecimen);
  const ChemicalBondData& data = refinement->mChemicalBondData;
  const int n = std::min<int>(data.numberOfBonds, int(data.bonds.size()));
  double sumDistance = 0.0, sumWeight = 0.0;
  for (int i = 0; i < n; ++i) {
    const ChemicalBond& b = data.bonds[size_t(i)];
    char line[128];
    std::snprintf(line, sizeof line, "%-2.2s - %-2.2s : %.3f : %.3f : %s", SymbolOf(b.typeAtom1).toLatin1().constData(),
                  SymbolOf(b.typeAtom2).toLatin1().constData(), double(b.optimumDistance), double(b.weight),
                  b.use3Ddistance ? "3d" : "2d");
    bondList->addItem(QString::fromLatin1(line));
    sumDistance += b.optimumDistance;
    sumWeight += b.weight;
  }
  distance->setText(n > 0 ? Printed("%.3f", sumDistance / n) : QStringLiteral("2.000"));
  energy->setText(n > 0 ? Printed("%.3f", sumWeight / n) : QStringLiteral("1.000"));
}

void TChemicalBondDialog::chosenAtom(QListWidget* list, QListWidgetItem* item, bool& chosen, int& row) {
  if (item) list->setCurrentItem(item);
  if (list->currentRow() < 0) return;
  row = list->currentRow();
  chosen = true;
  if (firstChosen && secondChosen) {
    addBond->setEnabled(true);
    const std::vector<int> types = AtomTypeElements(refinement ? refinement->mSpecimen : nullptr);
    if (firstRow < int(types.size()) && secondRow < int(types.size()))
      distance->setText(Printed("%.3f", double(atomicRadius(types[size_t(firstRow)])) +
                                            double(atomicRadius(types[size_t(secondRow)]))));
  }
  enableModify();
}

void TChemicalBondDialog::selectFirstAtom(QListWidgetItem* item) { chosenAtom(firstAtom, item, firstChosen, firstRow); }
void TChemicalBondDialog::selectSecondAtom(QListWidgetItem* item) {
  chosenAtom(secondAtom, item, secondChosen, secondRow);
}

// Delete while a line is chosen; Modify also needs an element in each list.
void TChemicalBondDialog::enableModify() {
  const bool line = !bondList->selectedItems().isEmpty();
  deleteBond->setEnabled(line);
  modifyBond->setEnabled(line && firstAtom->currentItem() && secondAtom->currentItem());
}

void TChemicalBondDialog::selectBond(QListWidgetItem* item) {
  if (item) {
    const BondLineParts parts = ReadBondLine(item->text());
    distance->setText(Printed("%.3f", parts.distance));
    energy->setText(Printed("%.3f", parts.energy));
    twoDBond->setChecked(std::strcmp(parts.dimension, "2d") == 0);
    for (auto [list, symbol] : {std::pair{firstAtom, parts.first}, std::pair{secondAtom, parts.second}})
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QString::fromLatin1(symbol)) list->setCurrentRow(i);
  }
  enableModify();
}

QString TChemicalBondDialog::bondLine(const QString& first, const QString& second) const {
  const double d = distance->text().trimmed().isEmpty() ? 2.0 : distance->text().toDouble();
  const double e = energy->text().trimmed().isEmpty() ? 0.01 : energy->text().toDouble();
  char line[128];
  std::snprintf(line, sizeof line, "%-2.2s - %-2.2s : %.3f : %.3f : %s", first.toLatin1().constData(),
                second.toLatin1().constData(), d, e, twoDBond->isChecked() ? "2d" : "3d");
  return QString::fromLatin1(line);
}

void TChemicalBondDialog::doAddBond() {
  if (!firstChosen || !secondChosen || !refinement) return;
  if (bondList->count() >= kMaxChemicalBonds) {
    PutMessage(QStringLiteral("The bond table holds at most %1 entries").arg(kMaxChemicalBonds));
    return;
  }
  QListWidgetItem* first = firstAtom->item(firstRow);
  QListWidgetItem* second = secondAtom->item(secondRow);
  if (!first || !second) return;
  refinement->mIncludeBondDistances = true;
  bondList->addItem(bondLine(first->text(), second->text()));
}

void TChemicalBondDialog::doDeleteBond() {
  qDeleteAll(bondList->selectedItems());
  enableModify();
}

void TChemicalBondDialog::doModifyBond() {
  const QList<QListWidgetItem*> lines = bondList->selectedItems();
  if (lines.isEmpty() || !firstAtom->currentItem() || !secondAtom->currentItem()) return;
  lines.first()->setText(bondLine(firstAtom->currentItem()->text(), secondAtom->currentItem()->text()));
}

void TChemicalBondDialog::specifyPotentialType(int choice) {
  if (!refinement) return;
  switch (choice) {
  case 0:
    energyLabel->setText(QStringLiteral("Epsilon:"));
    potentialDescription->setText(QString::fromUtf8(kLennardJonesDescription));
    refinement->mIncludeBondDistances = bondList->count() > 0;
    energy->setText(QStringLiteral("0.34"));
    break;
  case 1:
    energyLabel->setText(QStringLiteral("Weight:"));
    potentialDescription->setText(QString::fromLatin1(kTersoffDescription));
    refinement->mIncludeBondDistances = true;
    distance->setText(QStringLiteral("1.42"));
    energy->setText(QStringLiteral("1.0"));
    break;
  case 2:
    energyLabel->setText(QStringLiteral("Weight:"));
    potentialDescription->setText(QString::fromLatin1(kPairDescription));
    refinement->mIncludeBondDistances = bondList->count() > 0;
    distance->setText(QStringLiteral("1.42"));
    energy->setText(QStringLiteral("1.0"));
    break;
  default:
    break;
  }
}

void TChemicalBondDialog::accept() {
  if (!refinement) {
    QDialog::accept();
    return;
  }
  const int choice = potentialTypeChoice->currentIndex();
  refinement->mUseTershoffPotential = choice == 1;
  ChemicalBondData& data = refinement->mChemicalBondData;
  data.bonds.clear();
  for (int i = 0; i < bondList->count() && i < kMaxChemicalBonds; ++i) {
    const BondLineParts parts = ReadBondLine(bondList->item(i)->text());
    ChemicalBond b;
    b.typeAtom1 = int16_t(atomno(parts.first));
    b.typeAtom2 = int16_t(atomno(parts.second));
    b.optimumDistance = parts.distance;
    b.weight = parts.energy;
    b.use3Ddistance = std::strcmp(parts.dimension, "2d") != 0;
    b.isActive = true;
    data.bonds.push_back(b);
  }
  data.numberOfBonds = int32_t(data.bonds.size());
  refinement->mBondingPotentialType = choice;
  refinement->mIncludeBondDistances = choice == 0 ? bondList->count() > 0 : true;
  QDialog::accept();
}

bool GetChemicalBondData(TStructureRefinement* refinement) {
  TChemicalBondDialog dialog(refinement, nullptr);
  return dialog.exec() == QDialog::Accepted;
}
