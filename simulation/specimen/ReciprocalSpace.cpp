#include "simulation/specimen/ReciprocalSpace.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/ZoneAxes.h"
#include "crystal/TCrystal.h"
#include "image/microscope/ElectronWavelength.h"

namespace {

constexpr double kElectronRestEnergyKeV = 510.99895000;  // CODATA 2018

// The lattice points one pass of the reflection list collects at most (by
// the volume of its sphere): larger lists are collected in shells of |g|.
constexpr double kPointsPerPass = 65536.0;

// Visits h (or k, or l) = 0, +1, -1, +2, -2, .. up to n.
template <class F>
bool ForSigned(int n, F&& body) {
  for (int i = 0; i <= n; ++i) {
    if (!body(i)) return false;
    if (i != 0 && !body(-i)) return false;
  }
  return true;
}

int Bound(int bound, int m) { return bound < 0 ? m : std::min(bound, m); }

struct Candidate {
  TVector hkl;
  double length;
};

// The lattice points with lower < |g| <= upper inside the index box, in shell order.
void CollectLatticePoints(TCrystal& crystal, ShellBounds box, double lower, double upper,
                          std::vector<Candidate>& out) {
  const int last = std::max({box.h, box.k, box.l});
  ForEachShellTriple(0, last, box, [&](int h, int k, int l) {
    TVector g{double(h), double(k), double(l), 0.0};
    const double length = crystal.LengthOfRecipVector(g);
    if (length <= upper && (length > lower || (lower < 0.0 && length >= 0.0))) out.push_back({g, length});
    return true;
  });
}

int64_t CountLatticePoints(TCrystal& crystal, ShellBounds box, double upper) {
  int64_t count = 0;
  ForEachShellTriple(0, std::max({box.h, box.k, box.l}), box, [&](int h, int k, int l) {
    TVector g{double(h), double(k), double(l), 0.0};
    if (crystal.LengthOfRecipVector(g) <= upper) ++count;
    return true;
  });
  return count;
}

// |h| <= r·a and so on (h = g·a, so |h| <= |g| |a|).
ShellBounds BoxOfRadius(const TCrystal& crystal, double radius) {
  auto bound = [radius](double edge) { return int(std::floor(radius * edge + 1e-6)); };
  return ShellBounds{bound(crystal.mA), bound(crystal.mB), bound(crystal.mC)};
}

}  // namespace

float StructureFactorMagnitude(const TCrystal& crystal, const TCrystal& scatterer, const TVector& hkl, float length) {
  if (!crystal.mAtoms || crystal.mNumAtoms <= 0) return 0.0f;
  const float g2 = length * length;
  float re = 0.0f, im = 0.0f;
  float f = 0.0f;
  int32_t previousType = 0;
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    const TAtom& atom = crystal.mAtoms[i];
    if (i == 0 || atom.type != previousType) {
      f = float(scatterer.ScatteringFactor(g2, atom.type, atom.atomicNumber, float(atom.debyeWaller)));
      previousType = atom.type;
    }
    const float phase = float(2.0 * M_PI * (hkl.x * atom.x + hkl.y * atom.y + hkl.z * atom.z));
    const double w = double(f) * atom.occupancy;
    re = float(double(re) + w * double(std::cos(phase)));
    im = float(double(im) - w * double(std::sin(phase)));
  }
  return std::sqrt(re * re + im * im);
}

bool ForEachShellTriple(int firstShell, int lastShell, ShellBounds bounds,
                        const std::function<bool(int, int, int)>& visit) {
  for (int m = std::max(firstShell, 0); m <= lastShell; ++m) {
    const bool going = ForSigned(Bound(bounds.h, m), [&](int h) {
      return ForSigned(Bound(bounds.k, m), [&](int k) {
        // On the shell already through h or k, l runs over the whole range;
        // otherwise only l = ±m lies on the shell.
        if (std::max(std::abs(h), std::abs(k)) == m) return ForSigned(Bound(bounds.l, m), [&](int l) { return visit(h, k, l); });
        if (bounds.l >= 0 && bounds.l < m) return true;
        if (!visit(h, k, m)) return false;
        return m == 0 || visit(h, k, -m);
      });
    });
    if (!going) return false;
  }
  return true;
}

void ShellSort(int n, const std::function<bool(int, int)>& outOfOrder, const std::function<void(int, int)>& swap) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i; j >= gap && outOfOrder(j - gap, j); j -= gap) swap(j - gap, j);
}

float AngleBetweenReflections(TCrystal& crystal, TVector g1, TVector g2, float length1, float length2) {
  const float u = float(crystal.ReciprocalDotProduct(g1, g2) / double(length1 * length2));
  if (1.0f - std::fabs(u) < 0.001f) return u > 0.0f ? 0.0f : 180.0f;
  return std::acos(u) * float(180.0 / M_PI);
}

