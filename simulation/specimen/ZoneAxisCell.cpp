#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_map>

TVector gHKL[kMaxZoneReflections];
float gVectorsSquared[kMaxZoneReflections];
int gNumGVectors = 0;

namespace {
constexpr double kDegree = std::numbers::pi / 180.0;

double Cosine(double dot, double l1, double l2) { return std::clamp(dot / (l1 * l2), -1.0, 1.0); }

bool IsUnitAxis(const TVector& v, int axis) {
  const double c[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i)
    if (i == axis ? std::fabs(std::fabs(c[i]) - 1.0) >= 1e-4 : std::fabs(c[i]) >= 1e-4) return false;
  return true;
}

bool SameVector(const TVector& a, const TVector& b) {
  return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4 && std::fabs(a.z - b.z) < 1e-4;
}

// A lattice component made an integer, rounded away from zero unless it is
// within 0.001 of one.
int CellSpan(double x) {
  const int n = inear(x);
  if (std::fabs(x - n) <= 0.001) return n;
  return x >= 0.0 ? int(x + 1.0) : int(x - 1.0);
}

// The stoppable search of this thread, if any (StoppableCellSearch).
thread_local StoppableCellSearch* tCellSearch = nullptr;

// A search shorter than this shows nothing; a longer one shows its
// progress this often and answers Stop as often.
std::atomic<int64_t> gQuietMilliseconds{333};
constexpr int64_t kShowEveryMilliseconds = 100;

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The atoms kept so far in a grid of cells the size of the tolerance, by
// element: an atom within the tolerance of a kept one along each axis lies
// in one of the 27 cells around its own.
class KeptAtomsGrid {
public:
  explicit KeptAtomsGrid(double tolerance) : mCell(tolerance > 0.0 ? tolerance : 0.0) {}

  void add(int16_t z, const double* at, int index) {
    if (mCell > 0.0) mKept.emplace(keyOf(z, at, 0, 0, 0), index);
  }
  // Whether a kept atom of element z in the cells around at passes near.
  template <class Near>
  bool hasNear(int16_t z, const double* at, const Near& near) const {
    if (mCell <= 0.0 || mKept.empty()) return false;  // no tolerance: nothing is the same
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto [first, last] = mKept.equal_range(keyOf(z, at, dx, dy, dz));
          for (auto i = first; i != last; ++i)
            if (near(i->second, at)) return true;
        }
    return false;
  }

private:
  struct Key {
    int64_t x, y, z;
    int16_t element;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = uint64_t(k.element) * 0x9E3779B97F4A7C15ull;
      for (const int64_t v : {k.x, k.y, k.z}) h = (h ^ uint64_t(v)) * 0xFF51AFD7ED558CCDull;
      return size_t(h ^ (h >> 32));
    }
  };
  Key keyOf(int16_t z, const double* at, int dx, int dy, int dz) const {
    return Key{int64_t(std::floor(at[0] / mCell)) + dx, int64_t(std::floor(at[1] / mCell)) + dy,
               int64_t(std::floor(at[2] / mCell)) + dz, z};
  }

  double mCell;
  std::unordered_multimap<Key, int, KeyHash> mKept;
};

void ScanRange(int a, int b, int c, int* range) {
  const int values[8] = {0, a, b, c, a + b, a + c, b + c, a + b + c};
  range[0] = *std::min_element(values, values + 8);
  range[1] = *std::max_element(values, values + 8);
}
}  // namespace

void SetCellSearchQuietMillisecondsForTesting(int milliseconds) { gQuietMilliseconds = milliseconds; }

StoppableCellSearch::StoppableCellSearch(QWidget* parent)
    : mParent(parent), mOuter(tCellSearch), mStart(NowMilliseconds()) {
  tCellSearch = this;
}

StoppableCellSearch::~StoppableCellSearch() {
  if (mOwnDisplay) CloseProgressDialog();
  tCellSearch = mOuter;
}

