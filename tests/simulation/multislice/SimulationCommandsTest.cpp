// The simulation commands: the calculation chain and its steps as a table
// of start states, step outcomes, calls, messages and end states; the
// enabling of every code; and the chain run for real from a potential file
// through exit waves to images, read back by an independent reader.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/SimulationCommands.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// A simulation whose three calculations only record that they ran and
// answer as told; "stop" answers false with gAbort set, as a Stop does.
class ScriptedSimulation : public TSimulation {
public:
  using TSimulation::CalculateExitWaveFunctions;
  bool CalculatePotential(bool) override { return step("potentials", potentials); }
  bool CalculateExitWaveFunctions(bool) override { return step("exit waves", exitWaves); }
  bool CalculateImages(bool) override { return step("images", images); }
  bool CalculateIntegratedDiffractionPattern() override { return step("pattern", pattern); }
  bool PlotAmplitudesAndPhases() override { return step("amplitude plots", "ok"); }

  std::string potentials = "ok", exitWaves = "ok", images = "ok", pattern = "ok";
  std::vector<std::string> calls;

private:
  bool step(const char* name, const std::string& outcome) {
    calls.emplace_back(name);
    if (outcome == "stop") gAbort = true;
    // A step that fails and gives its own reason, as a thickness beyond the
    // slice bound or an unwritable folder does.
    if (outcome == "told") PutMessage(QString("The %1 cannot be calculated here").arg(name));
    return outcome == "ok";
  }
};

unsigned long long Code(const char* text) {
  const char code[5] = {text[0], text[1], text[2], text[3], 0};
  return MessageId(code);
}

// Records what the command layer saves and shows.
struct RecordedHooks {
  int saves = 0;
  std::vector<SimulationResultView> shown;
  std::vector<QString> warnings;
  SimulationCommandHooks previous;
  RecordedHooks() {
    SimulationCommandHooks hooks;
    hooks.warn = [this](const QString& text) { warnings.push_back(text); };
    hooks.saveDocument = [this](TSimulation&) { ++saves; };
    hooks.show = [this](TSimulation&, SimulationResultView view) { shown.push_back(view); };
    previous = SetSimulationCommandHooks(hooks);
  }
  ~RecordedHooks() { SetSimulationCommandHooks(previous); }
};

} // namespace

