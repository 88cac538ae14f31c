// The script class Simulation on a silicon [110] document shown in a
// structure display window: its parameter members act on the document's own
// simulation, its outputs are read back from the result files, its atoms
// are moved and relaxed, and close ends the value.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>

#include "core/progress/RunningCalculations.h"
#include "core/progress/EngineHooks.h"
#include "app/CommandDispatch.h"
#include "gui/TWindow.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/InterpreterState.h"
#include "crystal/Atoms.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/ImageWindowHooks.h"
#include "image/microscope/TMicroscope.h"
#include "image/ui/window/ImageWindows.h"
#include "image/microscope/TPhasePlate.h"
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

// After calculateall the outputs are those of the result files, read by
// numpy: the exit wave as calculated and as loaded (flipped to the display's
// order); the adjusted forms have the cell's aspect, tiled and zoomed.
TEST_F(SimulationObject, OutputsAreTheResultFilesRecords) {
  const ScriptRunResult r = RunOk(
      "s.setstartthickness(50); s.setendthickness(100); s.setdeltathickness(50); number ok = s.calculateall();"
      " number n = s.getnumberofexitwaves(); image w = s.exitwave(1); image l = s.loadexitwave(1);"
      " image g = s.getexitwave(1); image p = s.getexitwavephase(2, 3, 3, 0.5); image q = s.getexitwavephase(2);"
      " image m = s.getimage(1); image c = s.createimage(m);");
  ASSERT_EQ(r["ok"].text, "1");
  ASSERT_EQ(r["n"].text, "2");
  const int nx = simulation->fNx, ny = simulation->fNy;
  QTemporaryDir scratch;
  const std::vector<float> flipped = NumpyFlippedRecords(simulation->ResultFilePath(".mout"), scratch);
  if (flipped.empty()) GTEST_SKIP() << "numpy is missing";
  const size_t values = size_t(2 * nx * ny);
  ASSERT_GE(flipped.size(), 2 * values);
  const ScriptValueRecord& raw = r["w"];
  const ScriptValueRecord& loaded = r["l"];
  ASSERT_EQ(raw.width, nx);
  ASSERT_EQ(raw.height, ny);
  ASSERT_TRUE(raw.complex);
  ASSERT_EQ(loaded.pixels.size(), values);
  int differing = 0;
  for (int row = 0; row < ny; ++row)
    for (int i = 0; i < 2 * nx; ++i) {
      const float record = flipped[size_t(row) * 2 * nx + i];
      differing += loaded.pixels[size_t(row) * 2 * nx + i] != record;
      differing += raw.pixels[size_t((ny - row) % ny) * 2 * nx + i] != record;
    }
  EXPECT_EQ(differing, 0);

  // Equal sampling along x and y: the cell's aspect a : b.
  const float aspect = simulation->GetA() / simulation->GetB();
  EXPECT_EQ(r["g"].height, ny);
  EXPECT_NEAR(float(r["g"].width) / float(r["g"].height), aspect, 1.5f / float(ny));
  EXPECT_FALSE(r["q"].complex);
  EXPECT_NEAR(r["p"].width, 1.5 * r["q"].width, 1.0);
  EXPECT_NEAR(r["p"].height, 1.5 * r["q"].height, 1.0);

  EXPECT_EQ(r["c"].width, 512);
  EXPECT_EQ(r["c"].height, 512);
  EXPECT_EQ(r["c"].imageName, "Image 1");
}

struct OutputErrorCase {
  const char* what;
  const char* body;
  const char* message;
};

const OutputErrorCase kOutputErrors[] = {
    {"outputs count from 1", "s.getexitwave(0);", "Error: The Number Index starts at 1"},
    {"a negative number", "s.displaypotential(-3);", "Error: The Number Index starts at 1"},
    {"an exit wave past the last", "s.getexitwave(9);", "Error: The Exit Wave does not exist"},
    {"an image past the last", "s.displayimage(9);", "Error: The Image does not exist"},
    {"a wave must be complex", "image f = s.image(1); s.setexitwave(f);",
     "Error: The image to be used as a wave function is not complex"},
    {"a wave of the simulation's size", "compleximage z(16, 16); s.setexitwave(z);",
     "Error: The Simulation Dimensions (64 by 32) are different from the exit wave to set (16 by 16)"},
    {"a potential is an image", "s.setpotential(3);", "Error: The function 'SetPotential' is not called with an image"},
    {"createimage of a number", "s.createimage(3);", "Error: The function 'CreateImage' is not called with an image"},
    {"frequency images of reciprocal space only", "image w = s.exitwave(1); s.createfrequencyimage(w);",
     "Error: The function 'CreateFrequencyImage' must be called with a complex image in reciprocal space"},
    {"frequency images of complex images only", "image f = s.image(1); s.createfrequencyimage(f);",
     "Error: The function 'CreateFrequencyImage' must be called with a complex image"},
    {"a variable never given an image", "image none; s.createhkltable(none);",
     "Error: The function 'CreateHKLTable' is  called with an image that does not exist"},
};

TEST_F(SimulationObject, OutputMembersRefuseWhatTheyCannotUse) {
  ASSERT_TRUE(RunOk("number ok = s.calculateall();").ok);
  for (const OutputErrorCase& c : kOutputErrors) {
    const QString message = Error(c.body);
    EXPECT_TRUE(message.startsWith(c.message)) << c.what << ": " << message.toStdString();
  }
}

// Grids in reciprocal space on the simulation's cell; the microscope's
// lens function on the grid of a simulation argument.
TEST_F(SimulationObject, ReciprocalSpaceImagesUseTheCell) {
  const ScriptRunResult r = RunOk(
      "number ok = s.calculatepotential(); image l = s.lens(); image c = s.ctf(); image p = s.propagator(); microscope m = s.getmicroscope();"
      " image f = m.lensfunction(s); image3d v = s.propagatewave(20); s.setfocus(-500); image after = s.lens();");
  const int nx = simulation->fNx, ny = simulation->fNy;
  for (const char* name : {"l", "c", "p", "f"}) {
    EXPECT_EQ(r[name].width, nx) << name;
    EXPECT_EQ(r[name].height, ny) << name;
    EXPECT_EQ(r[name].calibrationUnit, 4) << name;
    EXPECT_TRUE(r[name].complex) << name;
  }
  // The script microscope's lens function on the simulation's grid is the
  // simulation's own lens.
  ASSERT_EQ(r["f"].pixels.size(), r["l"].pixels.size());
  int differing = 0;
  for (size_t i = 0; i < r["f"].pixels.size(); ++i) differing += std::fabs(r["f"].pixels[i] - r["l"].pixels[i]) > 1e-6f;
  EXPECT_EQ(differing, 0);
  EXPECT_NE(r["after"].pixels, r["l"].pixels);
  // Both transfer functions pass the zero frequency, at the centre, unchanged.
  for (const char* name : {"l", "c"}) {
    const size_t centre = 2 * (size_t(ny / 2) * size_t(nx) + size_t(nx / 2));
    EXPECT_NEAR(r[name].pixels[centre], 1.0f, 1e-5) << name;
    EXPECT_NEAR(r[name].pixels[centre + 1], 0.0f, 1e-5) << name;
  }
  EXPECT_GT(r["v"].depth, 1);
}

