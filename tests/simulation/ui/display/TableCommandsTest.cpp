// The tables and calculators of the structure display window, each opened
// by its command: scattering-factor options and tables, the reciprocal
// space and angle tables, the plane calculator and the angle search; and
// the application's own Show Scattering Factors without a document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>

#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/windows/AngleSearch.h"
#include "simulation/ui/windows/ReciprocalSpaceTables.h"
#include "simulation/ui/windows/ScatteringFactorTables.h"
#include "simulation/ui/windows/THKLCalculatorWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using display_test::C;

template <class W>
QList<W*> OpenWindows() {
  QList<W*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* w = dynamic_cast<W*>(widget)) found << w;
  return found;
}

template <class W>
W* NewWindow(const QList<W*>& before) {
  for (W* w : OpenWindows<W>())
    if (!before.contains(w)) return w;
  return nullptr;
}

bool CommandEnabled(TDisplayWindow* window, unsigned int code) {
  bool enabled = false;
  return window->GetCommandStatus(code, &enabled, nullptr) && enabled;
}

class TableCommands : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    mWindow = OpenInDisplayWindow(DisplayFixture("Si.at"));
    ASSERT_NE(mWindow, nullptr);
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (dynamic_cast<TTable*>(widget) || dynamic_cast<THKLCalculatorWindow*>(widget)) delete widget;
    CloseAllDisplayWindows();
  }
  TDisplayWindow* mWindow = nullptr;
};

TEST_F(TableCommands, ReciprocalSpaceTableAsksForGMaxAndIsTitledForTheWindow) {
  ASSERT_TRUE(CommandEnabled(mWindow, C("rstb")));
  const auto before = OpenWindows<TReciprocalSpaceTable>();
  AnswerNextModal([](QWidget* modal) {
    if (auto* field = modal->findChild<QLineEdit*>()) field->setText("1.0");
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
  });
  EXPECT_TRUE(mWindow->handleCommand(int(C("rstb"))));
  TReciprocalSpaceTable* table = NewWindow(before);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->windowTitle(), "Reciprocal Space Data for " + mWindow->windowTitle());
  EXPECT_TRUE(table->isVisible());
  for (const ReflectionRow& row : table->Rows()) ASSERT_LE(row.length, 1.0f);
  // Silicon at the document's 200 kV.
  EXPECT_NEAR(table->Wavelength(), 0.02508f, 1e-5f);
  SaveScreenshot(table, "reciprocal_space_table");
}

TEST_F(TableCommands, AngleTableAndPlaneCalculatorOpenForTheDocument) {
  const auto angleTables = OpenWindows<TReciprocalAngleTable>();
  ASSERT_TRUE(CommandEnabled(mWindow, C("angt")));
  EXPECT_TRUE(mWindow->handleCommand(int(C("angt"))));
  TReciprocalAngleTable* angles = NewWindow(angleTables);
  ASSERT_NE(angles, nullptr);
  EXPECT_EQ(angles->windowTitle(), "Angles Between Reflections for " + mWindow->windowTitle());
  EXPECT_EQ(angles->Count(), 64);
  SaveScreenshot(angles, "reciprocal_angle_table");

  const auto calculators = OpenWindows<THKLCalculatorWindow>();
  ASSERT_TRUE(CommandEnabled(mWindow, C("plcl")));
  EXPECT_TRUE(mWindow->handleCommand(int(C("plcl"))));
  THKLCalculatorWindow* calculator = NewWindow(calculators);
  ASSERT_NE(calculator, nullptr);
  EXPECT_EQ(calculator->windowTitle(), "Angle - Plane Calculator for " + mWindow->windowTitle());
  EXPECT_NE(calculator->Crystal(), mWindow->GetDataObject()->mCrystal);
  EXPECT_EQ(calculator->Pairs().size(), 4u);
}

TEST_F(TableCommands, AngleSearchRunsItsDialogAndShowsTheResult) {
  ASSERT_TRUE(CommandEnabled(mWindow, C("sran")));
  gCurrentSimulation = mWindow->GetDataObject()->mSimulation;
  const auto before = OpenWindows<TFindReciprocalAngleTable>();
  QString title;
  AnswerNextModal([&title](QWidget* modal) {
    title = modal->windowTitle();
    modal->findChild<QLineEdit*>("angle")->setText("70.53");
    modal->findChild<QLineEdit*>("angleToletanse")->setText("0.5");
    modal->findChild<QRadioButton*>("radioButton")->setChecked(true);
    qobject_cast<QDialog*>(modal)->accept();
  });
  EXPECT_TRUE(mWindow->handleCommand(int(C("sran"))));
  EXPECT_EQ(title, "Search for Reflections based on Angles");
  TFindReciprocalAngleTable* result = NewWindow(before);
  ASSERT_NE(result, nullptr);
  EXPECT_GT(result->RowCount(), 0);
  EXPECT_EQ(result->text(0, 0), "70.53");
  gSearchAngle = 45.0;
  gToleranceAngle = 5.0;
}

