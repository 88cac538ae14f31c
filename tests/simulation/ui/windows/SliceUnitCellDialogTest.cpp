// The slicing options dialog: the proposal follows the specimen's own rule
// for the typed zone (or the mono layer itself), the record changes only on
// an accepted OK, [0 0 0] is refused, and 'slic' reaches the dialog once the
// set-up dialogs are installed. The dialog's picture is saved to
// QUORIN_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/SetupDialogHooks.h"
#include "simulation/ui/setup/TSliceUnitCellDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

// A specimen along [0 0 1] of a tetragonal P 1 crystal with atoms at the
// given heights (fractions of c).
struct Sliced {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
};

Sliced Make(double c, const std::vector<double>& heights) {
  EnsureCrystalResources();
  std::vector<BasisSite> basis;
  for (size_t i = 0; i < heights.size(); ++i) basis.push_back({"Si", 0.1 * double(i % 5), 0.5, heights[i]});
  Sliced s;
  s.crystal.reset(MakeCrystal(4, 4, c, 90, 90, 90, 1, false, basis));
  s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
  TVector zone{0.0, 0.0, 1.0, 0.0};
  s.specimen->CreateSpecimenUnitCell(zone);
  s.specimen->CreateAtomSites();
  return s;
}

using dialog_test::Child;

// Replaces a field's text as typing does (textEdited is emitted).
void ClearAndType(QDialog& dialog, const char* name, const char* text) {
  QLineEdit* field = Child<QLineEdit>(dialog, name);
  field->setText(QString());  // setText does not count as typing
  QTest::keyClicks(field, text);
}

// Types the text and lets the typing pause until the slices are counted.
void TypeAndPause(TSliceUnitCellDialog& dialog, const char* name, const char* text) {
  ClearAndType(dialog, name, text);
  QTest::qWaitFor([&] { return !dialog.countPending(); }, 10000);
  EXPECT_FALSE(dialog.countPending()) << name << " = " << text;
}

TEST(SliceUnitCellDialog, TypingAZoneProposesSlicesByTheSpecimensRule) {
  TestApplication();
  struct Case {
    const char* name;
    double c;
    std::vector<double> heights;
    int slices;
    const char* thickness;
  };
  const Case cases[] = {
      {"heights 0, 0.25, 0.5", 4, {0, 0.25, 0.5}, 4, "1"},
      {"heights 0, 0.3, 0.5", 4, {0, 0.3, 0.5}, 3, "1.33333"},
      {"a gap of a seventh of 3 A", 3, {0, 1.0 / 7}, 7, "0.428571"},
      {"all atoms at one height", 4, {0.5, 0.5}, 1, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sliced s = Make(c.c, c.heights);
    SliceUnitCellOptions options;
    options.zone = TVector{0.0, 0.0, 1.0, 0.0};
    options.slices = 2;
    TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Slice Unit Cell Options");
    TypeAndPause(dialog, "zoneAxisW", "1");
    QSpinBox* box = Child<QSpinBox>(dialog, "numSlices");
    EXPECT_EQ(box->value(), c.slices);
    EXPECT_EQ(box->maximum(), c.slices);
    EXPECT_EQ(box->minimum(), 1);
    EXPECT_EQ(Child<QLabel>(dialog, "sliceThickness")->text(), c.thickness);
    EXPECT_EQ(options.slices, 2) << "the record changes only on OK";
  }
}

TEST(SliceUnitCellDialog, OpensOnTheRecordAndStoresOnlyAnAcceptedZone) {
  TestApplication();
  Sliced s = Make(4, {0, 0.25, 0.5});
  SliceUnitCellOptions options;
  options.zone = TVector{0.0, 0.0, 1.0, 7.0};  // a fourth (hexagonal) index
  options.slices = 150;
  TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
  QSpinBox* box = Child<QSpinBox>(dialog, "numSlices");
  EXPECT_EQ(box->value(), 150);
  EXPECT_EQ(box->maximum(), 150);
  EXPECT_EQ(Child<QLabel>(dialog, "sliceThickness")->text(), "0.0266667");
  EXPECT_EQ(Child<QLineEdit>(dialog, "zoneAxisW")->text(), "1");
  box->setValue(8);
  EXPECT_EQ(Child<QLabel>(dialog, "sliceThickness")->text(), "0.5");

  // Three zeros keep the proposal; "1.5" reads 0, so OK sees [0 0 0].
  ClearAndType(dialog, "zoneAxisW", "0");
  QTest::qWait(TSliceUnitCellDialog::kCountPauseMilliseconds + 100);
  EXPECT_EQ(box->value(), 8);
  ClearAndType(dialog, "zoneAxisU", "1.5");
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages().front(), "The Zone Axis [000] is not allowed");
  EXPECT_EQ(options.slices, 150);

  ClearAndType(dialog, "zoneAxisU", "1");
  ClearAndType(dialog, "zoneAxisV", "1");
  Child<QCheckBox>(dialog, "calculatePotential")->setChecked(true);
  box->setValue(2);
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(QDir(folder).filePath("slice_unit_cell_options.png"));
  }
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(options.zone, (TVector{1.0, 1.0, 0.0, 7.0}));
  EXPECT_EQ(options.slices, 2);
  EXPECT_TRUE(options.calculatePotentials);
}

