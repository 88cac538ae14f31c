// The phase grating of a slice and the Fresnel propagator of one slice,
// checked element by element against their formulas and against each other.
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/Propagator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "core/numeric/TArray.h"
#include "crystal/TCrystal.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"

namespace {

using multislice_test::at;
using multislice_test::cplx;

PropagatorSettings settings(int nx, int ny, double aStar, double bStar, double dz, double gMax = 100.0) {
  PropagatorSettings s;
  s.grid = {nx, ny, aStar, bStar, 0.0};
  s.wavelength = ElectronWavelength(200.0);
  s.sliceThickness = dz;
  s.gMax = gMax;
  return s;
}

TArray propagator(const PropagatorSettings& s, bool normalised = true) {
  TArray p(s.grid.nx, s.grid.ny, ComplexArraySpace);
  FillPropagator(p, s, normalised);
  return p;
}

// Phase of the propagator relative to the central beam, in radians.
double relativePhase(const TArray& p, int h, int k) { return std::arg(at(p, h, k) / at(p, 0, 0)); }

TEST(Propagator, CentralBeamIsExactlyTheNormalisationAndUntiltedIsSymmetric) {
  const auto s = settings(32, 16, 0.11, 0.23, 2.7, 1.5);
  const TArray p = propagator(s);
  EXPECT_EQ(*p.GetRealHK(0, 0), float(1.0 / (32.0 * 16.0)));
  EXPECT_EQ(*p.GetImagHK(0, 0), 0.0f);
  int nonZero = 0;
  for (int k = -7; k < 8; ++k)
    for (int h = -15; h < 16; ++h) {
      EXPECT_EQ(at(p, h, k), at(p, -h, -k)) << h << "," << k;
      EXPECT_EQ(at(p, h, k), at(p, -h, k)) << h << "," << k;  // orthogonal cell
      if (std::abs(at(p, h, k)) > 0.0) {
        ++nonZero;
        const double g2 = std::pow(h * 0.11, 2) + std::pow(k * 0.23, 2);
        EXPECT_NEAR(relativePhase(p, h, k), std::remainder(-std::numbers::pi * s.wavelength * 2.7 * g2, 2 * std::numbers::pi),
                    1e-6);
      }
    }
  EXPECT_GT(nonZero, 100);
}

TEST(Propagator, ApertureIsAStrictDiscAtTheSmallestLimit) {
  struct Case {
    const char* what;
    int nx, ny;
    double gMax;
    int h, k;
    bool inside;
  };
  // a* = b* = 0.125 1/Å is exact in binary, so these frequencies lie exactly
  // on the limit circles.
  const Case cases[] = {
      {"on the gMax circle", 32, 32, 0.5, 4, 0, false},
      {"on the gMax circle, diagonal", 32, 32, 0.625, 3, 4, false},
      {"just inside gMax", 32, 32, 0.5, 3, 2, true},
      {"on the sampling limit of x", 16, 64, 10.0, -8, 0, false},
      {"sampling limit of x cuts y too", 16, 64, 10.0, 0, 8, false},
      {"inside the sampling limit", 16, 64, 10.0, 0, 7, true},
  };
  for (const Case& c : cases) {
    const TArray p = propagator(settings(c.nx, c.ny, 0.125, 0.125, 2.0, c.gMax));
    EXPECT_EQ(std::abs(at(p, c.h, c.k)) > 0.0, c.inside) << c.what;
  }
}

TEST(Propagator, UnscaledFormHasUnitModulusInsideTheAperture) {
  const auto s = settings(128, 64, 0.05, 0.1, 1.9);
  const TArray p = propagator(s, false);
  ASSERT_EQ(p.Width(), 128);
  ASSERT_EQ(p.Height(), 64);
  const double limit = PropagatorApertureSquared(s);
  for (int k = -32; k < 32; ++k)
    for (int h = -64; h < 64; ++h) {
      const double g2 = std::pow(h * 0.05, 2) + std::pow(k * 0.1, 2);
      EXPECT_NEAR(std::abs(at(p, h, k)), g2 < limit ? 1.0 : 0.0, 1e-6) << h << "," << k;
    }
}

TEST(Propagator, TwoSlicesOfDzAreOneSliceOfTwiceDz) {
  for (const double tilt : {0.0, 1.3}) {
    auto s = settings(64, 48, 0.07, 0.09, 1.6, 1.8);
    s.grid.cosGammaStar = 0.3;
    s.tiltX = tilt;
    s.tiltY = -0.4 * tilt;
    const TArray one = propagator(s);
    s.sliceThickness *= 2.0;
    const TArray two = propagator(s);
    const double n = 64.0 * 48.0;
    for (int k = -24; k < 24; ++k)
      for (int h = -32; h < 32; ++h) {
        const cplx product = at(one, h, k) * at(one, h, k) * n;
        EXPECT_LT(std::abs(product - at(two, h, k)), 1e-6 / n) << h << "," << k << " tilt " << tilt;
      }
  }
}

TEST(Propagator, TiltPutsTheBeamsOnTheLaueCircleInPhaseWithTheCentralBeam) {
  // Laue-circle centre t = (1, 0): the beam (2, 0) is on the circle through
  // g = 0 and must propagate with the central beam's phase; (1, 0) lies at the
  // centre, |g - t|² - |t|² = -a*². The aperture stays on g = 0.
  auto s = settings(64, 64, 0.25, 0.25, 2.0, 3.0);
  s.tiltX = 1.0;
  const TArray p = propagator(s);
  EXPECT_NEAR(relativePhase(p, 2, 0), 0.0, 1e-9);
  EXPECT_NEAR(relativePhase(p, 1, 0), std::numbers::pi * s.wavelength * 2.0 * 0.0625, 1e-7);
  EXPECT_NEAR(relativePhase(p, -2, 0), -std::numbers::pi * s.wavelength * 2.0 * 8.0 * 0.0625, 1e-7);
  EXPECT_GT(std::abs(at(p, -11, 0)), 0.0);   // |g| = 2.75 < 3: inside whatever the tilt
  EXPECT_EQ(std::abs(at(p, 12, 0)), 0.0);    // |g| = 3: on the circle about g = 0

  // Oblique cell, t = (1, 1): every g with |g - t| = |t| in the metric is in
  // phase with g = 0; (2, 2) is the point opposite the origin.
  auto o = settings(64, 64, 0.2, 0.3, 2.0, 3.0);
  o.grid.cosGammaStar = 0.5;
  o.tiltX = 1.0;
  o.tiltY = 1.0;
  const TArray q = propagator(o);
  EXPECT_NEAR(relativePhase(q, 2, 2), 0.0, 1e-9);
  EXPECT_GT(std::abs(relativePhase(q, 2, 0)), 1e-3);
}

// The tilted propagator made from the untilted one by a phase per column
// and per row equals the direct one, on rectangular and oblique cells, with
// non-integer and negative tilts and the aperture cut.
TEST(Propagator, TiltFromTheUntiltedPropagatorEqualsTheDirectOne) {
  const struct {
    int nx, ny;
    double aStar, bStar, cosGammaStar, tiltX, tiltY;
  } cases[] = {{64, 64, 0.25, 0.25, 0.0, 1.0, 0.0},
               {64, 48, 0.2, 0.3, 0.5, -1.37, 2.21},
               {32, 64, 0.15, 0.1, -0.3, 0.25, -3.5}};
  for (const auto& c : cases) {
    auto s = settings(c.nx, c.ny, c.aStar, c.bStar, 2.5, 3.0);
    s.grid.cosGammaStar = c.cosGammaStar;
    const TArray untilted = propagator(s);
    s.tiltX = c.tiltX, s.tiltY = c.tiltY;
    const TArray direct = propagator(s);
    TArray tilted(c.nx, c.ny, ComplexArraySpace);
    TiltPropagator(tilted, untilted, s);
    double worst = 0.0;
    for (int64_t e = 0; e < direct.FloatCount(); ++e)
      worst = std::max(worst, std::fabs(double(direct.data[e]) - double(tilted.data[e])));
    EXPECT_LT(worst * c.nx * c.ny, 1e-5) << c.tiltX << ", " << c.tiltY;
    EXPECT_NEAR(relativePhase(tilted, 1, 1), relativePhase(direct, 1, 1), 1e-5);
  }
}

TEST(Propagator, GridsWithoutTwoRowsAndColumnsGiveZero) {
  for (const auto& [nx, ny] : {std::pair{1, 16}, std::pair{16, 1}}) {
    const TArray p = propagator(settings(nx, ny, 0.1, 0.1, 2.0));
    EXPECT_EQ(p.VectorLength(), 0.0) << nx << "x" << ny;
  }
}

TEST(LimitResolution, ZeroesOutsideTheCircleAndKeepsTheCircle) {
  TArray a(32, 32, ComplexArraySpace);
  a = Cmplx{1.0f, -2.0f};
  LimitResolution(a, 0.5f, {32, 32, 0.125, 0.125, 0.0});
  for (int k = -16; k < 16; ++k)
    for (int h = -16; h < 16; ++h) {
      const bool keep = h * h + k * k <= 16;  // |g| = 0.125·√(h² + k²) ≤ 0.5
      EXPECT_EQ(at(a, h, k), keep ? cplx(1.0, -2.0) : cplx(0.0, 0.0)) << h << "," << k;
    }
}

TEST(PhaseGrating, AbsorptionModels) {
  const double sigma = InteractionConstant(200.0);
  const double dz = 2.5;
  const double sdz = sigma * dz;
  struct Case {
    const char* what;
    bool hasOption;
    AbsorptionControl option;
    ImaginaryPotential imaginary;
    float vr, vi;
    double amplitude, phase;
  };
  const Case cases[] = {
      {"no option: pure phase whatever Vi", false, {}, ImaginaryPotential::kByModel, 1.0f, 3.0f, 1.0, sdz},
      {"none: pure phase", true, {kNoAbsorption, 10.0f, {}, 1}, ImaginaryPotential::kByModel, 1.0f, 3.0f, 1.0, sdz},
      {"none, imaginary always absorbs", true, {kNoAbsorption, 0.0f, {}, 0}, ImaginaryPotential::kAlwaysAbsorbs,
       1.0f, 3.0f, std::exp(-3.0 * sdz), sdz},
      {"10 %", true, {kPercentageAbsorption, 10.0f, {}, 0}, ImaginaryPotential::kByModel, 1.0f, 0.0f,
       std::exp(-0.1 * sdz), sdz},
      {"10 % ignores Vi without Lenz", true, {kPercentageAbsorption, 10.0f, {}, 0}, ImaginaryPotential::kByModel,
       -4.0f, 7.0f, std::exp(0.4 * sdz), -4.0 * sdz},
      {"percentage with Lenz takes Vi", true, {kPercentageAbsorption, 10.0f, {}, 1}, ImaginaryPotential::kByModel,
       1.0f, 2.0f, std::exp(-2.0 * sdz), sdz},
      {"calculated, no Vi", true, {kCalculatedAbsorption, 10.0f, {}, 0}, ImaginaryPotential::kByModel, 1.0f, 0.0f,
       1.0, sdz},
      {"calculated takes Vi", true, {kCalculatedAbsorption, 0.0f, {}, 0}, ImaginaryPotential::kByModel, 25.0f,
       0.5f, std::exp(-0.5 * sdz), 25.0 * sdz},
  };
  for (const Case& c : cases) {
    TArray slice(4, 2, ComplexArraySpace);
    slice = Cmplx{c.vr, c.vi};
    ApplyPhaseGrating(slice, sigma, dz, c.hasOption ? &c.option : nullptr, c.imaginary);
    const cplx t = at(slice, 3, 1);
    EXPECT_NEAR(std::abs(t), c.amplitude, 1e-6) << c.what;
    EXPECT_NEAR(std::arg(t), c.phase, 1e-6) << c.what;
  }
}

TEST(PhaseGrating, UnknownModelLeavesThePotential) {
  for (const int model : {0, 4, -1}) {
    TArray slice(4, 4, ComplexArraySpace);
    slice = Cmplx{2.0f, 0.5f};
    const AbsorptionControl option{model, 10.0f, {}, 1};
    ApplyPhaseGrating(slice, 0.001, 2.0, &option, ImaginaryPotential::kAlwaysAbsorbs);
    EXPECT_EQ(at(slice, 1, 2), cplx(2.0, 0.5)) << model;
  }
}

TEST(PhaseGrating, GratingsOfACellInParallelMatchOneByOne) {
  std::vector<TArray> serial, parallel;
  for (int i = 0; i < 7; ++i) {
    TArray slice(16, 8, ComplexArraySpace);
    for (int e = 0; e < slice.Count(); ++e) {
      slice.data[2 * e] = float(std::sin(0.3 * e + i));
      slice.data[2 * e + 1] = 0.1f * float(i);
    }
    serial.push_back(slice);
    parallel.push_back(slice);
  }
  const AbsorptionControl option{kCalculatedAbsorption, 0.0f, {}, 0};
  std::vector<TArray*> list;
  for (auto& p : parallel) list.push_back(&p);
  ApplyPhaseGratings(list, 0.00073, 2.0, &option);
  for (size_t i = 0; i < serial.size(); ++i) {
    ApplyPhaseGrating(serial[i], 0.00073, 2.0, &option);
    for (int e = 0; e < 2 * serial[i].Count(); ++e) ASSERT_EQ(serial[i].data[e], parallel[i].data[e]) << i;
  }
}

TEST(PhaseGrating, SlicesTakeTheAbsorptionOfTheSpecimenTheirRecordNames) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
  TSpecimen specimen(crystal.get());
  const double sigma = InteractionConstant(200.0);
  const float dz = 2.5f;
  const double sdz = sigma * double(dz);
  struct Case {
    const char* what;
    int model;
    uint8_t lenz;
    bool record;
    bool named;
    double amplitude;
  };
  // Each slice holds Vr = 1 V, Vi = 2 V.
  const Case cases[] = {
      {"10 %, record names the specimen", kPercentageAbsorption, 0, true, true, std::exp(-0.1 * sdz)},
      {"10 % with Lenz term takes Vi", kPercentageAbsorption, 1, true, true, std::exp(-2.0 * sdz)},
      {"calculated factors take Vi", kCalculatedAbsorption, 0, true, true, std::exp(-2.0 * sdz)},
      {"no absorption", kNoAbsorption, 0, true, true, 1.0},
      {"record without a specimen: pure phase", kCalculatedAbsorption, 0, true, false, 1.0},
      {"no record: pure phase", kCalculatedAbsorption, 0, false, false, 1.0},
  };
  for (const Case& c : cases) {
    specimen.mAbsorption = AbsorptionControl{c.model, 10.0f, {}, c.lenz};
    // A cell of three slices, the grating step run on the pool as the runs do.
    CellSlices cell;
    std::vector<std::unique_ptr<TArray>> bare;
    for (int i = 0; i < 3; ++i) {
      auto slice = std::make_unique<TArray>(8, 4, ComplexArraySpace);
      *slice = Cmplx{1.0f, 2.0f};
      TPotentialTaskRecord record;
      record.specimen = c.named ? &specimen : nullptr;
      record.index = i;
      record.count = 3;
      if (c.record)
        cell.Append(std::move(slice), record);
      else
        bare.push_back(std::move(slice));
    }
    std::vector<TArray*> slices = cell.Arrays();
    for (auto& b : bare) slices.push_back(b.get());
    CalculatePhasegratings(slices, sigma, dz);
    for (TArray* slice : slices) {
      const cplx t = at(*slice, 7, 3);
      EXPECT_NEAR(std::abs(t), c.amplitude, 1e-6) << c.what;
      EXPECT_NEAR(std::arg(t), sdz, 1e-6) << c.what;
    }
  }
}

} // namespace
