// The STEM probe and propagator on the run's grid, against the numpy
// constructions of make_stem_references.py and the Airy disc.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/numeric/TArray.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/stem/STEMGrid.h"
#include "simulation/stem/STEMProbe.h"
#include "tests/simulation/stem/STEMTestSupport.h"

namespace {

using namespace stem_test;

constexpr double kDegree = std::numbers::pi / 180.0;

STEMGrid SquareGrid(int n = 128, double d = 0.0625) { return MakeSTEMGrid(n, n, d, d, 90.0 * kDegree); }
// The oblique grid of the fixtures.
STEMGrid ObliqueGrid() { return MakeSTEMGrid(128, 128, 0.07, 0.06, 120.0 * kDegree); }

double Peak(const TArray& a) {
  double p = 0.0;
  for (int i = 0; i < a.Count(); ++i) p = std::max(p, std::hypot(double(a.data[2 * i]), double(a.data[2 * i + 1])));
  return p;
}

// Σ|FFT(ψ)·P|²: what a detector over the whole plane collects behind the
// vacuum propagator.
double BeamBehindPropagator(const TArray& probe, const STEMGrid& grid) {
  TArray spectrum(probe);
  spectrum.FFT();
  TArray propagator(grid.Width(), grid.Height(), ComplexArraySpace);
  EXPECT_TRUE(FillSTEMPropagator(propagator, grid, ElectronWavelength(200.0), 2.0));
  double sum = 0.0;
  for (int i = 0; i < spectrum.Count(); ++i) {
    const cplx s(spectrum.data[2 * i], spectrum.data[2 * i + 1]), p(propagator.data[2 * i], propagator.data[2 * i + 1]);
    sum += std::norm(s * p);
  }
  return sum;
}

TEST(STEMGrid, MetricAndBandLimitOfAnObliqueGrid) {
  const auto ref = References();
  const STEMGrid g = ObliqueGrid();
  ASSERT_TRUE(g.IsValid());
  EXPECT_NEAR(g.reciprocal.aStar, ref.at("oblique_du"), 1e-12);
  EXPECT_NEAR(g.reciprocal.bStar, ref.at("oblique_dv"), 1e-12);
  EXPECT_NEAR(g.reciprocal.cosGammaStar, 0.5, 1e-12);
  EXPECT_NEAR(g.gMax, ref.at("oblique_gmax"), 1e-12);
  // The band limit does not depend on the angle.
  EXPECT_DOUBLE_EQ(MakeSTEMGrid(64, 64, 0.07, 0.06, 60 * kDegree).gMax, g.gMax);
  // The default pixels at 200 kV carry about 133 mrad.
  EXPECT_NEAR(STEMLargestAngle(SquareGrid(), ElectronWavelength(200.0)), 133.0, 0.5);
  for (const STEMGrid& bad : {MakeSTEMGrid(1, 64, 0.1, 0.1, 1.0), MakeSTEMGrid(64, 64, 0.0, 0.1, 1.0),
                              MakeSTEMGrid(64, 64, 0.1, 0.1, 0.0), MakeSTEMGrid(64, 64, 0.1, 0.1, 3.2)})
    EXPECT_FALSE(bad.IsValid());
}

TEST(STEMProbe, AberrationFreeProbeMatchesNumpyAndTheAiryDisc) {
  const TMicroscope lens = RoundFreeLens();
  const STEMGrid grid = SquareGrid();
  auto probe = STEMProbe(lens, 23.0, grid);
  ASSERT_TRUE(probe);
  EXPECT_LT(RelativeDifference(*probe, Fixture("probe_plain.f32")), 1e-5);
  // Its peak is at the centre; the FWHM of its intensity along x is the
  // Airy disc's, factor·λ/α.
  const int n = grid.Width(), c = n / 2;
  auto intensity = [&](int x) {
    const float* e = probe->data + 2 * (int64_t(c) * n + x);
    return double(e[0]) * e[0] + double(e[1]) * e[1];
  };
  const double peak = intensity(c);
  EXPECT_NEAR(std::sqrt(peak), Peak(*probe), 1e-4 * std::sqrt(peak));
  int x = c;
  while (intensity(x + 1) > peak / 2) ++x;
  const double half = x + (intensity(x) - peak / 2) / (intensity(x) - intensity(x + 1));
  const double fwhm = 2.0 * (half - c) * grid.dx;
  const double airy = References().at("airy_fwhm_factor") * ElectronWavelength(200.0) / std::tan(0.023);
  EXPECT_NEAR(fwhm / airy, 1.0, 0.02);
}

TEST(STEMProbe, EveryAberrationOnAnObliqueGridMatchesNumpy) {
  const TMicroscope lens = AberratedLens();
  auto probe = STEMProbe(lens, 23.0, ObliqueGrid());
  ASSERT_TRUE(probe);
  EXPECT_LT(RelativeDifference(*probe, Fixture("probe_aberrated_oblique.f32")), 1e-4);
  auto focussed = FocussedSTEMProbe(lens, 23.0, ObliqueGrid(), false);
  ASSERT_TRUE(focussed);
  EXPECT_LT(RelativeDifference(*focussed, Fixture("focussed_aberrated_oblique.f32")), 1e-4);
}

TEST(STEMProbe, EveryConstructionHoldsTheWholeBeam) {
  struct Case {
    const char* name;
    TMicroscope lens;
    STEMGrid grid;
  } cases[] = {{"round, square", RoundFreeLens(), SquareGrid()},
               {"aberrated, oblique", AberratedLens(), ObliqueGrid()},
               {"round, oblique", RoundFreeLens(), ObliqueGrid()},
               {"aberrated, 60 degrees, small", AberratedLens(), MakeSTEMGrid(64, 96, 0.08, 0.07, 60 * kDegree)}};
  for (Case& c : cases) {
    c.lens.focus = c.lens.focus == 0.0f ? -20.0f : c.lens.focus;
    for (int construction = 0; construction < 3; ++construction) {
      SCOPED_TRACE(testing::Message() << c.name << ", construction " << construction);
      auto probe = construction == 0 ? STEMProbe(c.lens, 23.0, c.grid)
                                     : FocussedSTEMProbe(c.lens, 23.0, c.grid, construction == 2);
      ASSERT_TRUE(probe);
      const double n2 = double(c.grid.Width()) * c.grid.Height();
      EXPECT_NEAR(SumOfIntensities(*probe), n2, 1e-5 * n2);
      EXPECT_NEAR(BeamBehindPropagator(*probe, c.grid), 1.0, 1e-6);
    }
  }
  EXPECT_FALSE(STEMProbe(RoundFreeLens(), 23.0, STEMGrid{}));
  EXPECT_FALSE(FocussedSTEMProbe(RoundFreeLens(), 23.0, STEMGrid{}, true));
}

TEST(STEMProbe, HankelAndStandardConstructionsAgreeForRoundAberrations) {
  TMicroscope lens = RoundFreeLens();
  lens.focus = -20.0f;
  lens.cs = 1.0e4f;
  for (const STEMGrid& grid : {SquareGrid(256), MakeSTEMGrid(256, 256, 0.07, 0.06, 120 * kDegree)}) {
    auto standard = FocussedSTEMProbe(lens, 23.0, grid, false);
    auto hankel = FocussedSTEMProbe(lens, 23.0, grid, true);
    ASSERT_TRUE(standard && hankel);
    double d = 0.0;
    for (int i = 0; i < standard->Count(); ++i)
      d = std::max(d, std::abs(cplx(standard->data[2 * i], standard->data[2 * i + 1]) -
                               cplx(hankel->data[2 * i], hankel->data[2 * i + 1])));
    EXPECT_LT(d, 0.02 * Peak(*standard));
  }
}

TEST(STEMProbe, StarAberrationAloneKeepsTheStandardProbeFromBeingAveraged) {
  // A two-fold star aberration along x makes the probe longer along one
  // axis than along the other; an azimuthal average would make them equal.
  TMicroscope lens = RoundFreeLens();
  lens.focus = -30.0f;  // without focus, χ and −χ would give the same moduli
  EXPECT_FALSE(HasHigherOrderAberrations(lens));
  lens.star3 = 2.0e5f;
  lens.star3Angle = 0.0f;
  EXPECT_TRUE(HasHigherOrderAberrations(lens));
  const STEMGrid grid = SquareGrid();
  auto modulus = [](const TArray& p, int x, int y) {
    const float* e = p.data + 2 * (int64_t(y) * p.Width() + x);
    return std::hypot(double(e[0]), double(e[1]));
  };
  const int c = grid.Width() / 2, r = 8;
  auto star = FocussedSTEMProbe(lens, 23.0, grid, false);
  ASSERT_TRUE(star);
  EXPECT_GT(std::abs(modulus(*star, c + r, c) - modulus(*star, c, c + r)), 0.05 * Peak(*star));
  // Without it the probe is round.
  lens.star3 = 0.0f;
  auto round = FocussedSTEMProbe(lens, 23.0, grid, false);
  EXPECT_LT(std::abs(modulus(*round, c + r, c) - modulus(*round, c, c + r)), 1e-4 * Peak(*round));
}

TEST(STEMGrid, SetsOnAnObliqueGridFollowTheTrueMetric) {
  const auto ref = References();
  const STEMGrid grid = ObliqueGrid();
  const double lambda = ElectronWavelength(200.0);
  auto spectrum = STEMProbeSpectrum(AberratedLens(), 23.0, grid);
  ASSERT_TRUE(spectrum);
  TArray propagator(grid.Width(), grid.Height(), ComplexArraySpace);
  ASSERT_TRUE(FillSTEMPropagator(propagator, grid, lambda, 1.5));
  const TArray annulus = STEMAnnularDetector(grid, 30.0, 100.0, lambda);
  const STEMRingLayout rings = STEMDetectorRings(grid);
  EXPECT_EQ(rings.count, int(ref.at("oblique_ring_count")));
  EXPECT_NEAR(rings.width, ref.at("oblique_ring_width"), 1e-12);
  const TArray ringIndex = STEMRingIndices(grid, rings);
  const std::vector<float> aperture = Fixture("aperture_oblique.f32"), band = Fixture("band_limited_oblique.f32"),
                           annular = Fixture("annulus_oblique.f32"), ringRef = Fixture("rings_oblique.f32");
  const int count = grid.Width() * grid.Height();
  ASSERT_EQ(int(aperture.size()), count);
  ASSERT_EQ(int(band.size()), count);
  ASSERT_EQ(int(annular.size()), count);
  ASSERT_EQ(int(ringRef.size()), count);
  int apertureDiffers = 0, bandDiffers = 0, annulusDiffers = 0, ringsDiffer = 0, inside = 0;
  for (int i = 0; i < count; ++i) {
    const bool open = std::hypot(double(spectrum->data[2 * i]), double(spectrum->data[2 * i + 1])) > 0.0;
    inside += open;
    apertureDiffers += open != (aperture[size_t(i)] > 0.5f);
    const bool passes = std::hypot(double(propagator.data[2 * i]), double(propagator.data[2 * i + 1])) > 0.0;
    bandDiffers += passes != (band[size_t(i)] > 0.5f);
    annulusDiffers += annulus.data[i] != annular[size_t(i)];
    ringsDiffer += ringIndex.data[i] != ringRef[size_t(i)];
  }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(apertureDiffers, 0);
  EXPECT_EQ(bandDiffers, 0);
  EXPECT_EQ(annulusDiffers, 0);
  EXPECT_EQ(ringsDiffer, 0);
}

TEST(STEMGrid, ApertureIsRoundInCartesianFrequency) {
  // In every 30° sector the open pixels lie within kα and the closed ones
  // beyond it, the boundary no more than one pixel step from kα.
  const STEMGrid grid = ObliqueGrid();
  const double ka = STEMAngleToFrequency(23.0, ElectronWavelength(200.0));
  auto spectrum = STEMProbeSpectrum(RoundFreeLens(), 23.0, grid);
  ASSERT_TRUE(spectrum);
  double innermostClosed[12], outermostOpen[12];
  std::fill(std::begin(innermostClosed), std::end(innermostClosed), 1e9);
  std::fill(std::begin(outermostOpen), std::end(outermostOpen), 0.0);
  for (int j = 0; j < grid.Height(); ++j)
    for (int i = 0; i < grid.Width(); ++i) {
      double kx, ky;
      grid.Cartesian(STEMSignedIndex(i, grid.Width()), STEMSignedIndex(j, grid.Height()), &kx, &ky);
      const double k = std::hypot(kx, ky);
      if (k == 0.0) continue;
      const int sector = std::min(11, int((std::atan2(ky, kx) + std::numbers::pi) / (std::numbers::pi / 6)));
      const float* e = spectrum->data + 2 * (int64_t(j) * grid.Width() + i);
      if (e[0] != 0.0f || e[1] != 0.0f) outermostOpen[sector] = std::max(outermostOpen[sector], k);
      else innermostClosed[sector] = std::min(innermostClosed[sector], k);
    }
  const double step = std::max(grid.reciprocal.aStar, grid.reciprocal.bStar);
  for (int s = 0; s < 12; ++s) {
    SCOPED_TRACE(s);
    EXPECT_LE(outermostOpen[s], ka);
    EXPECT_GT(outermostOpen[s], ka - step);
    EXPECT_GT(innermostClosed[s], ka);
    EXPECT_LT(innermostClosed[s], ka + step);
  }
}

TEST(STEMPropagator, IsTheBandLimitedFresnelPropagatorOfTheGrid) {
  const STEMGrid grid = ObliqueGrid();
  const double lambda = ElectronWavelength(200.0);
  TArray one(grid.Width(), grid.Height(), ComplexArraySpace), two(one), reference(one);
  ASSERT_TRUE(FillSTEMPropagator(one, grid, lambda, 1.4));
  ASSERT_TRUE(FillSTEMPropagator(two, grid, lambda, 2.8));
  PropagatorSettings s;
  s.grid = grid.reciprocal;
  s.wavelength = lambda;
  s.sliceThickness = 1.4;
  s.gMax = grid.gMax;
  FillPropagator(reference, s, true);
  const double n2 = double(grid.Width()) * grid.Height();
  int differs = 0;
  for (int j = 0; j < grid.Height(); ++j)
    for (int i = 0; i < grid.Width(); ++i) {
      const int64_t e = int64_t(j) * grid.Width() + i;
      const cplx p1(one.data[2 * e], one.data[2 * e + 1]), p2(two.data[2 * e], two.data[2 * e + 1]);
      differs += one.data[2 * e] != reference.data[2 * e] || one.data[2 * e + 1] != reference.data[2 * e + 1];
      const bool inside = grid.KSquared(STEMSignedIndex(i, grid.Width()), STEMSignedIndex(j, grid.Height())) <
                          grid.gMax * grid.gMax;
      ASSERT_NEAR(std::abs(p1), inside ? 1.0 / n2 : 0.0, 1e-6 / n2);
      // Two slices of Δz are one of 2Δz.
      ASSERT_NEAR(std::abs(p1 * p1 * n2 - p2), 0.0, 1e-5 / n2);
    }
  EXPECT_EQ(differs, 0);
  // An array of another size is refused and left alone.
  TArray small(8, 8, ComplexArraySpace);
  small = Cmplx{1.0f, 0.0f};
  EXPECT_FALSE(FillSTEMPropagator(small, grid, lambda, 1.4));
  EXPECT_EQ(small.data[0], 1.0f);
}

}  // namespace
