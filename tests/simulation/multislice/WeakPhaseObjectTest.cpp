// The weak-phase-object series: the beam list, the number and labels of the
// images in fixed and automatic mode, the finest image against an
// independent numpy image of the same coefficients, the stack shown as a
// 3-D image, refusals, a stop, and the sampling put back afterwards.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/TWPOCalculation.h"
#include "simulation/multislice/WeakPhaseObject.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// A one-atom square cell of edge a along [001], 200 kV; the series' images
// and 3-D image are collected through the output hooks and its options
// come from `options`.
struct WeakPhaseSeriesFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;
  TWPOCalculation options;
  bool accept = true;
  std::vector<std::unique_ptr<TImage>> images;
  std::vector<std::unique_ptr<TImage3D>> volumes;
  int montageBegun = 0, montageEnded = 0;
  SimulationOutputHooks previousOutputs;
  CalculationOptionDialogs previousDialogs;

  explicit WeakPhaseSeriesFixture(double a = 4.0) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(a, a, 3.0, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    microscope.SetVoltage(200.0f);
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    specimen->mSimulation = &simulation;
    simulation.fGMax = 2.0f;
    specimen->SetCalculationSize(&simulation.fGMax, &simulation.fNx, &simulation.fNy, &simulation.fNz);
    simulation.SetFilePath(dir.filePath("w.at"));
    options.cellsX = options.cellsY = 1;

    SimulationOutputHooks outputs;
    outputs.beginMontage = [this](TSimulation&) { ++montageBegun; };
    outputs.placeMontageImage = [this](TSimulation&, TImage* image) {
      images.emplace_back(image);
      return true;
    };
    outputs.endMontage = [this](TSimulation&) { ++montageEnded; };
    outputs.showVolume = [this](TSimulation&, TImage3D* volume) { volumes.emplace_back(volume); };
    previousOutputs = SetSimulationOutputHooks(outputs);
    CalculationOptionDialogs dialogs;
    dialogs.weakPhaseObject = [this](TWPOCalculation& record) {
      record = options;
      return accept;
    };
    previousDialogs = SetCalculationOptionDialogs(dialogs);
  }
  ~WeakPhaseSeriesFixture() {
    SetSimulationOutputHooks(previousOutputs);
    SetCalculationOptionDialogs(previousDialogs);
    specimen->mSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }

  std::vector<QString> names() const {
    std::vector<QString> out;
    for (const auto& image : images) out.push_back(image->GetName());
    return out;
  }
};

} // namespace

TEST(WeakPhaseObject, TheBeamListIsSortedThresholdedAndUnbounded) {
  // Coefficients on an 8 x 8 grid with a* = b* = 0.25: V(h, k) = 10 + h + k/10
  // + 0.5i volts, except a weak real part at (1, 0) and V(0, 0) = 20 + 3i.
  TArray v(8, 8, ComplexArraySpace);
  for (int k = 0; k < 8; ++k)
    for (int h = 0; h < 8; ++h) {
      const int sh = h >= 4 ? h - 8 : h, sk = k >= 4 ? k - 8 : k;
      v.ComplexData()[k * 8 + h] = Cmplx{float(10 + sh + sk / 10.0), 0.5f};
    }
  v.ComplexData()[1] = Cmplx{0.004f, 2.0f};
  v.ComplexData()[0] = Cmplx{20.0f, 3.0f};
  const double s = -0.1;
  // End resolution 1 Å: g² < 1.1 keeps the beams with h² + k² ≤ 17, less
  // the weak one.
  const auto beams = WPOBeamList(v, 0.25, 0.25, 0.0, s, 1.0f);
  int expected = 0;
  for (int h = -4; h < 4; ++h)
    for (int k = -4; k < 4; ++k)
      if (0.0625 * (h * h + k * k) < 1.1 && !(h == 1 && k == 0)) ++expected;
  ASSERT_EQ(int(beams.size()), expected);
  EXPECT_EQ(beams[0].h, 0);
  EXPECT_EQ(beams[0].k, 0);
  EXPECT_FLOAT_EQ(beams[0].amplitude.re, float(1.0 - s * 20.0));
  EXPECT_FLOAT_EQ(beams[0].amplitude.im, float(s * 3.0));
  for (size_t i = 1; i < beams.size(); ++i) {
    EXPECT_LE(beams[i - 1].g2, beams[i].g2);
    const int sh = beams[i].h, sk = beams[i].k;
    EXPECT_FLOAT_EQ(beams[i].amplitude.re, float(s * (10 + sh + sk / 10.0)));
    EXPECT_FLOAT_EQ(beams[i].amplitude.im, float(s * 0.5));
  }
  // Equal g² keep the scan order (h outer, k inner): (-1, 0) comes before (0, -1).
  EXPECT_EQ(beams[1].h, -1);
  EXPECT_EQ(beams[1].k, 0);
  EXPECT_EQ(beams[2].h, 0);
  EXPECT_EQ(beams[2].k, -1);
  // Every strong coefficient of a fine end resolution is kept: the list is
  // not bounded by an estimate.
  EXPECT_EQ(WPOBeamList(v, 0.25, 0.25, 0.0, s, 0.1f).size(), 63u);
}

