// The expansion of the basis into the unit cell, against python3-gemmi's
// expansion of the same structures, and the treatment of shared and
// duplicate sites.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "core/numeric/NumericHelpers.h"

#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct ReferenceStructure {
  QString name;
  int group = 1;
  bool second = false;
  double cell[6];
  std::vector<std::pair<QString, std::array<double, 3>>> basis, atoms;
};

std::vector<ReferenceStructure> ReadUnitCellReferences() {
  std::vector<ReferenceStructure> structures;
  const QStringList lines = FixtureLines("unit_cells.txt");
  for (int i = 0; i < lines.size();) {
    QStringList f = lines[i++].split(' ', Qt::SkipEmptyParts);
    ReferenceStructure s;
    s.name = f[1];
    s.group = f[3].toInt();
    s.second = f[5].toInt() == 2;
    for (int k = 0; k < 6; ++k) s.cell[k] = f[6 + k].toDouble();
    for (auto* list : {&s.basis, &s.atoms}) {
      const int n = lines[i++].split(' ', Qt::SkipEmptyParts)[1].toInt();
      for (int k = 0; k < n; ++k) {
        f = lines[i++].split(' ', Qt::SkipEmptyParts);
        list->push_back({f[0], {f[1].toDouble(), f[2].toDouble(), f[3].toDouble()}});
      }
    }
    structures.push_back(s);
  }
  return structures;
}

// Cartesian distance between two fractional points across the cell faces.
double PeriodicDistance(const TCrystal& crystal, const std::array<double, 3>& p, double x, double y, double z) {
  double d[3] = {p[0] - x, p[1] - y, p[2] - z};
  for (double& v : d) v -= std::nearbyint(v);
  const TMatrix& t = crystal.mOrthoMatrix;
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = t(0, k) * d[0] + t(1, k) * d[1] + t(2, k) * d[2];
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

}  // namespace

TEST(Expansion, UnitCellsEqualGemmis) {
  const auto structures = ReadUnitCellReferences();
  ASSERT_EQ(structures.size(), 8u);
  for (const ReferenceStructure& s : structures) {
    std::vector<BasisSite> basis;
    std::vector<QByteArray> names;
    for (const auto& [element, p] : s.basis) names.push_back(element.toLatin1());
    for (size_t k = 0; k < s.basis.size(); ++k)
      basis.push_back({names[k].constData(), s.basis[k].second[0], s.basis[k].second[1], s.basis[k].second[2]});
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5], s.group, s.second, basis));
    ASSERT_EQ(crystal->mNumCellAtoms, int(s.atoms.size())) << s.name.toStdString();
    EXPECT_EQ(crystal->mNumAtoms, crystal->mNumCellAtoms);
    EXPECT_EQ(crystal->mNumCellAtoms2, crystal->mNumCellAtoms);
    for (int i = 0; i < crystal->mNumCellAtoms; ++i) {
      const TAtom& atom = crystal->mAtoms[i];
      double nearest = 1e9;
      for (const auto& [element, p] : s.atoms)
        if (element == atom.symbol) nearest = std::min(nearest, PeriodicDistance(*crystal, p, atom.x, atom.y, atom.z));
      EXPECT_LT(nearest, 0.01) << s.name.toStdString() << " atom " << i << " " << atom.symbol;
      EXPECT_GE(atom.x, 0.0);
      EXPECT_LT(atom.x, 1.0);
    }
  }
}

TEST(Expansion, MixedSiteKeepsItsOccupanciesThroughUpdates) {
  CapturingMessageSink sink;
  std::unique_ptr<TCrystal> crystal(MakeCrystal(3.6, 3.6, 3.6, 90, 90, 90, 225, false,
                                                {{"Fe", 0, 0, 0, 0.5}, {"Ni", 0, 0, 0, 0.5}}));
  for (int pass = 0; pass < 3; ++pass) {
    crystal->Update();
    ASSERT_EQ(crystal->mNumCellAtoms, 8);
    for (int i = 0; i < crystal->mNumBasisAtoms; ++i) EXPECT_DOUBLE_EQ(crystal->mBasisAtoms[i].occupancy, 0.5);
    for (int i = 0; i < crystal->mNumCellAtoms; ++i) EXPECT_DOUBLE_EQ(crystal->mAtoms[i].occupancy, 0.5);
  }
  EXPECT_FALSE(sink.log().contains("greater than 1"));
}

