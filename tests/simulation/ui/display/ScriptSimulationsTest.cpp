// What scripts reach of the simulations: the simulation of a structure
// display window by its document name, and simulations read from
// structure files, which become current and are kept (never leaked).
#include <gtest/gtest.h>

#include <cstring>

#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptSimulations.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

class ScriptSimulations : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    InstallScriptSimulations();
    saved = gCurrentSimulation;
  }
  void TearDown() override {
    gCurrentSimulation = saved;
    CloseAllDisplayWindows();
  }
  TSimulation* saved = nullptr;
};

}  // namespace

TEST_F(ScriptSimulations, WindowsAreFoundByDocumentNameInAnyCase) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetSimulation(), nullptr);
  const TScriptSimulationHooks& hooks = GetScriptSimulationHooks();
  EXPECT_EQ(hooks.find("sI"), window->GetSimulation()) << window->windowTitle().toStdString();
  EXPECT_EQ(hooks.find("Si.at"), nullptr);
  EXPECT_EQ(hooks.find("NaCl"), nullptr);
}

TEST_F(ScriptSimulations, ReadSimulationsBecomeCurrent) {
  const TScriptSimulationHooks& hooks = GetScriptSimulationHooks();
  void* opened = hooks.open(DisplayFixture("NaCl.at"));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened, gCurrentSimulation);
  EXPECT_EQ(hooks.current(), opened);
  EXPECT_EQ(static_cast<TSimulation*>(opened)->fDataObject != nullptr, true);
}

// Member calls change the document's own simulation, which the window shows.
TEST_F(ScriptSimulations, MembersChangeTheDocumentsOwnMicroscope) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_NE(window, nullptr);
  TSimulation* simulation = window->GetSimulation();
  TMicroscope* shared = simulation->fMicroscope;
  const char* script =
      "simulation s = GetSimulation(\"si\"); s.setcs(1.2); s.setdivergence(0.5);"
      " microscope m = s.getmicroscope(); m.setcs(3); m.setdelta(45); m.setvoltage(200);"
      " simulation t = GetSimulation(\"SI\"); t.setmicroscope(m); t.setouteraperture(0.7);";
  ASSERT_TRUE(ExecuteScript(script, long(std::strlen(script))));
  EXPECT_EQ(simulation->fMicroscope, shared);  // the same object, its parameters replaced
  EXPECT_FLOAT_EQ(shared->cs, 3.0e7f);
  EXPECT_FLOAT_EQ(shared->delta, 45.0f);
  EXPECT_FLOAT_EQ(shared->voltage, 200.0f);
  EXPECT_FLOAT_EQ(shared->divergence, 0.0005f);
  EXPECT_FLOAT_EQ(shared->outerAperture, 0.7f);

  // A value that is no microscope variable is refused; what ran before stays.
  const char* refused = "simulation s = GetSimulation(\"Si\"); s.setcs(1.2); s.setmicroscope(5);";
  EXPECT_FALSE(ExecuteScript(refused, long(std::strlen(refused))));
  EXPECT_FLOAT_EQ(shared->cs, 1.2e7f);
}
