// Reflection sets from a crystal image's transform and from diffraction
// spots, their copies, and the plane-group residuals and origin search on
// small planted sets.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

namespace {

constexpr double kTwoPiTest = 6.28318530717958647692;

struct PlantedWave {
  int h, k;
  double amplitude, phase;
};

// A 128 × 128 image of whole-pixel cosine waves at 8·(h, k) cycles per
// side, plus a mean; its transform holds amplitude/2 and the phase at the
// lattice point (h, k) of a lattice with u = (8, 0), v = (0, 8).
std::unique_ptr<TImage> crystalTransform(double mean, const std::vector<PlantedWave>& waves) {
  const int n = 128;
  std::vector<float> pixels(size_t(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double v = mean;
      for (const PlantedWave& w : waves) v += w.amplitude * std::cos(kTwoPiTest * 8.0 * (w.h * x + w.k * y) / n + w.phase);
      pixels[size_t(y * n + x)] = float(v);
    }
  auto image = std::make_unique<TImage>(n, n, pixels.data(), 90.0f, FloatData);
  image->FFT();
  return image;
}

std::unique_ptr<TLattice> squareLattice(double step = 8.0, double calibration = 1.0, int unit = kInverseAngstrom) {
  auto lattice = std::make_unique<TLattice>();
  lattice->origin = FPoint{64.0, 64.0};
  lattice->u = FPoint{step, 0.0};
  lattice->v = FPoint{0.0, step};
  lattice->calibration = calibration;
  lattice->calibrationUnit = unit;
  return lattice;
}

// Restores the globals a test changes.
struct PeakGlobals {
  PeakForm form = gPeakForm;
  float aperture = gDiffractionAperture;
  PeakGlobals() { gPeakForm = kGaussianPeak; }
  ~PeakGlobals() {
    gPeakForm = form;
    gDiffractionAperture = aperture;
  }
};

float amplitudeAt(const TDiffractionPeaks& set, int h, int k) { return *set.reflections->GetRealHK(h, k); }
float phaseAt(const TDiffractionPeaks& set, int h, int k) { return *set.reflections->GetImagHK(h, k); }

TEST(DiffractionPeaksFromTransform, HoldsFriedelPairsScaledByThePixelCount) {
  PeakGlobals globals;
  const std::vector<PlantedWave> waves{{1, 0, 2.0, 0.7}, {0, 1, 1.8, -1.2}, {1, 1, 1.6, 2.5}, {-1, 2, 1.4, 0.4}};
  auto transform = crystalTransform(0.25, waves);
  auto lattice = squareLattice();
  TDiffractionPeaks set(transform.get(), lattice.get(), false);
  ASSERT_NE(set.reflections, nullptr);
  ASSERT_NE(set.peaks, nullptr);
  EXPECT_EQ(set.reflections->width, 128);
  EXPECT_EQ(set.imageWidth, 128);
  EXPECT_NEAR(amplitudeAt(set, 0, 0), 0.25f, 1e-4);
  EXPECT_EQ(phaseAt(set, 0, 0), 0.0f);
  for (const PlantedWave& w : waves) {
    EXPECT_NEAR(amplitudeAt(set, w.h, w.k), w.amplitude / 2, 1e-4) << w.h << ", " << w.k;
    EXPECT_NEAR(phaseAt(set, w.h, w.k), w.phase, 1e-4);
    EXPECT_NEAR(amplitudeAt(set, -w.h, -w.k), w.amplitude / 2, 1e-4);
    EXPECT_NEAR(phaseAt(set, -w.h, -w.k), -w.phase, 1e-4);
  }
  EXPECT_NEAR(set.recipA, 8.0f, 1e-5);
  EXPECT_NEAR(set.gammaStar, 90.0f, 1e-4);
  EXPECT_NEAR(set.cellA, 1.0f / 8.0f, 1e-6);
}

TEST(DiffractionPeaksFromTransform, TakesOnlyPeaksStrictlyInsideTheAperture) {
  PeakGlobals globals;
  gDiffractionAperture = 16.0f;  // (2, 0) lies on the circle, (1, 1) inside
  auto transform = crystalTransform(1.0, {{2, 0, 2.0, 0.3}, {1, 1, 2.0, 0.9}});
  auto lattice = squareLattice();
  TDiffractionPeaks set(transform.get(), lattice.get(), false);
  ASSERT_NE(set.reflections, nullptr);
  EXPECT_EQ(amplitudeAt(set, 2, 0), 0.0f);
  EXPECT_EQ(amplitudeAt(set, -2, 0), 0.0f);
  EXPECT_NEAR(amplitudeAt(set, 1, 1), 1.0f, 1e-4);
}

TEST(DiffractionPeaksFromTransform, MetricOnlyLeavesStoreAndPeaksEmpty) {
  PeakGlobals globals;
  auto transform = crystalTransform(1.0, {{1, 0, 2.0, 0.3}});
  auto lattice = squareLattice(8.0, 0.5, kInverseNanometer);
  TDiffractionPeaks set(transform.get(), lattice.get(), true);
  EXPECT_EQ(set.reflections, nullptr);
  EXPECT_EQ(set.peaks, nullptr);
  EXPECT_EQ(set.maxH, 0);
  // 8 px × 0.5 nm⁻¹ = 4 nm⁻¹ = 0.4 Å⁻¹, so the cell is 2.5 Å.
  EXPECT_EQ(set.unit, kInverseAngstrom);
  EXPECT_NEAR(set.recipA, 0.4f, 1e-6);
  EXPECT_NEAR(set.cellA, 2.5f, 1e-5);
}

TEST(DiffractionPeaksFromTransform, NonSquareTransformTakesEachAxisAtItsOwnStep) {
  // The transform of a 256 x 128 image at 0.2 Å per pixel steps 1/51.2 Å⁻¹
  // along x and 1/25.6 Å⁻¹ along y; the lattice carries the x step.
  std::vector<float> pixels(size_t(256) * 128, 1.0f);
  TImage transform(256, 128, pixels.data(), 90.0f, FloatData);
  transform.mCalibrationX = float(1.0 / 51.2);
  transform.mCalibrationY = float(1.0 / 25.6);
  struct Case {
    double vx, vy, bStar, gammaStar;
  } cases[] = {{0.0, 8.0, 0.3125, 90.0}, {8.0, 8.0, std::hypot(0.15625, 0.3125), 63.4349488}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vx);
    auto lattice = squareLattice(16.0, 1.0 / 51.2);
    lattice->v = FPoint{c.vx, c.vy};
    TDiffractionPeaks set(&transform, lattice.get(), true);
    EXPECT_NEAR(set.recipA, 0.3125, 1e-6);
    EXPECT_NEAR(set.recipB, c.bStar, 1e-6);
    EXPECT_NEAR(set.gammaStar, c.gammaStar, 1e-4);
  }
}

std::unique_ptr<TPeakArray> spotArray(const std::vector<PlantedWave>& spots) {
  auto array = std::make_unique<TPeakArray>(int(spots.size()));
  for (size_t i = 0; i < spots.size(); ++i) {
    array->h[i] = spots[i].h;
    array->k[i] = spots[i].k;
    array->value[i] = float(spots[i].amplitude);
  }
  return array;
}

TEST(DiffractionPeaksFromSpots, FillsMissingFriedelMatesOnly) {
  auto lattice = squareLattice();
  auto spots = spotArray({{2, 1, 7.0, 0}, {-1, 1, 3.0, 0}, {1, -1, 4.0, 0}, {0, 3, 5.0, 0}});
  TDiffractionPeaks filled(spots.get(), lattice.get(), 1.0f, kPixels, true);
  EXPECT_EQ(filled.reflections->width, 128);
  EXPECT_EQ(filled.maxH, 2);
  EXPECT_EQ(filled.maxK, 3);
  EXPECT_EQ(amplitudeAt(filled, -2, -1), 7.0f);
  EXPECT_EQ(amplitudeAt(filled, -1, 1), 3.0f);  // both measured: kept
  EXPECT_EQ(amplitudeAt(filled, 1, -1), 4.0f);
  EXPECT_EQ(amplitudeAt(filled, 0, -3), 5.0f);
  EXPECT_EQ(amplitudeAt(filled, 1, 1), 0.0f);  // neither measured
  EXPECT_EQ(phaseAt(filled, -2, -1), 0.0f);
  TDiffractionPeaks plain(spots.get(), lattice.get(), 1.0f, kPixels, false);
  EXPECT_EQ(amplitudeAt(plain, -2, -1), 0.0f);
  ASSERT_NE(plain.peaks, nullptr);
  EXPECT_EQ(plain.peaks->NumberOfPeaks(), 4);
}

TEST(DiffractionPeaksFromSpots, WithoutSpotsTheStoreIsEmptyAtTheSmallestSize) {
  auto lattice = squareLattice();
  TPeakArray none(0);
  TDiffractionPeaks set(&none, lattice.get(), 1.0f, kPixels, true);
  EXPECT_EQ(set.reflections->width, 128);
  EXPECT_EQ(set.maxH, 0);
  EXPECT_EQ(set.maxK, 0);
  EXPECT_EQ(set.CalculateAmplitudeResidual(2, false), -1.0f);
}

TEST(DiffractionPeaksCopy, IsIndependentOfItsSource) {
  auto lattice = squareLattice();
  auto spots = spotArray({{2, 1, 7.0, 0}, {1, 1, 3.0, 0}});
  TDiffractionPeaks source(spots.get(), lattice.get(), 1.0f, kPixels, true);
  source.axesSwapped[4] = true;
  TDiffractionPeaks copy(&source);
  EXPECT_TRUE(copy.axesSwapped[4]);
  EXPECT_EQ(amplitudeAt(copy, 2, 1), 7.0f);
  *copy.reflections->GetRealHK(2, 1) = 1.0f;
  copy.recipA = 99.0f;
  copy.axesSwapped[4] = false;
  copy.lattice->u.x = 3.0;
  EXPECT_EQ(amplitudeAt(source, 2, 1), 7.0f);
  EXPECT_EQ(source.recipA, 8.0f);
  EXPECT_TRUE(source.axesSwapped[4]);
  EXPECT_EQ(source.lattice->u.x, 8.0);
  ASSERT_NE(copy.peaks, source.peaks);
}

TEST(DiffractionPeaksCopy, RebuildsThePeakListFromTheStore) {
  auto lattice = squareLattice();
  auto spots = spotArray({{2, 1, 7.0, 0}, {1, 1, 3.0, 0}, {3, 0, 2.0, 0}});
  TDiffractionPeaks set(spots.get(), lattice.get(), 1.0f, kPixels, true);
  set.createPeakList();
  // |h| < 3, |k| < 1 only: none of (2, 1), (1, 1), (3, 0) qualifies.
  EXPECT_EQ(set.peaks->NumberOfPeaks(), 0);
  set.maxK = 3;
  set.maxH = 3;
  set.createPeakList();
  EXPECT_EQ(set.peaks->NumberOfPeaks(), 4);  // (±2, ±1), (±1, ±1)
  TPeak* peak = set.peaks->GetPeak(-2, -1);
  ASSERT_NE(peak, nullptr);
  EXPECT_DOUBLE_EQ(peak->x, 64.0 - 16.0);
  EXPECT_DOUBLE_EQ(peak->y, 64.0 - 8.0);
  EXPECT_EQ(peak->value, 7.0f);
}

// A set on a square lattice, all store entries written directly.
struct PlantedSet {
  std::unique_ptr<TLattice> lattice = squareLattice();
  std::unique_ptr<TDiffractionPeaks> set;
  PlantedSet() {
    TPeakArray none(0);
    set = std::make_unique<TDiffractionPeaks>(&none, lattice.get(), 1.0f, kPixels, false);
  }
  void put(int h, int k, float amplitude, float phase) {
    *set->reflections->GetRealHK(h, k) = amplitude;
    *set->reflections->GetImagHK(h, k) = phase;
    *set->reflections->GetRealHK(-h, -k) = amplitude;
    *set->reflections->GetImagHK(-h, -k) = -phase;
  }
};

TEST(PlaneGroupResiduals, MetricTestsRefuseAndSnap) {
  struct Case {
    float recipB, gamma;
    short setting;
    bool accepted;
    float snapped;
  };
  // Lengths in hundredths of a*: 2 % and 4 % apart, and exactly 3 % (refused).
  for (const Case& c : {Case{100.0f, 94.9f, 3, true, 90.0f}, Case{100.0f, 95.0f, 3, false, 95.0f},
                        Case{102.0f, 90.0f, 15, true, 90.0f}, Case{104.0f, 90.0f, 15, false, 90.0f},
                        Case{104.0f, 90.0f, 9, true, 90.0f}, Case{103.0f, 90.0f, 14, false, 90.0f},
                        Case{100.0f, 63.0f, 22, true, 60.0f}, Case{100.0f, 70.0f, 22, false, 70.0f}}) {
    PlantedSet p;
    p.put(1, 0, 1.0f, 0.4f);
    p.set->recipA = 100.0f;
    p.set->recipB = c.recipB;
    p.set->gammaStar = c.gamma;
    float residual = 0.0f;
    short x = 5, y = 5;
    std::unique_ptr<TArray> map(p.set->CalculatePhaseResidual(c.setting, residual, x, y, 22));
    EXPECT_EQ(map != nullptr, c.accepted) << c.setting << " " << c.recipB << " " << c.gamma;
    if (!c.accepted) {
      EXPECT_EQ(residual, -1.0f);
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y, 0);
    }
    EXPECT_EQ(p.set->gammaStar, c.snapped);
    EXPECT_EQ(p.set->maxH, 63);
  }
}