TEST(Expansion, OverfullSitesAndDroppedDuplicatesAreLogged) {
  CapturingMessageSink sink;
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                                {{"Fe", 0.2, 0.2, 0.2, 0.8},
                                                 {"Ni", 0.2, 0.2, 0.2, 0.7},
                                                 {"Fe", 0.21, 0.2, 0.2, 1.0}}));
  // The second Fe lies 0.04 A from the first: left out, and named.
  EXPECT_EQ(crystal->mNumCellAtoms, 2);
  EXPECT_TRUE(sink.log().contains("Occupancy at (0.2000,0.2000,0.2000) is 1.50 ( greater than 1)"));
  EXPECT_TRUE(sink.log().contains("Fe"));
  EXPECT_TRUE(sink.log().contains("left out"));
  double total = 0.0;  // no occupancy is changed by the expansion
  for (int i = 0; i < crystal->mNumBasisAtoms; ++i) total += crystal->mBasisAtoms[i].occupancy;
  EXPECT_DOUBLE_EQ(total, 2.5);
}

TEST(Expansion, ACellEdgeThatIsNotFiniteStillExpandsItsBasis) {
  // The distinct-site search bins the cell by its edges; an infinite or NaN
  // edge gives one bin along that axis instead of a NaN bin count.
  for (const double edge : {HUGE_VAL, std::nan("")}) {
    SCOPED_TRACE(edge);
    CapturingMessageSink sink;
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(4, 4, 4, 90, 90, 90, 2, false, {{"Fe", 0.2, 0.2, 0.2}, {"Ni", 0.5, 0.5, 0.5}}));
    crystal->mA = edge;
    ASSERT_NO_THROW(crystal->ApplySymmops());
    // Fe and its inverse; Ni once, or twice where the edge leaves no distance
    // to compare.
    EXPECT_GE(crystal->mNumCellAtoms, 3);
    EXPECT_LE(crystal->mNumCellAtoms, 4);
  }
}

TEST(Expansion, SpecialPositionsAndDebyeWallerFactors) {
  struct Case {
    const char* what;
    int group;
    std::vector<BasisSite> basis;
    int cellAtoms;
  };
  const Case cases[] = {
      {"inverted image folds onto itself", 2, {{"Cu", 0.5, 0, 0}}, 1},
      {"four-decimal special position", 2, {{"Cu", 0.5, 0.9999, 0.0001}}, 1},
      {"same site, other B: the image is kept", 2, {{"Cu", 0.5, 0, 0, 1.0, 0.5}, {"Cu", 0.55, 0, 0, 1.0, 0.9}}, 3},
      {"general position", 2, {{"Cu", 0.1, 0.2, 0.3}}, 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, c.group, false, c.basis));
    EXPECT_EQ(crystal->mNumCellAtoms, c.cellAtoms) << c.what;
  }
}

TEST(Expansion, ShortestDistanceAndBasisLinks) {
  std::unique_ptr<TCrystal> nacl(MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false,
                                             {{"Na", 0, 0, 0}, {"Cl", 0.5, 0.5, 0.5}}));
  // Without periodic images the closest pair is Na-Cl at a/2.
  EXPECT_NEAR(nacl->mShortestDistance, 2.82 * 1.01, 1e-4);
  for (int i = 0; i < nacl->mNumCellAtoms; ++i) {
    const TAtom& atom = nacl->mAtoms[i];
    ASSERT_GE(atom.basisIndex, 0);
    EXPECT_EQ(nacl->mBasisAtoms[atom.basisIndex].symbol, atom.symbol);
  }
  std::unique_ptr<TCrystal> single(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  EXPECT_FLOAT_EQ(single->mShortestDistance, 10100.0f);
}

