// Space groups of a crystal: building the operators from the generator table
// of the resources, and expanding the basis atoms into the unit cell.

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TextLines.h"
#include "crystal/TCrystal.h"

namespace {

constexpr double kSameSiteTolerance = 0.01;   // A per axis: a symmetry image on an atom made before
constexpr double kBasisOverlapTolerance = 0.1;  // A per axis: a basis atom on an atom made before
constexpr int kMaxGenerators = 20;
constexpr int kMaxGeneratorPowers = 6;
const char* const kGroupOneLine = "1 0 1 1 0 0";

// Fractional difference taken across the cell faces, in [-0.5, 0.5].
double WrappedDifference(double a, double b) {
  double d = a - b;
  return d - std::nearbyint(d);
}

// Work arrays of the expansion. They are kept per thread from one expansion
// to the next: a large cell would otherwise get fresh pages from the system
// on every call, and touching them costs more than the search itself.
struct ExpansionScratch {
  std::vector<int> heads, next;          // site grid: first atom of a bin, next atom of the bin
  std::vector<double> sites;             // x, y, z of each atom made, beside the grid
  std::vector<double> xyz;               // Cartesian positions
  std::vector<float> sorted;             // the same from the lowest corner, sorted by distance-grid cell
  std::vector<int> cellIndex;            // distance-grid cell of each position
  std::vector<int64_t> start, fill;      // first position of each distance-grid cell
};

ExpansionScratch& Scratch() {
  thread_local ExpansionScratch scratch;
  return scratch;
}

// The unit-cell atoms made so far, binned by fractional position in a grid
// that wraps at the cell faces, so that an atom's neighbours within a small
// distance along each axis are found without looking at every atom.
class PeriodicSiteGrid {
public:
  PeriodicSiteGrid(double a, double b, double c, int64_t capacity, double minimumCell, ExpansionScratch& scratch)
      : mLengths{a, b, c}, mHeads(scratch.heads), mNext(scratch.next) {
    const double perAtom = std::cbrt(std::max(a * b * c, 1e-9) / double(std::max<int64_t>(capacity, 1)));
    const double cell = std::max(minimumCell, perAtom);
    int64_t total = 1;
    for (int i = 0; i < 3; ++i) {
      mCounts[i] = int(std::clamp(std::floor(mLengths[i] / cell), 1.0, 1024.0));
      total *= mCounts[i];
    }
    mHeads.assign(size_t(total), -1);
    mNext.assign(size_t(std::max<int64_t>(capacity, 1)), -1);
  }

  void Insert(int index, double x, double y, double z) {
    if (size_t(index) >= mNext.size()) mNext.resize(size_t(index) + 1, -1);
    const int64_t cell = CellOf(Bin(x, 0), Bin(y, 1), Bin(z, 2));
    mNext[size_t(index)] = mHeads[size_t(cell)];
    mHeads[size_t(cell)] = index;
  }

  // Calls visit(index) for every atom in the cells that the box of the
  // given half-widths (A per axis) around (x, y, z) touches, until visit
  // returns true; true when it did.
  template <class Visit>
  bool Search(double x, double y, double z, double tolerance, Visit visit) const {
    const double f[3] = {x, y, z};
    int bins[3][2];
    int numBins[3];
    for (int axis = 0; axis < 3; ++axis) {
      const double reach = tolerance / mLengths[axis];
      const int low = Bin(f[axis] - reach, axis), high = Bin(f[axis] + reach, axis);
      bins[axis][0] = low;
      bins[axis][1] = high;
      numBins[axis] = low == high ? 1 : 2;
    }
    for (int i = 0; i < numBins[0]; ++i)
      for (int j = 0; j < numBins[1]; ++j)
        for (int k = 0; k < numBins[2]; ++k)
          for (int index = mHeads[size_t(CellOf(bins[0][i], bins[1][j], bins[2][k]))]; index >= 0;
               index = mNext[size_t(index)])
            if (visit(index)) return true;
    return false;
  }

private:
  // Bin of a fractional coordinate taken modulo 1. The coordinates come
  // folded into [0, 1) give or take a tolerance, so a truncation stands in
  // for the library floor, which is a call without SSE4.1.
  int Bin(double f, int axis) const {
    const double scaled = f * mCounts[axis];
    int bin = int(scaled);
    bin -= scaled < double(bin);
    bin %= mCounts[axis];
    return bin < 0 ? bin + mCounts[axis] : bin;
  }
  int64_t CellOf(int i, int j, int k) const { return (int64_t(i) * mCounts[1] + j) * mCounts[2] + k; }

