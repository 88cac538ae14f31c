#include "crystal/ReflectionTable.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

int64_t ReflectionCount(int64_t H, int64_t K, int64_t L) { return (2 * H + 1) * (2 * K + 1) * (2 * L + 1); }

bool ReflectionTableFits(int64_t records) {
  if (records <= 0) return false;
  const long double bytes = (long double)records * sizeof(TReflection);
  if (bytes > (long double)(PTRDIFF_MAX / 2)) return false;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return true;
  return bytes <= 0.5L * (long double)pages * (long double)pageSize;
}

namespace {

// One unit-cell atom as the sums need it: position, occupancy and the index
// of its (type, B) amplitude.
struct SumAtom {
  double x, y, z, occupancy;
  int amplitude;
};

struct AmplitudeKey {
  int32_t type;
  int16_t Z;
  float B;
};

struct CellSums {
  std::vector<SumAtom> atoms;
  std::vector<AmplitudeKey> keys;
};

CellSums PrepareAtoms(const TCrystal& crystal) {
  CellSums sums;
  if (!crystal.mAtoms) return sums;
  sums.atoms.reserve(size_t(std::max(crystal.mNumAtoms, 0)));
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    const TAtom& atom = crystal.mAtoms[i];
    const AmplitudeKey key{atom.type, atom.atomicNumber, float(atom.debyeWaller)};
    int index = 0;
    while (index < int(sums.keys.size()) &&
           !(sums.keys[size_t(index)].type == key.type && sums.keys[size_t(index)].B == key.B))
      ++index;
    if (index == int(sums.keys.size())) sums.keys.push_back(key);
    sums.atoms.push_back({atom.x, atom.y, atom.z, atom.occupancy, index});
  }
  return sums;
}

// Whether reflection hkl is inside g-max, as the fill decides it.
bool InsideGMax(const TCrystal& crystal, int h, int k, int l, double gMax2) {
  const double g = std::sqrt(crystal.ReciprocalLengthSquared(h, k, l));
  return g * g <= gMax2;
}

// The reflections of row k, l (h from -H to H) inside g-max. |g|^2 is a
// convex quadratic in h, so they are one run of h about the vertex: its
// ends from the roots, settled by the fill's own test, in a few steps
// whatever the row's length.
int64_t RowSums(const TCrystal& crystal, int H, int k, int l, double gMax2) {
  const double c = crystal.ReciprocalLengthSquared(0, k, l);
  const double plus = crystal.ReciprocalLengthSquared(1, k, l), minus = crystal.ReciprocalLengthSquared(-1, k, l);
  const double a = 0.5 * (plus + minus) - c, b = 0.5 * (plus - minus);
  if (!(a > 0.0)) {
    int64_t n = 0;
    for (int h = -H; h <= H; ++h) n += InsideGMax(crystal, h, k, l, gMax2);
    return n;
  }
  const double vertex = -b / (2.0 * a);
  const double reach = std::sqrt(std::max(0.0, b * b - 4.0 * a * (c - gMax2))) / (2.0 * a);
  const auto clampH = [H](double h) { return int(std::clamp(h, double(-H), double(H))); };
  int lo = clampH(std::ceil(vertex - reach)), hi = clampH(std::floor(vertex + reach));
  if (lo > hi) lo = hi = clampH(std::nearbyint(vertex));
  const auto inside = [&](int h) { return InsideGMax(crystal, h, k, l, gMax2); };
  while (lo > -H && inside(lo - 1)) --lo;
  while (lo <= hi && !inside(lo)) ++lo;
  while (hi < H && hi >= lo && inside(hi + 1)) ++hi;
  while (hi >= lo && !inside(hi)) --hi;
  return hi >= lo ? int64_t(hi - lo + 1) : 0;
}

