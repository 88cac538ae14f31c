// The fixed-size image settings ("Create a multiple Unit Cell Image"): what
// the dialog shows and stores, Cancel, the rule that refuses unusable
// settings at display, and the simulation's 'magn' command with its check
// mark.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/messaging/FourCharCode.h"
#include "image/TDisplaySettings.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/output/TFixedImageSettingsDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"

namespace {

struct Form {
  explicit Form(TDisplaySettings& settings) : dialog(&settings, nullptr) {
    group = dialog.findChild<QGroupBox*>("createFixedImage");
    size = dialog.findChild<QLineEdit*>("imageSize");
    magnification = dialog.findChild<QLineEdit*>("imageMagnification");
    buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
  }
  TFixedImageSettingsDialog dialog;
  QGroupBox* group;
  QLineEdit* size;
  QLineEdit* magnification;
  QDialogButtonBox* buttons;
};

TEST(FixedImageSettingsDialog, OpensOnTheRecord) {
  PrepareImageWindowTest();
  TDisplaySettings settings;
  {
    Form form(settings);
    ASSERT_TRUE(form.group && form.size && form.magnification && form.buttons);
    EXPECT_EQ(form.dialog.windowTitle(), "Create a multiple Unit Cell Image");
    EXPECT_EQ(form.group->title(), "Create  Image/ImageStack...");
    EXPECT_TRUE(form.group->isCheckable());
    EXPECT_FALSE(form.group->isChecked());
    EXPECT_EQ(form.size->text(), "512");
    EXPECT_EQ(form.magnification->text(), "0.2");
    SaveScreenshot(&form.dialog, "fixed_image_settings_dialog");
  }
  const struct {
    float magnification;
    const char* shown;
  } magnifications[] = {{0.125f, "0.125"}, {1e-07f, "1e-07"}, {2.5f, "2.5"}};
  for (const auto& m : magnifications) {
    settings.createFixedImage = true;
    settings.imageSize = 1024;
    settings.imageMagnification = m.magnification;
    Form form(settings);
    EXPECT_TRUE(form.group->isChecked());
    EXPECT_EQ(form.size->text(), "1024");
    EXPECT_EQ(form.magnification->text(), m.shown);
  }
}

TEST(FixedImageSettingsDialog, OkStoresWhatItReadsAndCancelNothing) {
  PrepareImageWindowTest();
  const struct {
    const char* size;
    const char* magnification;
    int storedSize;
    float storedMagnification;
  } cases[] = {
      {"256", "0.05", 256, 0.05f}, {"12.5", "0.2", 0, 0.2f},    {"abc", "0.2", 0, 0.2f},
      {"-64", "", -64, 0.0f},      {"99999999999", "x", 0, 0.0f}, {" 128 ", "1e-3", 128, 0.001f},
  };
  for (const auto& c : cases) {
    TDisplaySettings settings;
    Form form(settings);
    form.group->setChecked(true);
    form.size->setText(c.size);
    form.magnification->setText(c.magnification);
    form.buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(form.dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(settings.createFixedImage) << c.size;
    EXPECT_EQ(settings.imageSize, c.storedSize) << c.size;
    EXPECT_FLOAT_EQ(settings.imageMagnification, c.storedMagnification) << c.magnification;
  }
  TDisplaySettings settings;
  Form form(settings);
  form.group->setChecked(true);
  form.size->setText("64");
  form.magnification->setText("3");
  form.buttons->button(QDialogButtonBox::Cancel)->click();
  EXPECT_FALSE(settings.createFixedImage);
  EXPECT_EQ(settings.imageSize, 512);
  EXPECT_FLOAT_EQ(settings.imageMagnification, 0.2f);
}

TEST(FixedImageSettingsDialog, OnlyAPositiveSizeAndMagnificationMakeAnImage) {
  const struct {
    int size;
    float magnification;
    bool usable;
  } cases[] = {{512, 0.2f, true}, {1, 1e-6f, true}, {0, 0.2f, false}, {-64, 0.2f, false},
               {512, 0.0f, false}, {512, -0.5f, false}, {512, std::nanf(""), false}};
  for (const auto& c : cases) {
    TDisplaySettings settings;
    settings.imageSize = c.size;
    settings.imageMagnification = c.magnification;
    EXPECT_EQ(FixedImageSettingsUsable(settings), c.usable) << c.size << " " << c.magnification;
  }
  EXPECT_STREQ(kFixedImageSettingsRefusal, "The fixed image size and magnification must be positive");
}

TEST(FixedImageSettingsDialog, MagnRunsTheDialogAndIsCheckedWhileAFixedImageIsRequested) {
  TSimulation simulation;
  simulation.fDisplaySettings = new TDisplaySettings;
  simulation.SetFilePath("/tmp/quorin-magn-test.at");
  const CalculationOptionDialogs previous = SetCalculationOptionDialogs({});
  bool enabled = true, checked = true;
  ASSERT_TRUE(simulation.GetCommandStatus(MessageId("magn"), &enabled, &checked));
  EXPECT_FALSE(enabled);  // no dialog installed
  int runs = 0;
  CalculationOptionDialogs dialogs;
  dialogs.fixedImageSettings = [&](TDisplaySettings& settings) {
    ++runs;
    EXPECT_EQ(&settings, simulation.fDisplaySettings);
    settings.createFixedImage = true;
  };
  SetCalculationOptionDialogs(dialogs);
  checked = true;
  ASSERT_TRUE(simulation.GetCommandStatus(MessageId("magn"), &enabled, &checked));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(checked);
  bool handled = false;
  simulation.DoCommand(MessageId("magn"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(simulation.GetCommandStatus(MessageId("magn"), &enabled, &checked));
  EXPECT_TRUE(checked);
  SetCalculationOptionDialogs(previous);
}

} // namespace
