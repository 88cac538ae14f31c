// Wave optics from scripts with the image analysis installed: images formed
// from an exit wave through a script microscope (the sampling rule, the
// imaging modes, the simulation engine's own linear image of the same wave,
// the non-linear image to first order in the phase), propagation by one
// focus, by a focus map and through a focus range, the transfer function
// written into an image, the Image members against their builtins, the
// aberration search, and an orderly message for every wrong argument.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/values/TScriptMicroscope.h"
#include "script/values/TVariable.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/script/ScriptHarness.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A 32 x 32 phase object of three cosine beams, phase amplitude EPS, and a
// 300 kV microscope with Cs 1.2 mm, spread of focus and divergence.
std::string PhaseObject(const char* epsilon) {
  return std::string("compleximage w(32, 32);\n"
                     "w = cis(") +
         epsilon +
         " * (cos(6.2831853 * 3 * icol / 32) + cos(6.2831853 * 5 * irow / 32)"
         " + 0.5 * cos(6.2831853 * (2 * icol + 7 * irow) / 32)));\n"
         "microscope mic; mic.setvoltage(300); mic.setcs(1.2); mic.setfocus(-300);\n"
         "mic.setdelta(30); mic.setdivergence(0.3);\n";
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  EXPECT_EQ(a.size(), b.size());
  double worst = 0.0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
  return worst;
}

std::vector<float> Section(const ScriptValueRecord& volume, int z) {
  const size_t n = size_t(volume.width) * volume.height * (volume.complex ? 2 : 1);
  return std::vector<float>(volume.pixels.begin() + long(n * z), volume.pixels.begin() + long(n * (z + 1)));
}

class ScriptWaveOpticsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }

  ScriptRunResult Run(const std::string& text) {
    ScriptHarness harness;
    ScriptRunResult r = harness.Run(text);
    EXPECT_TRUE(r.ended) << r.messages.join(" | ").toStdString();
    return r;
  }
};

}  // namespace

TEST_F(ScriptWaveOpticsTest, SamplingComesFromTheWaveCalibrationOrTheMicroscope) {
  const ScriptRunResult r = Run(PhaseObject("0.3") +
                                "compleximage wn = w; wn.setcalibration(0.05); wn.setcalibrationunit(2);\n"
                                "compleximage wa = w; wa.setcalibration(0.5); wa.setcalibrationunit(1);\n"
                                "image fromNm = CalculateLinearImage(wn, mic, 0.2);\n"
                                "image fromA = CalculateLinearImage(wa, mic);\n"
                                "image given = CalculateLinearImage(w, mic, 0.5);\n"
                                "image own = CalculateLinearImage(w, mic);\n"
                                "image own2 = CalculateLinearImageFromWave(w, mic, 0.2);\n"
                                "number nm = max(abs(fromNm - given)); number a = max(abs(fromA - given));\n"
                                "number micro = max(abs(own - own2)); number differs = max(abs(own - given));\n"
                                "number fromnmx = fromNm.getcalibrationy(); number fromax = fromA.getcalibrationx();\n"
                                "number givenx = given.getcalibrationy(); number ownx = own.getcalibrationx();\n");
  EXPECT_EQ(r["nm"].re, 0.0f);
  EXPECT_EQ(r["a"].re, 0.0f);
  // A new script microscope samples 0.2 Å per pixel.
  EXPECT_EQ(r["micro"].re, 0.0f);
  EXPECT_GT(r["differs"].re, 1e-2f);
  EXPECT_EQ(r["own"].width, 32);
  EXPECT_FALSE(r["own"].complex);
  // The image carries the pixel size it was formed at, in Angstrom.
  const std::pair<const char*, float> scales[] = {{"fromnm", 0.5f}, {"froma", 0.5f}, {"given", 0.5f}, {"own", 0.2f}};
  for (const auto& [name, scale] : scales) {
    EXPECT_EQ(r[name].calibrationUnit, 1) << name;
    EXPECT_FLOAT_EQ(r[name + std::string("x")].re, scale) << name;
  }
}

