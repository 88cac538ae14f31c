// The multislice step against analytic results: vacuum, Fresnel propagation
// of a Gaussian, first-order weak-phase scattering, two-beam Pendellösung in
// a tilted crystal, and conservation or loss of intensity.
#include "simulation/multislice/MultisliceRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "crystal/TCrystal.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/Propagator.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"

namespace {

using multislice_test::at;
using multislice_test::cplx;
using multislice_test::kPi;

cplx element(const TArray& a, int x, int y) {
  const float* p = a.data + 2 * (int64_t(y) * a.Width() + x);
  return {p[0], p[1]};
}

// Mean |ψ|², summed in double.
double totalIntensity(const TArray& wave) {
  double sum = 0.0;
  for (int64_t i = 0; i < 2 * int64_t(wave.Count()); ++i) sum += double(wave.data[i]) * double(wave.data[i]);
  return sum / double(wave.Count());
}

PropagatorSettings cell(int n, double edge, double dz, double gMax) {
  PropagatorSettings s;
  s.grid = {n, n, 1.0 / edge, 1.0 / edge, 0.0};
  s.wavelength = ElectronWavelength(200.0);
  s.sliceThickness = dz;
  s.gMax = gMax;
  return s;
}

// A real-space potential V(x, y) = Σ 2·V·cos(2π(h x/a + k y/b)) over the given
// beams, as the complex slice array of a cell of n × n.
TArray cosinePotential(int n, std::initializer_list<std::tuple<int, int, double>> beams) {
  TArray v(n, n, ComplexArraySpace);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double sum = 0.0;
      for (const auto& [h, k, amplitude] : beams) sum += 2.0 * amplitude * std::cos(2.0 * kPi * (double(h * x) + double(k * y)) / n);
      v.data[2 * (y * n + x)] = float(sum);
      v.data[2 * (y * n + x) + 1] = 0.0f;
    }
  return v;
}

class MultisliceRunTest : public ::testing::Test {
protected:
  void SetUp() override { gAbort = false; }
  void TearDown() override { gAbort = false; }
};

TEST_F(MultisliceRunTest, VacuumLeavesThePlaneWaveUnchangedAtEverySlice) {
  const int n = 64;
  FFTWFloatPlanPair plans(n, n);
  ASSERT_TRUE(plans.isValid());
  MultisliceRun run(plans, n, n);
  FillPropagator(run.Propagator(), cell(n, 20.0, 2.0, 1.2), true);
  run.SetPlaneWave();
  TArray zero(n, n, ComplexArraySpace);
  ApplyPhaseGrating(zero, InteractionConstant(200.0), 2.0, nullptr);
  double worst = 0.0;
  ASSERT_TRUE(run.Run({&zero}, 100, [&](int) {
    for (int e = 0; e < n * n; ++e) worst = std::max(worst, std::abs(element(run.Wave(), e % n, e / n) - 1.0));
    return true;
  }));
  EXPECT_LT(worst, 1e-5);
  EXPECT_NEAR(100.0 * totalIntensity(run.Wave()), 100.0, 5e-5);
}

TEST_F(MultisliceRunTest, FresnelPropagationOfAGaussianMatchesTheAnalyticWave) {
  // ψ0 = exp(-r²/2w²) propagates to (w²/W²)·exp(-r²/2W²), W² = w² + iλz/2π.
  const int n = 256;
  const double edge = 128.0, w = 5.0, dz = 100.0;
  const int slices = 10;
  FFTWFloatPlanPair plans(n, n);
  MultisliceRun run(plans, n, n);
  FillPropagator(run.Propagator(), cell(n, edge, dz, 100.0), true);
  TArray& psi = run.Wave();
  const auto r2 = [&](int x, int y) {
    const double dx = (x - n / 2) * edge / n, dy = (y - n / 2) * edge / n;
    return dx * dx + dy * dy;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      psi.data[2 * (y * n + x)] = float(std::exp(-r2(x, y) / (2 * w * w)));
      psi.data[2 * (y * n + x) + 1] = 0.0f;
    }
  TArray vacuum(n, n, ComplexArraySpace);
  vacuum = Cmplx{1.0f, 0.0f};
  ASSERT_TRUE(run.Run({&vacuum}, slices));
  const cplx W2 = w * w + cplx(0.0, ElectronWavelength(200.0) * dz * slices / (2 * kPi));
  double worst = 0.0;
  for (int y = 0; y < n; y += 3)
    for (int x = 0; x < n; x += 3) {
      const cplx expected = (w * w / W2) * std::exp(-r2(x, y) / (2.0 * W2));
      worst = std::max(worst, std::abs(element(psi, x, y) - expected));
    }
  EXPECT_LT(worst, 1e-4);
  EXPECT_GT(std::abs(element(psi, n / 2, n / 2) - 1.0), 0.01);  // the wave did spread
}