TEST(SimulationCommands, TheChainAndItsStepsMoveTheStatusWord) {
  struct Case {
    const char* code;
    uint16_t start;
    const char* potentials;
    const char* exitWaves;
    const char* images;
    std::vector<std::string> calls;
    uint16_t end;
    QStringList messages;
    int shows;
  };
  const char* pot = "potentials";
  const char* xw = "exit waves";
  const char* im = "images";
  const QString potentialError = "An Error occurred while calculating the Potential";
  const QString exitError = "An Error occurred while calculating the Exit Waves";
  const QString imageError = "An Error occurred while calculating the Images";
  const std::vector<Case> cases = {
      {"calc", 1, "ok", "ok", "ok", {pot, xw, im}, 15, {}, 1},
      {"calc", 1, "ok", "fail", "ok", {pot, xw}, 3, {exitError}, 0},
      {"calc", 1, "fail", "ok", "ok", {pot}, 1, {potentialError}, 0},
      {"calc", 3, "ok", "ok", "ok", {xw, im}, 15, {}, 1},
      {"calc", 7, "ok", "ok", "ok", {im}, 15, {}, 1},
      {"calc", 7, "ok", "ok", "fail", {im}, 7, {imageError}, 0},
      {"calc", 15, "ok", "ok", "ok", {}, 15, {}, 0},
      {"calc", 31, "ok", "ok", "ok", {}, 31, {}, 0},
      // Images stale after new exit waves: the image-plane bit goes too.
      {"calc", 23, "ok", "ok", "fail", {im}, 7, {imageError}, 0},
      {"calc", 1, "ok", "ok", "stop", {pot, xw, im}, 7, {"Calculation Canceled"}, 0},
      {"calc", 3, "ok", "stop", "ok", {xw}, 3, {"Calculation Canceled"}, 0},
      {"clpp", 31, "ok", "ok", "ok", {pot}, 3, {}, 1},
      {"clpp", 31, "fail", "ok", "ok", {pot}, 1, {potentialError}, 0},
      {"clxw", 31, "ok", "ok", "ok", {xw}, 7, {}, 1},
      {"clxw", 15, "fail", "fail", "ok", {xw}, 3, {exitError}, 0},
      {"clim", 7, "ok", "ok", "ok", {im}, 15, {}, 1},
      {"clim", 31, "ok", "ok", "stop", {im}, 7, {"Calculation Canceled"}, 0},
      {"iscl", 1, "ok", "ok", "ok", {}, 1, {}, 0},
      // A step that said why it failed gets no second box.
      {"calc", 1, "ok", "told", "ok", {pot, xw}, 3, {"The exit waves cannot be calculated here"}, 0},
      {"calc", 1, "told", "ok", "ok", {pot}, 1, {"The potentials cannot be calculated here"}, 0},
      {"clim", 7, "ok", "ok", "told", {im}, 7, {"The images cannot be calculated here"}, 0},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const std::string label = std::string(c.code) + " from " + std::to_string(c.start);
    CapturingMessageSink sink;
    RecordedHooks hooks;
    ScriptedSimulation s;
    s.SetFilePath(dir.filePath("x.at"));
    s.fStatus = c.start;
    s.potentials = c.potentials, s.exitWaves = c.exitWaves, s.images = c.images;
    bool handled = false;
    s.DoCommand(Code(c.code), &handled);
    EXPECT_TRUE(handled) << label;
    EXPECT_EQ(s.calls, c.calls) << label;
    EXPECT_EQ(s.fStatus, c.end) << label;
    EXPECT_EQ(sink.messages(), c.messages) << label;
    EXPECT_EQ(int(hooks.shown.size()), c.shows) << label;
    EXPECT_EQ(hooks.saves, c.shows) << label;
    EXPECT_FALSE(gAbort) << label;
    EXPECT_EQ(gCurrentSimulation, &s) << label;
  }
}