// An index beyond the zones the specimen dialog takes (-100 to 100) builds
// no cell while it is typed, digit by digit, and OK refuses it by name with
// the dialog kept; 100 itself is counted.
TEST(SliceUnitCellDialog, ZoneIndicesBeyondTheSpecimenDialogsRangeAreRefused) {
  TestApplication();
  Sliced s = Make(4, {0, 0.25, 0.5});
  for (const char* typed : {"101", "-150", "999", "99999999999", "1e400"}) {
    SCOPED_TRACE(typed);
    SliceUnitCellOptions options;
    options.zone = TVector{0.0, 0.0, 1.0, 0.0};
    options.slices = 4;
    TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
    ClearAndType(dialog, "zoneAxisU", typed);
    QTest::qWait(TSliceUnitCellDialog::kCountPauseMilliseconds + 100);
    EXPECT_EQ(Child<QSpinBox>(dialog, "numSlices")->value(), 4);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages().front(), "Improper Value for the Zone Axis (allowed: -100 to 100)");
    EXPECT_EQ(options.zone, (TVector{0.0, 0.0, 1.0, 0.0}));
  }
  SliceUnitCellOptions options;
  options.slices = 4;
  TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
  ClearAndType(dialog, "zoneAxisW", "1");
  TypeAndPause(dialog, "zoneAxisU", "100");
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_EQ(options.zone.x, 100.0);
}

