// Construction, atoms and types, unit-cell atoms, cell matrices,
// orientation, scale and centre, and the view atoms of the projected view.

#include "simulation/ui/specimen/CCrystal.h"

#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/numeric/OutOfMemory.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "crystal/CrystalSupport.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "image/formats/ImageFileData.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

using crystal_support::WrappedDifference;

bool WithinPerAxis(const TAtom& atom, double x, double y, double z, const double lengths[3], double tolerance) {
  return std::fabs(WrappedDifference(atom.x, x)) * lengths[0] < tolerance &&
         std::fabs(WrappedDifference(atom.y, y)) * lengths[1] < tolerance &&
         std::fabs(WrappedDifference(atom.z, z)) * lengths[2] < tolerance;
}

// The shell sort of the view's atom lists: the gap halves from n/2, and a
// record moves past its predecessor only when its key is smaller.
template <class Key>
void ShellSort(TAtom* atoms, int n, Key key) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && key(atoms[j + gap]) < key(atoms[j]); j -= gap) std::swap(atoms[j], atoms[j + gap]);
}

}  // namespace

bool isInteger(const char* text) {
  for (const char* c = text; c && *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

void CCrystal::Assert(const void* p) {
  if (!p) throw std::bad_alloc();
}

// ---- construction ----

CCrystal::CCrystal() = default;

CCrystal::CCrystal(TDrawingArea* area, TRect& rect, TSpecimen* specimen, TStructureRefinement* refinement) {
  mStructureRefinement = refinement;
  mArea = area;
  mDrawingArea = area;
  mDisplayRect = rect;
  construct(specimen);
}

CCrystal::CCrystal(TSpecimen* specimen, TStructureRefinement* refinement) {
  mStructureRefinement = refinement;
  mDisplayRect = TRect(0, 0, 256, 256);
  construct(specimen);
}

CCrystal::~CCrystal() {
  if (mAtoms != mUnitCellAtoms) delete[] mAtoms;
  delete[] mUnitCellAtoms;
  delete[] mViewAtoms;
  delete mObjects;
}

void CCrystal::construct(TSpecimen* specimen) {
  mSpecimen = specimen;
  const int n = specimen ? std::max(specimen->mNumAtoms, 0) : 0;
  mViewDirection = TVector{0.0, 0.0, 1.0, 0.0};
  if (specimen) {
    mA = specimen->mA, mB = specimen->mB, mC = specimen->mC;
    mAlpha = specimen->mAlpha, mBeta = specimen->mBeta, mGamma = specimen->mGamma;
    mCosAngles[0] = specimen->mCosAlpha, mCosAngles[1] = specimen->mCosBeta, mCosAngles[2] = specimen->mCosGamma;
    mSinAngles[0] = specimen->mSinAlpha, mSinAngles[1] = specimen->mSinBeta, mSinAngles[2] = specimen->mSinGamma;
  }
  mNumAtoms = mNumUnitCellAtoms = mNumFullUnitCellAtoms = mUnitCellCapacity = n;
  if (n > 0) {
    mAtoms = new TAtom[size_t(n)];
    for (int i = 0; i < n; ++i) {
      TAtom& atom = mAtoms[i];
      atom = specimen->mAtoms[i];
      // The basis atom of the crystal the specimen's atom was made from.
      const int parent = atom.basisIndex;
      if (parent >= 0 && specimen->mBasisAtoms && parent < specimen->mNumBasisAtoms)
        atom.basisIndex = specimen->mBasisAtoms[parent].basisIndex;
      atom.refinementFlags = 7;
      atom.refinementGroup = -1;
    }
  }
  mSymmops.assign(1, TMatrix(1.0));
  mNumSymmops = 1;
  SetAtomTypes();
  if (n > 0) mUnitCellAtoms = new TAtom[size_t(n)];
  ApplySymmops();
  for (int i = 0; i < mNumUnitCellAtoms; ++i) mUnitCellAtoms[i].refinementFlags = 7;
  CreateView(1, 1, 1);
  SetTMatrix();
  SetSMatrix();
  mDisplayWidth = mDisplayRect.right - mDisplayRect.left;
  mDisplayHeight = mDisplayRect.bottom - mDisplayRect.top;
  mMagnification = 1.0f;
  TVector direction = mViewDirection;
  SetTransformationMatrix(direction);
  CreateUnitCellViewAtoms();
  updateObjectRegion();
}

// ---- atoms and types ----

void CCrystal::SetAtoms(const TAtom* atoms, int32_t n) {
  TAtom* copy = n > 0 && atoms ? new TAtom[size_t(n)] : nullptr;
  for (int32_t i = 0; copy && i < n; ++i) copy[i] = atoms[i];
  if (mAtoms != mUnitCellAtoms) delete[] mAtoms;
  mAtoms = copy;
  mNumAtoms = copy ? n : 0;
}

void CCrystal::SetUnitCellAtoms(const TAtom* atoms, int32_t n) {
  TAtom* copy = n > 0 && atoms ? new TAtom[size_t(n)] : nullptr;
  for (int32_t i = 0; copy && i < n; ++i) copy[i] = atoms[i];
  if (mAtoms == mUnitCellAtoms) mAtoms = nullptr, mNumAtoms = 0;
  delete[] mUnitCellAtoms;
  mUnitCellAtoms = copy;
  mNumUnitCellAtoms = mNumFullUnitCellAtoms = mUnitCellCapacity = copy ? n : 0;
}

void CCrystal::SetAtomTypes() {
  if (mNumAtoms > 0 && mAtoms) ::SetAtomTypes(mAtoms, mNumAtoms);
}

void CCrystal::SortAtomsByType() { ::SortAtomsByType(mAtoms, mNumAtoms); }

void CCrystal::SortAtomsByElement() {
  ShellSort(mAtoms, mNumAtoms, [](const TAtom& a) { return a.atomicNumber; });
}

void CCrystal::ensureUnitCellCapacity(int64_t count) {
  if (count <= mUnitCellCapacity) return;
  const int64_t bytes = count * int64_t(sizeof(TAtom));
  if (count > std::numeric_limits<int32_t>::max()) throw AllocationFailure(bytes);
  if (const int64_t room = MemoryCanBeHadBytes(bytes); bytes > room) throw AllocationFailure(bytes, room);
  auto* grown = new TAtom[size_t(count)];
  for (int i = 0; i < mNumUnitCellAtoms && i < mUnitCellCapacity; ++i) grown[i] = mUnitCellAtoms[i];
  if (mAtoms == mUnitCellAtoms) mAtoms = grown;
  delete[] mUnitCellAtoms;
  mUnitCellAtoms = grown;
  mUnitCellCapacity = int32_t(count);
}

void CCrystal::ApplySymmops() {
  const int numOps = int(mSymmops.size());
  int placed = 0;
  if (mNumAtoms > 0 && mAtoms) {
    ensureUnitCellCapacity(int64_t(mNumAtoms) * numOps);
    const bool copyOnly = numOps == 1 && mNumAtoms > 1000;
    for (int i = 0; i < mNumAtoms; ++i) {
      const TAtom& atom = mAtoms[i];
      if (!copyOnly && !NotInAtomList(i, placed)) continue;
      for (int k = 0; k < numOps; ++k) {
        const TMatrix& op = mSymmops[size_t(k)];
        double p[3];
        for (int row = 0; row < 3; ++row)
          p[row] = one(op(row, 0) * atom.x + op(row, 1) * atom.y + op(row, 2) * atom.z + op(row, 3));
        if (!copyOnly && Equivalent(mUnitCellAtoms, atom.symbol, p[0], p[1], p[2], atom.debyeWaller, placed))
          continue;
        TAtom& made = mUnitCellAtoms[placed++];
        made = atom;
        made.x = p[0], made.y = p[1], made.z = p[2];
        made.basisIndex = i;
      }
    }
  }
  mNumUnitCellAtoms = mNumFullUnitCellAtoms = placed;
}

bool CCrystal::NotInAtomList(int index, int count) {
  if (!mAtoms || index < 0 || index >= mNumAtoms) return false;
  const double lengths[3] = {mA, mB, mC};
  const TAtom& atom = mAtoms[index];
  const TMatrix& op = mSymmops.empty() ? TMatrix(1.0) : mSymmops[0];
  double p[3];
  for (int row = 0; row < 3; ++row)
    p[row] = one(op(row, 0) * atom.x + op(row, 1) * atom.y + op(row, 2) * atom.z + op(row, 3));
  for (int j = 0; j < count; ++j) {
    const TAtom& other = mUnitCellAtoms[j];
    if (other.atomicNumber == atom.atomicNumber && WithinPerAxis(other, p[0], p[1], p[2], lengths, 0.1)) return false;
  }
  return true;
}

bool CCrystal::Equivalent(TAtom* atoms, const char* symbol, double x, double y, double z, double b, int count) {
  const double lengths[3] = {mA, mB, mC};
  for (int j = 0; j < count; ++j) {
    const TAtom& other = atoms[j];
    if (other.symbol == symbol && other.debyeWaller == b && WithinPerAxis(other, x, y, z, lengths, 0.001)) return true;
  }
  return false;
}

void CCrystal::SetActiveElements() {
  if (!mStructureRefinement) {
    PutMessage("The StructureRefinement Instance not Set");
    return;
  }
  std::vector<int32_t>& numbers = mStructureRefinement->mActiveElementNumber;
  if (numbers.size() < size_t(std::max(mNumAtoms, 0))) numbers.resize(size_t(mNumAtoms), 0);
  int written = 0;
  for (int i = 0; i < mNumAtoms; ++i)
    if (i == 0 || mAtoms[i].atomicNumber != mAtoms[i - 1].atomicNumber)
      numbers[size_t(written++)] = mAtoms[i].atomicNumber;
  mStructureRefinement->mNumActiveElements = written;
}

// ---- cell matrices, orientation, scale ----

void CCrystal::SetTMatrix() {
  const double ca = CheckZeroOne(mCosAngles[0]), cb = CheckZeroOne(mCosAngles[1]), cg = CheckZeroOne(mCosAngles[2]);
  const double sg = CheckZeroOne(mSinAngles[2]);
  TMatrix& t = mTMatrix;
  t = 1.0;
  t(0, 0) = mA, t(0, 1) = 0.0, t(0, 2) = 0.0;
  t(1, 0) = mB * cg, t(1, 1) = mB * sg, t(1, 2) = 0.0;
  t(2, 0) = mC * cb;
  t(2, 1) = mC * (ca - cb * cg) / sg;
  t(2, 2) = mC * std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg)) / sg;
}