TEST(PlaneGroupResiduals, CountsTheGroupsTheMetricAllows) {
  PlantedSet p;
  EXPECT_EQ(p.set->numPossiblePlaneGroups(17), 12);
  EXPECT_EQ(p.set->numPossiblePlaneGroups(22), 17);
  p.set->recipB = 9.0f;
  EXPECT_EQ(p.set->numPossiblePlaneGroups(17), 9);
  p.set->recipB = 8.0f;
  p.set->gammaStar = 61.0f;
  EXPECT_EQ(p.set->numPossiblePlaneGroups(17), 5);
  p.set->gammaStar = 75.0f;
  EXPECT_EQ(p.set->numPossiblePlaneGroups(17), 1);
}

TEST(PlaneGroupResiduals, EmptySetAndP1) {
  PlantedSet p;
  float residual = 0.0f;
  short x = 3, y = 3;
  EXPECT_EQ(p.set->CalculatePhaseResidual(4, residual, x, y, 22), nullptr);
  EXPECT_EQ(residual, -1.0f);
  Cmplx both{};
  EXPECT_EQ(p.set->CalculateResiduals(9, both, x, y, 22), nullptr);
  EXPECT_EQ(both.re, -1.0f);
  EXPECT_EQ(both.im, -1.0f);
  EXPECT_EQ(p.set->CalculateAmplitudeResidual(15, false), -1.0f);
  EXPECT_EQ(p.set->CalculateAmplitudeResidual(1, false), 0.0f);

  p.put(1, 2, 1.0f, 0.3f);
  p.put(2, 1, 0.5f, -1.1f);
  EXPECT_EQ(p.set->CalculatePhaseResidual(1, residual, x, y, 17), nullptr);
  EXPECT_EQ(residual, 0.0f);
  std::unique_ptr<TArray> map(p.set->CalculatePhaseResidual(1, residual, x, y, 22));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(residual, 0.0f);
  EXPECT_EQ(map->Max(static_cast<FRect*>(nullptr)), 0.0f);
  EXPECT_EQ(p.set->CalculateAmplitudeResidual(2, false), 0.0f);  // exact Friedel pairs
}

