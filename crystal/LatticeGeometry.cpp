// Lattice-vector geometry of a crystal: lengths, dot products and Cartesian
// forms of real and reciprocal lattice vectors, the real direction of a
// reciprocal one, the shortest reflections of a zone and the axes of a cross
// section.

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"

namespace {

TVector Times(const TMatrix& m, const TVector& v) { return m * v; }

using crystal_support::Inverted;
using crystal_support::Transposed;

// The reciprocal cell derived from the direct cell on each call.
struct ReciprocalCell {
  double a, b, c, cosAlpha, cosBeta, cosGamma;
};

ReciprocalCell ReciprocalOf(double a, double b, double c, double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
  const double sa = std::sin(alpha), sb = std::sin(beta), sg = std::sin(gamma);
  const double v = a * b * c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  return {b * c * sa / v,
          a * c * sb / v,
          a * b * sg / v,
          (cb * cg - ca) / (sb * sg),
          (cg * ca - cb) / (sg * sa),
          (ca * cb - cg) / (sa * sb)};
}

double MetricSquare(const TVector& u, double a, double b, double c, double ca, double cb, double cg) {
  return u.x * u.x * a * a + u.y * u.y * b * b + u.z * u.z * c * c + 2.0 * u.x * u.y * a * b * cg +
         2.0 * u.x * u.z * a * c * cb + 2.0 * u.y * u.z * b * c * ca;
}

// The reflections of the zone (U V W), two indices running over -10..10 and
// the third from the zone law. Only candidates that satisfy the law exactly
// are kept. Sorted by |g|^2, the zero vector first.
std::vector<TVector> ZoneCandidates(const TCrystal& crystal, const TVector& zone) {
  const int U = int(zone.x), V = int(zone.y), W = int(zone.z);
  const ReciprocalCell r = ReciprocalOf(crystal.mA, crystal.mB, crystal.mC, crystal.mAlpha, crystal.mBeta,
                                        crystal.mGamma);
  std::vector<TVector> candidates;
  std::vector<double> keys;
  auto add = [&](int h, int k, int l) {
    const TVector g{double(h), double(k), double(l), 0.0};
    candidates.push_back(g);
    keys.push_back(MetricSquare(g, r.a, r.b, r.c, r.cosAlpha, r.cosBeta, r.cosGamma));
  };
  // Adds the candidate when the dependent index is whole.
  auto dependent = [](int numerator, int divisor, int& out) {
    if (numerator % divisor != 0) return false;
    out = -numerator / divisor;
    return true;
  };
  for (int i = -10; i <= 10; ++i)
    for (int j = -10; j <= 10; ++j) {
      int d = 0;
      if (U && V && W) {
        if (dependent(i * U + j * V, W, d)) add(i, j, d);
      } else if (U && V) {
        if (dependent(j * U, V, d)) add(j, d, i);
      } else if (U && W) {
        if (dependent(j * U, W, d)) add(j, i, d);
      } else if (U) {
        add(0, i, j);
      } else if (V && W) {
        if (dependent(j * V, W, d)) add(i, j, d);
      } else if (V) {
        add(i, 0, j);
      } else {
        add(i, j, 0);
      }
    }
  SortVectors(candidates.data(), keys.data(), int16_t(candidates.size()));
  return candidates;
}

}  // namespace

void SortVectors(TVector* vectors, double* keys, short n) {
  if (n < 2) return;
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && keys[j] > keys[j + gap]; j -= gap) {
        std::swap(keys[j], keys[j + gap]);
        std::swap(vectors[j], vectors[j + gap]);
      }
}

void checkBoundary(double* value, double bound) {
  if (std::fabs(*value / bound) < 1e-4)
    *value = 0.0;
  else if (std::fabs(*value / bound - 1.0) < 1e-4)
    *value = bound;
}

double TCrystal::LengthOfRecipVector(TVector& g) {
  return std::sqrt(MetricSquare(g, mAStar, mBStar, mCStar, mCosAlphaStar, mCosBetaStar, mCosGammaStar));
}

double TCrystal::LengthOfRealVector(TVector& u) {
  return std::sqrt(MetricSquare(u, mA, mB, mC, std::cos(mAlpha), std::cos(mBeta), std::cos(mGamma)));
}

double TCrystal::ReciprocalDotProduct(TVector& g1, TVector& g2) {
  return g1.x * g2.x * mAStar * mAStar + g1.y * g2.y * mBStar * mBStar + g1.z * g2.z * mCStar * mCStar +
         (g1.y * g2.z + g1.z * g2.y) * mBStar * mCStar * mCosAlphaStar +
         (g1.x * g2.z + g1.z * g2.x) * mAStar * mCStar * mCosBetaStar +
         (g1.x * g2.y + g1.y * g2.x) * mAStar * mBStar * mCosGammaStar;
}

double TCrystal::RealDotProduct(TVector& u1, TVector& u2) {
  const double ca = std::cos(mAlpha), cb = std::cos(mBeta), cg = std::cos(mGamma);
  return u1.x * u2.x * mA * mA + u1.y * u2.y * mB * mB + u1.z * u2.z * mC * mC +
         (u1.y * u2.z + u1.z * u2.y) * mB * mC * ca + (u1.x * u2.z + u1.z * u2.x) * mA * mC * cb +
         (u1.x * u2.y + u1.y * u2.x) * mA * mB * cg;
}

void TCrystal::RecipToRlVector(TVector& g, TVector& out) { out = Times(Transposed(Inverted(mMetric)), g); }