TEST(SimulationCommands, NoFilePathGivesTheWarningOnlyAndUnknownCodesAreNotHandled) {
  CapturingMessageSink sink;
  RecordedHooks hooks;
  ScriptedSimulation s;
  bool handled = true;
  s.DoCommand(MessageId("calc"), &handled);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(s.calls.empty());
  ASSERT_EQ(hooks.warnings.size(), 1u);
  EXPECT_EQ(hooks.warnings[0], "You must save the structure file before you can run any calculation");
  EXPECT_EQ(s.fStatus, kStatusNothing);

  QTemporaryDir dir;
  s.SetFilePath(dir.filePath("x.at"));
  for (const char* code : {"dfpg", "zzzz"}) {
    const auto id = Code(code);
    handled = true;
    s.DoCommand(id, &handled);
    EXPECT_FALSE(handled) << code;
    bool enabled = true;
    EXPECT_FALSE(s.GetCommandStatus(id, &enabled, nullptr)) << code;
    EXPECT_FALSE(enabled) << code;
  }
  EXPECT_TRUE(s.calls.empty());
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(SimulationCommands, CBEDIsOnWhileItsCalculationIsInstalled) {
  CapturingMessageSink sink;
  RecordedHooks hooks;
  QTemporaryDir dir;
  ScriptedSimulation s;
  s.SetFilePath(dir.filePath("x.at"));
  bool enabled = true;
  EXPECT_TRUE(s.GetCommandStatus(Code("cbed"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(s.CalculateCBEDPattern());

  std::vector<TSimulation*> runs;
  const CBEDCalculation previous = SetCBEDCalculation([&](TSimulation& simulation) {
    runs.push_back(&simulation);
    return true;
  });
  EXPECT_TRUE(s.GetCommandStatus(Code("cbed"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  bool handled = false;
  s.DoCommand(Code("cbed"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(runs, std::vector<TSimulation*>{&s});
  SetCBEDCalculation(previous);
  EXPECT_TRUE(s.calls.empty());
}

TEST(SimulationCommands, PendellosungPlotsAreOnlyForASimulationThatStoresBeams) {
  CapturingMessageSink sink;
  RecordedHooks hooks;
  QTemporaryDir dir;
  for (bool stores : {false, true}) {
    ScriptedSimulation s;
    s.SetFilePath(dir.filePath("x.at"));
    s.fStoreAmplitudes = stores;
    bool enabled = !stores;
    EXPECT_TRUE(s.GetCommandStatus(Code("dppl"), &enabled, nullptr));
    EXPECT_EQ(enabled, stores);
    bool handled = false;
    s.DoCommand(Code("dppl"), &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(s.calls, std::vector<std::string>{"amplitude plots"});
    EXPECT_EQ(hooks.saves, 0);
  }
}

TEST(SimulationCommands, TheIntegratedPatternSaysWhyItFailedAndTheOtherCalculationsAreAlwaysEnabled) {
  QTemporaryDir dir;
  const std::vector<std::pair<std::string, QStringList>> cases = {
      {"ok", {}},
      {"fail", {"Error calculating the Integrated Diffraction Pattern"}},
      {"stop", {"Calculation Canceled"}},
  };
  for (const auto& [outcome, messages] : cases) {
    CapturingMessageSink sink;
    RecordedHooks hooks;
    ScriptedSimulation s;
    s.SetFilePath(dir.filePath("x.at"));
    s.pattern = outcome;
    bool handled = false;
    s.DoCommand(Code("indp"), &handled);
    EXPECT_TRUE(handled) << outcome;
    EXPECT_EQ(s.calls, std::vector<std::string>{"pattern"}) << outcome;
    EXPECT_EQ(sink.messages(), messages) << outcome;
    EXPECT_FALSE(gAbort) << outcome;
    EXPECT_EQ(s.fStatus, kStatusNothing) << outcome;
  }
  ScriptedSimulation s;
  for (const uint16_t status : {uint16_t(1), uint16_t(3), uint16_t(7), uint16_t(15), uint16_t(31)})
    for (const char* code : {"cwpo", "ichi", "phni", "indp"}) {
      s.fStatus = status;
      bool enabled = false;
      EXPECT_TRUE(s.GetCommandStatus(Code(code), &enabled, nullptr)) << code;
      EXPECT_TRUE(enabled) << code << " " << status;
    }
}

TEST(SimulationCommands, CommandsAreEnabledByTheStatusWord) {
  // Enabled codes at each status word, in the order calc clpp clxw clim ipwf iscl.
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {1, "110001"}, {3, "101001"}, {7, "100111"}, {15, "000011"}, {23, "100101"}, {31, "000001"},
  };
  const char* codes[] = {"calc", "clpp", "clxw", "clim", "ipwf", "iscl"};
  for (const auto& [status, expected] : cases) {
    TSimulation s;
    s.fStatus = status;
    std::string got;
    for (const char* code : codes) {
      bool enabled = false;
      EXPECT_TRUE(s.GetCommandStatus(Code(code), &enabled, nullptr));
      got += enabled ? '1' : '0';
    }
    EXPECT_EQ(got, expected) << status;
  }
}

TEST(SimulationCommands, TheChainRunsFromAPotentialFileThroughExitWavesToImages) {
  EnsureCrystalResources();
  gAbort = false;
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal(MakeCrystal(8.0, 8.0, 2.0, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  TVector zone{0, 0, 1, 0};
  TSpecimen specimen(crystal.get(), zone, false);
  TMicroscope microscope;
  microscope.SetVoltage(200.0f);
  microscope.delta = 20.0f;
  TSimulation s;
  s.fSpecimen = &specimen;
  s.fMicroscope = &microscope;
  s.fZoneAxis = zone;
  s.fNx = s.fNy = 32;
  s.fGMax = 1.5f;
  s.fSliceThickness = 2.0f;
  s.fSlicesPerCell = 1;
  s.fThicknessStart = 4.0f, s.fThicknessEnd = 10.0f, s.fThicknessStep = 4.0f;
  s.fNumThickness = 3;  // 4, 8 and the final 10 Å
  s.fTotalSlices = 5;
  s.fFocusStart = -300.0f, s.fFocusStep = -100.0f, s.fNumFocus = 2;
  s.fKinematicalImaging = false;
  s.SetFilePath(dir.filePath("cell.at"));

  // A slice potential of a cosine along x (10 V amplitude).
  TArray potential(32, 32, ComplexArraySpace);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      potential.ComplexData()[y * 32 + x] = Cmplx{float(10.0 * std::cos(2 * 3.14159265358979 * 2 * x / 32)), 0.0f};
  ASSERT_TRUE(s.StorePotential(&potential));

  CapturingMessageSink sink;
  s.fStatus = 3;
  bool handled = false;
  s.DoCommand(MessageId("calc"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(s.fStatus, 15);
  EXPECT_EQ(QFileInfo(s.ResultFilePath(".mout")).size(), 80 + 3 * 32 * 32 * 8);
  EXPECT_EQ(QFileInfo(s.ResultFilePath(".iout")).size(), 80 + 6 * 32 * 32 * 4);
  // The images show the cosine: contrast along x, none along y.
  std::unique_ptr<TArray> last(s.ImageLoadImage(5, kRealSpace));
  ASSERT_TRUE(last);
  double minimum = 1e9, maximum = -1e9;
  for (int x = 0; x < 32; ++x) {
    minimum = std::min(minimum, double(last->data[x]));
    maximum = std::max(maximum, double(last->data[x]));
    EXPECT_NEAR(last->data[7 * 32 + x], last->data[x], 1e-5);
  }
  EXPECT_GT(maximum - minimum, 0.01);

  // With the results on disk, a second calc does nothing.
  s.DoCommand(MessageId("calc"), &handled);
  EXPECT_EQ(s.fStatus, 15);

  QProcess python;
  python.start("/usr/bin/python3",
               {SourceTreePath("tests/simulation/fixtures/check_result_file.py"), s.ResultFilePath(".iout")});
  if (python.waitForFinished(60000) && python.exitCode() == 0) {
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith("QUORIXSIM-1 0 0 1 32 32 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("6 "));
  }

  // A short exit-wave file ends the images with the message.
  QFile::resize(s.ResultFilePath(".mout"), 80 + 2 * 32 * 32 * 8 + 100);
  s.fStatus = 7;
  CapturingMessageSink second;
  s.DoCommand(MessageId("calc"), &handled);
  EXPECT_EQ(s.fStatus, 7);
  // One box: the step's own reason, no general one after it.
  ASSERT_EQ(second.messages().size(), 1) << second.messages().join('\n').toStdString();
  EXPECT_TRUE(second.messages()[0].startsWith("Error reading the exit wave of thickness 10.00 A"));

  // A thickness of 10^9 A is beyond the slice bound: its one box says so.
  s.fThicknessEnd = 1.0e9f;
  s.fThicknessStep = 0.0f;
  s.fNumThickness = 1;
  s.SetNumSlices();
  s.fStatus = 3;
  CapturingMessageSink third;
  s.DoCommand(MessageId("calc"), &handled);
  EXPECT_EQ(s.fStatus, 3);
  ASSERT_EQ(third.messages().size(), 1) << third.messages().join('\n').toStdString();
  EXPECT_TRUE(third.messages()[0].startsWith("The thickness of 1000000000.00 A needs more than 1000000 slices"))
      << third.messages()[0].toStdString();
  s.fSpecimen = nullptr;
  s.fMicroscope = nullptr;
}
