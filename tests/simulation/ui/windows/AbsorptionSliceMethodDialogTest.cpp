// The absorption dialog writes the chosen model into the specimen's record
// on OK only (apart from the percentage offered when there was none); the
// slice-method dialog reports the chosen calculation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "simulation/specimen/AbsorptionControl.h"
#include "simulation/ui/setup/TAbsorptionParametersDialog.h"
#include "simulation/ui/setup/TSliceMethodDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"

namespace {

using dialog_test::Child;

AbsorptionControl Record(int32_t model, float percentage, uint8_t flag) {
  AbsorptionControl record;
  record.model = model;
  record.percentage = percentage;
  record.parameters[0] = 0.25f;
  record.parameters[1] = 0.5f;
  record.parameters[2] = 0.75f;
  record.flag = flag;
  return record;
}

TEST(AbsorptionDialog, OpensOnTheRecordAndOffersTenPercentWithoutAbsorption) {
  struct Case {
    int32_t model;
    const char* selected;  // null: none
    const char* percentage;
    float recordPercentage;
  } cases[] = {{1, "noAbsorption", "10", 10.0f},
               {2, "imaginary", "7.25", 7.25f},
               {3, "inelastic", "7.25", 7.25f},
               {9, nullptr, "7.25", 7.25f}};
  for (const Case& c : cases) {
    AbsorptionControl record = Record(c.model, 7.25f, 1);
    TAbsorptionParametersDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Absorption Options");
    for (const char* name : {"noAbsorption", "inelastic", "imaginary"})
      EXPECT_EQ(Child<QRadioButton>(dialog, name)->isChecked(), c.selected && !std::strcmp(name, c.selected))
          << c.model << " " << name;
    EXPECT_EQ(Child<QLineEdit>(dialog, "imaginaryPercentage")->text(), c.percentage);
    EXPECT_EQ(record.percentage, c.recordPercentage);
    EXPECT_TRUE(Child<QCheckBox>(dialog, "lenzModel")->isChecked());
  }
}

TEST(AbsorptionDialog, OkStoresTheChoiceAsModelPercentageAndLenzFlag) {
  struct Case {
    int32_t startModel;
    const char* choose;  // null: leave the opening choice
    const char* percentage;
    bool lenz;
    int32_t model;
    float storedPercentage;
    uint8_t flag;
  } cases[] = {
      {1, "imaginary", "5", true, 2, 5.0f, 1},
      {1, "imaginary", "abc", true, 1, 0.0f, 0},
      {1, "imaginary", "0", true, 1, 0.0f, 0},
      {3, "imaginary", "-4.5", false, 2, -4.5f, 0},  // no range limit
      {2, "noAbsorption", "5", true, 1, 2.0f, 0},
      {1, "inelastic", "5", true, 3, 10.0f, 1},
      {2, "inelastic", "abc", false, 3, 2.0f, 0},
      {7, nullptr, "5", true, 7, 2.0f, 1},  // nothing selected: the model stays
  };
  for (const Case& c : cases) {
    AbsorptionControl record = Record(c.startModel, 2.0f, 0);
    TAbsorptionParametersDialog dialog(&record, nullptr);
    if (c.choose) Child<QRadioButton>(dialog, c.choose)->click();
    Child<QLineEdit>(dialog, "imaginaryPercentage")->setText(c.percentage);
    Child<QCheckBox>(dialog, "lenzModel")->setChecked(c.lenz);
    Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(record.model, c.model) << c.startModel << " " << (c.choose ? c.choose : "-") << " " << c.percentage;
    EXPECT_EQ(record.percentage, c.storedPercentage) << c.startModel << " " << c.percentage;
    EXPECT_EQ(record.flag, c.flag) << c.startModel << " " << c.percentage;
    EXPECT_EQ(record.parameters[1], 0.5f);
  }
}

TEST(AbsorptionDialog, TheThreeChoicesExcludeEachOtherAcrossTheirGroups) {
  AbsorptionControl record = Record(2, 3.0f, 1);
  TAbsorptionParametersDialog dialog(&record, nullptr);
  auto* none = Child<QRadioButton>(dialog, "noAbsorption");
  auto* inelastic = Child<QRadioButton>(dialog, "inelastic");
  auto* imaginary = Child<QRadioButton>(dialog, "imaginary");
  inelastic->click();
  EXPECT_FALSE(imaginary->isChecked());
  none->click();
  EXPECT_TRUE(none->isChecked());
  EXPECT_FALSE(inelastic->isChecked());
  EXPECT_FALSE(imaginary->isChecked());
  dialog.show();
  SaveScreenshot(&dialog, "absorption_dialog");
}

TEST(SliceMethodDialog, ShowsAndReportsTheCalculation) {
  for (bool threeD : {false, true}) {
    TSliceMethodDialog dialog(threeD, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Potential Calculation ");
    EXPECT_EQ(Child<QRadioButton>(dialog, "threeD")->isChecked(), threeD);
    EXPECT_EQ(dialog.is3DCalculation(), threeD);
    Child<QRadioButton>(dialog, threeD ? "twoD" : "threeD")->click();
    EXPECT_EQ(dialog.is3DCalculation(), !threeD);
    EXPECT_FALSE(Child<QRadioButton>(dialog, threeD ? "threeD" : "twoD")->isChecked());
    if (!threeD) {
      dialog.show();
      SaveScreenshot(&dialog, "slice_method_dialog");
    }
  }
}

}  // namespace