bool StoppableCellSearch::goOn(int64_t rowsDone, int64_t rows) {
  if (mStopAsked) mStopped = true;
  if (mStopped) return false;
  const int64_t now = NowMilliseconds();
  if (now - mStart < gQuietMilliseconds.load() || now - mLastShown < kShowEveryMilliseconds) return true;
  mLastShown = now;
  if (!IsInterfaceThread()) return true;
  static const char* const kTitle = "Finding the Atoms of the Cell";
  if (!mOwnDisplay && !gProgressDialog && mRowsShown == 0) {
    OpenProgressDialog(QString::fromLatin1(kTitle), QStringLiteral("Scanning the crystal's cells along the zone..."),
                       mParent);
    mOwnDisplay = gProgressDialog != nullptr;
    if (mOwnDisplay) gProgressDialog->startTimer(kTitle, int(std::clamp<int64_t>(rows, 1, INT_MAX)));
  }
  // A display made for this search cleared gAbort; an open one belongs to
  // the calculation this search is part of, whose Stop ends it as well.
  // Without a display gAbort may still be set by an earlier run.
  const bool display = gProgressDialog != nullptr;
  if (mOwnDisplay && display) {
    gProgressDialog->addCyclesCompleted(int(std::clamp<int64_t>(rowsDone - mRowsShown, 0, INT_MAX)), true,
                                        "Scanning the crystal's cells along the zone...");
  } else {
    ProcessEngineEvents();
  }
  mRowsShown = std::max<int64_t>(rowsDone, 1);
  if (mStopAsked || (display && gAbort.load())) mStopped = true;
  return !mStopped;
}

void SortReflections(TVector* hkl, float* gSquared, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && gSquared[j] > gSquared[j + gap]; j -= gap) {
        std::swap(gSquared[j], gSquared[j + gap]);
        std::swap(hkl[j], hkl[j + gap]);
      }
}

void TSpecimen::copyCrystalCell() {
  const TCrystal& c = *mCrystal;
  mA = c.mA, mB = c.mB, mC = c.mC;
  mAlpha = c.mAlpha, mBeta = c.mBeta, mGamma = c.mGamma;
  mCosAlpha = c.mCosAlpha, mCosBeta = c.mCosBeta, mCosGamma = c.mCosGamma;
  mSinAlpha = c.mSinAlpha, mSinBeta = c.mSinBeta, mSinGamma = c.mSinGamma;
  mAStar = c.mAStar, mBStar = c.mBStar, mCStar = c.mCStar;
  mAlphaStar = c.mAlphaStar, mBetaStar = c.mBetaStar, mGammaStar = c.mGammaStar;
  mCosAlphaStar = c.mCosAlphaStar, mCosBetaStar = c.mCosBetaStar, mCosGammaStar = c.mCosGammaStar;
  mSinAlphaStar = c.mSinAlphaStar, mSinBetaStar = c.mSinBetaStar, mSinGammaStar = c.mSinGammaStar;
  mRecipVolume = c.mRecipVolume;
}

void TSpecimen::setCartesianEdges() {
  const double h = (mCosGamma - mCosAlpha * mCosBeta) * mB / mSinBeta;
  mCellA = TVector{mA * mSinBeta, 0.0, mA * mCosBeta, 0.0};
  mCellB = TVector{h, mB * std::sqrt(mSinAlpha * mSinAlpha - (h / mB) * (h / mB)), mB * mCosAlpha, 0.0};
  mCellC = TVector{0.0, 0.0, mC, 0.0};
  mVolume = mA * mB * mC *
            std::sqrt(1.0 - mCosAlpha * mCosAlpha - mCosBeta * mCosBeta - mCosGamma * mCosGamma +
                      2.0 * mCosAlpha * mCosBeta * mCosGamma);
}

