// The bond-rule generator of crystal objects, the ordering and switching of
// a crystal's rules, and the per-atom neighbour lists.

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "crystal/CrystalSupport.h"
#include "crystal/PointGrid.h"
#include "crystal/SiteSearch.h"
#include "crystal/TCrystal.h"
#include "image/TImageStack.h"

namespace {

using crystal_grid::BoundsOf;
using crystal_grid::PointGrid;

// Covalent radii of Cordero et al. (Dalton Trans. 2008, 2832) for Z = 1..92:
// sp3 carbon, low-spin Mn, Fe and Co. The generator's own table.
constexpr float kCorderoRadius[92] = {
    0.31f, 0.28f, 1.28f, 0.96f, 0.84f, 0.76f, 0.71f, 0.66f, 0.57f, 0.58f,  // H .. Ne
    1.66f, 1.41f, 1.21f, 1.11f, 1.07f, 1.05f, 1.02f, 1.06f, 2.03f, 1.76f,  // Na .. Ca
    1.70f, 1.60f, 1.53f, 1.39f, 1.39f, 1.32f, 1.26f, 1.24f, 1.32f, 1.22f,  // Sc .. Zn
    1.22f, 1.20f, 1.19f, 1.20f, 1.20f, 1.16f, 2.20f, 1.95f, 1.90f, 1.75f,  // Ga .. Zr
    1.64f, 1.54f, 1.47f, 1.46f, 1.42f, 1.39f, 1.45f, 1.44f, 1.42f, 1.39f,  // Nb .. Sn
    1.39f, 1.38f, 1.39f, 1.40f, 2.44f, 2.15f, 2.07f, 2.04f, 2.03f, 2.01f,  // Sb .. Nd
    1.99f, 1.98f, 1.98f, 1.96f, 1.94f, 1.92f, 1.92f, 1.89f, 1.90f, 1.87f,  // Pm .. Yb
    1.87f, 1.75f, 1.70f, 1.62f, 1.51f, 1.44f, 1.41f, 1.36f, 1.36f, 1.32f,  // Lu .. Hg
    1.45f, 1.46f, 1.48f, 1.40f, 1.50f, 1.50f, 2.60f, 2.21f, 2.15f, 2.06f,  // Tl .. Th
    2.00f, 1.96f};                                                         // Pa, U

float Radius(int z) { return z >= 1 && z <= 92 ? kCorderoRadius[z - 1] : 1.2f; }

bool InS1(int z) { return z == 3 || z == 4 || z == 11 || z == 12; }
bool InS2(int z) { return z == 13 || z == 19 || z == 20; }
bool InS3(int z) { return (z >= 21 && z <= 31) || z == 37 || z == 38; }
bool InS4(int z) { return (z >= 39 && z <= 50) || (z >= 55 && z <= 82); }
bool IsMetal(int z) { return InS1(z) || InS2(z) || InS3(z) || InS4(z); }
// Alkali and alkaline-earth metals.
bool IsAE(int z) { return InS1(z) || z == 19 || z == 20 || z == 37 || z == 38 || z == 55 || z == 56; }

constexpr int kH = 1, kC = 6, kN = 7, kO = 8, kMg = 12, kAl = 13, kSi = 14, kP = 15, kS = 16, kCa = 20;

int ValenceLimit(int z, bool oxideWithMetalOrSilicon) {
  if (z == kH) return 1;
  if (z == kC || z == kN || z == kSi) return 4;
  if (z == kO) return oxideWithMetalOrSilicon ? 4 : 2;
  if (z == kMg || z == kAl || z == kS) return 6;
  if (z == kP) return 5;
  if (z == kCa) return 8;
  if (IsMetal(z)) return 8;
  return 6;
}

// How far beyond its nearest neighbour an atom of element own may bond to
// one of element other, as a multiple of that nearest distance.
float PairFactor(int own, int other) {
  if (own == kH) return 1.18f;
  if (own == kO) return IsAE(other) ? 1.7f : (IsMetal(other) ? 1.4f : 1.35f);
  if (IsAE(own)) return other == kO ? 1.45f : 1.25f;
  if (IsMetal(own)) return 1.25f;
  if (own == kSi) return 1.22f;
  if (own == kP) return 1.28f;
  return 1.32f;
}

struct Candidate {
  int i, j, zi, zj;
  float d;
  int priority;
};

struct Group {
  int larger, smaller;
  float shortest, longest;
  int count;
};

bool Usable(const TAtom& atom) { return atom.occupancy > 0.0 && atom.drawingState != kDrawHidden; }

// Atoms with more points than this in the cubes around them (a tight
// cluster) take their neighbours from the cubes in increasing index.
constexpr int64_t kCrowdedNeighbourhood = 512;

// Above this many atoms the pairs are found through a grid.
int gGriddedFrom = 2000;

// The longest bond any pair of the atoms' elements may have.
float LongestLimit(const TAtom* atoms, int n) {
  bool present[93] = {false};
  for (int i = 0; i < n; ++i)
    if (Usable(atoms[i]) && atoms[i].atomicNumber > 0) present[std::min<int>(atoms[i].atomicNumber, 92)] = true;
  // The slot of 92 stands for every number from 92 up (Radius gives 1.2
  // past 92).
  auto radius = [](int z) { return z == 92 ? std::max(Radius(92), 1.2f) : Radius(z); };
  float longest = 0.0f;
  for (int zi = 1; zi <= 92; ++zi)
    for (int zj = zi; zj <= 92 && present[zi]; ++zj) {
      if (!present[zj]) continue;
      const float k = (zi == kH || zj == kH) ? 1.35f : ((zi == kO || zj == kO) ? 1.55f : 1.45f);
      longest = std::max(longest, std::min(4.0f, (radius(zi) + radius(zj)) * k));
    }
  return longest;
}

// |a - b| as the crystal's distances are taken (a - b componentwise).
inline double DistanceBetween(const TVector& a, const TVector& b) {
  const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

int SetPairGridFromForTesting(int atoms) { return std::exchange(gGriddedFrom, atoms); }

namespace {

// The partners each site keeps at most for the bond rules: more than any
// real structure gives a site (the rules take its pairs out to 1.7 times
// its nearest distance), while sites crowded together (a wrong cell, sites
// a hundredth of an ångström apart) keep their nearest ones, so that the
// pairs grow with the sites and not with their square.
int gPartnersPerSite = 64;

// Sites with more than this many in the 27 cubes round them (as wide as
// the longest bond, 4 Å at most) are crowded beyond any structure's atoms:
// the densest solids hold about 0.2 atoms an Å³, a few hundred there.
int64_t gCrowdedFrom = 4096;

// One site's pair: the lower index a, the higher b, b's image in cell k
// (a's cell counted as 13), d apart.
struct SitePair {
  int a, b;
  float d;
  int k;
};

constexpr int kFromHigherSite = 32;

bool Closer(const SitePair& p, const SitePair& q) {
  if (p.d != q.d) return p.d < q.d;
  if (p.a != q.a) return p.a < q.a;
  if (p.b != q.b) return p.b < q.b;
  return p.k < q.k;
}

}  // namespace

int SetPartnersPerSiteForTesting(int partners) { return std::exchange(gPartnersPerSite, partners); }

std::vector<TCrystalObject::BondCandidate> TCrystalObject::bondCandidates(TAtom* atoms, int n,
                                                                           std::vector<float>* nearestOut) {
  try {
    return searchBondCandidates(atoms, n, nearestOut);
  } catch (const std::bad_alloc&) {
    mBondSearchEnd = BondSearchEnd::kRefused;
    PutOutOfMemory(QStringLiteral("finding the bonds of the %1 sites").arg(n));
    return {};
  }
}

std::vector<TCrystalObject::BondCandidate> TCrystalObject::searchBondCandidates(TAtom* atoms, int n,
                                                                                 std::vector<float>* nearestOut) {
  mBondSearchEnd = BondSearchEnd::kFound;
  mBondSearchCrowdedSites = 0;
  std::vector<BondCandidate> candidates;
  if (!atoms || n < 1) return candidates;
  bool oxygen = false, silicon = false, metal = false;
  for (int i = 0; i < n; ++i) {
    if (!Usable(atoms[i])) continue;
    oxygen |= atoms[i].atomicNumber == kO;
    silicon |= atoms[i].atomicNumber == kSi;
    metal |= IsMetal(atoms[i].atomicNumber);
  }
  (void)silicon;
  (void)metal;
  auto cartesian = [&](double x, double y, double z) {
    TVector p{x, y, z, 0.0};
    ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
    return p;
  };
  // The conversion is linear, so every atom is converted once and each of
  // the 27 neighbouring cells adds its own translation (converting inside
  // the pair loop made large cells take seconds). shift[26 - k] is
  // -shift[k].
  std::vector<TVector> position(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) position[size_t(i)] = cartesian(atoms[i].x, atoms[i].y, atoms[i].z);
  TVector shift[27];
  for (int dx = -1, k = 0; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) shift[k++] = cartesian(dx, dy, dz);
  // Many atoms: each atom's partners are found through a grid of cubes as
  // wide as the longest bond allowed.
  const float longest = LongestLimit(atoms, n);
  PointGrid near;
  double low[3], high[3];
  const bool gridded = n > gGriddedFrom && BoundsOf(position, low, high) &&
                       near.Build(position, double(longest) * 1.001 + 1e-3, low, high);
  // Each atom's element when it takes part (0 when it does not), kept
  // together so that the pairs of a large crystal do not each fetch two
  // whole atom records.
  std::vector<int16_t> element(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    element[size_t(i)] = Usable(atoms[i]) && atoms[i].atomicNumber > 0 ? atoms[i].atomicNumber : int16_t(0);

  // Every pair of site i within its search limit, as (a, b, k, d) with a <=
  // b and b's image in cell k: the distance is taken from a, as the loop
  // over the pairs a <= b takes it, whichever site looks.
  auto forEachPair = [&](int i, auto&& visit) {
    const int zi = element[size_t(i)];
    if (zi == 0) return;
    const TVector& pi = position[size_t(i)];
    auto take = [&](int j, const TVector& pj, int k) {
      const int zj = element[size_t(j)];
      if (zj == 0 || (j == i && k == 13)) return;
      if ((zi == kH && IsMetal(zj)) || (zj == kH && IsMetal(zi))) return;
      if (oxygen && ((IsMetal(zi) && IsMetal(zj)) || (zi == kSi && IsMetal(zj)) || (zj == kSi && IsMetal(zi))))
        return;
      // The image of j in cell k lies near i: seen from j, i's image lies
      // in cell 26 - k.
      const bool fromI = j >= i;
      const TVector &pa = fromI ? pi : pj, &pb = fromI ? pj : pi;
      const TVector& s = shift[fromI ? k : 26 - k];
      const double ex = pb.x + s.x - pa.x, ey = pb.y + s.y - pa.y, ez = pb.z + s.z - pa.z;
      const double squared = ex * ex + ey * ey + ez * ez;
      const float kk = (zi == kH || zj == kH) ? 1.35f : ((zi == kO || zj == kO) ? 1.55f : 1.45f);
      const float limit = std::min(4.0f, (Radius(zi) + Radius(zj)) * kk);
      // Far beyond the limit (most pairs): no root taken.
      if (squared > double(limit) * double(limit) * 1.0001) return;
      const float d = float(std::sqrt(squared));
      if (d < 0.2f || d > limit) return;
      visit(fromI ? SitePair{i, j, d, k} : SitePair{j, i, d, 26 - k}, zj);
    };
    if (gridded) {
      near.ForEachNearImage(pi, shift, [&](int j, const TVector& pj, int k) { take(j, pj, k); });
    } else {
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < 27; ++k) take(j, position[size_t(j)], k);
    }
  };

  // Sites crowded far beyond the atoms of any structure (more in the cubes
  // round one than ten times the densest solid holds there: a wrong cell,
  // sites a hundredth of an ångström apart) are refused before their pairs,
  // which grow with the square of such a cluster, are looked at.
  if (gridded)
    for (int i = 0; i < n; ++i) {
      if (element[size_t(i)] == 0 || near.CountNearImages(position[size_t(i)], shift) <= gCrowdedFrom) continue;
      int64_t within = 0;
      const TVector& pi = position[size_t(i)];
      near.ForEachNearImage(pi, shift, [&](int j, const TVector& pj, int k) {
        const double ex = pj.x + shift[k].x - pi.x, ey = pj.y + shift[k].y - pi.y, ez = pj.z + shift[k].z - pi.z;
        within += (j != i || k != 13) && ex * ex + ey * ey + ez * ez <= double(longest) * longest;
      });
      mBondSearchEnd = BondSearchEnd::kRefused;
      PutMessage(QString::asprintf("The bonds of the %d sites cannot be found: they lie closer together than the "
                                   "atoms of any structure (site %d, %s, has %lld others within %.1f Å)",
                                   n, i + 1, atoms[i].symbol ? atoms[i].symbol : "?", (long long)within,
                                   double(longest)));
      return candidates;
    }
  SiteSearch search(this, n, 2, QStringLiteral("Finding Bonds"), QStringLiteral("Pairs of sites within bonding distance"),
                    QStringLiteral("Finding the pairs of sites within bonding distance"));
  const int parts = search.Parts();

  // The search holds each site's position (twice, with the grid's copy),
  // element, nearest distance and farthest kept pair, then its kept pairs
  // (each site's own, in lists that grow to twice what they hold), as
  // candidates beside them, and as the rules weigh them: a search past what
  // can be had is refused in words, before its sites' lists and again
  // before their pairs' are made.
  const double most = double(std::max(gPartnersPerSite, 1));
  auto refusedForMemory = [&](double bytes) {
    const QString refusal =
        MemoryRefusal(QStringLiteral("bond search of the %1 sites").arg(n), int64_t(std::min(bytes, 9e18)));
    if (refusal.isEmpty()) return false;
    mBondSearchEnd = BondSearchEnd::kRefused;
    PutMemoryMessage(refusal);
    return true;
  };
  const double siteBytes = double(n) * (sizeof(TVector) * 2 + 64);
  if (refusedForMemory(siteBytes)) return candidates;
  // The nearest distance of each site, over all its pairs.
  std::vector<float> nearest(size_t(n), 10000.0f);
  // Each site's partners that createBonds could take: within its nearest
  // distance and its partner's times their pair factors, and within the
  // sum of their radii times 1.35 (the same tests, in the same single
  // precision). Of more than gPartnersPerSite such, the nearest.
  auto mayTake = [&](const SitePair& pair, int zi, int zj, int i, int j) {
    return !(pair.d > nearest[size_t(i)] * PairFactor(zi, zj) || pair.d > nearest[size_t(j)] * PairFactor(zj, zi) ||
             pair.d > (Radius(zi) + Radius(zj)) * 1.35f);
  };
  const size_t keptMost = size_t(most);
  // own: a heap of the nearest pairs kept, farthest on top.
  auto keep = [&](std::vector<SitePair>& own, bool& full, const SitePair& pair) {
    if (own.size() < keptMost) {
      own.push_back(pair);
      std::push_heap(own.begin(), own.end(), Closer);
      return;
    }
    full = true;
    if (!Closer(pair, own.front())) return;
    std::pop_heap(own.begin(), own.end(), Closer);
    own.back() = pair;
    std::push_heap(own.begin(), own.end(), Closer);
  };
  std::vector<std::vector<SitePair>> partPairs(static_cast<size_t>(parts));
  // The farthest pair a crowded site keeps (the others keep all of theirs).
  std::vector<SitePair> farthest(size_t(n), SitePair{-1, -1, 0.0f, 0});
  // Site i's kept pairs into its part's list, a pair the higher site keeps
  // marked in its cell (32 and up).
  auto putKept = [&](int i, const std::vector<SitePair>& own, bool full) {
    if (full) farthest[size_t(i)] = own.front();
    std::vector<SitePair>& out = partPairs[size_t(i / SiteSearch::kSitesPerPart)];
    for (SitePair pair : own) {
      if (pair.a != i) pair.k |= kFromHigherSite;
      out.push_back(pair);
    }
  };
  // What a kept pair takes at the search's fullest: its place in its
  // site's list (grown to twice its pairs), as a candidate, and as the
  // rules weigh it.
  constexpr double kKeptPairBytes = 2.0 * sizeof(SitePair) + sizeof(BondCandidate) + sizeof(Candidate);
  if (gridded) {
    // Each part's pairs within the sites' limits, each site's no more than
    // it keeps: at most the pairs the lists will hold.
    std::vector<int64_t> partBound(static_cast<size_t>(parts), 0);
    search.OverParts([&](int first, int end) {
      int64_t bound = 0;
      for (int i = first; i < end; ++i) {
        int64_t pairs = 0;
        forEachPair(i, [&](const SitePair& pair, int) {
          nearest[size_t(i)] = std::min(nearest[size_t(i)], pair.d);
          ++pairs;
        });
        bound += std::min<int64_t>(pairs, int64_t(keptMost));
      }
      partBound[size_t(first / SiteSearch::kSitesPerPart)] = bound;
    });
    if (search.Stopped()) {
      mBondSearchEnd = BondSearchEnd::kStopped;
      return candidates;
    }
    double bound = 0.0;
    for (int64_t part : partBound) bound += double(part);
    if (refusedForMemory(siteBytes + bound * kKeptPairBytes)) return candidates;
    search.OverParts([&](int first, int end) {
      std::vector<SitePair> own;
      own.reserve(keptMost);
      for (int i = first; i < end; ++i) {
        own.clear();
        bool full = false;
        const int zi = element[size_t(i)];
        forEachPair(i, [&](const SitePair& pair, int zj) {
          if (mayTake(pair, zi, zj, i, pair.a == i ? pair.b : pair.a)) keep(own, full, pair);
        });
        putKept(i, own, full);
      }
    });
  } else {
    // The loop over every pair a <= b, each pair once for both its sites.
    auto forEachLoopPair = [&](auto&& visit) {
      for (int i = 0; i < n && !gAbort; ++i) {
        const int zi = element[size_t(i)];
        if (zi == 0) continue;
        const TVector& pi = position[size_t(i)];
        for (int j = i; j < n; ++j) {
          const int zj = element[size_t(j)];
          if (zj == 0) continue;
          if ((zi == kH && IsMetal(zj)) || (zj == kH && IsMetal(zi))) continue;
          if (oxygen && ((IsMetal(zi) && IsMetal(zj)) || (zi == kSi && IsMetal(zj)) || (zj == kSi && IsMetal(zi))))
            continue;
          const float kk = (zi == kH || zj == kH) ? 1.35f : ((zi == kO || zj == kO) ? 1.55f : 1.45f);
          const float limit = std::min(4.0f, (Radius(zi) + Radius(zj)) * kk);
          const TVector& pb = position[size_t(j)];
          const double farSquared = double(limit) * double(limit) * 1.0001;
          for (int k = 0; k < 27; ++k) {
            if (j == i && k == 13) continue;
            const double ex = pb.x + shift[k].x - pi.x, ey = pb.y + shift[k].y - pi.y, ez = pb.z + shift[k].z - pi.z;
            const double squared = ex * ex + ey * ey + ez * ez;
            // Far beyond the limit (most pairs): no root taken.
            if (squared > farSquared) continue;
            const float d = float(std::sqrt(squared));
            if (d < 0.2f || d > limit) continue;
            visit(SitePair{i, j, d, k}, zi, zj);
          }
        }
      }
    };
    forEachLoopPair([&](const SitePair& pair, int, int) {
      nearest[size_t(pair.a)] = std::min(nearest[size_t(pair.a)], pair.d);
      nearest[size_t(pair.b)] = std::min(nearest[size_t(pair.b)], pair.d);
    });
    std::vector<std::vector<SitePair>> own(static_cast<size_t>(n));
    std::vector<uint8_t> full(static_cast<size_t>(n), 0);
    forEachLoopPair([&](const SitePair& pair, int za, int zb) {
      if (!mayTake(pair, za, zb, pair.a, pair.b)) return;
      for (const int site : {pair.a, pair.b}) {
        bool crowded = full[size_t(site)] != 0;
        keep(own[size_t(site)], crowded, pair);
        full[size_t(site)] = crowded;
        if (pair.a == pair.b) break;
      }
    });
    for (int i = 0; i < n; ++i) putKept(i, own[size_t(i)], full[size_t(i)] != 0);
  }
  if (search.Stopped()) {
    mBondSearchEnd = BondSearchEnd::kStopped;
    return candidates;
  }
  // A pair is taken once: from its lower site when that one keeps it, else
  // from the higher. A site keeps a pair when it keeps all of its pairs or
  // the pair is no farther than its farthest kept.
  auto keeps = [&](int site, const SitePair& pair) {
    const SitePair& last = farthest[size_t(site)];
    return last.a < 0 || !Closer(last, pair);
  };
  size_t total = 0;
  for (const std::vector<SitePair>& part : partPairs) total += part.size();
  if (refusedForMemory(siteBytes + double(total) * kKeptPairBytes)) return candidates;
  for (int i = 0; i < n; ++i) mBondSearchCrowdedSites += farthest[size_t(i)].a >= 0;
  candidates.reserve(total);
  for (std::vector<SitePair>& part : partPairs) {
    for (SitePair pair : part) {
      const bool fromHigher = (pair.k & kFromHigherSite) != 0;
      pair.k &= kFromHigherSite - 1;
      if (!fromHigher || !keeps(pair.a, pair)) candidates.push_back({pair.a, pair.b, pair.k, pair.d});
    }
    std::vector<SitePair>().swap(part);
  }
  if (nearestOut) *nearestOut = std::move(nearest);
  std::sort(candidates.begin(), candidates.end(), [](const BondCandidate& p, const BondCandidate& q) {
    if (p.i != q.i) return p.i < q.i;
    if (p.j != q.j) return p.j < q.j;
    return p.k < q.k;
  });
  return candidates;
}

QList<TBondData> TCrystalObject::createBonds(TAtom* atoms, int n) {
  QList<TBondData> rules;
  if (!atoms || n < 1) return rules;

  bool oxygen = false, silicon = false, metal = false;
  for (int i = 0; i < n; ++i) {
    if (!Usable(atoms[i])) continue;
    const int z = atoms[i].atomicNumber;
    oxygen |= z == kO;
    silicon |= z == kSi;
    metal |= IsMetal(z);
  }
  const bool oxide = oxygen && (metal || silicon);

  // The nearest distance of each site over all its pairs, and the pairs
  // that may be taken.
  std::vector<float> nearest;
  std::vector<Candidate> candidates;
  {
    const std::vector<BondCandidate> pairs = bondCandidates(atoms, n, &nearest);
    if (mBondSearchEnd != BondSearchEnd::kFound) return rules;
    candidates.reserve(pairs.size());
    for (const BondCandidate& pair : pairs) {
      const int i = pair.i, j = pair.j;
      const int zi = atoms[i].atomicNumber, zj = atoms[j].atomicNumber;
      int priority;
      if (zi == kH || zj == kH)
        priority = 0;
      else if ((zi == kO && (zj == kP || zj == kSi)) || (zj == kO && (zi == kP || zi == kSi)))
        priority = 1;
      else if (IsMetal(zi) != IsMetal(zj))
        priority = 2;
      else
        priority = (zi == kC || zj == kC) ? 3 : 4;
      candidates.push_back({i, j, zi, zj, pair.d, priority});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& p, const Candidate& q) {
    if (std::fabs(p.d - q.d) <= 0.001f) return p.priority < q.priority;
    return p.d < q.d;
  });

  std::vector<int> bonds(size_t(n), 0);
  std::vector<Group> groups;
  for (const Candidate& c : candidates) {
    if (bonds[size_t(c.i)] >= ValenceLimit(c.zi, oxide)) continue;
    if (c.j != c.i && bonds[size_t(c.j)] >= ValenceLimit(c.zj, oxide)) continue;
    if (c.d > nearest[size_t(c.i)] * PairFactor(c.zi, c.zj) || c.d > nearest[size_t(c.j)] * PairFactor(c.zj, c.zi) ||
        c.d > (Radius(c.zi) + Radius(c.zj)) * 1.35f)
      continue;
    ++bonds[size_t(c.i)];
    if (c.j != c.i) ++bonds[size_t(c.j)];
    const int larger = std::max(c.zi, c.zj), smaller = std::min(c.zi, c.zj);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      const float mean = (g.shortest + g.longest) / 2;
      return g.larger == larger && g.smaller == smaller && std::fabs(c.d - mean) <= 0.12f * mean;
    });
    if (group == groups.end()) {
      groups.push_back({larger, smaller, c.d, c.d, 1});
    } else {
      group->shortest = std::min(group->shortest, c.d);
      group->longest = std::max(group->longest, c.d);
      ++group->count;
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& p, const Group& q) {
    if (p.larger != q.larger) return p.larger < q.larger;
    if (p.smaller != q.smaller) return p.smaller < q.smaller;
    return p.shortest < q.shortest;
  });
  for (const Group& g : groups) {
    TBondData rule;
    rule.mDraw = 1;
    rule.mThickness = mBondThickness;
    rule.mAtomicNumber1 = int16_t(g.larger);
    rule.mAtomicNumber2 = int16_t(g.smaller);
    rule.mMaxLength = g.longest * 1.05f;
    rule.mMinLength = g.shortest * 0.95f;
    rules.append(rule);
  }
  // Overlapping ranges of one element pair become one rule.
  for (int r = 0; r + 1 < rules.size();) {
    TBondData& rule = rules[r];
    const TBondData& next = rules[r + 1];
    if (next.mAtomicNumber1 == rule.mAtomicNumber1 && next.mAtomicNumber2 == rule.mAtomicNumber2 &&
        next.mMinLength <= rule.mMaxLength) {
      rule.mMaxLength = std::max(rule.mMaxLength, next.mMaxLength);
      rules.removeAt(r + 1);
    } else {
      ++r;
    }
  }
  return rules;
}

