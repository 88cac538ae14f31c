// The bond-rule editor: cell edits, "+" and "-", the draw boxes, and its
// life as the one non-modal editor of a crystal object.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <string>

#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalEditorSupport.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TBondsDialog.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalEditorsTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct Rule {
  int from, to;
  float min, max;
  bool draw = true;
};

// Types (after the crystal's sort): O, Fe (B 0.5), Fe (B 0.7).
std::unique_ptr<TCrystal> CrystalWithRules(const std::vector<Rule>& rules) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                                {{"Fe", 0, 0, 0, 1.0, 0.5}, {"Fe", 0.5, 0.5, 0, 1.0, 0.7},
                                                 {"O", 0.5, 0, 0}}));
  std::strcpy(crystal->mName, "oxide");
  crystal->mBondList.DeleteAllBonds();
  for (const Rule& r : rules) {
    auto* bond = new TBondData;
    bond->mAtomicNumber1 = int16_t(r.from);
    bond->mAtomicNumber2 = int16_t(r.to);
    bond->mMinLength = r.min;
    bond->mMaxLength = r.max;
    bond->mDraw = r.draw;
    crystal->mBondList.AddBond(bond);
  }
  return crystal;
}

QStringList RowTexts(QTableWidget* table, int row) {
  QStringList texts;
  for (int c = 0; c < 5; ++c) texts << table->item(row, c)->text();
  return texts;
}

TEST(BondsDialog, OpensOnTheRulesAndTheElementsOfTheCrystal) {
  auto crystal = CrystalWithRules({{26, 8, 1.0f, 2.5f}, {0, 8, 0.5f, 3.5f}});
  TBondsDialog dialog(crystal.get());
  EXPECT_EQ(dialog.windowTitle(), "Edit Bond Properties: oxide");
  QTableWidget* table = dialog.table();
  EXPECT_EQ(RowTexts(table, 0), (QStringList{"Fe", "O", "1.00", "2.50", "0.250"}));
  EXPECT_EQ(RowTexts(table, 1), (QStringList{"Cu", "O", "0.50", "3.50", "0.250"}));
  EXPECT_EQ(crystal->mBondList.GetBond(1)->mAtomicNumber1, 29);
  EXPECT_EQ(table->item(0, 5)->checkState(), Qt::Checked);
  // One combo entry per atom type, two for the two Fe types.
  auto* from = dialog.findChild<QComboBox*>("fromAtom");
  QStringList items;
  for (int i = 0; i < from->count(); ++i) items << from->itemText(i);
  EXPECT_EQ(items, (QStringList{"O", "Fe", "Fe"}));
  EXPECT_EQ(from->currentIndex(), 2);  // the last Fe
  EXPECT_EQ(dialog.findChild<QLineEdit*>("maxBondLength")->text(), "2.50");
  SaveEditorScreenshot(&dialog, "bonds_dialog");

  // Without atom types the elements come from the rules, in order of use.
  TCrystal bare;
  bare.mNumAtomTypes = 0;  // a crystal object without atom types
  auto* rule = new TBondData;
  rule->mAtomicNumber1 = 14;
  rule->mAtomicNumber2 = 8;
  bare.mBondList.AddBond(rule);
  auto* second = new TBondData;
  second->mAtomicNumber1 = 8;
  second->mAtomicNumber2 = 1;
  bare.mBondList.AddBond(second);
  TBondsDialog fromRules(&bare);
  EXPECT_EQ(fromRules.elementList, (std::vector<int>{14, 8, 1}));
}