TEST_F(MultisliceRunTest, TwoHalfSlicesOfVacuumAreOneFullSlice) {
  const int n = 128;
  FFTWFloatPlanPair plans(n, n);
  MultisliceRun half(plans, n, n), full(plans, n, n);
  auto settings = cell(n, 40.0, 7.0, 1.5);
  settings.tiltX = 2.0;
  FillPropagator(full.Propagator(), settings, true);
  settings.sliceThickness = 3.5;
  FillPropagator(half.Propagator(), settings, true);
  // A wave made of beams inside the aperture.
  const TArray start = [&] {
    TArray v = cosinePotential(n, {{3, 1, 0.2}, {-5, 7, 0.1}, {0, 2, 0.3}});
    v.storageMode = RealSpaceStorage;
    return v;
  }();
  half.Wave() = start;
  full.Wave() = start;
  TArray vacuum(n, n, ComplexArraySpace);
  vacuum = Cmplx{1.0f, 0.0f};
  ASSERT_TRUE(half.Run({&vacuum}, 2));
  ASSERT_TRUE(full.Run({&vacuum}, 1));
  double worst = 0.0;
  for (int e = 0; e < n * n; ++e)
    worst = std::max(worst, std::abs(element(half.Wave(), e % n, e / n) - element(full.Wave(), e % n, e / n)));
  EXPECT_LT(worst, 1e-5);
}

TEST_F(MultisliceRunTest, OneWeakPhaseSliceScattersToFirstOrder) {
  // V = 2·V0·cos(2π·3x/a): beams ±3 get iσΔzV0 (first order), then the
  // propagator's phase -πλΔz·g².
  const int n = 64;
  const double edge = 16.0, dz = 2.0, v0 = 0.25;
  const double sigma = InteractionConstant(200.0);
  FFTWFloatPlanPair plans(n, n);
  MultisliceRun run(plans, n, n);
  const auto settings = cell(n, edge, dz, 1.5);
  FillPropagator(run.Propagator(), settings, true);
  run.SetPlaneWave();
  TArray grating = cosinePotential(n, {{3, 0, v0}});
  ApplyPhaseGrating(grating, sigma, dz, nullptr);
  run.Step(grating);
  run.TransformWaveForward();
  const double norm = double(n) * n;
  const double g2 = std::pow(3.0 / edge, 2);
  const cplx expected = cplx(0.0, sigma * dz * v0) * std::exp(cplx(0.0, -kPi * settings.wavelength * dz * g2));
  for (const int h : {3, -3}) EXPECT_LT(std::abs(at(run.Wave(), h, 0) / norm - expected), 1e-3 * std::abs(expected)) << h;
  EXPECT_NEAR(std::abs(at(run.Wave(), 0, 0) / norm), 1.0, 1e-5);
  EXPECT_LT(std::abs(at(run.Wave(), 6, 0) / norm), 1e-6);  // second order: (σΔzV0)²/2 ≈ 7e-7
}