  double mLengths[3];
  int mCounts[3];
  std::vector<int>& mHeads;
  std::vector<int>& mNext;
};

bool WithinTolerance(const TAtom& atom, double x, double y, double z, const double lengths[3], double tolerance) {
  return std::fabs(WrappedDifference(atom.x, x)) * lengths[0] < tolerance &&
         std::fabs(WrappedDifference(atom.y, y)) * lengths[1] < tolerance &&
         std::fabs(WrappedDifference(atom.z, z)) * lengths[2] < tolerance;
}

// Position of p under an operator, each coordinate folded into [0, 1).
void ApplyOperator(const TMatrix& op, double x, double y, double z, double out[3]) {
  for (int row = 0; row < 3; ++row) out[row] = one(op(row, 0) * x + op(row, 1) * y + op(row, 2) * z + op(row, 3));
}

// Shortest distance between two of the Cartesian points (no periodic
// images), found through a grid of cells around the points: the points are
// sorted by cell, and each cell is compared with itself and the 13 cells of
// its forward half shell. 10000 for fewer than two points.
double ShortestDistance(const std::vector<double>& xyz, ExpansionScratch& scratch) {
  const int64_t n = int64_t(xyz.size() / 3);
  double best = 10000.0;
  if (n < 2) return best;
  double low[3] = {xyz[0], xyz[1], xyz[2]}, high[3] = {xyz[0], xyz[1], xyz[2]};
  for (int64_t i = 0; i < n; ++i)
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], xyz[size_t(3 * i + a)]);
      high[a] = std::max(high[a], xyz[size_t(3 * i + a)]);
    }
  double span[3];
  for (int a = 0; a < 3; ++a) span[a] = std::max(high[a] - low[a], 1e-6);
  double cell = std::max(1e-3, std::cbrt(span[0] * span[1] * span[2] / double(n)));
  std::vector<int>& cellIndex = scratch.cellIndex;
  std::vector<float>& sorted = scratch.sorted;
  cellIndex.resize(size_t(n));
  sorted.resize(size_t(3 * n));
  for (;;) {
    int counts[3];
    int64_t total = 1;
    for (int a = 0; a < 3; ++a) {
      counts[a] = int(std::clamp(std::floor(span[a] / cell) + 1.0, 1.0, 2048.0));
      total *= counts[a];
    }
    if (total > 4 * n + 64) {
      cell *= 1.3;
      continue;
    }
    std::vector<int64_t>& start = scratch.start;
    start.assign(size_t(total + 1), 0);
    for (int64_t i = 0; i < n; ++i) {
      int b[3];
      for (int a = 0; a < 3; ++a) b[a] = std::min(int((xyz[size_t(3 * i + a)] - low[a]) / cell), counts[a] - 1);
      cellIndex[size_t(i)] = int((int64_t(b[0]) * counts[1] + b[1]) * counts[2] + b[2]);
      ++start[size_t(cellIndex[size_t(i)] + 1)];
    }
    for (int64_t c = 0; c < total; ++c) start[size_t(c + 1)] += start[size_t(c)];
    {
      std::vector<int64_t>& fill = scratch.fill;
      fill.assign(start.begin(), start.end() - 1);
      for (int64_t i = 0; i < n; ++i) {
        const int64_t slot = fill[size_t(cellIndex[size_t(i)])]++;
        for (int a = 0; a < 3; ++a) sorted[size_t(3 * slot + a)] = float(xyz[size_t(3 * i + a)] - low[a]);
      }
    }
    // Slabs of cells along the first axis are searched on several threads.
    auto searchSlab = [&](int firstSlab, int lastSlab) {
      double slabBest = best * best;
      auto compare = [&](int64_t first, int64_t last, int64_t otherFirst, int64_t otherLast, bool same) {
        for (int64_t i = first; i < last; ++i) {
          const float* p = &sorted[size_t(3 * i)];
          for (int64_t j = same ? i + 1 : otherFirst; j < otherLast; ++j) {
            const float* q = &sorted[size_t(3 * j)];
            const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            slabBest = std::min(slabBest, dx * dx + dy * dy + dz * dz);
          }
        }
      };
      for (int ci = firstSlab; ci < lastSlab; ++ci)
        for (int cj = 0; cj < counts[1]; ++cj)
          for (int ck = 0; ck < counts[2]; ++ck) {
            const int64_t c = (int64_t(ci) * counts[1] + cj) * counts[2] + ck;
            if (start[size_t(c)] == start[size_t(c + 1)]) continue;
            compare(start[size_t(c)], start[size_t(c + 1)], 0, start[size_t(c + 1)], true);
            // The forward half shell, the 13 neighbours that come after c.
            // Cells along the last axis are stored one after the other, so
            // they form five ranges: the next cell of this row, and the three
            // cells around ck in the rows (ci, cj+1) and (ci+1, cj-1..cj+1).
            const int64_t first = start[size_t(c)], last = start[size_t(c + 1)];
            if (ck + 1 < counts[2]) compare(first, last, last, start[size_t(c + 2)], false);
            const int k0 = std::max(ck - 1, 0), k1 = std::min(ck + 1, counts[2] - 1);
            auto compareRow = [&](int ni, int nj) {
              if (ni >= counts[0] || nj < 0 || nj >= counts[1]) return;
              const int64_t row = (int64_t(ni) * counts[1] + nj) * counts[2];
              compare(first, last, start[size_t(row + k0)], start[size_t(row + k1 + 1)], false);
            };
            compareRow(ci, cj + 1);
            for (int dj = -1; dj <= 1; ++dj) compareRow(ci + 1, cj + dj);
          }
      return slabBest;
    };
    const int numThreads =
        n < 400000 ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(8, counts[0]));
    std::vector<double> slabBests(size_t(numThreads), best * best);
    std::vector<std::thread> threads;
    for (int t = 1; t < numThreads; ++t)
      threads.emplace_back([&, t] {
        slabBests[size_t(t)] = searchSlab(counts[0] * t / numThreads, counts[0] * (t + 1) / numThreads);
      });
    slabBests[0] = searchSlab(0, counts[0] / numThreads);
    for (std::thread& thread : threads) thread.join();
    const double bestSquared = *std::min_element(slabBests.begin(), slabBests.end());
    // Every pair closer than a cell lies in neighbouring cells; a farther
    // best pair may hide a closer one two cells apart, so look again.
    if (bestSquared <= cell * cell || cell >= std::max({span[0], span[1], span[2]})) return std::sqrt(bestSquared);
    cell *= 2.0;
  }
}

}  // namespace

