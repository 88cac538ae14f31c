// The montage dialogs on a display-settings record: what they show, what OK
// stores (numbers that are no integers read as 0, increments of 0 as 1 and
// negative ones as their magnitude), the user table they fill (image
// numbers from 1, thickness-major), the refusal of a layout larger than the
// table, the end numbers written at opening, and 'mont' reaching the dialog
// through the simulation's command. Pictures go to QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "image/TDisplaySettings.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/setup/CalculationOptionDialogsInstall.h"
#include "simulation/ui/output/TMontageDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using namespace parameter_dialog_fixtures;

using dialog_test::Field;

QRadioButton* Radio(QDialog& dialog, const char* name) {
  auto* button = dialog.findChild<QRadioButton*>(QString::fromLatin1(name));
  EXPECT_NE(button, nullptr) << name;
  return button;
}

std::vector<std::vector<int>> Table(const TDisplaySettings& s, int rows, int columns) {
  std::vector<std::vector<int>> table(static_cast<size_t>(rows), std::vector<int>(static_cast<size_t>(columns)));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) table[size_t(i)][size_t(j)] = s.montageTable.At(i, j);
  return table;
}

TEST(MontageDialog, OpensOnTheRecordAndOkStoresIt) {
  TDisplaySettings settings;
  {
    TMontageDialog dialog(&settings, 2, 3, nullptr);
    EXPECT_FALSE(dialog.findChild<QGroupBox*>("montage")->isChecked());
    for (const char* name : {"startX", "startY", "dx", "dy"}) EXPECT_EQ(Field(dialog, name)->text(), "2") << name;
    EXPECT_TRUE(Radio(dialog, "defocusAcross")->isChecked());
    SaveScreenshot(&dialog, "montage_dialog");
    dialog.findChild<QGroupBox*>("montage")->setChecked(true);
    Field(dialog, "dx")->setText("");
    Field(dialog, "dy")->setText("abc");
    Field(dialog, "startX")->setText("12");
    Field(dialog, "startY")->setText("70000");  // kept in 16 bits by truncation
    Radio(dialog, "thicknessAcross")->setChecked(true);
    dialog.accept();
  }
  EXPECT_TRUE(settings.montageOn);
  EXPECT_EQ(settings.montageDx, 0);
  EXPECT_EQ(settings.montageDy, 0);
  EXPECT_EQ(settings.montageStartX, 12);
  EXPECT_EQ(settings.montageStartY, int16_t(70000));
  EXPECT_EQ(settings.montageLayout, 1);

  TMontageDialog cancelled(&settings, 2, 3, nullptr);
  Radio(cancelled, "defocusAcross")->setChecked(true);
  cancelled.reject();
  EXPECT_EQ(settings.montageLayout, 1);
}

struct TableCase {
  const char* what;
  int foci, thicknesses;
  const char* focusRange[3];
  const char* thicknessRange[3];
  bool focusAcross;
  std::vector<std::vector<int>> rows;
  int columns, rowCount;
};

TEST(MontageOptionsDialog, FillsTheUserTable) {
  const TableCase cases[] = {
      {"3 foci by 2 thicknesses, focus across", 3, 2, {"1", "1", "3"}, {"1", "1", "2"}, true,
       {{1, 2, 3}, {4, 5, 6}}, 3, 2},
      {"the same, thickness across", 3, 2, {"1", "1", "3"}, {"1", "1", "2"}, false,
       {{1, 4}, {2, 5}, {3, 6}}, 2, 3},
      {"5 foci in steps of 2, thicknesses 2 and 3", 5, 3, {"1", "2", "5"}, {"2", "1", "3"}, true,
       {{6, 8, 10}, {11, 13, 15}}, 3, 2},
      {"increments 0 and abc count as 1", 3, 2, {"1", "0", "3"}, {"1", "abc", "2"}, true,
       {{1, 2, 3}, {4, 5, 6}}, 3, 2},
      {"a negative increment counts as its magnitude", 5, 1, {"1", "-2", "5"}, {"1", "1", "1"}, true,
       {{1, 3, 5}}, 3, 1},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDisplaySettings settings;
    TMontageOptionsDialog dialog(&settings, short(c.thicknesses), short(c.foci), nullptr);
    Field(dialog, "startFocus")->setText(c.focusRange[0]);
    Field(dialog, "incrementFocus")->setText(c.focusRange[1]);
    Field(dialog, "endFocus")->setText(c.focusRange[2]);
    Field(dialog, "startThickness")->setText(c.thicknessRange[0]);
    Field(dialog, "incrementThickness")->setText(c.thicknessRange[1]);
    Field(dialog, "endThickness")->setText(c.thicknessRange[2]);
    Radio(dialog, c.focusAcross ? "focusAcross" : "thicknessAcross")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.userLayoutOrder, c.focusAcross ? 0 : 1);
    EXPECT_EQ(settings.montageColumns, c.columns);
    EXPECT_EQ(settings.montageRows, c.rowCount);
    EXPECT_EQ(Table(settings, c.rowCount, c.columns), c.rows);
    EXPECT_GE(settings.montageFocusStep, 1);
    EXPECT_GE(settings.montageThicknessStep, 1);
  }
}

