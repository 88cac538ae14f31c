// Other arrangements of a specimen's atoms: thermal displacements (their
// statistics in an oblique cell, the mean frozen-phonon potential against
// the Debye-Waller damped one, every atom in exactly one slice), the
// sub-slice and STEM sequences (restoring the specimen, occupancy
// statistics, two copies at once) and disturb.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/potential/PotentialTestSupport.h"

namespace {

using potential_test::Specimen;

Specimen MakeScatteringSpecimen(double a, double b, double c, double alpha, double beta, double gamma,
                                const std::vector<BasisSite>& atoms) {
  EnsureCrystalResources();
  Specimen s;
  s.crystal.reset(MakeCrystal(a, b, c, alpha, beta, gamma, 1, false, atoms));
  s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
  s.specimen->updateScatteringFactors();
  return s;
}

// Cartesian (Å) of a fractional step, by the crystal's own conversion.
TVector Cartesian(TSpecimen& s, double dx, double dy, double dz) {
  TVector p{dx, dy, dz, 0.0};
  s.ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
  return p;
}

double Unwrap(double d) { return d - std::round(d); }

double MeanPixel(const TArray& a) {
  double sum = 0;
  for (int i = 0; i < a.count; ++i) sum += a.data[2 * i];
  return sum / a.count;
}

}  // namespace

TEST(FrozenPhonons, DisplacementsAreIsotropicWithVarianceBOver8PiSquared) {
  // An oblique cell; B = 1.2 and B = 0 (which moves as 0.5).
  std::vector<BasisSite> atoms;
  for (int i = 0; i < 300; ++i)
    atoms.push_back({i % 2 ? "Si" : "O", (i % 10) / 10.0, (i / 10 % 10) / 10.0, (i / 100) / 3.0, 1, i % 2 ? 1.2 : 0.0});
  Specimen s = MakeScatteringSpecimen(6, 7, 5, 80, 100, 115, atoms);
  Random::seedThisThread(18);
  TArray potential(8, 8, ComplexArraySpace);
  struct Sums {
    double mean[3] = {}, square[3][3] = {};
    int n = 0;
  } sums[2];
  for (int draw = 0; draw < 20; ++draw) {
    ASSERT_TRUE(s->CalculateFrozenPhonon2DPotential(&potential, -1));
    ASSERT_EQ(int(s->mFrozenPhononAtoms.size()), s->mNumAtoms);
    for (int i = 0; i < s->mNumAtoms; ++i) {
      const TAtom& before = s->mAtoms[i];
      const TAtom& after = s->mFrozenPhononAtoms[size_t(i)];
      const TVector d = Cartesian(*s.specimen, Unwrap(after.x - before.x), Unwrap(after.y - before.y),
                                  Unwrap(after.z - before.z));
      const double v[3] = {d.x, d.y, d.z};
      const int kind = before.atomicNumber == 14 ? 1 : 0;
      ASSERT_EQ(before.debyeWaller, kind ? 1.2 : 0.0);
      Sums& k = sums[kind];
      for (int a = 0; a < 3; ++a) {
        k.mean[a] += v[a];
        for (int b = 0; b < 3; ++b) k.square[a][b] += v[a] * v[b];
      }
      ++k.n;
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    const Sums& k = sums[kind];
    const double variance = (kind ? 1.2 : 0.5) / (8 * M_PI * M_PI);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(k.mean[a] / k.n, 0.0, 3 * std::sqrt(variance / k.n)) << kind << " axis " << a;
      // The variance within three standard errors, sigma^2 sqrt(2/n).
      EXPECT_NEAR(k.square[a][a] / k.n, variance, 3 * variance * std::sqrt(2.0 / k.n)) << kind << " axis " << a;
      // No preferred direction: the axes are uncorrelated.
      for (int b = a + 1; b < 3; ++b)
        EXPECT_NEAR(k.square[a][b] / k.n, 0.0, 3 * variance / std::sqrt(double(k.n))) << kind << " " << a << b;
    }
  }
  // The specimen's own atoms did not move.
  EXPECT_DOUBLE_EQ(s->mAtoms[0].x, 0.0);
  EXPECT_DOUBLE_EQ(s->mAtoms[0].debyeWaller, 0.0);
}