void CCrystal::SetSMatrix() {
  const double ca = CheckZeroOne(mCosAngles[0]), cb = CheckZeroOne(mCosAngles[1]), cg = CheckZeroOne(mCosAngles[2]);
  TMatrix& g = mSMatrix;
  g = 1.0;
  g(0, 0) = mA * mA, g(0, 1) = mA * mB * cg, g(0, 2) = mA * mC * cb;
  g(1, 0) = mA * mB * cg, g(1, 1) = mB * mB, g(1, 2) = mB * mC * ca;
  g(2, 0) = mA * mC * cb, g(2, 1) = mB * mC * ca, g(2, 2) = mC * mC;
}

namespace {

TMatrix TransposedProduct(const TMatrix& t, const TMatrix& d) {
  TMatrix m;
  TransposeMatrix(t * d, m);
  return m;
}

TMatrix Rows(double r00, double r01, double r02, double r10, double r11, double r12, double r20, double r21,
             double r22) {
  TMatrix r(1.0);
  r(0, 0) = r00, r(0, 1) = r01, r(0, 2) = r02;
  r(1, 0) = r10, r(1, 1) = r11, r(1, 2) = r12;
  r(2, 0) = r20, r(2, 1) = r21, r(2, 2) = r22;
  return r;
}

}  // namespace