TVector ZoneAxisOfReflections(const TVector& g1, const TVector& g2) {
  TVector zone{g1.y * g2.z - g1.z * g2.y, g1.z * g2.x - g1.x * g2.z, g1.x * g2.y - g1.y * g2.x, 0.0};
  ReduceVector(zone);
  return zone;
}

// ---- the reflection table ----

ReflectionList ListReflections(TCrystal& crystal, const TCrystal& scatterer, float kiloVolts, float gMax,
                               int capacity) {
  ReflectionList list;
  if (!(gMax > 0.0f) || capacity <= 0) return list;
  if (inear(gMax / crystal.mAStar) <= 0 || inear(gMax / crystal.mBStar) <= 0 || inear(gMax / crystal.mCStar) <= 0)
    return list;
  const float lambda = float(ElectronWavelength(kiloVolts));
  const double gamma = 1.0 + double(kiloVolts) / kElectronRestEnergyKeV;
  const float extinctionFactor = float(M_PI * crystal.mVolume / (double(lambda) * gamma));

  // Radii of the passes: one pass when the sphere of gMax holds few lattice
  // points, else shells whose spheres hold about kPointsPerPass more each.
  const double pointsPerUnitVolume = std::max(crystal.mVolume, 1e-12);
  auto radiusHolding = [&](double points) { return std::cbrt(points * 3.0 / (4.0 * M_PI * pointsPerUnitVolume)); };
  std::vector<double> radii;
  for (double points = kPointsPerPass; radiusHolding(points) < gMax; points += kPointsPerPass)
    radii.push_back(radiusHolding(points));
  radii.push_back(gMax);

  int64_t examined = 0;
  bool full = false;
  double lower = -1.0;
  std::vector<Candidate> candidates;
  for (double radius : radii) {
    candidates.clear();
    CollectLatticePoints(crystal, BoxOfRadius(crystal, radius), lower, radius, candidates);
    lower = radius;
    // The list may fill up in this pass: the smallest |g| first then.
    if (list.rows.size() + candidates.size() > size_t(capacity))
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const Candidate& a, const Candidate& b) { return a.length < b.length; });
    for (const Candidate& candidate : candidates) {
      ++examined;
      const float length = float(candidate.length);
      const float magnitude = StructureFactorMagnitude(crystal, scatterer, candidate.hkl, length);
      if (!(magnitude > 0.001f)) continue;
      ReflectionRow row;
      row.hkl = candidate.hkl;
      row.length = length;
      row.structureFactor = magnitude;
      if (length > 0.0f) {
        row.spacing = 1.0f / length;
        const float cosTheta = float(std::sqrt(std::max(0.0, 1.0 - 0.25 * double(lambda) * lambda * length * length)));
        row.extinctionDistance = cosTheta * extinctionFactor / magnitude;
      }
      list.rows.push_back(row);
      if (int(list.rows.size()) >= capacity) {
        full = true;
        break;
      }
    }
    if (full) break;
  }
  if (full) list.leftOut = std::max<int64_t>(0, CountLatticePoints(crystal, BoxOfRadius(crystal, gMax), gMax) - examined);
  SortReflections(list.rows, 1);
  return list;
}

void SortReflections(std::vector<ReflectionRow>& rows, int key) {
  auto swap = [&rows](int a, int b) { std::swap(rows[size_t(a)], rows[size_t(b)]); };
  const int n = int(rows.size());
  switch (key) {
  case 1: ShellSort(n, [&](int a, int b) { return rows[size_t(a)].length > rows[size_t(b)].length; }, swap); break;
  case 2:
    ShellSort(n, [&](int a, int b) { return rows[size_t(a)].structureFactor <= rows[size_t(b)].structureFactor; },
              swap);
    break;
  case 3:
    ShellSort(
        n, [&](int a, int b) { return rows[size_t(a)].extinctionDistance > rows[size_t(b)].extinctionDistance; }, swap);
    break;
  default: break;
  }
}

// ---- the angle table and the search ----

std::vector<ReflectionOfLength> ShellReflections(TCrystal& crystal, const TCrystal& scatterer, int limit,
                                                 bool excludeForbidden, const std::function<bool(float)>& keep) {
  std::vector<ReflectionOfLength> found;
  if (limit <= 0) return found;
  ForEachShellTriple(0, 9, ShellBounds{}, [&](int h, int k, int l) {
    TVector g{double(h), double(k), double(l), 0.0};
    const float length = float(crystal.LengthOfRecipVector(g));
    if (length == 0.0f) return true;
    if (excludeForbidden && !keep(StructureFactorMagnitude(crystal, scatterer, g, length))) return true;
    found.push_back({g, length});
    return int(found.size()) < limit;
  });
  if (found.size() >= 2)
    ShellSort(
        int(found.size()), [&](int a, int b) { return found[size_t(a)].length > found[size_t(b)].length; },
        [&](int a, int b) { std::swap(found[size_t(a)], found[size_t(b)]); });
  return found;
}