TEST(BondsDialog, CellEditsChangeTheRuleOnlyWhenValid) {
  struct Case {
    int column;
    const char* typed;
    const char* shown;
    // rule afterwards
    int from, to;
    float min, max, width;
  };
  const Case cases[] = {
      {0, "fe", "Fe", 26, 8, 1.0f, 3.5f, 0.25f},     {1, "Qq", "Qq", 29, 8, 1.0f, 3.5f, 0.25f},
      {2, "0.456", "0.46", 29, 8, 0.46f, 3.5f, 0.25f}, {2, "4", "4", 29, 8, 1.0f, 3.5f, 0.25f},
      {3, "0", "0", 29, 8, 1.0f, 3.5f, 0.25f},        {3, "-1", "-1", 29, 8, 1.0f, 3.5f, 0.25f},
      {3, "0.5", "0.5", 29, 8, 1.0f, 3.5f, 0.25f},    {3, "2.345", "2.35", 29, 8, 1.0f, 2.35f, 0.25f},
      {4, "0", "0", 29, 8, 1.0f, 3.5f, 0.25f},        {4, "0.1234", "0.123", 29, 8, 1.0f, 3.5f, 0.123f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in column " + std::to_string(c.column));
    auto crystal = CrystalWithRules({{26, 8, 0.5f, 3.0f}, {29, 8, 1.0f, 3.5f}});
    TBondsDialog dialog(crystal.get());
    dialog.currentBond = 0;
    ASSERT_EQ(dialog.table()->rowCount(), 2);
    ASSERT_NE(dialog.table()->item(1, c.column), nullptr);
    dialog.table()->item(1, c.column)->setText(c.typed);
    ASSERT_NE(dialog.table()->item(1, c.column), nullptr);
    EXPECT_EQ(dialog.table()->item(1, c.column)->text(), c.shown);
    const TBondData* rule = crystal->mBondList.GetBond(1);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->mAtomicNumber1, c.from);
    EXPECT_EQ(rule->mAtomicNumber2, c.to);
    EXPECT_EQ(rule->mMinLength, c.min);
    EXPECT_EQ(rule->mMaxLength, c.max);
    EXPECT_EQ(rule->mThickness, c.width);
    // A positive number makes the row the one "-" removes, even when refused.
    const bool positive = c.column >= 2 && FieldNumber(c.typed) > 0;
    const bool element = c.column < 2 && c.from == 26;
    EXPECT_EQ(dialog.currentBond, positive || element ? 1 : 0);
  }

  auto crystal = CrystalWithRules({{26, 8, 0.5f, 3.0f}});
  TBondsDialog dialog(crystal.get());
  dialog.table()->item(0, 5)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(crystal->mBondList.GetBond(0)->mDraw, 0);
}

TEST(BondsDialog, PlusAppendsAValidRuleAndRefusesOthers) {
  auto crystal = CrystalWithRules({});
  TBondsDialog dialog(crystal.get());
  auto* from = dialog.findChild<QComboBox*>("fromAtom");
  auto* to = dialog.findChild<QComboBox*>("toAtom");
  auto* minimum = dialog.findChild<QLineEdit*>("minBondLength");
  auto* maximum = dialog.findChild<QLineEdit*>("maxBondLength");
  auto* plus = dialog.findChild<QPushButton*>("addBond");
  from->setCurrentIndex(1);
  to->setCurrentIndex(0);
  struct Refused {
    const char* min;
    const char* max;
  };
  for (const Refused& r : {Refused{"3", "2"}, Refused{"2", "2"}, Refused{"0", "0"}, Refused{"0.5", "-1"}}) {
    CapturingMessageSink sink;
    minimum->setText(r.min);
    maximum->setText(r.max);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(crystal->mBondList.GetNumberOfBonds(), 0) << r.min << " " << r.max;
    EXPECT_EQ(sink.messages().size(), 1);
  }
  minimum->setText("1.5");
  maximum->setText("2.2");
  QTest::mouseClick(plus, Qt::LeftButton);
  ASSERT_EQ(crystal->mBondList.GetNumberOfBonds(), 1);
  EXPECT_EQ(RowTexts(dialog.table(), 0), (QStringList{"Fe", "O", "1.50", "2.20", "0.250"}));
  EXPECT_EQ(dialog.table()->item(0, 5)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.table()->currentRow(), 0);
  EXPECT_EQ(dialog.currentBond, 0);
  const TBondData* rule = crystal->mBondList.GetBond(0);
  EXPECT_EQ(rule->mMinLength, 1.5f);
  EXPECT_EQ(rule->mMaxLength, 2.2f);

  // Nothing to choose from: "+" is disabled.
  TCrystal bare;
  bare.mNumAtomTypes = 0;
  TBondsDialog empty(&bare);
  EXPECT_FALSE(empty.findChild<QPushButton*>("addBond")->isEnabled());
  empty.addBond();
  EXPECT_EQ(bare.mBondList.GetNumberOfBonds(), 0);
}