// The records of row k of plane l (index p = l + L): the number of sums
// made (the reflections inside g-max), or -1 when stop was set before the
// row was done.
int64_t FillRow(const TCrystal& crystal, const CellSums& sums, std::vector<double>& f, TReflection* table, int H, int K,
             int L, int p, int k, double gMax2, double scale, const std::atomic<bool>& stop) {
  const int l = p - L;
  TReflection* record = table + (int64_t(p) * (2 * K + 1) + (k + K)) * (2 * H + 1);
  int64_t made = 0;
  for (int h = -H; h <= H; ++h, ++record) {
    const double g = std::sqrt(crystal.ReciprocalLengthSquared(h, k, l));
    const double g2 = g * g;
    // The table is allocated untouched: each record is written whole.
    *record = TReflection{};
    record->mH = int16_t(h);
    record->mK = int16_t(k);
    record->mL = int16_t(l);
    record->mG = float(g);
    record->mG2 = float(g2);
    if (g2 > gMax2) continue;
    // A reflection of a large cell is a long sum: the stop is looked at
    // before each one.
    if (stop.load(std::memory_order_relaxed)) return -1;
    ++made;
    const float g2f = float(g2);
    for (size_t t = 0; t < f.size(); ++t)
      f[t] = crystal.ScatteringFactor(g2f, sums.keys[t].type, sums.keys[t].Z, sums.keys[t].B);
    double re = 0.0, im = 0.0;
    for (const SumAtom& atom : sums.atoms) {
      const double phase = 2.0 * M_PI * (h * atom.x + k * atom.y + l * atom.z);
      const double w = atom.occupancy * f[size_t(atom.amplitude)];
      re += w * std::cos(phase);
      im -= w * std::sin(phase);
    }
    record->mStructureFactor = float(std::sqrt(re * re + im * im) * scale);
  }
  return made;
}

}  // namespace

bool FillReflectionTable(const TCrystal& crystal, TReflection* table, int H, int K, int L, float gMax, int threads,
                         const std::function<bool(int64_t done, int64_t total)>& progress) {
  const CellSums sums = PrepareAtoms(crystal);
  const double scale = double(float(kVoltsPerAmplitudeDensity / crystal.mVolume));
  const double gMax2 = double(gMax) * double(gMax);
  const int rowsPerPlane = 2 * K + 1;
  const int64_t rows = int64_t(2 * L + 1) * rowsPerPlane;
  if (threads <= 0) threads = EngineThreadCount();
  threads = int(std::clamp<int64_t>(threads, 1, rows));
  // The work is in the sums, one a reflection inside g-max: counted first,
  // so that the progress goes with the time (the rows of the caps of the
  // sphere hold few of them).
  int64_t total = 0;
  if (progress)
    for (int l = -L; l <= L; ++l)
      for (int k = -K; k <= K; ++k) total += RowSums(crystal, H, k, l, gMax2);

  // The rows go to whichever worker asks next; each worker counts what it
  // finished and wakes the caller, which reports and asks whether to go on.
  std::atomic<int64_t> next{0}, finishedRows{0}, made{0};
  std::atomic<bool> stop{false};
  const std::thread::id caller = std::this_thread::get_id();
  auto report = [&] {
    if (!stop && progress && !progress(made.load(), total)) stop = true;
  };
  auto work = [&](int) {
    std::vector<double> f(sums.keys.size());
    for (int64_t row = next.fetch_add(1); row < rows && !stop.load(); row = next.fetch_add(1)) {
      const int64_t n = FillRow(crystal, sums, f, table, H, K, L, int(row / rowsPerPlane),
                                int(row % rowsPerPlane) - K, gMax2, scale, stop);
      if (n < 0) break;
      made += n;
      ++finishedRows;
      // Without a thread to be had the caller does every row itself and
      // reports between them.
      if (std::this_thread::get_id() == caller)
        report();
      else
        WakeEngineWaiters();
    }
  };
  // Every row on the part threads while the caller waits, reporting as they
  // finish (on the interface thread the windows paint and Stop is seen at
  // once); with no thread to be had the caller does them.
  PartsOnThreads parts(threads, work);
  if (parts.HasThreads())
    WaitProcessingEvents([&] {
      report();
      return parts.Ended();
    });
  parts.Join();
  if (!stop) report();
  return !stop && finishedRows.load() == rows;
}
