// Neighbour lists, the Tersoff and Lennard-Jones energies of a specimen and
// their forces: textbook values, forces against central differences of the
// energies, and the Tersoff energy against an independent numpy
// implementation of the published formulas (tests/simulation/fixtures/
// tersoff_reference.txt, written by make_tersoff_references.py).
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "simulation/relaxation/InteratomicTerms.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

const double kPi = 2.0 * std::asin(1.0);

std::vector<int> NeighborsOf(const TSpecimen& s, int i) {
  const int start = s.mNeighborStart[size_t(i)];
  return {s.mNeighborList.begin() + start, s.mNeighborList.begin() + start + s.mNeighborCount[size_t(i)]};
}

// Largest difference between the forces and -dE/dx by central differences.
double ForceError(std::vector<TVector> x, const std::vector<TVector>& forces,
                  const std::function<double(const std::vector<TVector>&)>& energy) {
  const double h = 1e-5;
  double worst = 0.0;
  for (size_t i = 0; i < x.size(); ++i)
    for (double TVector::*c : {&TVector::x, &TVector::y, &TVector::z}) {
      const double keep = x[i].*c;
      x[i].*c = keep + h;
      const double up = energy(x);
      x[i].*c = keep - h;
      const double down = energy(x);
      x[i].*c = keep;
      worst = std::max(worst, std::fabs(-(up - down) / (2 * h) - forces[i].*c));
    }
  return worst;
}

TEST(InteratomicTerms, CutOffFunctionAndItsSlopeAtTheBandEdges) {
  const double R = TersoffCarbon::R, D = TersoffCarbon::D;
  EXPECT_EQ(cal_fc(R - D, R, D), 1.0);
  EXPECT_EQ(cal_fc(R + D, R, D), 0.0);
  EXPECT_DOUBLE_EQ(cal_fc(R, R, D), 0.5);
  EXPECT_DOUBLE_EQ(cal_fcp(R, R, D), -kPi / (4 * D));
  EXPECT_EQ(cal_fcp(R - D - 1e-9, R, D), 0.0);
  EXPECT_EQ(cal_fcp(R + D + 1e-9, R, D), 0.0);
  // Each derivative term is the slope of its function.
  const double h = 1e-6;
  struct Case {
    std::function<double(double)> f, fp;
    double at;
  };
  const Case cases[] = {
      {[](double r) { return cal_fc(r, 1.95, 0.15); }, [](double r) { return cal_fcp(r, 1.95, 0.15); }, 1.9},
      {[](double r) { return cal_fr(r, 1393.6, 3.4879); }, [](double r) { return cal_frp(r, 1393.6, 3.4879); }, 1.4},
      {[](double r) { return cal_fa(r, 346.7, 2.2119); }, [](double r) { return cal_fap(r, 346.7, 2.2119); }, 1.4},
      {[](double c) { return cal_g(c, -0.57058, 38049, 4.3484); },
       [](double c) { return cal_gp(c, -0.57058, 38049, 4.3484); }, -0.2},
      {[](double v) { return cal_bij(1.5724e-7, v, 0.72751); }, [](double v) { return cal_bijp(1.5724e-7, v, 0.72751); },
       3e5},
      {[](double r) { return cal_elj(r * r, 2.0, 3.0); },
       [](double r) { return -cal_flj(r * r, 2.0, 3.0) * r; }, 1.3},
  };
  for (const Case& c : cases) {
    const double numeric = (c.f(c.at + h * c.at) - c.f(c.at - h * c.at)) / (2 * h * c.at);
    EXPECT_NEAR(c.fp(c.at), numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << "at " << c.at;
  }
}

TEST(NeighborLists, StrictCutOffPeriodicSideFacesAndRunningStarts) {
  // The cell repeats across its side faces (a and b), not along the beam:
  // two atoms 0.2 A apart through the a face are neighbours, two through the
  // c face are not; a lone atom has an empty row.
  CellSpecimen s = MakeCellSpecimen(
      {{"C", -4.9, 0, 0}, {"C", 4.9, 0, 0}, {"C", 0, 0, 0}, {"C", 0, 1.4, 0}, {"C", 2, 2, -4.9}, {"C", 2, 2, 4.9}},
      10.0);
  s->buildNeighborList(2.1);
  ASSERT_EQ(s->mNeighborCount.size(), 6u);
  const std::vector<TVector> p = CentredPositions(s);
  std::vector<int> aFace, middle, cFace;
  for (int i = 0; i < 6; ++i) {
    if (std::fabs(p[size_t(i)].x) > 4)
      aFace.push_back(i);
    else if (std::fabs(p[size_t(i)].z) > 4)
      cFace.push_back(i);
    else
      middle.push_back(i);
  }
  ASSERT_EQ(aFace.size(), 2u);
  ASSERT_EQ(middle.size(), 2u);
  ASSERT_EQ(cFace.size(), 2u);
  for (const std::vector<int>* pair : {&aFace, &middle}) {
    EXPECT_EQ(NeighborsOf(*s, (*pair)[0]), std::vector<int>{(*pair)[1]});
    EXPECT_EQ(NeighborsOf(*s, (*pair)[1]), std::vector<int>{(*pair)[0]});
  }
  for (int i : cFace) EXPECT_EQ(s->mNeighborCount[size_t(i)], 0) << "atom at the face along the beam, " << i;
  EXPECT_EQ(s->mNeighborStart[0], 0);
  for (int i = 1; i < 6; ++i)
    EXPECT_EQ(s->mNeighborStart[size_t(i)], s->mNeighborStart[size_t(i - 1)] + s->mNeighborCount[size_t(i - 1)]);

  // A pair exactly the cut-off apart is not listed; just beyond it, it is.
  CellSpecimen two = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.3, 0.7, 0.2}});
  const std::vector<TVector> q = CentredPositions(two);
  const double dx = q[1].x - q[0].x, dy = q[1].y - q[0].y, dz = q[1].z - q[0].z;
  const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
  two->build_neighbors(q.data(), r);
  EXPECT_EQ(two->mNeighborList.size(), 0u);
  two->build_neighbors(q.data(), r * (1 + 1e-12));
  EXPECT_EQ(two->mNeighborList.size(), 2u);
}