std::vector<ReflectionOfLength> AngleSearchCandidates(TCrystal& crystal, const TCrystal& scatterer,
                                                      bool excludeForbidden) {
  // The potential coefficient in volts of |F| in Å: 47.874 |F| / V.
  const float voltsPerAngstrom = float(47.874 / crystal.mVolume);
  return ShellReflections(crystal, scatterer, kMaxAngleCandidates, excludeForbidden,
                          [voltsPerAngstrom](float magnitude) { return magnitude * voltsPerAngstrom > 0.01f; });
}

std::vector<AngleMatch> MatchReflectionAngles(TCrystal& crystal, const std::vector<ReflectionOfLength>& candidates,
                                              const AngleSearchCriteria& c) {
  std::vector<AngleMatch> matches;
  const double t1 = float(c.spacing1Tolerance * c.spacing1 / 100.0);
  const double t2 = float(c.spacing2Tolerance * c.spacing2 / 100.0);
  const double tR = float(c.ratioTolerance * c.ratio / 100.0);
  const int n = int(candidates.size());
  for (int i = 0; i < n; ++i) {
    const float di = 1.0f / candidates[size_t(i)].length;
    for (int j = 0; j < n; ++j) {
      const float dj = 1.0f / candidates[size_t(j)].length;
      const float angle = i == j ? 0.0f
                                 : AngleBetweenReflections(crystal, candidates[size_t(i)].hkl, candidates[size_t(j)].hkl,
                                                           candidates[size_t(i)].length, candidates[size_t(j)].length);
      if (!(std::fabs(c.angle - double(angle)) < c.angleTolerance)) continue;
      int first = -1, second = -1;
      switch (c.method) {
      case 0:
        first = j;
        second = i;
        break;
      case 1: {
        const float r = dj / di;
        if (std::fabs(double(r) - c.ratio) < tR) {
          first = j;
          second = i;
        } else if (std::fabs(1.0 / double(r) - c.ratio) < tR) {
          first = i;
          second = j;
        }
        break;
      }
      case 2:
        if (std::fabs(double(dj) - c.spacing1) < t1 && std::fabs(double(di) - c.spacing2) < t2) {
          first = j;
          second = i;
        } else if (std::fabs(double(dj) - c.spacing2) < t2 && std::fabs(double(di) - c.spacing1) < t1) {
          first = i;
          second = j;
        }
        break;
      default: break;
      }
      if (first < 0) continue;
      matches.push_back({angle, first, second});
      if (int(matches.size()) >= kMaxAngleMatches) return matches;
    }
  }
  return matches;
}

// ---- the plane calculator ----

std::vector<TVector> SignVariants(const TVector& g) {
  std::vector<TVector> variants;
  auto add = [&](double h) {
    variants.push_back({h, g.y, g.z, 0.0});
    if (g.z != 0.0) variants.push_back({h, g.y, -g.z, 0.0});
    if (g.y != 0.0) variants.push_back({h, -g.y, g.z, 0.0});
    if (g.y != 0.0 && g.z != 0.0) variants.push_back({h, -g.y, -g.z, 0.0});
  };
  add(g.x);
  if (g.x != 0.0) add(-g.x);
  return variants;
}

std::vector<PlanePair> PlanePairs(TCrystal& crystal, const TVector& g1, const TVector& g2) {
  std::vector<PlanePair> pairs;
  const std::vector<TVector> first = SignVariants(g1), second = SignVariants(g2);
  for (TVector p : first) {
    for (TVector q : second) {
      const double lp = crystal.LengthOfRecipVector(p), lq = crystal.LengthOfRecipVector(q);
      // 0 0 0 has no direction: no angle and no zone.
      if (lp == 0.0 || lq == 0.0) continue;
      const double u = crystal.ReciprocalDotProduct(p, q) / double(float(lq * lp));
      if (1.0 - std::fabs(u) < 0.001) continue;
      PlanePair pair;
      pair.first = p;
      pair.second = q;
      pair.angle = float(std::acos(u) * double(float(180.0 / M_PI)));
      pair.zone = ZoneAxisOfReflections(p, q);
      pairs.push_back(pair);
    }
  }
  return pairs;
}
