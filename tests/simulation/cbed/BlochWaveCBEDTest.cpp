// The Bloch-wave CBED pattern of silicon along [001] at 200 kV: the
// absorption (every Bloch wave decays, the total never rises with
// thickness, and the opposite sign of the absorptive coefficients would make
// it rise), the conservation of the intensity without absorption, one
// thread against eight, a stop, the memory refusal and the empty window.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "crystal/CBEDRecord.h"
#include "image/TImage.h"
#include "simulation/cbed/BlochWaveBeams.h"
#include "simulation/cbed/BlochWaveCBED.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/ParallelParts.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/cbed/CBEDTestFixture.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// Silicon along [001] at 200 kV with the atoms' B, the pattern's x axis
// along 400, the normal along the zone, g-max `gMax`; disks of 0.1 1/A over
// 2 pixels in a window of 2.4 1/A; the document's absorption model (by
// default the absorptive scattering factors).
struct BlochFixture : CBEDFixture {
  explicit BlochFixture(double B = 0.5, float gMax = 1.0f, int absorption = kCalculatedAbsorption)
      : CBEDFixture(false, TVector{0, 0, 1, 0}, B) {
    cbed->fSpecimen->mAbsorption.model = absorption;
    CBEDRecord& r = record();
    r.surfaceNormal = r.zoneAxis;
    r.xAxis = TVector{1, 0, 0, 0};
    r.gMaxCalculation = gMax;
    setWindow(0.1f, 2, 1.2);
  }
};

// The problem of the fixture with every beam an output beam, so that each
// direction's total intensity can be summed.
struct Totals {
  BlochWaveProblem p;
  BlochWaveLayout layout;
  std::vector<float> blocks;
  double lowestImaginary = 1e30;

  bool Prepare(BlochFixture& f) {
    CapturingMessageSink sink;
    if (!BlochWaveOutputWindow(f.record(), layout) || !PrepareBlochWaveProblem(*f.cbed, 2, p, layout)) return false;
    p.outputBeams.clear();
    for (int b = 0; b < p.NumBeams(); ++b) p.outputBeams.push_back(b);
    return true;
  }
  // Per direction, the summed intensity at thickness z.
  std::vector<double> At(double z) {
    const int Y = p.BlockSide();
    blocks.assign(p.outputBeams.size() * size_t(Y * Y), 0.0f);
    p.intensity = blocks.data();
    p.thickness = z;
    BlochWaveWorkspace workspace;
    workspace.Prepare(p.NumBeams(), p.lwork);
    BlochWaveFailure failure;
    std::vector<double> totals;
    for (int d = 0; d < int(p.directions.size()); ++d) {
      EXPECT_TRUE(SolveBlochWaveDirection(p, d, workspace, failure));
      for (int j = 0; j < workspace.lastStrong; ++j)
        lowestImaginary = std::min(lowestImaginary, workspace.eigen[size_t(j)].imag());
      const CBEDBeamDirection b = p.directions[size_t(d)];
      double sum = 0.0;
      for (size_t k = 0; k < p.outputBeams.size(); ++k)
        sum += blocks[(k * Y + size_t(p.radius - b.ky)) * Y + size_t(p.radius - b.kx)];
      totals.push_back(sum);
    }
    return totals;
  }
  // The largest rise of any direction's total from one thickness to the next.
  double LargestRise(const std::vector<double>& thicknesses) {
    std::vector<double> previous;
    double rise = -1e30;
    for (double z : thicknesses) {
      const std::vector<double> now = At(z);
      for (size_t d = 0; d < previous.size(); ++d) rise = std::max(rise, now[d] - previous[d]);
      previous = now;
    }
    return rise;
  }
};

const std::vector<double> kThicknesses = {10, 50, 100, 200, 350, 500, 750, 1000, 1500, 2000};

}  // namespace

