// The plane-group origin search and the phase shift that moves the origin.
//
// A candidate origin (x, y) shifts the phase of reflection (p, q) by
// p·2πx/nx + q·2πy/ny. For a plane group the reflections fall into sets
// whose phases are tied by the group's symmetry (equal, opposite by π, or
// real, that is 0 or π); the residual of a candidate is the amplitude-
// weighted angular distance of every member from its set's target, divided
// by the sum of the amplitudes. Which reflections start sets and which are
// consumed by earlier sets does not depend on the candidate, so the sets are
// built once and every candidate only evaluates phases.

#include "image/OriginSearch.h"

#include <cmath>
#include <vector>

#include "core/numeric/PiConstants.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"

const char* const gPlaneGroup[17] = {"p1",  "p2",  "pm",  "pg", "cm",   "pmm",  "pmg", "pgg", "cmm",
                                     "p4",  "p4m", "p4g", "p3", "p3m1", "p31m", "p6",  "p6m"};

namespace {

constexpr float kTwoPiF = 6.28318530717958647692f;

int wrapModulo(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

bool odd(int i) { return i % 2 != 0; }

// The symmetry relation of the set that reflection (h, k) starts.
struct SetRule {
  bool leftOut = false;
  int members = 0;
  int p[4] = {}, q[4] = {};
  float sign[4] = {1, 1, 1, 1};
  float weight[4] = {1, 1, 1, 1};
  bool zeroModulus[4] = {};
  bool real = false;  // target is the nearer of 0 and π to the mean phase
  int consumed = 0;
  int cp[8] = {}, cq[8] = {};

  void add(int ph, int qk, float s = 1.0f) {
    p[members] = ph;
    q[members] = qk;
    sign[members] = s;
    ++members;
  }
  void consume(int ph, int qk) {
    cp[consumed] = ph;
    cq[consumed] = qk;
    ++consumed;
  }
  // Consumes every member and, when negatives is set, its Friedel mate.
  void consumeMembers(bool negatives) {
    for (int m = 0; m < members; ++m) consume(p[m], q[m]);
    if (negatives)
      for (int m = 0; m < members; ++m) consume(-p[m], -q[m]);
  }
};

float parity(int n) { return odd(n) ? -1.0f : 1.0f; }

SetRule ruleFor(PlaneGroup group, int h, int k) {
  SetRule r;
  switch (group) {
    case kPlaneGroupP2:
      r.add(h, k);
      r.real = true;
      break;
    case kPlaneGroupPm:
    case kPlaneGroupCm:
    case kPlaneGroupPmm:
    case kPlaneGroupCmm:
      r.leftOut = (group == kPlaneGroupCm || group == kPlaneGroupCmm) && odd(h + k);
      r.add(h, k);
      r.add(-h, k);
      r.real = (group == kPlaneGroupPmm || group == kPlaneGroupCmm) || k == 0;
      r.consumeMembers(false);
      break;
    case kPlaneGroupPg:
      r.leftOut = h == 0 && odd(k);
      r.add(h, k);
      r.add(-h, k, parity(k));
      r.real = k == 0;
      r.consumeMembers(true);
      break;
    case kPlaneGroupPmg:
      r.leftOut = h == 0 && odd(k);
      r.add(h, k);
      r.add(-h, k, parity(k));
      r.real = true;
      r.consumeMembers(false);
      break;
    case kPlaneGroupPgg:
      r.leftOut = (h == 0 && odd(k)) || (k == 0 && odd(h));
      r.add(h, k);
      r.add(-h, k, parity(h + k));
      r.real = true;
      r.consumeMembers(false);
      break;
    case kPlaneGroupP4:
      r.add(h, k);
      r.add(-k, h);
      r.real = true;
      r.consume(h, k);
      r.consume(-k, h);
      r.consume(k, -h);
      break;
    case kPlaneGroupP4m:
    case kPlaneGroupP4g:
      r.add(h, k);
      r.add(-h, k, group == kPlaneGroupP4g ? parity(h + k) : 1.0f);
      r.add(-k, h);
      r.real = true;
      r.consumeMembers(true);
      break;
    case kPlaneGroupP3:
    case kPlaneGroupP6:
      r.add(h, k);
      r.add(k, -h - k);
      r.add(-h - k, h);
      r.real = group == kPlaneGroupP6;
      r.consumeMembers(true);
      break;
    case kPlaneGroupP3m1:
      r.add(h, k);
      r.add(k, -h - k);
      r.add(-h - k, h);
      r.add(-k, -h);
      r.real = h == k || k == -2 * h || h == -2 * k;
      r.consumeMembers(true);
      break;
    case kPlaneGroupP31m:
    case kPlaneGroupP6m:
      r.add(h, k);
      r.add(k, -h - k);
      r.add(-h - k, h);
      r.add(k, h);
      r.zeroModulus[3] = h == k;
      r.real = group == kPlaneGroupP6m || h == 0 || k == 0 || h + k == 0;
      if (group == kPlaneGroupP6m) r.weight[0] = r.weight[1] = 2.0f;
      r.consumeMembers(true);
      break;
    default:
      r.leftOut = true;
      break;
  }
  return r;
}

bool latticeAllows(PlaneGroup group, float gamma, int nx, int ny) {
  const bool squareCompatible = std::fabs(1.0f / float(nx) - 1.0f / float(ny)) < 0.03f / float(nx);
  const bool rectangular = std::fabs(gamma - 90.0f) < 1.0f;
  const bool hexagonal = std::fabs(gamma - 60.0f) < 1.0f || std::fabs(gamma - 120.0f) < 1.0f;
  if (group == kPlaneGroupP2) return true;
  if (group >= kPlaneGroupPm && group <= kPlaneGroupCmm) return rectangular;
  if (group >= kPlaneGroupP4 && group <= kPlaneGroupP4g) return rectangular && squareCompatible;
  if (group >= kPlaneGroupP3 && group <= kPlaneGroupP6m) return hexagonal && squareCompatible;
  return false;  // p1 and anything outside the table: no search
}

struct Member {
  Cmplx phasor;   // e^{iφ} of the reflection's phase φ
  int p, q;       // its indices, taken modulo nx and ny
  float modulus;  // its modulus A (0 for a member the group leaves empty)
  float sign;     // ±1 (−1: the phase is compared after adding π)
  float weight;   // of its contribution
};

struct ReflectionSet {
  int first, count;
  bool real;
};

// The residuals of one column of candidate origins.
struct CandidateColumn {
  int x = 0;
  std::vector<double> residuals;
};

// Whether a residual beats the best so far. Residuals that differ by float
// rounding alone (the symmetry-equivalent origins of a group, or a direction
// along which the group leaves the origin free) count as equal, so that the
// earliest of them in scan order wins, as the tie rule intends.
bool beats(double residual, double best) { return residual < best - (1e-4 * best + 1e-5); }

Cmplx times(const Cmplx& a, const Cmplx& b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

}  // namespace

std::vector<Cmplx> UnitRoots(int n) {
  std::vector<Cmplx> roots(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double a = 6.28318530717958647692 * double(k) / double(n);
    roots[size_t(k)] = Cmplx{float(std::cos(a)), float(std::sin(a))};
  }
  return roots;
}

void FindOrigin(const TArray& transform, float gamma, int64_t* x, int64_t* y, PlaneGroup group) {
  *x = 0;
  *y = 0;
  const int nx = transform.width, ny = transform.height;
  if (!transform.isComplex || nx < 2 || ny < 2) return;
  if (!latticeAllows(group, gamma, nx, ny)) return;
  const Cmplx* f = transform.ComplexData();
  const int n = nx * ny;

  // Threshold: the mean modulus, the real part of the zero frequency taken as 0.
  double total = std::fabs(double(f[0].im));
  for (int i = 1; i < n; ++i) total += std::hypot(double(f[i].re), double(f[i].im));
  const float threshold = float(total / double(n));

  auto at = [&](int p, int q) -> const Cmplx& { return f[wrapModulo(q, ny) * nx + wrapModulo(p, nx)]; };
  auto modulus = [](const Cmplx& c) { return std::sqrt(c.re * c.re + c.im * c.im); };

  std::vector<Member> members;
  std::vector<ReflectionSet> sets;
  std::vector<unsigned char> consumed(size_t(n), 0);
  double normaliser = 0.0;
  for (int h = 1 - nx / 2; h <= nx / 2 - 1; ++h) {
    for (int k = 0; k <= ny / 2 - 1; ++k) {
      if (k == 0 && h <= 0) continue;
      const SetRule rule = ruleFor(group, h, k);
      if (rule.leftOut || consumed[size_t(wrapModulo(k, ny) * nx + wrapModulo(h, nx))]) continue;
      if (modulus(at(h, k)) < threshold) continue;
      ReflectionSet set{int(members.size()), rule.members, rule.real};
      for (int m = 0; m < rule.members; ++m) {
        const Cmplx& c = at(rule.p[m], rule.q[m]);
        const float a = rule.zeroModulus[m] ? 0.0f : modulus(c);
        const float phase = std::atan2(c.im, c.re);
        members.push_back({Cmplx{std::cos(phase), std::sin(phase)}, wrapModulo(rule.p[m], nx),
                           wrapModulo(rule.q[m], ny), a, rule.sign[m], rule.weight[m]});
        normaliser += double(a);
      }
      sets.push_back(set);
      for (int c = 0; c < rule.consumed; ++c)
        consumed[size_t(wrapModulo(rule.cq[c], ny) * nx + wrapModulo(rule.cp[c], nx))] = 1;
    }
  }
  if (sets.empty()) return;

  // Every column of candidates is scored on the engine's threads; the
  // residuals are then compared in scan order (x outer, y inner), so that of
  // equal residuals the earliest candidate wins exactly as in a sequential
  // scan.
  // The shifted phase of a member, φ + 2π(p·x/nx + q·y/ny), is applied as the
  // product of its phasor with two roots of unity taken from tables, and the
  // angle between a member and its target comes from one arc tangent of
  // their cross and dot products.
  const std::vector<Cmplx> rootsX = UnitRoots(nx), rootsY = UnitRoots(ny);
  std::vector<CandidateColumn> columns(static_cast<size_t>(nx));
  for (int cx = 0; cx < nx; ++cx) columns[size_t(cx)].x = cx;
  RunForEachIndex(nx, [&](int cx) {
    CandidateColumn& column = columns[size_t(cx)];
    column.residuals.resize(size_t(ny));
    std::vector<Cmplx> rotated(members.size()), shifted(members.size());
    for (size_t m = 0; m < members.size(); ++m)
      rotated[m] = times(members[m].phasor, rootsX[size_t((int64_t(members[m].p) * column.x) % nx)]);
    for (int cy = 0; cy < ny; ++cy) {
      float sum = 0.0f;
      for (const ReflectionSet& set : sets) {
        float s = 0.0f, c = 0.0f;
        for (int m = set.first; m < set.first + set.count; ++m) {
          const Member& mb = members[size_t(m)];
          const Cmplx w = times(rotated[size_t(m)], rootsY[size_t((int64_t(mb.q) * cy) % ny)]);
          shifted[size_t(m)] = Cmplx{mb.sign * w.re, mb.sign * w.im};
          s += mb.sign * mb.modulus * w.im;
          c += mb.sign * mb.modulus * w.re;
        }
        const float mean = std::atan2(s, c);
        if (set.count == 1) {
          // The mean phase is the member's own (or its modulus is 0).
          const Member& mb = members[size_t(set.first)];
          if (set.real) sum += mb.weight * mb.modulus * std::min(std::fabs(mean), kPiF - std::fabs(mean));
          continue;
        }
        Cmplx target{1.0f, 0.0f};
        if (set.real) {
          if (!(std::fabs(mean) < kPiF / 2)) target.re = -1.0f;
        } else if (const float length = std::hypot(c, s); length > 0.0f) {
          target = Cmplx{c / length, s / length};
        }
        for (int m = set.first; m < set.first + set.count; ++m) {
          const Member& mb = members[size_t(m)];
          const Cmplx& z = shifted[size_t(m)];
          const float cross = z.im * target.re - z.re * target.im, dot = z.re * target.re + z.im * target.im;
          sum += mb.weight * mb.modulus * std::atan2(std::fabs(cross), dot);
        }
      }
      column.residuals[size_t(cy)] = double(sum) / normaliser;
    }
  });
  double best = 10000000.0;
  for (const CandidateColumn& column : columns)
    for (int cy = 0; cy < ny; ++cy)
      if (beats(column.residuals[size_t(cy)], best)) {  // NaN (no amplitude at all) never wins
        best = column.residuals[size_t(cy)];
        *x = column.x;
        *y = cy;
      }
}

void FindOrigin(TImage* image, int64_t* x, int64_t* y, PlaneGroup group) {
  *x = 0;
  *y = 0;
  if (image && image->mArray) FindOrigin(*image->mArray, image->mGamma, x, y, group);
}

void ShiftPhaseOrigin(TArray& transform, int64_t x, int64_t y) {
  const int nx = transform.width, ny = transform.height;
  if (!transform.isComplex || nx < 2 || ny < 2) return;
  Cmplx* f = transform.ComplexData();
  const float stepX = kTwoPiF * float(x) / float(nx), stepY = kTwoPiF * float(y) / float(ny);
  auto shift = [&](int h, int k) {
    Cmplx& c = f[wrapModulo(k, ny) * nx + wrapModulo(h, nx)];
    const float intensity = c.re * c.re + c.im * c.im;
    if (intensity == 0.0f) return;
    const float a = std::sqrt(intensity);
    const float phase = std::atan2(c.im, c.re) + float(h) * stepX + float(k) * stepY;
    c.re = a * std::cos(phase);
    c.im = a * std::sin(phase);
    f[wrapModulo(-k, ny) * nx + wrapModulo(-h, nx)] = Cmplx{c.re, -c.im};
  };
  for (int h = 1 - nx / 2; h <= nx / 2 - 1; ++h)
    for (int k = 1; k <= ny / 2 - 1; ++k) shift(h, k);
  for (int h = 1; h <= nx / 2 - 1; ++h) shift(h, 0);
  transform.InvalidateStatistics();
}

void ShiftPhaseOrigin(TImage* image, int64_t x, int64_t y) {
  if (image && image->mArray) ShiftPhaseOrigin(*image->mArray, x, y);
}

TImage* CalculatePhaseImage(TImage* image) {
  if (!image || !image->mArray) return nullptr;
  const TArray& a = *image->mArray;
  auto* result = new TImage(a.width, a.height, nullptr, 90.0f, FloatData);
  float* phase = result->mArray->data;
  for (int i = 0; i < a.count; ++i)
    phase[i] = a.isComplex ? std::atan2(a.data[2 * i + 1], a.data[2 * i]) : std::atan2(0.0f, a.data[i]);
  result->mArray->InvalidateStatistics();
  result->SetName("Phase");
  return result;
}

void RefineMotifOrigin(TImage* image, PlaneGroup group, int64_t* x, int64_t* y) {
  int64_t ox = 0, oy = 0;
  if (image && image->mArray && image->mArray->count > 0) {
    const bool complexImage = image->mArray->isComplex;
    image->FFT();
    FindOrigin(image, &ox, &oy, group);
    if (complexImage) {
      // The phase shift keeps Friedel pairs conjugate, which holds for the
      // transform of a real image only; a complex image is moved by the
      // same whole-pixel translation in real space and stays complex.
      image->IFFT(true);
      image->mArray->ShiftOrigin(float(ox), float(oy));
      image->mArray->InvalidateStatistics();
    } else {
      ShiftPhaseOrigin(image, ox, oy);
      image->IFFT(false);
    }
  }
  if (x) *x = ox;
  if (y) *y = oy;
}