TEST_F(TableCommands, ScatteringFactorOptionsAndTables) {
  TQuorixDataObject* document = mWindow->GetDataObject();
  ASSERT_TRUE(CommandEnabled(mWindow, C("epar")));
  ASSERT_TRUE(CommandEnabled(mWindow, C("edpr")));
  const bool electron = document->mUseElectronScatteringParameters;
  QString title;
  AnswerNextModal([&title](QWidget* modal) {
    title = modal->windowTitle();
    modal->findChild<QRadioButton*>("electron")->click();
    qobject_cast<QDialog*>(modal)->accept();
  });
  EXPECT_TRUE(mWindow->handleCommand(int(C("epar"))));
  EXPECT_EQ(title, "Scattering Factors Options");
  EXPECT_TRUE(document->mUseElectronScatteringParameters);
  if (!electron) EXPECT_EQ(document->mCalculationState, 1);

  const auto before = OpenWindows<TElectronTable>();
  EXPECT_TRUE(mWindow->handleCommand(int(C("edpr"))));
  TElectronTable* table = NewWindow(before);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->NumberOfRows(), 1);
  SaveScreenshot(table, "electron_table_document");
  // Shown again, not built again.
  EXPECT_TRUE(mWindow->handleCommand(int(C("edpr"))));
  EXPECT_EQ(OpenWindows<TElectronTable>().size(), before.size() + 1);
}

TEST_F(TableCommands, TheSimulationWindowReachesThemThroughTheDocumentsDisplayWindow) {
  auto* simulationWindow = new TSimulationWindow(nullptr);
  simulationWindow->setSimulationObject(mWindow->GetDataObject());
  const auto before = OpenWindows<THKLCalculatorWindow>();
  bool enabled = false;
  EXPECT_TRUE(simulationWindow->GetCommandStatus(C("plcl"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(simulationWindow->handleCommand(int(C("plcl"))));
  THKLCalculatorWindow* calculator = NewWindow(before);
  ASSERT_NE(calculator, nullptr);
  EXPECT_EQ(calculator->Pairs().size(), 4u);
  delete simulationWindow;
}

TEST(ApplicationScatteringFactors, ShowsTheElementTablesWithoutADocument) {
  TQuorinApplication* app = TestApplication();
  EnsureStructureDisplayInstalled();
  // The program installs the simulation windows at start-up; the test does
  // what that does for this command.
  SetScatteringFactorTablesOpener([] { ShowAllScatteringFactorTables(); });
  CloseAllDisplayWindows();
  const auto electron = OpenWindows<TElectronTable>();
  const auto xray = OpenWindows<TXRayTable>();
  bool enabled = false;
  EXPECT_TRUE(app->GetCommandStatus(C("edpr"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  // The windows cascade from the start position, where the screen has room
  // for both tables side by side.
  const QPoint cascade = gWindowPosition;
  gWindowPosition = QPoint(160, 140);
  EXPECT_TRUE(app->handleCommand(int(C("edpr"))));
  gWindowPosition = cascade;
  TElectronTable* e = NewWindow(electron);
  TXRayTable* x = NewWindow(xray);
  ASSERT_TRUE(e && x);
  EXPECT_EQ(e->NumberOfRows(), 92);
  EXPECT_EQ(x->windowTitle(), "X-Ray Scattering Factors Parameter Fit");
  // With room on the screen the X-ray table opens beside the electron
  // table: cascaded below it, its title bar would cover the electron
  // table's column header.
  EXPECT_GT(x->frameGeometry().left(), e->frameGeometry().right());
  EXPECT_EQ(x->frameGeometry().top(), e->frameGeometry().top());
  EXPECT_TRUE(x->screen()->availableGeometry().contains(x->frameGeometry()));
  SaveScreenshot(x, "xray_table_elements");
  delete e;
  delete x;
}

}  // namespace
