#include "simulation/specimen/TSpecimen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/progress/ParallelParts.h"

namespace {

// Whether a partly occupied atom shares the site at p: within 1e-5 in each
// coordinate, compared in single precision.
bool SharesSite(const FPoint3D& p, const TAtom& atom) {
  return std::fabs(p.x - float(atom.x)) <= 1e-5f && std::fabs(p.y - float(atom.y)) <= 1e-5f &&
         std::fabs(p.z - float(atom.z)) <= 1e-5f;
}

// The sites in cubes of 1e-4 by their present position: a site an atom
// shares lies in one of the 27 cubes round the atom's.
class SiteCubes {
public:
  // The first site (lowest index) the atom shares, or -1.
  int FirstShared(const FPoint3D* positions, const TAtom& atom) const {
    int64_t cube[3];
    if (!CubeOf(float(atom.x), float(atom.y), float(atom.z), cube)) return -1;
    int first = -1;
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = mSites.find(Key(cube[0] + dx, cube[1] + dy, cube[2] + dz));
          if (found == mSites.end()) continue;
          for (int s : found->second)
            if ((first < 0 || s < first) && SharesSite(positions[s], atom)) first = s;
        }
    return first;
  }
  // Site s moved from `from` (null: it is new) to `to`.
  void Move(int s, const FPoint3D* from, const FPoint3D& to) {
    int64_t old[3], now[3];
    const bool wasIn = from && CubeOf(from->x, from->y, from->z, old), isIn = CubeOf(to.x, to.y, to.z, now);
    if (wasIn && isIn && Key(old[0], old[1], old[2]) == Key(now[0], now[1], now[2])) return;
    if (wasIn) {
      std::vector<int>& list = mSites[Key(old[0], old[1], old[2])];
      list.erase(std::find(list.begin(), list.end(), s));
    }
    if (isIn) mSites[Key(now[0], now[1], now[2])].push_back(s);
  }

private:
  static constexpr double kEdge = 1e-4;
  static bool CubeOf(float x, float y, float z, int64_t cube[3]) {
    const float v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      const double c = std::floor(double(v[a]) / kEdge);
      if (!(std::fabs(c) < 1e15)) return false;
      cube[a] = int64_t(c);
    }
    return true;
  }
  struct KeyHash {
    size_t operator()(const std::array<int64_t, 3>& k) const {
      return size_t(k[0] * 73856093) ^ size_t(k[1] * 19349663) ^ size_t(k[2] * 83492791);
    }
  };
  static std::array<int64_t, 3> Key(int64_t x, int64_t y, int64_t z) { return {x, y, z}; }
  std::unordered_map<std::array<int64_t, 3>, std::vector<int>, KeyHash> mSites;
};

// Above this many atoms the sites are found through their cubes.
constexpr int kCubedFrom = 256;
// The sites of one atom take their copies in parts of at least this many
// atoms.
constexpr size_t kSitesPerPart = 16384;

}  // namespace

void TSpecimen::DeferAtomSites() {
  delete[] mAtomSites;
  mAtomSites = nullptr;
  mNumAtomSites = 0;
  mAtomSitesDeferred = true;
}

TAtomicSite* TSpecimen::AtomSites() {
  if (mAtomSitesDeferred) CreateAtomSites();
  return mAtomSites;
}

int TSpecimen::NumAtomSites() {
  if (mAtomSitesDeferred) CreateAtomSites();
  return mNumAtomSites;
}

// A partly occupied atom joins the first site within 1e-5 of it (and moves
// the site to itself); any other atom opens a site of its own. Each atom's
// site is found first, from the sites' positions alone; the sites then
// take copies of their atoms: the sites of one atom on several threads,
// the shared ones in the order of their atoms.
void TSpecimen::CreateAtomSites() {
  delete[] mAtomSites;
  mAtomSites = new TAtomicSite[std::max(mNumAtoms, 1)];
  mNumAtomSites = 0;
  mAtomSitesDeferred = false;
  const int n = std::max(mNumAtoms, 0);
  std::vector<int> siteOf(static_cast<size_t>(n));
  std::vector<FPoint3D> positions;
  std::vector<int> atomsOfSite;
  positions.reserve(size_t(n));
  atomsOfSite.reserve(size_t(n));
  // The cubes are filled when the first partly occupied atom comes: a
  // specimen of wholly occupied atoms needs none.
  const bool large = n > kCubedFrom;
  bool cubed = false;
  SiteCubes cubes;
  for (int i = 0; i < n; ++i) {
    const TAtom& atom = mAtoms[i];
    int s = -1;
    if (atom.occupancy != 1.0) {
      if (large && !cubed) {
        for (size_t k = 0; k < positions.size(); ++k) cubes.Move(int(k), nullptr, positions[k]);
        cubed = true;
      }
      if (cubed) {
        s = cubes.FirstShared(positions.data(), atom);
      } else {
        for (size_t k = 0; k < positions.size() && s < 0; ++k)
          if (SharesSite(positions[k], atom)) s = int(k);
      }
    }
    const bool opened = s < 0;
    const FPoint3D at(atom.x, atom.y, atom.z);
    if (opened) {
      s = int(positions.size());
      positions.push_back(at);
      atomsOfSite.push_back(0);
    }
    const FPoint3D before = positions[size_t(s)];
    positions[size_t(s)] = at;
    ++atomsOfSite[size_t(s)];
    siteOf[size_t(i)] = s;
    if (cubed) cubes.Move(s, opened ? nullptr : &before, at);
  }
  mNumAtomSites = int(positions.size());
  const auto lone = [&](int i) { return atomsOfSite[size_t(siteOf[size_t(i)])] == 1; };
  RunInParts(size_t(n), kSitesPerPart, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      if (lone(int(i))) mAtomSites[siteOf[i]].AddAtom(mAtoms[i]);
  });
  for (int i = 0; i < n; ++i)
    if (!lone(i)) mAtomSites[siteOf[size_t(i)]].AddAtom(mAtoms[i]);
}

bool TSpecimen::HasPartialOccupancy() const {
  for (int i = 0; i < mNumAtoms; ++i)
    if (mAtoms[i].occupancy != 1.0) return true;
  return false;
}
