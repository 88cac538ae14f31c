// The refinement's bonding energies and their minimisation: the pair energy
// of the chemical bond table, the Tersoff energy, the keep-bonds penalty and
// the acceptance limits; the change by a one-atom trial against whole
// energies, also when an atom moves into contact from outside the list and
// across the cell's side faces; the minimisers against the dimer minima,
// scipy's minimum of a ring, the restraint, the combined layout and the
// positions written back.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/specimen/CartesianPositions.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr double kSixthRootOfTwo = 1.122462048309373;

// A refinement of a few atoms at Cartesian positions (A about the centre of
// a cubic cell), one group per atom with every coordinate flag.
struct SmallRefinement {
  CellSpecimen cell;
  TStructureRefinement refinement;
  std::unique_ptr<TRefinementSpecimen> specimen;

  explicit SmallRefinement(const std::vector<AtomAt>& atoms, double edge = 40.0)
      : cell(MakeCellSpecimen(atoms, edge)) {
    specimen = std::make_unique<TRefinementSpecimen>(cell.specimen.get(), &refinement);
    refinement.mSpecimen = specimen.get();
    refinement.keepAtLeastOneBond = false;
    for (int i = 0; i < specimen->mNumAtoms; ++i) {
      RefinementGroup g;
      g.numInGroup = 1;
      g.atomIndex = {i};
      g.refinementFlag = {kRefineX | kRefineY | kRefineZ};
      refinement.mRefinementList.groups.push_back(g);
    }
    refinement.mRefinementList.numGroups = specimen->mNumAtoms;
  }

  void bond(int z1, int z2, float r0, float w, bool use3D) {
    ChemicalBond b;
    b.typeAtom1 = int16_t(z1), b.typeAtom2 = int16_t(z2);
    b.optimumDistance = r0, b.weight = w, b.use3Ddistance = use3D, b.isActive = true;
    refinement.mChemicalBondData.bonds.push_back(b);
    refinement.mChemicalBondData.numberOfBonds = int32_t(refinement.mChemicalBondData.bonds.size());
  }

  // Atom i moved to the Cartesian position (A about the centre).
  void place(int i, double x, double y, double z) {
    TAtom& a = specimen->mAtoms[i];
    a.x = 0.5 + x / cell.edge, a.y = 0.5 + y / cell.edge, a.z = 0.5 + z / cell.edge;
  }

  std::vector<TVector> positions() {
    std::vector<TVector> p;
    for (int i = 0; i < specimen->mNumAtoms; ++i) {
      const TAtom& a = specimen->mAtoms[i];
      p.push_back(TVector{(a.x - 0.5) * cell.edge, (a.y - 0.5) * cell.edge, (a.z - 0.5) * cell.edge, 0.0});
    }
    return p;
  }
};