TEST_F(MultisliceRunTest, PendelloesungOfTheTwoBeamCaseInExactBraggCondition) {
  // V(±(2,0)) = 0.5 V in a 4 Å cell at 200 kV, Laue-circle centre at (1, 0):
  // I(2,0) = sin²(πt/ξ), I(0,0) = cos²(πt/ξ), ξ = π/(σ|V|).
  const int n = 32;
  const double edge = 4.0, dz = 2.0, v = 0.5;
  const double sigma = InteractionConstant(200.0);
  const double xi = kPi / (sigma * v);
  const int slices = int(std::lround(2.0 * xi / dz));
  FFTWFloatPlanPair plans(n, n);
  MultisliceRun run(plans, n, n);
  auto settings = cell(n, edge, dz, 2.0);
  settings.tiltX = 1.0;
  FillPropagator(run.Propagator(), settings, true);
  run.SetPlaneWave();
  TArray grating = cosinePotential(n, {{2, 0, v}});
  ApplyPhaseGrating(grating, sigma, dz, nullptr);

  struct Beams : ReciprocalWaveObserver {
    double worstDiffracted = 0.0, worstTransmitted = 0.0, xi = 0.0, dz = 0.0, peak = 0.0;
    void ObserveSlice(int slice, const TArray& wave) override {
      // The propagator's 1/(nx·ny) has made the beams the Fourier coefficients.
      const double t = (slice + 1) * dz;
      const double i2 = std::norm(at(wave, 2, 0)), i0 = std::norm(at(wave, 0, 0));
      worstDiffracted = std::max(worstDiffracted, std::abs(i2 - std::pow(std::sin(kPi * t / xi), 2)));
      worstTransmitted = std::max(worstTransmitted, std::abs(i0 - std::pow(std::cos(kPi * t / xi), 2)));
      peak = std::max(peak, i2);
    }
  } beams;
  beams.xi = xi;
  beams.dz = dz;
  ASSERT_TRUE(run.Run({&grating}, slices, {}, &beams));
  EXPECT_LT(beams.worstDiffracted, 0.01);
  EXPECT_LT(beams.worstTransmitted, 0.01);
  EXPECT_GT(beams.peak, 0.99);
}

TEST_F(MultisliceRunTest, IntensityIsKeptWithoutAbsorptionAndFallsWithIt) {
  const int n = 64;
  const double edge = 12.0, dz = 2.0;
  const double sigma = InteractionConstant(200.0);
  FFTWFloatPlanPair plans(n, n);
  const auto settings = cell(n, edge, dz, 2.0);
  const TArray potential = cosinePotential(n, {{1, 0, 0.02}, {1, 2, 0.015}, {-2, 1, 0.01}});

  MultisliceRun weak(plans, n, n);
  FillPropagator(weak.Propagator(), settings, true);
  weak.SetPlaneWave();
  TArray grating = potential;
  ApplyPhaseGrating(grating, sigma, dz, nullptr);
  double worst = 0.0;
  ASSERT_TRUE(weak.Run({&grating}, 200, [&](int) {
    worst = std::max(worst, std::abs(totalIntensity(weak.Wave()) - 1.0));
    return true;
  }));
  EXPECT_LT(worst, 1e-5);

  MultisliceRun absorbing(plans, n, n);
  FillPropagator(absorbing.Propagator(), settings, true);
  absorbing.SetPlaneWave();
  TArray lossy = cosinePotential(n, {{1, 0, 2.0}, {1, 2, 1.5}});
  for (int e = 0; e < n * n; ++e) lossy.data[2 * e] += 10.0f;  // mean inner potential
  const AbsorptionControl tenPercent{kPercentageAbsorption, 10.0f, {}, 0};
  ApplyPhaseGrating(lossy, sigma, dz, &tenPercent);
  double previous = 1.0;
  int rises = 0;
  ASSERT_TRUE(absorbing.Run({&lossy}, 50, [&](int) {
    const double now = totalIntensity(absorbing.Wave());
    if (!(now < previous)) ++rises;
    previous = now;
    return true;
  }));
  EXPECT_EQ(rises, 0);
  EXPECT_LT(previous, 0.99);
}

