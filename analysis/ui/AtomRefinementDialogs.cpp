#include "analysis/ui/AtomRefinementDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "gui/ButtonGate.h"
#include "crystal/Atoms.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

bool ElementListed(int z) { return z >= 1 && z <= 92; }

QString ElementSymbol(int z) { return QString::fromLatin1(chemsymb[z - 1]); }

bool ElementIsActive(const TStructureRefinement& r, int z) {
  const int n = std::min<int>(r.mNumActiveElements, int(r.mActiveElementNumber.size()));
  return std::find(r.mActiveElementNumber.begin(), r.mActiveElementNumber.begin() + std::max(n, 0), z) !=
         r.mActiveElementNumber.begin() + std::max(n, 0);
}

// The current entry of one list moved to the end of the other.
void MoveCurrentEntry(QListWidget* from, QListWidget* to) {
  const int row = from->currentRow();
  if (row < 0 || row >= from->count()) return;
  to->addItem(from->item(row)->text());
  delete from->takeItem(row);
  from->update();
  to->update();
}

}  // namespace

TActiveElementsDialog::TActiveElementsDialog(TStructureRefinement* refinement, QWidget* parent)
    : QDialog(parent), mRefinement(refinement) {
  setObjectName(QStringLiteral("TActiveElementsDialog"));
  setWindowTitle(QStringLiteral("Define Active Atoms"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Active Refinement Atoms"), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Inactive"), group), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Active"), group), 0, 2);
  mInactive = new QListWidget(group);
  mInactive->setObjectName(QStringLiteral("inactiveAtoms"));
  mActive = new QListWidget(group);
  mActive->setObjectName(QStringLiteral("activeAtoms"));
  grid->addWidget(mInactive, 1, 0);
  grid->addWidget(mActive, 1, 2);
  auto* buttons = new QVBoxLayout;
  mMakeActive = new QPushButton(QStringLiteral("Make Active"), group);
  mMakeActive->setObjectName(QStringLiteral("makeActive"));
  mMakeInactive = new QPushButton(QStringLiteral("Make Inactive"), group);
  mMakeInactive->setObjectName(QStringLiteral("makeInactive"));
  for (QPushButton* b : {mMakeActive, mMakeInactive}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  grid->addLayout(buttons, 1, 1);
  layout->addWidget(group);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TActiveElementsDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(mActive, &QListWidget::itemClicked, this, &TActiveElementsDialog::selectActiveAtom);
  connect(mInactive, &QListWidget::itemClicked, this, &TActiveElementsDialog::selectInactiveAtom);
  ConnectClick(mMakeActive, this, &TActiveElementsDialog::makeActive);
  ConnectClick(mMakeInactive, this, &TActiveElementsDialog::makeInactive);

  if (mRefinement) {
    std::vector<int> listed;
    if (const TSpecimen* s = mRefinement->mSpecimen)
      for (int i = 0; i < s->mNumAtoms; ++i) {
        const int z = s->mAtoms[i].atomicNumber;
        if (!ElementListed(z) || ElementIsActive(*mRefinement, z) || std::find(listed.begin(), listed.end(), z) != listed.end())
          continue;
        listed.push_back(z);
        mInactive->addItem(ElementSymbol(z));
      }
    const int n = std::min<int>(mRefinement->mNumActiveElements, int(mRefinement->mActiveElementNumber.size()));
    for (int i = 0; i < n; ++i)
      if (ElementListed(mRefinement->mActiveElementNumber[size_t(i)])) mActive->addItem(ElementSymbol(mRefinement->mActiveElementNumber[size_t(i)]));
  }
  mMakeActive->setEnabled(false);
  mMakeInactive->setEnabled(false);
}

void TActiveElementsDialog::selectActiveAtom(QListWidgetItem* item) { mMakeInactive->setEnabled(item != nullptr); }
void TActiveElementsDialog::selectInactiveAtom(QListWidgetItem* item) { mMakeActive->setEnabled(item != nullptr); }
void TActiveElementsDialog::makeInactive() { MoveCurrentEntry(mActive, mInactive); }
void TActiveElementsDialog::makeActive() { MoveCurrentEntry(mInactive, mActive); }

void TActiveElementsDialog::accept() {
  if (mRefinement) {
    mRefinement->mNumActiveElements = 0;
    mRefinement->mActiveElementNumber.clear();
    for (int i = 0; i < mActive->count(); ++i) {
      mRefinement->mActiveElementNumber.push_back(atomno(mActive->item(i)->text().toLatin1().constData()));
      ++mRefinement->mNumActiveElements;
    }
  }
  QDialog::accept();
}

void SetActiveElements(TStructureRefinement* refinement) {
  TActiveElementsDialog dialog(refinement, nullptr);
  dialog.exec();
}

// ---- the atom table --------------------------------------------------------------------------

TAtomRefinementDialog::TAtomRefinementDialog(bool* oneByOne, QWidget* parent) : QDialog(parent), mOneByOne(oneByOne) {
  setObjectName(QStringLiteral("TAtomRefinementDialog"));
  setWindowTitle(QStringLiteral("Atom Refinement Parameters"));
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("Clicking on the text \u201COn\u201D toggles refinement on/off for all atoms"), this);
  hint->setObjectName(QStringLiteral("label"));
  layout->addWidget(hint);
  mTestEach = new QCheckBox(QStringLiteral("Test each variable separately"), this);
  mTestEach->setObjectName(QStringLiteral("testEach"));
  layout->addWidget(mTestEach);
  auto* caption = new QLabel(QStringLiteral("Optimize checked properties for atoms in the selected list"), this);
  caption->setObjectName(QStringLiteral("label_8"));
  layout->addWidget(caption);
  mTable = new QTableWidget(0, 11, this);
  mTable->setObjectName(QStringLiteral("tableWidget"));
  QFont font = mTable->font();
  font.setPointSize(11);
  mTable->setFont(font);
  mTable->setHorizontalHeaderLabels({"Name", "X", "On", "Y", "On", "Z", "On", "Dw", "On", "Occ", "On"});
  mTable->horizontalHeader()->setDefaultSectionSize(50);
  mTable->setMinimumWidth(11 * 50 + 40);
  layout->addWidget(mTable, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  box->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TAtomRefinementDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(mTable->horizontalHeader(), &QHeaderView::sectionClicked, this, &TAtomRefinementDialog::columnClicked);
  mTestEach->setChecked(mOneByOne && *mOneByOne);
}

TAtom* TAtomRefinementDialog::atomAt(CCrystal* crystal, int index) const {
  if (!crystal || !crystal->mUnitCellAtoms || index < 0 || index >= crystal->mNumUnitCellAtoms) return nullptr;
  return &crystal->mUnitCellAtoms[index];
}

void TAtomRefinementDialog::SetAtomListData(CCrystal* crystal, RefinementList* list) {
  int rows = 0;
  if (list)
    for (int g = 0; g < list->numGroups && g < int(list->groups.size()); ++g) rows += std::max(list->groups[size_t(g)].numInGroup, 0);
  mTable->setRowCount(rows);
  std::fill(std::begin(mAllOn), std::end(mAllOn), true);
  int row = 0;
  for (int g = 0; list && g < list->numGroups && g < int(list->groups.size()); ++g) {
    const RefinementGroup& group = list->groups[size_t(g)];
    for (int k = 0; k < group.numInGroup; ++k, ++row) {
      const int index = k < int(group.atomIndex.size()) ? group.atomIndex[size_t(k)] : -1;
      const TAtom* atom = atomAt(crystal, index);
      QString name;
      if (atom && atom->symbol) name = QString::fromLatin1(atom->symbol) + QString::fromLatin1(atom->tag);
      mTable->setItem(row, 0, new QTableWidgetItem(name));
      const double values[5] = {atom ? atom->x : 0.0, atom ? atom->y : 0.0, atom ? atom->z : 0.0,
                                atom ? atom->debyeWaller : 0.0, atom ? atom->occupancy : 0.0};
      const uint8_t flags = atom ? atom->refinementFlags : 0;
      for (int p = 0; p < 5; ++p) {
        char text[32];
        std::snprintf(text, sizeof text, "%2.4f", values[p]);
        mTable->setItem(row, 1 + 2 * p, new QTableWidgetItem(QString::fromLatin1(text)));
        auto* box = new QTableWidgetItem;
        box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        const bool on = flags & (1u << p);
        box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (!on) mAllOn[p] = false;
        mTable->setItem(row, 2 + 2 * p, box);
      }
    }
  }
}

void TAtomRefinementDialog::GetAtomListData(CCrystal* crystal, RefinementList* list) {
  if (!list || list->numGroups <= 0) return;
  int row = 0;
  for (int g = 0; g < list->numGroups && g < int(list->groups.size()); ++g) {
    RefinementGroup& group = list->groups[size_t(g)];
    for (int k = 0; k < group.numInGroup; ++k, ++row) {
      const int index = k < int(group.atomIndex.size()) ? group.atomIndex[size_t(k)] : -1;
      TAtom* atom = atomAt(crystal, index);
      uint8_t flags = atom ? atom->refinementFlags : 0;
      flags &= 0xE0;
      for (int p = 0; p < 5; ++p)
        if (QTableWidgetItem* box = mTable->item(row, 2 + 2 * p); box && box->checkState() == Qt::Checked) flags |= uint8_t(1u << p);
      if (atom) atom->refinementFlags = flags;
      if (k < int(group.refinementFlag.size())) group.refinementFlag[size_t(k)] = flags;
    }
  }
}

void TAtomRefinementDialog::columnClicked(int column) {
  switch (column) {
  case 2: setAllX(); break;
  case 4: setAllY(); break;
  case 6: setAllZ(); break;
  case 8: setAllDW(); break;
  case 10: setAllOCC(); break;
  default: break;
  }
}

void TAtomRefinementDialog::setAll(int parameter) {
  mAllOn[parameter] = !mAllOn[parameter];
  for (int row = 0; row < mTable->rowCount(); ++row)
    if (QTableWidgetItem* box = mTable->item(row, 2 + 2 * parameter))
      box->setCheckState(mAllOn[parameter] ? Qt::Checked : Qt::Unchecked);
}

void TAtomRefinementDialog::accept() {
  if (mOneByOne) *mOneByOne = mTestEach->isChecked();
  QDialog::accept();
}