TEST(MontageOptionsDialog, EndNumbersAtOpeningEmptyRangesAndATooLargeLayout) {
  TDisplaySettings settings;
  settings.montageLayout = 2;
  {
    TMontageOptionsDialog dialog(&settings, 4, 7, nullptr);
    // Neither order checked for a user layout; the ends are the series'.
    EXPECT_FALSE(Radio(dialog, "focusAcross")->isChecked());
    EXPECT_FALSE(Radio(dialog, "thicknessAcross")->isChecked());
    EXPECT_EQ(Field(dialog, "endFocus")->text(), "7");
    EXPECT_EQ(Field(dialog, "endThickness")->text(), "4");
    SaveScreenshot(&dialog, "montage_options_dialog");
    dialog.reject();
  }
  EXPECT_EQ(settings.montageEndFocus, 7);
  EXPECT_EQ(settings.montageEndThickness, 4);

  {
    // Accepted unchanged with neither checked: thickness across.
    TMontageOptionsDialog dialog(&settings, 4, 7, nullptr);
    Field(dialog, "startFocus")->setText("5");
    Field(dialog, "endFocus")->setText("3");  // an empty focus range: no rows
    dialog.accept();
    EXPECT_EQ(settings.userLayoutOrder, 1);
    EXPECT_LE(settings.montageRows, 0);
    EXPECT_EQ(settings.montageColumns, 4);
    EXPECT_EQ(settings.montageTable.At(0, 0), 0);  // untouched
  }

  CapturingMessageSink sink;
  TMontageOptionsDialog dialog(&settings, 4, 7, nullptr);
  Radio(dialog, "focusAcross")->setChecked(true);
  Field(dialog, "endFocus")->setText("300");  // 300 columns
  const int16_t rowsBefore = settings.montageRows;
  dialog.accept();
  EXPECT_EQ(sink.messages(), QStringList({"The montage layout does not fit the table of 100 rows and 200 columns"}));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(settings.montageRows, rowsBefore);
  EXPECT_EQ(settings.montageEndFocus, 7);  // nothing stored
}

TEST(MontageDialog, UserLayoutClickOpensTheOptionsDialogEveryTime) {
  TDisplaySettings settings;
  settings.montageLayout = 2;
  TMontageDialog dialog(&settings, 2, 3, nullptr);
  EXPECT_TRUE(Radio(dialog, "custom")->isChecked());  // loading opens nothing
  int opened = 0;
  for (int click = 0; click < 2; ++click) {
    QTimer::singleShot(0, [&opened] {
      auto* options = qobject_cast<TMontageOptionsDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(options, nullptr);
      ++opened;
      options->reject();
    });
    Radio(dialog, "custom")->click();
  }
  EXPECT_EQ(opened, 2);
}

// The plain and the layered simulation: 'mont' is off until the dialogs
// are installed, then opens the dialog on the simulation's own settings.
TEST(MontageCommand, MontRunsTheDialogOnTheSimulationsSettingsOnceInstalled) {
  std::unique_ptr<TQuorixDataObject> plain = OpenDocument("mont_command", kCubic);
  std::unique_ptr<TQuorixDataObject> layered = layered_fixtures::NewLayeredDocument("mont_layers");
  ASSERT_TRUE(plain && plain->mSimulation);
  ASSERT_TRUE(layered_fixtures::LayeredSimulationOf(layered.get()));
  const struct {
    TSimulation* simulation;
    const char* title;
  } cases[] = {{plain->mSimulation, "Set Montage Options for mont_command"},
               {layered->mSimulation, "Set Montage Options for mont_layers"}};
  const unsigned long long mont = MessageId("mont");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TSimulation& simulation = *c.simulation;
    CalculationOptionDialogs previous = SetCalculationOptionDialogs({});
    bool enabled = true;
    EXPECT_TRUE(simulation.GetCommandStatus(mont, &enabled, nullptr));
    EXPECT_FALSE(enabled);
    InstallCalculationOptionDialogs([]() -> QWidget* { return nullptr; });
    simulation.GetCommandStatus(mont, &enabled, nullptr);
    EXPECT_TRUE(enabled);
    QString title;
    QTimer::singleShot(0, [&title] {
      auto* dialog = qobject_cast<TMontageDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      dialog->findChild<QGroupBox*>("montage")->setChecked(true);
      dialog->accept();
    });
    bool handled = false;
    simulation.DoCommand(mont, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(title, c.title);
    EXPECT_TRUE(simulation.fDisplaySettings->montageOn);
    SetCalculationOptionDialogs(std::move(previous));
  }
  SetDiffractionPatternOptionsDialog(nullptr);
}

}  // namespace