// Positions in Å and in cell fractions; an atom out of range is a line in
// the log and gives no value.
TEST_F(SimulationObject, AtomPositionsAndValues) {
  TSpecimen& specimen = *simulation->fSpecimen;
  const double a = specimen.mA;
  const ScriptRunResult r = RunOk(
      "s.setatomposition(1, 1.0, 2.0, 3.0); number x; number y; number z; s.getatomposition(1, x, y, z);"
      " vector p = s.getatomposition(1); s.setfractionalatomposition(2, 0.25, 1.5, -0.5);"
      " s.setatomposition(3, " + std::to_string(a + 0.5) + ", 0, 0); s.moveatom(4, -0.5, 0, 0);"
      " s.setatomdebyewallerfactor(\"Si\", 0.7); s.setatommeansquaredisplacement(5, 0.3); s.setatomoccupancy(6, 0.5);"
      " s.printatominfo(99); vector none = s.getatomposition(99); s.printatominfo(6);");
  EXPECT_NEAR(r["x"].re, 1.0f, 1e-5);
  EXPECT_NEAR(r["y"].re, 2.0f, 1e-5);
  EXPECT_NEAR(r["z"].re, 3.0f, 1e-5);
  EXPECT_TRUE(r["p"].hasObject);
  // No atom 99: the call gives no value, and none keeps its empty vector.
  EXPECT_EQ(r["none"].width, 0);
  const TAtom* atoms = specimen.mAtoms;
  // Fractions are stored as given, positions in Å wrapped into the cell.
  EXPECT_DOUBLE_EQ(atoms[1].x, 0.25);
  EXPECT_DOUBLE_EQ(atoms[1].y, 1.5);
  EXPECT_DOUBLE_EQ(atoms[1].z, -0.5);
  EXPECT_NEAR(atoms[2].x, 0.5 / a, 1e-6);
  EXPECT_GE(atoms[3].x, 0.0);
  EXPECT_LT(atoms[3].x, 1.0);
  EXPECT_FLOAT_EQ(float(atoms[0].debyeWaller), 0.7f);
  EXPECT_NEAR(atoms[4].debyeWaller, 0.2, 1e-6);
  EXPECT_DOUBLE_EQ(atoms[5].occupancy, 0.5);
  EXPECT_TRUE(r.log.contains("Atom with index 99 is out of range [1 - 8]\n")) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains("Atom # 6: Si [14]  pos = (")) << r.log.toStdString();
  EXPECT_TRUE(r.log.contains("dw = 0.7000; occ = 0.5000\n"));

  const QString wrongForm = Error("s.setatomposition(1, 2);");
  EXPECT_TRUE(wrongForm.contains("setatomposition")) << wrongForm.toStdString();
  const QString energy = Error("number e = s.tersoff(99);");
  EXPECT_TRUE(energy.startsWith("Error: tersoff: atom 99 is out of range [1 - 8]")) << energy.toStdString();
  // An atom number that is no number is named as given.
  const QString nan = Error("number x; number y; number z; s.getatomposition(sqrt(-1), x, y, z);");
  EXPECT_TRUE(nan.startsWith("Error: getatomposition: nan is not a finite number")) << nan.toStdString();
  const QString far = Error("s.printatominfo(1e10);");
  EXPECT_TRUE(far.startsWith("Error: printatominfo: 10000000000 lies outside the int range")) << far.toStdString();
  const QString count = Error("s.getatomposition(1, 2);");
  EXPECT_TRUE(count.startsWith("Error: Wrong number of arguments to 'void getatomposition")) << count.toStdString();
}

