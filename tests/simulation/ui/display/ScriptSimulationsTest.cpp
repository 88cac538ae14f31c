// What scripts reach of the simulations: the simulation of a structure
// display window by its document name, and simulations read from
// structure files, which become current and are kept (never leaked).
#include <gtest/gtest.h>

#include "script/interpreter/ScriptSimulations.h"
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
