// The refinement specimen: bond-valence sums and penalty, its Lennard-Jones
// energy with the refinement's pair parameters, the potential after a group
// of atoms changed against a full recalculation (2-D and 3-D), the cell
// regenerated from the refined basis, and relaxing a simulation's specimen
// into a structure file.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/relaxation/RelaxSpecimen.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A refinement specimen over a P 1 crystal of an oblique cell.
struct Refinement {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> source;
  TStructureRefinement refinement;
  std::unique_ptr<TRefinementSpecimen> specimen;
  TRefinementSpecimen* operator->() { return specimen.get(); }
};

std::unique_ptr<Refinement> MakeRefinement(const std::vector<BasisSite>& atoms, double gamma = 100.0) {
  auto r = std::make_unique<Refinement>();
  r->crystal.reset(MakeCrystal(5.1, 6.3, 4.2, 90, 90, gamma, 1, false, atoms));
  r->source = std::make_unique<TSpecimen>(r->crystal.get());
  r->specimen = std::make_unique<TRefinementSpecimen>(r->source.get(), &r->refinement);
  return r;
}

const std::vector<BasisSite> kAtoms = {{"Fe", 0.1, 0.2, 0.3, 1.0, 0.6},
                                       {"O", 0.6, 0.7, 0.1, 0.8, 0.9},
                                       {"O", 0.35, 0.85, 0.75, 0.9, 0.4},
                                       {"Fe", 0.8, 0.4, 0.55, 0.7, 0.5}};

// Largest difference relative to the largest value of the reference.
double RelativeDifference(const float* a, const float* b, int64_t floats) {
  double diff = 0, scale = 0;
  for (int64_t i = 0; i < floats; ++i) {
    diff = std::max(diff, double(std::fabs(a[i] - b[i])));
    scale = std::max(scale, double(std::fabs(b[i])));
  }
  return diff / scale;
}