TEST(PlaneGroupResiduals, AbsentAxialReflectionOfAGlide) {
  // p1g1: the class of (0, 1) lists (0, 1) and (0, −1) twice each and is
  // absent, so it adds 4·A² to the numerator and nothing to the denominator.
  PlantedSet p;
  p.put(0, 1, 2.0f, 0.0f);
  p.put(1, 1, 3.0f, 0.0f);
  p.put(-1, 1, 3.0f, 0.0f);
  EXPECT_NEAR(p.set->CalculateAmplitudeResidual(5, false), std::sqrt(4.0 * 4.0 / (12.0 * 12.0)), 1e-6);
}

// Phases of a centrosymmetric p4mm motif about the origin (x0, y0) of a
// 128 grid: φ(h, k) = −2π(h·x0 + k·y0)/128 plus 0 or π.
void plantP4mm(PlantedSet& p, int x0, int y0) {
  const float shift = float(kTwoPiTest / 128.0);
  const float amplitudes[4][4] = {{0, 3, 1, 0.5f}, {3, 2, 0.7f, 0.4f}, {1, 0.7f, 0.6f, 0.2f}, {0.5f, 0.4f, 0.2f, 0.1f}};
  for (int h = -3; h <= 3; ++h)
    for (int k = 0; k <= 3; ++k) {
      if ((h == 0 && k == 0) || (k == 0 && h < 0)) continue;
      const float sign = (std::abs(h) + k) % 3 == 1 ? float(kTwoPiTest / 2) : 0.0f;
      p.put(h, k, amplitudes[std::abs(h)][k], sign - shift * float(h * x0 + k * y0));
    }
}

