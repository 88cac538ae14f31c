// The plane-group residuals of a reflection set and the origin search.
//
// Which reflections start a class, and which are taken into earlier
// classes, does not depend on the trial origin: the classes are built once
// and every origin only turns the member phases. The shifted phase
// φ + 2π(h·x/N + k·y/N) of a member is its phasor times two roots of unity
// from tables; the distance of a phase from its class mean comes from one
// arc tangent of the cross and dot products with the mean's phasor. The
// columns of origins run on the engine's threads and are compared
// afterwards in scan order, so the tie rule of a sequential scan holds
// exactly.

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"

namespace {

constexpr float kPiResidual = 3.14159265358979323846f;

int wrapIndex(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

Cmplx product(const Cmplx& a, const Cmplx& b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// A member that takes part in the phase residual: its wrapped indices, the
// phasor of its stored phase, its amplitude and how its phase is carried
// to the class's reference (sign −1 for half a turn; conjugate for code 300).
struct PhaseMember {
  int h = 0, k = 0;
  Cmplx phasor;
  float amplitude = 0.0f;
  float sign = 1.0f;
  bool conjugate = false;
};

struct PhaseClass {
  int first = 0, count = 0;
  bool centric = false;
};

// The classes of one orientation of one symbol, with the amplitude sums.
struct OrientationClasses {
  std::vector<PhaseMember> members;
  std::vector<PhaseClass> classes;
  double phaseWeight = 0.0;      // Σ A of the members that take part
  double deviation = 0.0;        // amplitude deviations from the class means
  double amplitudeTotal = 0.0;   // Σ A of every member
};

OrientationClasses buildClasses(const TArray& store, const char* symbol, bool swapped, int hl, int kl) {
  const int n = store.width, m = store.height;
  OrientationClasses out;
  std::vector<unsigned char> marks(size_t(n) * size_t(m), 0);
  auto markOf = [&](int h, int k) -> unsigned char& { return marks[size_t(wrapIndex(k, m)) * size_t(n) + size_t(wrapIndex(h, n))]; };
  int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], count = 0;
  for (int h = 1 - hl; h <= hl - 1; ++h)
    for (int k = 0; k <= kl - 1; ++k) {
      if (k == 0 && h <= 0) continue;
      if (markOf(h, k) == 1 || *store.GetRealHK(wrapIndex(h, n), wrapIndex(k, m)) == 0.0f) continue;
      if (swapped) {
        equiv2(ks, hs, codes, k, h, count, symbol);
      } else {
        equiv2(hs, ks, codes, h, k, count, symbol);
      }
      PhaseClass cls{int(out.members.size()), 0, codes[0] == kRelationCentric};
      double sum = 0.0;
      int taking = 0;
      for (int i = 0; i < count; ++i) {
        const int mh = wrapIndex(hs[i], n), mk = wrapIndex(ks[i], m);
        const float a = *store.GetRealHK(mh, mk);
        if (codes[i] > 0 && a > 0.0f) {
          const float phase = *store.GetImagHK(mh, mk);
          PhaseMember member{mh, mk, Cmplx{std::cos(phase), std::sin(phase)}, a, 1.0f, false};
          if (codes[i] == kRelationShifted || codes[i] == kRelationShiftedCentric) member.sign = -1.0f;
          if (codes[i] == kRelationShiftedFriedel) {
            member.sign = -1.0f;
            member.conjugate = true;
          }
          out.members.push_back(member);
          sum += a;
          ++taking;
        }
      }
      cls.count = taking;
      const double mean = taking > 0 ? sum / taking : 0.0;
      for (int i = 0; i < count; ++i) {
        const float a = *store.GetRealHK(wrapIndex(hs[i], n), wrapIndex(ks[i], m));
        if (codes[i] > 0 || codes[i] == kRelationFriedel) out.deviation += std::fabs(a - mean);
        else if (codes[i] == kRelationAbsent) out.deviation += a;
        out.amplitudeTotal += a;
        markOf(hs[i], ks[i]) = 1;
      }
      out.phaseWeight += sum;
      if (cls.count > 0) out.classes.push_back(cls);
    }
  return out;
}

// The phase residual (radians) at every origin, column x of the map at x.
void fillResidualMap(const OrientationClasses& classes, TArray& map) {
  const int n = map.width, m = map.height;
  const std::vector<Cmplx> rootsX = UnitRoots(n), rootsY = UnitRoots(m);
  const float weight = float(classes.phaseWeight);
  RunForEachIndex(n, [&](int x) {
    std::vector<Cmplx> turned(classes.members.size()), carried(classes.members.size());
    for (size_t i = 0; i < classes.members.size(); ++i)
      turned[i] = product(classes.members[i].phasor,
                          rootsX[size_t((int64_t(classes.members[i].h) * x) % n)]);
    for (int y = 0; y < m; ++y) {
      float sum = 0.0f;
      for (const PhaseClass& cls : classes.classes) {
        float s = 0.0f, c = 0.0f;
        for (int i = cls.first; i < cls.first + cls.count; ++i) {
          const PhaseMember& mb = classes.members[size_t(i)];
          Cmplx z = product(turned[size_t(i)], rootsY[size_t((int64_t(mb.k) * y) % m)]);
          z = Cmplx{mb.sign * z.re, mb.sign * z.im};
          if (mb.conjugate) z.im = -z.im;
          carried[size_t(i)] = z;
          s += mb.amplitude * z.im;
          c += mb.amplitude * z.re;
        }
        // A lone member is its own mean.
        if (cls.count == 1 && !cls.centric) continue;
        Cmplx target{1.0f, 0.0f};
        if (cls.centric) {
          if (!(std::fabs(std::atan2(s, c)) < kPiResidual / 2)) target.re = -1.0f;
        } else if (const float length = std::hypot(c, s); length > 0.0f) {
          target = Cmplx{c / length, s / length};
        }
        for (int i = cls.first; i < cls.first + cls.count; ++i) {
          const Cmplx& z = carried[size_t(i)];
          const float cross = z.im * target.re - z.re * target.im, dot = z.re * target.re + z.im * target.im;
          sum += classes.members[size_t(i)].amplitude * std::atan2(std::fabs(cross), dot);
        }
      }
      *map.GetDataHK(x, y) = sum / weight;
    }
  });
}

bool searchesBothOrientations(int number) { return number >= 3 && number <= 9; }

}  // namespace

TArray* TDiffractionPeaks::searchOrigin(short group, int count, bool withAmplitudes, float& amplitudeResidual,
                                        float& phaseResidual, short& originX, short& originY) {
  amplitudeResidual = -1.0f;
  phaseResidual = -1.0f;
  originX = originY = 0;
  if (reflections == nullptr) return nullptr;
  const int n = reflections->width, m = reflections->height;
  maxH = int16_t(n / 2 - 1);
  maxK = int16_t(m / 2 - 1);
  const char* symbol = PlaneGroupSymbol(group, count);
  if (symbol == nullptr) return nullptr;
  const LatticeClass lattice = PlaneGroupLatticeClass(group, count);
  if (!MetricFitsLatticeClass(lattice, recipA, recipB, gammaStar)) return nullptr;
  if (lattice == kRectangularLattice || lattice == kSquareLattice) gammaStar = 90.0f;
  if (lattice == kHexagonalLattice) gammaStar = 60.0f;
  if (withAmplitudes && (lattice == kSquareLattice || lattice == kHexagonalLattice)) {
    const float mean = (recipA + recipB) / 2;
    recipA = recipB = mean;
    cellA = cellB = lattice == kSquareLattice ? 1.0f / mean : 1.0f / (mean * std::sin(kPiResidual / 3));
  }
  axesSwapped[group - 1] = false;
  const int hl = std::min<int>(maxH, 16), kl = std::min<int>(maxK, 16);
  const int passes = searchesBothOrientations(group) ? 2 : 1;
  TArray* maps[2] = {nullptr, nullptr};
  float amplitudes[2] = {-1.0f, -1.0f};
  for (int pass = 0; pass < passes; ++pass) {
    const OrientationClasses classes = buildClasses(*reflections, symbol, pass == 1, hl, kl);
    // No reflection takes part: reported as for a refused group.
    if (!(classes.phaseWeight > 0.0)) {
      delete maps[0];
      return nullptr;
    }
    amplitudes[pass] = float(classes.deviation / classes.amplitudeTotal);
    maps[pass] = new TArray(n, m, RealArraySpace, nullptr);
    fillResidualMap(classes, *maps[pass]);
  }
  float best = 10000000.0f;
  int winner = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < m; ++y) {
        const float r = *maps[pass]->GetDataHK(x, y);
        if (r < best) {
          best = r;
          winner = pass;
          originX = short(x);
          originY = short(y);
        }
      }
  if (passes == 2) axesSwapped[group - 1] = winner == 1;
  delete maps[1 - winner];
  amplitudeResidual = amplitudes[winner];
  phaseResidual = best * float(180.0 / 3.14159265358979323846);
  return maps[winner];
}