void CCrystal::SetTransformationMatrix(TVector& direction) {
  TMatrix d(1.0);
  TMatrix m = TransposedProduct(mTMatrix, d);
  TVector v = m * TVector{direction.x, direction.y, direction.z, 0.0};
  const double vx = v.x, vy = v.y, vz = v.z;
  const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
  const float pi = 2.0f * std::asin(1.0f);
  double phi = 0.0, theta = 0.0;
  if (!(vx == 0.0 && vy == 0.0)) {
    if (vx == 0.0) phi = vy > 0.0 ? pi / 2.0 : -pi / 2.0;
    else if (vy == 0.0) phi = vx > 0.0 ? 0.0 : pi;
    else {
      phi = std::acos(vx / std::sqrt(vx * vx + vy * vy));
      if (!(vy > 0.0)) phi = -phi;
    }
    theta = length > 0.0 ? std::acos(std::clamp(vz / length, -1.0, 1.0)) : 0.0;
  }
  const float cp = std::cos(float(phi)), sp = std::sin(float(phi));
  const float ct = std::cos(float(theta)), st = std::sin(float(theta));
  d = d * Rows(cp, -sp, 0, sp, cp, 0, 0, 0, 1);
  d = d * Rows(ct, 0, st, 0, 1, 0, -st, 0, ct);
  m = TransposedProduct(mTMatrix, d);
  // Turn the a axis to the right.
  const double u = m(0, 0), w = m(1, 0);
  double psi = 0.0;
  if (std::fabs(u) < 0.01 && std::fabs(w) < 0.01) psi = 0.0;
  else if (std::fabs(w) < 0.01) psi = u > 0.0 ? 0.0 : pi;
  else if (std::fabs(u) < 0.01) psi = w > 0.0 ? -pi / 2.0 : pi / 2.0;
  else {
    psi = std::acos(u / std::sqrt(u * u + w * w));
    if (w > 0.0) psi = -psi;
  }
  const float cs = std::cos(float(psi)), ss = std::sin(float(psi));
  d = d * Rows(cs, ss, 0, -ss, cs, 0, 0, 0, 1);
  mDisRotMatrix = d;
  mTransformationMatrix = TransposedProduct(mTMatrix, d);
  SetScale();
}

