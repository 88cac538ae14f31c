// Coordination polyhedra of a crystal: tetrahedra and octahedra around the
// atoms whose bonded neighbours of one element number four or six, and the
// style prototypes of each kind.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Planes.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalSupport.h"
#include "crystal/PointGrid.h"
#include "crystal/SiteSearch.h"
#include "crystal/TCrystal.h"

namespace {

// Consecutive active rules of one ordered element pair, as one rule with the
// largest maximum.
std::vector<TBondData> MergedActiveRules(TBondList& list) {
  std::vector<TBondData> merged;
  int previous1 = -1, previous2 = -1;
  for (int r = 0; r < list.GetNumberOfBonds(); ++r) {
    const TBondData* rule = list.GetBond(r);
    if (!rule || !rule->mDraw) continue;
    if (rule->mAtomicNumber1 == previous1 && rule->mAtomicNumber2 == previous2 && !merged.empty()) {
      merged.back().mMaxLength = std::max(merged.back().mMaxLength, rule->mMaxLength);
    } else {
      merged.push_back(*rule);
      previous1 = rule->mAtomicNumber1;
      previous2 = rule->mAtomicNumber2;
    }
  }
  return merged;
}

int VertexCount(TCoordinationShape* shape) { return shape ? int(shape->mVertices.count) : 0; }

// A corner of a centre's polyhedron: partner j's image in the cell t (x, y,
// z of -1, 0, 1).
struct Corner {
  int j;
  int8_t t[3];
};

// The order in which the corners of one centre are taken: by partner, then
// by cell, z outermost and x innermost.
bool Before(const Corner& p, const Corner& q) {
  if (p.j != q.j) return p.j < q.j;
  for (int axis = 2; axis >= 0; --axis)
    if (p.t[axis] != q.t[axis]) return p.t[axis] < q.t[axis];
  return false;
}

// A centre with four or six corners, in their order.
struct CentreCorners {
  int i, count;
  Corner corners[6];
};

// The partners of one element for one rule's centres: the atoms of that
// element in cubes of their Cartesian positions, and, for the cells a
// centre near a face looks into, the first atom (in array order) lying
// beyond each margin.
struct PartnerSites {
  std::vector<int> atoms;  // in increasing index
  crystal_grid::PointGrid grid;
  bool usable = false;
  int firstAbove[3] = {INT_MAX, INT_MAX, INT_MAX};  // v > 1 - margin
  int firstBelow[3] = {INT_MAX, INT_MAX, INT_MAX};  // v < margin
};

// A corner of the centre's polyhedron, relative to the centre (fractions).
TVector CornerOffset(const TCrystal& crystal, const TAtom& centre, const Corner& corner) {
  const TAtom& other = crystal.mAtoms[corner.j];
  return TVector{other.x + corner.t[0] - centre.x, other.y + corner.t[1] - centre.y, other.z + corner.t[2] - centre.z,
                 0.0};
}

// Whether the centre's corners make a polyhedron: four corners in one plane
// are square-planar, not a tetrahedron.
bool MakesAPolyhedron(TCrystal& crystal, const TAtom& centre, const CentreCorners& found) {
  if (found.count != 4) return true;
  TVector points[4];
  for (int k = 0; k < 4; ++k) {
    TVector offset = CornerOffset(crystal, centre, found.corners[k]);
    points[k] = crystal.xyzVector(offset);
  }
  Plane plane(points);
  return !inPlane(points[3], plane);
}

// The polyhedron of a centre's corners, as the centre's shape (replacing
// one an earlier rule gave it), with a style prototype of its kind when
// there is none yet; four corners in one plane give none.
void MakePolyhedron(TCrystal& crystal, TAtom& centre, const TBondData& rule, const CentreCorners& found) {
  const Corner* corners = found.corners;
  const int count = found.count;
  if (!MakesAPolyhedron(crystal, centre, found)) return;
  auto* shape = new TCoordinationShape(&crystal);
  for (int c = 0; c < count; ++c) {
    auto* vertex = new TVertex;
    vertex->position = CornerOffset(crystal, centre, corners[c]);
    vertex->index = 0;
    vertex->cardinality = 1;
    shape->mVertices.AddObject(vertex);
  }
  shape->setCenter(0, 0, 0);
  shape->mOpacity = 0.6f;
  shape->mColor = TRGBColor{centre.color.red / 65535.0f, centre.color.green / 65535.0f, centre.color.blue / 65535.0f,
                            centre.color.alpha};
  shape->createPlanesFromVerticies();
  shape->setCentralAtom(centre.atomicNumber, nullptr);
  shape->mLigandAtom = centre.atomicNumber == rule.mAtomicNumber1 ? rule.mAtomicNumber2 : rule.mAtomicNumber1;
  if (centre.atomicNumber == 8) shape->mShow = false;
  delete centre.coordinationShape;
  centre.coordinationShape = shape;
  for (int s = 0; s < int(crystal.mPolyhedraStyles.count); ++s) {
    TCoordinationShape* style = crystal.mPolyhedraStyles.GetObject(s);
    if (style && style->mCentralAtom == shape->mCentralAtom && style->mLigandAtom == shape->mLigandAtom &&
        VertexCount(style) == count)
      return;
  }
  crystal.mPolyhedraStyles.AddObject(new TCoordinationShape(shape));
}

// Gives every atom of the crystal and of the view back without its
// polyhedron, and the styles made for them: a polyhedra view that could not
// be made whole leaves the view as it was drawn.
void DropPolyhedra(TCrystal& crystal, std::span<SAtom> shown, int stylesBefore) {
  for (int i = 0; crystal.mAtoms && i < crystal.mNumAtoms; ++i) {
    delete crystal.mAtoms[i].coordinationShape;
    crystal.mAtoms[i].coordinationShape = nullptr;
  }
  for (SAtom& screen : shown) {
    delete screen.atom.coordinationShape;
    screen.atom.coordinationShape = nullptr;
  }
  while (int(crystal.mPolyhedraStyles.count) > stylesBefore)
    crystal.mPolyhedraStyles.DeleteObjectAtIndex(int(crystal.mPolyhedraStyles.count) - 1);
}

}  // namespace