void TCrystal::CreateBonds() {
  if (mBondsCreated) return;
  mBondList.DeleteAllBonds();
  for (const TBondData& rule : createBonds(mAtoms, mNumAtoms)) mBondList.AddBond(new TBondData(rule));
  // Stopped or refused, the crystal is left without rules until a command
  // asks again (MakeBondRules), not searched again at every paint.
  mBondsCreated = true;
  if (mBondSearchEnd == BondSearchEnd::kFound && mBondSearchCrowdedSites > 0)
    Report(QString::asprintf("Bonds: %lld sites lie so close together that each kept its %d nearest partners\n",
                             (long long)mBondSearchCrowdedSites, gPartnersPerSite));
}

void TCrystal::SortBonds() {
  const int n = mBondList.GetNumberOfBonds();
  if (n > 0) SortBondsByLength(&mBondList, 0, n, SortDirection(1));
  for (int t = 0; mAtomTypes && t < int(mAtomTypes->count); ++t) {
    const int z = mAtomTypes->atoms[t].atomicNumber;
    std::vector<TBondData> gathered;
    for (int r = 0; r < mBondList.GetNumberOfBonds(); ++r) {
      TBondData rule(*mBondList.GetBond(r));
      if (rule.mAtomicNumber1 != z && rule.mAtomicNumber2 != z) continue;
      if (rule.mAtomicNumber1 != z) std::swap(rule.mAtomicNumber1, rule.mAtomicNumber2);
      gathered.push_back(rule);
    }
    if (gathered.empty()) continue;
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const TBondData& p, const TBondData& q) { return p.mMaxLength < q.mMaxLength; });
    gathered[0].mDraw = 1;
    const int partner = gathered[0].mAtomicNumber2;
    float remembered = gathered[0].mMaxLength;
    for (size_t r = 1; r < gathered.size(); ++r) {
      TBondData& rule = gathered[r];
      if (rule.mAtomicNumber2 != partner) continue;
      if (rule.mMinLength < 1.1f * remembered) {
        rule.mDraw = 1;
        remembered = rule.mMaxLength;
      } else if (rule.mMinLength < atomicRadius(z) + atomicRadius(partner)) {
        rule.mDraw = 1;
      }
    }
    for (const TBondData& rule : gathered)
      for (int r = 0; r < mBondList.GetNumberOfBonds(); ++r) {
        TBondData* own = mBondList.GetBond(r);
        if (*own == rule) own->mDraw = rule.mDraw;
      }
  }
  if (mBondList.GetNumberOfBonds() > 0) SortBondsByLength(&mBondList, 0, mBondList.GetNumberOfBonds(), SortDirection(1));
}