// ---- building the operators ----

void TCrystal::SetSpacegroup(int16_t number, bool secondSetting) {
  mSecondSetting = secondSetting;
  mSpaceGroup = number;
  AssembleSpacegroup(number);
  if (mNumBasisAtoms > 0) ReallocateCellAtoms();
  ApplySymmops();
  CreateView(1, 1, 1);
  CreateUnitCellViewAtoms();
  mDisplayRotation = 1.0;
}

void TCrystal::AssembleSpacegroup(int16_t number) {
  QFile file(":/Datafiles/spacegroups.txt");
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    PutMessage("Unable to find resource file 'spacegroups.txt' Using Group # 1 !");
    GenerateSpcgrp(kGroupOneLine);
    return;
  }
  QByteArray text = QString::fromUtf8(file.readAll()).toLatin1();
  char* cursor = text.data();
  char line[256];
  bool found = number >= 1;
  for (int i = 0; found && i < number; ++i) found = ReadLine(line, sizeof(line), &cursor);
  if (!found) {
    PutMessage("Unable to read file 'spacegroups.txt' Using Group # 1 !");
    GenerateSpcgrp(kGroupOneLine);
    return;
  }
  GenerateSpcgrp(line);
}

int TCrystal::DecodeSpcgrp(const char* line, TMatrix* generatorsOut, int* centrosymmetric) {
  const QList<QByteArray> fields = QByteArray(line).simplified().split(' ');
  int position = 1;
  auto next = [&](int base) -> int {
    if (position >= fields.size()) return 0;
    bool ok = false;
    const int value = fields[position++].toInt(&ok, base);
    return ok ? value : 0;
  };
  *centrosymmetric = next(10);
  const int count = std::clamp(next(10), 0, kMaxGenerators);
  int indices[kMaxGenerators], translations[kMaxGenerators];
  for (int i = 0; i < count; ++i) {
    indices[i] = next(10);
    translations[i] = next(16);
  }
  mHasAlternativeSetting = next(10) != 0;
  mPMatrix = 1.0;
  mQMatrix = 1.0;
  if (mHasAlternativeSetting) {
    const int rotation = next(8);
    const int translation = next(16);
    DecodeGenerator(rotation, translation, &mPMatrix);
    GetInverse(&mPMatrix, &mQMatrix);
  }
  for (int i = 0; i < count; ++i) {
    // An index outside the table stands for the identity.
    const int code = indices[i] >= 1 && indices[i] <= 64 ? ::generators[indices[i] - 1] : 040201;
    DecodeGenerator(code, translations[i], &generatorsOut[i]);
  }
  return count;
}