void CCrystal::SetScale() {
  const TMatrix& m = mTransformationMatrix;
  const double ex = std::fabs(m(0, 0) * mNumCellsA) + std::fabs(m(0, 1) * mNumCellsB) + std::fabs(m(0, 2) * mNumCellsC);
  const double ey = std::fabs(m(1, 0) * mNumCellsA) + std::fabs(m(1, 1) * mNumCellsB) + std::fabs(m(1, 2) * mNumCellsC);
  const double e = std::max(ex, ey);
  float s = float(mMagnification * std::min(0.95 * mDisplayWidth / e, 0.95 * mDisplayHeight / e));
  // A block without extent (no cell) keeps one pixel per A.
  if (!(e > 0.0) || !std::isfinite(s) || !(s > 0.0f)) s = 1.0f;
  mInvScale = 1.0f / s;
  mScale = s;
  SetCenter();
}

void CCrystal::SetCenter() {
  TMatrix& m = mTransformationMatrix;
  const float s = 1.0f / mInvScale;
  float half[3];
  for (int row = 0; row < 3; ++row)
    half[row] = 0.5f * (float(m(row, 0) * mNumCellsA) + float(m(row, 1) * mNumCellsB) + float(m(row, 2) * mNumCellsC));
  const int cx = inear(float(mDisplayWidth / 2) - half[0] * s + mPan[0]);
  const int cy = inear(float(mDisplayHeight / 2) - half[1] * s + mPan[1]);
  const int cz = inear(-half[2] * s);
  m(0, 3) = cx, m(1, 3) = cy, m(2, 3) = cz;
  mViewCenter = TVector{double(cx), double(cy), double(cz), 0.0};
}

void CCrystal::SetDisplayRect(TRect& rect) {
  mDisplayRect = rect;
  mDisplayWidth = rect.right - rect.left;
  mDisplayHeight = rect.bottom - rect.top;
  SetScale();
  UpdateViewAtoms();
}

void CCrystal::SetDisplayRect(QRect& rect) {
  TRect r;
  r = rect;
  SetDisplayRect(r);
}

// ---- view atoms ----

