// Lattice-vector geometry of crystals against cell vectors built here from
// the cell's lengths and angles, and the zone searches.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "tests/crystal/CrystalTestSupport.h"

namespace {

using LatticeVec = std::array<double, 3>;

LatticeVec Cross(const LatticeVec& a, const LatticeVec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const LatticeVec& a, const LatticeVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
LatticeVec Combine(const LatticeVec& a, const LatticeVec& b, const LatticeVec& c, const TVector& w) {
  return {w.x * a[0] + w.y * b[0] + w.z * c[0], w.x * a[1] + w.y * b[1] + w.z * c[1],
          w.x * a[2] + w.y * b[2] + w.z * c[2]};
}

// The cell vectors in the frame of the orthogonalisation matrix: a along x,
// b in the xy plane.
struct Cell {
  LatticeVec a, b, c, as, bs, cs;
};

Cell CellOf(double a, double b, double c, double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha * M_PI / 180), cb = std::cos(beta * M_PI / 180), cg = std::cos(gamma * M_PI / 180);
  const double sg = std::sin(gamma * M_PI / 180);
  Cell cell;
  cell.a = {a, 0, 0};
  cell.b = {b * cg, b * sg, 0};
  const double cy = (ca - cb * cg) / sg;
  cell.c = {c * cb, c * cy, c * std::sqrt(1 - cb * cb - cy * cy)};
  const double v = Dot(cell.a, Cross(cell.b, cell.c));
  auto scaled = [v](LatticeVec x) { return LatticeVec{x[0] / v, x[1] / v, x[2] / v}; };
  cell.as = scaled(Cross(cell.b, cell.c));
  cell.bs = scaled(Cross(cell.c, cell.a));
  cell.cs = scaled(Cross(cell.a, cell.b));
  return cell;
}

double Length(const LatticeVec& v) { return std::sqrt(Dot(v, v)); }

}  // namespace

TEST(LatticeGeometry, TriclinicVectorsEqualCellVectorSums) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> length(3.0, 15.0), angle(65.0, 115.0), index(-6.0, 6.0);
  for (int trial = 0; trial < 20; ++trial) {
    const double p[6] = {length(rng), length(rng), length(rng), angle(rng), angle(rng), angle(rng)};
    if (p[3] + p[4] + p[5] > 340 || p[3] + p[4] < p[5] + 20 || p[4] + p[5] < p[3] + 20 || p[3] + p[5] < p[4] + 20)
      continue;
    std::unique_ptr<TCrystal> crystal(MakeCrystal(p[0], p[1], p[2], p[3], p[4], p[5], 1, false, {{"Cu", 0, 0, 0}}));
    const Cell cell = CellOf(p[0], p[1], p[2], p[3], p[4], p[5]);
    for (int k = 0; k < 10; ++k) {
      TVector u{index(rng), index(rng), index(rng), 0}, g{index(rng), index(rng), index(rng), 0};
      const LatticeVec ur = Combine(cell.a, cell.b, cell.c, u), gr = Combine(cell.as, cell.bs, cell.cs, g);
      EXPECT_NEAR(crystal->LengthOfRealVector(u), Length(ur), 1e-9 * Length(ur));
      EXPECT_NEAR(crystal->LengthOfRecipVector(g), Length(gr), 1e-9 * Length(gr));
      TVector u2{index(rng), index(rng), index(rng), 0}, g2{index(rng), index(rng), index(rng), 0};
      EXPECT_NEAR(crystal->RealDotProduct(u, u2), Dot(ur, Combine(cell.a, cell.b, cell.c, u2)), 1e-9 * 100);
      EXPECT_NEAR(crystal->ReciprocalDotProduct(g, g2), Dot(gr, Combine(cell.as, cell.bs, cell.cs, g2)), 1e-9);
      const TVector x = crystal->xyzVector(u);
      TVector gc, real, recip;
      crystal->RecipToCartVector(g, gc);
      crystal->RecipToRlVector(g, real);
      crystal->RlToRecipVector(u, recip);
      const LatticeVec fromReal = Combine(cell.a, cell.b, cell.c, real),
                       fromRecip = Combine(cell.as, cell.bs, cell.cs, recip);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((&x.x)[i], ur[size_t(i)], 1e-9 * Length(ur));
        EXPECT_NEAR((&gc.x)[i], gr[size_t(i)], 1e-9 * Length(gr));
        EXPECT_NEAR(fromReal[size_t(i)], gr[size_t(i)], 1e-9 * Length(gr));  // the same vector in real components
        EXPECT_NEAR(fromRecip[size_t(i)], ur[size_t(i)], 1e-9 * Length(ur));
      }
    }
    TAtom first, second;
    first.x = 0.1, first.y = 0.7, first.z = 0.3;
    second.x = 0.8, second.y = 0.2, second.z = 0.6;
    TVector d{0.7, -0.5, 0.3, 0};
    EXPECT_NEAR(crystal->distance(&first, &second), Length(Combine(cell.a, cell.b, cell.c, d)), 1e-9);
  }
}

