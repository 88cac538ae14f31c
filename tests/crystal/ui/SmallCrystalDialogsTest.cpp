// The small modal dialogs of the crystal views: number of unit cells,
// number of slices and the space-group choosers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <array>
#include <memory>

#include "crystal/ui/NumberOfSlicesDialog.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TNumberOfUnitCellsDialog.h"
#include "tests/crystal/ui/DialogChildren.h"

namespace {

TEST(NumberOfUnitCellsDialog, ShowsCountsAndReadsThemBack) {
  TNumberOfUnitCellsDialog dialog(2, 3, 4, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Number of Unit Cells to View");
  EXPECT_EQ(dialog.size(), QSize(376, 189));
  EXPECT_EQ(Field(dialog, "numCellsA")->text(), "2");
  EXPECT_EQ(Field(dialog, "numCellsB")->text(), "3");
  EXPECT_EQ(Field(dialog, "numCellsC")->text(), "4");
  EXPECT_TRUE(Field(dialog, "numCellsA")->hasSelectedText());
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ((std::array{dialog.mCellsA, dialog.mCellsB, dialog.mCellsC}), (std::array{2, 3, 4}));

  // The validator stops a fourth digit; an emptied field reads as 0.
  TNumberOfUnitCellsDialog edited(999, 1, 1, nullptr);
  QLineEdit* a = Field(edited, "numCellsA");
  a->setCursorPosition(3);
  QTest::keyClicks(a, "9");
  EXPECT_EQ(a->text(), "999");
  Field(edited, "numCellsB")->clear();
  edited.accept();
  EXPECT_EQ(edited.mCellsA, 999);
  EXPECT_EQ(edited.mCellsB, 0);
}

TEST(NumberOfSlicesDialog, OffersAtMostTheProposedCountAndShowsTheSliceThickness) {
  int count = 2;
  getNumberOfSlicesDialog dialog(4.05f, &count, nullptr);
  auto* spin = dialog.findChild<QSpinBox*>("numSlices");
  auto* thickness = dialog.findChild<QLabel*>("sliceThickness");
  EXPECT_EQ(dialog.windowTitle(), "Sice Crystal [001]");
  EXPECT_EQ(spin->minimum(), 1);
  EXPECT_EQ(spin->maximum(), 2);
  EXPECT_EQ(spin->value(), 2);
  EXPECT_EQ(thickness->text(), "2.025");
  spin->setValue(1);
  EXPECT_EQ(thickness->text(), "4.05");
  dialog.reject();
  EXPECT_EQ(count, 2);
  dialog.accept();
  EXPECT_EQ(count, 1);

  int many = 150;
  getNumberOfSlicesDialog large(10.0f, &many, nullptr);
  large.accept();
  EXPECT_EQ(many, 150);
  int one = 1;
  getNumberOfSlicesDialog single(10.0f, &one, nullptr);
  EXPECT_EQ(single.findChild<QSpinBox*>("numSlices")->maximum(), 1);
}

TEST(SpaceGroupChoosers, EachTakesOnlyNumbersOfItsOwnSystem) {
  struct Case {
    std::unique_ptr<TSpaceGroupChooser> chooser;
    int first, count;
    bool hasOption;
    QSize size;
  };
  Case cases[6];
  cases[0] = {std::make_unique<TMonoclinicSpacegroupDialog>(4, nullptr), 1, 15, false, {327, 180}};
  cases[1] = {std::make_unique<TOrthorhombicSpacegroupDialog>(62, true, nullptr), 16, 59, true, {611, 240}};
  cases[2] = {std::make_unique<TTetragonalSpacegroupDialog>(141, true, nullptr), 75, 68, true, {608, 262}};
  cases[3] = {std::make_unique<TTrigonalSpacegroupDialog>(166, true, nullptr), 143, 25, true, {324, 238}};
  cases[4] = {std::make_unique<THexagonalSpacegroupDialog>(194, nullptr), 168, 27, false, {320, 231}};
  cases[5] = {std::make_unique<TCubicSpacegroupDialog>(227, true, nullptr), 195, 36, true, {488, 214}};
  for (Case& c : cases) {
    TSpaceGroupChooser& chooser = *c.chooser;
    const int start = chooser.spaceGroupNumber;
    SCOPED_TRACE(start);
    EXPECT_EQ(chooser.FirstNumber(), c.first);
    EXPECT_EQ(chooser.NumberCount(), c.count);
    EXPECT_EQ(chooser.size(), c.size);
    EXPECT_TRUE(chooser.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Field(chooser, "lineEdit")->text(), QString::number(start));
    EXPECT_EQ(chooser.findChild<QCheckBox*>("secondSetting") != nullptr, c.hasOption);
    EXPECT_EQ(chooser.secondSetting(), c.hasOption);

    // Numbers outside the system (and text that is none) change nothing.
    for (const char* text : {"", "abc", "0", "231"}) {
      Field(chooser, "lineEdit")->setText(text);
      EXPECT_EQ(chooser.spaceGroupNumber, start) << text;
    }
    Field(chooser, "lineEdit")->setText(QString::number(c.first == 1 ? 200 : 1));
    EXPECT_EQ(chooser.spaceGroupNumber, start);
    // The last number of the range is taken; an index past it or before it
    // is ignored, and a valid index writes its number into the field.
    Field(chooser, "lineEdit")->setText(QString::number(c.first + c.count - 1));
    EXPECT_EQ(chooser.spaceGroupNumber, c.first + c.count - 1);
    chooser.chooseSpaceGroup(c.count);
    chooser.chooseSpaceGroup(-1);
    EXPECT_EQ(chooser.spaceGroupNumber, c.first + c.count - 1);
    chooser.chooseSpaceGroup(0);
    EXPECT_EQ(chooser.spaceGroupNumber, c.first);
    EXPECT_EQ(Field(chooser, "lineEdit")->text(), QString::number(c.first));
  }
}

} // namespace
