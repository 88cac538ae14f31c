// The three relaxations: where dimers come to rest (the minimum computed
// from the formulas), the log lines and the objective they show, the x-y
// restraint, the stop flag, positions written back into the cell, and the
// combined layout of five carbon groups.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/progress/EngineHooks.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

struct LogLine {
  int iteration;
  double energy;
};

std::vector<LogLine> IterationLines(const QString& log) {
  static const QRegularExpression line("^([ \\d]{5})([ \\-\\d.]{15})$");
  std::vector<LogLine> out;
  for (const QString& text : log.split('\n')) {
    const auto m = line.match(text);
    if (m.hasMatch()) out.push_back({m.captured(1).trimmed().toInt(), m.captured(2).trimmed().toDouble()});
  }
  return out;
}

double Distance(const TVector& a, const TVector& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

BondLengthRecord CarbonBond(double r0) {
  BondLengthRecord entry;
  std::strcpy(entry.element1, "C");
  std::strcpy(entry.element2, "C");
  entry.distance = r0;
  return entry;
}

// The C2 minimum of fc (fR + fA) with b = 1 inside the band's inner edge.
double TersoffDimerMinimum() {
  const double A = 1393.6, l1 = 3.4879, B = 346.7, l2 = 2.2119;
  return std::log(A * l1 / (B * l2)) / (l1 - l2);
}

TEST(Relaxation, DimersComeToRestAtTheirMinimum) {
  CapturingMessageSink sink;
  CellSpecimen lj = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.2, 0.9, -0.4}});
  lj->mBondLengths = {CarbonBond(1.6)};
  EXPECT_TRUE(lj->minimizeLennardJonesBondingEnergies());
  std::vector<TVector> p = CentredPositions(lj);
  EXPECT_NEAR(Distance(p[0], p[1]), 1.6, 1e-4) << sink.log().toStdString();
  EXPECT_NEAR(lj->LennardJonesPotential(0.0), -0.345, 1e-9);

  const double rStar = TersoffDimerMinimum();
  EXPECT_NEAR(rStar, 1.4470, 1e-3);
  CellSpecimen c2 = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 0.7, -0.8, 0.6}});
  EXPECT_TRUE(c2->minimizeTersoffBondingEnergies(0.0));
  p = CentredPositions(c2);
  EXPECT_NEAR(Distance(p[0], p[1]), rStar, 1e-4);

  // The work arrays exist only during a relaxation.
  EXPECT_TRUE(c2->mForces.empty());
  EXPECT_TRUE(c2->mRestraintForces.empty());
  EXPECT_TRUE(c2->mNeighborCount.empty());
  EXPECT_TRUE(c2->mNeighborList.empty());
}

TEST(Relaxation, LoggedObjectiveNeverRisesAndIncludesTheRestraint) {
  for (unsigned seed : {4u, 5u}) {
    CapturingMessageSink sink;
    CellSpecimen s = MakeCellSpecimen(RandomCarbonCluster(seed, 8));
    const std::vector<TVector> start = CentredPositions(s);
    EXPECT_TRUE(s->minimizeTersoffBondingEnergies(2.0));
    const std::vector<LogLine> lines = IterationLines(sink.log());
    ASSERT_GE(lines.size(), 3u) << sink.log().toStdString();
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].iteration, int(i));
      EXPECT_LE(lines[i + 1].energy, lines[i].energy + 1e-8 + 1e-5) << "line " << i;  // printed to 5 decimals
    }
    // The last line shows the objective at the final positions: Tersoff
    // energy plus the restraint towards the start.
    const std::vector<TVector> end = CentredPositions(s);
    double restraint = 0.0;
    for (size_t i = 0; i < end.size(); ++i)
      restraint += 0.5 * 2.0 * (std::pow(end[i].x - start[i].x, 2) + std::pow(end[i].y - start[i].y, 2));
    EXPECT_GT(restraint, 1e-4);
    EXPECT_NEAR(lines.back().energy, s->TersoffPotential() + restraint, 2e-5);
  }
}

