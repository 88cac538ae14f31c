// The script class Simulation on a silicon [110] document shown in a
// structure display window: its parameter members act on the document's own
// simulation, its outputs are read back from the result files, its atoms
// are moved and relaxed, and close ends the value.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <string>

#include "gui/TWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "tests/script/ScriptHarness.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

class SimulationObject : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    InstallScriptSimulations();
    saved = gCurrentSimulation;
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath("Si110.at");
    ASSERT_TRUE(QFile::copy(DisplayFixture("Si.at"), path));
    window = OpenInDisplayWindow(path);
    ASSERT_NE(window, nullptr);
    simulation = window->GetSimulation();
    ASSERT_NE(simulation, nullptr);
  }
  void TearDown() override {
    CloseAllDisplayWindows();
    gCurrentSimulation = saved;
  }
  ScriptRunResult Run(const std::string& body) {
    return harness.Run("simulation s = GetSimulation(\"Si110\"); " + body);
  }
  // Runs the body and requires it to end normally.
  ScriptRunResult RunOk(const std::string& body) {
    ScriptRunResult r = Run(body);
    EXPECT_TRUE(r.ok) << r.messages.join("\n").toStdString();
    return r;
  }
  // The one script error the body ends with.
  QString Error(const std::string& body) {
    const ScriptRunResult r = Run(body);
    EXPECT_FALSE(r.ok) << body;
    return r.messages.size() == 1 ? r.messages[0] : r.messages.join(" | ");
  }

  QTemporaryDir folder;
  QString path;
  TDisplayWindow* window = nullptr;
  TSimulation* simulation = nullptr;
  TSimulation* saved = nullptr;
  ScriptHarness harness;
};

}  // namespace


struct ParameterCase {
  const char* what;
  const char* body;
  const char* expected;  // "name=text;..." as the script writes the numbers
};

const ParameterCase kParameterCases[] = {
    {"the member name in any case",
     "number a = s.getfocus(); number b = s.GetFocus(); number c = s.GETFOCUS(); number d = s.focus();",
     "a=-400;b=-400;c=-400;d=-400"},
    {"one focus", "s.setfocus(-500); number a = s.getstartfocus(); number b = s.getendfocus(); number c = s.getdeltafocus();",
     "a=-500;b=-500;c=0"},
    {"a series built part by part",
     "s.setstartthickness(50); s.setendthickness(150); s.setdeltathickness(50); s.setstartfocus(-400);"
     " s.setendfocus(-300); s.setdeltafocus(100); number w = s.getnumberofexitwaves(); number i = s.getnumberofimages();"
     " number t = s.getendthickness(); number p = s.getnumberofpotentials(); number n = s.getnumatoms();",
     "w=3;i=6;t=150;p=1;n=8"},
    {"the Laue-circle centre keeps the other index",
     "s.settilthk(1, 3); s.settiltk(2); number h; number k; s.gettilthk(h, k); s.settilth(-1);"
     " number h2 = s.gettilth(); number k2 = s.gettiltk();",
     "h=1;k=2;h2=-1;k2=2"},
    {"cs in mm", "s.setcs(1.2); number c = s.getcs();", "c=1.2000"},
    {"divergence in mrad", "s.setdivergence(0.5); number d = s.getdivergence();", "d=0.500000"},
    {"no phase plate: the shift stays 0", "s.setphaseshift(1); number p = s.getphaseshift();", "p=0"},
    {"the microscope handed out is a copy",
     "microscope m = s.getmicroscope(); m.setvoltage(100); number v = s.getvoltage(); number w = m.voltage();",
     "v=200;w=100"},
    {"lattice and specimen cell", "number a = s.getunitcella(); number al = s.getunitcellalpha(); number g = s.getgamma();",
     "a=5.4300;al=90;g=90"},
    {"a member that is none", "s.nosuch(1);", "!Error: nosuch is not a member function of class Simulation"},
    {"an out-argument must be a variable", "s.gettilthk(1, 2);", "!Error: Argument arg to gettilthk must be a variable"},
    {"a microscope is asked for by variable", "s.setmicroscope(5);",
     "!Error: Argument arg to setmicroscope must be a variable"},
    {"a variable that holds no microscope", "number m = 5; s.setmicroscope(m);",
     "!Error: setmicroscope must be called with a microscope variable"},
};

TEST_F(SimulationObject, ParameterMembers) {
  for (const ParameterCase& c : kParameterCases)
    ExpectScriptOutcome(c.what, (std::string("simulation s = GetSimulation(\"si110\"); ") + c.body).c_str(), c.expected);
}

// The members change the document's own simulation and its microscope.
TEST_F(SimulationObject, SettersReachTheDocumentsSimulation) {
  const ScriptRunResult r = harness.Run(
      "simulation s = GetCurrentSimulation(); s.setfocus(-500); s.setcs(1.2); s.setgmax(1.5);"
      " s.setouterapertureangle(10); number a = s.getapertureangle(); number b = s.getouterapertureangle();"
      " s.settilt(10, 30); number t = s.gettiltangle(); number d = s.gettiltdirection();");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_FLOAT_EQ(simulation->fFocusStart, -500.0f);
  EXPECT_FLOAT_EQ(simulation->fFocusEnd, -500.0f);
  EXPECT_FLOAT_EQ(simulation->fMicroscope->cs, 1.2e7f);
  EXPECT_FLOAT_EQ(simulation->fGMax, 1.5f);
  EXPECT_FLOAT_EQ(simulation->fSpecimen->mGMax, 1.5f);
  EXPECT_EQ(r["a"].re, r["b"].re);
  EXPECT_NEAR(r["a"].re, 10.0f, 1e-3);
  EXPECT_NEAR(r["t"].re, 10.0f, 1e-3);
  EXPECT_NEAR(r["d"].re, 30.0f, 1e-3);
}

TEST_F(SimulationObject, MembersWithoutOperationSayNotImplemented) {
  const ScriptRunResult r = RunOk("s.getxyzposition(1); s.setapertureangle(3); number after = 1;");
  ASSERT_EQ(r.messages.size(), 2);
  EXPECT_EQ(r.messages[0], "Function 'getxyzposition'not yet implemented");
  EXPECT_EQ(r["after"].text, "1");
}

// The 3-D potential is calculated with the g-max given, which the
// simulation gets back afterwards; the slice method is left as it was.
TEST_F(SimulationObject, ThreeDimensionalPotentialKeepsGMax) {
  const bool threeD = simulation->fUse3DPotential;
  const ScriptRunResult r = RunOk("image3d v = s.calculate3dpotential(1.5); number g = s.getgmax();");
  EXPECT_EQ(r["g"].text, "2");
  EXPECT_EQ(r["v"].type, IMAGE3D);
  EXPECT_EQ(r["v"].width, simulation->fNx);
  EXPECT_EQ(r["v"].height, simulation->fNy);
  EXPECT_GT(r["v"].depth, 0);
  EXPECT_EQ(r["v"].imageName, "3D Potential Si110");
  EXPECT_EQ(simulation->fUse3DPotential, threeD);
  EXPECT_FLOAT_EQ(simulation->fSpecimen->mGMax, 2.0f);
}