void TSpecimen::CreateSpecimenUnitCell(TVector& zone) {
  copyCrystalCell();
  setCartesianEdges();
  SetTMatrix();
  SetSMatrix();
  mZoneAxis = zone;
  TVector working = zone;
  if (mReciprocalZone) mCrystal->CalculateRealZoneFromReciprocal(working);
  SetPerpendicularReflections(working, gHKL, gVectorsSquared, &gNumGVectors);
  SortReflections(gHKL, gVectorsSquared, gNumGVectors);

  const auto nearRight = [](double angle) { return std::fabs(float(angle / kDegree) - 90.0f) < 0.01f; };
  if (working.x == 0.0 && working.y == 0.0 && working.z == 1.0 && nearRight(mCrystal->mAlpha) &&
      nearRight(mCrystal->mBeta)) {
    keepCrystalCell();
  } else {
    TVector a, b, c;
    int rangeA[2], rangeB[2], rangeC[2];
    if (FindSpecimenUnitCell(a, b, c, gHKL, nullptr, gNumGVectors, rangeA, rangeB, rangeC)) {
      const float ratio = float(mVolume / mCrystal->mVolume);
      // A cell of more atoms than a count holds is refused as one the
      // memory cannot give.
      const int64_t capacity = 2 * int64_t(mCrystal->mNumAtoms) * int64_t(std::llround(ratio + 0.5f));
      if (capacity > INT_MAX) throw AllocationFailure(capacity * int64_t(sizeof(TAtom)));
      delete[] mBasisAtoms;
      mBasisAtoms = nullptr;
      mBasisAtoms = new TAtom[size_t(std::max<int64_t>(capacity, 1))];
      FindAtomsInNewUnitCell(rangeA, rangeB, rangeC, int(capacity));
      mNumCellAtoms = mNumBasisAtoms;
      finishAtoms();
    } else {
      PutMessage(QString("Failed to find a suitable unit cell for the specified zoneaxis [%1,%2,%3]!")
                     .arg(inear(mZoneAxis.x))
                     .arg(inear(mZoneAxis.y))
                     .arg(inear(mZoneAxis.z)));
      mViewDirection = TVector{0.0, 0.0, 1.0, 0.0};
      mZoneAxis = TVector{0.0, 0.0, 1.0, 0.0};
      copyCrystalCell();
      setCartesianEdges();
      keepCrystalCell();
    }
  }
  SetTMatrix();
  SetSMatrix();
}

// The specimen is the crystal in its own cell: identity transforms and a
// basis of the crystal's unit-cell atoms.
void TSpecimen::keepCrystalCell() {
  mLatticeTransform = 1.0;
  mCoordinateTransform = 1.0;
  mCellVectors = 1.0;
  mNumCellAtoms = mCrystal->mNumAtoms;
  delete[] mBasisAtoms;
  mBasisAtoms = nullptr;  // not left dangling should the copy fail
  const size_t n = size_t(std::max(mCrystal->mNumAtoms, 0));
  // The unit-cell atoms' array is made beside the basis's copies.
  std::unique_ptr<TAtom[]> basis;
  std::unique_ptr<TAtom[]> cellAtoms(
      NewAtomsWhileRunning(n, [&] { basis.reset(NewAtomCopies(mCrystal->mAtoms, n)); }));
  mBasisAtoms = basis.release();
  mNumBasisAtoms = mCrystal->mNumAtoms;
  finishAtoms(cellAtoms.release());
}

// Sorts and types the basis and makes the unit-cell atoms its copies, each
// labelled with its own position; their images on the cell's faces are
// counted as they are made (mNumFaceAtoms). cellAtoms, when given, is a
// new[] array of at least as many default atoms, which they are made in.
void TSpecimen::finishAtoms(TAtom* cellAtoms) {
  std::unique_ptr<TAtom[]> made(cellAtoms);
  SortAtomsByElementAndSetTypes();
  const size_t n = size_t(std::max(mNumBasisAtoms, 0));
  std::atomic<int64_t> faceImages{0};
  auto numbered = [&faceImages](TAtom* atoms, size_t first, size_t end) {
    int64_t images = 0;
    for (size_t i = first; i < end; ++i) {
      atoms[i].basisIndex = int32_t(i);
      images += FaceImagesOf(atoms[i]);
    }
    faceImages += images;
  };
  if (n > 0 && made) {
    CopyAtomsInPieces(mBasisAtoms, made.get(), n, numbered);
    AdoptAtoms(made.release(), int64_t(n));
  } else {
    AdoptAtoms(n > 0 ? NewAtomCopies(mBasisAtoms, n, numbered) : nullptr, int64_t(n));
  }
  mNumFaceAtoms = int32_t(faceImages.load());
  mNumCellAtoms = mNumBasisAtoms;
}