TEST(Expansion, ConvertToMonoclinicMakesEveryCellAtomABasisAtom) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  crystal->ConvertToMonoclinic();
  EXPECT_EQ(crystal->mNumBasisAtoms, 8);
  EXPECT_EQ(crystal->mSpaceGroup, 1);
  EXPECT_EQ(crystal->mNumSymops, 1);
  EXPECT_STREQ(crystal->mSymopText[0], "x,y,z");
  crystal->Update();
  EXPECT_EQ(crystal->mNumCellAtoms, 8);
}

TEST(Expansion, EquivalentComparesWithoutFolding) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0.1, 0.2, 0.3}}));
  const TAtom* atoms = crystal->mBasisAtoms;
  EXPECT_TRUE(crystal->Equivalent(atoms, atoms[0].symbol, 0.1001, 0.2, 0.3, 0.5, 1));
  EXPECT_FALSE(crystal->Equivalent(atoms, atoms[0].symbol, 0.1, 0.2, 0.3, 0.6, 1));
  EXPECT_FALSE(crystal->Equivalent(atoms, atoms[0].symbol, 1.1, 0.2, 0.3, 0.5, 1));
}

// The shortest distance comes from a grid search; every pair is compared
// here, in triclinic cells where the nearest pair may sit in any of the
// neighbouring grid cells, and in the large-cell path of group 1.
TEST(Expansion, ShortestDistanceEqualsEveryPairSearch) {
  struct Case {
    int group;
    int basisAtoms;
    double cell[6];
  };
  std::vector<Case> cases = {{1, 300, {9.1, 11.3, 7.7, 71, 104, 117}},
                             {2, 400, {13.2, 8.4, 10.9, 95, 83, 101}},
                             {1, 1500, {24.0, 21.5, 19.0, 88, 97, 64}},
                             {14, 250, {10.0, 14.0, 9.0, 90, 107, 90}}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Many small cells, so that the closest pair falls in every direction
  // of the grid at least once.
  for (int i = 0; i < 150; ++i)
    cases.push_back({1, 40, {6 + 6 * u(rng), 6 + 6 * u(rng), 6 + 6 * u(rng), 70 + 40 * u(rng), 70 + 40 * u(rng),
                             70 + 40 * u(rng)}});
  for (const Case& c : cases) {
    std::vector<BasisSite> basis;
    for (int i = 0; i < c.basisAtoms; ++i) basis.push_back({i % 2 ? "O" : "Si", u(rng), u(rng), u(rng)});
    std::unique_ptr<TCrystal> crystal(
        MakeCrystal(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.group, false, basis));
    const TMatrix& t = crystal->mOrthoMatrix;
    std::vector<std::array<double, 3>> xyz;
    for (int i = 0; i < crystal->mNumCellAtoms; ++i) {
      const TAtom& a = crystal->mAtoms[i];
      std::array<double, 3> p;
      for (int k = 0; k < 3; ++k) p[size_t(k)] = t(0, k) * a.x + t(1, k) * a.y + t(2, k) * a.z;
      xyz.push_back(p);
    }
    double best = 1e9;
    for (size_t i = 0; i < xyz.size(); ++i)
      for (size_t j = i + 1; j < xyz.size(); ++j) {
        const double dx = xyz[i][0] - xyz[j][0], dy = xyz[i][1] - xyz[j][1], dz = xyz[i][2] - xyz[j][2];
        best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
      }
    EXPECT_NEAR(crystal->mShortestDistance, best * 1.01, 1e-4) << "group " << c.group << ", " << c.basisAtoms;
  }
}

// The expansion finds earlier atoms through a grid of bins; here every
// candidate image is compared with every atom kept before it. The bases
// put images on bin and half-bin boundaries (special positions at 0, 1/4,
// 1/2), across the cell faces, and just inside and outside the 0.01 A and
// 0.1 A tolerances of an earlier atom's image.
TEST(Expansion, SelectionEqualsEveryPairSearch) {
  struct Case {
    int group;
    double a, b, c;
    int randomAtoms;
  };
  const Case cases[] = {{221, 7.3, 9.1, 12.4, 60}, {221, 30.0, 30.0, 30.0, 150}, {2, 31.0, 17.0, 23.0, 1500}};
  CapturingMessageSink sink;  // the atoms left out are logged
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double offsets[] = {0.004, -0.0099, 0.0101, -0.012, 0.05, 0.099, -0.101, 0.3};
  const char* const elements[] = {"Fe", "O", "Fe"};
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(c.a, c.b, c.c, 90, 90, 90, c.group, false, {{"Fe", 0.1, 0.2, 0.3}}));
    const double lengths[3] = {c.a, c.b, c.c};
    auto image = [&](int op, const double p[3], double out[3]) {
      const TMatrix& m = crystal->mSymops[op];
      for (int row = 0; row < 3; ++row) out[row] = one(m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3));
    };
    std::vector<BasisSite> basis;
    for (double x : {0.0, 0.25, 0.5, 0.75})
      for (double y : {0.0, 0.5}) basis.push_back({"Fe", x, y, 0.25});
    basis.push_back({"O", 0.999999, 0.5, 0.000001});
    for (int i = 0; i < c.randomAtoms; ++i) {
      const double p[3] = {u(rng), u(rng), u(rng)};
      basis.push_back({elements[i % 3], p[0], p[1], p[2], 0.5, i % 5 == 0 ? 0.9 : 0.5});
      if (i % 4) continue;
      // An image of this atom under some operator, moved by a few
      // hundredths of an angstrom along one or all axes.
      double q[3];
      image(int(u(rng) * crystal->mNumSymops), p, q);
      const double offset = offsets[(i / 4) % 8];
      const int axis = (i / 32) % 4;
      for (int k = 0; k < 3; ++k)
        if (axis == 3 || axis == k) q[k] += offset / lengths[k];
      basis.push_back({elements[(i / 8) % 3], q[0], q[1], q[2], 0.5, (i / 4) % 3 == 0 ? 0.9 : 0.5});
    }
    SetBasis(*crystal, basis);
    crystal->Update();

    struct Kept {
      double p[3];
      int basisIndex;
    };
    std::vector<Kept> expected;
    auto near = [&](const double* a, const double* b, double tolerance) {
      for (int k = 0; k < 3; ++k) {
        const double d = a[k] - b[k];
        if (std::fabs(d - std::nearbyint(d)) * lengths[k] >= tolerance) return false;
      }
      return true;
    };
    for (int i = 0; i < crystal->mNumBasisAtoms; ++i) {
      const TAtom& atom = crystal->mBasisAtoms[i];
      const double p[3] = {atom.x, atom.y, atom.z};
      double first[3];
      image(0, p, first);
      bool clash = false;
      for (const Kept& k : expected)
        clash = clash || (near(k.p, first, 0.1) && crystal->mBasisAtoms[k.basisIndex].atomicNumber == atom.atomicNumber);
      if (clash) continue;
      for (int s = 0; s < crystal->mNumSymops; ++s) {
        Kept candidate{{}, i};
        image(s, p, candidate.p);
        bool present = false;
        for (const Kept& k : expected) {
          const TAtom& other = crystal->mBasisAtoms[k.basisIndex];
          present = present || (near(k.p, candidate.p, 0.01) && other.symbol == atom.symbol &&
                                other.debyeWaller == atom.debyeWaller);
        }
        if (!present) expected.push_back(candidate);
      }
    }
    ASSERT_EQ(crystal->mNumCellAtoms, int(expected.size())) << "group " << c.group << ", a = " << c.a;
    for (size_t m = 0; m < expected.size(); ++m) {
      const TAtom& atom = crystal->mAtoms[m];
      ASSERT_EQ(atom.basisIndex, expected[m].basisIndex) << "atom " << m << ", group " << c.group;
      EXPECT_EQ(atom.x, expected[m].p[0]);
      EXPECT_EQ(atom.y, expected[m].p[1]);
      EXPECT_EQ(atom.z, expected[m].p[2]);
    }
  }
}