TEST(NeighborLists, TagGroupsCountAndGroupBuilders) {
  CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.4, 0, 0}, {"C", 0, 1.4, 0}, {"C", 1.4, 1.4, 0}});
  std::strcpy(s->mAtoms[0].tag, "a");
  std::strcpy(s->mAtoms[1].tag, "a");
  std::strcpy(s->mAtoms[2].tag, "b");
  std::strcpy(s->mAtoms[3].tag, "b");
  const std::vector<TVector> p = CentredPositions(s);
  s->build_neighbors(p.data(), 2.1);
  EXPECT_EQ(s->mNeighborList.size(), 12u) << "tags play no part unless tag groups are used";
  s->mUseTagGroups = true;
  s->build_neighbors(p.data(), 2.1);
  EXPECT_EQ(s->mNeighborList.size(), 4u);
  for (int i = 0; i < 4; ++i)
    for (int j : NeighborsOf(*s, i)) EXPECT_STREQ(s->mAtoms[i].tag, s->mAtoms[j].tag);
  s->mUseTagGroups = false;

  // Among the first two positions only.
  s->build_neighbors(p.data(), 2, 2.1);
  EXPECT_EQ(NeighborsOf(*s, 0), std::vector<int>{1});
  EXPECT_EQ(NeighborsOf(*s, 1), std::vector<int>{0});
  EXPECT_EQ(s->mNeighborCount[2] + s->mNeighborCount[3], 0);

  // Groups {0, 1} and {2, 3}: only pairs across, listed from the earlier group.
  const int sizes[] = {2, 2};
  s->build_neighbors(p.data(), 2.1, sizes, 2);
  EXPECT_EQ(NeighborsOf(*s, 0), (std::vector<int>{2, 3}));
  EXPECT_EQ(NeighborsOf(*s, 1), (std::vector<int>{2, 3}));
  EXPECT_EQ(s->mNeighborCount[2] + s->mNeighborCount[3], 0);
}

TEST(TersoffEnergy, CarbonDimerAndOneAtomEnergies) {
  CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.5, 0, 0}, {"C", 10, 0, 0}});
  const double expected = 1393.6 * std::exp(-5.23185) - 346.7 * std::exp(-3.31785);
  EXPECT_NEAR(expected, -5.11428, 5e-6);
  EXPECT_NEAR(s->TersoffPotential(), expected, 1e-9);

  // Around one atom, on the list last built: the dimer, or nothing for the
  // distant atom; after an 8 A list every atom within 8 A counts.
  int far = 0;
  while (std::fabs(CentredPositions(s)[size_t(far)].x - 10) > 1e-6) ++far;
  const int near = far == 0 ? 1 : 0;
  EXPECT_NEAR(s->TersoffPotential(near), expected, 1e-9);
  EXPECT_EQ(s->TersoffPotential(far), 0.0);

  // Without a list, one atom's energy builds the 2.1 A list.
  CellSpecimen fresh = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.5, 0, 0}});
  EXPECT_TRUE(fresh->mNeighborCount.empty());
  EXPECT_NEAR(fresh->TersoffPotential(0), expected, 1e-9);
}