// A position no structure file holds (beyond 1e6 Å from the origin, or no
// number: an infinite Å position wraps to none) is refused by value and
// the atom stays where it was; a position at the bound is taken, and the
// saved cell opens again.
TEST_F(SimulationObject, APositionNoFileHoldsIsRefused) {
  const TAtom* atoms = simulation->fSpecimen->mAtoms;
  const double before[3] = {atoms[0].x, atoms[0].y, atoms[0].z};
  const double a = simulation->fSpecimen->mA;
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"s.setfractionalatomposition(1, 1e18, 0, 0);",
       "Error: setfractionalatomposition: the atom lies farther than 1e+06 Å from the origin (x = 5.43e+18 Å)"},
      {"vector p = s.getfractionalatomposition(1); p.set(2, -1e30); s.setfractionalatomposition(1, p);",
       "Error: setfractionalatomposition: the atom lies farther than 1e+06 Å from the origin (z = -7.67918e+30 Å)"},
      {"number big = 1e38 * 10; vector d = s.getatomposition(1); d.set(1, big); s.moveatom(1, d);",
       "Error: moveatom: the atom lies farther than 1e+06 Å from the origin ("},
      {"number big = 1e38 * 10; vector p = s.getatomposition(1); p.set(0, big); s.setatomposition(1, p);",
       "Error: setatomposition: the atom lies farther than 1e+06 Å from the origin ("},
      // Cartesian positions and moves far beyond the bound, which wrap to
      // some place in the cell.
      {"s.setatomposition(1, 1e12, 0, 0);",
       "Error: setatomposition: the atom lies farther than 1e+06 Å from the origin (x = 1e+12 Å)"},
      {"s.moveatom(1, 1e18, 0, 0);", "Error: moveatom: the atom lies farther than 1e+06 Å from the origin (x = 1e+18 Å)"},
      {"s.moveatom(1, 0, 0, 1e7);", "Error: moveatom: the atom lies farther than 1e+06 Å from the origin (z = 1e+07 Å)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const QString error = Error(c.body);
    EXPECT_TRUE(error.startsWith(QString::fromStdString(c.message))) << error.toStdString();
    EXPECT_EQ(atoms[0].x, before[0]);
    EXPECT_EQ(atoms[0].y, before[1]);
    EXPECT_EQ(atoms[0].z, before[2]);
  }
  const double reach = std::floor(0.999999 * kFarthestSite / a);
  RunOk("s.setfractionalatomposition(1, " + std::to_string(reach) + ", 0, 0); s.save(\"far.at\");");
  QFile saved(folder.filePath("far.at"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  QByteArray text = saved.readAll();
  TQuorixDataRec back;
  ASSERT_TRUE(ReadStructureText(text.data(), back, StructureTextReader::Document));
  bool found = false;
  for (int i = 0; i < back.numAtoms; ++i) found = found || float(back.atoms[i].x) == float(reach);
  EXPECT_TRUE(found);
}

// A cell without volume, which no structure file holds, is refused where a
// script makes it; the cell stays as it was.
TEST_F(SimulationObject, ACellOrSeriesNoFileHoldsIsRefused) {
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"s.setunitcellalpha(100); s.setunitcellbeta(100); s.setunitcellgamma(170);",
       "Error: setunitcellgamma: Alpha = 100°, Beta = 100° and Gamma = 170° close no cell"},
      {"s.setunitcellalpha(60); s.setunitcellbeta(60); s.setunitcellgamma(130);",
       "Error: setunitcellgamma: Alpha = 60°, Beta = 60° and Gamma = 130° close no cell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const QString error = Error(c.body);
    EXPECT_TRUE(error.startsWith(QString::fromStdString(c.message))) << error.toStdString();
  }
  EXPECT_FLOAT_EQ(simulation->GetLatticeParameterGamma(), 90.0f);
  // A cell that closes is taken, and the saved file opens again.
  RunOk("s.setunitcellalpha(60); s.setunitcellbeta(60); s.setunitcellgamma(60); s.setthickness(20); "
        "s.setendthickness(40); s.save(\"skew.at\");");
  QFile saved(folder.filePath("skew.at"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  QByteArray text = saved.readAll();
  TQuorixDataRec back;
  ASSERT_TRUE(ReadStructureText(text.data(), back, StructureTextReader::Document));
  EXPECT_FLOAT_EQ(simulation->GetLatticeParameterGamma(), 60.0f);
}

// Each thickness setter checks the value it sets, so the two ends of a
// series are set in either order whatever series the file stored; a series
// that still ends below its begin is refused by the run.
TEST_F(SimulationObject, ThicknessEndsAreSetInEitherOrderAndARunRefusesAReversedSeries) {
  const ScriptRunResult either = RunOk(
      "s.setthickness(100); s.setendthickness(27.155); s.setstartthickness(5.431); s.setdeltathickness(5.431);"
      " number n = s.getnumberofexitwaves(); s.setthickness(10.862); s.setstartthickness(100);"
      " number b = s.getstartthickness(); number e = s.getendthickness();");
  EXPECT_EQ(either["n"].text, "5");
  EXPECT_EQ(either["b"].text, "100");
  EXPECT_EQ(either["e"].text, "10.8620");

  const ScriptRunResult reversed = Run(
      "s.setthickness(10.862); s.setdeltathickness(5.431); s.setstartthickness(100); number all = s.calculateall();");
  ASSERT_TRUE(reversed.ok) << reversed.messages.join("\n").toStdString();
  EXPECT_EQ(reversed["all"].text, "0");
  EXPECT_TRUE(reversed.messages.contains(
      "Final Thickness = 10.862 Å is below Beg. Thickness = 100 Å: the exit waves were not calculated"))
      << reversed.messages.join("\n").toStdString();
}

// A zone whose projected cell is narrower than the sampling (Si [99 0 1]:
// 5.43 / 99 = 0.0548 Å against 1 / (4 x 2) = 0.125 Å) is refused by name
// before a grid is made; [10 0 1] (0.54 Å) is calculated.
TEST_F(SimulationObject, APotentialOfACellNarrowerThanTheSamplingIsRefused) {
  const ScriptRunResult narrow = Run("s.setzoneaxis(99, 0, 1); number ok = s.calculatepotential();");
  EXPECT_TRUE(narrow.messages.join(" | ").contains(
      "The potential cannot be calculated: the projected cell is 0.0548 Å wide along "))
      << narrow.messages.join(" | ").toStdString();
  EXPECT_TRUE(narrow.messages.join(" | ").contains("narrower than the sampling of 0.125 Å at g-max 2 1/Å"));
  const ScriptRunResult wide = RunOk("s.setzoneaxis(10, 0, 1); number ok = s.calculatepotential();");
  EXPECT_FALSE(wide.messages.join(" | ").contains("narrower")) << wide.messages.join(" | ").toStdString();
}

// A Si-O pair relaxes to the bond length the script gives and is written
// beside the document as "-refined", opened in a window of its own.
TEST_F(SimulationObject, LennardJonesRelaxationOfADimerIsWritten) {
  const QString dimerPath = folder.filePath("dimer.at");
  {
    QFile file(dimerPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("Dimer\n1\n12.000000 12.000000 12.000000 90.000000 90.000000 90.000000\n2.000000\n0 0 1\n1 1\n2 2\n"
               "1 Si 0.400000 0.500000 0.500000 0.450000 1.000000\n"
               "2 O 0.560000 0.500000 0.500000 0.450000 1.000000\n"
               "\"JEM 2100F\" 0.5000 40.00 0.1000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
               "200.000000\n0.000000 0.000000\n100.000000\nno\n\n-400.000000\n2.000000\n"
               " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n");
  }
  TDisplayWindow* dimerWindow = OpenInDisplayWindow(dimerPath);
  ASSERT_NE(dimerWindow, nullptr);
  TSpecimen& specimen = *dimerWindow->GetSimulation()->fSpecimen;
  ASSERT_EQ(specimen.mNumAtoms, 2);
  const ScriptRunResult r = harness.Run(
      "simulation d = GetSimulation(\"dimer\"); d.setbondlength(\"Si\", \"O\", 1.7); number before = d.lennardjonespotential();"
      " d.optimizelennardjones(1); number after = d.lennardjonespotential(); number one = d.lennardjonespotential(1);");
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_LT(r["after"].re, r["before"].re);
  EXPECT_NEAR(r["after"].re, -0.345f, 1e-3);
  const double dx = (specimen.mAtoms[1].x - specimen.mAtoms[0].x) * specimen.mA;
  EXPECT_NEAR(std::fabs(dx), 1.7, 1e-3);
  const QString refined = folder.filePath("dimer-refined.at");
  ASSERT_TRUE(QFileInfo::exists(refined));
  TDisplayWindow* shown = nullptr;
  for (TWindow* w : qWindowList)
    if (auto* d = qobject_cast<TDisplayWindow*>(w); d && d->windowTitle() == "Simulation: dimer-refined") shown = d;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetSimulation()->fSpecimen->mNumAtoms, 2);

  // Arguments of other kinds are a line in the log; the script goes on.
  const ScriptRunResult wrong =
      harness.Run("simulation d = GetSimulation(\"dimer\"); d.setbondlength(\"Si\", 2); number ok = 1;");
  EXPECT_EQ(wrong["ok"].text, "1");
  EXPECT_TRUE(wrong.log.contains("Argument types of parameters (string,string,number [,number]) do not match\n"));
}

// close ends the value and every other value of that simulation, and
// closes its window; later calls name the value.
TEST_F(SimulationObject, CloseEndsTheValue) {
  QPointer<TDisplayWindow> shown(window);
  const QString message = Error("simulation t = s; s.close(); number f = t.getfocus();");
  EXPECT_TRUE(message.startsWith("Error: The simulation t does not exist")) << message.toStdString();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown.isNull() || !shown->isVisible());
  EXPECT_EQ(gCurrentSimulation, nullptr);
}

// A simulation a script reads goes to the window display gives it, which
// frees it with its document; one closed unseen is freed by close.
TEST_F(SimulationObject, OpenedSimulationsAreShownOrFreed) {
  const QString nacl = folder.filePath("NaCl.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("NaCl.at"), nacl));
  const std::string open = "simulation o = OpenSimulation(\"" + nacl.toStdString() + "\"); ";
  const ScriptRunResult shown = harness.Run(open + "o.setfocus(-700); o.display(); number f = o.getfocus();");
  ASSERT_TRUE(shown.ok) << shown.messages.join("\n").toStdString();
  TDisplayWindow* naclWindow = nullptr;
  for (TWindow* w : qWindowList)
    if (auto* d = qobject_cast<TDisplayWindow*>(w); d && d->windowTitle() == "Simulation: NaCl") naclWindow = d;
  ASSERT_NE(naclWindow, nullptr);
  EXPECT_FLOAT_EQ(naclWindow->GetSimulation()->fFocusStart, -700.0f);

  const ScriptRunResult closed = harness.Run(open + "o.close(); simulation p = o;");
  ASSERT_TRUE(closed.ok) << closed.messages.join("\n").toStdString();
  EXPECT_FALSE(closed["p"].hasObject);
  EXPECT_EQ(gCurrentSimulation, nullptr);

  const QString none = Error(open + "o.close(); o.display();");
  EXPECT_TRUE(none.startsWith("Error: The simulation o does not exist")) << none.toStdString();
}

// The user closes the structure window while the script waits (its title
// bar's box, Ctrl+W; it asks nothing): the window frees the document and its
// simulation. The script's next use of a value of that simulation, taken
// from the window, copied, or read by the script and shown, ends the run
// naming the value.
TEST_F(SimulationObject, AStructureWindowClosedDuringARunEndsItsValues) {
  const QString nacl = folder.filePath("NaCl.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("NaCl.at"), nacl));
  const std::string opened =
      "simulation s = OpenSimulation(\"" + nacl.toStdString() + "\"); s.display(); number a = s.getnumatoms(); ";
  struct Case {
    const char* what;
    std::string script;  // the window closes by its Delay at the latest
    const char* shown;   // the window whose showing the close waits for
    const char* error;
  };
  const Case cases[] = {
      {"a value taken from the window", "simulation s = GetSimulation(\"Si110\"); number a = s.getnumatoms();"
                                        " Delay(3); number b = s.getnumatoms();",
       "Simulation: Si110", "Error: The simulation s does not exist"},
      {"a copy of it", "simulation s = GetSimulation(\"Si110\"); simulation t = s; Delay(3); t.setfocus(-300);",
       "Simulation: Si110", "Error: The simulation t does not exist"},
      {"after a calculation", "simulation s = GetSimulation(\"Si110\"); number ok = s.calculatepotential(1);"
                              " Delay(3); ok = s.calculatepotential();",
       "Simulation: Si110", "Error: The simulation s does not exist"},
      {"a simulation the script read and showed", opened + "Delay(3); number b = s.getnumatoms();",
       "Simulation: NaCl", "Error: The simulation s does not exist"},
      {"a parameter given a value that lost its simulation",
       "wait(simulation q) { number b = q.getnumatoms(); }\n"
       "main() { simulation s = GetSimulation(\"Si110\"); number a = s.getnumatoms(); Delay(3); wait(s); }",
       "Simulation: Si110", "Error: The simulation q does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every structure window closes at the first events after the case's
    // own is shown (on a loaded machine the script's reading may outlast
    // any fixed wait).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, &c] {
      bool shown = false;
      for (TWindow* w : qWindowList) shown |= qobject_cast<TDisplayWindow*>(w) && w->windowTitle() == c.shown;
      if (!shown) return;
      poll.stop();
      ForEachOpenWindow(qWindowList, [](TWindow* w) {
        if (qobject_cast<TDisplayWindow*>(w)) w->close();
      });
    });
    poll.start(5);
    const ScriptRunResult r = harness.Run(c.script);
    EXPECT_FALSE(r.ok);
    const QString message = r.messages.join(" | ");
    EXPECT_TRUE(message.startsWith(c.error)) << message.toStdString();
    EXPECT_EQ(gCurrentSimulation, nullptr);
    bool displayLeft = false;
    for (TWindow* w : qWindowList) displayLeft |= qobject_cast<TDisplayWindow*>(w) != nullptr;
    EXPECT_FALSE(displayLeft);
    window = OpenInDisplayWindow(path);
    ASSERT_NE(window, nullptr);
  }
}

// A structure window closed at an event pass of a script's calculation:
// the calculation stops, the window goes once the calculation has returned,
// and the next use of the simulation ends the run by its name.
TEST_F(SimulationObject, AStructureWindowClosedUnderACalculationStopsItAndTheNextUseEndsTheRun) {
  bool closed = false;
  EngineHooks hooks = SetEngineHooks(EngineHooks{});
  const EngineHooks previous = hooks;
  hooks.handleEvents = [&closed] {
    if (!closed && CalculationRunning()) {
      closed = true;
      ForEachOpenWindow(qWindowList, [](TWindow* w) {
        if (qobject_cast<TDisplayWindow*>(w)) w->close();
      });
    }
    HandleInterfaceEvents();
  };
  SetEngineHooks(hooks);
  const ScriptRunResult r = harness.Run(
      "simulation s = GetSimulation(\"Si110\"); s.setthickness(500); number ok = s.calculatepotential();"
      " number first = s.calculateexitwave(); s.setthickness(10.862); ok = s.calculateexitwave();");
  SetEngineHooks(previous);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(r.ok);
  const QString message = r.messages.join(" | ");
  EXPECT_NE(message.indexOf("Error: The simulation s does not exist"), -1) << message.toStdString();
  bool displayLeft = false;
  for (TWindow* w : qWindowList) displayLeft |= qobject_cast<TDisplayWindow*>(w) != nullptr;
  EXPECT_FALSE(displayLeft);
  window = OpenInDisplayWindow(path);
  ASSERT_NE(window, nullptr);
}

// Another work's calculation of the document (a menu run, the close
// question) holds it: a script's members and builtins on it (the reading
// ones too: the run replaces what they read) end the run by the window's
// name and leave it as it was; the crystal held by a bond search counts too.
TEST_F(SimulationObject, MembersOnADocumentAnotherWorkCalculatesAreRefusedByName) {
  const char* const bodies[] = {"s.setthickness(50);", "number ok = s.calculateexitwave();",
                                "number ok = s.calculatepotential();", "image3d v = PropagateWave(50);",
                                "number t = s.getthickness();"};
  const float thickness = simulation->fThicknessEnd;
  const int status = simulation->fStatus;
  for (const void* owner : {static_cast<const void*>(window->GetDataObject()),
                            static_cast<const void*>(window->GetDataObject()->mCrystal)}) {
    const CalculationScope other(owner, QStringLiteral("the calculation of \"Simulation: Si110\""));
    for (const char* body : bodies) {
      SCOPED_TRACE(body);
      const QString error = Error(body);
      EXPECT_TRUE(error.startsWith("Error: \"Simulation: Si110\" is being calculated")) << error.toStdString();
    }
  }
  EXPECT_EQ(simulation->fThicknessEnd, thickness);
  EXPECT_EQ(simulation->fStatus, status);
  // Once it has ended the same members go through.
  RunOk("s.setthickness(10.862); number ok = s.calculatepotential();");
}

// The calculation builtins run the front structure window's commands.
TEST_F(SimulationObject, CalculateBuiltinsNeedAStructureWindow) {
  const ScriptApplicationHooks saved = GetScriptApplicationHooks();
  ScriptApplicationHooks hooks = saved;
  hooks.handleCommand = HandleQuorinCommand;  // as the application installs it
  SetScriptApplicationHooks(hooks);
  window->activateWindow();
  const ScriptRunResult withWindow = harness.Run("number i = CalculateImage();");
  EXPECT_EQ(withWindow["i"].text, "1") << withWindow.messages.join("\n").toStdString();
  CloseAllDisplayWindows();
  const ScriptRunResult without = harness.Run("number i = CalculateImage();");
  EXPECT_EQ(without["i"].text, "0") << without.messages.join("\n").toStdString();
  SetScriptApplicationHooks(saved);
}

// The diffraction data of an exit wave: a rendered pattern of the size
// asked, and a reflection table window titled after the image.
TEST_F(SimulationObject, FrequencyImagesAndReflectionTablesOfAWave) {
  const ScriptRunResult r = RunOk(
      "number ok = s.calculateall(); image w = s.exitwave(1); image f = fft(w); f.setname(\"spectrum\");"
      " image d = s.createfrequencyimage(f, 128); s.createhkltable(f); image none = s.createimage();");
  EXPECT_EQ(r["d"].width, 128);
  EXPECT_EQ(r["d"].height, 128);
  EXPECT_FALSE(r["none"].hasObject);
  bool table = false;
  for (TWindow* w : qWindowList)
    if (w && w->windowTitle() == "HKL Table of spectrum") table = true, w->close();
  EXPECT_TRUE(table);
}

// save writes the specimen cell beside the document; the document's own
// file is never replaced.
TEST_F(SimulationObject, SaveWritesBesideTheDocument) {
  const QByteArray before = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  RunOk("s.setatomposition(1, 1, 1, 1); s.save(\"cell.at\"); s.save(\"Si110.at\");");
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("cell.at")));
  QFile own(path);
  ASSERT_TRUE(own.open(QIODevice::ReadOnly));
  EXPECT_EQ(own.readAll(), before);
}