int64_t PolyhedronBytes(int corners) {
  // Each allocation with the allocator's own bytes: the shape, a record and
  // a list node per corner, and per face a plane with its node and its
  // three corners with theirs.
  constexpr int64_t kAllocation = 16;
  const int64_t node = int64_t(sizeof(TListArray<TVertex>::Node)) + kAllocation;
  const int64_t faces = corners == 6 ? 8 : 4;
  return int64_t(sizeof(TCoordinationShape)) + kAllocation +
         corners * (int64_t(sizeof(TVertex)) + kAllocation + node) +
         faces * (int64_t(sizeof(TPlane)) + kAllocation + node + 3 * (int64_t(sizeof(FPoint3D)) + kAllocation + node));
}

bool TCrystal::FindCoordinationSites() {
  if (mCoordinationSitesFound) return true;
  const int stylesBefore = int(mPolyhedraStyles.count);
  try {
    return findCoordinationSites();
  } catch (const std::bad_alloc&) {
    // Nothing of the search or of half its polyhedra is kept.
    DropPolyhedra(*this, ScreenAtoms(), stylesBefore);
    mCoordinationSitesFound = false;
    PutOutOfMemory(QStringLiteral("making the polyhedra view of the %1 sites").arg(mNumAtoms));
    return false;
  }
}

