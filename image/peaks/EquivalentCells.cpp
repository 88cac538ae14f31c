// Other bases of the same two-dimensional lattice, built by adding small
// multiples of one vector to the other, that show a symmetry (right angle,
// square, hexagonal) which the current basis does not; the user picks one
// in the lattice selection dialog.

#include <cmath>
#include <memory>
#include <vector>

#include "image/peaks/TLattice.h"

namespace {

constexpr float kRightAngle = 1.5707963705062866f;
constexpr float kSixtyDegrees = 1.0471975803375244f;
constexpr float kTwoDegrees = 0.03490658476948738f;

struct PairFlags {
  bool right = false, equal = false, square = false, hexagonal = false;
};

// The symmetry of the pair (a, b); the lengths compare as (|a| - |b|) / |a|.
PairFlags flagsOf(float ax, float ay, float bx, float by) {
  PairFlags f;
  const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
  if (!(la > 0.0f) || !(lb > 0.0f)) return f;
  const float phi = std::acos(std::fmax(-1.0f, std::fmin(1.0f, (ax * bx + ay * by) / (la * lb))));
  const float relative = (la - lb) / la;
  f.right = std::fabs(phi - kRightAngle) < kTwoDegrees;
  f.equal = std::fabs(relative) < 0.02f;
  f.square = f.right && f.equal;
  f.hexagonal = f.equal && std::fabs(phi - kSixtyDegrees) < kTwoDegrees;
  return f;
}

void store(BasisPair* candidates, long& count, float ax, float ay, float bx, float by) {
  if (count >= kMaxCellCandidates) return;
  BasisPair& c = candidates[count++];
  c[0][0] = ax;
  c[1][0] = ay;
  c[0][1] = bx;
  c[1][1] = by;
}

} // namespace

void trace2D(float ux, float uy, float vx, float vy, BasisPair* candidates, long& count) {
  count = 0;
  const PairFlags given = flagsOf(ux, uy, vx, vy);
  auto offers = [&](const PairFlags& f) {
    if (!f.right && !f.equal) return false;
    return (f.right && !given.right) || (f.square && !given.square) || (f.hexagonal && !given.hexagonal);
  };
  for (int j = -8; j <= 8; ++j) {
    if (j == 0) continue;
    const float wx = ux + float(j) * vx, wy = uy + float(j) * vy;
    if (offers(flagsOf(wx, wy, vx, vy))) store(candidates, count, wx, wy, vx, vy);
  }
  for (int j = -8; j <= 8; ++j) {
    if (j == 0) continue;
    const float wx = float(j) * ux + vx, wy = float(j) * uy + vy;
    if (offers(flagsOf(ux, uy, wx, wy))) store(candidates, count, ux, uy, wx, wy);
  }
}

void FindEquivalentUnitCellChoices(TLattice* lattice) {
  if (lattice == nullptr) return;
  BasisPair candidates[kMaxCellCandidates];
  long count = 0;
  trace2D(float(lattice->u.x), float(lattice->u.y), float(lattice->v.x), float(lattice->v.y), candidates, count);
  if (count == 0) return;
  std::vector<std::unique_ptr<TLattice>> owned;
  QList<TLattice*> list;
  owned.push_back(std::make_unique<TLattice>(lattice));
  for (long i = 0; i < count; ++i) {
    FPoint o = lattice->origin;
    FPoint a{candidates[i][0][0], candidates[i][1][0]};
    FPoint b{candidates[i][0][1], candidates[i][1][1]};
    owned.push_back(std::make_unique<TLattice>(o, a, b));
  }
  for (auto& l : owned) list.append(l.get());
  const auto& select = GetLatticeDialogs().select;
  QWidget* parent = lattice->GetWindow() ? static_cast<QWidget*>(lattice->GetWindow()) : lattice->GetDrawingWidget();
  const int row = select ? select(list, parent) : -1;
  if (row < 0 || row > count) return;
  const TLattice* chosen = owned[size_t(row)].get();
  lattice->origin = chosen->origin;
  lattice->u = chosen->u;
  lattice->v = chosen->v;
  lattice->handleOrigin = chosen->handleOrigin;
  lattice->handleU = chosen->handleU;
  lattice->handleV = chosen->handleV;
  lattice->numLatticeVectorsU = chosen->numLatticeVectorsU;
  lattice->numLatticeVectorsV = chosen->numLatticeVectorsV;
}

void psymcheck(const BasisPair pair, long& right, long& square, long& hexagonal) {
  right = square = hexagonal = 0;
  const PairFlags f = flagsOf(pair[0][0], pair[1][0], pair[0][1], pair[1][1]);
  if (f.right) {
    right = 1;
    if (f.equal) square = 1;
  }
  if (f.equal && f.hexagonal) hexagonal = 1;
}

void mat2mult(const BasisPair a, const BasisPair b, BasisPair result) {
  BasisPair r;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) result[i][j] = r[i][j];
}