TEST(FrozenPhonons, MeanPotentialApproachesTheDampedStaticPotential) {
  Specimen s = MakeScatteringSpecimen(5, 5, 4, 90, 90, 90, {{"Cu", 0.5, 0.5, 0.5, 1, 0.8}});
  TSpecimen::useConcurrentCalculation = false;
  TArray staticPotential(32, 32, ComplexArraySpace);
  ASSERT_TRUE(s->Calculate2DPotential(&staticPotential, false));
  TSpecimen::useConcurrentCalculation = true;
  const int centre = 16 * 32 + 16;
  const double peak = staticPotential.data[2 * centre];
  ASSERT_GT(peak, 10.0);

  Random::seedThisThread(5);
  TArray one(32, 32, ComplexArraySpace);
  std::vector<std::complex<double>> sum(size_t(32 * 32), 0.0);
  auto deviation = [&](int n) {
    double worst = 0;
    for (int i = 0; i < 32 * 32; ++i)
      worst = std::max(worst, std::abs(sum[size_t(i)] / double(n) - double(staticPotential.data[2 * i])));
    return worst / peak;
  };
  std::vector<double> deviations;
  for (int n = 1; n <= 2000; ++n) {
    ASSERT_TRUE(s->CalculateFrozenPhonon2DPotential(&one, -1));
    for (int i = 0; i < 32 * 32; ++i) sum[size_t(i)] += std::complex<double>(one.data[2 * i], one.data[2 * i + 1]);
    if (n == 125 || n == 2000) deviations.push_back(deviation(n));
  }
  const double atCentre = std::abs(sum[size_t(centre)] / 2000.0 - double(peak)) / peak;
  EXPECT_LT(atCentre, 0.02);
  // 16 times as many configurations: about a quarter of the deviation.
  EXPECT_LT(deviations[1], 0.5 * deviations[0]) << deviations[0] << " " << deviations[1];
  EXPECT_GT(deviations[1], 0.1 * deviations[0]) << deviations[0] << " " << deviations[1];
}

TEST(FrozenPhonons, EveryAtomIsInExactlyOneSliceOfAConfiguration) {
  // Atoms on slab faces with a large B cross faces all the time; the mean of
  // the slices' mean values is then still the cell's mean potential.
  Specimen s = MakeScatteringSpecimen(6, 6, 4, 90, 90, 90,
                                      {{"Au", 0.2, 0.3, 0.0, 1, 3.0}, {"Au", 0.7, 0.3, 1.0 / 3.0, 1, 3.0},
                                       {"O", 0.4, 0.8, 2.0 / 3.0, 1, 3.0}, {"O", 0.9, 0.6, 0.999, 1, 3.0}});
  s->mNumSlices = 3;
  TSpecimen::useConcurrentCalculation = false;
  TArray whole(32, 32, ComplexArraySpace);
  ASSERT_TRUE(s->Calculate2DPotential(&whole, false));
  TSpecimen::useConcurrentCalculation = true;
  const double expected = MeanPixel(whole);
  Random::seedThisThread(11);
  TArray slice(32, 32, ComplexArraySpace);
  for (int repeat = 0; repeat < 20; ++repeat) {
    double mean = 0;
    for (int n = 0; n < 3; ++n) {
      ASSERT_TRUE(s->CalculateFrozenPhonon2DPotential(&slice, n));
      mean += MeanPixel(slice) / 3.0;
    }
    EXPECT_NEAR(mean, expected, 1e-4 * expected) << "repeat " << repeat;
  }
  // A cell without atoms gives zero and true.
  Specimen empty = MakeScatteringSpecimen(6, 6, 4, 90, 90, 90, {});
  EXPECT_TRUE(empty->CalculateFrozenPhonon2DPotential(&slice, 0));
  EXPECT_EQ(MeanPixel(slice), 0.0);
}

