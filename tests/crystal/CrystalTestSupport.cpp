#include "tests/crystal/CrystalTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>

#include "tests/support/TestPaths.h"

int InitQuorinResources();

void EnsureCrystalResources() {
  static const bool loaded = [] {
    InitQuorinResources();
    LoadAtomData();
    LoadElectronScatteringFactors();
    LoadXRayScatteringFactors();
    return true;
  }();
  (void)loaded;
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

void SetBasis(TCrystal& crystal, const std::vector<BasisSite>& basis) {
  delete[] crystal.mBasisAtoms;
  crystal.mNumBasisAtoms = int(basis.size());
  crystal.mBasisAtoms = new TAtom[basis.size()];
  for (size_t i = 0; i < basis.size(); ++i) {
    TAtom& atom = crystal.mBasisAtoms[i];
    setChemicalSymbolAndTag(&atom, basis[i].element);
    SetCovalentRadiusAndColor(&atom);
    atom.x = basis[i].x;
    atom.y = basis[i].y;
    atom.z = basis[i].z;
    atom.occupancy = basis[i].occupancy;
    atom.debyeWaller = basis[i].debyeWaller;
  }
}

TCrystal* MakeCrystal(double a, double b, double c, double alpha, double beta, double gamma, int group, bool second,
                      const std::vector<BasisSite>& basis) {
  EnsureCrystalResources();
  auto* crystal = new TCrystal;
  crystal->mA = a;
  crystal->mB = b;
  crystal->mC = c;
  crystal->mAlpha = alpha * M_PI / 180.0;
  crystal->mBeta = beta * M_PI / 180.0;
  crystal->mGamma = gamma * M_PI / 180.0;
  SetBasis(*crystal, basis);
  crystal->mSecondSetting = second;
  crystal->mSpaceGroup = int16_t(group);
  crystal->AssembleSpacegroup(int16_t(group));
  crystal->Update();
  return crystal;
}

QStringList FixtureLines(const QString& name) {
  QFile file(SourceTreePath("tests/crystal/fixtures/" + name));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

std::vector<CifReferenceFixture> ReadCifReferences() {
  std::vector<CifReferenceFixture> fixtures;
  for (const QString& line : FixtureLines("cif_references.txt")) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f[0] == "fixture") {
      fixtures.emplace_back();
      fixtures.back().file = f[1];
    } else if (f[0] == "cell") {
      for (int i = 0; i < 6; ++i) fixtures.back().cell[i] = f[i + 1].toDouble();
    } else if (f[0] == "group") {
      fixtures.back().group = f[1].toInt();
    } else if (f[0] == "site") {
      fixtures.back().sites.push_back({f[1], f[2].toDouble(), f[3].toDouble()});
    } else if (f[0] == "hydrogens") {
      fixtures.back().hydrogens = f[1].toInt();
    } else if (f[0] != "cell_atoms") {
      fixtures.back().cellAtoms.push_back({f[0], f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
    }
  }
  return fixtures;
}

QString CifFixturePath(const QString& name) { return SourceTreePath("tests/crystal/fixtures/cif/" + name); }

double WrappedDistance(double a, double b) {
  const double d = a - b;
  return std::fabs(d - std::nearbyint(d));
}

void ExpectCellAtomsOfReference(const TCrystal& crystal, const CifReferenceFixture& reference) {
  int hydrogens = 0;
  std::vector<bool> matched(reference.cellAtoms.size(), false);
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    const TAtom& atom = crystal.mAtoms[i];
    if (atom.atomicNumber == 1) {
      ++hydrogens;
      continue;
    }
    bool found = false;
    for (size_t j = 0; j < reference.cellAtoms.size() && !found; ++j) {
      const CifReferenceAtom& r = reference.cellAtoms[j];
      if (matched[j] || r.element != atom.symbol) continue;
      if (WrappedDistance(atom.x, r.x) < 1e-4 && WrappedDistance(atom.y, r.y) < 1e-4 &&
          WrappedDistance(atom.z, r.z) < 1e-4)
        matched[j] = found = true;
    }
    EXPECT_TRUE(found) << atom.symbol << " at " << atom.x << " " << atom.y << " " << atom.z;
    // B travels with the atom.
    bool siteWithThisB = false;
    for (const auto& site : reference.sites)
      siteWithThisB = siteWithThisB || (site.element == atom.symbol && std::fabs(site.b - atom.debyeWaller) < 1e-5);
    EXPECT_TRUE(siteWithThisB) << atom.symbol << " B " << atom.debyeWaller;
  }
  EXPECT_EQ(crystal.mNumAtoms - hydrogens, int(reference.cellAtoms.size()));
  EXPECT_EQ(hydrogens, reference.hydrogens);
}

std::vector<BasisSite> DiamondSites(const char* element, double debyeWaller) {
  const double p[8][3] = {{0, 0, 0},          {0, 0.5, 0.5},       {0.5, 0, 0.5},       {0.5, 0.5, 0},
                          {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25}};
  std::vector<BasisSite> sites;
  for (const auto& q : p) sites.push_back({element, q[0], q[1], q[2], 1.0, debyeWaller});
  return sites;
}

void ExpectSameAtomTypes(const TCrystal& a, const TCrystal& b, const std::string& label) {
  ASSERT_EQ(a.mNumAtomTypes, b.mNumAtomTypes) << label;
  for (int t = 0; t < b.mNumAtomTypes; ++t) {
    EXPECT_EQ(a.mTypeZ[t], b.mTypeZ[t]) << label << " type " << t;
    EXPECT_EQ(std::memcmp(a.mTypeNames[t], b.mTypeNames[t], 8), 0) << label << " type " << t;
  }
  ASSERT_EQ(a.mAtomTypes->count, b.mAtomTypes->count) << label;
  for (int64_t k = 0; k < b.mAtomTypes->count; ++k)
    ExpectSameAtomFields(a.mAtomTypes->atoms[k], b.mAtomTypes->atoms[k], label + " run " + std::to_string(k));
}

void ExpectSameAtomFields(const TAtom& a, const TAtom& b, const std::string& label) {
  EXPECT_EQ(a.symbol, b.symbol) << label;
  EXPECT_EQ(std::strncmp(a.tag, b.tag, sizeof a.tag), 0) << label;
  EXPECT_EQ(a.atomicNumber, b.atomicNumber) << label;
  EXPECT_EQ(a.type, b.type) << label;
  EXPECT_EQ(a.x, b.x) << label;
  EXPECT_EQ(a.y, b.y) << label;
  EXPECT_EQ(a.z, b.z) << label;
  EXPECT_TRUE(a.debyeWaller == b.debyeWaller || (std::isnan(a.debyeWaller) && std::isnan(b.debyeWaller))) << label;
  EXPECT_EQ(a.occupancy, b.occupancy) << label;
  EXPECT_EQ(a.radius, b.radius) << label;
  EXPECT_EQ(std::memcmp(&a.color, &b.color, sizeof a.color), 0) << label;
  EXPECT_EQ(a.drawingState, b.drawingState) << label;
  EXPECT_EQ(a.opacity, b.opacity) << label;
  EXPECT_EQ(a.basisIndex, b.basisIndex) << label;
  EXPECT_EQ(a.siteIndex, b.siteIndex) << label;
  for (int k = 0; k < kNumNeighborSlots; ++k) EXPECT_EQ(a.neighbors[k], b.neighbors[k]) << label << " slot " << k;
  EXPECT_EQ(a.displayFlags, b.displayFlags) << label;
  EXPECT_EQ(a.refinementGroup, b.refinementGroup) << label;
  EXPECT_EQ(a.refinementFlags, b.refinementFlags) << label;
}
