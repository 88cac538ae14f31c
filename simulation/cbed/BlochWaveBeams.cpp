// Beam selection of the Bloch-wave CBED calculation.

#include "simulation/cbed/BlochWaveBeams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <set>

#include "core/Platform.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"
#include "image/TImageStack.h"
#include "simulation/cbed/AtomScatteringFactor.h"

namespace {

std::atomic<uint64_t> gMemoryLimit{0};

// The screening constants of the strength estimate: 1/a_k^2 with the
// Thomas-Fermi-like radius a_k = 6.646 / Z^(1/3), and u_F times the sum of Z.
struct Screening {
  std::vector<float> invK2;
  float strengthScale = 0.0f;
};

Screening MakeScreening(const float* elementZ, int numElements, float uFactor) {
  Screening s;
  double sumZ = 0.0;
  for (int k = 0; k < numElements; ++k) {
    const double a = 6.6463534188024 / std::pow(double(elementZ[k]), 0.3333);
    s.invK2.push_back(float(1.0 / (a * a)));
    sumZ += elementZ[k];
  }
  s.strengthScale = float(double(uFactor) * sumZ);
  return s;
}

double Dot(const float* a, const float* b) { return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]; }

// The candidate box of the enumeration: u, v, w within +-N1, +-N2, +-N3.
void EnumerationBox(float* q, float* r, float* o, float gMax, int& n1, int& n2, int& n3) {
  const double cosPhi = angle(1, q, r);
  const double sinPhi = std::sqrt(std::max(0.0, 1.0 - cosPhi * cosPhi));
  float p[3] = {q[1] * r[2] - q[2] * r[1], q[2] * r[0] - q[0] * r[2], q[0] * r[1] - q[1] * r[0]};
  const double g = 1.1 * double(gMax);
  // A box beyond what an index holds is cut there; the memory check of the
  // beam count refuses it.
  const auto index = [](double n) { return std::isfinite(n) && n < 1e8 ? int(n) : 100000000; };
  n1 = index(g / sinPhi / scale(1, q));
  n2 = index(g / sinPhi / scale(1, r));
  n3 = index(g * scale(0, p) / std::fabs(Dot(o, p)));
}

// A box of this many candidates takes a noticeable time: it is searched
// under the progress display.
constexpr double kShownEnumerationPoints = 1e6;

// The search of a large box under the progress display, a step per plane of
// the box, its line saying what is searched: the open display (a run's),
// else one of its own for the search; Stop (gAbort) ends the search.
class EnumerationProgress {
public:
  EnumerationProgress(const char* what, float gMax, int planes, double points) : mPlanes(std::max(planes, 1)) {
    if (points < kShownEnumerationPoints) return;
    mShown = true;
    mText = QString::fromUtf8(what).arg(double(gMax)).toUtf8();
    if (!gProgressDialog) {
      OpenProgressDialog(QStringLiteral("Bloch-Wave Beams"), QString::fromUtf8(mText));
      mOwn = gProgressDialog != nullptr;
    }
    if (gProgressDialog) gProgressDialog->startTimer(nullptr, mPlanes);
    mEvery = std::max(1, mPlanes / 100);
  }
  ~EnumerationProgress() {
    if (mOwn) CloseProgressDialog();
  }
  EnumerationProgress(const EnumerationProgress&) = delete;
  EnumerationProgress& operator=(const EnumerationProgress&) = delete;

  // After plane `done` (from 1); false once Stop was pressed.
  bool PlaneDone(int done) {
    if (!mShown) return true;
    if (done % mEvery != 0 && done != mPlanes) return true;
    if (gProgressDialog) gProgressDialog->addCyclesCompleted(done - mCounted, true, mText.constData());
    else ProcessEngineEvents();
    mCounted = done;
    return !gAbort;
  }

private:
  int mPlanes;
  int mEvery = 1;
  int mCounted = 0;
  bool mShown = false, mOwn = false;
  QByteArray mText;
};