bool TCrystal::findCoordinationSites() {
  // The shapes go to the view's atoms too: the view is made first.
  const std::span<SAtom> shown = ScreenAtoms();
  if (!mBondsCreated) CreateBonds();
  if (mBondSearchEnd == BondSearchEnd::kStopped && mBondList.GetNumberOfBonds() == 0) return false;
  if (!mAtoms || mNumAtoms <= 0) {
    mCoordinationSitesFound = true;
    return true;
  }
  const TMatrix toXYZ = crystal_support::Transposed(mOrthoMatrix);
  auto cartesian = [&](const TVector& fraction) { return toXYZ * fraction; };
  const std::vector<TBondData> rules = MergedActiveRules(mBondList);
  TVector shift[27];
  for (int k = 0; k < 27; ++k) shift[k] = cartesian(TVector{double(k % 3 - 1), double(k / 3 % 3 - 1), double(k / 9 - 1), 0.0});

  // Each rule's centres with four or six corners, found for all rules before
  // any polyhedron is made, so that a stopped search leaves the crystal as
  // it was.
  // The search holds, for the rule at hand, each site's index, position and
  // the grid's copy of it, and for every rule the centres found (a site is
  // the centre of one rule at most once): refused in words past what can be
  // had, before any list is made.
  const double searchBytes =
      double(mNumAtoms) * (sizeof(int) + 2.0 * sizeof(TVector) + double(rules.size()) * sizeof(CentreCorners));
  if (const QString refusal = MemoryRefusal(QStringLiteral("polyhedra search of the %1 sites").arg(mNumAtoms),
                                            int64_t(std::min(searchBytes, 9e18)));
      !refusal.isEmpty()) {
    PutMemoryMessage(refusal);
    return false;
  }
  std::vector<std::vector<std::vector<CentreCorners>>> found(rules.size());
  SiteSearch search(this, mNumAtoms, int(rules.size()), QStringLiteral("Finding Polyhedra"),
                    QStringLiteral("Sites with four or six neighbours"),
                    QStringLiteral("Finding the neighbours of each site"));
  for (size_t r = 0; r < rules.size() && !gAbort; ++r) {
    const TBondData& rule = rules[r];
    const int elements[2] = {rule.mAtomicNumber1, rule.mAtomicNumber2};
    // A pair of one element has no centre: the neighbours of a centre are
    // of another element.
    if (elements[0] == elements[1]) continue;
    const double cutoff = 1.05 * rule.mMaxLength;
    const double edges[3] = {mA, mB, mC};
    float margin[3];
    for (int axis = 0; axis < 3; ++axis) margin[axis] = float(1.25 * cutoff / edges[axis]);

    PartnerSites partners[2];
    for (int e = 0; e < 2; ++e) {
      PartnerSites& sites = partners[e];
      std::vector<TVector> points;
      for (int j = 0; j < mNumAtoms; ++j) {
        const TAtom& atom = mAtoms[j];
        if (atom.atomicNumber != elements[e] || atom.occupancy <= 0.0) continue;
        const TVector p = cartesian(TVector{atom.x, atom.y, atom.z, 0.0});
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const double v[3] = {atom.x, atom.y, atom.z};
        for (int axis = 0; axis < 3; ++axis) {
          if (v[axis] > 1.0f - margin[axis]) sites.firstAbove[axis] = std::min(sites.firstAbove[axis], j);
          if (v[axis] < margin[axis]) sites.firstBelow[axis] = std::min(sites.firstBelow[axis], j);
        }
        sites.atoms.push_back(j);
        points.push_back(p);
      }
      double low[3], high[3];
      if (!crystal_grid::BoundsOf(points, low, high)) continue;
      // Cubes at least as wide as the cut-off; wider where so many would be
      // empty.
      for (double edge = cutoff * 1.001 + 1e-6; std::isfinite(edge) && !sites.usable; edge *= 2.0)
        sites.usable = sites.grid.Build(points, edge, low, high);
    }

    std::vector<std::vector<CentreCorners>>& ruleFound = found[r];
    ruleFound.resize(size_t(search.Parts()));
    search.OverParts([&](int first, int end) {
      for (int i = first; i < end; ++i) {
        const TAtom& centre = mAtoms[i];
        if (centre.occupancy <= 0.0) continue;
        const int own = centre.atomicNumber == elements[0] ? 0 : centre.atomicNumber == elements[1] ? 1 : -1;
        if (own < 0) continue;
        const PartnerSites& sites = partners[1 - own];
        if (!sites.usable) continue;
        // The cells looked into along each axis: all three for a short edge,
        // the centre's own for a centre away from the faces, and the one
        // beyond a near face once an atom of the partners, up to this one,
        // lies beyond the margin there.
        const double u[3] = {centre.x, centre.y, centre.z};
        auto looked = [&](int axis, int t, int j) {
          if (edges[axis] <= 10.0 || t == 0) return true;
          if (margin[axis] < u[axis] && u[axis] < 1.0f - margin[axis]) return false;
          if (u[axis] < margin[axis]) return t < 0 && sites.firstAbove[axis] <= j;
          return t > 0 && u[axis] > 1.0f - margin[axis] && sites.firstBelow[axis] <= j;
        };
        const TVector P = cartesian(TVector{centre.x, centre.y, centre.z, 0.0});
        CentreCorners corners{i, 0, {}};
        int hits = 0;
        for (int k = 0; k < 27 && hits <= 6; ++k) {
          const int t[3] = {k % 3 - 1, k / 3 % 3 - 1, k / 9 - 1};
          sites.grid.ForEachNear(P - shift[k], [&](int m, const TVector&) {
            const int j = sites.atoms[size_t(m)];
            if (hits > 6 || !looked(0, t[0], j) || !looked(1, t[1], j) || !looked(2, t[2], j)) return;
            const TAtom& other = mAtoms[j];
            const TVector d = cartesian(TVector{other.x + t[0], other.y + t[1], other.z + t[2], 0.0}) - P;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) >= cutoff) return;
            if (hits < 6) corners.corners[hits] = Corner{j, {int8_t(t[0]), int8_t(t[1]), int8_t(t[2])}};
            ++hits;
          });
        }
        // More than six neighbours: no polyhedron for this centre.
        if (hits != 4 && hits != 6) continue;
        corners.count = hits;
        std::sort(corners.corners, corners.corners + hits, Before);
        ruleFound[size_t(i / SiteSearch::kSitesPerPart)].push_back(corners);
      }
    });
  }
  if (search.Stopped()) return false;

  // Each polyhedron is made for the crystal's atom and again for each view
  // atom of that site: a view past what can be had is refused in words
  // before any is made, as the bond search is.
  std::vector<int8_t> cornersOf(size_t(mNumAtoms), 0);
  for (size_t r = 0; r < rules.size(); ++r)
    for (const std::vector<CentreCorners>& part : found[r])
      for (const CentreCorners& c : part)
        if (MakesAPolyhedron(*this, mAtoms[c.i], c)) cornersOf[size_t(c.i)] = int8_t(c.count);
  int64_t bytes = 0;
  for (int8_t corners : cornersOf)
    if (corners) bytes += PolyhedronBytes(corners);
  for (const SAtom& screen : shown)
    if (screen.atomIndex >= 0 && screen.atomIndex < mNumAtoms && cornersOf[size_t(screen.atomIndex)])
      bytes += PolyhedronBytes(cornersOf[size_t(screen.atomIndex)]);
  const QString refusal = MemoryRefusal(QStringLiteral("polyhedra view of the %1 sites").arg(mNumAtoms), bytes);
  if (!refusal.isEmpty()) {
    PutMemoryMessage(refusal);
    return false;
  }

  for (size_t r = 0; r < rules.size(); ++r) {
    const TBondData& rule = rules[r];
    for (const std::vector<CentreCorners>& part : found[r])
      for (const CentreCorners& c : part) MakePolyhedron(*this, mAtoms[c.i], rule, c);
  }
  for (int s = 0; s < int(shown.size()); ++s) {
    SAtom& screen = shown[s];
    const int index = screen.atomIndex;
    if (index < 0 || index >= mNumAtoms || !mAtoms[index].coordinationShape || screen.atom.coordinationShape) continue;
    screen.atom.coordinationShape = new TCoordinationShape(mAtoms[index].coordinationShape);
  }
  mCoordinationSitesFound = true;
  return true;
}

