// The active elements dialog and the atom refinement table on a small
// refinement: which elements are listed and moved, what OK stores, the
// header toggles and the flag bits that pass through the table.

#include "analysis/ui/AtomRefinementDialogs.h"
#include "crystal/Atoms.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace atom_refinement_dialogs_test {

QStringList Entries(QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// Si, O, O, Fe, Si, Sr atoms; active elements as given.
struct Refinement {
  CellSpecimen cell = MakeCellSpecimen(
      {{"Si", 0, 0, 0}, {"O", 1, 0, 0}, {"O", 0, 1, 0}, {"Fe", 0, 0, 1}, {"Si", 2, 0, 0}, {"Sr", 0, 2, 0}});
  TStructureRefinement refinement;
  std::unique_ptr<TRefinementSpecimen> specimen;
  explicit Refinement(std::vector<int32_t> active) {
    PrepareImageWindowTest();
    specimen = std::make_unique<TRefinementSpecimen>(cell.specimen.get(), &refinement);
    refinement.mSpecimen = specimen.get();
    refinement.mNumActiveElements = int32_t(active.size());
    active.push_back(26);  // an unused entry beyond the count
    refinement.mActiveElementNumber = active;
  }
};

TEST(ActiveElementsDialog, EachInactiveElementIsListedOnceAndOkStoresTheActiveList) {
  Refinement r({14});
  TActiveElementsDialog dialog(&r.refinement, nullptr);
  auto* inactive = dialog.findChild<QListWidget*>("inactiveAtoms");
  auto* active = dialog.findChild<QListWidget*>("activeAtoms");
  auto* makeActive = dialog.findChild<QPushButton*>("makeActive");
  auto* makeInactive = dialog.findChild<QPushButton*>("makeInactive");
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Define Active Atoms"));
  EXPECT_EQ(Entries(inactive), QStringList({"O", "Fe", "Sr"})) << "in the order of their first atoms";
  EXPECT_EQ(Entries(active), QStringList({"Si"}));
  EXPECT_FALSE(makeActive->isEnabled());
  EXPECT_FALSE(makeInactive->isEnabled());

  dialog.selectInactiveAtom(inactive->item(1));
  EXPECT_TRUE(makeActive->isEnabled());
  inactive->setCurrentRow(1);
  makeActive->click();
  EXPECT_EQ(Entries(active), QStringList({"Si", "Fe"}));
  EXPECT_EQ(Entries(inactive), QStringList({"O", "Sr"}));
  EXPECT_TRUE(makeActive->isEnabled()) << "the buttons keep their state";

  EXPECT_FALSE(makeInactive->isEnabled());
  dialog.selectActiveAtom(active->item(0));
  active->setCurrentRow(0);
  makeInactive->click();
  dialog.accept();
  ASSERT_EQ(r.refinement.mNumActiveElements, 1);
  EXPECT_EQ(r.refinement.mActiveElementNumber[0], 26);
}

TEST(ActiveElementsDialog, EverythingInactiveStoresNoElementAndEmptyListsIgnoreTheButtons) {
  Refinement r({14, 8, 26, 38});
  TActiveElementsDialog dialog(&r.refinement, nullptr);
  auto* inactive = dialog.findChild<QListWidget*>("inactiveAtoms");
  auto* active = dialog.findChild<QListWidget*>("activeAtoms");
  EXPECT_EQ(inactive->count(), 0) << "every element is active";
  while (active->count() > 0) {
    active->setCurrentRow(0);
    dialog.makeInactive();
  }
  dialog.makeInactive();  // no current row: nothing happens
  EXPECT_EQ(inactive->count(), 4);
  dialog.accept();
  EXPECT_EQ(r.refinement.mNumActiveElements, 0);
}

// A crystal view of four unit-cell atoms and groups over them.
struct AtomTable {
  CCrystal crystal;
  RefinementList list;
  bool oneByOne = true;
  AtomTable() {
    PrepareImageWindowTest();
    TAtom atoms[4];
    const int z[4] = {14, 8, 8, 26};
    for (int i = 0; i < 4; ++i) {
      atoms[i].atomicNumber = int16_t(z[i]);
      atoms[i].symbol = chemsymb[z[i] - 1];
      std::snprintf(atoms[i].tag, sizeof atoms[i].tag, "%d", i + 1);
      atoms[i].x = 0.125 * i, atoms[i].y = 0.5, atoms[i].z = 0.25;
      atoms[i].debyeWaller = 0.45, atoms[i].occupancy = 1.0;
    }
    atoms[0].refinementFlags = 0xFF;                    // everything, and bits 5 to 7
    atoms[1].refinementFlags = kRefineX | kRefineZ;     // y off
    atoms[2].refinementFlags = 0xA0 | kRefineY;         // bits 5 and 7 with y
    atoms[3].refinementFlags = 0x1F;
    crystal.SetUnitCellAtoms(atoms, 4);
    // Group sizes 2, 0 and 2: the empty group gives no rows.
    list.groups.resize(3);
    list.groups[0] = {2, {0, 1}, {0, 0}};
    list.groups[1] = {0, {}, {}};
    list.groups[2] = {2, {3, 2}, {0, 0}};
    list.numGroups = 3;
  }
};

TEST(AtomRefinementDialog, RowsFollowTheGroupsAndTheBoxesShowTheFlags) {
  AtomTable t;
  TAtomRefinementDialog dialog(&t.oneByOne, nullptr);
  dialog.SetAtomListData(&t.crystal, &t.list);
  auto* table = dialog.findChild<QTableWidget*>("tableWidget");
  ASSERT_EQ(table->rowCount(), 4);
  ASSERT_EQ(table->columnCount(), 11);
  EXPECT_EQ(table->horizontalHeaderItem(9)->text(), QStringLiteral("Occ"));
  const char* names[4] = {"Si1", "O2", "Fe4", "O3"};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(table->item(row, 0)->text(), QString::fromLatin1(names[row]));
  EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("0.3750"));
  EXPECT_EQ(table->item(1, 4)->checkState(), Qt::Unchecked);
  EXPECT_EQ(table->item(1, 2)->checkState(), Qt::Checked);
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("testEach")->isChecked());
}