void TSpecimen::SetPerpendicularReflections(TVector& zone, TVector* hkl, float* gSquared, int* count) {
  const int u = int(zone.x), v = int(zone.y), w = int(zone.z);
  const TCrystal& c = *mCrystal;
  const float a2 = float(c.mAStar * c.mAStar), b2 = float(c.mBStar * c.mBStar), c2 = float(c.mCStar * c.mCStar);
  int n = 0;
  auto store = [&](int h, int k, int l) {
    if (n >= kMaxZoneReflections) return;
    const float squares = float(h * h) * a2 + float(k * k) * b2 + float(l * l) * c2;
    const double cross = 2.0 * h * k * c.mAStar * c.mBStar * c.mCosGammaStar +
                         2.0 * h * l * c.mAStar * c.mCStar * c.mCosBetaStar +
                         2.0 * k * l * c.mBStar * c.mCStar * c.mCosAlphaStar;
    hkl[n] = TVector{double(h), double(k), double(l), 0.0};
    gSquared[n] = float(squares + cross);
    ++n;
  };
  // The third index from the zone law, when it is an integer.
  auto solve = [](float numerator, float denominator, int* index) {
    const float value = numerator / denominator;
    if (value != std::floor(value)) return false;
    *index = int(value);
    return true;
  };
  for (int outer = -15; outer <= 15; ++outer)
    for (int inner = -15; inner <= 15; ++inner) {
      int third = 0;
      if (u && v && w) {
        if (solve(-float(outer * u + inner * v), float(w), &third)) store(outer, inner, third);
      } else if (u && v) {
        if (solve(-float(inner * u), float(v), &third)) store(inner, third, outer);
      } else if (u && w) {
        if (solve(-float(inner * u), float(w), &third)) store(inner, outer, third);
      } else if (v && w) {
        if (solve(-float(inner * v), float(w), &third)) store(outer, inner, third);
      } else if (u) {
        store(0, outer, inner);
      } else if (v) {
        store(outer, 0, inner);
      } else {
        store(outer, inner, 0);
      }
    }
  *count = n;
}