TEST(Relaxation, LargeRestraintHoldsXAndYWhileZRelaxes) {
  CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 0.3, 0.2, 1.2}});
  const std::vector<TVector> start = CentredPositions(s);
  CapturingMessageSink sink;
  EXPECT_TRUE(s->minimizeTersoffBondingEnergies(1e4));
  const std::vector<TVector> end = CentredPositions(s);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(end[i].x, start[i].x, 2e-3);
    EXPECT_NEAR(end[i].y, start[i].y, 2e-3);
  }
  EXPECT_NEAR(Distance(end[0], end[1]), TersoffDimerMinimum(), 2e-3);
  EXPECT_GT(std::fabs((end[1].z - end[0].z) - 1.2), 0.1);
}

TEST(Relaxation, StopsInTheFirstIterationWithTwoLogLines) {
  // Already at rest: iteration 0, then the final line 1.
  {
    CapturingMessageSink sink;
    CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.6, 0, 0}});
    s->mBondLengths = {CarbonBond(1.6)};
    EXPECT_TRUE(s->minimizeLennardJonesBondingEnergies());
    const std::vector<LogLine> lines = IterationLines(sink.log());
    ASSERT_EQ(lines.size(), 2u) << sink.log().toStdString();
    EXPECT_EQ(lines[0].iteration, 0);
    EXPECT_EQ(lines[1].iteration, 1);
    EXPECT_NEAR(lines[0].energy, -0.00239, 1e-5);
    EXPECT_TRUE(sink.log().contains("    0       -0.00239\n")) << sink.log().toStdString();
  }
  // Stopped by the user after the first line search: the positions reached
  // are written back and the log says so.
  {
    CapturingMessageSink sink;
    RecordingProgressHooks progress;
    EngineHooks hooks;
    hooks.handleEvents = [] { gAbort = true; };
    const EngineHooks previous = SetEngineHooks(hooks);
    CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.3, 0, 0}});
    EXPECT_FALSE(s->minimizeTersoffBondingEnergies(0.0));
    SetEngineHooks(previous);
    gAbort = false;
    const std::vector<LogLine> lines = IterationLines(sink.log());
    ASSERT_EQ(lines.size(), 2u) << sink.log().toStdString();
    EXPECT_EQ(lines[1].iteration, 1);
    EXPECT_LT(lines[1].energy, lines[0].energy);
    EXPECT_TRUE(sink.log().contains("stopped")) << sink.log().toStdString();
    const std::vector<TVector> p = CentredPositions(s);
    EXPECT_GT(Distance(p[0], p[1]), 1.3 + 1e-3);
    EXPECT_TRUE(s->mForces.empty());
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(gProgressDialog, nullptr) << "the relaxation closes the display it opened";
  }
}

TEST(Relaxation, AtomsComeBackIntoTheCell) {
  // A compressed pair at the cell's x = 0 face: the first atom is pushed
  // through the face and written back at the far side.
  CellSpecimen s = MakeCellSpecimen({{"C", -19.95, 0, 0}, {"C", -18.85, 0.2, 0}});
  CapturingMessageSink sink;
  EXPECT_TRUE(s->minimizeTersoffBondingEnergies(0.0));
  bool wrapped = false;
  for (int i = 0; i < s->mNumAtoms; ++i) {
    const TAtom& a = s->mAtoms[i];
    for (double v : {a.x, a.y, a.z}) {
      EXPECT_GE(v, 0.0);
      EXPECT_LT(v, 1.0);
    }
    wrapped = wrapped || a.x > 0.9;
  }
  EXPECT_TRUE(wrapped);
}