TEST_F(MultisliceRunTest, RealSiliconCellWithoutAbsorptionKeepsItsIntensity) {
  // Si [001]: the diamond cell in four slices of a/4, potentials from the
  // specimen's slice route, gratings from the slices' records, 40 slices
  // (about 54 A) at 200 kV with the aperture at 2/3 of the sampling limit.
  const int n = 64;
  const double a = 5.431;
  const double B = 0.46;
  std::unique_ptr<TCrystal> crystal(MakeCrystal(a, a, a, 90, 90, 90, 1, false,
                                                {{"Si", 0.0, 0.0, 0.0, 1, B},
                                                 {"Si", 0.5, 0.5, 0.0, 1, B},
                                                 {"Si", 0.5, 0.0, 0.5, 1, B},
                                                 {"Si", 0.0, 0.5, 0.5, 1, B},
                                                 {"Si", 0.25, 0.25, 0.25, 1, B},
                                                 {"Si", 0.75, 0.75, 0.25, 1, B},
                                                 {"Si", 0.75, 0.25, 0.75, 1, B},
                                                 {"Si", 0.25, 0.75, 0.75, 1, B}}));
  TSpecimen specimen(crystal.get());
  specimen.mUse5ParameterXRayFit = true;
  specimen.updateScatteringFactors();
  specimen.mAbsorption = AbsorptionControl{kNoAbsorption, 0.0f, {}, 0};
  specimen.mNumSlices = 4;
  const float dz = float(a / 4.0);

  CellSlices slices;
  for (int i = 0; i < 4; ++i) {
    auto slice = std::make_unique<TArray>(n, n, ComplexArraySpace);
    ASSERT_TRUE(specimen.Calculate3DPotential(slice.get(), int16_t(i), false)) << i;
    TPotentialTaskRecord record;
    record.specimen = &specimen;
    record.index = i;
    record.count = 4;
    record.cellC = float(a);
    record.sliceThickness = dz;
    slices.Append(std::move(slice), record);
  }
  CalculatePhasegratings(slices.Arrays(), InteractionConstant(200.0), dz);

  FFTWFloatPlanPair plans(n, n);
  ASSERT_TRUE(plans.isValid());
  MultisliceRun run(plans, n, n);
  FillPropagator(run.Propagator(), cell(n, a, dz, 2.0 / 3.0 * (n / 2) / a), true);
  run.SetPlaneWave();
  double lowest = 1.0, highest = 1.0;
  ASSERT_TRUE(run.Run(slices.Gratings(), 40, [&](int) {
    const double total = totalIntensity(run.Wave());
    lowest = std::min(lowest, total);
    highest = std::max(highest, total);
    return true;
  }));
  EXPECT_GT(lowest, 0.99);
  EXPECT_LT(highest, 1.0 + 1e-4);
  // The crystal scattered: the transmitted beam has given away a good part.
  run.TransformWaveForward();
  const double transmitted = std::norm(at(run.Wave(), 0, 0)) / (double(n) * n * double(n) * n);
  EXPECT_LT(transmitted, 0.9);
}

TEST_F(MultisliceRunTest, GratingsCycleOverTheCellAndAStopEndsTheRun) {
  // Three distinct slices whose gratings are constant phases 1, 10 and 100
  // mrad; a run of 7 slices applies 0,1,2,0,1,2,0 = 213 mrad in all.
  const int n = 16;
  FFTWFloatPlanPair plans(n, n);
  MultisliceRun run(plans, n, n);
  FillPropagator(run.Propagator(), cell(n, 10.0, 1.0, 1.0), true);
  std::vector<TArray> slices;
  for (const double phase : {1e-3, 1e-2, 1e-1}) {
    TArray g(n, n, ComplexArraySpace);
    g = Cmplx{float(std::cos(phase)), float(std::sin(phase))};
    slices.push_back(g);
  }
  const std::vector<const TArray*> gratings{&slices[0], &slices[1], &slices[2]};
  run.SetPlaneWave();
  std::vector<double> phases;
  ASSERT_TRUE(run.Run(gratings, 7, [&](int) {
    phases.push_back(std::arg(element(run.Wave(), 3, 5)));
    return true;
  }));
  const double expected[] = {0.001, 0.011, 0.111, 0.112, 0.122, 0.222, 0.223};
  ASSERT_EQ(phases.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(phases[i], expected[i], 2e-6) << i;

  run.SetPlaneWave();
  int seen = 0;
  EXPECT_FALSE(run.Run(gratings, 10, [&](int m) { return ++seen < 3; }));
  EXPECT_EQ(seen, 3);
  gAbort = true;
  seen = 0;
  EXPECT_FALSE(run.Run(gratings, 10, [&](int) { return ++seen > 0; }));
  EXPECT_EQ(seen, 0);
}

} // namespace