bool TSpecimen::FindSpecimenUnitCell(TVector& a, TVector& b, TVector& c, TVector* list, float*, int count,
                                     int* rangeA, int* rangeB, int* rangeC) {
  TCrystal& crystal = *mCrystal;
  TVector m = mZoneAxis;
  if (mReciprocalZone)
    crystal.CalculateRealZoneFromReciprocal(m);
  else
    m.SetIntegerDirection();
  // A zone of zero length defines no beam direction.
  if (count < 2 || m.length() == 0.0) return false;
  TVector h = list[1];
  const TVector h0 = h;
  TVector g;
  bool found = false;
  auto reciprocalAngle = [&](TVector& p, TVector& q) {
    const float cosine = float(Cosine(crystal.ReciprocalDotProduct(p, q), crystal.LengthOfRecipVector(p),
                                      crystal.LengthOfRecipVector(q)));
    return double(std::acos(cosine)) * 180.0 / 3.1415927410125732;
  };
  // The cross product of two reciprocal index vectors is a real direction.
  auto rightHanded = [&](TVector& p, TVector& q) {
    TVector normal = p * q;
    return crystal.RealDotProduct(normal, m) > 0.0;
  };

  for (int axis = 0; axis < 3 && !found; ++axis) {
    if (!IsUnitAxis(h, axis)) continue;
    if ((axis == 0 ? h.x : axis == 1 ? h.y : h.z) < 0.0) h = -1.0 * h;
    static const TVector kPreferred[3][2] = {{{0, 1, 0, 0}, {0, 0, 1, 0}},
                                             {{1, 0, 0, 0}, {0, 0, 1, 0}},
                                             {{1, 0, 0, 0}, {0, 1, 0, 0}}};
    for (int choice = 0; choice < 2 && !found && count >= 3; ++choice)
      for (int i = 2; i < count; ++i)
        if (SameVector(list[i], kPreferred[axis][choice]) && (h0 * list[i]).length() >= 0.001) {
          g = list[i];
          found = true;
          break;
        }
    if (found) {
      if (reciprocalAngle(h, g) > 90.1) g = -1.0 * g;
      // The new axes must be right-handed about the zone, so that c runs
      // along the zone and not against it; -g serves when it keeps the
      // angle, otherwise the general search decides.
      if (!rightHanded(h, g)) {
        g = -1.0 * g;
        if (reciprocalAngle(h, g) > 90.1) found = false;
      }
    }
    if (!found) h = h0;
  }
  if (!found) {
    if (count < 3) return false;
    for (int i = 2; i < count && !found; ++i) {
      const double angle = reciprocalAngle(h, list[i]);
      if (angle <= 45.0 || angle >= 90.1) continue;
      if (rightHanded(h, list[i])) {
        g = list[i];
        found = true;
      }
    }
    if (!found) return false;
  }

  // Reciprocal cell spanned by h, g and the zone taken as reciprocal vector.
  const double lh = crystal.LengthOfRecipVector(h), lg = crystal.LengthOfRecipVector(g),
               lm = crystal.LengthOfRecipVector(m);
  mCosAlphaStar = Cosine(crystal.ReciprocalDotProduct(g, m), lg, lm);
  mCosBetaStar = Cosine(crystal.ReciprocalDotProduct(h, m), lh, lm);
  mCosGammaStar = Cosine(crystal.ReciprocalDotProduct(h, g), lh, lg);
  mAlphaStar = std::acos(mCosAlphaStar), mBetaStar = std::acos(mCosBetaStar), mGammaStar = std::acos(mCosGammaStar);
  mSinAlphaStar = std::sin(mAlphaStar), mSinBetaStar = std::sin(mBetaStar), mSinGammaStar = std::sin(mGammaStar);
  const double newRecipVolume =
      lh * lg * lm *
      std::sqrt(1.0 - mCosAlphaStar * mCosAlphaStar - mCosBetaStar * mCosBetaStar - mCosGammaStar * mCosGammaStar +
                2.0 * mCosAlphaStar * mCosBetaStar * mCosGammaStar);
  const double s = crystal.mRecipVolume / newRecipVolume;

  a = s * (g * m);
  b = s * (m * h);
  c = h * g;
  if (mNumSlices > 1 && (mUse3DPotential || mFull3DUnitCell)) {
    // In-plane edges that are lattice vectors, so the cell repeats along c
    // in three dimensions.
    a = (1.0 / s) * a;
    b = (1.0 / s) * b;
    h = s * h, g = s * g, m = s * m;
    const double la = a.length(), lb = b.length();
    a.SetIntegerDirection();
    b.SetIntegerDirection();
    h = (float(la) / float(a.length())) * h;
    g = (float(lb) / float(b.length())) * g;
  }
  mAStar = crystal.LengthOfRecipVector(h);
  mBStar = crystal.LengthOfRecipVector(g);
  mCStar = crystal.LengthOfRecipVector(m);

  mLatticeTransform = 0.0;
  const TVector rows[3] = {h, g, m};
  const TVector edges[3] = {a, b, c};
  mCellVectors = 0.0;
  for (int r = 0; r < 3; ++r) {
    mLatticeTransform(r, 0) = rows[r].x, mLatticeTransform(r, 1) = rows[r].y, mLatticeTransform(r, 2) = rows[r].z;
    mCellVectors(r, 0) = edges[r].x, mCellVectors(r, 1) = edges[r].y, mCellVectors(r, 2) = edges[r].z;
  }
  mLatticeTransform(3, 3) = 1.0;
  mCellVectors(3, 3) = 1.0;
  mLatticeTransform.Transpose();
  TMatrix inverse;
  InvertMatrix(mCellVectors, inverse);
  TransposeMatrix(inverse, mCoordinateTransform);

  const int spanX[3] = {CellSpan(a.x), CellSpan(b.x), CellSpan(c.x)};
  const int spanY[3] = {CellSpan(a.y), CellSpan(b.y), CellSpan(c.y)};
  const int spanZ[3] = {CellSpan(a.z), CellSpan(b.z), CellSpan(c.z)};
  ScanRange(spanX[0], spanX[1], spanX[2], rangeA);
  ScanRange(spanY[0], spanY[1], spanY[2], rangeB);
  ScanRange(spanZ[0], spanZ[1], spanZ[2], rangeC);

  auto cleaned = [](double cosine) { return std::fabs(cosine) < 1e-5 ? 0.0 : cosine; };
  mA = crystal.LengthOfRealVector(a), mB = crystal.LengthOfRealVector(b), mC = crystal.LengthOfRealVector(c);
  mCosAlpha = cleaned(crystal.RealDotProduct(b, c) / (mB * mC));
  mCosBeta = cleaned(crystal.RealDotProduct(a, c) / (mA * mC));
  mCosGamma = cleaned(crystal.RealDotProduct(a, b) / (mA * mB));
  mAlpha = std::acos(mCosAlpha), mBeta = std::acos(mCosBeta), mGamma = std::acos(mCosGamma);
  mSinAlpha = std::sin(mAlpha), mSinBeta = std::sin(mBeta), mSinGamma = std::sin(mGamma);
  setCartesianEdges();
  mRecipVolume = 1.0 / mVolume;
  return true;
}