// The shortest distance of a cell's atoms equals the closest pair of a loop
// over every pair: a dense cluster with a few atoms spread far from it (the
// closest pair in the cluster, and among the far ones), many atoms at one
// place, atoms along a line (dense ones along each axis and a diagonal).
TEST(Expansion, ShortestDistanceEqualsTheLoopOverEveryPair) {
  constexpr double kEdge = 1000.0;  // A; the sites below are placed in A / kEdge
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto scattered = [&](int count) {
    std::vector<BasisSite> sites;
    for (int i = 0; i < count; ++i) sites.push_back({"Si", 0.05 * unit(random), 0.05 * unit(random), 0.05 * unit(random)});
    return sites;
  };
  struct Case {
    const char* what;
    std::vector<BasisSite> basis;
  };
  std::vector<Case> cases;
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < 3000; ++i)
      sites.push_back({"Si", 0.005 * unit(random), 0.005 * unit(random), 0.005 * unit(random)});
    for (int i = 0; i < 30; ++i) sites.push_back({"O", 0.1 + 0.8 * unit(random), 0.1 + 0.8 * unit(random), 0.9 * unit(random)});
    cases.push_back({"a dense cluster, a few far atoms", sites});
  }
  {
    std::vector<BasisSite> sites = scattered(1000);
    for (int i = 0; i < 600; ++i) sites.push_back({"Si", 0.025, 0.025, 0.025, 0.5});
    cases.push_back({"many at one place", sites});
  }
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < 2000; ++i) sites.push_back({"Si", 0.0, 0.0, (0.37 * i + 0.05 * unit(random)) / kEdge});
    cases.push_back({"a line", sites});
  }
  // Dense lines along each axis and a diagonal, longer than the most cells
  // an axis may have times the least cell.
  const std::array<double, 3> directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  for (const auto& d : directions) {
    std::vector<BasisSite> sites;
    for (int i = 0; i < 3000; ++i) {
      const double along = (0.02 * i + 0.004 * unit(random)) / kEdge;
      sites.push_back({"Si", 0.3 + d[0] * along, 0.3 + d[1] * along, 0.3 + d[2] * along});
    }
    cases.push_back({"a dense line", sites});
  }
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j)
        for (int k = 0; k < 12; ++k)
          sites.push_back({"Si", (2.0 * i + 0.1 * unit(random)) / kEdge, (2.0 * j + 0.1 * unit(random)) / kEdge,
                           2.0 * k / kEdge});
    sites.push_back({"O", 0.7, 0.7, 0.7});
    sites.push_back({"O", 0.7 + 1.3 / kEdge, 0.7, 0.7});
    sites.push_back({"O", 0.3, 0.9, 0.5});
    cases.push_back({"a lattice, the closest pair far from it", sites});
  }
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(kEdge, kEdge, kEdge, 90, 90, 90, 1, false, c.basis));
    ASSERT_GE(crystal->mNumCellAtoms, 2) << c.what;
    std::vector<double> xyz;
    for (int i = 0; i < crystal->mNumCellAtoms; ++i) {
      const TAtom& atom = crystal->mAtoms[i];
      xyz.insert(xyz.end(), {atom.x * kEdge, atom.y * kEdge, atom.z * kEdge});
    }
    double closest = 1e300;
    const size_t n = xyz.size() / 3;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        const double dx = xyz[3 * i] - xyz[3 * j], dy = xyz[3 * i + 1] - xyz[3 * j + 1], dz = xyz[3 * i + 2] - xyz[3 * j + 2];
        closest = std::min(closest, std::sqrt(dx * dx + dy * dy + dz * dz));
      }
    EXPECT_NEAR(crystal->mShortestDistance, closest * 1.01, 2e-3 * closest + 1e-6) << c.what << ", " << n << " atoms";
  }
}