TArray Projected(TSpecimen& s, int n) {
  TArray p(n, n, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = false;
  EXPECT_TRUE(s.Calculate2DPotential(&p, false));
  TSpecimen::useConcurrentCalculation = true;
  return p;
}

std::unique_ptr<TArray3D> Volume(TSpecimen& s, int n) {
  auto v = std::make_unique<TArray3D>(n, n, n, ComplexArraySpace);
  TSpecimen::useConcurrentCalculation = false;
  EXPECT_TRUE(s.CalculateFull3DPotential(v.get(), false));
  TSpecimen::useConcurrentCalculation = true;
  return v;
}

// One change of the group of both Fe atoms: what it does to the atoms, the
// values passed, and the flags.
struct Change {
  const char* name;
  uint8_t flags;
  float dx, dy, dz, dB, dOcc;
  // The state before the change (the atoms' B or occupancy when the change
  // is larger than the value).
  double oldB, oldOccupancy;
};

const Change kChanges[] = {
    {"x only", kRefineX, 0.03f, 0.02f, 0.01f, 0, 0, -1, -1},
    {"y only, dx ignored", kRefineY, 0.05f, -0.04f, 0.01f, 0, 0, -1, -1},
    {"z and x", kRefineX | kRefineZ, 0.02f, 0, 0.07f, 0, 0, -1, -1},
    {"dB", kRefineDebyeWaller, 0, 0, 0, 0.3f, 0, -1, -1},
    {"dOcc", kRefineOccupancy, 0, 0, 0, 0, 0.2f, -1, -1},
    {"dB larger than B", kRefineDebyeWaller, 0, 0, 0, 5.0f, 0, 0.0, -1},
    {"dOcc larger than the occupancy", kRefineOccupancy, 0, 0, 0, 0, 3.0f, -1, 0.0},
};

// Sets the group's atoms to their old state, then returns after applying
// the change to the atoms (new state).
std::vector<int> IronAtoms(const TSpecimen& s) {
  std::vector<int> iron;
  for (int i = 0; i < s.mNumAtoms; ++i)
    if (s.mAtoms[i].atomicNumber == 26) iron.push_back(i);
  return iron;
}

void ApplyChange(TSpecimen& s, const Change& c, bool toNew) {
  for (int index : IronAtoms(s)) {
    TAtom& a = s.mAtoms[index];
    const double sign = toNew ? 1.0 : -1.0;
    if (c.flags & kRefineX) a.x += sign * c.dx;
    if (c.flags & kRefineY) a.y += sign * c.dy;
    if (c.flags & kRefineZ) a.z += sign * c.dz;
    if (c.flags & kRefineDebyeWaller) {
      if (c.oldB >= 0) a.debyeWaller = toNew ? 0.6 : c.oldB;
      else a.debyeWaller += sign * c.dB;
    }
    if (c.flags & kRefineOccupancy) {
      if (c.oldOccupancy >= 0) a.occupancy = toNew ? 0.7 : c.oldOccupancy;
      else a.occupancy += sign * c.dOcc;
    }
  }
}

void SetGroup(TStructureRefinement& r, const TSpecimen& s, uint8_t flags) {
  RefinementGroup g;
  g.numInGroup = 2;
  g.atomIndex = IronAtoms(s);
  g.refinementFlag = {flags, flags};
  r.mRefinementList.groups = {RefinementGroup{}, g};
  r.mRefinementList.numGroups = 2;
}

TEST(RefinementSpecimen, GroupUpdateOfTheProjectedPotentialEqualsAFullRecalculation) {
  for (int absorption : {1, 2})
    for (const Change& c : kChanges) {
      auto r = MakeRefinement(kAtoms);
      TRefinementSpecimen& s = *r->specimen;
      ASSERT_EQ(s.mNumAtoms, 4);
      ASSERT_EQ(IronAtoms(s).size(), 2u);
      if (absorption == 2) {
        s.mAbsorption.model = 2;
        s.mAbsorption.percentage = 8.0f;
      }
      SetGroup(r->refinement, s, c.flags);
      ApplyChange(s, c, false);
      TArray old = Projected(s, 32);
      const TArray kept(old);
      ApplyChange(s, c, true);
      TArray full = Projected(s, 32);
      TArray work(32, 32, ComplexArraySpace);
      ASSERT_TRUE(s.CalculateNewPotential(&old, &work, 1, c.dx, c.dy, c.dz, c.dB, c.dOcc)) << c.name;
      EXPECT_LT(RelativeDifference(work.data, full.data, full.FloatCount()), 1e-5)
          << c.name << ", absorption model " << absorption;
      EXPECT_EQ(std::memcmp(old.data, kept.data, size_t(old.FloatCount()) * sizeof(float)), 0) << "old kept";
      EXPECT_EQ(r->refinement.mCurrentGroupFlag, c.flags);
    }
}

TEST(RefinementSpecimen, GroupUpdateOfThe3DPotentialEqualsAFullRecalculation) {
  for (const Change& c : {kChanges[1], kChanges[2], kChanges[5], kChanges[6]}) {
    auto r = MakeRefinement(kAtoms);
    TRefinementSpecimen& s = *r->specimen;
    SetGroup(r->refinement, s, c.flags);
    ApplyChange(s, c, false);
    auto old = Volume(s, 16);
    ApplyChange(s, c, true);
    auto full = Volume(s, 16);
    TArray3D work(16, 16, 16, ComplexArraySpace);
    ASSERT_TRUE(s.CalculateNew3DPotential(old.get(), &work, 1, c.dx, c.dy, c.dz, c.dB, c.dOcc)) << c.name;
    EXPECT_LT(RelativeDifference(work.data, full->data, full->FloatCount()), 1e-5) << c.name;
  }
}

TEST(RefinementSpecimen, PotentialUpdateEdgeCases) {
  auto r = MakeRefinement(kAtoms);
  TRefinementSpecimen& s = *r->specimen;
  SetGroup(r->refinement, s, kRefineX | kRefineY | kRefineZ | kRefineDebyeWaller | kRefineOccupancy);
  TArray old = Projected(s, 32);
  TArray work(32, 32, ComplexArraySpace);

  // No change at all: exactly the old potential, in 2-D and 3-D.
  ASSERT_TRUE(s.CalculateNewPotential(&old, &work, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(std::memcmp(work.data, old.data, size_t(old.FloatCount()) * sizeof(float)), 0);
  auto volume = Volume(s, 8);
  TArray3D work3(8, 8, 8, ComplexArraySpace);
  ASSERT_TRUE(s.CalculateNew3DPotential(volume.get(), &work3, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(std::memcmp(work3.data, volume->data, size_t(volume->FloatCount()) * sizeof(float)), 0);

  // With symmetry elements applied, every atom is summed anew.
  r->refinement.mUseSymmetryElements = true;
  s.mAtoms[2].x += 0.1;
  TArray full = Projected(s, 32);
  ASSERT_TRUE(s.CalculateNewPotential(nullptr, &work, 1, 0, 0, 0, 0, 0));
  EXPECT_LT(RelativeDifference(work.data, full.data, full.FloatCount()), 1e-6);
  r->refinement.mUseSymmetryElements = false;

  // Refused grids and groups: a message, the work array zero.
  CapturingMessageSink sink;
  TArray narrow(1, 32, ComplexArraySpace);
  EXPECT_FALSE(s.CalculateNewPotential(&old, &narrow, 1, 0.1f, 0, 0, 0, 0));
  TArray flat(32, 1, ComplexArraySpace);
  EXPECT_FALSE(s.CalculateNewPotential(&old, &flat, 1, 0.1f, 0, 0, 0, 0));
  EXPECT_FALSE(s.CalculateNewPotential(&old, &work, 7, 0.1f, 0, 0, 0, 0));
  ASSERT_EQ(sink.messages().size(), 3);
  EXPECT_EQ(sink.messages()[0], "Error: Width of calculation is zero");
  EXPECT_EQ(sink.messages()[1], "Error: Height of calculation is zero");
  for (int64_t i = 0; i < work.FloatCount(); ++i) ASSERT_EQ(work.data[i], 0.0f);
}

// Mg at the origin with one O neighbour 2.1 A away along a.
std::unique_ptr<Refinement> MagnesiumOxide() {
  auto r = MakeRefinement({{"Mg", 0.0, 0.0, 0.0, 1.0, 0.5}, {"O", 0.0, 0.0, 0.5, 1.0, 0.5},
                           {"Mg", 0.5, 0.5, 0.0, 1.0, 0.5}},
                          90.0);
  TRefinementSpecimen& s = *r->specimen;
  for (int i = 0; i < 3; ++i) std::fill(std::begin(s.mAtoms[i].neighbors), std::end(s.mAtoms[i].neighbors), -1);
  int mg = -1, o = -1;
  for (int i = 0; i < 3; ++i) {
    if (s.mAtoms[i].atomicNumber == 8) o = i;
    else if (s.mAtoms[i].x == 0.0) mg = i;
  }
  s.mAtoms[mg].neighbors[0] = o;
  s.mAtoms[o].neighbors[0] = mg;
  return r;
}

BondStrengthRecord MagnesiumValence(double sum, double r) {
  BondStrengthRecord e;
  e.set = e.active = true;
  e.firstAtomNdx = 12;  // Z of Mg
  e.valenceSum = 2.0f;
  e.valenceTolerance = 0.1f;
  e.bondValenceBParameter = 0.37f;
  e.bondConstant = float(r + 0.37 * std::log(sum));
  e.weight = 3.0f;
  return e;
}

TEST(RefinementSpecimen, BondValencePenalty) {
  auto r = MagnesiumOxide();
  TRefinementSpecimen& s = *r->specimen;
  const double r_MgO = 0.5 * 4.2;
  r->refinement.mCalculateBondStrengths = true;
  r->refinement.mBondValenceWeight = 2.0;
  struct Case {
    double sum, penalty;
  };
  for (const Case& c : {Case{2.3, 0.04 * 3.0}, Case{1.95, 0.0}, Case{1.7, 0.04 * 3.0}}) {
    s.mBondStrengths = {MagnesiumValence(c.sum, r_MgO)};
    EXPECT_NEAR(s.BondValenceEnergy(), 2.0 * c.penalty, 1e-5) << "sum " << c.sum;
    EXPECT_NEAR(r->refinement.mBondValenceEnergy, c.penalty, 1e-5) << "sum " << c.sum;
  }
  // The bonded Mg has the sum, the lone Mg counts as on target; O has no
  // parameters: its one-atom value is 0 and it adds nothing to the Mg's.
  s.mBondStrengths = {MagnesiumValence(2.3, r_MgO)};
  int bonded = 0, lone = 0, oxygen = 0;
  for (int i = 0; i < 3; ++i)
    (s.mAtoms[i].atomicNumber == 8 ? oxygen : (s.mAtoms[i].neighbors[0] >= 0 ? bonded : lone)) = i;
  EXPECT_NEAR(s.BondValenceSum(int16_t(bonded), 0), 2.3, 1e-5);
  EXPECT_FLOAT_EQ(s.BondValenceSum(int16_t(lone), 0), 2.0f);
  EXPECT_NEAR(s.BondValenceEnergy(bonded), 2.3, 1e-5);
  EXPECT_EQ(s.BondValenceEnergy(oxygen), 0.0);
  // An inactive entry, or the option off: nothing.
  s.mBondStrengths[0].active = false;
  EXPECT_EQ(s.BondValenceEnergy(), 0.0);
  s.mBondStrengths[0].active = true;
  r->refinement.mCalculateBondStrengths = false;
  EXPECT_EQ(s.BondValenceEnergy(), 0.0);
  EXPECT_EQ(s.BondValenceEnergy(bonded), 0.0);
}

// Entries name their element by atomic number: an O entry (Z = 8) acts on
// the O atom alone, and one for Z = 7 (the element before O) on nothing.
TEST(RefinementSpecimen, BondValenceEntriesNameTheirElementByAtomicNumber) {
  auto r = MagnesiumOxide();
  TRefinementSpecimen& s = *r->specimen;
  r->refinement.mCalculateBondStrengths = true;
  r->refinement.mBondValenceWeight = 1.0;
  int oxygen = -1, bonded = -1;
  for (int i = 0; i < 3; ++i) {
    if (s.mAtoms[i].atomicNumber == 8) oxygen = i;
    else if (s.mAtoms[i].neighbors[0] >= 0) bonded = i;
  }
  BondStrengthRecord o = MagnesiumValence(2.5, 2.1);
  o.firstAtomNdx = 8;
  s.mBondStrengths = {o};
  EXPECT_NEAR(s.BondValenceEnergy(oxygen), 2.5, 1e-5);
  EXPECT_EQ(s.BondValenceEnergy(bonded), 0.0);
  EXPECT_NEAR(s.BondValenceEnergy(), 3.0 * 0.4 * 0.4, 1e-5);
  o.firstAtomNdx = 7;
  s.mBondStrengths = {o};
  EXPECT_EQ(s.BondValenceEnergy(oxygen), 0.0);
  EXPECT_EQ(s.BondValenceEnergy(), 0.0);
}

TEST(RefinementSpecimen, LennardJonesOfTheChemicalBondsWithItsForces) {
  auto r = MakeRefinement({{"C", 0.1, 0.1, 0.1, 1, 0.5}, {"C", 0.38, 0.15, 0.12, 1, 0.5},
                           {"O", 0.2, 0.4, 0.3, 1, 0.5}},
                          90.0);
  TRefinementSpecimen& s = *r->specimen;
  r->refinement.mChemicalBondData.numberOfBonds = 1;
  r->refinement.mChemicalBondData.bonds = {ChemicalBond{6, 6, 1.45f, 0.2f}};
  std::vector<TVector> x;
  for (int i = 0; i < 3; ++i) {
    FPoint3D p = s.TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(
        FPoint3D(s.mAtoms[i].x, s.mAtoms[i].y, s.mAtoms[i].z));
    x.push_back(TVector{p.x, p.y, p.z, 0});
  }
  auto energy = [&](std::vector<TVector> y) {
    s.build_neighbors(y.data(), 8.0);
    s.cal_lennardJones(y.data());
    return s.mBondEnergy;
  };
  // Only the C-C pair: the C-O pairs have no chemical bond.
  int c1 = -1, c2 = -1;
  for (int i = 0; i < 3; ++i)
    if (s.mAtoms[i].atomicNumber == 6) (c1 < 0 ? c1 : c2) = i;
  const double rcc = std::hypot(x[c1].x - x[c2].x, x[c1].y - x[c2].y, x[c1].z - x[c2].z);
  const double s6 = std::pow(double(1.45f) / std::pow(2.0, 1.0 / 6.0), 6);
  EXPECT_NEAR(energy(x), 4 * double(0.2f) * (s6 * s6 / std::pow(rcc, 12) - s6 / std::pow(rcc, 6)), 1e-12);
  const std::vector<TVector> forces = s.mForces;
  double worst = 0, largest = 0;
  for (int i = 0; i < 3; ++i)
    for (double TVector::*c : {&TVector::x, &TVector::y, &TVector::z}) {
      std::vector<TVector> up = x, down = x;
      up[i].*c += 1e-6;
      down[i].*c -= 1e-6;
      const double numeric = -(energy(up) - energy(down)) / 2e-6;
      worst = std::max(worst, std::fabs(numeric - forces[size_t(i)].*c));
      largest = std::max(largest, std::fabs(numeric));
    }
  EXPECT_GT(largest, 1e-3);
  EXPECT_LT(worst, 1e-6 * std::max(1.0, largest));

  // Without a refinement: the specimen's own energy.
  s.mRefinement = nullptr;
  s.build_neighbors(x.data(), 8.0);
  s.cal_lennardJones(x.data());
  TSpecimen& plain = s;
  std::vector<TVector> own(3);
  EXPECT_DOUBLE_EQ(s.mBondEnergy, plain.cal_lennardJones(x.data(), own.data()));
}

TEST(RefinementSpecimen, CellFromTheRefinedBasisKeepsOneCopyPerPosition) {
  auto r = MakeRefinement(kAtoms);
  TRefinementSpecimen& s = *r->specimen;
  auto atom = [](const char* element, double x, double y, double z) {
    TAtom a;
    a.symbol = chemsymb[atomno(element) - 1];
    a.atomicNumber = int16_t(atomno(element));
    a.x = x, a.y = y, a.z = z;
    a.debyeWaller = 0.5;
    a.occupancy = 1.0;
    return a;
  };
  TMatrix inversion(1.0);
  for (int i = 0; i < 3; ++i) inversion(i, i) = -1.0;
  r->refinement.mSymmetryOperators = {TMatrix(1.0), inversion};
  r->refinement.mRefinedBasisAtoms = {atom("Fe", 0, 0, 0), atom("O", 0, 0, 0), atom("Si", 0.1, 0.2, 0.3),
                                      atom("Fe", 0.5, 0.5, 0.5)};
  s.ApplySymopsToRefinementBasis();
  ASSERT_EQ(s.mNumAtoms, 5);
  EXPECT_EQ(s.mNumCellAtoms, 5);
  EXPECT_EQ(s.mNumCellAtoms2, 5);
  const char* expected[] = {"Fe", "O", "Si", "Si", "Fe"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(s.mAtoms[i].symbol, expected[i]) << i;
  EXPECT_NEAR(s.mAtoms[3].x, 0.9, 1e-6);
  EXPECT_NEAR(s.mAtoms[3].y, 0.8, 1e-6);
  EXPECT_NEAR(s.mAtoms[3].z, 0.7, 1e-6);

  // A larger set than the array held.
  std::vector<TAtom> many;
  for (int i = 0; i < 20; ++i) many.push_back(atom("C", 0.01 + 0.04 * i, 0.2, 0.3));
  r->refinement.mRefinedBasisAtoms = many;
  s.ApplySymopsToRefinementBasis();
  EXPECT_EQ(s.mNumAtoms, 40);
}

TEST(RefinementSpecimen, CopiesTheSourceWithTheRefinementsTagGroups) {
  auto crystal = std::unique_ptr<TCrystal>(MakeCrystal(5.1, 6.3, 4.2, 90, 90, 100, 1, false, kAtoms));
  TSpecimen source(crystal.get());
  TStructureRefinement refinement;
  refinement.useRefineTagGroups = true;
  TRefinementSpecimen specimen(&source, &refinement);
  EXPECT_TRUE(specimen.mUseTagGroups);
  EXPECT_EQ(specimen.mNumAtoms, source.mNumAtoms);
  EXPECT_EQ(specimen.mRefinement, &refinement);
}

TEST(RelaxSpecimen, RelaxesTheSimulationsSpecimenIntoANewStructureFile) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  // A compressed pair along the beam, where the restraint leaves it free.
  CellSpecimen s = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 0, 0, 1.25}});
  TSimulation simulation(s.specimen.get());
  const QString path = dir.filePath("relaxed.at");
  EXPECT_EQ(RelaxSpecimenAndSave(simulation, RelaxationKind::Tersoff, kDefaultRestraintConstant, path),
            RelaxationOutcome::Saved);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
  const int counts = int(lines.indexOf(QRegularExpression("^2 \\d+$")));
  ASSERT_GT(counts, 0) << lines.join('\n').toStdString();
  std::vector<double> xs;
  for (int i = 1; i <= 2; ++i) xs.push_back(lines[counts + i].split(' ')[4].toDouble());
  EXPECT_NEAR(std::fabs(xs[1] - xs[0]) * s.edge, 1.4472, 2e-3) << "the relaxed bond is written";

  // The combined relaxation refuses two atoms and writes nothing.
  const QString other = dir.filePath("combined.at");
  EXPECT_EQ(RelaxSpecimenAndSave(simulation, RelaxationKind::LennardJonesTersoff, 10.0, other),
            RelaxationOutcome::Refused);
  EXPECT_FALSE(QFile::exists(other));
}

}  // namespace