TEST(LatticeGeometry, RealZonesOfReciprocalDirections) {
  std::unique_ptr<TCrystal> cubic(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  TVector d{1, 1, 0, 0};
  cubic->CalculateRealZoneFromReciprocal(d);
  EXPECT_NEAR(d.x, 1, 1e-12);
  EXPECT_NEAR(d.y, 1, 1e-12);
  EXPECT_NEAR(d.z, 0, 1e-12);
  EXPECT_EQ(d.t, 0.0);
  // Hexagonal axes: a* is along [2 1 0], (1 1 0) along [1 1 0], and
  // (1 2 0) along [0 1 0] after scaling the smallest component to 1.
  std::unique_ptr<TCrystal> hexagonal(MakeCrystal(3, 3, 5, 90, 90, 120, 1, false, {{"Cu", 0, 0, 0}}));
  struct Case {
    TVector g, u;
  };
  const Case cases[] = {{{1, 0, 0, 0}, {2, 1, 0, 0}}, {{1, 1, 0, 0}, {1, 1, 0, 0}}, {{1, 0, 1, 0}, {1, 0.5, 0.6, 0}}};
  for (const Case& c : cases) {
    TVector g = c.g;
    hexagonal->CalculateRealZoneFromReciprocal(g);
    // Parallel to the reciprocal vector in Cartesian space.
    TVector cartesian, gc = c.g;
    hexagonal->RecipToCartVector(gc, cartesian);
    const TVector real = hexagonal->xyzVector(g);
    const double cosine = (real.x * cartesian.x + real.y * cartesian.y + real.z * cartesian.z) /
                          (real.length() * cartesian.length());
    EXPECT_NEAR(cosine, 1.0, 1e-12) << c.g.x << c.g.y << c.g.z;
    const double smallest = std::min({g.x != 0 ? std::fabs(g.x) : 1e9, g.y != 0 ? std::fabs(g.y) : 1e9,
                                      g.z != 0 ? std::fabs(g.z) : 1e9});
    EXPECT_NEAR(smallest, 1.0, 1e-12);
    if (c.g.z == 0) {
      EXPECT_NEAR(g.x, c.u.x, 1e-9);
      EXPECT_NEAR(g.y, c.u.y, 1e-9);
    }
  }
  double v = 0.99995 * 7.0;
  checkBoundary(&v, 7.0);
  EXPECT_EQ(v, 7.0);
  v = 0.00004;
  checkBoundary(&v, 1.0);
  EXPECT_EQ(v, 0.0);
  v = 3.5;
  checkBoundary(&v, 7.0);
  EXPECT_EQ(v, 3.5);
}

TEST(LatticeGeometry, ZoneSearches) {
  std::unique_ptr<TCrystal> cubic(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  struct Special {
    TVector zone, g;
  };
  const Special specials[] = {{{0, 0, 1, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 1, 0}}, {{0, 1, 0, 0}, {1, 0, 0, 0}},
                              {{0.2, 0.7, 1.9, 0}, {0, 1, 0, 0}}};
  for (const Special& s : specials) {
    TVector zone = s.zone, g;
    EXPECT_TRUE(cubic->FindShortestGVector(zone, g));
    EXPECT_EQ(g, s.g) << s.zone.x << s.zone.y << s.zone.z;
  }
  TVector zone{0, 0, 2, 0}, g;
  cubic->FindShortestGVector(zone, g);
  EXPECT_EQ(g.z, 0.0);
  EXPECT_NEAR(cubic->LengthOfRecipVector(g), 0.25, 1e-12);
  TVector treated{1.7, 1.2, 0, 0}, plain{1, 1, 0, 0}, g1, g2;
  cubic->FindShortestGVector(treated, g1);
  cubic->FindShortestGVector(plain, g2);
  EXPECT_EQ(g1, g2);

  // (0 1 0) at 90 degrees fails 0 < cos; (1 -1 0) fails the sign test.
  TVector z001{0, 0, 1, 0}, first{2, 0, 0, 0}, second;
  cubic->FindPerpendicularGVectors(z001, first, second);
  EXPECT_EQ(first, (TVector{1, 0, 0, 0}));
  EXPECT_EQ(second, (TVector{1, 1, 0, 0}));

  // In every zone up to index 5 of a triclinic cell the reflections found
  // lie in the zone.
  std::unique_ptr<TCrystal> triclinic(MakeCrystal(5.1, 6.3, 7.2, 82, 97, 104, 1, false, {{"Cu", 0, 0, 0}}));
  for (int u = -5; u <= 5; ++u)
    for (int v = -5; v <= 5; ++v)
      for (int w = -5; w <= 5; ++w) {
        if (!u && !v && !w) continue;
        TVector z{double(u), double(v), double(w), 0}, shortest, p{1, 0, 0, 0}, q;
        triclinic->FindShortestGVector(z, shortest);
        triclinic->FindPerpendicularGVectors(z, p, q);
        for (const TVector& r : {shortest, p, q}) {
          EXPECT_EQ(r.x * u + r.y * v + r.z * w, 0.0) << u << v << w;
          EXPECT_GT(r.length(), 0.0) << u << v << w;
        }
      }
}

TEST(LatticeGeometry, CrossSectionAxesAndBounds) {
  std::unique_ptr<TCrystal> cubic(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  TVector zone{0, 0, 1, 0}, g{0, 1, 0, 0}, x, y;
  TMatrix m;
  cubic->SetXtalToXSection(zone, g, m, x, y);
  // x along g x zone, y = zone x x, both unit vectors.
  EXPECT_NEAR(x.x, 1, 1e-12);
  EXPECT_NEAR(y.y, 1, 1e-12);
  // m^T maps section coordinates (A) to fractional ones.
  TMatrix mt;
  TransposeMatrix(m, mt);
  const TVector f = mt * TVector{4, 8, 2, 0};
  EXPECT_NEAR(f.x, 1, 1e-12);
  EXPECT_NEAR(f.y, 2, 1e-12);
  EXPECT_NEAR(f.z, 0.5, 1e-12);
  cubic->mDisplayDimensions[0] = 8;
  cubic->mDisplayDimensions[1] = 8;
  cubic->SetFieldOfViewAxes(zone, m);
  EXPECT_FLOAT_EQ(cubic->mDisplayDimensions[2], 4.0f);
  const float expected[6] = {-1, -2, -1, 3, 2, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cubic->mCrossSectionBounds[i], expected[i]) << i;
}