// The shortest distance (times 1.01, in single precision) of a crystal's
// unit-cell atoms at their Cartesian positions as the distance grid stores
// them: single-precision differences from the grid's corner, the first
// percentile of each coordinate; found by a sweep over the positions
// sorted along z (every pair closer in z than the best so far).
static float StoredPositionsShortestDistance(TCrystal& crystal) {
  const int n = crystal.mNumCellAtoms;
  std::vector<FPoint3D> xyz;
  for (int i = 0; i < n; ++i) {
    const TAtom& atom = crystal.mAtoms[i];
    xyz.push_back(crystal.ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(atom.x, atom.y, atom.z)));
  }
  double low[3];
  for (int a = 0; a < 3; ++a) {
    std::vector<double> values;
    for (const FPoint3D& p : xyz) values.push_back(a == 0 ? p.x : a == 1 ? p.y : p.z);
    std::nth_element(values.begin(), values.begin() + n / 100, values.end());
    low[a] = values[size_t(n / 100)];
  }
  std::vector<std::array<float, 3>> stored;
  for (const FPoint3D& p : xyz) stored.push_back({float(p.z - low[2]), float(p.x - low[0]), float(p.y - low[1])});
  std::sort(stored.begin(), stored.end());
  double best = 1e300;
  for (size_t i = 0; i < stored.size(); ++i)
    for (size_t j = i + 1; j < stored.size(); ++j) {
      const double dx = double(stored[j][0]) - double(stored[i][0]);
      if (dx * dx > best) break;
      const double dy = double(stored[i][1]) - double(stored[j][1]), dz = double(stored[i][2]) - double(stored[j][2]);
      best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
  return float(std::sqrt(best) * 1.01);
}

