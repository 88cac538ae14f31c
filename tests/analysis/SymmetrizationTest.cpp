// Symmetrisation of reflection sets: the symmetry of the resulting motif,
// the enlarged result of elongated cells, and the amplitude form with its
// log line.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr double kPiSym = 3.14159265358979323846;

// An empty 128 × 128 set on a square lattice.
std::unique_ptr<TDiffractionPeaks> emptySet(std::unique_ptr<TLattice>& lattice) {
  lattice = std::make_unique<TLattice>();
  lattice->origin = FPoint{64.0, 64.0};
  lattice->u = FPoint{8.0, 0.0};
  lattice->v = FPoint{0.0, 8.0};
  lattice->calibration = 1.0;
  lattice->calibrationUnit = kInverseAngstrom;
  TPeakArray none(0);
  return std::make_unique<TDiffractionPeaks>(&none, lattice.get(), 1.0f, kPixels, false);
}

void putPair(TDiffractionPeaks& set, int h, int k, float amplitude, float phase) {
  *set.reflections->GetRealHK(h, k) = amplitude;
  *set.reflections->GetImagHK(h, k) = phase;
  *set.reflections->GetRealHK(-h, -k) = amplitude;
  *set.reflections->GetImagHK(-h, -k) = -phase;
}

// Random amplitudes and phases with Friedel pairs for |h|, |k| ≤ 6.
void fillRandom(TDiffractionPeaks& set, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> amplitude(0.1f, 1.0f), phase(float(-kPiSym), float(kPiSym));
  for (int h = -6; h <= 6; ++h)
    for (int k = 0; k <= 6; ++k)
      if (k > 0 || h > 0) putPair(set, h, k, amplitude(random), phase(random));
}

std::unique_ptr<TArray> motif(TArray* coefficients) {
  std::unique_ptr<TArray> image(coefficients);
  image->IFFT(false, false);
  return image;
}

float pixel(const TArray& image, int x, int y) {
  const int n = image.width;
  return *image.GetDataHK(((x % n) + n) % n, ((y % n) + n) % n);
}

TEST(Symmetrization, SquareMotifIsInvariantUnderItsOperations) {
  std::unique_ptr<TLattice> lattice;
  auto set = emptySet(lattice);
  fillRandom(*set, 7);
  TDiffractionPeaks p4(set.get());
  auto p4mm = motif(set->Symmetrize(15, 20, 37, 22));
  auto rotational = motif(p4.Symmetrize(14, 5, 9, 22));
  const float range = p4mm->Max(static_cast<FRect*>(nullptr)) - p4mm->Min(static_cast<FRect*>(nullptr));
  ASSERT_GT(range, 0.0f);
  for (int y = 0; y < 128; y += 3)
    for (int x = 0; x < 128; x += 5) {
      const float v = pixel(*p4mm, x, y);
      EXPECT_NEAR(pixel(*p4mm, -y, x), v, 1e-5f * range);
      EXPECT_NEAR(pixel(*p4mm, -x, y), v, 1e-5f * range);
      EXPECT_NEAR(pixel(*p4mm, x, -y), v, 1e-5f * range);
      EXPECT_NEAR(pixel(*rotational, -y, x), pixel(*rotational, x, y), 1e-5f * range);
    }
  EXPECT_EQ(set->gammaStar, 90.0f);
  EXPECT_EQ(set->recipA, set->recipB);
}

TEST(Symmetrization, HexagonalClassesShareOneCoefficient) {
  std::unique_ptr<TLattice> lattice;
  auto set = emptySet(lattice);
  fillRandom(*set, 11);
  set->gammaStar = 61.0f;
  std::unique_ptr<TArray> f(set->Symmetrize(21, 3, 4, 22));
  EXPECT_EQ(set->gammaStar, 60.0f);
  EXPECT_NEAR(set->cellA, 1.0f / (8.0f * std::sin(float(kPiSym) / 3)), 1e-6f);
  // The 60° rotation (h, k) → (−k, h + k) of the hexagonal indices.
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k) {
      const int rh = -k, rk = h + k;
      if (std::abs(rk) > 8) continue;
      EXPECT_NEAR(*f->GetRealHK(rh, rk), *f->GetRealHK(h, k), 1e-5f) << h << ", " << k;
      EXPECT_NEAR(*f->GetImagHK(rh, rk), *f->GetImagHK(h, k), 1e-5f) << h << ", " << k;
    }
}

