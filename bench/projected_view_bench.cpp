// The projected crystal view's rebuild after a turn (CCrystal::Rotate, whose
// work is UpdateViewAtoms) on a block of about 10^5 view atoms, against the
// floor of the same run: a bare loop of the same matrix products over plain
// positions followed by std::sort of the same depth keys. The view keeps its
// atoms in place and sorts only an index by depth, so it stays close to the
// floor (the aim is within 1.3 times). BM_UpdateViewAtomsAgainstFloor takes
// the two in turn and reports their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/ParallelEfficiency.h"
#include "bench/PerovskiteCell.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/Atoms.h"
#include "crystal/TCrystal.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystal.h"

int InitQuorinResources();

namespace {

struct Scene {
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  std::unique_ptr<CCrystal> view;
};

// SrTiO3 (five atoms a cell) in a block of 20 x 20 x 50 cells.
Scene& TheScene() {
  static Scene scene = [] {
    InitQuorinResources();
    LoadAtomData();
    Scene s;
    s.crystal = MakePerovskiteCrystal();
    s.specimen = std::make_unique<TSpecimen>(s.crystal.get());
    TVector zone{0, 0, 1, 0};
    s.specimen->CreateSpecimenUnitCell(zone);
    s.view = std::make_unique<CCrystal>(s.specimen.get(), nullptr);
    s.view->CreateView(20, 20, 50);
    s.view->CreateUnitCellViewAtoms();
    return s;
  }();
  return scene;
}

void BM_UpdateViewAtomsAfterATurn(benchmark::State& state) {
  CCrystal& view = *TheScene().view;
  for (auto _ : state) {
    view.Rotate(3, 2, false);  // a small drag: the display rotation, then UpdateViewAtoms
    benchmark::DoNotOptimize(view.mDrawOrder.data());
  }
  state.counters["view atoms"] = view.mNumViewAtoms;
  state.SetItemsProcessed(state.iterations() * view.mNumViewAtoms);
}
BENCHMARK(BM_UpdateViewAtomsAfterATurn)->Unit(benchmark::kMillisecond);

// The floor: the same products on plain positions and a sort of the same keys.
class BareLoop {
public:
  explicit BareLoop(const CCrystal& view)
      : n(view.mNumViewAtoms), positions(size_t(n)), radii(size_t(n)), placed(size_t(n)), keys(size_t(n)),
        m(view.mTransformationMatrix), scale(view.mScale), size(view.mAtomSize) {
    for (int i = 0; i < n; ++i) {
      positions[size_t(i)] = {view.mViewAtoms[i].atom.x, view.mViewAtoms[i].atom.y, view.mViewAtoms[i].atom.z};
      radii[size_t(i)] = float(view.mViewAtoms[i].atom.radius);
    }
    const float c = std::cos(0.3f * float(M_PI) / 180.0f), s = std::sin(0.3f * float(M_PI) / 180.0f);
    rotation(0, 0) = c, rotation(0, 2) = -s, rotation(2, 0) = s, rotation(2, 2) = c;
  }
  void run() {
    TMatrix turned = m * rotation;
    for (int r = 0; r < 3; ++r) turned(r, 3) = m(r, 3);
    m = turned;
    for (int i = 0; i < n; ++i) {
      const Position& p = positions[size_t(i)];
      Placed& q = placed[size_t(i)];
      q.viewX = m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z;
      q.viewY = m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z;
      q.viewZ = m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z;
      q.screenX = inear(scale * q.viewX + m(0, 3));
      q.screenY = inear(scale * q.viewY + m(1, 3));
      q.depth = inear(scale * q.viewZ + m(2, 3));
      q.radius = inear(radii[size_t(i)] * size * scale);
      keys[size_t(i)] = (uint64_t(uint32_t(q.depth) ^ 0x80000000u) << 32) | uint32_t(i);
    }
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
    benchmark::DoNotOptimize(placed.data());
  }
  int count() const { return n; }

private:
  struct Position {
    double x, y, z;
  };
  struct Placed {
    double viewX, viewY, viewZ;
    int32_t screenX, screenY, depth, radius;
  };
  int n;
  std::vector<Position> positions;
  std::vector<float> radii;
  std::vector<Placed> placed;
  std::vector<uint64_t> keys;
  TMatrix rotation{1.0};
  TMatrix m;
  float scale, size;
};

void BM_BareLoopFloor(benchmark::State& state) {
  BareLoop floor(*TheScene().view);
  for (auto _ : state) floor.run();
  state.counters["view atoms"] = floor.count();
  state.SetItemsProcessed(state.iterations() * floor.count());
}
BENCHMARK(BM_BareLoopFloor)->Unit(benchmark::kMillisecond);

// The two in turn, so that both see the same load of the machine: the
// ratio in wall and in processor time (reported, not enforced).
void BM_UpdateViewAtomsAgainstFloor(benchmark::State& state) {
  CCrystal& view = *TheScene().view;
  BareLoop floor(view);
  parallel_efficiency::WallAndProcessor rebuild, bare;
  for (auto _ : state) {
    bare.keepLeast(parallel_efficiency::TimeOf([&] { floor.run(); }));
    rebuild.keepLeast(parallel_efficiency::TimeOf([&] {
      view.Rotate(3, 2, false);
      benchmark::DoNotOptimize(view.mDrawOrder.data());
    }));
    state.SetIterationTime(rebuild.wall);
  }
  state.counters["rebuild_ms"] = 1e3 * rebuild.wall;
  state.counters["floor_ms"] = 1e3 * bare.wall;
  state.counters["ratio"] = rebuild.wall / bare.wall;
  state.counters["ratio_processor"] = rebuild.processor / bare.processor;
}
BENCHMARK(BM_UpdateViewAtomsAgainstFloor)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