void TCrystal::DecodeGenerator(int rotationCode, int translationCode, TMatrix* out) {
  DecodeGeneratorCodes(rotationCode, translationCode, out);
  if (out != &mPMatrix && mSecondSetting && mHasAlternativeSetting) {
    TMatrix product;
    ApplyGenerator(out, &mQMatrix, &product);
    ApplyGenerator(&mPMatrix, &product, out);
  }
}

bool TCrystal::NewSymop(const TMatrix* m, int n) const {
  for (int i = 0; i < n; ++i) {
    bool same = true;
    for (int e = 0; e < 16 && same; ++e) same = std::fabs(mSymops[i].m[e] - m->m[e]) < 0.001;
    if (same) return false;
  }
  return true;
}

bool TCrystal::IsIdentity(const TMatrix* m) const {
  const TMatrix identity(1.0);
  for (int e = 0; e < 16; ++e)
    if (std::fabs(identity.m[e] - m->m[e]) > 1e-6) return false;
  return true;
}

void TCrystal::GenerateSpcgrp(const char* line) {
  // The work matrices live in this call, so crystals may be built on
  // several threads at once.
  TMatrix generatorMatrices[kMaxGenerators];
  TMatrix inversion(-1.0);
  inversion(3, 3) = 1.0;

  mSymops[0] = 1.0;
  mNumSymops = 1;
  int centrosymmetric = 0;
  const int count = DecodeSpcgrp(line, generatorMatrices, &centrosymmetric);

  bool truncated = false;
  for (int g = 0; g < count; ++g) {
    const TMatrix& generator = generatorMatrices[g];
    const int existing = mNumSymops;
    TMatrix power = generator;
    for (int step = 0; step < kMaxGeneratorPowers; ++step) {
      for (int s = 0; s < existing; ++s) {
        TMatrix product;
        ApplyGenerator(&power, &mSymops[s], &product);
        if (!NewSymop(&product, mNumSymops)) continue;
        if (mNumSymops >= kMaxSymops) {
          truncated = true;
          continue;
        }
        mSymops[mNumSymops++] = product;
      }
      TMatrix nextPower;
      ApplyGenerator(&generator, &power, &nextPower);
      if (IsIdentity(&nextPower)) break;
      power = nextPower;
    }
  }
  mCentrosymmetric = centrosymmetric != 0;
  if (mCentrosymmetric) {
    const int existing = mNumSymops;
    for (int s = 0; s < existing; ++s) {
      if (mNumSymops >= kMaxSymops) {
        truncated = true;
        break;
      }
      ApplyGenerator(&inversion, &mSymops[s], &mSymops[mNumSymops++]);
    }
  }
  if (truncated) Report(QString("Space group %1: more than %2 operators; the rest are left out\n").arg(mSpaceGroup).arg(kMaxSymops));
  EncodeSymopTexts();
}

