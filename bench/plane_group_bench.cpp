// Check Symmetries: the origin search with both residuals for settings 2
// to 22 on a 128 store with reflections to ±15, against a floor of the same
// run that evaluates the same class members at every origin from
// precomputed phasor arrays on Qt's global pool (flat classes, no marks, no
// orientation or origin bookkeeping). The search must keep
// within 2 times the floor, and its results must equal a one-thread run.
#include <benchmark/benchmark.h>

#include <QtConcurrent/QtConcurrentMap>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "core/progress/EngineHooks.h"
#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"

namespace {

constexpr double kAllowedRatio = 2.0;
constexpr int kStore = 128;

struct BenchSet {
  std::unique_ptr<TLattice> lattice = std::make_unique<TLattice>();
  std::unique_ptr<TDiffractionPeaks> set;
  BenchSet() {
    lattice->u = FPoint{8.0, 0.0};
    lattice->v = FPoint{0.0, 8.0};
    TPeakArray none(0);
    set = std::make_unique<TDiffractionPeaks>(&none, lattice.get(), 1.0f, kPixels, false);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> amplitude(0.05f, 1.0f), phase(-3.14159f, 3.14159f);
    for (int h = -15; h <= 15; ++h)
      for (int k = 0; k <= 15; ++k) {
        if (k == 0 && h <= 0) continue;
        const float a = amplitude(random), p = phase(random);
        *set->reflections->GetRealHK(h, k) = a;
        *set->reflections->GetImagHK(h, k) = p;
        *set->reflections->GetRealHK(-h, -k) = a;
        *set->reflections->GetImagHK(-h, -k) = -p;
      }
  }
};

struct Outcome {
  Cmplx residuals;
  short x = 0, y = 0;
  bool operator==(const Outcome& o) const {
    return residuals.re == o.residuals.re && residuals.im == o.residuals.im && x == o.x && y == o.y;
  }
};

std::vector<Outcome> checkSymmetries(const TDiffractionPeaks& source) {
  std::vector<Outcome> out;
  for (short setting = 2; setting <= 22; ++setting) {
    TDiffractionPeaks copy(const_cast<TDiffractionPeaks*>(&source));
    copy.gammaStar = setting >= 18 ? 60.0f : 90.0f;
    Outcome o;
    std::unique_ptr<TArray> map(copy.CalculateResiduals(setting, o.residuals, o.x, o.y, 22));
    out.push_back(o);
  }
  return out;
}

struct FloorMember {
  int h, k;
  Cmplx phasor;  // amplitude times the phasor of the stored phase
};

struct FloorClass {
  std::vector<FloorMember> members;
};

int wrapped(int i) { return ((i % kStore) + kStore) % kStore; }

// The classes of every setting and pass, each class once (marks), every
// member that takes part.
std::vector<FloorClass> floorClasses(const TDiffractionPeaks& source) {
  std::vector<FloorClass> classes;
  int hs[kMaxClassMembers], ks[kMaxClassMembers], codes[kMaxClassMembers], n = 0;
  for (int setting = 2; setting <= 22; ++setting)
    for (int pass = 0; pass < (setting <= 9 && setting >= 3 ? 2 : 1); ++pass) {
      std::vector<unsigned char> marks(size_t(kStore) * kStore, 0);
      for (int h = -15; h <= 15; ++h)
        for (int k = 0; k <= 15; ++k) {
          if ((k == 0 && h <= 0) || marks[size_t(wrapped(k) * kStore + wrapped(h))]) continue;
          equiv2(hs, ks, codes, h, k, n, gPlaneGroupSymbols[setting - 1]);
          FloorClass cls;
          for (int i = 0; i < n; ++i) {
            marks[size_t(wrapped(ks[i]) * kStore + wrapped(hs[i]))] = 1;
            const float a = *source.reflections->GetRealHK(wrapped(hs[i]), wrapped(ks[i]));
            const float p = *source.reflections->GetImagHK(wrapped(hs[i]), wrapped(ks[i]));
            if (codes[i] > 0 && a > 0.0f)
              cls.members.push_back({wrapped(hs[i]), wrapped(ks[i]), Cmplx{a * std::cos(p), a * std::sin(p)}});
          }
          if (!cls.members.empty()) classes.push_back(std::move(cls));
        }
    }
  return classes;
}

// The amplitude-weighted distance of every member from its class mean at
// every origin, from the precomputed phasors, on the pool.
float floorPass(const std::vector<FloorClass>& classes, const std::vector<Cmplx>& roots) {
  std::vector<int> columns(kStore);
  for (int x = 0; x < kStore; ++x) columns[size_t(x)] = x;
  std::vector<float> sums(kStore, 0.0f);
  QtConcurrent::blockingMap(columns, [&](int x) {
    float total = 0.0f;
    std::vector<Cmplx> turned;
    for (int y = 0; y < kStore; ++y)
      for (const FloorClass& cls : classes) {
        turned.resize(cls.members.size());
        float s = 0.0f, c = 0.0f;
        for (size_t i = 0; i < cls.members.size(); ++i) {
          const FloorMember& m = cls.members[i];
          const Cmplx& r = roots[size_t((m.h * x + m.k * y) % kStore)];
          turned[i] = Cmplx{m.phasor.re * r.re - m.phasor.im * r.im, m.phasor.re * r.im + m.phasor.im * r.re};
          s += turned[i].im;
          c += turned[i].re;
        }
        const float mean = std::atan2(s, c);
        const Cmplx target{std::cos(mean), std::sin(mean)};
        for (const Cmplx& z : turned)
          total += std::atan2(std::fabs(z.im * target.re - z.re * target.im), z.re * target.re + z.im * target.im);
      }
    sums[size_t(x)] = total;
  });
  float total = 0.0f;
  for (float s : sums) total += s;
  return total;
}

template <typename F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CheckSymmetries(benchmark::State& state) {
  BenchSet bench;
  const std::vector<FloorClass> classes = floorClasses(*bench.set);
  std::vector<Cmplx> roots(kStore);
  for (int j = 0; j < kStore; ++j)
    roots[size_t(j)] = Cmplx{float(std::cos(6.283185307179586 * j / kStore)), float(std::sin(6.283185307179586 * j / kStore))};
  std::vector<Outcome> single;
  {
    const SerialEngineScope oneThread;
    single = checkSymmetries(*bench.set);
  }
  double search = 1e30, floor = 1e30;
  bool equal = true;
  for (auto _ : state) {
    std::vector<Outcome> outcome;
    const double seconds = Seconds([&] { outcome = checkSymmetries(*bench.set); });
    equal = equal && outcome == single;
    search = std::min(search, seconds);
    floor = std::min(floor, Seconds([&] { benchmark::DoNotOptimize(floorPass(classes, roots)); }));
    state.SetIterationTime(seconds);
  }
  state.counters["search_ms"] = 1e3 * search;
  state.counters["floor_ms"] = 1e3 * floor;
  state.counters["ratio_to_floor"] = search / floor;
  if (!equal) {
    state.SkipWithError("Check Symmetries differs from its one-thread run");
  } else if (search / floor > kAllowedRatio) {
    static std::string message;
    message = "Check Symmetries takes " + std::to_string(search / floor) + " times the floor (allowed: 2)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_CheckSymmetries)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