TEST(PlaneGroupResiduals, FindsThePlantedOriginOfASquareGroup) {
  PlantedSet p;
  plantP4mm(p, 20, 37);
  float residual = -2.0f;
  short x = 0, y = 0;
  std::unique_ptr<TArray> map(p.set->CalculatePhaseResidual(15, residual, x, y, 22));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 37);
  EXPECT_LT(residual, 1e-3f);
  EXPECT_NEAR(*map->GetDataHK(x, y), 0.0f, 1e-5f);
  EXPECT_GT(*map->GetDataHK(0, 0), 0.2f);
  Cmplx both{};
  std::unique_ptr<TArray> again(p.set->CalculateResiduals(15, both, x, y, 22));
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 37);
  EXPECT_NEAR(both.re, 0.0f, 1e-5f);
}

TEST(PlaneGroupResiduals, MirrorAlongTheOtherAxisWinsInTheSwappedPass) {
  // pm mirrors h; this set mirrors k: (h, k) and (h, −k) carry one phase.
  PlantedSet p;
  p.put(1, 1, 2.0f, 0.9f);
  p.put(1, -1, 2.0f, 0.9f);
  p.put(2, 1, 1.0f, -0.5f);
  p.put(2, -1, 1.0f, -0.5f);
  p.put(1, 2, 1.5f, 1.7f);
  p.put(1, -2, 1.5f, 1.7f);
  float residual = 0.0f;
  short x = 0, y = 0;
  std::unique_ptr<TArray> map(p.set->CalculatePhaseResidual(3, residual, x, y, 22));
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(p.set->axesSwapped[2]);
  EXPECT_LT(residual, 1e-3f);
  EXPECT_NEAR(*map->GetDataHK(x, y), 0.0f, 1e-5f);
  // Ties: at the origin x = 0 every y is as good, the first is reported.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(PlaneGroupResiduals, CentricMeanIsSnappedToTheNearerOfZeroAndPi) {
  // p2: the class of (1, 0) holds (1, 0) at 100° and (−1, 0) at −100°,
  // brought together as 100° and 100° … measured against 180°.
  PlantedSet p;
  p.put(1, 0, 1.0f, float(100.0 * kTwoPiTest / 360.0));
  float residual = 0.0f;
  short x = 0, y = 0;
  std::unique_ptr<TArray> map(p.set->CalculatePhaseResidual(2, residual, x, y, 22));
  ASSERT_NE(map, nullptr);
  // At origin 0 the two members (100° and −100°) both lie 80° from 180°.
  EXPECT_NEAR(*map->GetDataHK(0, 0) * 180.0 / (kTwoPiTest / 2), 80.0, 1e-3);
}

}  // namespace
