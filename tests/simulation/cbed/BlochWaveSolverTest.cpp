// The Bloch-wave beam selection and the solution of one beam direction:
// the enumeration and order of the beams, the forbidden reflections of
// silicon, the strong/weak classification, and the solver on two beams at
// the Bragg condition, without absorption (the Pendellösung) and with it
// (against numpy, fixtures/make_bloch_two_beam_reference.py).

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "core/progress/EngineHooks.h"
#include "crystal/TCrystal.h"
#include "simulation/cbed/AtomScatteringFactor.h"
#include "simulation/cbed/BlochWaveBeams.h"
#include "simulation/cbed/BlochWaveSolver.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/RecordingProgressIndicator.h"
#include "tests/support/TestPaths.h"

namespace {

void CubicMetric(float a) {
  float cell[6] = {a, a, a, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(metrim(cell), 0);
}

double Length(const int* hkl) {
  float g[3] = {float(hkl[0]), float(hkl[1]), float(hkl[2])};
  return scale(1, g);
}

}  // namespace

TEST(BlochWaveBeams, EveryReflectionWithinGMaxOfACubicZoneInOrder) {
  // a = 4 A along [001]: g1 = (1,0,0), g2 = (0,1,0), D = 1, so the candidate
  // lattice is the integers. With no strength floor every reflection with
  // |g| <= 0.5 (h^2 + k^2 + l^2 <= 4, 200 exactly at g-max) is taken.
  CubicMetric(4.0f);
  float q[3] = {1, 0, 0}, r[3] = {0, 1, 0}, o[3] = {0, 0, 1}, zHat[3] = {0, 0, 0.25f};
  float KT[9] = {0, 0.05f, 0, 0, 0, 0.05f, 0, 0, 0};  // T1 = 0, T2 = 0.05 x, T3 = 0.05 y
  float Z[1] = {14};
  int count = 0;
  ASSERT_EQ(CountInitialBeams(nullptr, count, q, r, o, zHat, 0.0251f, KT, 0.5f, -1.0f, 2.0f, Z, 1, 0.01f, true),
            BeamCount::kCounted);
  ASSERT_EQ(count, 33);
  std::vector<int> hkl(size_t(3 * count));
  int n = 0;
  gselct(nullptr, n, hkl.data(), q, r, o, zHat, 0.0251f, KT, 0.5f, -1.0f, 2.0f, Z, 1, 0.01f, true);
  ASSERT_EQ(n, count);
  EXPECT_EQ(hkl[0] | hkl[1] | hkl[2], 0);
  std::set<std::vector<int>> seen;
  bool higher = false;
  double previous = 0.0;
  for (int i = 0; i < n; ++i) {
    const int* g = &hkl[size_t(3 * i)];
    EXPECT_LE(Length(g), 0.5) << i;
    EXPECT_TRUE(seen.insert({g[0], g[1], g[2]}).second) << i;
    if (g[2] != 0) {
      higher = true;
      continue;
    }
    EXPECT_FALSE(higher) << "zero-order beam " << i << " after a higher-order one";
    EXPECT_GE(Length(g), previous) << i;
    previous = Length(g);
  }
  EXPECT_TRUE(seen.count({2, 0, 0}) && seen.count({0, 0, -2}));
}

TEST(BlochWaveBeams, AStrengthFloorKeepsTheExcitedAndTheStrongReflections) {
  // A floor above every estimate (but below the 10000 of an excited
  // reflection) leaves only the reflections excited
  // within the disk or within the excitation limit: for an untilted [001]
  // disk those of the zero-order zone near the centre.
  CubicMetric(4.0f);
  float q[3] = {1, 0, 0}, r[3] = {0, 1, 0}, o[3] = {0, 0, 1}, zHat[3] = {0, 0, 0.25f};
  float KT[9] = {0, 0.05f, 0, 0, 0, 0.05f, 0, 0, 0};
  float Z[1] = {14};
  const float Kz = float(1.0 / 0.0251);
  float invK2[1] = {float(std::pow(std::pow(14.0, 0.3333) / 6.6463534188024, 2))};
  int g100[3] = {1, 0, 0}, g001[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
  EXPECT_TRUE(gcheck(g100, 1.0f, 5000.0f, 2.0f, zHat, KT, Kz, 1.0f, invK2, 1,
                     true));  // |xi| = 0.0625
  EXPECT_FALSE(gcheck(g001, 1.0f, 5000.0f, 2.0f, zHat, KT, Kz, 1.0f, invK2, 1,
                      true));  // xi = 2 Kz / 4
  EXPECT_TRUE(gcheck(g001, 1.0f, 0.0f, 2.0f, zHat, KT, Kz, 1.0f, invK2, 1,
                     true));  // any strength
  EXPECT_FALSE(gcheck(zero, 1.0f, -1.0f, 2.0f, zHat, KT, Kz, 1.0f, invK2, 1, true));
  // A tilt that puts 100 at the Bragg condition inside the disk.
  float tilted[9] = {-0.5f, -0.45f, -0.5f, 0, 0, 0.05f, 0, 0, 0};
  int g100far[3] = {1, 0, 0};
  EXPECT_TRUE(gcheck(g100far, 1.0f, 5000.0f, 0.0f, zHat, tilted, Kz, 1.0f, invK2, 1, true));
  int count = 0;
  ASSERT_EQ(CountInitialBeams(nullptr, count, q, r, o, zHat, 0.0251f, KT, 0.5f, 5000.0f, 0.1f, Z, 1, 0.01f, true),
            BeamCount::kCounted);
  EXPECT_EQ(count, 5);  // 000 and the four 100: |xi| = 0.0625 <= 0.1
}

// A box of a million candidates or more (a = 4 A to g-max 12: 105^3) is
// counted under the progress display, its line saying what is counted:
// a display of its own when none is open, closed after it, else the run's,
// left open; Stop ends the count. A small box opens none.
TEST(BlochWaveBeams, ALargeCountRunsUnderTheProgressDisplayAndItsStop) {
  CubicMetric(4.0f);
  float q[3] = {1, 0, 0}, r[3] = {0, 1, 0}, o[3] = {0, 0, 1}, zHat[3] = {0, 0, 0.25f};
  float KT[9] = {0, 0.05f, 0, 0, 0, 0.05f, 0, 0, 0};
  float Z[1] = {14};
  const QString line = QString::fromUtf8("Counting the beams within g-max 12 1/\u00c5");
  const struct {
    const char* name;
    float gMax;
    bool runDisplay, stop;
    BeamCount outcome;
    int opened;
  } cases[] = {
      {"own display", 12.0f, false, false, BeamCount::kCounted, 1},
      {"the run's display", 12.0f, true, false, BeamCount::kCounted, 1},
      {"Stop", 12.0f, false, true, BeamCount::kStopped, 1},
      {"a small box", 0.5f, false, false, BeamCount::kCounted, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingProgressHooks hooks;
    if (c.runDisplay) OpenProgressDialog("Calculating CBED Pattern", "This may take some time...");
    TProgressIndicator* runDisplay = gProgressDialog;
    QStringList lines;
    EngineHooks watch;
    watch.handleEvents = [&] {
      if (auto* shown = hooks.display()) lines = shown->statuses;
      if (c.stop && gProgressDialog) gProgressDialog->terminate();
    };
    const EngineHooks previous = SetEngineHooks(watch);
    int count = -1;
    const BeamCount outcome =
        CountInitialBeams(nullptr, count, q, r, o, zHat, 0.0251f, KT, c.gMax, 5000.0f, 0.1f, Z, 1, 0.01f, true);
    SetEngineHooks(previous);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(hooks.opened, c.opened);
    EXPECT_EQ(gProgressDialog, runDisplay) << "a display of its own is closed, the run's kept";
    if (c.opened > 0) EXPECT_TRUE(lines.contains(line)) << lines.join('|').toStdString();
    if (c.stop) {
      EXPECT_EQ(count, 0);
      EXPECT_TRUE(gAbort);
    } else {
      EXPECT_GT(count, 1);
    }
    gAbort = false;
  }
}

TEST(BlochWaveBeams, SortinIsAStableInsertionSort) {
  int hkl[12] = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  float key[4] = {2.0f, 1.0f, 2.0f, 0.5f};
  sortin(hkl, key, 4);
  EXPECT_EQ(std::vector<int>(hkl, hkl + 12), (std::vector<int>{4, 0, 0, 2, 0, 0, 1, 0, 0, 3, 0, 0}));
  EXPECT_EQ(std::vector<float>(key, key + 4), (std::vector<float>{0.5f, 1.0f, 2.0f, 2.0f}));
}

TEST(BlochWaveBeams, SiliconForbiddenReflectionsGo) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> si(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  std::vector<int> hkl = {0, 0, 0, 1, 1, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2, 1, 1, 1, 4, 0, 0, 1, 0, 0};
  int n = 8;
  RemoveForbiddenReflections(*si, hkl, n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(hkl, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 0, 4, 0, 0}));
}

TEST(BlochWaveBeams, StrongAndWeakBeamsOfOneDirection) {
  // Five beams; couplings |U(1,2)| = |U(2,3)| = |U(3,4)| = 0.05, every other
  // pair uncoupled.
  constexpr int n = 5;
  std::vector<float> Ure(n * n, 0.0f), Uim(n * n, 0.0f);
  for (const auto& [i, j] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}}) {
    Ure[size_t(i + n * j)] = 0.03f, Uim[size_t(i + n * j)] = 0.04f;
    Ure[size_t(j + n * i)] = 0.03f, Uim[size_t(j + n * i)] = -0.04f;
  }
  struct Case {
    const char* what;
    std::vector<float> xi;
    std::vector<int> forced;
    float couplingFactor;
    std::vector<int> strong, weak;
  };
  const Case cases[] = {
      // Without coupling the limit is the excitation limit and nothing is
      // promoted.
      {"no coupling", {0, 0.5f, 1.5f, 3.0f, 1.0f}, {}, 0.0f, {0, 1, 2, 4}, {3}},
      // A forced beam beyond the excitation limit is weak.
      {"forced far", {0, 0.1f, 3.0f, 3.0f, 3.0f}, {3}, 20.0f, {0, 1}, {2, 3, 4}},
      // 2 couples to beam 1 (promoted), 3 to 2 (promoted through a beam
      // promoted by beam 1), 4 only to 3, which was promoted second-hand.
      {"promotion", {0, 0.1f, 1.0f, 1.0f, 1.0f}, {}, 20.0f, {0, 1, 2, 3}, {4}},
      // Too weak a coupling for 2 (|xi| > 2 c |U| = 0.5): no chain at all.
      {"weak coupling", {0, 0.1f, 1.0f, 1.0f, 1.0f}, {}, 5.0f, {0, 1}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<float> xi = c.xi;
    std::vector<int> forced = c.forced, list(n);
    int nStrong = -1, nWeak = -1;
    ASSERT_TRUE(bmchk(list.data(), nStrong, nWeak, xi.data(), forced.data(), int(forced.size()), 0.3f, 2.0f,
                      c.couplingFactor, Ure.data(), Uim.data(), n, n));
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + nStrong), c.strong) << c.what;
    EXPECT_EQ(std::vector<int>(list.begin() + nStrong, list.end()), c.weak) << c.what;
    EXPECT_EQ(nStrong + nWeak, n) << c.what;
  }
}