void TCrystal::setNeighbors() {
  CreateBonds();
  if (mNeighborsSet) return;
  mNeighborsSet = true;
  mShortestDistance = 10000.0f;
  if (!mAtoms || mNumAtoms <= 0) {
    mShortestDistance = 10100.0f;
    return;
  }
  std::vector<TVector> xyz;
  for (int i = 0; i < mNumAtoms; ++i) {
    TVector p{mAtoms[i].x, mAtoms[i].y, mAtoms[i].z, 0.0};
    ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
    xyz.push_back(p);
  }
  auto distanceOf = [&](int i, int j) { return DistanceBetween(xyz[size_t(i)], xyz[size_t(j)]); };
  // The expansion's shortest-distance search, which a tight cluster does
  // not make compare its atoms pair by pair.
  std::vector<double> flat(3 * size_t(mNumAtoms));
  for (int i = 0; i < mNumAtoms; ++i) {
    flat[3 * size_t(i)] = xyz[size_t(i)].x;
    flat[3 * size_t(i) + 1] = xyz[size_t(i)].y;
    flat[3 * size_t(i) + 2] = xyz[size_t(i)].z;
  }
  const double shortest = crystal_support::ShortestPointDistance(flat);
  const bool many = mNumAtoms > gGriddedFrom;
  mShortestDistance = float(shortest * 1.01);
  for (int i = 0; i < mNumAtoms; ++i) std::fill(std::begin(mAtoms[i].neighbors), std::end(mAtoms[i].neighbors), -1);
  auto addNeighbor = [](TAtom& atom, int index) {
    for (int32_t& slot : atom.neighbors)
      if (slot < 0) {
        slot = index;
        return;
      }
  };
  // Each atom's radius is looked up once (the lookup goes by element
  // symbol), not once per pair.
  std::vector<double> radius(static_cast<size_t>(mNumAtoms));
  std::vector<std::pair<bool, double>> radiusOfZ(size_t(kNumElementSymbols) + 2, {false, 0.0});
  for (int i = 0; i < mNumAtoms; ++i) {
    const int z = mAtoms[i].atomicNumber;
    if (z < 0 || z > kNumElementSymbols + 1) {
      radius[size_t(i)] = atomicRadius(z);
      continue;
    }
    std::pair<bool, double>& known = radiusOfZ[size_t(z)];
    if (!known.first) known = {true, atomicRadius(z)};
    radius[size_t(i)] = known.second;
  }
  // Pair (i, j) with i > j, as the loop over every pair takes it.
  auto nearAt = [&](int i, int j, double distance) {
    const double reach = std::max(double(mShortestDistance), 1.35 * (radius[size_t(i)] + radius[size_t(j)]));
    return distance < reach;
  };
  auto near = [&](int i, int j) { return nearAt(i, j, distanceOf(i, j)); };
  // Every pair in turn gives each atom its partners in increasing index:
  // with a grid, each atom's partners are gathered and sorted, or in a
  // crowded neighbourhood taken in increasing index until the slots are
  // full.
  bool gridded = false;
  if (many) {
    const double largest = *std::max_element(radius.begin(), radius.end());
    const double edge = std::max(double(mShortestDistance), 1.35 * 2.0 * largest) * 1.001 + 1e-6;
    double low[3], high[3];
    PointGrid grid;
    if (BoundsOf(xyz, low, high) && grid.Build(xyz, edge, low, high)) {
      gridded = true;
      std::vector<int> partners;
      for (int i = 0; i < mNumAtoms; ++i) {
        const TVector& pi = xyz[size_t(i)];
        const auto isNear = [&](int j, const TVector& pj) {
          return j != i && (j < i ? nearAt(i, j, DistanceBetween(pi, pj)) : nearAt(j, i, DistanceBetween(pj, pi)));
        };
        if (grid.CountNear(pi) > kCrowdedNeighbourhood) {
          // A tight cluster: its first partners in increasing index fill
          // the slots, and the rest of the cluster is not looked at.
          int found = 0;
          grid.ForEachNearInOrder(pi, [&](int j, const TVector& pj) {
            if (!isNear(j, pj)) return true;
            addNeighbor(mAtoms[i], j);
            return ++found < kNumNeighborSlots;
          });
          continue;
        }
        partners.clear();
        grid.ForEachNear(pi, [&](int j, const TVector& pj) {
          if (isNear(j, pj)) partners.push_back(j);
        });
        std::sort(partners.begin(), partners.end());
        for (int j : partners) addNeighbor(mAtoms[i], j);
      }
    }
  }
  if (!gridded)
    for (int i = 0; i < mNumAtoms; ++i)
      for (int j = 0; j < i; ++j) {
        if (!near(i, j)) continue;
        addNeighbor(mAtoms[i], j);
        addNeighbor(mAtoms[j], i);
      }
  // A carbon atom keeps its three nearest neighbours.
  for (int i = 0; i < mNumAtoms; ++i) {
    TAtom& atom = mAtoms[i];
    if (atom.atomicNumber != kC) continue;
    int count = 0;
    while (count < kNumNeighborSlots && atom.neighbors[count] >= 0) ++count;
    std::stable_sort(atom.neighbors, atom.neighbors + count,
                     [&](int p, int q) { return distanceOf(i, p) < distanceOf(i, q); });
    for (int k = 3; k < count; ++k) atom.neighbors[k] = -1;
  }
}

void TCrystal::showNeighbors(int atom) {
  setNeighbors();
  auto show = [&](int i, const char* header) {
    const TAtom& a = mAtoms[i];
    if (a.neighbors[0] < 0) return;
    Report(QString::asprintf(header, i + 1, a.symbol ? a.symbol : "?"));
    for (int k = 0; k < kNumNeighborSlots && a.neighbors[k] >= 0; ++k) {
      TAtom& b = mAtoms[a.neighbors[k]];
      Report(QString::asprintf("\t - %s\tDistance = %.2f\n", b.symbol ? b.symbol : "?",
                               distance(&mAtoms[i], &b)));
    }
  };
  if (atom > 0 && atom <= mNumAtoms)
    show(atom - 1, "%d %s\n");
  else if (atom <= 0)
    for (int i = 0; i < mNumAtoms; ++i) show(i, "%3d %s\n");
}