bool CCrystal::CreateView(int32_t nA, int32_t nB, int32_t nC) {
  if (nA < 1 || nB < 1 || nC < 1) {
    PutMessage(QString::asprintf("A view of %d x %d x %d unit cells shows nothing", nA, nB, nC));
    return false;
  }
  const int faces = CalculateNumFaceAtoms();
  const double perCell = double(mNumFullUnitCellAtoms) + faces;
  const double slots = double(nA) * double(nB) * double(nC) * perCell;
  // The most a view holds: what can be had, or the sites an atom list counts.
  const int64_t bytes = int64_t(std::min(slots * double(sizeof(SAtom)), 9e18));
  const int64_t most = std::min(MemoryCanBeHadBytes(bytes), int64_t(std::numeric_limits<int32_t>::max()) * int64_t(sizeof(SAtom)));
  if (const QString refusal =
          MemoryRefusalText(QStringLiteral("view of %1 x %2 x %3 unit cells").arg(nA).arg(nB).arg(nC), bytes, most);
      !refusal.isEmpty()) {
    PutMemoryMessage(refusal);
    return false;
  }
  auto* atoms = slots > 0 ? new SAtom[size_t(slots)] : nullptr;
  delete[] mViewAtoms;
  mViewAtoms = atoms;
  mViewAtomSlots = int64_t(slots);
  mDrawOrder.clear();
  mNumViewAtoms = 0;
  mNumFaceAtoms = faces;
  mNumCellsA = nA, mNumCellsB = nB, mNumCellsC = nC;
  return true;
}

void CCrystal::CreateUnitCellViewAtoms() {
  const float s = 1.0f / mInvScale;
  SetUCellFaces();
  mNumViewAtoms = 0;
  const double na = mNumCellsA, nb = mNumCellsB, nc = mNumCellsC;
  auto snap = [](double v) { return std::fabs(v) < 1e-5 ? 0.0 : v; };
  for (int i = 0; i < mNumCellsC; ++i)
    for (int j = 0; j < mNumCellsB; ++j)
      for (int k = 0; k < mNumCellsA; ++k)
        for (int n = 0; n < mNumUnitCellAtoms; ++n) {
          const TAtom& atom = mUnitCellAtoms[n];
          const double x = snap(atom.x + k), y = snap(atom.y + j), z = snap(atom.z + i);
          const float r = float(atom.radius);
          AddViewAtom(x, y, z, s, n, r);
          const bool zx = x == 0.0, zy = y == 0.0, zz = z == 0.0;
          auto add = [&](double px, double py, double pz) { AddViewAtom(px, py, pz, s, n, r); };
          if (zx && zy && zz) {
            add(na, 0, 0), add(na, nb, 0), add(0, nb, 0), add(0, 0, nc), add(na, 0, nc), add(0, nb, nc),
                add(na, nb, nc);
          } else if (zx && zy) {
            add(na, 0, z), add(0, nb, z), add(na, nb, z);
          } else if (zx && zz) {
            add(na, y, 0), add(0, y, nc), add(na, y, nc);
          } else if (zy && zz) {
            add(x, nb, 0), add(x, nb, nc), add(x, 0, nc);
          } else if (zx) {
            add(na, y, z);
          } else if (zy) {
            add(x, nb, z);
          } else if (zz) {
            add(x, y, nc);
          }
        }
  SortScreenAtoms();
}

void CCrystal::screenPosition(SAtom& v, float s) const {
  const TMatrix& m = mTransformationMatrix;
  const double x = v.atom.x, y = v.atom.y, z = v.atom.z;
  v.viewX = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z;
  v.viewY = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z;
  v.viewZ = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z;
  v.screenX = inear(s * v.viewX + m(0, 3));
  v.screenY = inear(s * v.viewY + m(1, 3));
  v.screenDepth = inear(s * v.viewZ + m(2, 3));
  v.screenRadius = inear(float(v.atom.radius) * mAtomSize * s);
}