TEST(SubSliceSequence, SortsAtomsBySlabAndRestoresTheSpecimen) {
  // c = 4 Å in four slabs; the last atom sits 5e-5 Å below the top face.
  Specimen s = MakeScatteringSpecimen(
      5, 5, 4, 90, 90, 90,
      {{"Cu", 0.1, 0.1, 0.1}, {"O", 0.2, 0.2, 0.3}, {"O", 0.3, 0.3, 0.6}, {"Cu", 0.4, 0.4, 1.0 - 5e-5 / 4.0}});
  s->mNumSlices = 4;
  const double volume = s->mVolume;
  TAtom* const own = s->mAtoms;
  s->InitializeSubSliceSequence(false);
  EXPECT_DOUBLE_EQ(s->mVolume, volume / 4);
  const int expected[] = {2, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    s->SetSubSliceSequence(i);
    EXPECT_EQ(s->mNumAtoms, expected[i]) << "slab " << i;
    EXPECT_EQ(s->mCurrentSubSlice, i + 1);
  }
  s->SetSubSliceSequence(0);
  EXPECT_DOUBLE_EQ(s->mAtoms[1].x, 0.4);  // the top-face atom
  s->EndSubSliceSequence();
  EXPECT_EQ(s->mAtoms, own);
  EXPECT_EQ(s->mNumAtoms, 4);
  EXPECT_EQ(s->mVolume, volume);
  EXPECT_FALSE(s->SequenceRunning());
}

// A sequence on a specimen whose sites wait to be grouped leaves them
// waiting: afterwards they come from the specimen's own atoms.
TEST(STEMSequence, DeferredSitesStayDeferredThroughASequence) {
  Specimen s = MakeScatteringSpecimen(
      5, 6, 4, 90, 90, 100,
      {{"Fe", 0.5, 0.5, 0.5, 0.3, 1.0}, {"Ni", 0.5, 0.5, 0.5, 0.4, 1.0}, {"O", 0.1, 0.2, 0.3, 0.5, 1.0}});
  s->DeferAtomSites();
  Random::seedThisThread(5);
  s->InitializeSTEMUnitCellSequence(true, true);
  EXPECT_LE(s->mNumAtoms, 3);
  s->EndSTEMUnitCellSequence();
  ASSERT_EQ(s->mNumAtoms, 3);
  ASSERT_EQ(s->NumAtomSites(), 2);
  int shared = 0;
  for (int i = 0; i < s->NumAtomSites(); ++i) shared += s->AtomSites()[i].NumAtoms() == 2;
  EXPECT_EQ(shared, 1);
}