// The shortest distance of many atoms is, to the last bit, that of their
// Cartesian positions as the distance grid stores them
// (StoredPositionsShortestDistance): points spread through the
// cell with a few far away (and some on the cell's faces), half of them on
// one plane, in order along a line, two at one place, and four times as
// many spread through the cell, whose grid several parts find.
TEST(Expansion, ShortestDistanceOfManyAtomsIsThatOfTheirStoredPositions) {
  constexpr double kEdge = 100.0;
  constexpr int kAtoms = 40000;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Case {
    const char* what;
    std::vector<BasisSite> basis;
  };
  std::vector<Case> cases;
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < kAtoms; ++i) sites.push_back({"Si", unit(random), unit(random), 0.5 * unit(random)});
    for (int i = 0; i < 300; ++i) sites.push_back({"O", 0.999, 0.999, 0.9 + 0.09 * unit(random)});
    // On one, two and three faces of the cell.
    for (int i = 0; i < 30; ++i) sites.push_back({"C", 0.0, unit(random), 0.5 + 0.4 * unit(random)});
    for (int i = 0; i < 20; ++i) sites.push_back({"C", 0.0, 0.0, 0.5 + 0.4 * unit(random)});
    sites.push_back({"C", 0.0, 0.0, 0.0});
    cases.push_back({"spread, a few far, some on faces", sites});
  }
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < kAtoms; ++i)
      sites.push_back({"Si", unit(random), i % 2 ? 0.25 : unit(random), unit(random)});
    cases.push_back({"half on one plane", sites});
  }
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < kAtoms; ++i)
      sites.push_back({"Si", 0.1 + 0.01 * unit(random), 0.1 + 0.01 * unit(random), 0.9 * i / kAtoms});
    cases.push_back({"in order along a line", sites});
  }
  {
    std::vector<BasisSite> sites;
    for (int i = 0; i < kAtoms; ++i) sites.push_back({"Si", unit(random), unit(random), unit(random)});
    sites.push_back({"O", sites[77].x, sites[77].y, sites[77].z});
    cases.push_back({"two at one place", sites});
  }
  {
    // Enough atoms for the grid's ranges and cells to be found by several
    // parts, a few of them far out.
    std::vector<BasisSite> sites;
    for (int i = 0; i < 4 * kAtoms; ++i) sites.push_back({"Si", unit(random), unit(random), unit(random)});
    for (int i = 0; i < 40; ++i) sites.push_back({"O", 0.999 - 1e-3 * unit(random), 0.02 * unit(random), 0.999});
    cases.push_back({"many, in several parts", sites});
  }
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(kEdge, kEdge, kEdge, 90, 90, 90, 1, false, c.basis));
    ASSERT_GE(crystal->mNumCellAtoms, kAtoms) << c.what;
    EXPECT_EQ(crystal->mShortestDistance, StoredPositionsShortestDistance(*crystal)) << c.what;
    // The face atoms counted as the atoms were made, as a count of them
    // afterwards gives.
    EXPECT_EQ(crystal->mNumFaceAtoms, crystal->CalculateNumFaceAtoms()) << c.what;
  }
}