void TCrystal::EncodeSymopTexts() {
  for (int i = 0; i < mNumSymops; ++i) EncodeGeneralSymop(mSymopText[i], &mSymops[i]);
}

bool TCrystal::DecodeSymopTexts() {
  bool ok = true;
  for (int i = 0; i < mNumSymops; ++i) ok = DecodeGeneralSymop(mSymopText[i], &mSymops[i]) && ok;
  return ok;
}

void TCrystal::TransformGenerator(TMatrix* m) {
  const TMatrix& c = mSettingMatrix;
  TMatrix cInverse;
  InvertMatrix(c, cInverse);
  TMatrix rotation(*m);
  for (int i = 0; i < 3; ++i) rotation(i, 3) = 0.0;
  TMatrix result = c * rotation * cInverse;
  const double s[3] = {mOriginShift.x, mOriginShift.y, mOriginShift.z};
  for (int i = 0; i < 3; ++i) {
    // (R - I) s + t, then C times it.
    double v = 0.0;
    for (int k = 0; k < 3; ++k) {
      double inner = (*m)(k, 3);
      for (int l = 0; l < 3; ++l) inner += ((*m)(k, l) - (k == l ? 1.0 : 0.0)) * s[l];
      v += c(i, k) * inner;
    }
    result(i, 3) = one(v);
  }
  for (int i = 0; i < 3; ++i) result(3, i) = 0.0;
  result(3, 3) = 1.0;
  for (double& e : result.m) {
    e = double(float(e));
    if (std::fabs(e) < 1e-5) e = 0.0;
  }
  *m = result;
}

// ---- the expansion ----

bool TCrystal::NotInAtomList(int basisIndex, int count) {
  const TAtom& basis = mBasisAtoms[basisIndex];
  double p[3];
  ApplyOperator(mSymops[0], basis.x, basis.y, basis.z, p);
  const double lengths[3] = {mA, mB, mC};
  double occupancy = basis.occupancy;
  for (int i = 0; i < count; ++i) {
    if (!WithinTolerance(mAtoms[i], p[0], p[1], p[2], lengths, kBasisOverlapTolerance)) continue;
    if (mAtoms[i].atomicNumber == basis.atomicNumber) return false;
    occupancy += mAtoms[i].occupancy;
  }
  if (occupancy > 1.0 + 1e-3)
    Report(QString::asprintf("Occupancy at (%.4f,%.4f,%.4f) is %.2f ( greater than 1)\n", p[0], p[1], p[2], occupancy));
  return true;
}

bool TCrystal::Equivalent(const TAtom* atoms, const char* symbol, double x, double y, double z, double B,
                          int n) const {
  for (int i = 0; i < n; ++i) {
    const TAtom& atom = atoms[i];
    if (atom.symbol == symbol && atom.debyeWaller == B && std::fabs(atom.x - x) * mA < 0.001 &&
        std::fabs(atom.y - y) * mB < 0.001 && std::fabs(atom.z - z) * mC < 0.001)
      return true;
  }
  return false;
}