TEST(Symmetrization, ElongatedCellsEnlargeTheLongerAxis) {
  struct Case {
    float ratio;
    int width, height;
  };
  for (const Case& c : {Case{4.0f, 512, 128}, Case{3.4f, 128, 128}, Case{6.0f, 1024, 128}, Case{16.0f, 8192, 128},
                        Case{0.25f, 128, 512}}) {
    std::unique_ptr<TLattice> lattice;
    auto set = emptySet(lattice);
    set->cellB = 1.0f;
    set->cellA = c.ratio;
    if (c.ratio < 1.0f) {
      set->cellA = 1.0f;
      set->cellB = 1.0f / c.ratio;
    }
    std::unique_ptr<TArray> f(set->Symmetrize(2, 0, 0, 22));
    EXPECT_EQ(f->width, c.width) << c.ratio;
    EXPECT_EQ(f->height, c.height) << c.ratio;
  }
}

TEST(Symmetrization, CentricClassSnapsAndCarriesTheHalfTurn) {
  // p2mg (3, 1): codes 3, 3, 1000, 1000; (3, 1) at 100° and its mate at
  // −100° average to 180°.
  std::unique_ptr<TLattice> lattice;
  auto set = emptySet(lattice);
  putPair(*set, 3, 1, 2.0f, float(100.0 * kPiSym / 180.0));
  std::unique_ptr<TArray> f(set->Symmetrize(10, 0, 0, 22));
  EXPECT_NEAR(std::fabs(*set->reflections->GetImagHK(3, 1)), float(kPiSym), 1e-6f);
  EXPECT_NEAR(*set->reflections->GetImagHK(3, -1), 0.0f, 1e-6f);
  EXPECT_EQ(*set->reflections->GetRealHK(-3, 1), 2.0f);
  // p2mg (1, 0) is absent: amplitude and phase cleared.
  putPair(*set, 1, 0, 1.0f, 0.5f);
  std::unique_ptr<TArray> g(set->Symmetrize(10, 0, 0, 22));
  EXPECT_EQ(*set->reflections->GetRealHK(1, 0), 0.0f);
  EXPECT_EQ(*set->reflections->GetImagHK(1, 0), 0.0f);
}

TEST(Symmetrization, AmplitudeFormAveragesMeasuredEquivalents) {
  std::unique_ptr<TLattice> lattice;
  auto set = emptySet(lattice);
  *set->reflections->GetRealHK(0, 0) = 9.0f;
  *set->reflections->GetRealHK(2, 1) = 4.0f;
  *set->reflections->GetRealHK(-2, -1) = 2.0f;
  *set->reflections->GetRealHK(1, 3) = 5.0f;  // mate not measured
  TDiffractionPeaks plain(set.get()), friedel(set.get()), mirrors(set.get());
  CapturingMessageSink sink;
  plain.Symmetrize(1, false);
  EXPECT_EQ(*plain.reflections->GetRealHK(2, 1), 4.0f);
  EXPECT_EQ(*plain.reflections->GetRealHK(0, 0), 9.0f);
  friedel.Symmetrize(1, true);
  EXPECT_EQ(*friedel.reflections->GetRealHK(2, 1), 3.0f);
  EXPECT_EQ(*friedel.reflections->GetRealHK(-2, -1), 3.0f);
  EXPECT_EQ(*friedel.reflections->GetRealHK(1, 3), 0.0f);
  EXPECT_EQ(*friedel.reflections->GetRealHK(0, 0), 0.0f);
  mirrors.Symmetrize(9, false);
  for (auto [h, k] : {std::pair{1, 3}, {-1, -3}, {-1, 3}, {1, -3}})
    EXPECT_EQ(*mirrors.reflections->GetRealHK(h, k), 5.0f) << h << ", " << k;
  EXPECT_EQ(*mirrors.reflections->GetRealHK(0, 0), 9.0f);
  // One log line per call, the symbol as the table holds it, blanks and all.
  const QString line = QStringLiteral("\n\n **** Symmetrizing Reflections for plane group %1 **** \n");
  EXPECT_EQ(sink.log(), line.arg("p1  ") + line.arg("p1  ") + line.arg("p2mm"));
  EXPECT_TRUE(sink.messages().isEmpty());
}

}  // namespace