void TCrystal::ToggleShowPolyhedra() {
  mShowPolyhedra = !mShowPolyhedra && MakeBondRules() && FindCoordinationSites();
}

void TCrystal::UpdatePolyhedraStyles() {
  const std::span<SAtom> shown = ScreenAtoms();
  for (int i = 0; mAtoms && i < mNumAtoms; ++i) {
    TCoordinationShape* shape = mAtoms[i].coordinationShape;
    if (!shape) continue;
    for (int s = 0; s < int(mPolyhedraStyles.count); ++s) {
      TCoordinationShape* style = mPolyhedraStyles.GetObject(s);
      if (style && style->mCentralAtom == mAtoms[i].atomicNumber && style->mLigandAtom == shape->mLigandAtom &&
          VertexCount(style) == VertexCount(shape)) {
        shape->mColor = style->mColor;
        shape->mOpacity = style->mOpacity;
        shape->mShow = style->mShow;
        break;
      }
    }
  }
  for (int s = 0; s < int(shown.size()); ++s) {
    SAtom& screen = shown[s];
    const int index = screen.atomIndex;
    if (index < 0 || index >= mNumAtoms || !mAtoms[index].coordinationShape || !screen.atom.coordinationShape) continue;
    screen.atom.coordinationShape->updateStyle(mAtoms[index].coordinationShape);
  }
}