TEST(STEMSequence, OccupantsFollowTheSiteOccupanciesAndTheSpecimenComesBack) {
  // A shared site Fe 0.3 / Ni 0.4 (vacant 0.3) and a lone half-occupied O
  // (present half the time); B = 1 for the shifts across the beam.
  Specimen s = MakeScatteringSpecimen(
      5, 6, 4, 90, 90, 100,
      {{"Fe", 0.5, 0.5, 0.5, 0.3, 1.0}, {"Ni", 0.5, 0.5, 0.5, 0.4, 1.0}, {"O", 0.1, 0.2, 0.3, 0.5, 1.0}});
  s->CreateAtomSites();
  ASSERT_EQ(s->NumAtomSites(), 2);
  TAtom* const ownAtoms = s->mAtoms;
  TAtomicSite* const ownSites = s->AtomSites();
  Random::seedThisThread(3);
  const int draws = 3000;
  int fe = 0, ni = 0, oxygen = 0;
  double sx = 0, sxx = 0;
  int shifted = 0;
  for (int d = 0; d < draws; ++d) {
    s->InitializeSTEMUnitCellSequence(d % 2 == 0, true);
    for (int i = 0; i < s->mNumAtoms; ++i) {
      const TAtom& atom = s->mAtoms[i];
      EXPECT_EQ(atom.occupancy, 1.0);
      if (atom.atomicNumber == 26) ++fe;
      if (atom.atomicNumber == 28) ++ni;
      if (atom.atomicNumber == 8) {
        ++oxygen;
        EXPECT_NEAR(atom.z, 0.3, 1e-12);  // heights stay
        if (d % 2 == 0) {
          const TVector v = Cartesian(*s.specimen, Unwrap(atom.x - 0.1), Unwrap(atom.y - 0.2), 0.0);
          sx += v.x, sxx += v.x * v.x;
          ++shifted;
        } else {
          EXPECT_NEAR(atom.x, 0.1, 1e-12);
        }
      }
    }
    s->EndSTEMUnitCellSequence();
  }
  auto within = [&](int count, double p) {
    return std::fabs(count / double(draws) - p) < 3 * std::sqrt(p * (1 - p) / draws);
  };
  EXPECT_TRUE(within(fe, 0.3)) << fe;
  EXPECT_TRUE(within(ni, 0.4)) << ni;
  EXPECT_TRUE(within(oxygen, 0.5)) << oxygen;
  const double variance = 1.0 / (8 * M_PI * M_PI);
  EXPECT_NEAR(sx / shifted, 0.0, 3 * std::sqrt(variance / shifted));
  EXPECT_NEAR(sxx / shifted, variance, 3 * variance * std::sqrt(2.0 / shifted));
  EXPECT_EQ(s->mAtoms, ownAtoms);
  EXPECT_EQ(s->AtomSites(), ownSites);
  EXPECT_EQ(s->mNumAtoms, 3);
  EXPECT_EQ(s->NumAtomSites(), 2);

  // Two copies run sequences at the same time, each restoring its own.
  TSpecimen copy(s.specimen.get());
  copy.CreateAtomSites();
  TAtom* const copyAtoms = copy.mAtoms;
  s->InitializeSTEMUnitCellSequence(true, false);
  copy.InitializeSubSliceSequence(false);
  s->EndSTEMUnitCellSequence();
  copy.EndSubSliceSequence();
  EXPECT_EQ(s->mAtoms, ownAtoms);
  EXPECT_EQ(copy.mAtoms, copyAtoms);
  EXPECT_EQ(copy.mNumAtoms, 3);
}

TEST(Disturb, SizeZeroOnlyFoldsAndOtherSizesStayWithinTheRadius) {
  Specimen s = MakeScatteringSpecimen(5, 6, 7, 80, 95, 110, {{"Cu", 0.2, 0.3, 0.4}, {"O", 0.7, 0.1, 0.9}});
  struct Case {
    double x, y, z, fx, fy, fz;
  } cases[] = {{0.2, 0.3, 0.4, 0.2, 0.3, 0.4}, {1.0, -0.25, 1.5, 0.0, 0.75, 0.5}};
  for (const Case& c : cases) {
    s->mAtoms[0].x = c.x, s->mAtoms[0].y = c.y, s->mAtoms[0].z = c.z;
    s->disturb(0.0f);
    EXPECT_NEAR(s->mAtoms[0].x, c.fx, 1e-12);
    EXPECT_NEAR(s->mAtoms[0].y, c.fy, 1e-12);
    EXPECT_NEAR(s->mAtoms[0].z, c.fz, 1e-12);
  }
  for (int i = 0; i < 200; ++i) {
    const TAtom before = s->mAtoms[1];
    s->disturb(0.3f);
    const TVector d = Cartesian(*s.specimen, Unwrap(s->mAtoms[1].x - before.x), Unwrap(s->mAtoms[1].y - before.y),
                                Unwrap(s->mAtoms[1].z - before.z));
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.3 + 1e-6);
  }
}