void CCrystal::AddViewAtom(double x, double y, double z, double scale, int index, float radius) {
  if (mNumViewAtoms >= mViewAtomSlots || index < 0 || index >= mNumUnitCellAtoms) return;
  const TAtom& source = mUnitCellAtoms[index];
  SAtom& v = mViewAtoms[mNumViewAtoms++];
  v.atom = source;
  v.atom.x = x, v.atom.y = y, v.atom.z = z;
  v.atom.radius = radius;
  v.atomIndex = index;
  v.drawingState = source.drawingState;
  v.refinementGroup = source.refinementGroup;
  screenPosition(v, float(scale));
}

namespace {

// The sort key of view atom i: its depth, then its index, so that equal
// depths keep the order the atoms were made in.
uint64_t DepthKey(int depth, int i) {
  return (uint64_t(uint32_t(int32_t(depth)) ^ 0x80000000u) << 32) | uint32_t(i);
}

} // namespace

void CCrystal::UpdateViewAtoms() {
  const float s = 1.0f / mInvScale;
  SetUCellFaces();
  // Each atom's key is taken while the atom is in the cache: a second pass
  // over the view atoms for the keys cost a third of the rebuild.
  mSortKeys.resize(size_t(mNumViewAtoms));
  for (int i = 0; i < mNumViewAtoms; ++i) {
    screenPosition(mViewAtoms[i], s);
    mSortKeys[size_t(i)] = DepthKey(int(mViewAtoms[i].screenDepth), i);
  }
  sortDrawOrder();
  updateObjectRegion();
}

void CCrystal::SortScreenAtoms() {
  mSortKeys.resize(size_t(mNumViewAtoms));
  for (int i = 0; i < mNumViewAtoms; ++i) mSortKeys[size_t(i)] = DepthKey(int(mViewAtoms[i].screenDepth), i);
  sortDrawOrder();
}

void CCrystal::sortDrawOrder() {
  std::sort(mSortKeys.begin(), mSortKeys.end());
  mDrawOrder.resize(size_t(mNumViewAtoms));
  for (int i = 0; i < mNumViewAtoms; ++i) mDrawOrder[size_t(i)] = int32_t(mSortKeys[size_t(i)] & 0xffffffffu);
}

QPoint CCrystal::CellPointToArea(double x, double y, double z) const {
  const TMatrix& m = mTransformationMatrix;
  const float s = 1.0f / mInvScale;
  const double sx = s * (m(0, 0) * x + m(0, 1) * y + m(0, 2) * z) + m(0, 3);
  const double sy = s * (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z) + m(1, 3);
  return QPoint(mDisplayRect.left + inear(sx), mDisplayRect.top + mDisplayHeight - inear(sy));
}

QPointF CCrystal::CellPointInArea(double x, double y, double z) const {
  const TMatrix& m = mTransformationMatrix;
  const double s = 1.0 / mInvScale;
  const double sx = s * (m(0, 0) * x + m(0, 1) * y + m(0, 2) * z) + m(0, 3);
  const double sy = s * (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z) + m(1, 3);
  return QPointF(mDisplayRect.left + sx, mDisplayRect.top + mDisplayHeight - sy);
}

void CCrystal::updateObjectRegion() {
  const QPoint p010 = CellPointToArea(0, 1, 0), p110 = CellPointToArea(1, 1, 0), p100 = CellPointToArea(1, 0, 0),
               p000 = CellPointToArea(0, 0, 0);
  // The corners as they come: left and top from (0, 1, 0), right and
  // bottom from (1, 0, 0); normalised for the drawing area's use.
  mRect = QRect(p010, p100).normalized();
  delete mClipRegion;
  mClipRegion = new QRegion(QPolygon({p010, p110, p100, p000}), Qt::OddEvenFill);
}

void CCrystal::repaint() {
  if (mArea) mArea->update();
}

// ---- texts ----

void CCrystal::WriteInfo(const char* text) {
  if (!text) return;
  if (mArea) mArea->postMessage(text);
  char buffer[256];
  std::strncpy(buffer, text, 255);
  buffer[255] = '\0';
  if (std::strchr(buffer, '\n')) return;
  const size_t length = std::strlen(buffer);
  if (length < 255) buffer[length] = '\n', buffer[length + 1] = '\0';
  Report(buffer);
}
