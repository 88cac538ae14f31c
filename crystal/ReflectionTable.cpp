#include "crystal/ReflectionTable.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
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

// The records of plane l (index p = l + L).
void FillPlane(const TCrystal& crystal, const CellSums& sums, TReflection* table, int H, int K, int L, int p,
               double gMax2, double scale) {
  const int l = p - L;
  std::vector<double> f(sums.keys.size());
  TReflection* record = table + int64_t(p) * (2 * H + 1) * (2 * K + 1);
  for (int k = -K; k <= K; ++k) {
    for (int h = -H; h <= H; ++h, ++record) {
      const double g = std::sqrt(crystal.ReciprocalLengthSquared(h, k, l));
      const double g2 = g * g;
      record->mH = int16_t(h);
      record->mK = int16_t(k);
      record->mL = int16_t(l);
      record->mG = float(g);
      record->mG2 = float(g2);
      if (g2 > gMax2) {
        record->mStructureFactor = 0.0f;
        continue;
      }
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
  }
}

}  // namespace

void FillReflectionTable(const TCrystal& crystal, TReflection* table, int H, int K, int L, float gMax, int threads,
                         const std::function<void(int done, int total)>& planeDone) {
  const CellSums sums = PrepareAtoms(crystal);
  const double scale = double(float(kVoltsPerAmplitudeDensity / crystal.mVolume));
  const double gMax2 = double(gMax) * double(gMax);
  const int planes = 2 * L + 1;
  if (threads <= 0) threads = EngineThreadCount();
  threads = std::clamp(threads, 1, planes);

  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  int finished = 0, running = threads - 1;
  auto work = [&](bool caller) {
    for (int p = next.fetch_add(1); p < planes; p = next.fetch_add(1)) {
      FillPlane(crystal, sums, table, H, K, L, p, gMax2, scale);
      std::lock_guard<std::mutex> lock(mutex);
      ++finished;
      if (!caller) changed.notify_all();
    }
  };
  // The other threads' planes on the engine's part threads; with none to be
  // had the caller does every plane.
  PartsOnThreads helpers(threads - 1, [&](int) {
    work(false);
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    changed.notify_all();
  });

  // The calling thread takes planes too and reports after each of its own;
  // then it waits for the workers, reporting as their planes finish.
  int reported = 0;
  auto report = [&](int done) {
    while (reported < done) {
      ++reported;
      if (planeDone) planeDone(reported, planes);
    }
  };
  for (int p = next.fetch_add(1); p < planes; p = next.fetch_add(1)) {
    FillPlane(crystal, sums, table, H, K, L, p, gMax2, scale);
    int done;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = ++finished;
    }
    report(done);
  }
  if (!helpers.HasThreads()) helpers.Join();
  std::unique_lock<std::mutex> lock(mutex);
  while (running > 0 || reported < finished) {
    if (reported < finished) {
      const int done = finished;
      lock.unlock();
      report(done);
      lock.lock();
      continue;
    }
    changed.wait(lock);
  }
  lock.unlock();
  helpers.Join();
  report(planes);
}