// Runs the enumeration and appends every accepted reflection not yet in the
// list (which starts with 000), a large box under the progress display
// whose line is `what` (%1: the g-max). Stops once it holds more than `most`
// reflections; false when Stop ended it.
bool Enumerate(std::vector<int>& list, const char* what, float* q, float* r, float* o, float* zHat, float lambda,
               float* KT, float gMax, float minStrength, float maxExcitation, float* elementZ, int numElements,
               float uFactor, bool fiveTilts, size_t most = SIZE_MAX) {
  Screening screening = MakeScreening(elementZ, numElements, uFactor);
  float T1[3] = {KT[0], KT[3], KT[6]};
  const float Kz = float(std::sqrt(1.0 / (double(lambda) * lambda) - std::pow(scale(1, T1), 2)));
  int n1, n2, n3;
  EnumerationBox(q, r, o, gMax, n1, n2, n3);
  list.assign({0, 0, 0});
  EnumerationProgress progress(what, gMax, 2 * n1 + 1, (2.0 * n1 + 1.0) * (2.0 * n2 + 1.0) * (2.0 * n3 + 1.0));
  // A high-index zone's frame can round two box points to one reflection.
  std::set<std::array<int, 3>> listed;
  for (int u = -n1; u <= n1; ++u) {
    if (u > -n1 && !progress.PlaneDone(u + n1)) return false;
    for (int v = -n2; v <= n2; ++v)
      for (int w = -n3; w <= n3; ++w) {
        float c[3];
        for (int i = 0; i < 3; ++i) c[i] = float(u) * q[i] + float(v) * r[i] + float(w) * o[i];
        if (!IsInteger(&c[0]) || !IsInteger(&c[1]) || !IsInteger(&c[2])) continue;
        int hkl[3] = {int(c[0]), int(c[1]), int(c[2])};
        if (!gcheck(hkl, gMax, minStrength, maxExcitation, zHat, KT, Kz, screening.strengthScale,
                    screening.invK2.data(), numElements, fiveTilts))
          continue;
        if (!listed.insert({hkl[0], hkl[1], hkl[2]}).second) continue;
        list.insert(list.end(), hkl, hkl + 3);
        if (list.size() / 3 > most) return true;
      }
  }
  return progress.PlaneDone(2 * n1 + 1);
}

}  // namespace

uint64_t BlochWaveMemoryBytes() {
  const uint64_t limit = gMemoryLimit.load();
  if (limit) return limit;
  const uint64_t room = uint64_t(MemoryCanBeHadBytes()), physical = PhysicalMemoryBytes();
  return physical ? std::min(room, physical) : room;
}

uint64_t SetBlochWaveMemoryLimit(uint64_t bytes) { return gMemoryLimit.exchange(bytes); }

double excit(float* g, float* K, float* nHat, float x) {
  float twoKg[3] = {2.0f * K[0] + g[0], 2.0f * K[1] + g[1], 2.0f * K[2] + g[2]};
  return 2.0 * double(x) * Dot(nHat, g) - sum(gReciprocalMetric, twoKg, g);
}

void sortin(int* hkl, float* key, int n) {
  for (int i = 1; i < n; ++i) {
    const float k = key[i];
    const int h[3] = {hkl[3 * i], hkl[3 * i + 1], hkl[3 * i + 2]};
    int j = i - 1;
    for (; j >= 0 && key[j] > k; --j) {
      key[j + 1] = key[j];
      for (int c = 0; c < 3; ++c) hkl[3 * (j + 1) + c] = hkl[3 * j + c];
    }
    key[j + 1] = k;
    for (int c = 0; c < 3; ++c) hkl[3 * (j + 1) + c] = h[c];
  }
}

