// Results shown in the structure display window go when the simulation no
// longer counts them as calculated: a parameter dialog takes away what the
// changed value outdates (a new focus the images, a new thickness the exit
// waves and the images) and leaves the rest, and a run that fails or is
// stopped after a change made elsewhere takes them away too, while the
// result files of the earlier run stay on disk. The output control window
// says the same: "The Image needs to be Calculated".

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "core/drawing/ObjectLists.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Vectors.h"
#include "gui/QuorinGlobals.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/ui/display/SimulationOutputPanel.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using display_test::C;

QStringList Matching(const QStringList& names, const char* part) {
  return names.filter(QString::fromLatin1(part));
}

int ImageCount(TDisplayObjectList* list) {
  int n = 0;
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->IsImage()) ++n;
  return n;
}

class OutdatedResults : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    open();
  }

  void TearDown() override { close(); }

  // The silicon file, copied into a folder of its own, in a display window.
  void open() {
    gAbort = false;
    mDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(mDir->isValid());
    const QString path = mDir->filePath("Si001.at");
    ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    mWindow = OpenInDisplayWindow(path);
    ASSERT_TRUE(mWindow);
    mSimulation = mWindow->GetSimulation();
    ASSERT_TRUE(mSimulation);
  }

  void close() {
    gAbort = false;
    gCurrentSimulation = nullptr;
    CloseAllDisplayWindows();
  }

  // Full Calculation from the Calculate menu.
  void calculate() { RunFullCalculation(mWindow); }

  // Calculated, with the exit waves shown beside the images.
  void calculateAndShowAll() {
    calculate();
    ASSERT_EQ(mSimulation->fStatus & (kStatusExitWaves | kStatusImages), kStatusExitWaves | kStatusImages);
    mWindow->setAutomaticErase(false);
    mWindow->DisplayExitWaves();
    const QStringList names = ShownImageNames(mWindow);
    ASSERT_FALSE(Matching(names, "Images").isEmpty()) << names.join(", ").toStdString();
    ASSERT_FALSE(Matching(names, "ExitWaves").isEmpty()) << names.join(", ").toStdString();
  }

  std::unique_ptr<QTemporaryDir> mDir;
  QPointer<TDisplayWindow> mWindow;
  TSimulation* mSimulation = nullptr;
};

}  // namespace

TEST_F(OutdatedResults, AParameterDialogTakesAwayTheResultsItOutdates) {
  const struct {
    const char* command;
    const char* field;
    const char* value;
    bool exitWavesStay;
  } cases[] = {
      {"eMic", "focusStart", "-400", true},       // the images only
      {"eSpc", "thicknessStart", "10.86", false},  // the exit waves and the images made from them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    calculateAndShowAll();
    AnswerNextModal([&c](QWidget* dialog) {
      TypeIntoField(dialog, c.field, c.value);
      static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(mWindow->handleCommand(int(FourCharCodeOf(c.command))));
    EXPECT_EQ(mSimulation->fStatus & kStatusImages, 0);
    const QStringList names = ShownImageNames(mWindow);
    EXPECT_TRUE(Matching(names, "Images").isEmpty()) << names.join(", ").toStdString();
    EXPECT_EQ(Matching(names, "ExitWaves").isEmpty(), !c.exitWavesStay) << names.join(", ").toStdString();

    // The output control window says what the window shows.
    KeepGlobal keepControl(gControlWindow);
    auto control = std::make_unique<TControlWindow>();
    gControlWindow = control.get();
    gCurrentSimulation = mSimulation;
    CapturingMessageSink sink;
    QTest::mousePress(control->findChild<QPushButton*>("image"), Qt::LeftButton);
    EXPECT_EQ(sink.messages(), QStringList{"The Image needs to be Calculated"});
    close();
    open();
  }
}

TEST_F(OutdatedResults, AStoppedRunTakesAwayResultsOutdatedElsewhere) {
  calculateAndShowAll();
  const QString images = mSimulation->ResultFilePath(".iout");
  const qint64 imageBytes = QFileInfo(images).size();
  ASSERT_GT(imageBytes, 0);
  // Another window sets a new thickness series: nothing of this window has
  // run yet, so the pictures are still there.
  TVector thickness{10.86, 21.72, 5.43};
  mSimulation->ChangeThickness(thickness);
  ASSERT_FALSE(ShownImageNames(mWindow).isEmpty());

  // Full Calculation, stopped in the multislice run once it has done a slice.
  CapturingMessageSink sink;
  bool stopped = false;
  EngineHooks hooks;
  hooks.handleEvents = [this, &stopped] {
    QCoreApplication::processEvents();
    if (!stopped && (mSimulation->fStatus & kStatusPotentials) && mSimulation->fCurrentSlice >= 1) {
      stopped = true;
      gAbort = true;
    }
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  calculate();
  SetEngineHooks(previous);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(sink.messages().contains("Calculation Canceled")) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(mSimulation->fStatus & (kStatusExitWaves | kStatusImages), 0);
  EXPECT_TRUE(ShownImageNames(mWindow).isEmpty()) << ShownImageNames(mWindow).join(", ").toStdString();
  // The files of the earlier run are as they were.
  EXPECT_EQ(QFileInfo(images).size(), imageBytes);
}

TEST_F(OutdatedResults, ResultsShownInTheSimulationDisplayWindowGoToo) {
  // A simulation display window beside the document's window (Shift), its
  // output panel working the output control window.
  InstallSimulationOutputPanelHandler();
  OpenSimulationWindowsFor(*mWindow, Qt::ShiftModifier);
  TSimulationDisplayWindow* beside = nullptr;
  for (TWindow* w : qWindowList)
    if (auto* s = qobject_cast<TSimulationDisplayWindow*>(w)) beside = s;
  ASSERT_TRUE(beside);
  calculate();
  ASSERT_TRUE(mSimulation->fStatus & kStatusImages);

  // The first image through the window's output panel, into its widget.
  KeepGlobal keepControl(gControlWindow);
  auto control = std::make_unique<TControlWindow>();
  gControlWindow = control.get();
  const ControlWindowPrompts kept = SetControlWindowPrompts({
      [](const char*, const char*, int& index, bool& all) {
        index = 1;
        all = false;
        return true;
      },
      [](const char*, int) { return 1; },
      [](short) { return short(0); },
  });
  auto panel = [beside](const char* name) { return beside->findChild<QToolButton*>(QString::fromLatin1(name)); };
  QTest::mouseClick(panel("image"), Qt::LeftButton);
  QTest::mouseClick(panel("display"), Qt::LeftButton);
  SetControlWindowPrompts(kept);
  TDisplayObjectList* shown = beside->displayWidget()->GetDisplayList();
  ASSERT_EQ(ImageCount(shown), 1);

  // A new focus, given from the simulation display window's menus.
  gFrontWindow = beside;
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "focusStart", "-400");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(beside->handleCommand(int(C("eMic"))));
  EXPECT_EQ(mSimulation->fStatus & kStatusImages, 0);
  EXPECT_EQ(ImageCount(beside->displayWidget()->GetDisplayList()), 0);
}