TEST(AtomRefinementDialog, OnHeadersToggleTheirColumnAndOtherHeadersDoNothing) {
  AtomTable t;
  TAtomRefinementDialog dialog(&t.oneByOne, nullptr);
  dialog.SetAtomListData(&t.crystal, &t.list);
  auto* table = dialog.findChild<QTableWidget*>("tableWidget");
  auto column = [&](int c) {
    QString states;
    for (int row = 0; row < table->rowCount(); ++row) states += table->item(row, c)->checkState() == Qt::Checked ? '1' : '0';
    return states;
  };
  const QString x = column(2), y = column(4);
  EXPECT_EQ(x, QStringLiteral("1110"));
  EXPECT_EQ(y, QStringLiteral("1011"));
  Q_EMIT table->horizontalHeader()->sectionClicked(4);
  EXPECT_EQ(column(4), QStringLiteral("1111")) << "a column with an unchecked box is checked whole";
  Q_EMIT table->horizontalHeader()->sectionClicked(4);
  EXPECT_EQ(column(4), QStringLiteral("0000"));
  for (int header : {0, 1, 3}) Q_EMIT table->horizontalHeader()->sectionClicked(header);
  EXPECT_EQ(column(2), x);
  EXPECT_EQ(column(4), QStringLiteral("0000"));
  Q_EMIT table->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(column(2), QStringLiteral("1111"));
  Q_EMIT table->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(column(2), QStringLiteral("0000"));
  EXPECT_EQ(column(10), QStringLiteral("1010"));
  Q_EMIT table->horizontalHeader()->sectionClicked(10);
  EXPECT_EQ(column(10), QStringLiteral("1111"));
  EXPECT_EQ(column(6), QStringLiteral("1110")) << "the other columns stay";
}

TEST(AtomRefinementDialog, TheHiddenFlagBitsSurviveAndReachTheGroups) {
  AtomTable t;
  TAtomRefinementDialog dialog(&t.oneByOne, nullptr);
  dialog.SetAtomListData(&t.crystal, &t.list);
  auto* table = dialog.findChild<QTableWidget*>("tableWidget");
  table->item(0, 10)->setCheckState(Qt::Unchecked);  // Si1: occupancy off
  table->item(3, 2)->setCheckState(Qt::Checked);     // O3: x on
  dialog.findChild<QCheckBox*>("testEach")->setChecked(false);
  dialog.accept();
  dialog.GetAtomListData(&t.crystal, &t.list);
  EXPECT_FALSE(t.oneByOne);
  EXPECT_EQ(t.crystal.mUnitCellAtoms[0].refinementFlags, 0xEF);
  EXPECT_EQ(t.list.groups[0].refinementFlag[0], 0xEF);
  EXPECT_EQ(t.list.groups[0].refinementFlag[1], kRefineX | kRefineZ);
  EXPECT_EQ(t.list.groups[2].refinementFlag[0], 0x1F);
  EXPECT_EQ(t.list.groups[2].refinementFlag[1], 0xA0 | kRefineY | kRefineX) << "bits 5 and 7 kept";
  EXPECT_EQ(t.crystal.mUnitCellAtoms[2].refinementFlags, 0xA0 | kRefineY | kRefineX);
}

}  // namespace atom_refinement_dialogs_test