bool gcheck(int* hkl, float gMax, float minStrength, float maxExcitation, float* zHat, float* KT, float Kz,
            float strengthScale, float* invK2, int numElements, bool fiveTilts) {
  float g[3] = {float(hkl[0]), float(hkl[1]), float(hkl[2])};
  const double f = scale(1, g);
  if (f == 0.0 || f > double(gMax)) return false;
  float T[5][3];
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) T[c][row] = KT[row * 3 + c];
  for (int row = 0; row < 3; ++row) {
    T[3][row] = 2.0f * T[0][row] - T[1][row];
    T[4][row] = 2.0f * T[0][row] - T[2][row];
  }
  const int points = fiveTilts ? 5 : 3;
  double P = -100000.0, Q = 100000.0;
  for (int i = 0; i < points; ++i) {
    const double xi = excit(g, T[i], zHat, Kz);
    P = std::max(P, xi);
    Q = std::min(Q, xi);
  }
  const double nearest = std::min(std::fabs(Q), std::fabs(P));
  double S = 10000.0;
  if (Q * P > 0.0 && nearest > double(maxExcitation)) {
    double screened = 0.0;
    for (int k = 0; k < numElements; ++k) screened += 0.02395 / (double(invK2[k]) + 0.25 * f * f);
    S = double(strengthScale) * screened / nearest;
  }
  return S > double(minStrength);
}

BeamCount CountInitialBeams(TSpecimen*, int& n, float* q, float* r, float* o, float* zHat, float lambda, float* KT,
                            float gMax, float minStrength, float maxExcitation, float* elementZ, int numElements,
                            float uFactor, bool fiveTilts, int most, double* boxBytes) {
  n = 0;
  int n1, n2, n3;
  EnumerationBox(q, r, o, gMax, n1, n2, n3);
  const double bytes = 12.0 * 8.0 * double(n1) * double(n2) * double(n3);
  if (boxBytes) *boxBytes = bytes;
  if (double(BlochWaveMemoryBytes()) / 4.0 < bytes) return BeamCount::kBoxTooLarge;
  std::vector<int> list;
  try {
    if (!Enumerate(list, "Counting the beams within g-max %1 1/\u00c5", q, r, o, zHat, lambda, KT, gMax, minStrength,
                   maxExcitation, elementZ, numElements, uFactor, fiveTilts, size_t(std::max(most, 0))))
      return BeamCount::kStopped;
  } catch (const std::bad_alloc&) {
    PutMessage("Unable to allocate the numbr of beams");
    return BeamCount::kNoMemory;
  }
  n = int(list.size() / 3);
  return BeamCount::kCounted;
}

bool gselct(TSpecimen*, int& n, int* hkl, float* q, float* r, float* o, float* zHat, float lambda, float* KT,
            float gMax, float minStrength, float maxExcitation, float* elementZ, int numElements, float uFactor,
            bool fiveTilts) {
  std::vector<int> list;
  n = 0;
  if (!Enumerate(list, "Listing the beams within g-max %1 1/\u00c5", q, r, o, zHat, lambda, KT, gMax, minStrength,
                 maxExcitation, elementZ, numElements, uFactor, fiveTilts))
    return false;
  n = int(list.size() / 3);
  // The zero-order zone to the front, then sorted by length.
  int zero = 1;
  for (int j = 1; j < n; ++j) {
    const float h[3] = {float(list[3 * j]), float(list[3 * j + 1]), float(list[3 * j + 2])};
    if (std::fabs(Dot(h, zHat)) >= 1e-6) continue;
    for (int c = 0; c < 3; ++c) std::swap(list[3 * j + c], list[3 * zero + c]);
    ++zero;
  }
  std::vector<float> length(static_cast<size_t>(zero));
  for (int j = 0; j < zero; ++j) {
    float h[3] = {float(list[3 * j]), float(list[3 * j + 1]), float(list[3 * j + 2])};
    length[size_t(j)] = float(scale(1, h));
  }
  sortin(list.data(), length.data(), zero);
  std::copy(list.begin(), list.end(), hkl);
  return true;
}