namespace {

// Beams 000 and 100 of a 4 A cubic cell at the exact Bragg condition (K_t =
// -g/2), K = 40 1/A, normal along the zone; U'(g) = kappa U(g).
struct TwoBeams {
  BlochWaveProblem p;
  std::vector<float> intensity = std::vector<float>(2, 0.0f);
  BlochWaveWorkspace workspace;
  BlochWaveFailure failure;

  TwoBeams(std::complex<double> Ug, double kappa, double absorption0) {
    CubicMetric(4.0f);
    p.directions = {{0, 0}};
    p.T1[0] = -0.5f;
    p.K = 40.0;
    p.zHat[2] = p.nHat[2] = 0.25f;
    p.beams = {0, 0, 0, 1, 0, 0};
    p.outputBeams = {0, 1};
    p.ld = 2;
    const std::complex<double> below = Ug * std::complex<double>(1.0, kappa),
                               above = std::conj(Ug) * std::complex<double>(1.0, kappa);
    p.Ure = {0.0f, float(below.real()), float(above.real()), 0.0f};
    p.Uim = {0.0f, float(below.imag()), float(above.imag()), 0.0f};
    p.absorption0 = absorption0;
    p.lwork = BlochWaveWorkLength(2);
    p.intensity = intensity.data();
    workspace.Prepare(2, p.lwork);
  }
  // |Psi_000|^2 and |Psi_g|^2 at thickness z.
  std::pair<double, double> At(double z) {
    p.thickness = z;
    intensity = {0.0f, 0.0f};
    p.intensity = intensity.data();
    EXPECT_TRUE(SolveBlochWaveDirection(p, 0, workspace, failure));
    return {intensity[0], intensity[1]};
  }
};

}  // namespace