// A value the simulation cannot use is refused when it is set, naming it,
// and leaves the simulation as it was: thicknesses, cell edges and angles,
// g-max, vibration and Debye-Waller amplitudes, the voltage, and numbers
// that are not finite wherever a number is set.
TEST_F(SimulationObject, SettersRefuseValuesTheSimulationCannotUse) {
  const struct {
    const char* call;
    const char* message;
  } cases[] = {
      {"s.setthickness(-50);", "setthickness: -50 is not a valid thickness"},
      {"s.setthickness(sqrt(-1));", "setthickness: nan is not a valid thickness"},
      {"s.setendthickness(1e999);", "setendthickness: inf is not a valid thickness"},
      {"s.setstartthickness(-0.5);", "setstartthickness: -0.5 is not a valid thickness"},
      {"s.setdeltathickness(-10);", "setdeltathickness: -10 is not a valid thickness increment"},
      {"s.setunitcella(0);", "setunitcella: 0 is not a valid cell edge"},
      {"s.setunitcellc(-5.43);", "setunitcellc: -5.43 is not a valid cell edge"},
      {"s.setunitcellb(sqrt(-1));", "setunitcellb: nan is not a valid cell edge"},
      {"s.setunitcellgamma(180);", "setunitcellgamma: 180 is not a valid cell angle"},
      {"s.setunitcellalpha(0);", "setunitcellalpha: 0 is not a valid cell angle"},
      {"s.setgmax(0);", "setgmax: 0 is not a valid g-max"},
      {"s.setgmax(-2);", "setgmax: -2 is not a valid g-max"},
      {"s.setgmax(1e999);", "setgmax: inf is not a valid g-max"},
      {"s.setvibrationx(-0.1);", "setvibrationx: -0.1 is not a valid vibration"},
      {"s.setvibration(0.1, sqrt(-1));", "setvibration: nan is not a valid vibration"},
      {"s.setatomdebyewallerfactor(1, -0.5);", "setatomdebyewallerfactor: -0.5 is not a valid Debye-Waller factor"},
      {"s.setatommeansquaredisplacement(\"Si\", 1e999);",
       "setatommeansquaredisplacement: inf is not a valid mean square displacement"},
      {"s.setvoltage(0);", "setvoltage: 0 is not a valid voltage"},
      {"s.setvoltage(-300);", "setvoltage: -300 is not a valid voltage"},
      {"s.setvoltage(sqrt(-1));", "setvoltage: nan is not a valid voltage"},
      {"s.setdelta(-30);", "setdelta: -30 is not a valid focus spread"},
      {"s.setdivergence(-0.2);", "setdivergence: -0.2 is not a valid divergence"},
      {"s.setfocus(1e999);", "setfocus: inf is not a valid focus"},
      {"s.setcs(sqrt(-1));", "setcs: nan is not a valid number"},
      {"s.settilt(sqrt(-1), 0);", "settilt: nan is not a valid number"},
      {"s.setzoneaxis(1, sqrt(-1), 0);", "setzoneaxis: nan is not a valid number"},
      {"s.setzoneaxis(0, 0, 0);", "setzoneaxis: the zone axis cannot be [0 0 0]"},
      {"s.disturb(1e12);",
       "disturb: a displacement of 1e+12 Å takes the atoms farther than 1e+06 Å from the origin"},
      {"s.disturb(-1);", "disturb: -1 is not a valid displacement"},
      {"s.setbondlength(\"Si\", \"Si\", sqrt(-1));", "setbondlength: nan is not a valid bond length"},
      {"s.setbondlength(\"Si\", \"Si\", 0);", "setbondlength: 0 is not a valid bond length"},
      {"s.setbondlength(\"Si\", \"Si\", 2.35, 1e999);", "setbondlength: inf is not a valid number"},
      // A centre no tilt reaches, as the dialogs refuse it.
      {"s.settilthk(999, 0);", "settilthk: Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000, within "
                               "reach of the Ewald sphere)"},
      {"s.settiltk(-999);", "settiltk: Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000, within reach "
                            "of the Ewald sphere)"},
      {"s.setbeamtilthk(999, 0);", "setbeamtilthk: Improper Value for Center of Optic Axis (allowed: -1000 to 1000, "
                                   "within reach of the Ewald sphere)"},
      {"s.setaperturecenterhk(0, 999);", "setaperturecenterhk: Improper Value for Center of Aperture (allowed: -1000 "
                                         "to 1000, within reach of the Ewald sphere)"},
      {"s.setopticaxishk(1500, 0);", "setopticaxishk: Improper Value for Center of Optic Axis (allowed: -1000 to 1000)"},
  };
  const float thickness = simulation->fThicknessEnd, gMax = simulation->fGMax, voltage = simulation->fMicroscope->voltage;
  const float a = simulation->GetLatticeParameterA(), dw = float(simulation->fSpecimen->mAtoms[0].debyeWaller);
  const TVector zone = simulation->fSpecimen->mZoneAxis;
  const double x = simulation->fSpecimen->mAtoms[0].x;
  const size_t bonds = simulation->fSpecimen->mBondLengths.size();
  const TVector tilt = simulation->fSpecimen->mCrystalTilt;
  const TMicroscope lens(simulation->fMicroscope);
  for (const auto& c : cases) {
    const QString message = Error(c.call);
    EXPECT_TRUE(message.startsWith(QString("Error: ") + c.message + " in line")) << c.call << " -> " << message.toStdString();
  }
  EXPECT_EQ(simulation->fThicknessEnd, thickness);
  EXPECT_EQ(simulation->fGMax, gMax);
  EXPECT_EQ(simulation->fMicroscope->voltage, voltage);
  EXPECT_EQ(simulation->GetLatticeParameterA(), a);
  EXPECT_EQ(float(simulation->fSpecimen->mAtoms[0].debyeWaller), dw);
  EXPECT_EQ(simulation->fSpecimen->mZoneAxis.x, zone.x);
  EXPECT_EQ(simulation->fSpecimen->mZoneAxis.y, zone.y);
  EXPECT_EQ(simulation->fSpecimen->mZoneAxis.z, zone.z);
  EXPECT_EQ(simulation->fSpecimen->mAtoms[0].x, x);
  EXPECT_EQ(simulation->fSpecimen->mBondLengths.size(), bonds);
  EXPECT_EQ(simulation->fSpecimen->mCrystalTilt, tilt);
  EXPECT_EQ(simulation->fCrystalTilt, tilt);
  EXPECT_EQ(simulation->fMicroscope->opticAxisH, lens.opticAxisH);
  EXPECT_EQ(simulation->fMicroscope->apertureK, lens.apertureK);
  // Values at their edge are taken: no thickness increment, a still specimen.
  RunOk("s.setdeltathickness(0); s.setvibration(0, 0); s.setatomdebyewallerfactor(\"Si\", 0); s.setdelta(0);");
}