void TCrystal::RlToRecipVector(TVector& u, TVector& out) { out = Times(Transposed(mMetric), u); }

void TCrystal::RecipToCartVector(TVector& g, TVector& out) {
  out = Times(Transposed(Inverted(mMetric) * mOrthoMatrix), g);
}

TVector TCrystal::xyzVector(TVector& u) { return Times(Transposed(mOrthoMatrix), u); }

double TCrystal::distance(TAtom* first, TAtom* second) {
  TVector p{first->x, first->y, first->z, 0.0}, q{second->x, second->y, second->z, 0.0};
  const TVector d = xyzVector(p) - xyzVector(q);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void TCrystal::CalculateRealZoneFromReciprocal(TVector& d) {
  TVector u;
  RecipToRlVector(d, u);
  const double s = (1.0 / LengthOfRecipVector(d)) / LengthOfRealVector(u);
  u.x *= s;
  u.y *= s;
  u.z *= s;
  double m = 10000.0;
  for (double v : {u.x, u.y, u.z})
    if (v != 0.0 && std::fabs(v) < m) m = std::fabs(v);
  d = TVector{u.x / m, u.y / m, u.z / m, 0.0};
}

bool TCrystal::FindShortestGVector(TVector& zone, TVector& g) {
  const int U = int(zone.x), V = int(zone.y), W = int(zone.z);
  if (U == 0 && V == 0 && W == 1) {
    g = TVector{0, 1, 0, 0};
    return true;
  }
  if (U == 1 && V == 0 && W == 0) {
    g = TVector{0, 0, 1, 0};
    return true;
  }
  if (U == 0 && V == 1 && W == 0) {
    g = TVector{1, 0, 0, 0};
    return true;
  }
  const std::vector<TVector> candidates = ZoneCandidates(*this, zone);
  if (candidates.size() > 1) g = candidates[1];
  return true;
}

bool TCrystal::FindPerpendicularGVectors(TVector& zone, TVector& g1, TVector& g2) {
  std::vector<TVector> candidates = ZoneCandidates(*this, zone);
  const int n = int(candidates.size());
  if (n < 2) return true;
  TVector preferred = g1;
  const double preferredLength = LengthOfRecipVector(preferred);
  g1 = candidates[1];
  for (int i = 1; i < std::min(n, 32); ++i) {
    const double c =
        ReciprocalDotProduct(candidates[size_t(i)], preferred) / (LengthOfRecipVector(candidates[size_t(i)]) * preferredLength);
    if (std::fabs(c - 1.0) < 0.001) {
      g1 = candidates[size_t(i)];
      break;
    }
  }
  const double firstLength = LengthOfRecipVector(g1);
  for (int i = 1; i < n; ++i) {
    TVector& candidate = candidates[size_t(i)];
    g2 = candidate;
    const double c = ReciprocalDotProduct(candidate, g1) / (LengthOfRecipVector(candidate) * firstLength);
    const double x[3] = {g1.y * candidate.z - g1.z * candidate.y, g1.z * candidate.x - g1.x * candidate.z,
                         g1.x * candidate.y - g1.y * candidate.x};
    if (c > 0.0 && c < 0.8 && x[0] * zone.x >= 0.0 && x[1] * zone.y >= 0.0 && x[2] * zone.z >= 0.0) break;
  }
  return true;
}

void TCrystal::SetXtalToXSection(TVector& zone, TVector& g, TMatrix& m, TVector& xAxis, TVector& yAxis) {
  TVector ng;
  RecipToCartVector(g, ng);
  ng.t = 0.0;
  NormalizeVector(ng);
  TVector direction{zone.x, zone.y, zone.z, 0.0};
  TVector nz = xyzVector(direction);
  nz.t = 0.0;
  NormalizeVector(nz);
  xAxis = ng * nz;
  NormalizeVector(xAxis);
  yAxis = nz * xAxis;
  xAxis.t = yAxis.t = 0.0;
  TMatrix r;
  r = 0.0;
  const TVector rows[3] = {xAxis, yAxis, nz};
  for (int i = 0; i < 3; ++i) {
    r(i, 0) = rows[i].x;
    r(i, 1) = rows[i].y;
    r(i, 2) = rows[i].z;
  }
  m = r * Inverted(mOrthoMatrix);
  for (int i = 0; i < 4; ++i) m(i, 3) = m(3, i) = i == 3 ? 1.0 : 0.0;
}

void TCrystal::SetFieldOfViewAxes(TVector& zone, TMatrix& m) {
  const double depth = std::sqrt(MetricSquare(zone, mA, mB, mC, mCosAlpha, mCosBeta, mCosGamma));
  mDisplayDimensions[2] = float(depth);
  const double width = mDisplayDimensions[0];
  const double halfHeight = double(mDisplayDimensions[1] / 2.0f);
  const TMatrix mt = Transposed(m);
  double low[3] = {1000, 1000, 1000}, high[3] = {-1000, -1000, -1000};
  for (double x : {0.0, width})
    for (double y : {-halfHeight, halfHeight})
      for (double z : {0.0, depth}) {
        const TVector f = mt * TVector{x, y, z, 0.0};
        const double c[3] = {f.x, f.y, f.z};
        for (int i = 0; i < 3; ++i) {
          low[i] = std::min(low[i], c[i]);
          high[i] = std::max(high[i], c[i]);
        }
      }
  for (int i = 0; i < 3; ++i) {
    mCrossSectionBounds[i] = float(int(low[i] - 1.0));
    mCrossSectionBounds[3 + i] = float(int(high[i] + 1.0));
  }
}