// 988 carbon atoms on a 2.6 A grid (beyond the Tersoff cut-off), in the
// five groups 748, 60, 60, 60, 60; atom 1 moved to 1.5 A from atom 0.
std::vector<AtomAt> GroupLayout() {
  std::vector<AtomAt> atoms;
  for (int i = 0; i < 1000 && atoms.size() < 988; ++i)
    atoms.push_back({"C", 2.6 * (i % 10) - 12, 2.6 * ((i / 10) % 10) - 12, 2.6 * (i / 100) - 12});
  atoms[1].x = atoms[0].x + 1.5;
  return atoms;
}

int GroupOf(int i) { return i < 748 ? 0 : 1 + (i - 748) / 60; }

TEST(Relaxation, CombinedLayoutHasNoLennardJonesTermInsideAGroup) {
  CellSpecimen s = MakeCellSpecimen(GroupLayout());
  ASSERT_EQ(s->mNumAtoms, 988);
  const std::vector<TVector> x = CentredPositions(s);
  ASSERT_NEAR(Distance(x[0], x[1]), 1.5, 1e-9) << "atom order kept";
  std::vector<TVector> forces(988);
  const double objective = s->LennardJonesTersoffObjective(x.data(), x.data(), 5.0, forces.data());

  // Independent sums: Lennard-Jones (0.00239, r0 the two covalent radii)
  // over pairs of different groups within 10 A; the Tersoff dimer.
  const double r0 = 2.0 * double(atomicRadius(6));
  const double s6 = std::pow(r0 / std::pow(2.0, 1.0 / 6.0), 6);
  double lj = 0.0;
  std::vector<TVector> expected(988);
  for (int i = 0; i < 988; ++i)
    for (int j = i + 1; j < 988; ++j) {
      const double r = Distance(x[size_t(i)], x[size_t(j)]);
      if (GroupOf(i) == GroupOf(j) || r >= 10.0) continue;
      lj += 4 * 0.00239 * (s6 * s6 / std::pow(r, 12) - s6 / std::pow(r, 6));
      const double dEdr = 4 * 0.00239 * (-12 * s6 * s6 / std::pow(r, 13) + 6 * s6 / std::pow(r, 7));
      for (double TVector::*c : {&TVector::x, &TVector::y, &TVector::z}) {
        const double u = (x[size_t(j)].*c - x[size_t(i)].*c) / r;
        expected[size_t(j)].*c -= dEdr * u;
        expected[size_t(i)].*c += dEdr * u;
      }
    }
  const double dimer = 1393.6 * std::exp(-3.4879 * 1.5) - 346.7 * std::exp(-2.2119 * 1.5);
  const double dimerSlope = -3.4879 * 1393.6 * std::exp(-3.4879 * 1.5) + 2.2119 * 346.7 * std::exp(-2.2119 * 1.5);
  expected[0].x += dimerSlope;  // atom 1 lies along +x of atom 0
  expected[1].x -= dimerSlope;
  EXPECT_NEAR(s->mTersoffEnergy, dimer, 1e-9);
  EXPECT_NEAR(s->mLennardJonesEnergy, lj, 1e-9 * std::fabs(lj));
  EXPECT_EQ(s->mRestraintEnergy, 0.0);
  EXPECT_NEAR(objective, dimer + lj, 1e-9);
  double worst = 0.0;
  for (int i = 0; i < 988; ++i) worst = std::max(worst, Distance(forces[size_t(i)], expected[size_t(i)]));
  EXPECT_LT(worst, 1e-9);
}

TEST(Relaxation, CombinedRelaxationRefusesAnotherAtomCount) {
  CapturingMessageSink sink;
  CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.3, 0, 0}});
  const std::vector<TVector> before = CentredPositions(s);
  EXPECT_FALSE(s->minimizeLennardJonesTersoffBondingEnergies(10.0));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains("988")) << sink.messages()[0].toStdString();
  const std::vector<TVector> after = CentredPositions(s);
  EXPECT_EQ(Distance(before[1], after[1]), 0.0);
  EXPECT_TRUE(IterationLines(sink.log()).empty());
}

}  // namespace