TEST(TersoffEnergy, EqualsAnIndependentImplementationOfThePublishedFormulas) {
  QFile file(SourceTreePath("tests/simulation/fixtures/tersoff_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
  int cases = 0;
  for (int at = 0; at < lines.size(); ++at) {
    if (!lines[at].startsWith("case ")) continue;
    const QStringList head = lines[at].split(' ');
    const int n = head[2].toInt();
    const double reference = head[3].toDouble();
    std::vector<AtomAt> atoms;
    for (int i = 1; i <= n; ++i) {
      const QStringList f = lines[at + i].split(' ');
      atoms.push_back({"C", f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
    }
    CellSpecimen s = MakeCellSpecimen(atoms);
    ASSERT_EQ(s->mNumAtoms, n) << head[1].toStdString();
    EXPECT_NEAR(s->TersoffPotential(), reference, 1e-6 * std::fabs(reference)) << head[1].toStdString();
    // The force routine's energy is the same sum.
    const std::vector<TVector> p = CentredPositions(s);
    s->build_neighbors(p.data(), 2.1);
    std::vector<TVector> forces(static_cast<size_t>(n));
    EXPECT_NEAR(s->cal_tersoff(p.data(), n, forces.data()), reference, 1e-6 * std::fabs(reference));
    ++cases;
  }
  EXPECT_EQ(cases, 3) << "flake, C60 and the dense cluster";
}

TEST(InteratomicForces, EqualCentralDifferencesOfTheirEnergies) {
  for (unsigned seed : {1u, 2u, 3u}) {
    CellSpecimen s = MakeCellSpecimen(RandomCarbonCluster(seed, 7));
    const std::vector<TVector> x = CentredPositions(s);
    const int n = s->mNumAtoms;
    std::vector<TVector> forces(static_cast<size_t>(n));

    auto tersoff = [&](const std::vector<TVector>& y) {
      s->build_neighbors(y.data(), 2.1);
      std::vector<TVector> ignored(static_cast<size_t>(n));
      return s->cal_tersoff(y.data(), n, ignored.data());
    };
    s->build_neighbors(x.data(), 2.1);
    s->cal_tersoff(const_cast<TVector*>(x.data()));
    EXPECT_LT(ForceError(x, s->mForces, tersoff), 1e-5) << "Tersoff, seed " << seed;

    auto lennardJones = [&](const std::vector<TVector>& y) {
      s->build_neighbors(y.data(), 8.0);
      std::vector<TVector> ignored(static_cast<size_t>(n));
      return s->cal_lennardJones(y.data(), ignored.data());
    };
    s->build_neighbors(x.data(), 8.0);
    s->cal_lennardJones(x.data(), forces.data());
    EXPECT_LT(ForceError(x, forces, lennardJones), 1e-5) << "Lennard-Jones, seed " << seed;

    // The restraint towards shifted references, z free.
    std::vector<TVector> reference = x;
    for (TVector& r : reference) r.x += 0.3, r.y -= 0.2, r.z += 0.5;
    auto restraint = [&](const std::vector<TVector>& y) {
      std::vector<TVector> ignored(static_cast<size_t>(n));
      return s->cal_const(y.data(), reference.data(), ignored.data(), 7.0);
    };
    s->cal_const(x.data(), reference.data(), 7.0);
    EXPECT_LT(ForceError(x, s->mRestraintForces, restraint), 1e-5) << "restraint, seed " << seed;
    EXPECT_NEAR(s->mRestraintEnergy, 0.5 * 7.0 * n * (0.09 + 0.04), 1e-9);
  }
}

TEST(LennardJonesEnergy, WellDepthsPairDistancesAndElementOrder) {
  CellSpecimen s = MakeCellSpecimen({{"Si", 0, 0, 0}, {"O", 2.0, 0, 0}});
  BondLengthRecord entry;
  std::strcpy(entry.element1, "O");
  std::strcpy(entry.element2, "Si");
  entry.distance = 1.7;
  BondLengthRecord other = entry;
  std::strcpy(other.element1, "C");
  s->mBondLengths = {other, entry};
  EXPECT_DOUBLE_EQ(s->PairDistance(0, 1), 1.7);
  EXPECT_DOUBLE_EQ(s->PairDistance(1, 0), 1.7);
  s->mBondLengths = {};
  EXPECT_DOUBLE_EQ(s->PairDistance(0, 1), double(atomicRadius(14)) + double(atomicRadius(8)));

  // At r0 the reported pair energy is -0.345, the force evaluation's -0.00239.
  CellSpecimen dimer = MakeCellSpecimen({{"Si", 0, 0, 0}, {"O", 1.7, 0, 0}});
  dimer->mBondLengths = {entry};
  EXPECT_NEAR(dimer->LennardJonesPotential(0.0), -0.345, 1e-9);
  EXPECT_NEAR(dimer->LennardJonesPotential(1, 0.0), -0.345, 1e-9);
  const std::vector<TVector> p = CentredPositions(dimer);
  dimer->build_neighbors(p.data(), 8.0);
  dimer->cal_lennardJones(const_cast<TVector*>(p.data()));
  EXPECT_NEAR(dimer->mBondEnergy, -0.00239, 1e-9);
  EXPECT_NEAR(dimer->mForces[0].x, 0.0, 1e-9);
}

}  // namespace