// The results of a run that failed are gone for the script: image(n) and
// exitwave(n) end the run instead of reading the files an earlier run left
// under the structure's name, and a calculation that failed gives 0. A good
// run afterwards gives the first run's image again.
TEST_F(SimulationObject, AFailedRunLeavesNoResultsBehind) {
  const ScriptRunResult first =
      RunOk("s.setthickness(54.31); number p = s.calculatepotential(); number x = s.calculateexitwave();"
            " number i = s.calculateimage(); image a = s.image(1);");
  ASSERT_EQ(first["i"].text, "1");
  ASSERT_FALSE(first["a"].pixels.empty());

  // Beyond the slices one run can calculate: refused by the exit wave.
  const ScriptRunResult refused =
      Run("s.setthickness(1e9); number r = s.calculateexitwave(); number q = s.calculateimage();");
  ASSERT_TRUE(refused.ok) << refused.messages.join("\n").toStdString();
  EXPECT_EQ(refused["r"].text, "0");
  EXPECT_EQ(refused["q"].text, "0");
  EXPECT_TRUE(refused.messages.contains("The Exit Wave needs to be Calculated")) << refused.messages.join("\n").toStdString();
  EXPECT_TRUE(Error("image b = s.image(1);").startsWith("Error: The Image does not exist")) << "the earlier image";
  EXPECT_TRUE(Error("image w = s.exitwave(1);").startsWith("Error: The Exit Wave does not exist"));
  EXPECT_TRUE(Error("image g = s.getimage(1);").startsWith("Error: The Image does not exist"));

  // A negative thickness that reached the simulation without the setter
  // (a file, a dialog of old) is refused by the run too.
  TVector negative{-50.0, -50.0, 0.0, 0.0};
  simulation->ChangeThickness(negative);
  const ScriptRunResult negativeRun = Run("number r = s.calculateexitwave(); number all = s.calculateall();");
  EXPECT_EQ(negativeRun["r"].text, "0");
  EXPECT_EQ(negativeRun["all"].text, "0");
  EXPECT_TRUE(negativeRun.messages.contains(
      "The thickness of -50.00 A is no thickness a run can calculate: the exit waves were not calculated"))
      << negativeRun.messages.join("\n").toStdString();
  EXPECT_TRUE(Error("image b = s.image(1);").startsWith("Error: The Image does not exist"));

  // A value refused when set, then a good run: the first image again.
  EXPECT_FALSE(Run("s.setthickness(-50);").ok);
  const ScriptRunResult again = RunOk(
      "s.setthickness(54.31); number x = s.calculateexitwave(); number i = s.calculateimage(); image c = s.image(1);");
  EXPECT_EQ(again["x"].text, "1");
  EXPECT_EQ(again["c"].pixels, first["a"].pixels);
  // Images of a new focus need the image calculation again.
  EXPECT_TRUE(Error("s.setfocus(-500); image d = s.image(1);").startsWith("Error: The Image does not exist"));
  // A wave the script stores is the exit wave from then on: images are made
  // from it after a failed run too.
  const ScriptRunResult stored = RunOk(
      "image w = s.exitwave(1); s.setthickness(1e9); number r = s.calculateexitwave(); s.setthickness(54.31);"
      " s.setexitwave(w); image back = s.exitwave(1); number i = s.calculateimage();");
  EXPECT_EQ(stored["r"].text, "0");
  EXPECT_EQ(stored["i"].text, "1");
  EXPECT_TRUE(stored["back"].hasObject);
}