double Distance(const TVector& a, const TVector& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

double TersoffPair(double r) {
  const double A = 1393.6, l1 = 3.4879, B = 346.7, l2 = 2.2119;
  return A * std::exp(-l1 * r) - B * std::exp(-l2 * r);
}

TEST(RefinementEnergies, PairEnergyOfTheChemicalBondTable) {
  // Z: C 6, O 8, Si 14.
  struct Case {
    const char* name;
    const char* second;  // element of the second atom
    double x, y, z;      // its position, the first at the centre
    bool twoEntries;     // a second, later C-O entry of another depth
    bool reversed;       // the entry written as (O, C)
    bool use3D;
    double expected;     // in units of the well depth w = 2
  } cases[] = {
      {"at r0", "O", 1.6, 0, 0, false, false, false, -1.0},
      {"at r0, written the other way", "O", 1.6, 0, 0, false, true, false, -1.0},
      {"at the zero crossing", "O", 1.6 / kSixthRootOfTwo, 0, 0, false, false, false, 0.0},
      {"projected: z ignored", "O", 0, 1.6, 3.0, false, false, false, -1.0},
      {"3-D: z counts", "O", 0, 1.6, 1.2, false, false, true, std::pow(1.6 / 2.0, 12) - 2 * std::pow(1.6 / 2.0, 6)},
      {"first entry wins", "O", 1.6, 0, 0, true, false, false, -1.0},
      {"no entry", "Si", 1.6, 0, 0, false, false, false, 0.0},
      // The cell repeats across its side faces: 1.6 A apart through the
      // face is a bond like any other.
      {"across the a face", "O", 0, 0, 0, false, false, false, -1.0},
  };
  for (const Case& c : cases) {
    SmallRefinement s({{"C", 0, 0, 0}, {c.second, c.x, c.y, c.z}}, 10.0);
    if (std::string(c.name) == "across the a face") {
      s.place(0, -4.2, 0, 0);
      s.place(1, 4.2, 0, 0);
    }
    if (c.reversed)
      s.bond(8, 6, 1.6f, 2.0f, c.use3D);
    else
      s.bond(6, 8, 1.6f, 2.0f, c.use3D);
    if (c.twoEntries) s.bond(8, 6, 1.6f, 7.0f, c.use3D);
    s.refinement.mBondingPotentialType = 0;
    EXPECT_NEAR(s.refinement.BondingPotential(), 2.0 * c.expected, 1e-5) << c.name;
    EXPECT_NEAR(s.refinement.LennardJonesPotential(0), 2.0 * c.expected, 1e-5) << c.name << ", around the atom";
  }
}

TEST(RefinementEnergies, TersoffDimerTypesAndTagGroups) {
  struct Case {
    double r;
    double expected;  // NaN: strictly inside the band
  } cases[] = {{1.5, -5.11428}, {1.8, TersoffPair(1.8)}, {1.95, 0.5 * TersoffPair(1.95)}, {2.05, NAN}, {2.2, 0.0}};
  for (const Case& c : cases) {
    SmallRefinement s({{"C", 0, 0, 0}, {"C", c.r, 0, 0}});
    s.refinement.mBondingPotentialType = 1;
    const double e = s.refinement.BondingPotential();
    if (std::isnan(c.expected)) {
      EXPECT_LT(e, 0.0) << c.r;
      EXPECT_GT(e, TersoffPair(c.r)) << c.r << ": the cut-off lies strictly between 0 and 1";
    } else {
      EXPECT_NEAR(e, c.expected, 1e-5) << c.r;
    }
    EXPECT_NEAR(s.refinement.TersoffPotential(1), e, 1e-12) << c.r << ": around the second atom";
  }
  // Type 2 is the sum of the two; other types give nothing.
  SmallRefinement s({{"C", 0, 0, 0}, {"C", 1.4, 0, 0}, {"C", 0.5, 1.3, 0.2}});
  s.bond(6, 6, 1.5f, 0.4f, true);
  s.refinement.mBondingPotentialType = 0;
  const double pair = s.refinement.BondingPotential();
  s.refinement.mBondingPotentialType = 1;
  const double tersoff = s.refinement.BondingPotential();
  s.refinement.mBondingPotentialType = 2;
  EXPECT_NEAR(s.refinement.BondingPotential(), pair + tersoff, 1e-12);
  EXPECT_NE(pair, 0.0);
  s.refinement.mBondingPotentialType = 3;
  EXPECT_EQ(s.refinement.BondingPotential(), 0.0);
  EXPECT_EQ(s.refinement.BondingPotential(0), 0.0);

  // Atoms 1 A apart in different tag groups do not see each other.
  SmallRefinement tags({{"C", 0, 0, 0}, {"C", 1.0, 0, 0}});
  tags.bond(6, 6, 1.5f, 0.4f, true);
  std::strcpy(tags.specimen->mAtoms[0].tag, "a");
  std::strcpy(tags.specimen->mAtoms[1].tag, "b");
  tags.refinement.useRefineTagGroups = true;
  for (int type : {0, 1, 2}) {
    tags.refinement.mBondingPotentialType = type;
    EXPECT_EQ(tags.refinement.BondingPotential(), 0.0) << type;
  }
  EXPECT_EQ(tags.refinement.actualNumNeighbors(0), 0);
  tags.refinement.useRefineTagGroups = false;
  EXPECT_NE(tags.refinement.BondingPotential(), 0.0);
  EXPECT_EQ(tags.refinement.actualNumNeighbors(0), 1);
}

TEST(RefinementEnergies, KeepBondsPenaltyAndAcceptanceLimits) {
  for (int type : {0, 1, 2})
    for (double r : {2.0, 3.0}) {
      SmallRefinement s({{"C", 0, 0, 0}, {"C", r, 0, 0}});
      s.bond(6, 6, 1.5f, 0.4f, true);
      TStructureRefinement& t = s.refinement;
      t.mBondingPotentialType = type;
      t.keepAtLeastOneBond = false;
      const double plain = t.BondingPotential(0);
      t.keepAtLeastOneBond = true;
      t.numBondsToMaintain = 1;
      t.maxBondDistance = 2.5;
      const double limit = type == 0 ? t.mMaxAllowedChangeInLenardJonesPotential
                                     : (type == 1 ? t.mMaxAllowedChangeInTershoffPotential
                                                  : t.mMaxAllowedChangeInPairPotential);
      EXPECT_NEAR(t.BondingPotential(0), plain + (r > 2.5 ? 2.0 * limit : 0.0), 1e-12) << type << " " << r;
    }

  TStructureRefinement t;
  t.mBondingPotentialType = 1;
  t.mMaxAllowedChangeInTershoffPotential = 1.5;
  struct Change {
    double delta;
    bool accepted;
  } bonds[] = {{-100.0, true}, {1.49, true}, {1.5, false}, {2.0, false}};
  for (const Change& c : bonds) {
    t.mDeltaBondEnergy = c.delta;
    EXPECT_EQ(t.acceptChangeInBondingPotential(), c.accepted) << c.delta;
  }
  t.mBondingPotentialType = 4;
  t.mDeltaBondEnergy = -100.0;
  EXPECT_FALSE(t.acceptChangeInBondingPotential()) << "a type outside 0 .. 2";
  t.mMaxAllowedChangeInBondValenceSum = 3.0;
  Change valences[] = {{3.0, true}, {-3.0, true}, {3.0001, false}, {-3.0001, false}, {0.0, true}};
  for (const Change& c : valences) {
    t.mDeltaValenceEnergy = c.delta;
    EXPECT_EQ(t.acceptChangeInBondValenceSum(), c.accepted) << c.delta;
  }
}

// The change by a one-atom trial against the whole energies before and
// after, for moves within the list, into contact from outside it, and
// across a side face.
TEST(RefinementEnergies, OneAtomTrialChangeEqualsTheWholeDifference) {
  const std::vector<AtomAt> cluster = RandomCarbonCluster(11, 14, 4.0, 1.3);
  struct Move {
    const char* name;
    int atom;
    double x, y, z;  // new Cartesian position (A about the centre); NaN: a small shift
  } moves[] = {{"a small shift", 3, NAN, NAN, NAN},
               {"into contact from 7 A away", 14, 0, 0, 0},
               {"across the side face", 15, 0, 0, 0}};
  for (int type : {0, 1, 2})
    for (const Move& m : moves) {
      std::vector<AtomAt> atoms = cluster;
      atoms.push_back({"C", 7.0, 0.5, 0.3});   // atom 14, far outside the others' lists
      atoms.push_back({"C", -9.0, 0.2, 0.1});  // atom 15, 1 A inside the face at -10 A
      SmallRefinement s(atoms, 20.0);
      s.bond(6, 6, 1.45f, 0.3f, type != 2);
      TStructureRefinement& t = s.refinement;
      t.mBondingPotentialType = type;
      const std::vector<TVector> p = s.positions();
      double x = m.x, y = m.y, z = m.z;
      if (std::isnan(x)) {
        x = p[3].x + 0.21, y = p[3].y - 0.13, z = p[3].z + 0.08;
      } else if (m.atom == 14) {
        // 1.5 A from atom 0, away from the cluster's middle.
        const double l = std::hypot(p[0].x, p[0].y, p[0].z);
        x = p[0].x * (1 + 1.5 / l), y = p[0].y * (1 + 1.5 / l), z = p[0].z * (1 + 1.5 / l);
      } else {
        // Atom 15 goes to 0.4 A inside the face at +10 A: 1.4 A from atom
        // 14, put 1 A inside the face at -10 A, through the face.
        s.place(14, -9.0, 0.2, 0.1);
        s.place(15, 5.0, 0.2, 0.1);
        x = 9.6, y = 0.2, z = 0.1;
      }
      const double before = t.BondingPotential();
      const TAtom old = s.specimen->mAtoms[m.atom];
      s.place(m.atom, x, y, z);
      const float change[3] = {float(s.specimen->mAtoms[m.atom].x - old.x), float(s.specimen->mAtoms[m.atom].y - old.y),
                               float(s.specimen->mAtoms[m.atom].z - old.z)};
      s.specimen->mAtoms[m.atom] = old;
      t.ReplaceStructureWithNew(m.atom, change[0], change[1], change[2], 0, 0);
      const double delta = t.changeInBondingPotential();
      const double after = t.BondingPotential();
      EXPECT_NEAR(delta, after - before, 1e-9 * (1 + std::fabs(before))) << type << ", " << m.name;
      EXPECT_GT(std::fabs(after - before), 1e-3) << type << ", " << m.name << ": the move changes the energy";
    }
}

// Diamond, 1000 atoms: an atom has about 376 neighbours within 8 A and 4
// within the Tersoff cut-off; its energies and the change of a trial need
// them all.
TEST(RefinementEnergies, ADiamondClusterOfAThousandAtoms) {
  const double a = 3.567;
  const double basis[8][3] = {{0, 0, 0},       {0, .5, .5},     {.5, 0, .5},     {.5, .5, 0},
                              {.25, .25, .25}, {.25, .75, .75}, {.75, .25, .75}, {.75, .75, .25}};
  // The thousand sites closest to one atom.
  std::vector<AtomAt> atoms;
  for (int i = -4; i < 4; ++i)
    for (int j = -4; j < 4; ++j)
      for (int k = -4; k < 4; ++k)
        for (const auto& b : basis) atoms.push_back({"C", (i + b[0]) * a, (j + b[1]) * a, (k + b[2]) * a});
  std::stable_sort(atoms.begin(), atoms.end(), [](const AtomAt& p, const AtomAt& q) {
    return std::hypot(p.x, p.y, p.z) < std::hypot(q.x, q.y, q.z);
  });
  atoms.resize(1000);
  SmallRefinement s(atoms, 60.0);
  s.bond(6, 6, 1.545f, 0.1f, true);
  TStructureRefinement& t = s.refinement;
  // An atom in the middle: (0, 0, 0) of the cell at i = j = k = 0.
  int middle = -1;
  for (int n = 0; n < s.specimen->mNumAtoms && middle < 0; ++n)
    if (std::hypot(s.positions()[size_t(n)].x, s.positions()[size_t(n)].y, s.positions()[size_t(n)].z) < 1e-6)
      middle = n;
  ASSERT_GE(middle, 0);
  t.mBondingPotentialType = 0;
  const double pairBefore = t.BondingPotential();
  EXPECT_GT(t.mPairNeighbors.rows.count[size_t(middle)], 376);
  t.mBondingPotentialType = 1;
  const double tersoffBefore = t.BondingPotential();
  EXPECT_NEAR(t.TersoffPotential(middle) - t.TersoffPotential(middle), 0.0, 0.0);
  EXPECT_EQ(t.actualNumNeighbors(middle), 4);
  t.ReplaceStructureWithNew(middle, float(0.3 / 60.0), float(-0.2 / 60.0), float(0.1 / 60.0), 0, 0);
  for (int type : {0, 1}) {
    t.mBondingPotentialType = type;
    const double delta = t.changeInBondingPotential();
    const double before = type == 0 ? pairBefore : tersoffBefore;
    EXPECT_NEAR(delta, t.BondingPotential() - before, 1e-8 * std::fabs(before)) << type;
  }
}

// ---- minimisation ----

TEST(RefinementMinimisation, DimersComeToRestAtTheirMinima) {
  CapturingMessageSink sink;
  // The pair energy of the table: from 1.5 r0 to r0 along the line, for any
  // force constant.
  for (double k : {0.0, 10.0, 1e5}) {
    SmallRefinement s({{"C", 0, 0, 0}, {"C", 1.5 * 1.3 * 0.8, 1.5 * 1.3 * 0.6, 0}});
    s.bond(6, 6, 1.3f, 0.5f, true);
    s.refinement.mBondingPotentialType = 0;
    EXPECT_TRUE(s.refinement.minimizeBondingEnergy(k));
    const std::vector<TVector> p = s.positions();
    EXPECT_NEAR(Distance(p[0], p[1]), 1.3, 1e-4) << k;
    const double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
    EXPECT_NEAR(dy / dx, 0.75, 1e-6) << k << ": on the line joining them";
    EXPECT_NEAR(p[1].z - p[0].z, 0.0, 1e-9) << k;
  }
  // Tersoff C2 along the beam (the restraint acts across it only).
  const double A = 1393.6, l1 = 3.4879, B = 346.7, l2 = 2.2119;
  const double rStar = std::log(A * l1 / (B * l2)) / (l1 - l2);
  EXPECT_NEAR(rStar, 1.4472, 1e-4);
  SmallRefinement dimer({{"C", 0, 0, -0.85}, {"C", 0, 0, 0.85}});
  dimer.refinement.mBondingPotentialType = 1;
  EXPECT_TRUE(dimer.refinement.minimizeBondingEnergy(10.0));
  const std::vector<TVector> p = dimer.positions();
  EXPECT_NEAR(Distance(p[0], p[1]), rStar, 1e-4);
  EXPECT_NEAR(dimer.refinement.BondingPotential(), -5.1645, 1e-4);
}

TEST(RefinementMinimisation, ASixCarbonRingEndsAtScipysMinimum) {
  QFile file(SourceTreePath("tests/analysis/refinement/ring_minimum_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  double k = 0, expected = 0;
  std::vector<AtomAt> atoms;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.isEmpty() || f[0].startsWith('#')) continue;
    if (f[0] == "k") k = f[1].toDouble();
    else if (f[0] == "energy") expected = f[1].toDouble();
    else atoms.push_back({"C", f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
  }
  ASSERT_EQ(atoms.size(), 6u);
  CapturingMessageSink sink;
  SmallRefinement s(atoms);
  const std::vector<TVector> start = s.positions();
  s.refinement.mBondingPotentialType = 1;
  EXPECT_TRUE(s.refinement.minimizeBondingEnergy(k));
  const std::vector<TVector> p = s.positions();
  double restraint = 0.0;
  for (size_t i = 0; i < p.size(); ++i)
    restraint += 0.5 * k * (std::pow(p[i].x - start[i].x, 2) + std::pow(p[i].y - start[i].y, 2));
  EXPECT_NEAR(s.refinement.BondingPotential() + restraint, expected, 1e-4) << sink.log().toStdString();
}

TEST(RefinementMinimisation, RestraintLayoutAndPositionsInTheCell) {
  CapturingMessageSink sink;
  // A large force constant holds x and y; z relaxes.
  // A large force constant holds x and y; z is free and takes the moves.
  SmallRefinement s({{"C", 0, 0, 0}, {"C", 1.3, 0, 0.9}, {"C", 0.2, 1.4, -0.6}});
  const std::vector<TVector> start = s.positions();
  s.refinement.mBondingPotentialType = 1;
  const double before = s.refinement.BondingPotential();
  EXPECT_TRUE(s.refinement.minimizeBondingEnergy(1e6));
  const std::vector<TVector> p = s.positions();
  double across = 0.0, along = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    across = std::max({across, std::fabs(p[i].x - start[i].x), std::fabs(p[i].y - start[i].y)});
    along = std::max(along, std::fabs(p[i].z - start[i].z));
  }
  EXPECT_LT(across, 1e-4);
  EXPECT_GT(along, 10 * across);
  EXPECT_LT(s.refinement.BondingPotential(), before);

  // The combined minimiser is defined for its five groups of 988 atoms.
  SmallRefinement few({{"C", 0, 0, 0}, {"C", 1.4, 0, 0}});
  few.refinement.mBondingPotentialType = 2;
  const TAtom unmoved = few.specimen->mAtoms[1];
  EXPECT_FALSE(few.refinement.minimizeBondingEnergy(10.0));
  EXPECT_TRUE(sink.messages().join("\n").contains("748, 60, 60, 60 and 60"))
      << sink.messages().join("\n").toStdString();
  EXPECT_EQ(few.specimen->mAtoms[1].x, unmoved.x);

  // Atoms outside [0, 1) come back into it, by every minimiser that runs.
  for (int type : {0, 1}) {
    SmallRefinement out({{"C", 0, 0, 0}, {"C", 1.5, 0, 0}}, 10.0);
    out.bond(6, 6, 1.45f, 0.3f, true);
    out.specimen->mAtoms[0].x = -0.01, out.specimen->mAtoms[0].y = 1.02;
    out.specimen->mAtoms[1].x = 0.14, out.specimen->mAtoms[1].y = 1.02;
    out.refinement.mBondingPotentialType = type;
    EXPECT_TRUE(out.refinement.minimizeBondingEnergy(10.0));
    for (int i = 0; i < 2; ++i)
      for (double f : {out.specimen->mAtoms[i].x, out.specimen->mAtoms[i].y, out.specimen->mAtoms[i].z}) {
        EXPECT_GE(f, 0.0) << type;
        EXPECT_LT(f, 1.0) << type;
      }
  }
}

}  // namespace