TEST(WeakPhaseObject, FixedStepsGiveOneImagePerLimitUntilEveryBeamIsIn) {
  struct Case {
    double a;
    bool automatic;
    std::vector<QString> labels;
  };
  auto fixed = [](int n) {
    std::vector<QString> out;
    for (int i = 0; i < n; ++i) out.push_back(QString::asprintf("WPO: Resolution=%.2f", 3.0 - 0.2 * i));
    return out;
  };
  auto shells = [](double a, std::vector<int> indexSums) {
    std::vector<QString> out{"WPO: Resolution=3.00"};
    for (int n : indexSums) out.push_back(QString::asprintf("WPO: Resolution=%.2f", a / std::sqrt(double(n))));
    return out;
  };
  const std::vector<Case> cases = {
      // a = 4: beams up to h² + k² = 17 are listed, 17 never enters.
      {4.0, false, fixed(11)},
      // a = 1.3: the last shell (h² + k² = 1) is in at 1.2 Å.
      {1.3, false, fixed(10)},
      // Automatic: shells 0 and 1 in the first image, then one per shell.
      {4.0, true, shells(4.0, {2, 4, 5, 8, 9, 10, 13, 16})},
  };
  for (const Case& c : cases) {
    WeakPhaseSeriesFixture f(c.a);
    f.options.autoDecrement = c.automatic;
    const int nx = f.simulation.fNx, ny = f.simulation.fNy, nz = f.simulation.fNz;
    const float gMax = f.simulation.fGMax;
    EXPECT_TRUE(f.simulation.CalculateWeakPhaseObject()) << c.a;
    EXPECT_EQ(f.names(), c.labels) << c.a << " " << c.automatic;
    EXPECT_EQ(f.montageBegun, 1);
    EXPECT_EQ(f.montageEnded, 1);
    EXPECT_TRUE(f.volumes.empty());
    // The sampling is back as it was.
    EXPECT_EQ(f.simulation.fNx, nx);
    EXPECT_EQ(f.simulation.fNy, ny);
    EXPECT_EQ(f.simulation.fNz, nz);
    EXPECT_EQ(f.simulation.fGMax, gMax);
    EXPECT_EQ(f.specimen->mNx, nx);
    EXPECT_EQ(f.simulation.fPotential, nullptr);
  }
}

TEST(WeakPhaseObject, AStepThatCannotLowerTheResolutionEndsTheSeriesAfterOneImage) {
  // Step 0 between equal limits passes the checks; a step below the float
  // spacing at 3 Å leaves the resolution where it is. Neither may loop.
  for (const auto& [start, end, step] : std::vector<std::tuple<float, float, float>>{{2.0f, 2.0f, 0.0f},
                                                                                     {3.0f, 1.0f, 1.0e-9f}}) {
    WeakPhaseSeriesFixture f(4.0);
    f.options.startResolution = start, f.options.endResolution = end, f.options.resolutionStep = step;
    EXPECT_TRUE(f.simulation.CalculateWeakPhaseObject());
    EXPECT_EQ(f.names(), std::vector<QString>{QString::asprintf("WPO: Resolution=%.2f", double(start))}) << step;
    EXPECT_EQ(f.montageEnded, 1);
  }
}