void RemoveForbiddenReflections(const TCrystal& crystal, std::vector<int>& hkl, int& n) {
  constexpr float kB = 0.25f;
  std::vector<int> kept = {0, 0, 0};
  for (int m = 1; m < n; ++m) {
    const int h = hkl[size_t(3 * m)], k = hkl[size_t(3 * m + 1)], l = hkl[size_t(3 * m + 2)];
    const float g2 = float(crystal.ReciprocalLengthSquared(h, k, l));
    double re = 0.0, im = 0.0, f = 0.0;
    int32_t previousType = -1;
    for (int a = 0; a < crystal.mNumAtoms; ++a) {
      const TAtom& atom = crystal.mAtoms[a];
      if (atom.type != previousType) {
        f = crystal.ScatteringFactor(g2, atom.type, atom.atomicNumber, kB);
        previousType = atom.type;
      }
      const double phase = 2.0 * M_PI * (h * atom.x + k * atom.y + l * atom.z);
      re += atom.occupancy * f * std::cos(phase);
      im -= atom.occupancy * f * std::sin(phase);
    }
    if (re * re + im * im < 1e-5) continue;
    bool present = false;
    for (size_t j = 0; j < kept.size() && !present; j += 3)
      present = kept[j] == h && kept[j + 1] == k && kept[j + 2] == l;
    if (!present) kept.insert(kept.end(), {h, k, l});
  }
  hkl = std::move(kept);
  n = int(hkl.size() / 3);
}

bool bmchk(int* list, int& nStrong, int& nWeak, float* xi, int* forced, int numForced, float strongLimit,
           float maxExcitation, float couplingFactor, float* Ure, float* Uim, int ld, int n, float* work, int* status) {
  for (int i = 0; i < n; ++i) {
    status[i] = 0;
    work[i] = std::fabs(xi[i]);
  }
  status[0] = 1;
  for (int i = 0; i < numForced; ++i)
    if (forced[i] >= 0 && forced[i] < n) status[forced[i]] = 1;
  const bool coupling = 2.0f * couplingFactor >= 1e-7f;
  const float t = coupling ? strongLimit : maxExcitation + 1e-6f;
  const auto listBeams = [&] {
    int count = 0;
    for (int i = 0; i < n; ++i)
      if (status[i] > 0) list[count++] = i;
    nStrong = count;
    for (int i = 0; i < n; ++i)
      if (status[i] <= 0) list[count++] = i;
    nWeak = n - nStrong;
  };
  if (maxExcitation > t) {
    for (int i = 1; i < n; ++i) {
      if (work[i] <= t)
        status[i] = 1;
      else if (work[i] > maxExcitation)
        status[i] = -1;
    }
    const double twoC = 2.0 * double(couplingFactor);
    for (bool changed = true; changed;) {
      changed = false;
      listBeams();
      for (int c = nStrong; c < n && !changed; ++c) {
        const int h = list[c];
        if (status[h] != 0) continue;
        for (int s = 0; s < nStrong; ++s) {
          const int g = list[s];
          const size_t at = size_t(g) + size_t(ld) * size_t(h);
          const double u2 = double(Ure[at]) * Ure[at] + double(Uim[at]) * Uim[at];
          const bool couples = u2 > 1e-14 ? double(work[h]) <= twoC * std::sqrt(u2) : twoC >= 10000000.0;
          if (!couples) continue;
          if (g == 1) {
            status[h] = 1;
          } else if (status[g] == 1) {
            status[h] = 2;
          } else {
            continue;
          }
          changed = true;
          break;
        }
      }
    }
  } else {
    for (int i = 1; i < n; ++i)
      if (work[i] <= t) status[i] = 1;
  }
  listBeams();
  return true;
}

bool bmchk(int* list, int& nStrong, int& nWeak, float* xi, int* forced, int numForced, float strongLimit,
           float maxExcitation, float couplingFactor, float* Ure, float* Uim, int ld, int n) {
  std::vector<float> work(size_t(std::max(n, 1)));
  std::vector<int> status(size_t(std::max(n, 1)));
  return bmchk(list, nStrong, nWeak, xi, forced, numForced, strongLimit, maxExcitation, couplingFactor, Ure, Uim, ld, n,
               work.data(), status.data());
}
