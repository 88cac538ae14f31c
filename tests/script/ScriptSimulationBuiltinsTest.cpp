// The simulation builtins over the hooks the structure documents fill: the
// values refer to the document's own simulation, the file rules of
// OpenSimulation, the default thickness of PropagateWave and the
// calculation commands.
#include <gtest/gtest.h>

#include <QFile>

#include "image/TImage3D.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptSimulations.h"
#include "tests/script/ScriptHarness.h"

namespace {

class ScriptSimulationBuiltinsTest : public ::testing::Test {
protected:
  void SetUp() override { saved = GetScriptSimulationHooks(); }
  void TearDown() override { GetScriptSimulationHooks() = saved; }

  TScriptSimulationHooks saved;
  ScriptHarness harness;
  int first = 1, second = 2;  // stand-ins for two simulations
};

}  // namespace

TEST_F(ScriptSimulationBuiltinsTest, ValuesReferToTheDocumentsSimulation) {
  TScriptSimulationHooks& hooks = GetScriptSimulationHooks();
  void* current = &first;
  QString asked;
  hooks.current = [&] { return current; };
  hooks.find = [&](const QString& name) -> void* {
    asked = name;
    return name.compare("Si110", Qt::CaseInsensitive) == 0 ? &second : nullptr;
  };
  const ScriptRunResult r = harness.Run(
      "simulation s = GetCurrentSimulation(); simulation t = GetSimulation(\"si110\");"
      " simulation u = s; simulation none = GetSimulation(\"other\"); simulation w = GetSimulation(3);");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_TRUE(r["s"].hasObject);
  EXPECT_TRUE(r["t"].hasObject);
  EXPECT_TRUE(r["u"].hasObject);
  EXPECT_FALSE(r["none"].hasObject);
  EXPECT_FALSE(r["w"].hasObject);
  EXPECT_EQ(asked, "other");

  // No current simulation: no value, no error.
  current = nullptr;
  const ScriptRunResult empty = harness.Run("simulation s = GetCurrentSimulation();");
  ASSERT_TRUE(empty.ok);
  EXPECT_FALSE(empty["s"].hasObject);
}

TEST_F(ScriptSimulationBuiltinsTest, OpenSimulationChecksTheFile) {
  TemporaryScriptFolder folder;
  for (const char* name : {"si.at", "layers.LAY", "table.DAT", "notes.txt"}) {
    QFile f(folder.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x\n");
  }
  QStringList opened;
  GetScriptSimulationHooks().open = [&](const QString& path) -> void* {
    opened << path;
    return &first;
  };
  ExpectScriptOutcome("a bare name gets .at", "simulation s = OpenSimulation(\"si\"); number ok = 1;", "ok=1");
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], folder.filePath("si.at"));
  ExpectScriptOutcome("a suffix in capitals", "simulation s = OpenSimulation(\"layers.LAY\");", "");
  EXPECT_EQ(opened.size(), 2);

  struct Refusal {
    const char* what;
    const char* script;
    const char* expected;
  };
  const Refusal refusals[] = {
      {".DAT is no structure file", "simulation s = OpenSimulation(\"table.DAT\");",
       "!Error: Quorin only open structure files with extension '.at' and '.lay"},
      {".txt either", "simulation s = OpenSimulation(\"notes.txt\");",
       "!Error: Quorin only open structure files with extension '.at' and '.lay"},
      {"no argument", "simulation s = OpenSimulation();", "!Error: opensimulation must be called with nothing or a filename"},
      {"not a text", "simulation s = OpenSimulation(5);", "!Error: opensimulation must be called with a filename"},
  };
  for (const Refusal& c : refusals) ExpectScriptOutcome(c.what, c.script, c.expected);
  const ScriptRunResult missing = harness.Run("simulation s = OpenSimulation(\"absent.at\");");
  ASSERT_EQ(missing.messages.size(), 1);
  EXPECT_TRUE(missing.messages[0].contains("The file '" + folder.filePath("absent.at") + "' was not found"))
      << missing.messages[0].toStdString();
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(ScriptSimulationBuiltinsTest, PropagateWaveAndTheCalculateCommands) {
  TScriptSimulationHooks& hooks = GetScriptSimulationHooks();
  hooks.current = [&]() -> void* { return &first; };
  std::vector<float> thicknesses;
  hooks.propagate = [&](float t) {
    thicknesses.push_back(t);
    return new TImage3D(4, 4, 3, ComplexArraySpace, 90.0f);
  };
  ScriptApplicationHooks app = GetScriptApplicationHooks();
  const ScriptApplicationHooks savedApp = app;
  std::vector<unsigned> commands;
  bool take = true;
  app.handleCommand = [&](unsigned code) {
    commands.push_back(code);
    return take;
  };
  SetScriptApplicationHooks(app);
  const ScriptRunResult r = harness.Run(
      "image3d a = PropagateWave(); image3d b = PropagateWave(20); image3d c = PropagateWave(20, 30);"
      " number p = CalculatePotential(); number x = CalculateExitWave(); number i = CalculateImage();");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_EQ(thicknesses, std::vector<float>({100.0f, 20.0f, 100.0f}));
  EXPECT_EQ(r["a"].depth, 3);
  EXPECT_EQ(commands, std::vector<unsigned>({0x636C7070u, 0x636C7877u, 0x636C696Du}));  // clpp clxw clim
  EXPECT_EQ(r["i"].text, "1");
  take = false;
  ExpectScriptOutcome("nobody calculates", "number i = CalculateImage();", "i=0");
  SetScriptApplicationHooks(savedApp);
}