// Sites in tight clusters, many to a cell of the distance grid sized for
// the whole box, are searched through grids of the clusters' own size; the
// distance is still that of every pair: two tight cubes of sites, and of
// random sites, far apart, one lying across cells of the grid, a cluster within a cluster, and a
// cluster of sites with a twin 1e-5 Å away.
TEST(Expansion, ShortestDistanceOfTightClustersIsThatOfEveryPair) {
  constexpr double kEdge = 60.0;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // n sites in a cube of the given edge (Å) at a fractional corner.
  auto cube = [&](std::vector<BasisSite>& sites, int n, double corner, double edge) {
    for (int i = 0; i < n; ++i)
      sites.push_back({"Si", corner + edge / kEdge * unit(random), corner + edge / kEdge * unit(random),
                       corner + edge / kEdge * unit(random)});
  };
  struct Case {
    const char* what;
    std::vector<BasisSite> basis;
  };
  std::vector<Case> cases;
  // k x k x k sites 0.006 Å apart, each moved by up to 0.0006 Å along each
  // axis: the closest pair lies between neighbouring sites, mostly in
  // neighbouring cells of a grid of one site per cell.
  auto lattice = [&](std::vector<BasisSite>& sites, int k, double corner) {
    const double step = 0.006 / kEdge, jitter = 0.0006 / kEdge;
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        for (int l = 0; l < k; ++l)
          sites.push_back({"Si", corner + i * step + jitter * unit(random), corner + j * step + jitter * unit(random),
                           corner + l * step + jitter * unit(random)});
  };
  {
    std::vector<BasisSite> sites;
    lattice(sites, 12, 0.2);
    lattice(sites, 12, 0.7);
    cases.push_back({"two tight cubes far apart", sites});
  }
  {
    std::vector<BasisSite> sites;
    cube(sites, 1500, 0.2, 0.1);
    cube(sites, 1500, 0.7, 0.1);
    cases.push_back({"two tight random clusters far apart", sites});
  }
  {
    // Corners chosen so that the cubes straddle the faces of grid cells.
    std::vector<BasisSite> sites;
    cube(sites, 1500, 0.5 - 0.05 / kEdge, 0.1);
    cube(sites, 200, 0.0, kEdge * 0.99);
    cases.push_back({"a tight cube across cells, a few sites spread", sites});
  }
  {
    std::vector<BasisSite> sites;
    cube(sites, 1200, 0.3, 0.5);
    cube(sites, 1200, 0.3 + 0.2 / kEdge, 0.005);
    cube(sites, 300, 0.6, 5.0);
    cases.push_back({"a cluster within a cluster", sites});
  }
  {
    std::vector<BasisSite> sites;
    cube(sites, 1500, 0.4, 0.2);
    cube(sites, 1500, 0.8, 0.2);
    sites.push_back({"O", sites[999].x + 1e-5 / kEdge, sites[999].y, sites[999].z});
    cases.push_back({"a twin 1e-5 A from a site of a cluster", sites});
  }
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(kEdge, kEdge, kEdge, 90, 90, 90, 1, false, c.basis));
    ASSERT_EQ(crystal->mNumCellAtoms, int(c.basis.size())) << c.what;
    EXPECT_EQ(crystal->mShortestDistance, StoredPositionsShortestDistance(*crystal)) << c.what;
  }
}