// A focal series made in a script and saved as one MRC file keeps the
// images' pixel size in x and y; a stack's cell is 1 along z (so its z
// spacing is 1 / number of images, whatever the sampling).
TEST_F(ScriptWaveOpticsTest, AFocalSeriesSavedAsMRCKeepsThePixelSize) {
  QTemporaryDir folder;
  const QString path = folder.filePath("series.mrc");
  Run(PhaseObject("0.3") + "imagestack series;\n"
      "for (number k = 0; k < 5; k++) { mic.setfocus(-100 * k); series.addimage(CalculateImageFromWave(w, mic, 0.2)); }\n"
      "series.save(\"" + path.toStdString() + "\");\n");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray header = file.read(1024);
  ASSERT_EQ(header.size(), 1024);
  auto word = [&](int i) {
    int32_t v;
    std::memcpy(&v, header.constData() + 4 * i, 4);
    return v;
  };
  auto real = [&](int i) {
    float v;
    std::memcpy(&v, header.constData() + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(word(0), 32);
  EXPECT_EQ(word(2), 5);
  // nx, ny, nz at 0-2, mx, my, mz at 7-9, the cell lengths at 10-12.
  EXPECT_NEAR(real(10) / float(word(7)), 0.2f, 1e-6f);
  EXPECT_NEAR(real(11) / float(word(8)), 0.2f, 1e-6f);
  // Sections one step of the stack apart: a voxel of 1 along z.
  EXPECT_FLOAT_EQ(real(12) / float(word(9)), 1.0f);
}

TEST_F(ScriptWaveOpticsTest, TheModeArgumentChoosesLinearOrNonLinearImaging) {
  const ScriptRunResult r = Run(PhaseObject("0.4") +
                                "image lin = CalculateLinearImage(w, mic);\n"
                                "image non = CalculateNonLinearImage(w, mic);\n"
                                "image m1 = CalculateImageFromWave(w, mic, 0.2, 1);\n"
                                "image m0 = CalculateImageFromWave(w, mic, 0.2, 0);\n"
                                "image m2 = CalculateImageFromWave(w, mic, 0.2, 2);\n"
                                "image m = CalculateImageFromWave(w, mic, 0.2);\n"
                                "number d1 = max(abs(m1 - non)); number d = max(abs(m - non));\n"
                                "number d0 = max(abs(m0 - lin)); number d2 = max(abs(m2 - lin));\n"
                                "number apart = max(abs(lin - non));\n");
  for (const char* name : {"d1", "d", "d0", "d2"}) EXPECT_EQ(r[name].re, 0.0f) << name;
  // A strong object with partial coherence images differently by the two.
  EXPECT_GT(r["apart"].re, 1e-3f);
}

namespace {

// The wave, the linear image and the microscope of one run, copied out.
struct FormedImage {
  std::vector<Cmplx> wave;
  std::vector<float> image;
  TMicroscope microscope;
};

FormedImage RunAndKeep(const std::string& text) {
  FormedImage kept;
  SetScriptRunObserver([&kept](const std::vector<const TVariable*>& variables) {
    for (const TVariable* v : variables) {
      if (v->type == MICROSCOPE && v->object) kept.microscope = *v->Microscope();
      if (!v->IsImageKind() || !v->Image()) continue;
      const TArray& a = *v->Image()->GetArray();
      if (std::strcmp(v->name, "w") == 0) kept.wave.assign(a.ComplexData(), a.ComplexData() + a.Count());
      if (std::strcmp(v->name, "lin") == 0) kept.image.assign(a.data, a.data + a.Count());
    }
  });
  ExecuteScript(text.data(), long(text.size()));
  SetScriptRunObserver(nullptr);
  return kept;
}

// The linear image the multislice engine forms from an exit wave on an
// n x n grid of the sampling: the wave stored as the one exit-wave record
// of a simulation of a square cell, imaged at the microscope's focus.
std::vector<float> EngineLinearImage(const FormedImage& formed, int n, double sampling) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal(MakeCrystal(n * sampling, n * sampling, 4.0, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  TMicroscope microscope(formed.microscope);
  TSimulation simulation;
  simulation.fSpecimen = &specimen;
  simulation.fMicroscope = &microscope;
  simulation.fZoneAxis = zone;
  simulation.fNx = simulation.fNy = n;
  simulation.fGMax = 100.0f;
  simulation.fKinematicalImaging = true;
  simulation.SetFilePath(dir.filePath("w.at"));
  simulation.fFocusStart = simulation.fFocusEnd = microscope.focus;
  simulation.fFocusStep = 0.0f;
  simulation.fNumFocus = 1;
  simulation.fThicknessStart = simulation.fThicknessEnd = 10.0f;
  simulation.fThicknessStep = 0.0f;
  simulation.fNumThickness = 1;
  std::vector<float> image;
  auto* wave = new TArray(n, n, ComplexArraySpace);
  std::copy(formed.wave.begin(), formed.wave.end(), wave->ComplexData());
  simulation.fWaveFunction = wave;
  if (simulation.OpenExitWaveFunctionFile(kWriteFile) && simulation.StoreExitWaveFunction() &&
      simulation.FinishExitWaveFunctionFile() && simulation.CalculateImages(false)) {
    QFile file(simulation.ResultFilePath(".iout"));
    if (file.open(QIODevice::ReadOnly) && file.seek(80)) {
      const QByteArray bytes = file.read(qint64(n) * n * qint64(sizeof(float)));
      image.resize(size_t(bytes.size()) / sizeof(float));
      std::memcpy(image.data(), bytes.constData(), image.size() * sizeof(float));
    }
  }
  simulation.fSpecimen = nullptr;
  simulation.fMicroscope = nullptr;
  return image;
}

}  // namespace

TEST_F(ScriptWaveOpticsTest, LinearImageOfAWeakPhaseObjectEqualsTheSimulationEngines) {
  CapturingMessageSink sink;
  const FormedImage formed =
      RunAndKeep(PhaseObject("0.01") + "image lin = CalculateLinearImage(w, mic, 0.25);\n");
  ASSERT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  ASSERT_EQ(formed.wave.size(), 32u * 32u);
  ASSERT_EQ(formed.image.size(), 32u * 32u);
  EXPECT_EQ(formed.microscope.focus, -300.0f);
  const std::vector<float> engine = EngineLinearImage(formed, 32, 0.25);
  ASSERT_EQ(engine.size(), 32u * 32u) << sink.messages().join("|").toStdString();
  EXPECT_LT(MaxDifference(formed.image, engine), 1e-5);
  // The image shows contrast of the order of the phase.
  const auto [lo, hi] = std::minmax_element(engine.begin(), engine.end());
  EXPECT_GT(*hi - *lo, 1e-2f);
}

TEST_F(ScriptWaveOpticsTest, NonLinearImageOfAWeakObjectAgreesWithTheLinearToFirstOrder) {
  // The two differ by terms of second order in the phase: halving the
  // phase quarters the difference, while the contrast only halves.
  double difference[2], contrast[2];
  const char* epsilons[2] = {"0.02", "0.01"};
  for (int i = 0; i < 2; ++i) {
    const ScriptRunResult r = Run(PhaseObject(epsilons[i]) +
                                  "image lin = CalculateLinearImage(w, mic);\n"
                                  "image non = CalculateNonLinearImage(w, mic);\n"
                                  "number d = max(abs(lin - non)); number c = max(abs(lin - 1));\n");
    difference[i] = r["d"].re;
    contrast[i] = r["c"].re;
  }
  EXPECT_LT(difference[0], 0.05 * contrast[0]);
  EXPECT_NEAR(contrast[0] / contrast[1], 2.0, 0.1);
  EXPECT_NEAR(difference[0] / difference[1], 4.0, 0.6);
}

TEST_F(ScriptWaveOpticsTest, FocusPlateFocalStackAndScatteredIntensity) {
  const ScriptRunResult r = Run(PhaseObject("0.3") +
                                "image f(32, 32, 75);\n"
                                "compleximage plated = ApplyFocusPlate(w, f, 300, 0.25);\n"
                                "compleximage shifted = w; ShiftWaveFocus(shifted, 75, 300, 0.25);\n"
                                "number plate = max(modulus(plated - shifted));\n"
                                "image3d stack = PropagateExitWave(w, -100, 100, 50);\n"
                                "image3d scattered = PropagateSWaveModulusSquare(w, -100, 100, 50);\n"
                                "compleximage s0 = w; ShiftWaveFocus(s0, 100);\n"
                                "compleximage s1 = w; ShiftWaveFocus(s1, 50);\n"
                                "compleximage s2 = w; ShiftWaveFocus(s2, 0);\n"
                                "compleximage s3 = w; ShiftWaveFocus(s3, -50);\n"
                                "compleximage s4 = w; ShiftWaveFocus(s4, -100);\n");
  EXPECT_LT(r["plate"].re, 1e-6f);
  const ScriptValueRecord& stack = r["stack"];
  const ScriptValueRecord& scattered = r["scattered"];
  ASSERT_EQ(stack.depth, 5);
  ASSERT_TRUE(stack.complex);
  ASSERT_EQ(scattered.depth, 5);
  EXPECT_FALSE(scattered.complex);
  // Plane s lies at focus -100 + 50 s: the wave propagated by minus that focus.
  for (int s = 0; s < 5; ++s) {
    const ScriptValueRecord& plane = r["s" + std::to_string(s)];
    EXPECT_LT(MaxDifference(Section(stack, s), plane.pixels), 1e-5) << s;
    std::vector<float> intensity;
    for (size_t i = 0; i + 1 < plane.pixels.size(); i += 2)
      intensity.push_back(float(std::norm(std::complex<double>(plane.pixels[i] - 1.0, plane.pixels[i + 1]))));
    EXPECT_LT(MaxDifference(Section(scattered, s), intensity), 1e-5) << s;
  }
  EXPECT_GT(MaxDifference(r["s0"].pixels, r["s4"].pixels), 1e-2);
}

TEST_F(ScriptWaveOpticsTest, TransferFunctionFillsTheImageAndCalibratesIt) {
  const ScriptRunResult r = Run("image t(512, 256);\n"
                                "CalculateCTF(t, -500);\n"
                                "number cx = t.getscalex(); number cy = t.getscaley();\n"
                                "number unit = GetCalibrationUnit(t); number centre = real(GetPixel(t, 256, 128));\n"
                                "image u(64, 64); CalculateCTF(u, -500, 200, 0.5);\n"
                                "number ux = u.getcalibrationx();\n");
  // Each axis is labelled with its own frequency step, 1 / (sampling x its
  // pixels), the step the transfer function was computed with.
  EXPECT_FLOAT_EQ(r["cx"].re, 1.0f / (0.2f * 512.0f));
  EXPECT_FLOAT_EQ(r["cy"].re, 1.0f / (0.2f * 256.0f));
  EXPECT_EQ(r["unit"].re, 4.0f);
  EXPECT_TRUE(r["t"].complex);
  EXPECT_NEAR(r["centre"].re, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(r["ux"].re, 1.0f / (0.5f * 64.0f));
}

// The transfer function of a lens without astigmatism depends on |g| alone:
// numpy takes |g| of every pixel from the image's own calibrations and finds
// the pixels whose |g| equals that of a pixel on the positive x axis; on a
// non-square image they carry the same value only when each axis is
// labelled with its own step.
TEST_F(ScriptWaveOpticsTest, TransferFunctionOfANonSquareImageIsRoundInItsCalibration) {
  const ScriptRunResult r = Run("image t(64, 32); CalculateCTF(t, -500, 200, 0.2);\n"
                                "number cx = t.getscalex(); number cy = t.getscaley();\n");
  const ScriptValueRecord& t = r["t"];
  ASSERT_EQ(t.width, 64);
  ASSERT_EQ(t.height, 32);
  ASSERT_TRUE(t.complex);
  const auto found = NumpyResult(QStringLiteral("nx, ny = 64, 32\n"
                                                "cx, cy = float(ins[1][0]), float(ins[1][1])\n"
                                                "z = ins[0].reshape(ny, nx, 2)\n"
                                                "i, j = np.meshgrid(np.arange(nx), np.arange(ny))\n"
                                                "g = np.hypot((i - nx // 2) * cx, (ny // 2 - j) * cy)\n"
                                                "axis = g[ny // 2, nx // 2:]\n"
                                                "worst, matched = 0.0, 0\n"
                                                "for y in range(ny):\n"
                                                "    for x in range(nx):\n"
                                                "        if y == ny // 2: continue\n"
                                                "        k = np.nonzero(np.isclose(axis, g[y, x], rtol=1e-6, atol=0))[0]\n"
                                                "        if len(k) == 0: continue\n"
                                                "        d = np.abs(z[y, x] - z[ny // 2, nx // 2 + k[0]]).max()\n"
                                                "        worst, matched = max(worst, d), matched + 1\n"
                                                "out = [worst, matched]\n"),
                                 {t.pixels, {r["cx"].re, r["cy"].re}});
  if (!found) GTEST_SKIP() << "numpy missing";
  ASSERT_EQ(found->size(), 2u);
  EXPECT_GE((*found)[1], 31.0f);  // the y axis and the pixels off both axes
  EXPECT_LT((*found)[0], 1e-5f);
}

TEST_F(ScriptWaveOpticsTest, MembersEqualTheirBuiltins) {
  const ScriptRunResult r = Run(PhaseObject("0.3") +
                                "image f = CreateImage(32, 32, 4 * icol - 2 * irow);\n"
                                "compleximage a = w; a.shiftwavefocus(60, 200, 0.25);\n"
                                "compleximage b = w; ShiftWaveFocus(b, 60, 200, 0.25);\n"
                                "number shifted = max(modulus(a - b));\n"
                                "compleximage c = w; c.applyfocusplate(f, 200, 0.25, 0.3);\n"
                                "compleximage e = ApplyFocusPlate(w, f, 200, 0.25, 0.3);\n"
                                "number plated = max(modulus(c - e)); number moved = max(modulus(c - w));\n"
                                "compleximage n = w; n.setcalibration(0.025); n.setcalibrationunit(2);\n"
                                "compleximage g = n; g.shiftwavefocus(60, 200);\n"
                                "number calibrated = max(modulus(g - b));\n"
                                "image flat = f; flat.applyfocusplate(f); number untouched = max(abs(flat - f));\n"
                                "compleximage k = w; k.applyfocusplate(w); number complexMap = max(modulus(k - w));\n");
  EXPECT_EQ(r["shifted"].re, 0.0f);
  EXPECT_EQ(r["plated"].re, 0.0f);
  EXPECT_GT(r["moved"].re, 1e-2f);
  EXPECT_EQ(r["calibrated"].re, 0.0f);
  EXPECT_EQ(r["untouched"].re, 0.0f);
  EXPECT_EQ(r["complexMap"].re, 0.0f);
}

TEST_F(ScriptWaveOpticsTest, AberrationSearchRunsOnAComplexWaveOnly) {
  ScriptHarness harness;
  const ScriptRunResult refused = harness.Run("image a(32, 32, 1); correctAberrations(a); number after = 1;");
  ASSERT_EQ(refused.messages.size(), 1);
  EXPECT_TRUE(refused.messages[0].startsWith("Error: The Image a is not Complex")) << refused.messages[0].toStdString();
  EXPECT_FALSE(refused.log.contains("Iteration"));

  const ScriptRunResult r = Run(PhaseObject("0.3") +
                                "ShiftWaveFocus(w, 40, 300, 0.2);\n"
                                "correctAberrations(w, \"fine\");\n"
                                "number unit = GetCalibrationUnit(w); number s = w.getcalibrationx();\n");
  EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(" | ").toStdString();
  EXPECT_TRUE(r.log.contains(" Iteration # 1 :")) << r.log.left(300).toStdString();
  // The uncalibrated wave takes the default sampling, 0.15 Å per pixel.
  EXPECT_EQ(r["unit"].re, 1.0f);
  EXPECT_FLOAT_EQ(r["s"].re, 0.15f);
}

// Every builtin here, given a vector, a string, a variable without an image,
// images of different sizes or optics that form nothing (a sampling or
// voltage not above 0), ends with its message or, where it is meant to,
// does nothing; none reads what is not there.
TEST_F(ScriptWaveOpticsTest, WrongArgumentsEndInOrderlyMessages) {
  struct Outcome {
    const char* script;
    const char* message;  // the start of the one message, or "" for none
  };
  const std::string setup = "vector v(3); compleximage e; image r(32, 32); image small(8, 8);\n" + PhaseObject("0.3");
  const Outcome cases[] = {
      {"image x = CalculateLinearImage(v, mic);", "Error: First Argument v to CalculateLinearImageFromWave is not an image"},
      {"image x = CalculateLinearImage(\"w\", mic);", "Error: First Argument arg to CalculateLinearImageFromWave is not an image"},
      {"image x = CalculateLinearImage(e, mic);", "Error: The Image e does not exist"},
      {"image x = CalculateImageFromWave(v, mic);", "Error: First Argument v to CalculateImageFromWave is not an image"},
      {"image x = CalculateNonLinearImage(w, v);", "Error: The Microscope v does not exist"},
      {"image x = CalculateNonLinearImage(w, \"mic\");", "Error: The Microscope Variable  arg does not exist"},
      {"image x = CalculateLinearImage(w, mic, \"0.2\");", "Line"},
      {"compleximage x = ApplyFocusPlate(v, r);", "Error: First Argument v to ApplyFocusPlate is not an image"},
      {"compleximage x = ApplyFocusPlate(w, \"r\");", "Error: Second Argument arg to ApplyFocusPlate is not an image"},
      {"compleximage x = ApplyFocusPlate(w, e);", "Error: The Image e does not exist"},
      {"compleximage x = ApplyFocusPlate(w, small);", "The focus map and the wave differ in size"},
      {"image3d x = PropagateExitWave(v, 0, 10);", "Error: First Argument v to PropagateExitWave is not  a complex wave"},
      {"image3d x = PropagateExitWave(\"w\", 0, 10);", "Error: First Argument arg to PropagateExitWave is not  a complex wave"},
      {"image3d x = PropagateExitWave(e, 0, 10);", "Error: The Image e does not exist"},
      {"image3d x = PropagateExitWave(r, 0, 10);", "Error: The Image r is not complex"},
      {"image3d x = PropagateExitWave(w, -100);", "Variable 'arg' is expected to be of type NUMBER"},
      {"image3d x = PropagateExitWave(w, 0, 10, -1);", "A focus step of -1 A does not lead from 0 A to 10 A"},
      // More planes than a long can count, by a tiny step or a huge range.
      {"image3d x = PropagateExitWave(w, 0, 100, 1e-20);", "1e+22 focus planes are too many"},
      {"image3d x = PropagateSWaveModulusSquare(w, 0, 1e22, 1);", "1e+22 focus planes are too many"},
      // A map spanning 10^9 A would take 5 * 10^8 steps.
      {"image f(32, 32); f[3, 4] = 1e9; compleximage x = ApplyFocusPlate(w, f);",
       "A focus map from 0 A to 1e+09 A needs too many steps"},
      {"image3d x = PropagateSWaveModulusSquare(v, 0, 10);", "Error: First Argument v to PropagateSWave is not  a complex wave"},
      {"image3d x = PropagateSWaveModulusSquare(r, 0, 10);", "Error: The Image r is not complex"},
      {"ShiftWaveFocus(v, 10);", "Error: First Argument v to ShiftWaveFocus is not  a complex wave"},
      {"ShiftWaveFocus(e, 10);", "Error: The Image e does not exist"},
      {"ShiftWaveFocus(r, 10);", "Error: The Image r is not complex"},
      {"ShiftWaveFocus(w, \"ten\");", "Line"},
      {"CalculateCTF(v, -500);", "Error: First Argument v to CalculateCTF is not an image"},
      {"CalculateCTF(\"r\", -500);", "Error: First Argument arg to CalculateCTF is not an image"},
      {"CalculateCTF(e, -500);", "Error: The Image e does not exist"},
      {"correctAberrations(v);", "Error: Argument 1: v is not an Image"},
      {"correctAberrations(\"w\");", "Error: Argument 1: arg is not an Image"},
      {"correctAberrations(e);", "Error: The Image e does not exist"},
      {"correctAberrations();", "Error: Wrong Number of arguments to CorrectAberrations("},
      {"image x = CalculateLinearImage(w, mic, 0);", "Error: The sampling must be larger than 0 A per pixel"},
      {"compleximage x = ApplyFocusPlate(w, r, 300, -0.2);", "Error: The sampling must be larger than 0 A per pixel"},
      {"image3d x = PropagateExitWave(w, 0, 10, 1, 300, 0.2, 0);", "Error: The sampling must be larger than 0 A per pixel"},
      {"ShiftWaveFocus(w, 10, 0);", "Error: The voltage must be larger than 0 kV"},
      {"CalculateCTF(r, -500, 300, 0);", "Error: The sampling must be larger than 0 A per pixel"},
      {"correctAberrations(w, -1);", "Error: The sampling must be larger than 0 A per pixel"},
      {"w.shiftwavefocus(10, 300, 0);", "Error: The sampling must be larger than 0 A per pixel"},
      {"w.applyfocusplate(v);", ""},
      {"w.applyfocusplate(small);", "The focus map and the wave differ in size"},
      {"w.shiftwavefocus(\"ten\");", "Line"},
  };
  for (const Outcome& c : cases) {
    ScriptHarness harness;
    const ScriptRunResult run = harness.Run(setup + c.script);
    if (!*c.message) {
      EXPECT_TRUE(run.messages.isEmpty()) << c.script << ": " << run.messages.join(" | ").toStdString();
      continue;
    }
    ASSERT_EQ(run.messages.size(), 1) << c.script << ": " << run.messages.join(" | ").toStdString();
    EXPECT_TRUE(run.messages[0].startsWith(c.message)) << c.script << ": " << run.messages[0].toStdString();
  }
}