TEST(BlochWaveSolver, TwoBeamPendelloesungAtTheBraggCondition) {
  const std::complex<double> Ug(0.01, 0.005);
  TwoBeams two(Ug, 0.0, 0.0);
  const auto [i0, ig] = two.At(0.0);
  EXPECT_NEAR(i0, 1.0, 1e-6);
  EXPECT_NEAR(ig, 0.0, 1e-6);
  // The normal component of K carries the phase: Kn = sqrt(K^2 - |K_t|^2).
  const double Kn = std::sqrt(40.0 * 40.0 - 0.125 * 0.125);
  const double extinction = Kn / std::abs(Ug);
  for (double z = 0.0; z <= 2.0 * extinction; z += extinction / 37.0) {
    const auto [zero, g] = two.At(z);
    const double expected = std::pow(std::sin(std::numbers::pi * z * std::abs(Ug) / Kn), 2);
    EXPECT_NEAR(g, expected, 1e-5) << z;
    EXPECT_NEAR(zero, 1.0 - expected, 1e-5) << z;
  }
  EXPECT_FALSE(two.failure.failed);
}

TEST(BlochWaveSolver, TwoBeamAbsorptionAgainstNumpy) {
  // U'0 = 0.002 and U'g = 0.1 Ug: the imaginary part of the matrix is
  // positive definite, so both Bloch waves decay, the one of larger Re
  // lambda (maxima on the atoms) faster, and the total falls.
  TwoBeams two(std::complex<double>(0.01, 0.005), 0.1, 0.002);
  QFile file(SourceTreePath("tests/simulation/fixtures/bloch_two_beam_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  double previous = 2.0;
  int rows = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.size() != 3) continue;
    const double z = f[0].toDouble();
    const auto [zero, g] = two.At(z);
    EXPECT_NEAR(zero, f[1].toDouble(), 1e-6) << z;
    EXPECT_NEAR(g, f[2].toDouble(), 1e-6) << z;
    EXPECT_LT(zero + g, previous + 1e-12) << z;
    previous = zero + g;
    ++rows;
  }
  EXPECT_EQ(rows, 41);
  ASSERT_EQ(two.workspace.lastStrong, 2);
  const std::complex<double> a = two.workspace.eigen[0], b = two.workspace.eigen[1];
  EXPECT_GT(a.imag(), 0.0);
  EXPECT_GT(b.imag(), 0.0);
  EXPECT_EQ(a.real() > b.real(), a.imag() > b.imag());
}