TEST(BlochWaveCBED, EveryBlochWaveDecaysAndTheTotalNeverRises) {
  struct Case {
    double B;
    float ratio;
  };
  for (const Case c : {Case{0.5, 0.0f}, Case{0.5, 0.05f}, Case{1.0, 0.0f}, Case{1.0, 0.05f}}) {
    BlochFixture f(c.B, 2.0f);
    f.record().absorptionRatio = c.ratio;
    f.record().strongBeamExcitation = 1e9f;  // every beam strong
    Totals totals;
    ASSERT_TRUE(totals.Prepare(f)) << c.B;
    const double rise = totals.LargestRise(kThicknesses);
    EXPECT_LE(rise, 1e-6) << c.B << " " << c.ratio;
    EXPECT_GE(totals.lowestImaginary, -1e-9) << c.B << " " << c.ratio;
    // Something is absorbed.
    const std::vector<double> thick = totals.At(2000.0);
    EXPECT_LT(*std::max_element(thick.begin(), thick.end()), 0.99) << c.B << " " << c.ratio;
  }
  // With the default thresholds the weak beams enter to second order only,
  // which may break the fall slightly.
  BlochFixture f(0.5, 2.5f);
  Totals totals;
  ASSERT_TRUE(totals.Prepare(f));
  EXPECT_LE(totals.LargestRise(kThicknesses), 1e-3);
}

TEST(BlochWaveCBED, TheOppositeAbsorptiveSignMakesBeamsGrow) {
  // The absorptive coefficients with the opposite sign (U - i U' for every
  // pair, the transpose's conjugate) and no mean absorption on the diagonal:
  // the absorptive matrix is indefinite and the total rises with thickness.
  BlochFixture f(1.0, 2.0f);
  f.record().strongBeamExcitation = 1e9f;
  Totals totals;
  ASSERT_TRUE(totals.Prepare(f));
  BlochWaveProblem& p = totals.p;
  const int n = p.NumBeams();
  std::vector<float> re = p.Ure, im = p.Uim;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) {
        p.Ure[size_t(i + p.ld * j)] = re[size_t(j + p.ld * i)];
        p.Uim[size_t(i + p.ld * j)] = -im[size_t(j + p.ld * i)];
      }
  p.absorption0 = 0.0;
  EXPECT_GT(totals.LargestRise(kThicknesses), 1e-3) << "the opposite sign should amplify some Bloch waves";
  EXPECT_LT(totals.lowestImaginary, -1e-6);
}

TEST(BlochWaveCBED, WithoutAbsorptionEachDirectionKeepsItsIntensity) {
  // B = 0: no absorptive amplitude; the normal is the zone and every strong
  // beam a zero-order beam inside the window.
  BlochFixture f(0.0);
  Totals totals;
  ASSERT_TRUE(totals.Prepare(f));
  EXPECT_EQ(totals.p.absorption0, 0.0);
  for (double z : {0.0, 200.0, 1500.0})
    for (double sum : totals.At(z)) EXPECT_NEAR(sum, 1.0, 1e-4) << z;
}

TEST(BlochWaveCBED, OneThreadAndEightGiveTheSameImage) {
  std::vector<float> patterns[2];
  for (int run = 0; run < 2; ++run) {
    BlochFixture f;
    EngineHooks hooks;
    const int threads = run == 0 ? 1 : 8;
    hooks.idealThreadCount = [threads] { return threads; };
    const EngineHooks previous = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    const bool ok = f.cbed->CalculateBlochWaveCBEDPattern();
    SetEngineHooks(previous);
    ASSERT_TRUE(ok) << sink.messages().join("\n").toStdString();
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown.back()->mName, QString("Calculated CBED Pattern"));
    EXPECT_FLOAT_EQ(f.shown.back()->mCalibrationX, 0.05f);
    EXPECT_TRUE(sink.log().contains("Elapsed Time for Bloch Wave CBED Calculation"));
    const TArray& p = *f.pattern();
    EXPECT_EQ(p.Width(), 48);
    patterns[run].assign(p.data, p.data + p.Count());
  }
  EXPECT_TRUE(patterns[0] == patterns[1]);
  EXPECT_GT(*std::max_element(patterns[0].begin(), patterns[0].end()), 0.1f);
}