// The slices are counted once the typing pauses, not at every key; OK
// counts a zone typed without a pause. A count that takes long shows its
// progress and ends at Stop, the proposal left as it was and OK refused
// until a count ends.
TEST(SliceUnitCellDialog, SlicesAreCountedAtAPauseAndALongCountTakesStop) {
  TestApplication();
  Sliced s = Make(4, {0, 0.25, 0.5});
  {
    SliceUnitCellOptions options;
    options.slices = 2;
    TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
    QSpinBox* box = Child<QSpinBox>(dialog, "numSlices");
    ClearAndType(dialog, "zoneAxisW", "1");
    EXPECT_TRUE(dialog.countPending());
    EXPECT_EQ(box->value(), 2) << "no count at the key";
    dialog.accept();  // OK counts it: [0 0 1] has 4 slices
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(options.slices, 4);
  }

  // A display that presses Stop at its first report.
  int opened = 0;
  QStringList titles;
  const EngineHooks before = SetEngineHooks(EngineHooks{[&] {
    if (gProgressDialog) gProgressDialog->terminate();
    QCoreApplication::processEvents();
  }});
  const ProgressDisplayMaker maker = SetProgressDisplayMaker([&](const QString& title, const QString&, QWidget*) {
    ++opened;
    titles << title;
    return new RecordingProgressIndicator;
  });
  // Every count is a long one here (the cell of [100 0 1] takes a tenth
  // of a second).
  SetCellSearchQuietMillisecondsForTesting(0);
  SliceUnitCellOptions options;
  options.slices = 3;
  TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
  QSpinBox* box = Child<QSpinBox>(dialog, "numSlices");
  ClearAndType(dialog, "zoneAxisU", "100");  // [100 0 1]: a cell of 30,003 atoms
  ClearAndType(dialog, "zoneAxisW", "1");
  QTest::qWaitFor([&] { return opened > 0; }, 20000);
  QTest::qWait(50);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(titles.value(0), "Finding the Atoms of the Cell");
  EXPECT_EQ(gProgressDialog, nullptr) << "the display closes with the count";
  EXPECT_TRUE(dialog.countPending());
  EXPECT_EQ(box->value(), 3);
  dialog.accept();  // counted again, stopped again: the dialog stays
  EXPECT_EQ(opened, 2);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(options.zone, (TVector{0.0, 0.0, 1.0, 0.0}));
  SetCellSearchQuietMillisecondsForTesting(333);
  SetProgressDisplayMaker(maker);
  SetEngineHooks(before);
}

// A mono layer is sliced as it is: whatever zone is typed, the proposal is
// the mono layer's own.
TEST(SliceUnitCellDialog, AMonoLayerProposesFromItself) {
  TestApplication();
  Sliced s = Make(4, {0, 0.25, 0.5});
  s.specimen->mMonoLayer = true;
  const int own = s.specimen->ProposeSliceCount();
  ASSERT_EQ(own, 4);
  SliceUnitCellOptions options;
  options.slices = 1;
  TSliceUnitCellDialog dialog(s.specimen.get(), &options, nullptr);
  for (const char* zone : {"2", "5"}) {
    TypeAndPause(dialog, "zoneAxisU", zone);
    EXPECT_EQ(Child<QSpinBox>(dialog, "numSlices")->value(), own) << zone;
  }
}

// 'slic' of the specimen is performed once the set-up dialogs are installed:
// the dialog runs, and OK with two slices writes the two slab files.
TEST(SliceUnitCellDialog, TheSpecimensSliceCommandOpensIt) {
  TestApplication();
  const SpecimenHooks before = GetSpecimenHooks();
  SetSpecimenHooks(SpecimenHooks{});
  Sliced s = Make(4, {0, 0.25, 0.5});
  bool enabled = false, marked = false;
  s.specimen->GetCommandStatus(MessageId("slic"), &enabled, &marked);
  EXPECT_FALSE(enabled);

  InstallSimulationSetupDialogs();
  QTemporaryDir folder;
  SpecimenHooks hooks = GetSpecimenHooks();
  ASSERT_TRUE(hooks.chooseSaveStructureFile);
  hooks.chooseSaveStructureFile = [&](const QString&, const QString&) { return folder.filePath("slab"); };
  SetSpecimenHooks(hooks);
  s.specimen->GetCommandStatus(MessageId("slic"), &enabled, &marked);
  EXPECT_TRUE(enabled);

  QString proposed;
  WhenDialogShows([&](QDialog* d) {
    auto* dialog = qobject_cast<TSliceUnitCellDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    proposed = dialog->findChild<QSpinBox*>("numSlices")->text();
    dialog->findChild<QSpinBox*>("numSlices")->setValue(2);
    dialog->accept();
  });
  bool handled = false;
  s.specimen->DoCommand(MessageId("slic"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(proposed, "4");
  EXPECT_TRUE(QFile::exists(folder.filePath("slab_0.at")));
  EXPECT_TRUE(QFile::exists(folder.filePath("slab_1.at")));
  EXPECT_FALSE(QFile::exists(folder.filePath("slab_2.at")));
  SetSpecimenHooks(before);
}

}  // namespace