// Two simulations of one structure write the same result files beside it.
// Each reads back only its own run's results: the first one's image is the
// one it gives alone, and once the second run has replaced the files, the
// first says so instead of handing back the second's image, and makes no
// images of the second's exit waves. A script's simulation and the
// structure window's of the same file keep theirs in the same way.
TEST_F(SimulationObject, SimulationsOfOneFileReadOnlyTheirOwnResults) {
  const std::string file = path.toStdString();
  const std::string open =
      "simulation s1 = OpenSimulation(\"" + file + "\"); simulation s2 = OpenSimulation(\"" + file + "\");"
      " s1.setthickness(10.862); s2.setthickness(54.31);";
  const std::string first = " number p1 = s1.calculatepotential(); number x1 = s1.calculateexitwave();"
                            " number i1 = s1.calculateimage(); image a1 = s1.image(1);";
  const std::string second = " number p2 = s2.calculatepotential(); number x2 = s2.calculateexitwave();"
                             " number i2 = s2.calculateimage(); image a2 = s2.image(1);";
  const ScriptRunResult alone = harness.Run(open + first);
  ASSERT_TRUE(alone.ok) << alone.messages.join("\n").toStdString();
  ASSERT_FALSE(alone["a1"].pixels.empty());

  const ScriptRunResult both = harness.Run(open + first + second + " image b2 = s2.image(1); number t1 = s1.getthickness();");
  ASSERT_TRUE(both.ok) << both.messages.join("\n").toStdString();
  EXPECT_EQ(both["i2"].text, "1");
  EXPECT_EQ(both["a1"].pixels, alone["a1"].pixels);
  EXPECT_NE(both["a2"].pixels, both["a1"].pixels);
  EXPECT_EQ(both["b2"].pixels, both["a2"].pixels);
  EXPECT_FLOAT_EQ(both["t1"].re, 10.862f);

  const QString replaced = QStringLiteral("The results in Si110.%1 were replaced by a run of another simulation of "
                                          "Si110: calculate them again");
  const ScriptRunResult afterSecond = harness.Run(open + first + second + " image b1 = s1.image(1);");
  EXPECT_FALSE(afterSecond.ok);
  EXPECT_TRUE(afterSecond.messages.contains(replaced.arg("iout"))) << afterSecond.messages.join("\n").toStdString();

  const ScriptRunResult chain = harness.Run(open +
                                            " number p1 = s1.calculatepotential(); number x1 = s1.calculateexitwave();"
                                            " number all2 = s2.calculateall(); number i1 = s1.calculateimage();");
  ASSERT_TRUE(chain.ok) << chain.messages.join("\n").toStdString();
  EXPECT_EQ(chain["all2"].text, "1");
  EXPECT_EQ(chain["i1"].text, "0");
  EXPECT_TRUE(chain.messages.contains(replaced.arg("mout"))) << chain.messages.join("\n").toStdString();

  const ScriptRunResult windowAndScript = harness.Run(
      "simulation s = GetSimulation(\"Si110\"); s.setthickness(10.862); number a = s.calculateall();"
      " image w = s.image(1);" + open + " number all2 = s2.calculateall(); image w2 = s.image(1);");
  EXPECT_FALSE(windowAndScript.ok);
  EXPECT_TRUE(windowAndScript.messages.contains(replaced.arg("iout")))
      << windowAndScript.messages.join("\n").toStdString();
}