TEST(WeakPhaseObject, TheFinestImageEqualsAnIndependentImageOfTheSameCoefficients) {
  WeakPhaseSeriesFixture f(4.0);
  ASSERT_TRUE(f.simulation.CalculateWeakPhaseObject());
  ASSERT_EQ(f.images.size(), 11u);
  const TImage& finest = *f.images.back();

  // The same coefficients on the grid of the end resolution.
  float gMax = 1.0f;
  int nx = 0, ny = 0, nz = 0;
  f.specimen->SetCalculationSize(&gMax, &nx, &ny, &nz);
  ASSERT_EQ(finest.Width(), nx);
  ASSERT_EQ(finest.Height(), ny);
  TArray coefficients(nx, ny, ComplexArraySpace);
  ASSERT_TRUE(f.specimen->CalculateWPOPotential(&coefficients));
  const QString input = f.dir.filePath("v.raw"), output = f.dir.filePath("image.raw");
  {
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(coefficients.data), coefficients.CountedBytes());
  }
  QProcess python;
  python.start("/usr/bin/python3",
               {SourceTreePath("tests/simulation/multislice/wpo_image_reference.py"), input, output,
                QString::number(nx), QString::number(ny), QString::number(f.specimen->mAStar, 'g', 17),
                QString::number(f.specimen->mBStar, 'g', 17), QString::number(f.specimen->mCosGammaStar, 'g', 17),
                "200", "10", "1", "1"});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) GTEST_SKIP() << "python3 with numpy and scipy is needed";
  QFile file(output);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size(), qsizetype(nx) * ny * 8);
  const auto* reference = reinterpret_cast<const double*>(bytes.constData());
  const float* pixels = finest.GetArray()->data;
  double worst = 0.0, largest = 0.0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // The shown image has the cell origin on row 0: row y shows the
      // reference's row (ny - y) mod ny.
      const double r = reference[((ny - y) % ny) * nx + x];
      worst = std::max(worst, std::abs(pixels[y * nx + x] - r));
      largest = std::max(largest, std::abs(r - reference[0]));
    }
  EXPECT_LT(worst, 1e-5 * std::max(1.0, reference[0]));
  // Not a flat image: the weak phase shows the atom.
  EXPECT_GT(largest, 1e-3);
}

TEST(WeakPhaseObject, AStackRunShowsOneThreeDImageAndAStopShowsNone) {
  WeakPhaseSeriesFixture f(4.0);
  f.options.asImageStack = true;
  ASSERT_TRUE(f.simulation.CalculateWeakPhaseObject());
  EXPECT_TRUE(f.images.empty());
  EXPECT_EQ(f.montageBegun, 0);
  ASSERT_EQ(f.volumes.size(), 1u);
  EXPECT_EQ(f.volumes[0]->name, "WPO Images for w");
  EXPECT_EQ(f.volumes[0]->depth, 11);

  // Stop while the third image is made: no 3-D image; the stop is taken
  // back when the calculation is the one work, and stays for the script
  // whose step the calculation is.
  for (const bool inScript : {false, true}) {
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    const CalculationScope calculation(&f.simulation);
    int events = 0;
    EngineHooks hooks;
    hooks.handleEvents = [&events] {
      if (++events == 3) gAbort = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    f.volumes.clear();
    EXPECT_TRUE(f.simulation.CalculateWeakPhaseObject());
    SetEngineHooks(previous);
    EXPECT_EQ(gAbort.load(), inScript);
    EXPECT_TRUE(f.volumes.empty());
    gAbort = false;
  }
}

TEST(WeakPhaseObject, RefusedOptionsAndCancelCalculateNothing) {
  struct Case {
    float start, end, step;
    bool accept;
    QStringList messages;
  };
  const std::vector<Case> cases = {
      {1.0f, 3.0f, 0.2f, true, {"Error ! EndRes. > StartRes."}},
      {3.0f, 1.0f, 0.0f, true, {"Error !, Delta Resolution must be > 0"}},
      {3.0f, 1.0f, 0.2f, false, {}},
  };
  for (const Case& c : cases) {
    WeakPhaseSeriesFixture f(4.0);
    f.options.startResolution = c.start, f.options.endResolution = c.end, f.options.resolutionStep = c.step;
    f.accept = c.accept;
    CapturingMessageSink sink;
    EXPECT_FALSE(f.simulation.CalculateWeakPhaseObject());
    EXPECT_EQ(sink.messages(), c.messages);
    EXPECT_TRUE(f.images.empty());
    EXPECT_EQ(f.montageBegun, 0);
  }
  // Fewer than one cell, or a zoom that is not positive, cannot be shown.
  for (const auto& [cellsX, cellsY, zoom] : std::vector<std::tuple<int, int, float>>{{0, 1, 2.0f}, {1, -2, 2.0f},
                                                                                    {1, 1, 0.0f}, {1, 1, -1.0f}}) {
    WeakPhaseSeriesFixture f(4.0);
    f.options.cellsX = cellsX, f.options.cellsY = cellsY, f.options.zoomFactor = zoom;
    CapturingMessageSink sink;
    EXPECT_FALSE(f.simulation.CalculateWeakPhaseObject());
    EXPECT_EQ(sink.messages(), QStringList{"Error ! Number of unit cells and zoom must be positive"})
        << cellsX << " " << cellsY << " " << zoom;
    EXPECT_TRUE(f.images.empty());
  }
  // A specimen without atoms has no coefficient above the threshold.
  WeakPhaseSeriesFixture empty(4.0);
  empty.specimen->mNumAtoms = 0;
  empty.options.autoDecrement = true;
  CapturingMessageSink sink;
  EXPECT_TRUE(empty.simulation.CalculateWeakPhaseObject());
  EXPECT_EQ(sink.messages(), QStringList{"No reflections above the threshold"});
  EXPECT_TRUE(empty.images.empty());
}