TArray* TDiffractionPeaks::CalculatePhaseResidual(short group, float& residual, short& originX, short& originY,
                                                  int count) {
  if (count == 17 && group == 1) {
    residual = 0.0f;
    originX = originY = 0;
    if (reflections != nullptr) {
      maxH = int16_t(reflections->width / 2 - 1);
      maxK = int16_t(reflections->height / 2 - 1);
    }
    return nullptr;
  }
  float amplitude = 0.0f;
  return searchOrigin(group, count, false, amplitude, residual, originX, originY);
}

TArray* TDiffractionPeaks::CalculateResiduals(short group, Cmplx& residuals, short& originX, short& originY,
                                              int count) {
  if (group == 1) {
    residuals = Cmplx{0.0f, 0.0f};
    originX = originY = 0;
    if (reflections != nullptr) {
      maxH = int16_t(reflections->width / 2 - 1);
      maxK = int16_t(reflections->height / 2 - 1);
    }
    return nullptr;
  }
  return searchOrigin(group, count, true, residuals.re, residuals.im, originX, originY);
}

int TDiffractionPeaks::numPossiblePlaneGroups(int count) const {
  const bool equal = std::fabs(recipA - recipB) < 0.03f * recipA;
  if (std::fabs(gammaStar - 90.0f) < 5.0f) return equal ? (count == 17 ? 12 : 17) : (count == 17 ? 9 : 13);
  if (std::fabs(gammaStar - 60.0f) < 5.0f) return equal ? 5 : 2;
  return 1;
}