// A stop gives no image; it is taken back when the calculation is the one
// work and stays for the script whose step the calculation is.
TEST(BlochWaveCBED, AStopGivesNoImage) {
  const struct {
    int threads;
    bool inScript;
  } cases[] = {{1, false}, {4, false}, {4, true}};
  for (const auto& c : cases) {
    const int threads = c.threads;
    const bool inScript = c.inScript;
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    BlochFixture f;
    f.setWindow(0.1f, 6, 1.2);
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    const CalculationScope calculation(&f);
    CapturingMessageSink sink;
    EngineHooks hooks;
    hooks.idealThreadCount = [threads] { return threads; };
    // One Stop, in the first pass of the pattern's calculation.
    bool stopped = false;
    hooks.handleEvents = [&sink, &stopped] {
      if (!stopped && sink.log().contains("Calculating Pattern...")) gAbort = stopped = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    const bool ok = f.cbed->CalculateBlochWaveCBEDPattern();
    SetEngineHooks(previous);
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
    EXPECT_FALSE(ok) << threads;
    EXPECT_TRUE(f.shown.empty()) << threads;
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
    // The log says the stop and the time the run took until it.
    EXPECT_TRUE(sink.log().contains(QRegularExpression("Stopped: the CBED pattern is discarded after \\d+ of \\d+ "
                                                       "beam directions\n")))
        << sink.log().toStdString();
    const QRegularExpressionMatch elapsed =
        QRegularExpression("Elapsed Time for Bloch Wave CBED Calculation  ([0-9.]+) seconds").match(sink.log());
    ASSERT_TRUE(elapsed.hasMatch()) << threads;
    EXPECT_GT(elapsed.captured(1).toDouble(), 0.0) << threads;
  }
}

// The first look at Stop comes after the directions are handed out, so a
// Stop seen there ends the run even when the workers solved every direction
// before the calling thread looked (one core, a busy machine). Many short
// runs, so that the workers are often the quicker.
TEST(BlochWaveCBED, AStopAtTheFirstLookEndsARunTheWorkersFinishedFirst) {
  BlochFixture f;
  Totals totals;
  ASSERT_TRUE(totals.Prepare(f));
  const int Y = totals.p.BlockSide();
  totals.blocks.assign(totals.p.outputBeams.size() * size_t(Y * Y), 0.0f);
  totals.p.intensity = totals.blocks.data();
  for (int run = 0; run < 200; ++run) {
    int looks = 0;
    BlochWaveFailure failure;
    const bool solved = RunBlochWaveDirections(totals.p, 4, failure, [&looks](int) {
      ++looks;
      return false;
    });
    ASSERT_FALSE(solved) << run;
    ASSERT_EQ(looks, 1) << run;
    ASSERT_FALSE(failure.failed) << run;
  }
}

// With no thread to be had for the workers, the calling thread solves the
// directions in turn and looks for Stop after each: a Stop at the third look
// ends the run there. With no thread left to start while none is idle (in a
// process of its own, before any part thread is made), and refused outright.
namespace {

bool StopsAtTheThirdLookOnFourWorkers() {
  BlochFixture f;
  Totals totals;
  if (!totals.Prepare(f)) return false;
  const int Y = totals.p.BlockSide();
  totals.blocks.assign(totals.p.outputBeams.size() * size_t(Y * Y), 0.0f);
  totals.p.intensity = totals.blocks.data();
  std::vector<int> looks;
  BlochWaveFailure failure;
  const bool solved = RunBlochWaveDirections(totals.p, 4, failure, [&looks](int done) {
    looks.push_back(done);
    return looks.size() < 3;
  });
  return totals.p.directions.size() > 3 && !solved && !failure.failed && looks == std::vector<int>{1, 2, 3};
}

} // namespace

TEST(BlochWaveCBED, WithoutThreadsTheRunStillLooksForStopAfterEachDirection) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AllowPartThreadStartsForTesting(0);
        std::_Exit(StopsAtTheThirdLookOnFourWorkers() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "no thread left to start";
  RefusePartThreadsForTesting(true);
  EXPECT_TRUE(StopsAtTheThirdLookOnFourWorkers()) << "threads refused";
  RefusePartThreadsForTesting(false);
}

TEST(BlochWaveCBED, Refusals) {
  struct Case {
    const char* what;
    std::function<void(BlochFixture&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"memory", [](BlochFixture&) { SetBlochWaveMemoryLimit(4096); }, "Too much RAM required"},
      {"no directions", [](BlochFixture& f) { f.record().diskRadiusPixels = 0; }, "The CBED output window is empty"},
      {"narrow",
       [](BlochFixture& f) { f.record().imageCorners.topRight[0] = f.record().imageCorners.topLeft[0] + 0.06; },
       "The CBED output window is empty"},
  };
  for (const Case& c : cases) {
    BlochFixture f;
    f.crystal->mUseElectronScatteringParameters = true;
    f.crystal->updateScatteringFactors();
    c.change(f);
    CapturingMessageSink sink;
    EXPECT_FALSE(f.cbed->CalculateBlochWaveCBEDPattern()) << c.what;
    SetBlochWaveMemoryLimit(0);
    EXPECT_EQ(sink.messages(), QStringList{c.message}) << c.what;
    EXPECT_TRUE(f.shown.empty()) << c.what;
    EXPECT_TRUE(f.crystal->mUseElectronScatteringParameters) << c.what;
  }
}

// The Bloch-wave run takes the document's absorption: none leaves the
// potential matrix real-symmetric (U' = 0, no mean absorption) whatever the
// record's ratio; a percentage makes U' that fraction of U, as the
// multislice potentials have it; the calculated model uses the absorptive
// scattering factors and adds the record's ratio to the mean absorption.
TEST(BlochWaveCBED, TheRunTakesTheDocumentsAbsorption) {
  BlochFixture reference(0.5, 1.0f, kNoAbsorption);
  Totals real;
  ASSERT_TRUE(real.Prepare(reference));
  struct Case {
    int model;
    float percentage;
    float ratio;
  };
  for (const Case c : {Case{kNoAbsorption, 0.0f, 0.05f}, Case{kPercentageAbsorption, 5.0f, 0.05f},
                       Case{kCalculatedAbsorption, 0.0f, 0.05f}}) {
    BlochFixture f(0.5, 1.0f, c.model);
    f.cbed->fSpecimen->mAbsorption.percentage = c.percentage;
    f.record().absorptionRatio = c.ratio;
    Totals totals;
    ASSERT_TRUE(totals.Prepare(f)) << c.model;
    const BlochWaveProblem& p = totals.p;
    ASSERT_EQ(p.NumBeams(), real.p.NumBeams());
    const double U0 = totals.layout.meanPotential;
    ASSERT_GT(U0, 0.0);
    double worst = 0.0, largestU = 0.0, largestAbsorptive = 0.0;
    for (int i = 1; i < p.NumBeams(); ++i)
      for (int j = 0; j < i; ++j) {
        // U + iU' below the diagonal, from the real matrix's U.
        const size_t below = size_t(i) + size_t(p.ld) * size_t(j);
        const double reU = real.p.Ure[below], imU = real.p.Uim[below];
        const double reAbs = p.Uim[below] - imU, imAbs = reU - p.Ure[below];
        largestU = std::max(largestU, std::hypot(reU, imU));
        largestAbsorptive = std::max(largestAbsorptive, std::hypot(reAbs, imAbs));
        if (c.model == kPercentageAbsorption)
          worst = std::max(worst, std::hypot(reAbs - 0.05 * reU, imAbs - 0.05 * imU));
      }
    switch (c.model) {
    case kNoAbsorption:
      EXPECT_EQ(largestAbsorptive, 0.0);
      EXPECT_EQ(p.absorption0, 0.0);
      break;
    case kPercentageAbsorption:
      EXPECT_LT(worst, 1e-6 * largestU);
      EXPECT_NEAR(p.absorption0, 0.05 * U0, 1e-9 * U0);
      break;
    default:
      EXPECT_GT(largestAbsorptive, 1e-4 * largestU);
      EXPECT_GT(p.absorption0, 0.05 * U0);
    }
  }
}