// A length or width that holds no number is refused by its cell (column,
// element pair, row), "+" likewise by its field; nothing changes, the cell
// keeps what was typed and no rule is added.
TEST(BondsDialog, TextThatIsNoNumberIsRefusedByItsCellOrField) {
  struct Case {
    int column;  // a cell of row 2 (Cu-O, 1.00 to 3.50, 0.250); -1: "+"
    const char* typed;
    const char* min = "1.5";  // the fields of "+"
    const char* max = "2.2";
    const char* message = "";
  } cases[] = {
      {2, "abc", "", "", "Min of Cu-O (row 2) needs a number: \"abc\" is not one."},
      // The number at its start would be taken as a valid maximum.
      {3, "2.5x", "", "", "Max of Cu-O (row 2) needs a number: \"2.5x\" is not one."},
      {4, "0.3mm", "", "", "Width of Cu-O (row 2) needs a number: \"0.3mm\" is not one."},
      {2, "", "", "", "Min of Cu-O (row 2) needs a number: the field is empty."},
      {-1, "", "abc", "2.2", "Minimum bond length needs a number: \"abc\" is not one."},
      {-1, "", "1.5", "2.2x", "Maximum bond length needs a number: \"2.2x\" is not one."},
      {-1, "", "1.5", "", "Maximum bond length needs a number: the field is empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " '" + c.typed + "' " + c.min + " " + c.max);
    auto crystal = CrystalWithRules({{26, 8, 0.5f, 3.0f}, {29, 8, 1.0f, 3.5f}});
    TBondsDialog dialog(crystal.get());
    dialog.show();
    dialog.currentBond = 0;
    CapturingMessageSink sink;
    if (c.column >= 0) {
      dialog.table()->item(1, c.column)->setText(c.typed);
      EXPECT_EQ(dialog.table()->item(1, c.column)->text(), c.typed);
    } else {
      dialog.findChild<QLineEdit*>("minBondLength")->setText(c.min);
      dialog.findChild<QLineEdit*>("maxBondLength")->setText(c.max);
      QTest::mouseClick(dialog.findChild<QPushButton*>("addBond"), Qt::LeftButton);
    }
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    ASSERT_EQ(crystal->mBondList.GetNumberOfBonds(), 2);
    const TBondData* rule = crystal->mBondList.GetBond(1);
    EXPECT_EQ(rule->mMinLength, 1.0f);
    EXPECT_EQ(rule->mMaxLength, 3.5f);
    EXPECT_EQ(rule->mThickness, 0.25f);
    EXPECT_EQ(dialog.currentBond, 0);
    EXPECT_EQ(dialog.table()->rowCount(), 2);
  }
}

TEST(BondsDialog, MinusRemovesTheChosenRuleAndActivateAllTicksEveryBox) {
  auto crystal = CrystalWithRules({{26, 8, 1, 2},
                                   {26, 26, 1, 3},
                                   {8, 8, 1, 2, false},
                                   {26, 8, 2, 3},
                                   {8, 26, 1, 2, false}});
  TBondsDialog dialog(crystal.get());
  auto* minus = dialog.findChild<QPushButton*>("deleteBond");
  ASSERT_TRUE(minus->isEnabled());
  QTest::mouseClick(dialog.findChild<QPushButton*>("activateAll"), Qt::LeftButton);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(crystal->mBondList.GetBond(i)->mDraw, 1) << i;
  EXPECT_EQ(dialog.currentBond, 4);
  QTest::mouseClick(dialog.findChild<QPushButton*>("deactivateAll_2"), Qt::LeftButton);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog.table()->item(i, 5)->checkState(), Qt::Unchecked) << i;

  dialog.currentBond = 0;
  QTest::mouseClick(minus, Qt::LeftButton);
  ASSERT_EQ(crystal->mBondList.GetNumberOfBonds(), 4);
  EXPECT_EQ(crystal->mBondList.GetBond(0)->mAtomicNumber2, 26);
  EXPECT_FALSE(minus->isEnabled());
  EXPECT_EQ(dialog.currentBond, -1);
  dialog.deleteBond();
  EXPECT_EQ(crystal->mBondList.GetNumberOfBonds(), 4);
  dialog.drawClicked(2, 0);
  EXPECT_TRUE(minus->isEnabled());
  EXPECT_EQ(dialog.findChild<QLineEdit*>("minBondLength")->text(), "2.00");

  auto none = CrystalWithRules({});
  TBondsDialog empty(none.get());
  EXPECT_FALSE(empty.findChild<QPushButton*>("deleteBond")->isEnabled());
}

TEST(BondsDialog, IsTheCrystalsOneEditorForItsLife) {
  InstallCrystalWidgets();
  auto crystal = CrystalWithRules({});
  crystal->editBonds();
  EXPECT_GT(crystal->mBondList.GetNumberOfBonds(), 0);  // default rules first
  CrystalDialog* first = crystal->mBondsDialog;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsVisible());
  crystal->editBonds();
  EXPECT_EQ(crystal->mBondsDialog, first);
  // Destroyed on its own (its window went), it lets the crystal make a new one.
  delete dynamic_cast<TBondsDialog*>(first);
  EXPECT_EQ(crystal->mBondsDialog, nullptr);
  crystal->editBonds();
  EXPECT_NE(crystal->mBondsDialog, nullptr);
  crystal.reset();  // deletes its dialog without touching freed memory
}

}  // namespace