void TCrystal::ApplySymmops() {
  mShortestDistance = 10000.0f;
  if (!mBasisAtoms || mNumBasisAtoms <= 0) {
    mNumCellAtoms = mNumCellAtoms2 = mNumAtoms = 0;
    return;
  }
  const int64_t needed = int64_t(mNumBasisAtoms) * mNumSymops;
  if (!mAtoms || needed > mCellAtomCapacity) ReallocateCellAtoms();
  const double lengths[3] = {mA, mB, mC};
  ExpansionScratch& scratch = Scratch();
  int made = 0;

  if (mNumSymops == 1 && mNumBasisAtoms > 1000) {
    // A large cell in P 1: every basis atom is an atom of the cell.
    for (int i = 0; i < mNumBasisAtoms; ++i) {
      const TAtom& basis = mBasisAtoms[i];
      double p[3];
      ApplyOperator(mSymops[0], basis.x, basis.y, basis.z, p);
      TAtom& atom = mAtoms[made++];
      atom = basis;
      atom.x = p[0];
      atom.y = p[1];
      atom.z = p[2];
      atom.basisIndex = i;
    }
  } else {
    PeriodicSiteGrid grid(mA, mB, mC, needed, 2 * kBasisOverlapTolerance, scratch);
    std::vector<double>& sites = scratch.sites;
    sites.clear();
    for (int i = 0; i < mNumBasisAtoms; ++i) {
      const TAtom& basis = mBasisAtoms[i];
      double p[3];
      ApplyOperator(mSymops[0], basis.x, basis.y, basis.z, p);
      // The basis atom must not fall on an atom of its element made before.
      double occupancy = basis.occupancy;
      int clash = -1;
      grid.Search(p[0], p[1], p[2], kBasisOverlapTolerance, [&](int j) {
        if (!WithinTolerance(mAtoms[j], p[0], p[1], p[2], lengths, kBasisOverlapTolerance)) return false;
        if (mAtoms[j].atomicNumber == basis.atomicNumber) {
          clash = j;
          return true;
        }
        occupancy += mAtoms[j].occupancy;
        return false;
      });
      if (clash >= 0) {
        Report(QString::asprintf("Atom %s%s at (%.4f,%.4f,%.4f) lies on another %s atom and is left out\n",
                                 basis.symbol ? basis.symbol : "?", basis.tag, basis.x, basis.y, basis.z,
                                 basis.symbol ? basis.symbol : "?"));
        continue;
      }
      if (occupancy > 1.0 + 1e-3)
        Report(QString::asprintf("Occupancy at (%.4f,%.4f,%.4f) is %.2f ( greater than 1)\n", p[0], p[1], p[2],
                                 occupancy));
      for (int s = 0; s < mNumSymops; ++s) {
        double q[3];
        ApplyOperator(mSymops[s], basis.x, basis.y, basis.z, q);
        // Positions are compared in the compact copy first; the atom
        // record is read only for a site within the tolerance.
        const bool present = grid.Search(q[0], q[1], q[2], kSameSiteTolerance, [&](int j) {
          const double* site = &sites[size_t(3 * j)];
          if (std::fabs(WrappedDifference(site[0], q[0])) * lengths[0] >= kSameSiteTolerance ||
              std::fabs(WrappedDifference(site[1], q[1])) * lengths[1] >= kSameSiteTolerance ||
              std::fabs(WrappedDifference(site[2], q[2])) * lengths[2] >= kSameSiteTolerance)
            return false;
          const TAtom& atom = mAtoms[j];
          return atom.symbol == basis.symbol && atom.debyeWaller == basis.debyeWaller;
        });
        if (present) continue;
        TAtom& atom = mAtoms[made];
        atom = basis;
        atom.x = q[0];
        atom.y = q[1];
        atom.z = q[2];
        atom.basisIndex = i;
        grid.Insert(made, q[0], q[1], q[2]);
        sites.insert(sites.end(), q, q + 3);
        ++made;
      }
    }
  }
  mNumCellAtoms = mNumCellAtoms2 = mNumAtoms = made;

  // The Cartesian positions need the orthogonalisation matrix of this cell.
  SetTMatrix();
  std::vector<double>& xyz = scratch.xyz;
  xyz.resize(size_t(3 * made));
  for (int i = 0; i < made; ++i) {
    const FPoint3D c = ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(mAtoms[i].x, mAtoms[i].y, mAtoms[i].z));
    xyz[size_t(3 * i)] = c.x;
    xyz[size_t(3 * i + 1)] = c.y;
    xyz[size_t(3 * i + 2)] = c.z;
  }
  mShortestDistance = float(ShortestDistance(xyz, scratch) * 1.01);
}

void TCrystal::ConvertToMonoclinic() {
  TAtom* basis = mNumAtoms > 0 ? new TAtom[size_t(mNumAtoms)] : nullptr;
  for (int i = 0; i < mNumAtoms; ++i) {
    basis[i] = mAtoms[i];
    mAtoms[i].basisIndex = i;
    basis[i].basisIndex = i;
  }
  delete[] mBasisAtoms;
  mBasisAtoms = basis;
  mNumBasisAtoms = mNumAtoms;
  SetIdentitySymmetry();
  mCellAtomCapacity = std::max(mCellAtomCapacity, mNumAtoms);
}