// Every change of the atoms changes what the potential is made of: the old
// potential no longer counts, so the exit wave and image calculations are
// refused (no image of the old crystal handed back as the new one's), and
// a new potential gives an image of the changed crystal.
TEST_F(SimulationObject, AtomEditsOutdateThePotential) {
  const std::string run = " number p = s.calculatepotential(); number x = s.calculateexitwave();"
                          " number i = s.calculateimage(); image a = s.image(1);";
  const ScriptRunResult first = RunOk("s.setthickness(54.31);" + run);
  ASSERT_EQ(first["i"].text, "1");
  std::vector<float> previous = first["a"].pixels;
  const struct {
    const char* what;
    const char* edit;
  } edits[] = {
      {"a Debye-Waller factor", "s.setatomdebyewallerfactor(1, 3);"},
      {"a mean square displacement", "s.setatommeansquaredisplacement(2, 0.05);"},
      {"a moved atom", "s.moveatom(5, 0.8, 0, 0);"},
      {"a fractional position", "s.setfractionalatomposition(5, 0.5, 0.5, 0.5);"},
      {"a position in Angstrom", "s.setatomposition(3, 1, 1, 1);"},
      {"emptied sites", "s.setatomoccupancy(5, 0); s.setatomoccupancy(6, 0);"},
      {"an element's occupancy", "s.setatomoccupancy(\"Si\", 0.5);"},
      {"atoms displaced at random", "s.randomize(0.3);"},
  };
  for (const auto& e : edits) {
    const ScriptRunResult edited =
        Run(std::string(e.edit) + " number x = s.calculateexitwave(); number i = s.calculateimage();");
    ASSERT_TRUE(edited.ok) << e.what << ": " << edited.messages.join("\n").toStdString();
    EXPECT_EQ(edited["x"].text, "0") << e.what;
    EXPECT_EQ(edited["i"].text, "0") << e.what;
    EXPECT_TRUE(edited.messages.contains("The Potential needs to be Calculated"))
        << e.what << ": " << edited.messages.join("\n").toStdString();
    EXPECT_TRUE(Error("image b = s.image(1);").startsWith("Error: The Image does not exist")) << e.what;
    const ScriptRunResult again = RunOk(run);
    EXPECT_EQ(again["i"].text, "1") << e.what;
    EXPECT_NE(again["a"].pixels, previous) << e.what;
    previous = again["a"].pixels;
  }
}

// The microscope a simulation with a phase plate hands out has its plate:
// each of its setters reaches the value it names.
TEST_F(SimulationObject, PhasePlateSettersOfAMicroscopeCopy) {
  TMicroscope& own = *simulation->fMicroscope;
  delete own.phasePlate;
  own.phasePlate = new TPhasePlate(1.0f, 0.05f, 0.1f, 0, 0.0f);
  const ScriptRunResult r = RunOk(
      "microscope m = s.getmicroscope(); m.setphaseshift(0.5); m.setphaseplaterad1(0.2); m.setphaseplaterad2(0.6);"
      " number p = m.phaseshift(); number r1 = m.phaseplaterad1(); number r2 = m.phaseplaterad2();");
  EXPECT_FLOAT_EQ(r["p"].re, 0.5f);
  EXPECT_FLOAT_EQ(r["r1"].re, 0.2f);
  EXPECT_FLOAT_EQ(r["r2"].re, 0.6f);
  EXPECT_FLOAT_EQ(own.phasePlate->innerRadius, 0.05f) << "the simulation's own plate is not the copy's";
}

