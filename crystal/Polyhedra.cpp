// Coordination polyhedra of a crystal: tetrahedra and octahedra around the
// atoms whose bonded neighbours of one element number four or six, and the
// style prototypes of each kind.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numeric/Planes.h"
#include "crystal/CoordinationShape.h"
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

}  // namespace

void TCrystal::FindCoordinationSites() {
  if (mCoordinationSitesFound) return;
  // The shapes go to the view's atoms too: the view is made first.
  const std::span<SAtom> shown = ScreenAtoms();
  if (!mBondsCreated) CreateBonds();
  mCoordinationSitesFound = true;
  if (!mAtoms || mNumAtoms <= 0) return;

  for (const TBondData& rule : MergedActiveRules(mBondList)) {
    const double cutoff = 1.05 * rule.mMaxLength;
    const double edges[3] = {mA, mB, mC};
    float margin[3];
    for (int axis = 0; axis < 3; ++axis) margin[axis] = float(1.25 * cutoff / edges[axis]);

    for (int i = 0; i < mNumAtoms; ++i) {
      TAtom& centre = mAtoms[i];
      if (centre.occupancy <= 0.0) continue;
      const double u[3] = {centre.x, centre.y, centre.z};
      bool nearFace[3];
      for (int axis = 0; axis < 3; ++axis)
        nearFace[axis] = edges[axis] > 10.0 && !(margin[axis] < u[axis] && u[axis] < 1.0f - margin[axis]);
      TVector centreFraction{centre.x, centre.y, centre.z, 0.0};
      const TVector P = xyzVector(centreFraction);
      TCoordinationShape* shape = nullptr;
      int hits = 0;
      int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
      for (int j = 0; j < mNumAtoms; ++j) {
        const TAtom& other = mAtoms[j];
        if (j == i || other.occupancy <= 0.0 || other.atomicNumber == centre.atomicNumber) continue;
        const bool pair = (centre.atomicNumber == rule.mAtomicNumber1 && other.atomicNumber == rule.mAtomicNumber2) ||
                          (centre.atomicNumber == rule.mAtomicNumber2 && other.atomicNumber == rule.mAtomicNumber1);
        if (!pair) continue;
        const double v[3] = {other.x, other.y, other.z};
        for (int axis = 0; axis < 3; ++axis) {
          if (edges[axis] <= 10.0) {
            low[axis] = -1;
            high[axis] = 1;
          } else if (nearFace[axis]) {
            // Only the neighbouring cell towards the face can hold an image.
            if (u[axis] < margin[axis]) {
              if (v[axis] > 1.0f - margin[axis]) low[axis] = -1;
            } else if (u[axis] > 1.0f - margin[axis] && v[axis] < margin[axis]) {
              high[axis] = 1;
            }
          }
        }
        for (int tz = low[2]; tz <= high[2]; ++tz)
          for (int ty = low[1]; ty <= high[1]; ++ty)
            for (int tx = low[0]; tx <= high[0]; ++tx) {
              TVector image{other.x + tx, other.y + ty, other.z + tz, 0.0};
              const TVector d = xyzVector(image) - P;
              if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) >= cutoff) continue;
              if (!shape) shape = new TCoordinationShape(this);
              if (hits >= 6) {
                // More than six neighbours: no polyhedron for this centre.
                delete shape;
                shape = nullptr;
                ++hits;
                break;
              }
              auto* vertex = new TVertex;
              vertex->position = TVector{image.x - centre.x, image.y - centre.y, image.z - centre.z, 0.0};
              vertex->index = 0;
              vertex->cardinality = 1;
              shape->mVertices.AddObject(vertex);
              ++hits;
            }
      }
      const int n = VertexCount(shape);
      if (n == 4) {
        // Four corners in one plane: square-planar, not a tetrahedron.
        TVector corners[4];
        for (int k = 0; k < 4; ++k) corners[k] = xyzVector(shape->mVertices.GetObject(k)->position);
        Plane plane(corners);
        if (inPlane(corners[3], plane)) {
          delete shape;
          shape = nullptr;
        }
      } else if (n != 6) {
        delete shape;
        shape = nullptr;
      }
      if (!shape) continue;
      shape->setCenter(0, 0, 0);
      shape->mOpacity = 0.6f;
      shape->mColor = TRGBColor{centre.color.red / 65535.0f, centre.color.green / 65535.0f,
                                centre.color.blue / 65535.0f, centre.color.alpha};
      shape->createPlanesFromVerticies();
      shape->setCentralAtom(centre.atomicNumber, nullptr);
      shape->mLigandAtom = centre.atomicNumber == rule.mAtomicNumber1 ? rule.mAtomicNumber2 : rule.mAtomicNumber1;
      if (centre.atomicNumber == 8) shape->mShow = false;
      delete centre.coordinationShape;
      centre.coordinationShape = shape;
      bool known = false;
      for (int s = 0; s < int(mPolyhedraStyles.count) && !known; ++s) {
        TCoordinationShape* style = mPolyhedraStyles.GetObject(s);
        known = style && style->mCentralAtom == shape->mCentralAtom && style->mLigandAtom == shape->mLigandAtom &&
                VertexCount(style) == n;
      }
      if (!known) mPolyhedraStyles.AddObject(new TCoordinationShape(shape));
    }
  }
  for (int s = 0; s < int(shown.size()); ++s) {
    SAtom& screen = shown[s];
    const int index = screen.atomIndex;
    if (index < 0 || index >= mNumAtoms || !mAtoms[index].coordinationShape || screen.atom.coordinationShape) continue;
    screen.atom.coordinationShape = new TCoordinationShape(mAtoms[index].coordinationShape);
  }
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