void TSpecimen::FindAtomsInNewUnitCell(int* rangeA, int* rangeB, int* rangeC, int capacity) {
  const TCrystal& crystal = *mCrystal;
  int occupied = 0;
  for (int j = 0; j < crystal.mNumAtoms; ++j)
    if (crystal.mAtoms[j].occupancy > 0.0) ++occupied;
  int found = 0, leftOut = 0;
  const double t = mTolerance;
  // An atom is the same as one kept when it is of its element and within
  // the tolerance along each axis: only the kept atoms of the neighbouring
  // cells of a tolerance-sized grid can be.
  KeptAtomsGrid kept(t);
  StoppableCellSearch* const search = tCellSearch;
  const int64_t rows = (int64_t(rangeC[1]) - rangeC[0] + 1) * (int64_t(rangeB[1]) - rangeB[0] + 1);
  int64_t row = 0;
  bool stopped = false;
  for (int tz = rangeC[0]; tz <= rangeC[1] && !stopped; ++tz)
    for (int ty = rangeB[0]; ty <= rangeB[1] && !stopped; ++ty) {
      if (search && !search->goOn(row++, rows)) {
        stopped = true;
        break;
      }
      for (int tx = rangeA[0]; tx <= rangeA[1]; ++tx)
        for (int j = 0; j < crystal.mNumAtoms; ++j) {
          const TAtom& atom = crystal.mAtoms[j];
          if (atom.occupancy <= 0.0) continue;
          TVector p = mCoordinateTransform * TVector{atom.x + tx, atom.y + ty, atom.z + tz, 0.0};
          double q[3] = {p.x, p.y, p.z};
          bool inside = true;
          for (double& v : q) {
            if (mUse3DPotential) {
              v = one(v);
            } else {
              if (std::fabs(v) < t) v = 0.0;
              if (std::fabs(1.0 - v) < t) v = 1.0;
              inside = inside && v >= 0.0 && v < 1.0;
            }
          }
          if (!inside) continue;
          if (kept.hasNear(atom.atomicNumber, q, [&](int k, const double* at) {
                const TAtom& other = mBasisAtoms[k];
                return std::fabs(other.x - at[0]) < t && std::fabs(other.y - at[1]) < t && std::fabs(other.z - at[2]) < t;
              }))
            continue;
          if (found >= capacity) {
            ++leftOut;
            continue;
          }
          mBasisAtoms[found] = atom;
          mBasisAtoms[found].x = q[0], mBasisAtoms[found].y = q[1], mBasisAtoms[found].z = q[2];
          kept.add(atom.atomicNumber, q, found);
          ++found;
        }
    }
  // Stopped: the cell is left without atoms, so that what the specimen
  // makes of them next (types, sites, neighbours) takes no time.
  mNumBasisAtoms = stopped ? 0 : found;
  if (stopped) return;
  // The new cell holds the crystal's atoms volume-ratio times.
  occupied = inear(occupied * mVolume / crystal.mVolume);
  if (found < occupied)
    Report(QString("There are %1 atom(s) with zero occupancy in the transformed cell!\n").arg(occupied - found));
  else if (found > occupied && !mUse3DPotential && !mFull3DUnitCell)
    Report(QString("Error : Transformed cell contains %1 more atoms than atoms with occupancy!\n")
               .arg(found - occupied));
  else if (leftOut > 0)
    Report(QString("Found %1 too many atoms \n").arg(leftOut));
}