namespace {

// At the first event pass of work under a script (not between its
// statements) for which `when` holds, the user closes the windows titled
// `titles` (modified first when `modify`).
class CloseAtTheFirstPassOfWork {
public:
  CloseAtTheFirstPassOfWork(std::function<bool()> when, QStringList titles, bool modify = false) {
    EngineHooks hooks = SetEngineHooks(EngineHooks{});
    mPrevious = hooks;
    hooks.handleEvents = [this, when = std::move(when), titles = std::move(titles), modify] {
      if (!mClosed && WorkUnderWay() && when()) {
        mClosed = true;
        for (TWindow* w : QList<TWindow*>(qWindowList))
          if (titles.contains(w->windowTitle())) {
            // Modified by hand: the close asks.
            if (modify) w->setModified(true);
            mClosedAtOnce |= w->close();
          }
      }
      HandleInterfaceEvents();
    };
    SetEngineHooks(hooks);
  }
  ~CloseAtTheFirstPassOfWork() { SetEngineHooks(mPrevious); }
  bool mClosed = false, mClosedAtOnce = false;

private:
  EngineHooks mPrevious;
};

bool WindowTitled(const QString& title) {
  for (TWindow* w : qWindowList)
    if (w->windowTitle() == title && !w->isHidden()) return true;
  return false;
}

}  // namespace

// The wave after every slice is a volume of the script's own: the user
// closing its window (Discard) while the loop writes into it leaves the
// volume to the value, and the run goes on with it to its end.
TEST_F(SimulationObject, TheWaveVolumeStaysWithItsValueWhenItsWindowCloses) {
  const ImageWindowsInstalled imageWindows;
  ImageWindowDialogs dialogs;
  int asked = 0;
  dialogs.askToSave = [&asked](QWidget*, const QString&) { return ++asked, int(QMessageBox::Discard); };
  SetImageWindowDialogs(dialogs);
  // The user closes the window as soon as it is there (in the loop's first
  // wait), as Control+W does.
  QString closed;
  QTimer user;
  user.setInterval(0);
  QObject::connect(&user, &QTimer::timeout, [&closed, &user] {
    for (TWindow* w : QList<TWindow*>(qWindowList))
      if (w->windowTitle().startsWith(QStringLiteral("A0 : x06wave"))) {
        closed = w->windowTitle();
        user.stop();
        w->close();
      }
  });
  user.start();
  const ScriptRunResult r = harness.Run(
      "simulation s = GetSimulation(\"Si110\"); number ok = s.calculatepotential();"
      " image3d v = s.propagatewave(20); SetName(v, \"x06wave\"); ShowImage(v); number k;"
      " for (k = 0; k < 4; k++) { v[1, 1, k % 2] = k + 7; Delay(1); }"
      " number d = v.depth(); number last = real(v.getvoxel(1, 1, 1));");
  user.stop();
  EXPECT_FALSE(closed.isEmpty());
  SetImageWindowDialogs({});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(r.ok) << r.messages.join("\n").toStdString();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(ImageWindows().isEmpty());
  EXPECT_GT(std::stoi(r["d"].text), 1);
  EXPECT_EQ(r["last"].text, "10");
}

// A window the script's statement does not use, closed from the middle of
// that statement's work (a calculation member, a large transform), leaves
// the statement and the run going: the close waits for the statement's end
// and the script ends with the result an undisturbed run gives.
TEST_F(SimulationObject, AWindowTheStatementDoesNotUseClosedUnderItLeavesTheRunWhole) {
  struct Case {
    const char* what;
    std::function<bool()> when;
    const char* script;
  };
  const Case cases[] = {
      {"a calculation member", [] { return CalculationRunning(); },
       "image a = ExprSize(64, 64, icol); a.display(); simulation s = GetSimulation(\"Si110\");"
       " s.setthickness(500); number ok = s.calculatepotential(); ok = ok + s.calculateexitwave();"},
      {"a large transform", [] { return true; },
       "image a = ExprSize(64, 64, icol); a.display(); image b = ExprSize(2048, 2048, sin(icol / 7) + irow);"
       " number ok = 0; number i; for (i = 0; i < 4; i++) { image f = fft(b); ok = ok + 1; } ok = ok / 2;"},
  };
  const ImageWindowsInstalled imageWindows;
  // The image is modified: its question comes when it closes, answered Discard.
  ImageWindowDialogs dialogs;
  int asked = 0;
  dialogs.askToSave = [&asked](QWidget*, const QString&) { return ++asked, int(QMessageBox::Discard); };
  SetImageWindowDialogs(dialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked = 0;
    ScriptRunResult r;
    {
      CloseAtTheFirstPassOfWork user(c.when, {QStringLiteral("A0 : a")}, true);
      r = harness.Run(c.script);
      ASSERT_TRUE(user.mClosed) << "no pass of work";
      EXPECT_FALSE(user.mClosedAtOnce);
    }
    EXPECT_TRUE(r.ok) << r.messages.join("\n").toStdString();
    EXPECT_EQ(r["ok"].text, "2") << r.log.toStdString();
    EXPECT_FALSE(r.log.contains("Aborting Script")) << r.log.toStdString();
    // Named by the title it shows, with its mark.
    EXPECT_TRUE(r.log.contains("\"A0 : a*\" closes when the work under way has ended")) << r.log.toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(WindowTitled(QStringLiteral("A0 : a")));
    EXPECT_EQ(asked, 1);
  }
  SetImageWindowDialogs({});
}

// A window closed from the events of a user function called inside a
// statement's expression waits for the outermost statement's end: the
// argument the outer builtin already holds (the image) stays whole. The same
// for a function called as a statement: its parameter keeps its value.
TEST_F(SimulationObject, AWindowClosedInsideAStatementsCallWaitsForTheStatementsEnd) {
  const ImageWindowsInstalled imageWindows;
  // A new image is unsaved: its close asks, answered Discard.
  ImageWindowDialogs dialogs;
  dialogs.askToSave = [](QWidget*, const QString&) { return int(QMessageBox::Discard); };
  SetImageWindowDialogs(dialogs);
  struct Case {
    const char* what;
    const char* script;
    const char* title;
    const char* value;
  };
  const Case cases[] = {
      {"an argument of a builtin",
       "number g() { Delay(3); return 2; }\n"
       "main() { image a = ExprSize(8, 8, icol); a.display(); number v = GetPixel(a, 3, g()); number after = 1; }",
       "A0 : a", "3"},
      {"a parameter passed by value",
       "number wait(simulation q) { Delay(3); return q.getnumatoms(); }\n"
       "main() { simulation s = GetSimulation(\"Si110\"); number v = wait(s); number after = 1; }",
       "Simulation: Si110", "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRunResult r;
    {
      CloseAtTheFirstPassOfWork user([] { return true; }, {QString::fromLatin1(c.title)});
      r = harness.Run(c.script);
      ASSERT_TRUE(user.mClosed);
      EXPECT_FALSE(user.mClosedAtOnce);
    }
    EXPECT_TRUE(r.ok) << r.messages.join("\n").toStdString();
    EXPECT_EQ(r["v"].text, c.value);
    EXPECT_TRUE(r.Has("after"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(WindowTitled(QString::fromLatin1(c.title)));
  }
  SetImageWindowDialogs({});
  window = OpenInDisplayWindow(path);
  ASSERT_NE(window, nullptr);
}