namespace {

// The member list of the amplitude residual for the class of (h, k).
int amplitudeMembers(int setting, bool friedel, int h, int k, int* hs, int* ks) {
  int n = 0;
  auto add = [&](int a, int b) {
    hs[n] = a;
    ks[n] = b;
    ++n;
  };
  if (setting == 2) {
    add(h, k);
    add(-h, -k);
  } else if (setting <= 13) {
    add(h, k);
    add(-h, -k);
    add(-h, k);
    add(h, -k);
  } else if (setting <= 17) {
    add(h, k);
    add(-h, -k);
    add(-k, h);
    add(k, -h);
    if (setting != 14) {
      add(-h, k);
      add(h, -k);
    }
  } else {
    const bool mirrors = setting == 19 || setting == 20 || setting == 22;
    const bool mates = friedel || setting == 21 || setting == 22;
    add(h, k);
    add(k, -h - k);
    add(-h - k, h);
    if (mirrors) add(k, h);
    if (mates) {
      add(-h, -k);
      add(-k, h + k);
      add(h + k, -h);
      if (mirrors) add(-k, -h);
    }
  }
  return n;
}

bool amplitudeClassAbsent(int setting, int h, int k) {
  const bool hOdd = h % 2 != 0, kOdd = k % 2 != 0, sumOdd = (h + k) % 2 != 0;
  switch (setting) {
    case 5:
    case 11:
      return h == 0 && kOdd;
    case 6:
    case 10:
      return k == 0 && hOdd;
    case 7:
    case 8:
    case 13:
      return sumOdd;
    case 12:
      return (k == 0 && hOdd) || (h == 0 && kOdd);
    case 16:
    case 17:
      return (h == 0 || k == 0) && sumOdd;
    default:
      return false;
  }
}

}  // namespace

float TDiffractionPeaks::CalculateAmplitudeResidual(short setting, bool friedel) {
  if (setting == 1) return 0.0f;
  if (reflections == nullptr || setting < 1 || setting > 22) return -1.0f;
  const LatticeClass lattice = PlaneGroupLatticeClass(setting, 22);
  if (setting != 2 && !MetricFitsLatticeClass(lattice, recipA, recipB, gammaStar)) return -1.0f;
  if (setting >= 14) {
    recipA = recipB = (recipA + recipB) / 2;
    cellA = cellB = (cellA + cellB) / 2;
  }
  const int w = reflections->width, hgt = reflections->height;
  std::vector<unsigned char> marks(size_t(w) * size_t(hgt), 0);
  auto markOf = [&](int h, int k) -> unsigned char& { return marks[size_t(wrapIndex(k, hgt)) * size_t(w) + size_t(wrapIndex(h, w))]; };
  auto amplitude = [&](int h, int k) { return *reflections->GetRealHK(wrapIndex(h, w), wrapIndex(k, hgt)); };
  const bool transposed = setting == 6 || setting == 8 || setting == 11 || setting == 17;
  double s1 = 0.0, s2 = 0.0;
  int hs[8], ks[8];
  for (int a = 1 - w / 2; a <= w / 2 - 1; ++a)
    for (int b = 0; b <= hgt / 2 - 1; ++b) {
      if (b == 0 && a <= 0) continue;
      const int h = transposed ? b : a, k = transposed ? a : b;
      if (markOf(h, k) == 1) continue;
      const int count = amplitudeMembers(setting, friedel, h, k, hs, ks);
      double sum = 0.0;
      int positive = 0;
      for (int i = 0; i < count; ++i) {
        if (i > 0 && markOf(hs[i], ks[i]) == 1) continue;
        const float value = amplitude(hs[i], ks[i]);
        markOf(hs[i], ks[i]) = 1;
        sum += value;
        if (value > 0.0f) ++positive;
      }
      double mean = positive > 0 ? sum / positive : 0.0;
      if (amplitudeClassAbsent(setting, h, k)) mean = 0.0;
      else s2 += sum * sum;
      for (int i = 0; i < count; ++i) {
        const double d = amplitude(hs[i], ks[i]) - mean;
        s1 += d * d;
      }
    }
  // No reflection takes part: no residual to show.
  if (!(s2 > 0.0)) return -1.0f;
  return float(std::sqrt(s1 / s2));
}
